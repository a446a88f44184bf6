// PosixSerialPort against a pseudo-terminal made here: the port opens the slave, the test
// plays the far end on the master.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/PosixSerialPort.h"

namespace orva {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Pty {
  public:
    Pty() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        slaveName_ = name;
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
    }
    ~Pty() {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return master_ >= 0 && !slaveName_.empty(); }
    const std::string& slaveName() const { return slaveName_; }
    int master() const { return master_; }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void send(const std::string& s) const {
        ASSERT_EQ(::write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // What the port sent: reads until `n` bytes are there or 5 s have passed.
    std::string receive(size_t n) const {
        std::string out;
        const auto end = Clock::now() + 5s;
        while (out.size() < n && Clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t k = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (k > 0) out.append(buf, static_cast<size_t>(k));
        }
        return out;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
};

class SerialPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(port.open(pty.slaveName())) << port.lastError().text;
    }
    CommTimeouts readTimeouts(uint32_t interval, uint32_t total) {
        CommTimeouts t;
        t.ReadIntervalTimeout = interval;
        t.ReadTotalTimeoutConstant = total;
        t.WriteTotalTimeoutConstant = 800;
        return t;
    }
    std::string readString(size_t n, bool* ok = nullptr) {
        std::vector<uint8_t> buf(n);
        size_t got = 99;
        const bool r = port.read(buf.data(), n, got);
        if (ok) *ok = r;
        return std::string(buf.begin(), buf.begin() + static_cast<long>(r ? got : 0));
    }

    Pty pty;
    PosixSerialPort port;
};

// Ends a read that would otherwise wait forever, so a broken timeout fails the test instead
// of hanging it.
class Watchdog {
  public:
    explicit Watchdog(Pty& pty)
        : t_([this, &pty] {
              const auto end = Clock::now() + 20s;
              while (!done_ && Clock::now() < end) std::this_thread::sleep_for(10ms);
              if (!done_) {
                  fired_ = true;
                  pty.send("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
              }
          }) {}
    ~Watchdog() { stop(); }
    void stop() {
        done_ = true;
        if (t_.joinable()) t_.join();
    }
    bool fired() const { return fired_; }

  private:
    std::atomic<bool> done_{false};
    std::atomic<bool> fired_{false};
    std::thread t_;
};

TEST_F(SerialPty, LineSettingsReachTheDeviceAndDataFlowsBothWays) {
    // A Linux pty keeps the baud rate and stop bits it is given but forces 8 data bits without
    // parity, so only those two can be read back from the other end.
    const LineSettings lines[] = {
        {4800,   7, Parity::None, 2},
        {9600,   8, Parity::Even, 1},
        {19200,  7, Parity::Odd,  1},
        {38400,  8, Parity::None, 2},
        {57600,  8, Parity::Odd,  1},
        {115200, 8, Parity::None, 1},
        {230400, 8, Parity::Even, 1},
    };
    ASSERT_TRUE(port.setTimeouts(readTimeouts(50, 2000)));
    for (const LineSettings& l : lines) {
        SCOPED_TRACE(l.baudRate);
        ASSERT_TRUE(port.setLine(l)) << port.lastError().text;
        EXPECT_EQ(port.line(), l);
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), [&] {
            termios want{};
            ::cfsetospeed(&want, l.baudRate == 4800     ? B4800
                                 : l.baudRate == 9600   ? B9600
                                 : l.baudRate == 19200  ? B19200
                                 : l.baudRate == 38400  ? B38400
                                 : l.baudRate == 57600  ? B57600
                                 : l.baudRate == 115200 ? B115200
                                                        : B230400);
            return ::cfgetospeed(&want);
        }());
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, l.stopBits == 2);

        // Binary data unchanged in both directions: no CR/LF translation, no flow control
        // characters eaten.
        const std::string out(":010300000001FB\r\n\x11\x13\x00\xff", 21);
        size_t written = 0;
        ASSERT_TRUE(port.write(reinterpret_cast<const uint8_t*>(out.data()), out.size(), written));
        EXPECT_EQ(written, out.size());
        EXPECT_EQ(pty.receive(out.size()), out);

        const std::string in("\x01\x03\x02\x00\x0a\r\n\x11\x13\x00", 10);
        pty.send(in);
        EXPECT_EQ(readString(in.size()), in);
    }
}

TEST_F(SerialPty, ChangingOnlyDataBitsOrParityIsAcceptedOnAPty) {
    // Same baud rate and stop bits, other format: a pty cannot keep the difference, and some
    // kernels refuse such a request outright.
    const LineSettings steps[] = {
        {115200, 7, Parity::None, 2},
        {115200, 7, Parity::None, 2},
        {115200, 8, Parity::None, 2},
        {115200, 8, Parity::Even, 1},
        {115200, 7, Parity::Odd,  1},
        {115200, 8, Parity::None, 1},
    };
    for (const LineSettings& l : steps) {
        ASSERT_TRUE(port.setLine(l)) << port.lastError().text;
        EXPECT_EQ(port.line(), l);
    }
}

TEST_F(SerialPty, RejectsLineSettingsOutsideTheTables) {
    const LineSettings before{9600, 8, Parity::None, 1};
    ASSERT_TRUE(port.setLine(before));
    for (const LineSettings& bad : {
             LineSettings{12345, 8, Parity::None, 1},
             LineSettings{9600,  6, Parity::None, 1},
             LineSettings{9600,  8, Parity::None, 3}
    }) {
        EXPECT_FALSE(port.setLine(bad));
        EXPECT_EQ(port.lastError().code, EINVAL);
        EXPECT_EQ(port.line(), before);
    }
}

TEST_F(SerialPty, FullCountReturnsWithoutWaitingForTheTimeout) {
    ASSERT_TRUE(port.setTimeouts(readTimeouts(0, 60000)));
    pty.send("ABCDEFG");
    const auto start = Clock::now();
    EXPECT_EQ(readString(5), "ABCDE");
    // Far below the 60 s total: the read ended on its count, not on the timeout.
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_EQ(readString(2), "FG");
}

TEST_F(SerialPty, TotalTimeoutEndsAReadThatReceivesNothing) {
    ASSERT_TRUE(port.setTimeouts(readTimeouts(20, 150)));
    Watchdog dog(pty);
    bool ok = false;
    EXPECT_EQ(readString(10, &ok), "");
    EXPECT_TRUE(ok) << "a timeout is no error";
    dog.stop();
    EXPECT_FALSE(dog.fired());
}

TEST_F(SerialPty, TotalTimeoutCountsFromTheCallAndKeepsWhatArrived) {
    // Bytes keep coming every 10 ms, well inside the interval limit; only the total ends it.
    ASSERT_TRUE(port.setTimeouts(readTimeouts(5000, 300)));
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; i < 1500 && !stop; ++i) {
            pty.send("x");
            std::this_thread::sleep_for(10ms);
        }
    });
    bool ok = false;
    const std::string got = readString(4000, &ok);
    stop = true;
    feeder.join();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(got.empty());
    EXPECT_LT(got.size(), 1500u);
}

TEST_F(SerialPty, IntervalTimeoutEndsTheReadAfterAGapBetweenBytes) {
    // No total limit: only the gap after the third byte can end this read. The fourth byte
    // is sent once the read has returned (or after 20 s, which then fails the test).
    ASSERT_TRUE(port.setTimeouts(readTimeouts(100, 0)));
    std::atomic<bool> returned{false};
    std::thread peer([&] {
        pty.send("abc");
        const auto end = Clock::now() + 20s;
        while (!returned && Clock::now() < end) std::this_thread::sleep_for(5ms);
        pty.send("d");
    });
    const std::string got = readString(10);
    returned = true;
    peer.join();
    EXPECT_EQ(got, "abc");
}

TEST_F(SerialPty, IntervalTimeoutStartsOnlyWithTheFirstByte) {
    // The first byte comes long after one interval: it must still be read.
    ASSERT_TRUE(port.setTimeouts(readTimeouts(30, 0)));
    std::thread peer([&] {
        std::this_thread::sleep_for(300ms);
        pty.send("late");
    });
    const std::string got = readString(10);
    peer.join();
    EXPECT_EQ(got, "late");
}

TEST_F(SerialPty, WithoutAnyReadLimitTheReadWaitsForTheFullCount) {
    ASSERT_TRUE(port.setTimeouts(readTimeouts(0, 0)));
    std::thread peer([&] {
        pty.send("12");
        std::this_thread::sleep_for(300ms);
        pty.send("345");
    });
    const std::string got = readString(5);
    peer.join();
    EXPECT_EQ(got, "12345");
}

TEST_F(SerialPty, MaxIntervalWithoutTotalReturnsWhatIsQueuedAtOnce) {
    CommTimeouts t;
    t.ReadIntervalTimeout = 0xFFFFFFFFu;
    ASSERT_TRUE(port.setTimeouts(t));
    Watchdog dog(pty);
    EXPECT_EQ(readString(10), "");
    pty.send("xyz");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(readString(10), "xyz");
    dog.stop();
    EXPECT_FALSE(dog.fired());
}

TEST_F(SerialPty, WriteStopsAtItsTimeoutWhenTheLineDoesNotTakeMore) {
    // Nobody reads the master, so the pty's buffer fills up.
    CommTimeouts t;
    t.WriteTotalTimeoutConstant = 200;
    ASSERT_TRUE(port.setTimeouts(t));
    std::vector<uint8_t> big(4 << 20, 0x55);
    size_t written = 0;
    EXPECT_TRUE(port.write(big.data(), big.size(), written));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
}

TEST_F(SerialPty, PurgeDropsUnreadInput) {
    ASSERT_TRUE(port.setTimeouts(readTimeouts(20, 100)));
    pty.send("stale");
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(port.purge());
    pty.send("new");
    EXPECT_EQ(readString(10), "new");
}

TEST_F(SerialPty, VanishedPeerFailsEveryCallAtOnce) {
    // The read has no limit at all, so only the hang-up can end it.
    ASSERT_TRUE(port.setTimeouts(readTimeouts(0, 0)));
    std::thread unplug([&] {
        std::this_thread::sleep_for(100ms);
        pty.closeMaster();
    });
    bool ok = true;
    readString(10, &ok);
    unplug.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(port.lastError().code, EIO);
    EXPECT_NE(port.lastError().text.find("has gone away"), std::string::npos)
        << port.lastError().text;

    size_t n = 0;
    const uint8_t b[2] = {1, 2};
    EXPECT_FALSE(port.write(b, 2, n));
    EXPECT_NE(port.lastError().text.find("has gone away"), std::string::npos);
    EXPECT_FALSE(port.purge());
    EXPECT_FALSE(port.setLine(LineSettings{}));
    EXPECT_NE(port.lastError().text.find("has gone away"), std::string::npos);
}

TEST_F(SerialPty, SecondOpenOfAnOpenDeviceIsRefusedAsBusy) {
    PosixSerialPort other;
    EXPECT_FALSE(other.open(pty.slaveName()));
    EXPECT_EQ(other.lastError().code, EBUSY);
    EXPECT_EQ(other.lastError().text,
              "Serial device " + pty.slaveName() + " is in use by another program.");
    EXPECT_FALSE(other.isOpen());
    // Once the first user closes, the device is free again.
    port.close();
    EXPECT_TRUE(other.open(pty.slaveName())) << other.lastError().text;
}

TEST(SerialOpen, MissingDeviceAndNonTtyGiveTheirOwnErrors) {
    PosixSerialPort port;
    EXPECT_FALSE(port.open("/dev/orva-no-such-tty"));
    EXPECT_EQ(port.lastError().code, ENOENT);
    EXPECT_EQ(port.lastError().text,
              "Serial device /dev/orva-no-such-tty does not exist. Connect the adapter, or "
              "choose the device of this COM port in the communication settings.");

    char tmpl[] = "/tmp/orva-nottty-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(port.open(tmpl));
    EXPECT_EQ(port.lastError().code, ENOTTY);
    EXPECT_FALSE(port.isOpen());
    ::unlink(tmpl);

    size_t got = 0;
    uint8_t b[1];
    EXPECT_FALSE(port.read(b, 1, got));
    EXPECT_EQ(port.lastError().code, EBADF);
}

TEST(SerialOpen, NoPermissionNamesTheGroupToJoin) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens every device";
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(::chmod(pty.slaveName().c_str(), 0), 0);
    PosixSerialPort port;
    EXPECT_FALSE(port.open(pty.slaveName()));
    EXPECT_EQ(port.lastError().code, EACCES);
    EXPECT_NE(port.lastError().text.find("Access is granted to the group \""), std::string::npos)
        << port.lastError().text;
    EXPECT_NE(port.lastError().text.find("log in again"), std::string::npos);
}

class FakeRoots : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orva-roots-XXXXXX";
        root = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void touch(const std::filesystem::path& p, const std::string& content = "") {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << content;
    }
    std::filesystem::path root;
};

TEST_F(FakeRoots, DetectedDevicesInGroupsInNumberOrder) {
    const auto dev = root / "dev";
    const auto sys = root / "sys";
    for (const char* n : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS10", "ttyS2", "ttyS1", "ttyS0",
                          "ttySX", "tty5", "ttyUSB"})
        touch(dev / n);
    touch(dev / "serial" / "by-id" / "usb-FTDI_FT232R_A1-if00-port0");
    touch(sys / "class" / "tty" / "ttyS0" / "type", "4\n");
    touch(sys / "class" / "tty" / "ttyS1" / "type", "0\n");  // no UART behind it
    touch(sys / "class" / "tty" / "ttyS2" / "type", "4\n");

    const std::vector<std::string> want = {
        (dev / "serial" / "by-id" / "usb-FTDI_FT232R_A1-if00-port0").string(),
        (dev / "ttyUSB2").string(),
        (dev / "ttyUSB10").string(),
        (dev / "ttyACM0").string(),
        (dev / "ttyS0").string(),
        (dev / "ttyS2").string(),
        (dev / "ttyS10").string(),  // no sysfs entry: kept
    };
    EXPECT_EQ(ListSerialDevices(dev.string(), sys.string()), want);
    EXPECT_TRUE(ListSerialDevices((root / "none").string(), sys.string()).empty());
}

TEST_F(FakeRoots, UsbLatencyTimerFollowsByIdLinks) {
    const auto dev = root / "dev";
    const auto sys = root / "sys";
    touch(dev / "ttyUSB0");
    touch(dev / "ttyS0");
    std::filesystem::create_directories(dev / "serial" / "by-id");
    std::filesystem::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-X");
    touch(sys / "class" / "tty" / "ttyUSB0" / "device" / "latency_timer", "16\n");

    EXPECT_EQ(UsbLatencyTimerMs((dev / "ttyUSB0").string(), sys.string()), 16);
    EXPECT_EQ(UsbLatencyTimerMs((dev / "serial" / "by-id" / "usb-X").string(), sys.string()), 16);
    EXPECT_EQ(UsbLatencyTimerMs((dev / "ttyS0").string(), sys.string()), std::nullopt);
}

}  // namespace
}  // namespace orva
