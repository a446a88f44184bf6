// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/NetServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "vdrive/NetSession.h"

namespace orva::vdrive {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called before any other call can change it.
std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Resetting to -1 makes a second call do nothing. It also makes poll skip the descriptor's entry,
// since poll ignores negative descriptors.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes everything (the peers are local and fast; a stuck peer is given up after a while).
bool WriteAll(int fd, const std::vector<uint8_t>& bytes, bool socket) {
    // A write that returns 0 or EAGAIN waits up to 100 ms for POLLOUT and then tries again. The
    // whole write gives up 5 seconds after it began. MSG_NOSIGNAL turns a vanished client into an
    // error return instead of SIGPIPE.
    size_t done = 0;
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        const ssize_t k = socket
                              ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                              : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno != EAGAIN) return false;
        if (Clock::now() > giveUp) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return true;
}

}  // namespace

NetServer::NetServer(NetServerOptions options) : options_(std::move(options)) {}

NetServer::~NetServer() {
    stop();
}

std::string NetServer::endpoint() const {
    const char* scheme = options_.service == NetService::Tcp       ? "tcp"
                         : options_.service == NetService::Rfc2217 ? "rfc2217"
                                                                   : "modbus-tcp";
    // port_ is the port actually bound, so a start on port 0 reports the port the kernel chose.
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

// Fails if the server thread already exists. The listening socket is non-blocking, so accept4 in
// run() never blocks, and the backlog is 4. Every failure path closes the descriptors opened so
// far.
bool NetServer::start(uint16_t port, std::string& error) {
    if (thread_.joinable()) {
        error = "already started";
        return false;
    }
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) {
        error = ErrnoText("socket");
        return false;
    }
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 4) != 0) {
        error = ErrnoText(("listening on 127.0.0.1:" + std::to_string(port)).c_str());
        CloseFd(listen_);
        return false;
    }
    // With port 0 the kernel picks a free port, and getsockname reads it back, for example 40123.
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The pipe is the only way to wake run() out of poll when it has no deadline.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = ErrnoText("pipe2");
        CloseFd(listen_);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Set before the thread starts, so running() is already true when start() returns.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// The byte written to the pipe makes run() return, and the join waits for it. The descriptors are
// closed only after that, so the thread never polls a closed descriptor. A second call finds no
// joinable thread and only leaves the already closed descriptors at -1.
void NetServer::stop() {
    if (thread_.joinable()) {
        const char c = 'q';
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
        thread_.join();
    }
    running_ = false;
    CloseFd(listen_);
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
}

std::string NetServer::failure() const {
    std::lock_guard lock(failureMutex_);
    return failure_;
}

// Clears running_ but does not end the thread. Each caller returns from run() right after.
void NetServer::fail(const std::string& why) {
    {
        std::lock_guard lock(failureMutex_);
        failure_ = why;
    }
    running_ = false;
}

// The client descriptor, the line descriptor and the session exist together between accept and
// hangUp. While they are absent, their -1 poll entries are ignored.
void NetServer::run() {
    int client = -1;
    int line = -1;
    std::optional<NetSession> session;
    auto hangUp = [&] {
        session.reset();
        CloseFd(client);
        CloseFd(line);
    };
    uint8_t buf[4096];
    for (;;) {
        std::vector<uint8_t> toLine, toClient;
        // -1 waits with no limit. A session deadline is rounded up to whole milliseconds, so poll
        // does not wake before it.
        int timeoutMs = -1;
        if (session)
            if (const auto d = session->deadline())
                timeoutMs = static_cast<int>(std::max<int64_t>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*d - Clock::now()).count()));
        pollfd fds[4] = {
            {listen_,   POLLIN, 0},
            {wakeRead_, POLLIN, 0},
            {client,    POLLIN, 0},
            {line,      POLLIN, 0},
        };
        const int r = ::poll(fds, 4, timeoutMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(ErrnoText("poll"));
            hangUp();
            return;
        }
        if (fds[1].revents) {
            hangUp();
            return;  // stop()
        }
        const Clock::time_point now = Clock::now();
        // The client is read before accepting, so a hang-up seen in the same round frees the port
        // for the connection that is waiting.
        if (client >= 0 && fds[2].fd == client && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n > 0) {
                if (!session->fromClient(std::span<const uint8_t>(buf, static_cast<size_t>(n)),
                                         toLine, toClient, now)) {
                    hangUp();
                    continue;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                hangUp();  // the client went away: the port waits for the next one
                continue;
            }
        }
        if (fds[0].revents & POLLIN) {
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c >= 0 && client >= 0) {
                ::close(c);  // the port serves one client at a time
            } else if (c >= 0) {
                // The line is opened anew for each client, and its settings are reset to the
                // options'. A previous client's RFC 2217 changes therefore do not carry over,
                // matching the new session's starting line_.
                line =
                    ::open(options_.lineDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                if (line < 0 || !SetPtyLine(line, options_.line)) {
                    ::close(c);
                    CloseFd(line);
                } else {
                    const int one = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    client = c;
                    ++connections_;
                    session.emplace(options_, line);
                }
            }
        }
        // The fd check leaves out a line opened in this round, whose revents were not polled.
        if (line >= 0 && fds[3].fd == line && fds[3].revents) {
            const ssize_t n = ::read(line, buf, sizeof buf);
            if (n > 0) {
                session->fromLine(std::span<const uint8_t>(buf, static_cast<size_t>(n)), toLine,
                                  toClient, now);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The line hung up (the drive went away): so does the connection.
                hangUp();
                // Set before fail() clears running_, so a caller that sees running() false also
                // sees lineHungUp() true.
                hungUp_ = true;
                fail("the line hung up");
                return;
            }
        }
        // Run after the reads with a fresh time. A reply that came in this round therefore clears
        // the wait before its deadline is tested.
        if (session) session->timeout(toLine, toClient, Clock::now());
        // A failed line write stops the server, while a failed client write only drops that
        // client.
        if (!toLine.empty() && line >= 0 && !WriteAll(line, toLine, false)) {
            hangUp();
            fail("the line failed");
            return;
        }
        if (!toClient.empty() && client >= 0 && !WriteAll(client, toClient, true)) hangUp();
    }
}

}  // namespace orva::vdrive
