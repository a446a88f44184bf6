// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/PtyTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orva::vdrive {

namespace {

struct SpeedRow {
    speed_t speed;
    uint32_t baud;
};
constexpr SpeedRow kSpeeds[] = {
    {B300,    300   },
    {B600,    600   },
    {B1200,   1200  },
    {B2400,   2400  },
    {B4800,   4800  },
    {B9600,   9600  },
    {B19200,  19200 },
    {B38400,  38400 },
    {B57600,  57600 },
    {B115200, 115200},
    {B230400, 230400},
    {B460800, 460800},
    {B921600, 921600},
};

// How long a vanishing line waits for the program to read the last answer (at least, at
// most), and how often it looks.
constexpr std::chrono::milliseconds kMinDrainWait{20};
constexpr std::chrono::milliseconds kMaxDrainWait{500};
constexpr std::chrono::milliseconds kDrainPoll{1};
constexpr std::chrono::microseconds kSpinBeforeLast{150};

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

uint32_t BaudOfSpeed(unsigned speed) {
    for (const SpeedRow& r : kSpeeds)
        if (r.speed == speed) return r.baud;
    return 0;
}

unsigned SpeedOfBaud(uint32_t baud) {
    for (const SpeedRow& r : kSpeeds)
        if (r.baud == baud) return r.speed;
    return B0;
}

std::optional<LineSettings> PtyTransport::SlaveLine(int slaveFd) {
    termios t{};
    if (::tcgetattr(slaveFd, &t) != 0) return std::nullopt;
    const uint32_t baud = BaudOfSpeed(::cfgetospeed(&t));
    if (baud == 0) return std::nullopt;
    LineSettings line;
    line.baudRate = baud;
    line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    line.dataBits = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
    line.parity = !(t.c_cflag & PARENB)  ? Parity::None
                  : (t.c_cflag & PARODD) ? Parity::Odd
                                         : Parity::Even;
    return line;
}

PtyTransport::PtyTransport(DriveEndpoint drive, WireOptions options)
    : drive_(drive), wire_(std::move(drive), [&] {
          options.checkCharFormat = false;  // a pty forces 8N: nothing to check there
          return std::move(options);
      }()) {}

PtyTransport::~PtyTransport() {
    stop();
}

bool PtyTransport::start(std::string& error) {
    if (thread_.joinable()) {
        error = "already started";
        return false;
    }
    // Raw from the start, at the drive's settings: a program that does not set the line
    // (cat, a terminal) must not have our answers echoed back to the drive.
    const LineSettings line = drive_.line();
    termios t{};
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (line.stopBits == 2) t.c_cflag |= CSTOPB;
    const speed_t speed = SpeedOfBaud(line.baudRate);
    if (speed != B0) ::cfsetspeed(&t, speed);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    if (::openpty(&master_, &slave_, nullptr, &t, nullptr) != 0) {
        error = ErrnoText("openpty");
        return false;
    }
    char name[128] = {};
    if (::ttyname_r(slave_, name, sizeof name) != 0) {
        error = ErrnoText("ttyname_r");
        CloseFd(master_);
        CloseFd(slave_);
        return false;
    }
    path_ = name;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = ErrnoText("pipe2");
        CloseFd(master_);
        CloseFd(slave_);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void PtyTransport::stop() {
    if (thread_.joinable()) {
        const char c = 'q';
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
        thread_.join();
    }
    running_ = false;
    CloseFd(master_);
    CloseFd(slave_);
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
}

std::string PtyTransport::failure() const {
    std::lock_guard lock(failureMutex_);
    return failure_;
}

void PtyTransport::fail(const std::string& why) {
    {
        std::lock_guard lock(failureMutex_);
        failure_ = why;
    }
    running_ = false;
}

LineSettings PtyTransport::programLine() const {
    const LineSettings driveLine = drive_.line();
    LineSettings line;
    if (const std::optional<LineSettings> slave = SlaveLine(slave_)) {
        line = *slave;
        // Unknowable on a pty: time the characters with the drive's format.
        line.dataBits = driveLine.dataBits;
        line.parity = driveLine.parity;
    } else {
        line.baudRate = 0;  // a speed the drive never runs at
    }
    return line;
}

void PtyTransport::run() {
    // Paced bytes are due at exact moments: the default timer slack (50 us) would let each
    // wake-up come that much late, and the last byte of every answer with it.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::vector<uint8_t> pending;  // answer bytes due but not yet taken by the master
    uint8_t buf[4096];
    for (;;) {
        const Clock::time_point now = Clock::now();
        wire_.advance(now);
        wire_.collectOwn(now, programLine());
        for (std::optional<Clock::time_point> at = wire_.nextReadableTime(); at && *at <= now;
             at = wire_.nextReadableTime())
            pending.push_back(wire_.takeByte());
        if (!pending.empty()) {
            const ssize_t n = ::write(master_, pending.data(), pending.size());
            if (n > 0) {
                pending.erase(pending.begin(), pending.begin() + n);
                sent_ += static_cast<uint64_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                fail(ErrnoText("write to pty master"));
                return;
            }
        }
        mismatched_ = wire_.mismatchedRequests();
        heard_ = wire_.heardRequests();
        if (pending.empty() && !wire_.nextReadableTime()) settled_ = wire_.heardRequests();

        std::optional<Clock::time_point> close = wire_.closeTime();
        if (close && now >= *close && pending.empty()) {
            // The last answer has left: once the program has read it (a hang-up discards what
            // it has not), hang the line up, as an unplugged adapter does.
            // (The pty passes written bytes on to the slave a moment later: look only after
            // a short while.)
            int unread = 0;
            if (now >= *close + kMaxDrainWait ||
                (now >= *close + kMinDrainWait &&
                 (::ioctl(slave_, FIONREAD, &unread) != 0 || unread == 0))) {
                CloseFd(master_);
                vanished_ = true;
                running_ = false;
                return;
            }
            close = now + kDrainPoll;
        }
        std::optional<Clock::time_point> next = wire_.nextEvent();
        if (close && (!next || *close < *next)) next = close;
        timespec ts{};
        timespec* timeout = nullptr;
        if (next) {
            auto wait = *next - Clock::now();
            // The last byte of an answer ends the program's exchange: wake a little early and
            // spin for it, as a timer wake-up can come tens of microseconds late.
            if (wire_.lastByteNext() && next == wire_.nextReadableTime()) wait -= kSpinBeforeLast;
            wait = std::max(Clock::duration{0}, wait);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &ts;
        }
        pollfd fds[2] = {
            {master_,   static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
            {wakeRead_, POLLIN,                                                       0},
        };
        const int r = ::ppoll(fds, 2, timeout, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(ErrnoText("ppoll"));
            return;
        }
        if (fds[1].revents) return;  // stop()
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                received_ += static_cast<uint64_t>(n);
                const Clock::time_point t = Clock::now();
                wire_.send(std::span<const uint8_t>(buf, static_cast<size_t>(n)), programLine(), t);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                fail(ErrnoText("read from pty master"));
                return;
            }
        } else if (fds[0].revents & (POLLERR | POLLNVAL)) {
            fail("pty master failed");
            return;
        }
    }
}

}  // namespace orva::vdrive
