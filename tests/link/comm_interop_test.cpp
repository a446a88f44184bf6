// The link with its real serial port against independent Modbus implementations on a
// pseudo-terminal: libmodbus for RTU, pymodbus for ASCII. Each peer checks our requests with
// its own framer (a wrong CRC or LRC gets no answer) and answers with its own frames and
// exceptions, so the link cannot share a mistake with our virtual drive.
#include <gtest/gtest.h>
#include <modbus.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "support/ChildProcess.h"

namespace orva {
namespace {

constexpr int kPortIndex = 0;
constexpr uint16_t kRegisters = 0x0700;  // both peers refuse addresses from here on

// A Modbus slave with holding registers 0..0x6FF at unit 1.
class Peer {
  public:
    virtual ~Peer() = default;
    virtual std::string path() const = 0;
    virtual uint16_t get(uint16_t address) = 0;
    virtual void set(uint16_t address, uint16_t value) = 0;
};

// libmodbus's RTU server on the master side of a pty, in a thread.
class LibmodbusPeer : public Peer {
  public:
    LibmodbusPeer() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        path_ = name;
        ctx_ = modbus_new_rtu(name, 9600, 'N', 8, 1);
        map_ = modbus_mapping_new(0, 0, kRegisters, 0);
        if (!ctx_ || !map_) return;
        modbus_set_slave(ctx_, 1);
        modbus_set_socket(ctx_, master_);  // serve the master end; no connect, no termios
        modbus_set_indication_timeout(ctx_, 0, 100000);  // wake up to see the stop flag
        thread_ = std::thread([this] { serve(); });
    }
    ~LibmodbusPeer() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (map_) modbus_mapping_free(map_);
        if (ctx_) modbus_free(ctx_);  // does not close the socket
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return thread_.joinable(); }
    std::string path() const override { return path_; }
    uint16_t get(uint16_t address) override {
        std::lock_guard g(m_);
        return map_->tab_registers[address];
    }
    void set(uint16_t address, uint16_t value) override {
        std::lock_guard g(m_);
        map_->tab_registers[address] = value;
    }

  private:
    void serve() {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            const int rc = modbus_receive(ctx_, query);
            if (rc > 0) {
                std::lock_guard g(m_);
                modbus_reply(ctx_, query, rc, map_);
            }
        }
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    std::mutex m_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// pymodbus's ASCII framer and datastore behind a pty, in a Python process.
class PymodbusPeer : public Peer {
  public:
    PymodbusPeer()
        : child_({ORVA_SYSTEM_PYTHON, std::string(ORVA_LINK_TEST_DIR) + "/pymodbus_ascii_peer.py"},
                 WithInput()) {
        if (child_.started()) path_ = readLine();
    }
    ~PymodbusPeer() override {
        child_.closeIn();  // end of input ends the peer
        child_.finish();
    }
    bool ok() const { return child_.started() && path_.rfind("/dev/", 0) == 0; }
    std::string path() const override { return path_; }
    uint16_t get(uint16_t address) override {
        command("get " + std::to_string(address) + "\n");
        return static_cast<uint16_t>(std::stoul(readLine()));
    }
    void set(uint16_t address, uint16_t value) override {
        command("set " + std::to_string(address) + " " + std::to_string(value) + "\n");
        EXPECT_EQ(readLine(), "ok");
    }

  private:
    static orva::test::ChildProcess::Options WithInput() {
        orva::test::ChildProcess::Options o;
        o.pipeIn = true;
        return o;
    }
    void command(const std::string& s) { ASSERT_TRUE(child_.write(s)); }
    // One line of the peer's output; generous wait, the peer is a Python start-up away.
    std::string readLine() {
        std::string line;
        if (!child_.readLine(child_.out(), line))
            ADD_FAILURE() << "no line from the pymodbus peer (a missing module is named above)";
        return line;
    }

    orva::test::ChildProcess child_;
    std::string path_;
};

// Generous timeouts: the peers run on a busy machine. One read call per reply, so a short
// (exception) reply costs one interval timeout, not three total timeouts.
ManualCommSetting RelaxedTimeouts() {
    ManualCommSetting m;
    m.use = true;
    m.readIntervalTimeout = "300";
    m.readTotalTimeoutConstant = "10000";
    m.readRetryCount = "0";
    return m;
}

// The same conversation with either peer.
void Converse(Peer& peer, int protocolIndex) {
    ResetProgramState();
    ReleaseSettingsFiles();
    SetComDevicePath(kPortIndex, peer.path());
    CORVA_COMM comm;  // the real serial port
    comm.SetManualSetting(RelaxedTimeouts());
    ASSERT_TRUE(comm.OpenPort(kPortIndex, 1, protocolIndex)) << ErrMsg.get();

    peer.set(0x0000, 3203);
    peer.set(0x0001, 0xFFFE);
    for (uint16_t i = 0; i < 10; ++i) peer.set(static_cast<uint16_t>(0x0300 + i), 0x8000 + i);

    int16_t v[10] = {};
    ASSERT_TRUE(comm.ReadRegs(1, 0x0000, v, 2)) << ErrMsg.get();
    EXPECT_EQ(v[0], 3203);
    EXPECT_EQ(v[1], -2);
    ASSERT_TRUE(comm.ReadRegs(1, 0x0300, v, 10)) << ErrMsg.get();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], static_cast<int16_t>(0x8000 + i)) << i;

    ASSERT_TRUE(comm.WriteReg(1, 0x0208, 0xFFFF)) << ErrMsg.get();
    EXPECT_EQ(peer.get(0x0208), 0xFFFF);
    const uint16_t values[8] = {1, 2, 0x7FFF, 0x8000, 0xABCD, 0, 0xFFFF, 42};
    ASSERT_TRUE(comm.WriteRegs(1, 0x0500, values, 8)) << ErrMsg.get();
    for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(peer.get(0x0500 + i), values[i]) << i;

    // The peers refuse addresses they do not have with exception 2.
    LastReadExc = 0;
    EXPECT_FALSE(comm.ReadRegs(1, kRegisters, v, 1));
    EXPECT_EQ(CommErrCode.get(), ".0009");
    EXPECT_EQ(LastReadExc.load(), 2);
    EXPECT_FALSE(comm.WriteReg(1, kRegisters, 1));
    EXPECT_EQ(comm.nLastExc, 2);
    EXPECT_EQ(ErrMsg.get().substr(ErrMsg.get().find('.')),
              ".0020\nParameter Error: Read/Write unexisted parameter");
    EXPECT_FALSE(comm.WriteRegs(1, kRegisters, values, 2));
    EXPECT_EQ(CommErrCode.get(), ".0009");

    // And the link is still in step afterwards.
    ASSERT_TRUE(comm.ReadRegs(1, 0x0208, v, 1)) << ErrMsg.get();
    EXPECT_EQ(v[0], -1);
    EXPECT_TRUE(comm.ClosePort());
    ResetProgramState();
}

TEST(CommInterop, RtuAgainstLibmodbus) {
    for (int protocol : {6, 7, 8, 9}) {
        SCOPED_TRACE(protocol);
        LibmodbusPeer peer;
        ASSERT_TRUE(peer.ok());
        Converse(peer, protocol);
    }
}

TEST(CommInterop, AsciiAgainstPymodbus) {
    for (int protocol : {0, 4}) {
        SCOPED_TRACE(protocol);
        PymodbusPeer peer;
        ASSERT_TRUE(peer.ok()) << "peer path: " << peer.path();
        Converse(peer, protocol);
    }
}

// The other end goes away (a USB adapter pulled): the exchange fails at once and the report
// carries the port's own account of it.
TEST(CommInterop, VanishedDeviceIsReported) {
    ResetProgramState();
    ReleaseSettingsFiles();
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    SetComDevicePath(kPortIndex, name);
    CORVA_COMM comm;
    comm.SetManualSetting(RelaxedTimeouts());
    ASSERT_TRUE(comm.OpenPort(kPortIndex, 1, 7)) << ErrMsg.get();
    ::close(slave);
    ::close(master);
    int16_t v = 0;
    EXPECT_FALSE(comm.ReadRegs(1, 0, &v, 1));
    const std::string report = ErrMsg.get();
    EXPECT_TRUE(report.rfind("#CErr212 .0005\n", 0) == 0 ||
                report.rfind("#CErr212 .0006\n", 0) == 0)
        << report;
    EXPECT_NE(report.find("GetLastError()="), std::string::npos) << report;
    EXPECT_NE(report.find("gone away"), std::string::npos) << report;
    comm.ClosePort();
    ResetProgramState();
}

}  // namespace
}  // namespace orva
