// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/NetSerialPort.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orva {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Milliseconds left until `deadline` for poll(), rounded up so that a read never ends early.
int PollMs(Clock::time_point deadline) {
    // Rounding up keeps poll from waking before the deadline. For example, 1.2 ms left waits 2 ms,
    // and a deadline already past gives 0, so poll only checks without waiting. The cap keeps the
    // value within int.
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<milliseconds>(left).count();
    return static_cast<int>(std::min<int64_t>(ms, 1 << 30));
}

// These errors mark the connection as gone: the port turns vanished instead of failing only the
// current call.
bool IsLostConnection(int e) {
    return e == ECONNRESET || e == EPIPE || e == ENOTCONN || e == ETIMEDOUT || e == EHOSTUNREACH ||
           e == ENETUNREACH || e == ENETDOWN || e == ECONNABORTED;
}

// `where` is the host:port text. Only refused, unreachable and timed-out connections get advice;
// any other error is shown with its system text.
std::string ConnectErrorText(int e, const std::string& where) {
    switch (e) {
        case ECONNREFUSED:
            return "Nothing accepts connections at " + where +
                   " (connection refused). Check that the device server or gateway is on and "
                   "that the port number is the one it serves.";
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
            return where + " cannot be reached (" + std::strerror(e) +
                   "). Check the network cable and the address.";
        case ETIMEDOUT:
            return where +
                   " did not accept the connection in time. Check the address, and that no "
                   "firewall is in the way.";
        default:
            return "Cannot connect to " + where + ": " + std::strerror(e);
    }
}

}  // namespace

// Letters are lowered, and characters other than letters, digits, '.' and '-' become '_'. So host
// "GW.local", port 502 gives "orva-soft-endpoint-gw.local-502.lock", and host "::1" gives
// "orva-soft-endpoint-__1-502.lock". The name comes from the text, so a host name and its numeric
// address lock separately.
std::string EndpointLockPath(const NetEndpoint& e) {
    std::string name = "orva-soft-endpoint-";
    for (char c : e.host)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'
                    ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                    : '_';
    name += "-" + std::to_string(e.port) + ".lock";
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    // Falls back to /tmp when the system cannot name a temporary directory.
    if (ec) dir = "/tmp";
    return (dir / name).string();
}

NetSerialPort::NetSerialPort(milliseconds allowance, milliseconds connectLimit)
    : allowance_(allowance), connectLimit_(connectLimit) {}

NetSerialPort::~NetSerialPort() {
    close();
}

// Clears err_.vanished but leaves vanished_ alone. It always returns false, so callers can end
// with `return fail(...)`.
bool NetSerialPort::fail(int code, std::string text) {
    err_.code = code;
    err_.text = std::move(text);
    err_.vanished = false;
    return false;
}

// Once vanished_ is set, read, write, purge and setLine on an open port fail at once until open is
// called again. err_.vanished is set after fail has cleared it; CORVA_COMM::DeviceGone reads that
// flag to stop retrying.
bool NetSerialPort::failVanished(int code) {
    vanished_ = true;
    fail(code, "The connection to " + where_ +
                   " was lost (closed or reset by the far end, or the network failed). Go "
                   "on-line again once the device server or gateway is back.");
    err_.vanished = true;
    return false;
}

bool NetSerialPort::failNotOpen() {
    return fail(EBADF, "The network port is not open.");
}

// Steps run in a fixed order: drop any earlier connection, clear the error state, parse, take the
// lock, connect, then send the greeting. where_ holds the raw text until parsing succeeds, then
// host:port.
bool NetSerialPort::open(const std::string& device) {
    close();
    err_ = {};
    vanished_ = false;
    where_ = device;
    std::string error;
    const std::optional<NetEndpoint> e = ParseNetEndpoint(device, error);
    if (!e) return fail(EINVAL, error);
    where_ = HostPortText(*e);

    // One owner per endpoint: the lock comes first, as on a serial device.
    const std::string lockPath = EndpointLockPath(*e);
    // Read-only is enough for flock, and lets every user open a lock file another user made;
    // it is opened before it is created, as a sticky temporary folder refuses O_CREAT on
    // another user's file. Never through a symbolic link.
    int lockFd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // The create step runs only when the file did not exist. Without O_EXCL, a file another
    // program creates in between is simply opened.
    if (lockFd < 0 && errno == ENOENT)
        lockFd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (lockFd < 0) {
        const int err = errno;
        return fail(err, "Cannot take ownership of " + where_ + " (" + lockPath +
                             "): " + std::strerror(err));
    }
    // LOCK_NB makes a second program fail at once with EBUSY instead of waiting for the owner to
    // close.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(lockFd);
        if (err == EWOULDBLOCK)
            return fail(EBUSY, where_ + " is in use by another program on this computer.");
        return fail(err, "Cannot take ownership of " + where_ + ": " + std::strerror(err));
    }
    lockFd_ = lockFd;
    // The lock is released on a failed connection, so the endpoint is not left owned by nobody.
    if (!connectTo(*e)) {
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    // The codec is made per connection, and rx_ starts empty. The greeting and the line settings
    // stored before open go out in one send, bounded by connectLimit_.
    codec_ = MakeStreamCodec(*e);
    rx_.clear();
    rxStart_ = 0;
    std::vector<uint8_t> hello;
    codec_->greeting(hello);
    codec_->lineChange(line_, hello);
    size_t sent = 0;
    // On a failed send the connection and lock are dropped, and lastError reports the send error.
    if (!hello.empty() && !sendAll(hello, true, Clock::now() + connectLimit_, sent)) {
        const SerialError keep = err_;
        close();
        err_ = keep;
        return false;
    }
    return true;
}

// The service is passed as digits with AI_NUMERICSERV, so no service lookup is made. A failed name
// lookup is reported as EHOSTUNREACH.
bool NetSerialPort::connectTo(const NetEndpoint& e) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(e.port);
    if (const int r = ::getaddrinfo(e.host.c_str(), service.c_str(), &hints, &found); r != 0) {
        return fail(EHOSTUNREACH, "The address of " + e.host + " cannot be found (" +
                                      ::gai_strerror(r) + "). Check the host name.");
    }
    int lastErr = ECONNREFUSED;
    // One deadline covers all addresses, so a slow first address leaves less time for the next
    // ones.
    const auto deadline = Clock::now() + connectLimit_;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // With a non-blocking socket, connect finishes later. Writability signals the end, and
        // SO_ERROR holds the outcome. A poll that times out leaves soErr at ETIMEDOUT.
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int pr;
            do {
                pr = ::poll(&p, 1, PollMs(deadline));
            } while (pr < 0 && errno == EINTR);
            int soErr = ETIMEDOUT;
            socklen_t len = sizeof soErr;
            if (pr > 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
            r = soErr == 0 ? 0 : -1;
            // errno is set from soErr so that lastErr below records the real cause.
            errno = soErr;
        }
        if (r == 0) {
            // TCP_NODELAY sends short frames without delay, and SO_KEEPALIVE lets an idle dead
            // peer eventually report an error. The socket stays non-blocking, which sendAll and
            // pull depend on.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
            fd_ = fd;
            ::freeaddrinfo(found);
            return true;
        }
        lastErr = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    // The error reported is the one from the last address tried.
    return fail(lastErr, ConnectErrorText(lastErr, where_));
}

// Safe to call repeatedly. line_, timeouts_, err_ and vanished_ are kept, so lastError still
// reports after close.
void NetSerialPort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (lockFd_ >= 0) ::close(lockFd_);  // also drops the flock
    lockFd_ = -1;
    codec_.reset();
    rx_.clear();
    rxStart_ = 0;
}

// While closed, the settings are only stored, and open sends them. While open, line_ changes only
// after the codec's bytes are sent.
bool NetSerialPort::setLine(const LineSettings& l) {
    if (fd_ >= 0) {
        if (vanished_) return failVanished(EIO);
        std::vector<uint8_t> wire;
        codec_->lineChange(l, wire);
        size_t sent = 0;
        if (!wire.empty() && !sendAll(wire, true, Clock::now() + connectLimit_, sent)) return false;
    }
    line_ = l;
    return true;
}

// The mutex lets another thread change the timeouts while a read runs. read works on a copy taken
// at its start.
bool NetSerialPort::setTimeouts(const CommTimeouts& t) {
    std::lock_guard lock(timeoutsMutex_);
    timeouts_ = t;
    return true;
}

CommTimeouts NetSerialPort::timeouts() const {
    std::lock_guard lock(timeoutsMutex_);
    return timeouts_;
}

// MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal. On EAGAIN it waits for room:
// indefinitely when `bounded` is false, otherwise until `deadline`. On timeout it returns true
// with `sent` short, and callers compare it with the size.
bool NetSerialPort::sendAll(const std::vector<uint8_t>& bytes, bool bounded,
                            Clock::time_point deadline, size_t& sent) {
    sent = 0;
    while (sent < bytes.size()) {
        const ssize_t k = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (k > 0) {
            sent += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno != EAGAIN) {
            const int e = errno;
            if (IsLostConnection(e)) return failVanished(e);
            return fail(e, "Sending to " + where_ + " failed: " + std::strerror(e));
        }
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, bounded ? PollMs(deadline) : -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail(errno, "Waiting to send to " + where_ + " failed.");
        if (r == 0) return true;  // the write limit passed: what was taken is the result
        if (p.revents & (POLLHUP | POLLERR)) return failVanished(ECONNRESET);
    }
    return true;
}

// Decoded serial bytes are appended to rx_, and any reply the codec produced is sent back at once.
// rx_ is emptied only when every byte has been read, so unread bytes are never lost.
bool NetSerialPort::pull() {
    uint8_t buf[4096];
    for (;;) {
        const ssize_t k = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (k > 0) {
            if (rxStart_ > 0 && rxStart_ == rx_.size()) {
                rx_.clear();
                rxStart_ = 0;
            }
            std::vector<uint8_t> reply;
            codec_->decode(std::span<const uint8_t>(buf, static_cast<size_t>(k)), rx_, reply);
            size_t sent = 0;
            if (!reply.empty() && !sendAll(reply, true, Clock::now() + connectLimit_, sent))
                return false;
            // A chunk shorter than the buffer means the socket was drained, which saves a recv
            // that would only return EAGAIN.
            if (static_cast<size_t>(k) < sizeof buf) return true;
            continue;
        }
        // recv returns 0 only when the far end has closed, which turns the port vanished.
        if (k == 0) return failVanished(ECONNRESET);  // the far end closed the connection
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return true;
        const int e = errno;
        if (IsLostConnection(e)) return failVanished(e);
        return fail(e, "Receiving from " + where_ + " failed: " + std::strerror(e));
    }
}

// Buffered bytes are always served before waiting. poll runs only when rx_ is empty, with a
// deadline the plan derives from the bytes got so far and the time of the last one. A timeout is
// not an error: the call returns true with `got` possibly 0.
bool NetSerialPort::read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) return failNotOpen();
    if (vanished_) return failVanished(EIO);
    if (n == 0) return true;

    // The network allowance is passed to PlanRead so that every read limit allows for the
    // connection's delay.
    const ReadPlan plan = PlanRead(timeouts(), n, Clock::now(), allowance_);
    Clock::time_point lastByte{};
    while (got < n) {
        if (plan.returnOnAnyByte && got > 0) break;
        if (rxStart_ < rx_.size()) {
            const size_t k = std::min(n - got, rx_.size() - rxStart_);
            std::copy_n(rx_.begin() + static_cast<long>(rxStart_), k, buf + got);
            rxStart_ += k;
            got += k;
            lastByte = Clock::now();
            continue;
        }
        Clock::time_point deadline{};
        const bool hasDeadline = plan.deadline(got, lastByte, deadline);
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, hasDeadline ? PollMs(deadline) : -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail(errno, "Waiting for data from " + where_ + " failed.");
        }
        if (r == 0) break;  // a timeout ends the read; what arrived is the result
        // A pull can add no serial bytes, for example when only option talk arrived; the loop then
        // polls again.
        if (!pull()) return false;
    }
    return true;
}

bool NetSerialPort::write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (fd_ < 0) return failNotOpen();
    if (vanished_) return failVanished(EIO);
    const CommTimeouts t = timeouts();
    // The write limit is multiplier × n + constant ms, plus the allowance. A total of 0 sends
    // without a bound. With CORVA_COMM's values (multiplier 0, constant 800), every write may wait
    // 800 ms plus the allowance, whatever its length.
    const uint64_t total =
        uint64_t{t.WriteTotalTimeoutMultiplier} * n + uint64_t{t.WriteTotalTimeoutConstant};
    std::vector<uint8_t> wire;
    codec_->encode(std::span<const uint8_t>(buf, n), wire);
    size_t sent = 0;
    if (!sendAll(wire, total != 0,
                 Clock::now() + milliseconds(static_cast<int64_t>(total)) + allowance_, sent))
        return false;
    // The encoded frame can be longer than the serial one, so the wire count is capped at n. A
    // full send reports all n bytes.
    written = sent == wire.size() ? n : std::min(n, sent);
    return true;
}

// Pulling first drops bytes already in the socket and answers any option talk in them. Resetting
// the codec drops a half-decoded unit.
bool NetSerialPort::purge() {
    if (fd_ < 0) return failNotOpen();
    if (vanished_) return failVanished(EIO);
    // What has arrived is dropped; a reply still on its way lands afterwards, as on a line.
    if (!pull()) return false;
    rx_.clear();
    rxStart_ = 0;
    codec_->reset();
    return true;
}

}  // namespace orva
