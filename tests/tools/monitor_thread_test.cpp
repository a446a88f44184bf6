// TMonThread against the virtual drive in-process: initialisation, the sweep, a drive
// exchanged while monitoring, a port refused, and a device that vanishes or falls silent.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "base/DriveIdentity.h"
#include "tools/Monstate.h"
#include "tools/Monthread.h"
#include "tools/ToolFixture.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts the monitor as its window does (the drive's owner lets it).
void StartMonitor(TMonThread& t) {
    std::string refusal;
    EXPECT_TRUE(t.Run(refusal)) << refusal;
}

class MonThreadTest : public ToolFixture {
  protected:
    void SetUp() override {
        ToolFixture::SetUp();
        thread.SetTargetWindow(queue.target());
    }
    void TearDown() override {
        thread.StopAndWait(10s);
        ToolFixture::TearDown();
    }

    // Takes messages until one satisfies `want` (every message seen goes to `seen`); the
    // message, or nothing after `timeout`.
    std::optional<WindowMessage> Until(const std::function<bool(const MonMessage&)>& want,
                                       std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            auto m = queue.take(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::max(Clock::duration(1ms), end - Clock::now())));
            if (!m) break;
            const MonMessage d = DecodeMonMessage(*m);
            seen.push_back(d);
            if (want(d)) return m;
        }
        return std::nullopt;
    }
    int Count(int kind, int code) const {
        int n = 0;
        for (const MonMessage& m : seen) n += m.kind == kind && m.code == code;
        return n;
    }
    // Waits for one full sweep: the value of the last item, then the value of item 0.
    bool FullSweep(int items) {
        return Until([&](const MonMessage& m) {
                   return m.kind == kMonValue && m.index == items - 1;
               }).has_value() &&
               Until([](const MonMessage& m) {
                   return m.kind == kMonValue && m.index == 0;
               }).has_value();
    }

    MessageQueue queue;
    TMonThread thread;
    std::vector<MonMessage> seen;
};

TEST_F(MonThreadTest, KeypadIsRefusedWithCode402AndNoRows) {
    Attach("KPB");
    StartMonitor(thread);
    auto m = Until([](const MonMessage& d) { return d.kind == kMonInit; });
    ASSERT_TRUE(m);
    EXPECT_EQ(DecodeMonMessage(*m).code, 1);
    EXPECT_NE(m->text.find("Mon Thread Get Init Data Failed! At iEr=402, :Unknown Device"),
              std::string::npos)
        << m->text;
    // Monitoring goes on without a single value, and without a second report.
    EXPECT_FALSE(
        Until([](const MonMessage& d) { return d.kind != kMonInit || d.code == 0; }, 500ms));
    EXPECT_EQ(Count(kMonInit, 1), 1);
}

// The monitor holds the drive while its thread runs: the control panel is refused meanwhile,
// and the monitor is refused while the panel is open.
TEST_F(MonThreadTest, TheMonitorAndThePanelExcludeEachOther) {
    Attach("B", 1025);
    StartMonitor(thread);
    ASSERT_TRUE(Until([](const MonMessage& m) { return m.kind == kMonInit; }));
    EXPECT_EQ(TheDriveOwner().Refusal(DriveActivity::ControlPanel),
              "Status Monitor is running, please close it first!");
    ASSERT_TRUE(thread.StopAndWait(10s));
    EXPECT_FALSE(TheDriveOwner().Running(DriveActivity::Monitor));
    std::string refusal;
    const DriveOwner::Hold panel = TheDriveOwner().Begin(DriveActivity::ControlPanel, refusal);
    ASSERT_TRUE(panel) << refusal;
    EXPECT_FALSE(thread.Run(refusal));
    EXPECT_EQ(refusal, "The Control Panel in Auto Gain Tuning is OPEN! Please close it first!");
    EXPECT_TRUE(thread.isSuspended());
}

TEST_F(MonThreadTest, OrvaBCountsFromP0_04AndSweeps) {
    auto d = Attach("B", 1025);
    d->setReg(0x0109, 1200);  // speed command 1
    d->setReg(0x021E, 1);     // forced servo on
    StartMonitor(thread);
    auto m = Until([](const MonMessage& x) { return x.kind == kMonInit; });
    ASSERT_TRUE(m);
    EXPECT_EQ(DecodeMonMessage(*m).code, 0);
    EXPECT_EQ(DecodeMonMessage(*m).value, 27);  // P0-04's maximum 26, plus 1
    EXPECT_EQ(thread.nMonItemNo, 27);
    auto speed = Until([](const MonMessage& x) { return x.kind == kMonValue && x.index == 8; });
    ASSERT_TRUE(speed);
    EXPECT_EQ(DecodeMonMessage(*speed).value, 1200);
}

TEST_F(MonThreadTest, ExchangedFamilyRebuildsOnceTheSameDriveNever) {
    Attach("B", 1025);
    StartMonitor(thread);
    ASSERT_TRUE(Until([](const MonMessage& x) { return x.kind == kMonInit && x.code == 0; }));
    // Two full sweeps of the same drive: re-identified, never reported again.
    ASSERT_TRUE(FullSweep(27));
    ASSERT_TRUE(FullSweep(27));
    EXPECT_EQ(Count(kMonInit, 0), 1);

    Attach("A", 3203);
    auto m = Until([](const MonMessage& x) { return x.kind == kMonInit && x.code == 0; }, 20s);
    ASSERT_TRUE(m);
    EXPECT_EQ(DecodeMonMessage(*m).value, 15);
    EXPECT_EQ(thread.nDevType, kIdentityOrvaA);
    ASSERT_TRUE(FullSweep(15));
    ASSERT_TRUE(FullSweep(15));
    EXPECT_EQ(Count(kMonInit, 0), 2);
    EXPECT_EQ(Count(kMonError, 304), 0);
}

TEST_F(MonThreadTest, StopReportsAndSleepsThenRunReportsTheCountAgain) {
    Attach("B", 1025);
    StartMonitor(thread);
    ASSERT_TRUE(Until([](const MonMessage& x) { return x.kind == kMonInit && x.code == 0; }));
    thread.SetReqState(MON_THREAD_STOP);
    auto stopped = Until([](const MonMessage& x) { return x.kind == kMonStopped; });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->text.empty());
    EXPECT_TRUE(thread.waitSuspended(5s));
    EXPECT_EQ(PortUser, kPortUserNone);
    // The same drive again: initialisation reports the count although nothing changed.
    StartMonitor(thread);
    auto again = Until([](const MonMessage& x) { return x.kind == kMonInit; });
    ASSERT_TRUE(again);
    EXPECT_EQ(DecodeMonMessage(*again).value, 27);
}

TEST_F(MonThreadTest, RefusedPortBlanksOneRowPerStepAndTheSweepGoesOn) {
    Attach("B", 1025);
    StartMonitor(thread);
    ASSERT_TRUE(Until([](const MonMessage& x) { return x.kind == kMonValue && x.index == 3; }));
    ScopeState = 1;  // every port request is refused at once
    std::vector<int> failed;
    while (failed.size() < 4) {
        auto m = Until([](const MonMessage& x) { return x.kind == kMonError; }, 5s);
        ASSERT_TRUE(m);
        const MonMessage d = DecodeMonMessage(*m);
        EXPECT_EQ(d.code, 200);
        EXPECT_EQ(d.value, 27);
        EXPECT_NE(m->text.find("Scope is Running!"), std::string::npos) << m->text;
        failed.push_back(d.index);
    }
    for (size_t i = 1; i < failed.size(); ++i)
        EXPECT_EQ(failed[i], (failed[i - 1] + 1) % 27) << "one row per step";
    ScopeState = 0;
    EXPECT_TRUE(Until([](const MonMessage& x) { return x.kind == kMonValue; }, 5s));
}

// A vanished or silent device ends the polling with the device's own message, and the port is
// free again.
TEST_F(MonThreadTest, VanishedDeviceEndsThePolling) {
    Attach("B", 1025);
    StartMonitor(thread);
    ASSERT_TRUE(Until([](const MonMessage& x) { return x.kind == kMonValue && x.index == 2; }));
    const auto t0 = Clock::now();
    *gone = true;
    auto m = Until([](const MonMessage& x) { return x.kind == kMonStopped; }, 10s);
    const auto took = Clock::now() - t0;
    ASSERT_TRUE(m);
    EXPECT_NE(m->text.find("has gone away"), std::string::npos) << m->text;
    EXPECT_LT(took, 2s) << "generous bound; the target is 1 s";
    RecordProperty(
        "endedAfterMs",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_TRUE(thread.waitSuspended(5s));
    EXPECT_EQ(PortUser, kPortUserNone);
    EXPECT_EQ(thread.StopText(), m->text);
}

TEST_F(MonThreadTest, SilentDeviceEndsThePolling) {
    Attach("A", 3203);
    StartMonitor(thread);
    ASSERT_TRUE(Until([](const MonMessage& x) { return x.kind == kMonValue && x.index == 2; }));
    const auto t0 = Clock::now();
    line.silent = true;
    auto m = Until([](const MonMessage& x) { return x.kind == kMonStopped; }, 10s);
    const auto took = Clock::now() - t0;
    ASSERT_TRUE(m);
    EXPECT_NE(m->text.find("no response"), std::string::npos) << m->text;
    EXPECT_LT(took, 2s) << "generous bound; the target is 1 s";
    RecordProperty(
        "endedAfterMs",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_EQ(PortUser, kPortUserNone);
}

}  // namespace
}  // namespace orva::test
