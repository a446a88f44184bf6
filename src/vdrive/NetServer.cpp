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

#include "link/NetCodecs.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/SlaveFrames.h"

namespace orva::vdrive {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Sets what a pty keeps of a line (baud rate, stop bits) on the line device, raw.
bool SetPtyLine(int fd, const LineSettings& line) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    if (line.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = SpeedOfBaud(line.baudRate);
    if (speed == B0) return false;
    ::cfsetspeed(&t, speed);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// The length of a complete serial reply at the start of `b` (0: not complete yet), for the
// functions the drive answers; an unknown function is complete when its checksum holds.
size_t SerialReplyLength(std::span<const uint8_t> b, bool rtu) {
    if (!rtu) {
        for (size_t i = 1; i < b.size(); ++i)
            if (b[i - 1] == '\r' && b[i] == '\n') return i + 1;
        return 0;
    }
    if (b.size() < 3) return 0;
    const uint8_t fn = b[1];
    size_t need = 0;
    if (fn == 0x03 || fn == 0x67 || fn == 0xF0)
        need = 5u + b[2];
    else if (fn == 0x06 || fn == 0x10)
        need = 8;
    else if (fn & 0x80)
        need = 5;
    if (need == 0) {
        for (size_t n = 4; n <= b.size(); ++n)
            if (ModbusCrc16(b.first(n - 2)) == (b[n - 2] | b[n - 1] << 8)) return n;
        return 0;
    }
    return b.size() >= need ? need : 0;
}

// [station, function, data...] of a serial reply whose checksum holds.
std::optional<std::vector<uint8_t>> SerialReplyBody(std::span<const uint8_t> b, bool rtu) {
    if (rtu) {
        if (b.size() < 4 || ModbusCrc16(b.first(b.size() - 2)) != (b[b.size() - 2] | b[b.size() - 1] << 8))
            return std::nullopt;
        return std::vector<uint8_t>(b.begin(), b.end() - 2);
    }
    auto nibble = [](uint8_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (b.size() < 9 || b[0] != ':') return std::nullopt;
    std::vector<uint8_t> body;
    for (size_t i = 1; i + 3 < b.size(); i += 2) {
        const int hi = nibble(b[i]), lo = nibble(b[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        body.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    if (body.size() < 3 || ModbusLrc(std::span<const uint8_t>(body).first(body.size() - 1)) != body.back())
        return std::nullopt;
    body.pop_back();
    return body;
}

// One client's conversation: what it sends becomes line bytes, what the line sends becomes
// client bytes.
class Session {
  public:
    Session(const NetServerOptions& o, int lineFd) : o_(o), lineFd_(lineFd), line_(o.line) {}

    // False when the client broke the protocol (the connection is then closed).
    bool fromClient(std::span<const uint8_t> bytes, std::vector<uint8_t>& toLine,
                    std::vector<uint8_t>& toClient, Clock::time_point now) {
        switch (o_.service) {
            case NetService::Tcp:
                toLine.insert(toLine.end(), bytes.begin(), bytes.end());
                return true;
            case NetService::Rfc2217:
                telnetIn(bytes, toLine, toClient);
                return true;
            case NetService::ModbusTcp:
                in_.insert(in_.end(), bytes.begin(), bytes.end());
                while (in_.size() >= 8) {
                    const size_t length = static_cast<size_t>(in_[4] << 8 | in_[5]);
                    if (in_[2] != 0 || in_[3] != 0 || length < 2 || length > 254) return false;
                    if (in_.size() < 6 + length) break;
                    queue_.emplace_back(in_.begin(), in_.begin() + static_cast<long>(6 + length));
                    in_.erase(in_.begin(), in_.begin() + static_cast<long>(6 + length));
                }
                nextRequest(toLine, now);
                return true;
        }
        return true;
    }

    void fromLine(std::span<const uint8_t> bytes, std::vector<uint8_t>& toLine,
                  std::vector<uint8_t>& toClient, Clock::time_point now) {
        switch (o_.service) {
            case NetService::Tcp:
                toClient.insert(toClient.end(), bytes.begin(), bytes.end());
                return;
            case NetService::Rfc2217: {
                for (uint8_t b : bytes) {
                    toClient.push_back(b);
                    if (b == telnet::kIac) toClient.push_back(b);
                }
                return;
            }
            case NetService::ModbusTcp:
                if (!waiting_) return;  // nobody asked: noise on the line
                reply_.insert(reply_.end(), bytes.begin(), bytes.end());
                if (const size_t n = SerialReplyLength(reply_, o_.rtu)) {
                    const auto body =
                        SerialReplyBody(std::span<const uint8_t>(reply_).first(n), o_.rtu);
                    if (body && body->size() >= 2) {
                        answer(std::span<const uint8_t>(*body).subspan(1), toClient);
                        waiting_.reset();
                        nextRequest(toLine, now);
                    } else {
                        reply_.clear();  // a damaged reply: the gateway keeps waiting
                    }
                }
                return;
        }
    }

    std::optional<Clock::time_point> deadline() const {
        return waiting_ ? std::optional(waiting_->deadline) : std::nullopt;
    }

    void timeout(std::vector<uint8_t>& toLine, std::vector<uint8_t>& toClient,
                 Clock::time_point now) {
        if (!waiting_ || now < waiting_->deadline) return;
        // Gateway target device failed to respond.
        const uint8_t pdu[] = {static_cast<uint8_t>(waiting_->function | 0x80), 0x0B};
        answer(pdu, toClient);
        waiting_.reset();
        nextRequest(toLine, now);
    }

  private:
    struct Waiting {
        std::vector<uint8_t> header;  // transaction, protocol, (length), unit
        uint8_t function;
        Clock::time_point deadline;
    };

    void nextRequest(std::vector<uint8_t>& toLine, Clock::time_point now) {
        while (!waiting_ && !queue_.empty()) {
            const std::vector<uint8_t> req = std::move(queue_.front());
            queue_.pop_front();
            std::vector<uint8_t> body(req.begin() + 6, req.end());  // unit, function, data
            const std::vector<uint8_t> frame =
                EncodeReply(o_.rtu ? Framing::Rtu : Framing::Ascii, body);
            toLine.insert(toLine.end(), frame.begin(), frame.end());
            reply_.clear();
            if (body[0] == 0) continue;  // a broadcast: nothing comes back
            waiting_ = Waiting{std::vector<uint8_t>(req.begin(), req.begin() + 7), body[1],
                               now + o_.gatewayLimit};
        }
    }

    void answer(std::span<const uint8_t> pdu, std::vector<uint8_t>& toClient) const {
        std::vector<uint8_t> h = waiting_->header;
        const size_t length = pdu.size() + 1;
        h[4] = static_cast<uint8_t>(length >> 8);
        h[5] = static_cast<uint8_t>(length);
        toClient.insert(toClient.end(), h.begin(), h.end());
        toClient.insert(toClient.end(), pdu.begin(), pdu.end());
    }

    void telnetIn(std::span<const uint8_t> bytes, std::vector<uint8_t>& toLine,
                  std::vector<uint8_t>& toClient) {
        using namespace telnet;
        for (uint8_t b : bytes) {
            switch (state_) {
                case T::Data:
                    if (b == kIac)
                        state_ = T::Iac;
                    else
                        toLine.push_back(b);
                    break;
                case T::Iac:
                    if (b == kIac) {
                        toLine.push_back(b);
                        state_ = T::Data;
                    } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                        verb_ = b;
                        state_ = T::Option;
                    } else if (b == kSb) {
                        sub_.clear();
                        state_ = T::Sub;
                    } else {
                        state_ = T::Data;
                    }
                    break;
                case T::Option:
                    negotiate(verb_, b, toClient);
                    state_ = T::Data;
                    break;
                case T::Sub:
                    if (b == kIac)
                        state_ = T::SubIac;
                    else if (sub_.size() < 64)
                        sub_.push_back(b);
                    break;
                case T::SubIac:
                    if (b == kSe) {
                        comPort(toClient);
                        state_ = T::Data;
                    } else {
                        if (sub_.size() < 64) sub_.push_back(b);  // IAC IAC inside
                        state_ = T::Sub;
                    }
                    break;
            }
        }
    }

    void negotiate(uint8_t verb, uint8_t opt, std::vector<uint8_t>& toClient) {
        using namespace telnet;
        const bool known = opt == kBinary || opt == kSga || opt == kComPort;
        if (verb == kWill || verb == kDo) {
            bool& agreed = verb == kWill ? they_[opt] : we_[opt];
            if (!known) {
                toClient.insert(toClient.end(), {kIac, verb == kWill ? kDont : kWont, opt});
            } else if (!agreed) {
                agreed = true;
                toClient.insert(toClient.end(), {kIac, verb == kWill ? kDo : kWill, opt});
            }
        } else {
            bool& agreed = verb == kWont ? they_[opt] : we_[opt];
            if (agreed) toClient.insert(toClient.end(), {kIac, verb == kWont ? kDont : kWont, opt});
            agreed = false;
        }
    }

    void comPort(std::vector<uint8_t>& toClient) {
        using namespace telnet;
        if (sub_.size() < 2 || sub_[0] != kComPort) return;
        const uint8_t cmd = sub_[1];
        const std::span<const uint8_t> v = std::span<const uint8_t>(sub_).subspan(2);
        LineSettings next = line_;
        if (cmd == kSetBaud && v.size() == 4) {
            const uint32_t baud = uint32_t{v[0]} << 24 | uint32_t{v[1]} << 16 |
                                  uint32_t{v[2]} << 8 | v[3];
            if (baud != 0) next.baudRate = baud;  // 0 asks for the current value
        } else if (cmd == kSetDataSize && v.size() == 1) {
            if (v[0] == 7 || v[0] == 8) next.dataBits = v[0];
        } else if (cmd == kSetParity && v.size() == 1) {
            if (v[0] == kParityNone) next.parity = Parity::None;
            if (v[0] == kParityOdd) next.parity = Parity::Odd;
            if (v[0] == kParityEven) next.parity = Parity::Even;
        } else if (cmd == kSetStopSize && v.size() == 1) {
            if (v[0] == 1 || v[0] == 2) next.stopBits = v[0];
        } else if (cmd < kSetBaud || cmd > 12) {
            return;  // not a client's command
        }
        if (!(next == line_) && SetPtyLine(lineFd_, next)) line_ = next;
        // The answer carries the value now in force.
        std::vector<uint8_t> value;
        if (cmd == kSetBaud) {
            const uint32_t b = line_.baudRate;
            value = {static_cast<uint8_t>(b >> 24), static_cast<uint8_t>(b >> 16),
                     static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)};
        } else if (cmd == kSetDataSize) {
            value = {line_.dataBits};
        } else if (cmd == kSetParity) {
            value = {line_.parity == Parity::Odd    ? kParityOdd
                     : line_.parity == Parity::Even ? kParityEven
                                                    : kParityNone};
        } else if (cmd == kSetStopSize) {
            value = {line_.stopBits};
        } else {
            value.assign(v.begin(), v.end());
        }
        toClient.insert(toClient.end(),
                        {kIac, kSb, kComPort, static_cast<uint8_t>(cmd + kServerOffset)});
        for (uint8_t b : value) {
            toClient.push_back(b);
            if (b == kIac) toClient.push_back(b);
        }
        toClient.insert(toClient.end(), {kIac, kSe});
    }

    enum class T : uint8_t { Data, Iac, Option, Sub, SubIac };

    const NetServerOptions& o_;
    int lineFd_;
    LineSettings line_;
    // Modbus TCP
    std::vector<uint8_t> in_;
    std::deque<std::vector<uint8_t>> queue_;
    std::optional<Waiting> waiting_;
    std::vector<uint8_t> reply_;
    // Telnet
    T state_ = T::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    bool we_[256] = {};
    bool they_[256] = {};
};

// Writes everything (the peers are local and fast; a stuck peer is given up after a while).
bool WriteAll(int fd, const std::vector<uint8_t>& bytes, bool socket) {
    size_t done = 0;
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        const ssize_t k = socket ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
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
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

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
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = ErrnoText("pipe2");
        CloseFd(listen_);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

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

void NetServer::fail(const std::string& why) {
    {
        std::lock_guard lock(failureMutex_);
        failure_ = why;
    }
    running_ = false;
}

void NetServer::run() {
    int client = -1;
    int line = -1;
    std::optional<Session> session;
    auto hangUp = [&] {
        session.reset();
        CloseFd(client);
        CloseFd(line);
    };
    uint8_t buf[4096];
    for (;;) {
        std::vector<uint8_t> toLine, toClient;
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
                line = ::open(options_.lineDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
        if (line >= 0 && fds[3].fd == line && fds[3].revents) {
            const ssize_t n = ::read(line, buf, sizeof buf);
            if (n > 0) {
                session->fromLine(std::span<const uint8_t>(buf, static_cast<size_t>(n)), toLine,
                                  toClient, now);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The line hung up (the drive went away): so does the connection.
                hangUp();
                hungUp_ = true;
                fail("the line hung up");
                return;
            }
        }
        if (session) session->timeout(toLine, toClient, Clock::now());
        if (!toLine.empty() && line >= 0 && !WriteAll(line, toLine, false)) {
            hangUp();
            fail("the line failed");
            return;
        }
        if (!toClient.empty() && client >= 0 && !WriteAll(client, toClient, true)) hangUp();
    }
}

}  // namespace orva::vdrive
