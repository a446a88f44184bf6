// CDioSession (the DI/O window's drive side) against the virtual drive in-process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/Identify.h"
#include "tools/Dio.h"
#include "tools/ToolFixture.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class DioSessionTest : public ToolFixture {
  protected:
    // As the window's activation: identification opens the port with the link settings.
    std::shared_ptr<vdrive::VirtualDrive> Open(const std::string& family, int firmware = 0) {
        auto d = Attach(family, firmware);
        EXPECT_TRUE(IdentifyDrive(kIdentifyAcquire)) << ErrMsg.get();
        return d;
    }
};

TEST_F(DioSessionTest, RowsAndStatesOfAnOrvaB) {
    auto d = Open("B", 1025);
    d->setReg(0x020B, 2);  // DI2: alarm reset, normally closed
    d->setInputs(0b100001);
    CDioSession s;
    const auto t = s.Poll();
    ASSERT_EQ(t.code, 0) << t.text;
    EXPECT_TRUE(t.rebuilt);
    EXPECT_EQ(s.counts.di, 6);
    EXPECT_EQ(s.counts.dout, 3);
    EXPECT_EQ(s.rows[0].name, "SON servo on");
    EXPECT_EQ(s.rows[1].name, "ARST alarm reset (B)");
    EXPECT_EQ(s.rows[6].name, "---");
    EXPECT_EQ(s.rows[kDioMaxDi + 3].name, "---");
    EXPECT_EQ(s.diWord, 0b100001);
    EXPECT_EQ(s.version, 1025);
    // The same device: no rebuild.
    EXPECT_FALSE(s.Poll().rebuilt);
}

TEST_F(DioSessionTest, ForcedOutputWordDrivesTheOutputs) {
    Open("B", 1025);
    CDioSession s;
    ASSERT_EQ(s.Poll().code, 0);
    EXPECT_TRUE(DioOutputOn(s.forcedDo, s.doStatus, 0));  // servo ready
    EXPECT_FALSE(DioOutputOn(s.forcedDo, s.doStatus, 2));
    std::string error;
    ASSERT_TRUE(s.ForceOutput(2, true, error)) << error;
    ASSERT_EQ(s.Poll().code, 0);
    EXPECT_EQ(s.forcedDo, 0b100);
    EXPECT_EQ(s.doStatus, 0b100);
    EXPECT_FALSE(DioOutputOn(s.forcedDo, s.doStatus, 0));
    EXPECT_TRUE(DioOutputOn(s.forcedDo, s.doStatus, 2));
}

TEST_F(DioSessionTest, SoftwareInputAskedWhenOnAndHandedBackOnRestore) {
    auto d = Open("A", 3203);
    d->setInputs(0b10);
    CDioSession s;
    ASSERT_EQ(s.Poll().code, 0);
    std::string error, asked;
    // DI2 is on: the question; No keeps it on in the software word.
    ASSERT_TRUE(s.SetSoftwareControl(
        1, true,
        [&](const std::string& q) {
            asked = q;
            return false;
        },
        error))
        << error;
    EXPECT_EQ(asked, "DI2  is ON. Turn off?");
    EXPECT_EQ(d->reg(0x0306), 0b10);
    EXPECT_EQ(d->reg(0x0407), 0b10);
    d->setInputs(0);
    ASSERT_EQ(s.Poll().code, 0);
    EXPECT_EQ(s.diWord, 0b10);  // from the software word now
    ASSERT_TRUE(s.SwitchInput(1, error)) << error;
    ASSERT_EQ(s.Poll().code, 0);
    EXPECT_EQ(s.diWord, 0);
    ASSERT_TRUE(s.SwitchInput(1, error)) << error;  // on again in the software word
    ASSERT_TRUE(s.Restore(true, false, error)) << error;
    EXPECT_EQ(d->reg(0x0306), 0);
    // The software word was cleared too: taking DI2 under software control again shows off.
    d->setReg(0x0306, 0b10);
    EXPECT_EQ(d->reg(0x0407), 0);
}

TEST_F(DioSessionTest, FiveRefusedPortsStopThePolling) {
    Open("B", 1025);
    CDioSession s;
    ASSERT_EQ(s.Poll().code, 0);
    ScopeState = 1;
    const auto t = s.Poll();
    EXPECT_EQ(t.code, dioerr::kPort);
    EXPECT_TRUE(t.stop);
    EXPECT_NE(t.text.find("Scope is Running!"), std::string::npos);
}

TEST_F(DioSessionTest, AnsweringFailureKeepsPollingWithoutStopping) {
    Open("KPB");
    CDioSession s;
    s.Poll();
    const auto t = s.Poll();
    EXPECT_EQ(t.code, dioerr::kKeypad);
    EXPECT_FALSE(t.stop);
}

TEST_F(DioSessionTest, VanishedOrSilentDeviceStopsWithItsMessage) {
    for (bool vanish : {true, false}) {
        SCOPED_TRACE(vanish ? "vanished" : "silent");
        Attach("B", 1025);
        *gone = false;
        line.silent = false;
        gComm.ClosePort();
        CDioSession s;
        ASSERT_TRUE(IdentifyDrive(kIdentifyAcquire));
        ASSERT_EQ(s.Poll().code, 0);
        const auto t0 = Clock::now();
        if (vanish)
            *gone = true;
        else
            line.silent = true;
        CDioSession::Tick t;
        // The window polls every 250 ms until the session says stop.
        while (!(t = s.Poll()).stop && Clock::now() - t0 < 10s) std::this_thread::sleep_for(250ms);
        EXPECT_TRUE(t.stop);
        const auto took = Clock::now() - t0;
        EXPECT_LT(took, 2s) << "generous bound; the target is 1 s";
        RecordProperty(
            vanish ? "vanishedEndedAfterMs" : "silentEndedAfterMs",
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_NE(t.text.find(vanish ? "has gone away" : "no response"), std::string::npos)
            << t.text;
        EXPECT_EQ(PortUser, kPortUserNone);
    }
}

}  // namespace
}  // namespace orva::test
