// The pty transport, seen by a program that opens the slave with plain termios.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "io_test_responder.h"
#include "vdrive/Faults.h"
#include "vdrive/PtyTransport.h"

namespace orva::vdrive {
namespace {

using test::LineResponder;
using namespace std::chrono_literals;

// A program's end of the line: the slave opened and set up as a serial port.
class Client {
  public:
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal, and O_CLOEXEC keeps
    // it out of child processes.
    explicit Client(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(fd_, 0) << path;
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    void setLine(speed_t speed, int stopBits) {
        termios t{};
        ASSERT_EQ(::tcgetattr(fd_, &t), 0);
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        if (stopBits == 2)
            t.c_cflag |= CSTOPB;
        else
            t.c_cflag &= ~tcflag_t(CSTOPB);
        ::cfsetspeed(&t, speed);
        ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &t), 0);
    }
    void send(const std::string& s) {
        // A short write fails the test at once, since every message here is only a few bytes.
        ASSERT_EQ(::write(fd_, s.data(), s.size()), ssize_t(s.size()));
    }
    // Reads until `n` bytes have come or `wait` has passed without any.
    std::string receive(size_t n, std::chrono::milliseconds wait = 10s) {
        std::string out;
        while (out.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            // Each round waits up to `wait` for data; a timeout or an error ends the loop, so the
            // result can be shorter than n.
            if (::poll(&p, 1, int(wait.count())) <= 0) break;
            char buf[256];
            // Only the bytes still wanted are read, so any later bytes stay in the pty for the
            // next receive call.
            const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.append(buf, size_t(got));
        }
        return out;
    }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Polls pred every 2 ms; pred is always checked at least once, and false comes back only after
// `limit` has passed without it holding.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// 19200 baud, 8 data bits, no parity, 2 stop bits: the same line the client sets with B19200 and
// CSTOPB.
const LineSettings k19200_8N2{19200, 8, Parity::None, 2};

TEST(PtyTransport, AnswersOnlyAtTheDrivesBaudRateAndStopBits) {
    struct Case {
        const char* what;
        speed_t speed;
        int stopBits;
        bool answered;
    } cases[] = {
        {"same baud rate and stop bits", B19200, 2, true },
        {"other baud rate",              B9600,  2, false},
        {"other stop bits",              B19200, 1, false},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh drive and transport, so the drive's line count and the mismatch
        // count both start at zero.
        auto drive = std::make_shared<LineResponder>(k19200_8N2);
        PtyTransport pty(endpointOf(drive), {});
        std::string error;
        ASSERT_TRUE(pty.start(error)) << error;
        EXPECT_EQ(pty.devicePath().rfind("/dev/pts/", 0), 0u) << pty.devicePath();
        Client client(pty.devicePath());
        client.setLine(c.speed, c.stopBits);
        client.send("Q\n");
        if (c.answered) {
            // The first line heard gives "R", then 1, then 1 % 5 = 1 'x', then CR LF: five bytes.
            EXPECT_EQ(client.receive(5), "R1x\r\n") << c.what;
            continue;
        }
        // The request was picked up and not heard; then, at the right settings, the drive
        // answers the first line it ever heard.
        ASSERT_TRUE(WaitFor([&] { return pty.mismatchedRequests() == 1; })) << c.what;
        EXPECT_EQ(drive->lines(), 0) << c.what;
        client.setLine(B19200, 2);
        client.send("Q\n");
        EXPECT_EQ(client.receive(5), "R1x\r\n") << c.what;
        EXPECT_EQ(client.receive(1, 100ms), "") << c.what;
    }
}

TEST(PtyTransport, PacedAnswersArriveWhole) {
    // Not a timing test: the paced path delivers every byte, in order, at a low baud rate.
    auto drive = std::make_shared<LineResponder>(LineSettings{4800, 8, Parity::Even, 1});
    WireOptions options;
    options.pace = true;
    options.turnaround = 2ms;
    PtyTransport pty(endpointOf(drive), options);
    std::string error;
    ASSERT_TRUE(pty.start(error)) << error;
    Client client(pty.devicePath());
    client.setLine(B4800, 1);
    for (int i = 1; i <= 3; ++i) {
        client.send("Q\n");
        // The answers grow with the line number: 2 gives "R2xx\r\n" (6 bytes) and 3 gives
        // "R3xxx\r\n" (7 bytes).
        const std::string expected = LineResponder::answer(i);
        EXPECT_EQ(client.receive(expected.size()), expected);
    }
}

TEST(PtyTransport, SlaveStartsRawAtTheDrivesSettings) {
    // A program that does not touch the line (a terminal, cat) is answered too, and the
    // answer is not echoed back into the drive.
    auto drive = std::make_shared<LineResponder>(k19200_8N2);
    PtyTransport pty(endpointOf(drive), {});
    std::string error;
    ASSERT_TRUE(pty.start(error)) << error;
    Client client(pty.devicePath());
    // The client never calls setLine, so the 19200 baud and 2 stop bits read back here were set on
    // the slave by the transport.
    const std::optional<LineSettings> line = PtyTransport::SlaveLine(client.fd());
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->baudRate, 19200u);
    EXPECT_EQ(line->stopBits, 2);
    client.send("Q\n");
    EXPECT_EQ(client.receive(5), "R1x\r\n");
    client.send("Q\n");
    EXPECT_EQ(client.receive(6), "R2xx\r\n");
    // Each answer ends in '\n', so if the slave echoed it back, the responder would count extra
    // lines; exactly 2 shows no echo.
    EXPECT_EQ(drive->lines(), 2);
}

TEST(PtyTransport, FaultsRepeatWithTheSameSeed) {
    auto run = [] {
        auto drive = std::make_shared<LineResponder>(LineSettings{});
        WireOptions options;
        // Both runs build the injector from the same spec, so their answers and fault logs must
        // match.
        options.faults = std::make_shared<FaultInjector>(FaultSpec{0.15, 0.15, 0.15, 0, 1234});
        PtyTransport pty(endpointOf(drive), options);
        std::string error;
        EXPECT_TRUE(pty.start(error)) << error;
        Client client(pty.devicePath());
        client.setLine(B9600, 1);
        std::vector<std::string> answers;
        for (int i = 1; i <= 30; ++i) {
            client.send("Q\n");
            // Wait until the drive has heard it and its (possibly damaged) answer is written.
            EXPECT_TRUE(WaitFor([&] { return pty.settledRequests() == uint64_t(i); }));
            answers.push_back(client.receive(LineResponder::answer(i).size(), 50ms));
        }
        pty.stop();
        // options.faults still holds the injector after stop(), so its log can be returned for
        // comparison.
        return std::make_pair(answers, options.faults->log());
    };
    const auto first = run();
    // A non-empty log shows that faults really fired, so the equality below does not just compare
    // two clean runs.
    ASSERT_FALSE(first.second.empty());
    EXPECT_EQ(first, run());
}

TEST(PtyTransport, VanishHangsUpTheSlaveAfterTheLastAnswer) {
    auto drive = std::make_shared<LineResponder>(LineSettings{});
    WireOptions options;
    FaultSpec spec;
    spec.vanishAfter = 2;
    options.faults = std::make_shared<FaultInjector>(spec);
    PtyTransport pty(endpointOf(drive), options);
    std::string error;
    ASSERT_TRUE(pty.start(error)) << error;
    Client client(pty.devicePath());
    client.setLine(B9600, 1);
    client.send("Q\n");
    EXPECT_EQ(client.receive(5), "R1x\r\n");
    client.send("Q\n");
    EXPECT_EQ(client.receive(6), "R2xx\r\n") << "the last answer arrives whole";
    // Vanishing happens only after the second answer has been written in full, and the transport
    // then reports that it is no longer running.
    EXPECT_TRUE(WaitFor([&] { return pty.vanished(); }));
    EXPECT_FALSE(pty.running());
    pollfd p{client.fd(), POLLIN, 0};
    // Once the master side is closed, poll on the slave reports POLLHUP; the 10-second limit keeps
    // a missing hang-up from blocking the test.
    ASSERT_EQ(::poll(&p, 1, 10'000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
}

TEST(PtyTransport, StopHangsUpTheSlave) {
    auto drive = std::make_shared<LineResponder>(LineSettings{});
    PtyTransport pty(endpointOf(drive), {});
    std::string error;
    ASSERT_TRUE(pty.start(error)) << error;
    Client client(pty.devicePath());
    // stop() alone, with no request ever sent, must hang up the slave just as vanishing does.
    pty.stop();
    pollfd p{client.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10'000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
}

}  // namespace
}  // namespace orva::vdrive
