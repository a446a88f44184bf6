// The in-process port: read timeouts against the drive's schedule, and the line check.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "io_test_responder.h"
#include "vdrive/InProcessPort.h"

namespace orva::vdrive {
namespace {

using test::LineResponder;
using namespace std::chrono_literals;

const LineSettings k9600_8E1{9600, 8, Parity::Even, 1};

struct Fixture {
    explicit Fixture(LineSettings driveLine = k9600_8E1, WireOptions options = {})
        : drive(std::make_shared<LineResponder>(driveLine)),
          port(endpointOf(drive), std::move(options)) {
        EXPECT_TRUE(port.open("vdrive"));
        EXPECT_TRUE(port.setLine(driveLine));
    }
    void timeouts(uint32_t interval, uint32_t total, uint32_t multiplier = 0) {
        CommTimeouts t;
        t.ReadIntervalTimeout = interval;
        t.ReadTotalTimeoutConstant = total;
        t.ReadTotalTimeoutMultiplier = multiplier;
        ASSERT_TRUE(port.setTimeouts(t));
    }
    void send(const std::string& s) {
        size_t written = 0;
        ASSERT_TRUE(port.write(reinterpret_cast<const uint8_t*>(s.data()), s.size(), written));
        ASSERT_EQ(written, s.size());
    }
    std::string read(size_t n) {
        std::string out(n, '\0');
        size_t got = 0;
        EXPECT_TRUE(port.read(reinterpret_cast<uint8_t*>(out.data()), n, got));
        out.resize(got);
        return out;
    }
    std::shared_ptr<LineResponder> drive;
    InProcessPort port;
};

TEST(InProcessPort, ReturnsAsSoonAsTheFullCountHasArrived) {
    // A long total timeout that the read must not wait out: it ends on the count.
    Fixture f;
    f.timeouts(0, 60'000);
    f.send("Q\n");
    EXPECT_EQ(f.read(2), "R1");
    EXPECT_EQ(f.read(3), "x\r\n");
}

TEST(InProcessPort, ShortAnswerEndsOnTheTotalTimeout) {
    Fixture f;
    f.timeouts(0, 150);
    f.send("Q\n");
    EXPECT_EQ(f.read(20), "R1x\r\n");
    EXPECT_EQ(f.read(20), "");  // nothing more on the way
}

TEST(InProcessPort, TotalTimeoutIsConstantPlusMultiplierPerByte) {
    // The answer starts 300 ms after the request. A read of 5 bytes waits for it only when the
    // total limit is longer than that (or there is no limit at all).
    struct Case {
        uint32_t constant, multiplier;
        std::string expected;
    } cases[] = {
        {0,      10,     ""       }, // 50 ms
        {100,    0,      ""       }, // 100 ms
        {0,      0,      "R1x\r\n"}, // no limit: the count ends the read
        {0,      10'000, "R1x\r\n"}, // 50 s
        {20'000, 0,      "R1x\r\n"},
    };
    for (const Case& c : cases) {
        WireOptions options;
        options.turnaround = 300ms;
        Fixture f(k9600_8E1, options);
        f.timeouts(0, c.constant, c.multiplier);
        f.send("Q\n");
        EXPECT_EQ(f.read(5), c.expected) << c.constant << " + " << c.multiplier << " per byte";
    }
}

TEST(InProcessPort, PacedAnswerIsCutByTheIntervalTimeoutOnlyAtAGap) {
    // At 1200 baud a character takes 8.3 ms. The first answer's bytes follow each other at
    // that pace; the second answer comes only after a 40-character request has crossed the
    // line (about 330 ms later).
    const LineSettings slow{1200, 8, Parity::None, 1};
    struct Case {
        uint32_t interval;
        std::string expected;
    } cases[] = {
        {50,   "R1x\r\n"        }, // the gap between the answers ends the read
        {0,    "R1x\r\nR2xx\r\n"}, // no interval limit: the count ends it
        {2000, "R1x\r\nR2xx\r\n"}, // the gap is shorter than the interval
    };
    for (const Case& c : cases) {
        WireOptions options;
        options.pace = true;
        Fixture f(slow, options);
        f.timeouts(c.interval, 60'000);
        f.send("a\n");
        f.send(std::string(39, 'b') + "\n");
        EXPECT_EQ(f.read(11), c.expected) << "interval " << c.interval;
    }
}

TEST(InProcessPort, AnswersOnlyWhenEveryLineSettingMatches) {
    struct Case {
        const char* what;
        LineSettings program;
        bool answered;
    } cases[] = {
        {"same settings",   k9600_8E1,                   true },
        {"other baud rate", {19200, 8, Parity::Even, 1}, false},
        {"other stop bits", {9600, 8, Parity::Even, 2},  false},
        {"other parity",    {9600, 8, Parity::Odd, 1},   false},
        {"other data bits", {9600, 7, Parity::Even, 1},  false},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.port.setLine(c.program));
        f.timeouts(0, 100);
        f.send("Q\n");
        EXPECT_EQ(f.read(20), c.answered ? "R1x\r\n" : "") << c.what;
        EXPECT_EQ(f.drive->lines(), c.answered ? 1 : 0) << c.what;
        EXPECT_EQ(f.port.mismatchedRequests(), c.answered ? 0u : 1u) << c.what;
    }
}

TEST(InProcessPort, DriveListensWithItsNewSettingsAfterAChange) {
    // As after a write to the drive's baud-rate parameter: the old speed is no longer heard.
    Fixture f;
    f.timeouts(0, 100);
    f.drive->setLine({19200, 8, Parity::Even, 1});
    f.send("Q\n");
    EXPECT_EQ(f.read(20), "");
    ASSERT_TRUE(f.port.setLine({19200, 8, Parity::Even, 1}));
    f.send("Q\n");
    EXPECT_EQ(f.read(20), "R1x\r\n");
}

TEST(InProcessPort, PurgeDropsWhatHasArrivedButNotWhatIsOnTheWay) {
    {
        Fixture f;
        f.timeouts(0, 100);
        f.send("Q\n");
        ASSERT_TRUE(f.port.purge());
        EXPECT_EQ(f.read(20), "");
    }
    {
        // An answer still on the way when the queues are purged lands afterwards, as a late
        // reply does on a real line.
        WireOptions options;
        options.turnaround = 1s;
        Fixture f(k9600_8E1, options);
        f.timeouts(0, 30'000);
        f.send("Q\n");
        ASSERT_TRUE(f.port.purge());
        EXPECT_EQ(f.read(5), "R1x\r\n");
    }
}

TEST(InProcessPort, RefusesUseWhileClosedAndAnswersAfterReopen) {
    Fixture f;
    f.port.close();
    uint8_t b[4];
    size_t n = 99;
    EXPECT_FALSE(f.port.read(b, 4, n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(f.port.write(b, 1, n));
    EXPECT_NE(f.port.lastError().code, 0);
    ASSERT_TRUE(f.port.open("again"));
    EXPECT_FALSE(f.port.open("twice"));
    f.timeouts(0, 60'000);
    f.send("Q\n");
    EXPECT_EQ(f.read(5), "R1x\r\n");
}

TEST(InProcessPort, FactoryPortsShareTheDrive) {
    auto drive = std::make_shared<LineResponder>(k9600_8E1);
    const SerialPortFactory factory = InProcessPortFactory(endpointOf(drive));
    for (int i = 1; i <= 2; ++i) {
        std::unique_ptr<SerialPort> port = factory();
        ASSERT_TRUE(port->open("/dev/ttyS0"));
        ASSERT_TRUE(port->setLine(k9600_8E1));
        CommTimeouts t;
        t.ReadTotalTimeoutConstant = 60'000;
        ASSERT_TRUE(port->setTimeouts(t));
        size_t n = 0;
        ASSERT_TRUE(port->write(reinterpret_cast<const uint8_t*>("Q\n"), 2, n));
        const std::string expected = LineResponder::answer(i);
        std::string got(expected.size(), '\0');
        ASSERT_TRUE(port->read(reinterpret_cast<uint8_t*>(got.data()), got.size(), n));
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace orva::vdrive
