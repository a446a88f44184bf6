// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PosixSerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/Texts.h"

namespace orva {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The returned std::string holds its own copy of the text, so a later strerror call cannot change
// a message already built.
std::string ErrnoText(int e) {
    return std::strerror(e);
}

// The group that may open the device, and the user who should join it.
std::string PermissionText(const std::string& device) {
    // When the device cannot be stat'ed, the message still names this group.
    std::string groupName = "dialout";
    // One buffer serves both getgrgid_r and getpwuid_r: the group name is copied into a
    // std::string before the user lookup reuses the buffer.
    char scratch[4096];
    struct stat st{};
    if (::stat(device.c_str(), &st) == 0) {
        group gr{};
        group* found = nullptr;
        // A gid without a group entry, or a failed lookup, leaves the numeric gid in the text.
        if (::getgrgid_r(st.st_gid, &gr, scratch, sizeof scratch, &found) == 0 && found) {
            groupName = found->gr_name;
        } else {
            groupName = std::to_string(st.st_gid);
        }
    }
    // The literal $USER stays in the suggested command when the effective user's entry cannot be
    // read.
    std::string user = "$USER";
    passwd pw{};
    passwd* me = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, scratch, sizeof scratch, &me) == 0 && me) {
        user = me->pw_name;
    }
    return "No permission to open " + device + ". Access is granted to the group \"" + groupName +
           "\": add your user to it (usermod -aG " + groupName + " " + user +
           ") and log in again, because group membership only takes effect at a new login.";
}

// Turns the errno of a failed open, flock or tcgetattr into a text that tells the user what to do.
// Any code not listed falls back to strerror's wording.
std::string OpenErrorText(int e, const std::string& device) {
    switch (e) {
        case ENOENT:
            return "Serial device " + device +
                   " does not exist. Connect the adapter, or choose the device of this COM "
                   "port in the communication settings.";
        case ENXIO:
        case ENODEV:
        case EIO:  // a ttyS node without a UART behind it
            return "No serial hardware answers at " + device + ".";
        case EACCES:
        case EPERM:
            return PermissionText(device);
        case EBUSY:
            return "Serial device " + device + " is in use by another program.";
        default:
            return "Cannot open serial device " + device + ": " + ErrnoText(e);
    }
}

// These codes mean the node has lost its hardware. failErrno sends them to failVanished, so later
// calls fail at once with the same text.
bool IsVanishedErrno(int e) {
    return e == EIO || e == ENXIO || e == ENODEV;
}

// Only the listed rates have termios speed constants. Any other rate returns false and leaves out
// untouched, and applyLine reports that as unsupported.
bool BaudConstant(uint32_t baud, speed_t& out) {
    static constexpr struct {
        uint32_t rate;
        speed_t constant;
    } kRates[] = {
        {1200,   B1200  },
        {2400,   B2400  },
        {4800,   B4800  },
        {9600,   B9600  },
        {19200,  B19200 },
        {38400,  B38400 },
        {57600,  B57600 },
        {115200, B115200},
        {230400, B230400},
        {460800, B460800},
        {921600, B921600}
    };
    for (const auto& r : kRates) {
        if (r.rate == baud) {
            out = r.constant;
            return true;
        }
    }
    return false;
}

// Bits on the wire per character: start, data, parity, stop.
unsigned BitsPerChar(const LineSettings& l) {
    // Example: 8 data bits, no parity and 1 stop bit give 1+8+0+1 = 10 bits; 7 data bits, even
    // parity and 2 stop bits give 1+7+1+2 = 11.
    return 1u + l.dataBits + (l.parity == Parity::None ? 0u : 1u) + l.stopBits;
}

timespec ToTimespec(Clock::duration d) {
    // A deadline already past becomes zero, so ppoll checks the descriptor once and returns at
    // once rather than receiving a negative time.
    if (d < Clock::duration::zero()) d = Clock::duration::zero();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    timespec ts{};
    // Example: 1.5 s is 1500000000 ns, giving tv_sec 1 and tv_nsec 500000000.
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

// Natural order: "ttyS2" before "ttyS10".
bool NaturalLess(const std::string& a, const std::string& b) {
    // Walks both strings together: runs of digits are compared as numbers, and all other
    // characters one by one.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string_view na(a.data() + i, ie - i), nb(b.data() + j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // With leading zeros stripped, a shorter run is the smaller number: "2" (one digit)
            // sorts before "10" (two). Runs of equal length compare digit by digit. "007" and "7"
            // are equal, and the walk goes on after them.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            // Non-digits compare as plain char values, so case matters: "Z" sorts before "a".
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one string runs out, the one with fewer characters left sorts first, so "ttyS" comes
    // before "ttyS0". If both end together they are equal and the result is false, as a strict
    // ordering needs.
    return a.size() - i < b.size() - j;
}

// Reads the first integer from a sysfs file. A missing file or non-numeric content gives an empty
// optional.
std::optional<long> ReadSysfsNumber(const std::filesystem::path& p) {
    std::ifstream in(p);
    long v = 0;
    if (!(in >> v)) return std::nullopt;
    return v;
}

}  // namespace

// close() releases the flock, the exclusive flag and the descriptor.
PosixSerialPort::~PosixSerialPort() {
    close();
}

// Always returns false, so callers can write return fail(...). It clears err_.vanished;
// failVanished sets it again after calling this.
bool PosixSerialPort::fail(int code, std::string text) {
    err_.code = code;
    err_.text = std::move(text);
    err_.vanished = false;
    return false;
}

bool PosixSerialPort::failErrno(const char* what) {
    // errno is saved first, because building the message could overwrite it.
    const int e = errno;
    if (IsVanishedErrno(e)) return failVanished(e);
    return fail(e, std::string(what) + " on " + device_ + " failed: " + ErrnoText(e));
}

std::string VanishedDeviceText(const std::string& device) {
    return "Serial device " + device + " has gone away (USB adapter unplugged or device removed).";
}

// vanished_ makes read, write, purge and setLine on the open port fail with this text until open()
// clears it.
bool PosixSerialPort::failVanished(int code) {
    vanished_ = true;
    fail(code, VanishedDeviceText(device_));
    err_.vanished = true;
    return false;
}

bool PosixSerialPort::open(const std::string& device) {
    // Closing first releases the lock and exclusive flag of any previous device; the error and
    // vanished state then start fresh.
    close();
    err_ = {};
    vanished_ = false;
    device_ = device;

    // O_NOCTTY keeps the tty from becoming the controlling terminal. O_NONBLOCK makes read and
    // write return EAGAIN instead of blocking, so all waiting goes through ppoll. O_CLOEXEC keeps
    // the descriptor out of child processes.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return fail(e, OpenErrorText(e, device));
    }
    // The lock comes before TIOCEXCL: setting that flag on a tty another program holds would
    // change that program's device.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        // An flock held through another descriptor reports EWOULDBLOCK; it gets the same "in use"
        // text as an EBUSY from open.
        if (e == EWOULDBLOCK) return fail(EBUSY, OpenErrorText(EBUSY, device));
        return fail(e, OpenErrorText(e, device));
    }
    termios probe{};
    // tcgetattr doubles as the test that the node is a terminal: a regular file or another kind of
    // device gives ENOTTY. The exclusive flag is set only after this test passes.
    if (::tcgetattr(fd, &probe) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == ENOTTY) return fail(e, device + " is not a serial device.");
        return fail(e, OpenErrorText(e, device));
    }
    ::ioctl(fd, TIOCEXCL);
    // fd_ is set only here, so each failure above closes its local descriptor itself and leaves
    // the port closed.
    fd_ = fd;

    // Low latency: the driver hands each received byte on at once. Ptys refuse; that is fine.
    serial_struct ss{};
    // TIOCGSERIAL fails on nodes that are not real serial ports; the flag is then left unset and
    // open goes on.
    if (::ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd_, TIOCSSERIAL, &ss);
    }

    // applyLine works on fd_, so it must run after fd_ is set. On failure its error is copied
    // before close() and restored afterwards, so the caller sees why the line was refused and the
    // port ends closed.
    if (!applyLine(line_)) {
        const SerialError e = err_;
        close();
        err_ = e;
        return false;
    }
    // DTR and RTS are raised, then both queues are flushed, dropping bytes that came in or were
    // queued before the line was set up.
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &bits);
    ::tcflush(fd_, TCIOFLUSH);

    // A USB adapter that holds received bytes for its latency timer (16 ms by default) adds
    // that much to every reply; a full parameter read then takes seconds longer.
    if (const auto ms = UsbLatencyTimerMs(device); ms && *ms > 1) {
        // The sysfs name comes from the resolved path, so a by-id link is named by its tty node.
        // If resolving fails, the given path is used. This only logs; the port stays open whatever
        // the timer is.
        std::error_code ec;
        std::filesystem::path real = std::filesystem::canonical(device, ec);
        if (ec) real = device;
        DebugLog("Serial port " + device + ": the USB adapter's latency_timer is " +
                 std::to_string(*ms) +
                 " ms (above 1 ms), which delays every reply. Set it to 1 in "
                 "/sys/bus/usb-serial/devices/" +
                 real.filename().string() + "/latency_timer.");
    }
    return true;
}

// Does nothing on a closed port, so the destructor and open() can call it unconditionally.
void PosixSerialPort::close() {
    if (fd_ < 0) return;
    // Nothing is left to send: write() waits for its bytes to leave, and a close must not
    // hang for the driver's closing wait.
    ::tcflush(fd_, TCIOFLUSH);
    // The exclusive flag belongs to the tty, not to our descriptor: clear it, or another
    // descriptor still open on the device would keep everybody out.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also drops the flock
    // fd_ = -1 marks the port closed for isOpen() and for the checks in read, write, purge and
    // setLine.
    fd_ = -1;
}

// Every value is validated before the tty is touched, so an unsupported setting leaves the current
// line as it was.
bool PosixSerialPort::applyLine(const LineSettings& l) {
    speed_t speed{};
    if (!BaudConstant(l.baudRate, speed)) {
        return fail(EINVAL, "Baud rate " + std::to_string(l.baudRate) + " is not supported.");
    }
    if (l.dataBits != 7 && l.dataBits != 8) {
        return fail(EINVAL, std::to_string(l.dataBits) + " data bits are not supported.");
    }
    if (l.stopBits != 1 && l.stopBits != 2) {
        return fail(EINVAL, std::to_string(l.stopBits) + " stop bits are not supported.");
    }
    termios tio{};
    // Starting from the current attributes keeps the fields this function does not set.
    if (::tcgetattr(fd_, &tio) != 0) return failErrno("Reading the line settings");
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines and CREAD enables the receiver. CRTSCTS was cleared
    // above, so there is no hardware flow control.
    tio.c_cflag |= CLOCAL | CREAD | (l.dataBits == 7 ? CS7 : CS8);
    if (l.parity != Parity::None) {
        tio.c_cflag |= PARENB;
        if (l.parity == Parity::Odd) tio.c_cflag |= PARODD;
    }
    if (l.stopBits == 2) tio.c_cflag |= CSTOPB;
    // XON/XOFF is off, so those bytes pass through as data. INPCK is set only when parity is used,
    // and with IGNPAR and PARMRK cleared, a byte with a parity error is read as zero.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | PARMRK | INPCK);
    if (l.parity != Parity::None) tio.c_iflag |= INPCK;
    // Reads are paced by poll(), never by the driver.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // TCSANOW applies the change at once, without waiting for queued output to drain.
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        // A pseudo-terminal keeps baud rate and stop bits but forces 8 data bits and no
        // parity; newer kernels refuse a request that changes only those. Accept it when what
        // a pty can keep took effect.
        const int err = errno;
        termios now{};
        struct stat st{};
        // Only character devices whose major number lies in this range are treated as pty slaves;
        // any other device keeps the error.
        const bool ptySlave = ::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) &&
                              major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
        // Example: a pty asked for 9600 7E1 refuses with EINVAL. If the output speed reads back as
        // 9600 and CSTOPB matches, the call counts as success, with the pty running 8N1.
        if (err == EINVAL && ptySlave && ::tcgetattr(fd_, &now) == 0 &&
            ::cfgetospeed(&now) == speed && (now.c_cflag & CSTOPB) == (tio.c_cflag & CSTOPB))
            return true;
        // errno is restored because fstat and tcgetattr above may have changed it, and failErrno
        // reads errno.
        errno = err;
        return failErrno("Setting the line");
    }
    return true;
}

// On a closed port the settings are only stored, and open() applies them. On an open port, a
// setting the tty refuses leaves line_ unchanged.
bool PosixSerialPort::setLine(const LineSettings& l) {
    if (fd_ >= 0) {
        if (vanished_) return failVanished(EIO);
        if (!applyLine(l)) return false;
    }
    line_ = l;
    return true;
}

bool PosixSerialPort::setTimeouts(const CommTimeouts& t) {
    // The mutex lets another thread change the timeouts during a read. read() copies them once
    // through timeouts(), so a change applies from the next call.
    std::lock_guard lock(timeoutsMutex_);
    timeouts_ = t;
    return true;
}

CommTimeouts PosixSerialPort::timeouts() const {
    std::lock_guard lock(timeoutsMutex_);
    return timeouts_;
}

bool PosixSerialPort::read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) return fail(EBADF, "The serial port is not open.");
    if (vanished_) return failVanished(EIO);
    // A zero-length read succeeds at once, without waiting.
    if (n == 0) return true;

    // The plan is fixed at the start of the call, so the total deadline counts from here.
    const ReadPlan plan = PlanRead(timeouts(), n, Clock::now());
    Clock::time_point lastByte{};
    // Example: interval 50 ms, both totals 0, n = 10. The first ppoll waits with no limit; once 3
    // bytes have arrived at time t, the deadline is t+50 ms. If nothing more comes, ppoll returns
    // 0 and the read succeeds with got = 3.
    while (got < n) {
        // Set in the case where interval and multiplier are both MAXDWORD: the first bytes that
        // arrive end the read.
        if (plan.returnOnAnyByte && got > 0) break;
        Clock::time_point deadline{};
        // With no deadline, ppoll gets a null timeout and waits until data arrives or the device
        // fails. lastByte is used only once got > 0, and by then it has been set.
        const bool hasDeadline = plan.deadline(got, lastByte, deadline);
        pollfd p{fd_, POLLIN, 0};
        timespec ts{};
        // The remaining time is recomputed on each pass, so EINTR retries and partial reads do not
        // stretch the limit.
        if (hasDeadline) ts = ToTimespec(deadline - Clock::now());
        const int r = ::ppoll(&p, 1, hasDeadline ? &ts : nullptr, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return failErrno("Waiting for data");
        }
        if (r == 0) break;  // a timeout ends the read; what arrived is the result
        if (p.revents & POLLNVAL) return fail(EBADF, "The serial port is not open.");
        // Reads at most what is still missing, so a longer burst stays queued for the next call.
        const ssize_t k = ::read(fd_, buf + got, n - got);
        if (k > 0) {
            got += static_cast<size_t>(k);
            // The interval restarts after each successful read() call, not after each byte: the
            // bytes of one read() count as arriving together.
            lastByte = Clock::now();
            continue;
        }
        if (k == 0) return failVanished(EIO);  // end of file on a tty: hung up
        if (errno == EINTR) continue;
        // EAGAIN after ppoll reported the descriptor ready: if hang-up or error was also reported,
        // the device is treated as gone; otherwise the loop waits again.
        if (errno == EAGAIN) {
            if (p.revents & (POLLHUP | POLLERR)) return failVanished(EIO);
            continue;
        }
        return failErrno("Reading");
    }
    return true;
}

bool PosixSerialPort::write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (fd_ < 0) return fail(EBADF, "The serial port is not open.");
    if (vanished_) return failVanished(EIO);

    const CommTimeouts t = timeouts();
    const auto start = Clock::now();
    // Example: multiplier 2, constant 100 and n = 50 give 2*50+100 = 200 ms from the start of the
    // call. The 64-bit arithmetic keeps the product from overflowing.
    const uint64_t total =
        uint64_t{t.WriteTotalTimeoutMultiplier} * n + uint64_t{t.WriteTotalTimeoutConstant};
    const bool hasTotal = total != 0;
    // Without a total limit the deadline is not used, and ppoll below waits with no timeout.
    const auto deadline = start + milliseconds(static_cast<int64_t>(hasTotal ? total : 0));

    while (written < n) {
        // A non-blocking write takes what fits in the driver's buffer; a short count loops to
        // write the rest.
        const ssize_t k = ::write(fd_, buf + written, n - written);
        if (k > 0) {
            written += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        // EAGAIN, or a zero count, means the buffer is full, so the loop waits for POLLOUT.
        if (k < 0 && errno != EAGAIN) return failErrno("Writing");
        pollfd p{fd_, POLLOUT, 0};
        timespec ts{};
        if (hasTotal) ts = ToTimespec(deadline - Clock::now());
        const int r = ::ppoll(&p, 1, hasTotal ? &ts : nullptr, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return failErrno("Waiting to write");
        }
        // A write that times out succeeds with the bytes taken so far.
        if (r == 0) return true;
        if (p.revents & (POLLHUP | POLLERR)) return failVanished(EIO);
        if (p.revents & POLLNVAL) return fail(EBADF, "The serial port is not open.");
    }

    // Wait until the driver has sent the bytes, within the write limit (or, without one,
    // within twice their wire time plus a second, so a stuck adapter cannot hang us).
    const auto wire = std::chrono::microseconds(uint64_t{BitsPerChar(line_)} * n * 1000000 /
                                                std::max<uint32_t>(line_.baudRate, 1));
    // With a write limit, draining shares the write's deadline; if that has already passed, the
    // loop below ends at once.
    const auto drainEnd = hasTotal ? deadline : Clock::now() + 2 * wire + std::chrono::seconds(1);
    for (;;) {
        int queued = 0;
        // TIOCOUTQ gives the bytes still in the driver's output queue; an ioctl error or an empty
        // queue ends the wait.
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
        const auto now = Clock::now();
        if (now >= drainEnd) break;
        // Looked at again every two characters or so: a queue that empties sooner (a pty
        // whose far end has just taken the bytes) must not hold the exchange up.
        auto nap = std::chrono::microseconds(uint64_t{BitsPerChar(line_)} *
                                             static_cast<uint64_t>(std::min(queued, 2)) * 1000000 /
                                             std::max<uint32_t>(line_.baudRate, 1));
        // Example: 10 bits per character, 2 characters queued, 115200 baud gives 173 µs; at 1200
        // baud it gives 16666 µs. The clamp keeps each nap between 20 µs and 20 ms, and the min
        // below never sleeps past drainEnd.
        nap = std::clamp(nap, std::chrono::microseconds(20), std::chrono::microseconds(20000));
        std::this_thread::sleep_for(std::min<Clock::duration>(nap, drainEnd - now));
    }
    // Running out of drain time is not an error: every byte was accepted by the driver.
    return true;
}

// TCIOFLUSH drops both received bytes not yet read and written bytes not yet sent.
bool PosixSerialPort::purge() {
    if (fd_ < 0) return fail(EBADF, "The serial port is not open.");
    if (vanished_) return failVanished(EIO);
    if (::tcflush(fd_, TCIOFLUSH) != 0) return failErrno("Purging");
    return true;
}

std::vector<std::string> ListSerialDevices(const std::string& devRoot, const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    // Because ec is passed, a missing directory ends its loop without throwing, and an error
    // partway through a directory stops that loop while keeping what was found.
    std::error_code ec;

    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end(), NaturalLess);
        return v;
    };

    std::vector<std::string> byId;
    // Each group is collected and sorted separately, then appended in a fixed order: by-id links,
    // then ttyUSB, ttyACM and ttyS.
    for (fs::directory_iterator it(fs::path(devRoot) / "serial" / "by-id", ec), end;
         !ec && it != end; it.increment(ec)) {
        byId.push_back(it->path().string());
    }
    for (auto& s : sorted(std::move(byId))) out.push_back(std::move(s));

    std::vector<std::string> usb, acm, uart;
    for (fs::directory_iterator it(devRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Accepts only the prefix followed by one or more digits, so a bare "ttyS" or a name like
        // "ttySAC0" is skipped.
        auto numbered = [&](std::string_view prefix) {
            return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                   std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        };
        if (numbered("ttyUSB")) {
            usb.push_back(it->path().string());
        } else if (numbered("ttyACM")) {
            acm.push_back(it->path().string());
        } else if (numbered("ttyS")) {
            // A ttyS whose sysfs type reads 0 is dropped; when that file is missing or unreadable,
            // the node is kept.
            const auto type = ReadSysfsNumber(fs::path(sysRoot) / "class" / "tty" / name / "type");
            if (type && *type == 0) continue;  // no UART behind this node
            uart.push_back(it->path().string());
        }
    }
    for (auto* group : {&usb, &acm, &uart}) {
        for (auto& s : sorted(std::move(*group))) out.push_back(std::move(s));
    }
    return out;
}

// A device without a latency_timer file under its sysfs tty entry gives an empty optional; the
// value read is narrowed from long to int.
std::optional<int> UsbLatencyTimerMs(const std::string& device, const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path real = fs::canonical(device, ec);  // by-id links lead to the ttyUSB node
    if (ec) real = device;
    const auto v = ReadSysfsNumber(fs::path(sysRoot) / "class" / "tty" / real.filename() /
                                   "device" / "latency_timer");
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace orva
