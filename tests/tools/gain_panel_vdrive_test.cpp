// The control panel against the virtual drive in-process: the refusals and what they read, an
// open panel that jogs, teaches, runs the two-point cycle and stops on an alarm, the restore of
// every saved parameter on closing, and a line pulled while the panel is open.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/State.h"
#include "link/DriveRegisters.h"
#include "tools/GainPanel.h"
#include "tools/ToolFixture.h"

namespace orva::tools {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kFnRead = 0x03;

// The registers the panel saves, given values of their own before it opens.
const std::vector<std::pair<uint16_t, uint16_t>> kUserSettings = {
    {reg::P3_06,     0x03                     },
    {reg::P2_10,     104                      },
    {reg::P2_10 + 1, 105                      },
    {reg::P2_10 + 2, 116                      },
    {reg::P2_10 + 3, 117                      },
    {reg::P2_10 + 4, 103                      },
    {reg::P2_10 + 5, 122                      },
    {reg::P2_10 + 6, 7                        },
    {reg::P2_10 + 7, 0                        },
    {reg::P1_01,     2                        },
    {reg::P1_15,     7                        },
    {reg::P1_15 + 1, 1234                     },
    {reg::P1_15 + 2, static_cast<uint16_t>(-3)},
    {reg::P1_15 + 3, 99                       },
    {reg::P1_34,     150                      },
    {reg::P1_34 + 1, 160                      },
    {reg::P1_34 + 2, 30                       },
    {reg::P2_36,     900                      },
    {reg::P2_36 + 1, 800                      },
    {reg::P0_06,     14                       },
    {reg::P0_06 + 1, 14                       },
    {reg::P0_06 + 2, 14                       },
};

class GainPanelVdriveTest : public test::ToolFixture {
  protected:
    void SetUp() override {
        ToolFixture::SetUp();
        ResetProgramState();
        OnLine = true;
        ComStat = 1;
        ComBaud = 1;
        ComPtrtl = 7;
        vdrive::DriveEndpoint e = line.endpoint();
        e.receive = [this, inner = e.receive](std::span<const uint8_t> bytes,
                                              vdrive::Clock::time_point now) {
            if (bytes.size() >= 4) {
                std::lock_guard lock(heardMutex);
                heard.emplace_back(bytes[1], static_cast<uint16_t>(bytes[2] << 8 | bytes[3]));
            }
            return inner(bytes, now);
        };
        gComm.SetPortFactory(test::VanishingLine(e, gone));
    }

    std::shared_ptr<vdrive::VirtualDrive> AttachA(int firmware = 1012) {
        auto d = Attach("A", firmware);
        for (const auto& [a, v] : kUserSettings) d->setReg(a, v);
        return d;
    }
    // Every register of groups 0..6 as the drive holds it.
    static std::map<uint16_t, uint16_t> Snapshot(const vdrive::VirtualDrive& d) {
        std::map<uint16_t, uint16_t> m;
        for (uint16_t g = 0; g <= 6; ++g)
            for (uint16_t n = 0; n < 64; ++n) {
                const auto a = static_cast<uint16_t>(g << 8 | n);
                m[a] = d.reg(a);
            }
        return m;
    }
    // Registers that differ, leaving out what changes by itself or what the panel keeps.
    static std::set<uint16_t> Changed(const std::map<uint16_t, uint16_t>& a,
                                      const std::map<uint16_t, uint16_t>& b) {
        // Alarm history P4-00..P4-04 and the output status word P4-09 (zero speed, position
        // reached while the motor settles) change by themselves. The status registers
        // P0-06..P0-08 get back the values they showed, not their items (see the close checks).
        const std::set<uint16_t> expected = {reg::P2_30,     reg::P4_05,     reg::P4_07,
                                             reg::P4_09,     reg::P0_06,     reg::P0_06 + 1,
                                             reg::P0_06 + 2, reg::P4_00,     reg::P4_00 + 1,
                                             reg::P4_00 + 2, reg::P4_00 + 3, reg::P4_00 + 4};
        std::set<uint16_t> out;
        for (const auto& [k, v] : a)
            if (b.at(k) != v && !expected.contains(k) && (k >> 8) != 6) out.insert(k);
        return out;
    }
    std::vector<std::pair<uint8_t, uint16_t>> Heard() {
        std::lock_guard lock(heardMutex);
        return heard;
    }
    void ForgetHeard() {
        std::lock_guard lock(heardMutex);
        heard.clear();
    }
    // Polls the monitor until `cond` holds (or a generous bound passes).
    template <class F>
    bool MonitorUntil(CGainPanel& p, F cond) {
        for (int i = 0; i < 600; ++i) {
            p.Monitor();
            if (cond()) return true;
            std::this_thread::sleep_for(30ms);
        }
        return false;
    }
    static int32_t Pulses(PanelPosition p) { return p.rev * 10000 + p.pulse; }

    std::mutex heardMutex;
    std::vector<std::pair<uint8_t, uint16_t>> heard;
};

TEST_F(GainPanelVdriveTest, RefusalsReadOnlyWhatTheyNeedAndChangeNothing) {
    struct Row {
        const char* family;
        int firmware;
        uint16_t p1_33;
        int version;  // P0-00 set to this when not 0
        std::string error;
        bool readsP1_33;
    };
    const Row rows[] = {
        {"A", 1012, 1, 0,
         "It's required that P1-33 must be 0(Absolute position command) to enable Gain Control "
         "Panel!\nAt Step2",                                                                        true },
        {"A", 1012, 0, 1009, "Version 1009:This version doesn't support Control Panel !\nAt Step2",
         false                                                                                           },
        {"B", 0,    0, 0,
         "The connected device is not  \"ORVA-A  AC Servo Drive\"\nCan NOT enable it!\nAt Step0",   false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.family) + " " + std::to_string(r.version));
        auto d = Attach(r.family, r.firmware);
        if (r.family == std::string("A")) {
            d->setReg(reg::P1_33, r.p1_33);
            if (r.version) d->setReg(reg::P0_00, static_cast<uint16_t>(r.version));
        }
        const auto before = Snapshot(*d);
        ForgetHeard();
        CGainPanel p;
        const CGainPanel::OpenResult o = p.Open();
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, r.error);
        EXPECT_EQ(Changed(before, Snapshot(*d)), std::set<uint16_t>{});
        bool readP1_33 = false;
        for (const auto& [fn, addr] : Heard()) {
            EXPECT_TRUE(fn == kFnRead || fn == 0x67) << "function " << int(fn) << " at " << addr;
            if (fn == kFnRead) {
                EXPECT_TRUE(addr == reg::P0_00 || addr == reg::P1_33) << addr;
            }
            readP1_33 |= fn == kFnRead && addr == reg::P1_33;
        }
        EXPECT_EQ(readP1_33, r.readsP1_33);
        EXPECT_TRUE(p.controlPanelClosed);
        EXPECT_FALSE(p.parametersSaved());
    }
}

TEST_F(GainPanelVdriveTest, StatusMonitorRunningRefusesBeforeAnyExchange) {
    AttachA();
    std::string refusal;
    DriveOwner::Hold monitor = TheDriveOwner().Begin(DriveActivity::Monitor, refusal);
    ASSERT_TRUE(monitor);
    CGainPanel p;
    EXPECT_EQ(p.Open().error, "Status Monitor is running, please close it first!\nAt Step0");
    EXPECT_TRUE(Heard().empty());
    EXPECT_FALSE(TheDriveOwner().Running(DriveActivity::ControlPanel));
}

TEST_F(GainPanelVdriveTest, OpenPanelJogsTeachesCyclesStopsOnAlarmAndRestoresOnClose) {
    auto d = AttachA();
    d->setReg(reg::P5_00, 1);
    d->setReg(reg::P5_00 + 1, 5);
    const auto before = Snapshot(*d);
    CGainPanel p;
    const CGainPanel::OpenResult o = p.Open();
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.machine, 0);
    EXPECT_EQ(o.motorRow, 6);  // series 1, size 5
    EXPECT_FALSE(p.controlPanelClosed);
    EXPECT_EQ(d->reg(reg::P3_06), 255);
    EXPECT_EQ(d->reg(reg::P2_10), 101);
    EXPECT_EQ(d->reg(reg::P1_01) % 100, 1);
    EXPECT_EQ(d->reg(reg::P0_06), 1);
    EXPECT_EQ(d->reg(reg::P0_06 + 1), 0);
    EXPECT_EQ(d->reg(reg::P0_06 + 2), 14);

    // Servo off: no jog or teaching.
    EXPECT_TRUE(p.Monitor().ok);
    EXPECT_FALSE(p.Monitor().buttons.jog);
    std::string error;
    ASSERT_TRUE(p.Servo(true, error)) << error;
    ASSERT_TRUE(MonitorUntil(p, [&] { return p.servoOn; }));
    EXPECT_TRUE(p.Monitor().buttons.jog);
    p.TeachPoint(1);

    // Jog forward about a second at 300 r/min: about five turns.
    ASSERT_TRUE(p.SetJogSpeed("300", error));
    ASSERT_TRUE(p.JogStart(true, error)) << error;
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(p.JogStop(error)) << error;
    int32_t last = INT32_MIN;
    ASSERT_TRUE(MonitorUntil(p, [&] {
        const bool still = Pulses(p.current) == last;
        last = Pulses(p.current);
        return still;
    }));
    EXPECT_GT(Pulses(p.current), 20000);
    p.TeachPoint(2);
    const int32_t far = Pulses(p.point2);

    // The cycle: the delay below the minimum is raised, the drive moves between the points.
    const CGainPanel::PrStartResult s = p.StartPr(false, 100);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.delayRaised);
    EXPECT_EQ(p.prDelay, p.minPrDelay);
    EXPECT_EQ(p.minPrDelay, MinPrCycleMs(200, 200, 200, 1.0, -far));
    EXPECT_EQ(static_cast<int16_t>(d->reg(reg::P1_15 + 2)), far / 10000);
    EXPECT_FALSE(p.Monitor().buttons.jog);
    for (int leg = 0; leg < 2; ++leg) {
        ASSERT_TRUE(p.PrTick());
        const int32_t target = leg == 0 ? far : 0;  // select bit toggles to position 2 first
        EXPECT_TRUE(MonitorUntil(p, [&] { return std::abs(Pulses(p.current) - target) < 20; }))
            << "leg " << leg << " at " << Pulses(p.current);
    }

    // An alarm stops the cycle at the next tick; Alarm Reset also switches the servo off.
    ASSERT_TRUE(d->raiseAlarm(5));
    ASSERT_TRUE(MonitorUntil(p, [&] { return p.alarmPresent; }));
    EXPECT_TRUE(p.Monitor().buttons.alarmReset);
    EXPECT_FALSE(p.PrTick());
    EXPECT_FALSE(p.prRunning);
    EXPECT_TRUE(p.cycleStopped);
    d->clearAlarm();
    p.AlarmReset();
    EXPECT_TRUE(MonitorUntil(p, [&] { return !p.servoOn && !p.alarmPresent; }));

    const CGainPanel::CloseResult c = p.Close();
    EXPECT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(p.controlPanelClosed);
    EXPECT_FALSE(p.parametersSaved());
    EXPECT_EQ(Changed(before, Snapshot(*d)), std::set<uint16_t>{});
    EXPECT_EQ(d->reg(reg::P2_30), 5);  // kept, as the panel gave it
    // Item 14 showed the inertia estimate (ratio 1.0 x 10) at opening: that is what the panel
    // read, saved and wrote back.
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(d->reg(reg::P0_06 + i), 10) << "P0-0" << 6 + i;
}

TEST_F(GainPanelVdriveTest, PulledLineKeepsTheCopiesNamesThemAndRestoresWhenTheDriveIsBack) {
    auto d = AttachA();
    const auto before = Snapshot(*d);
    CGainPanel p;
    auto clock = std::chrono::steady_clock::now();
    p.now = [&clock] { return clock; };
    ASSERT_TRUE(p.Open().ok);
    std::string error;
    ASSERT_TRUE(p.Servo(true, error));

    *gone = true;  // the adapter is pulled
    EXPECT_FALSE(p.Monitor().ok);
    const CGainPanel::CloseResult c = p.Close();
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(p.controlPanelClosed);
    EXPECT_NE(c.error.find("Restore Mode and Parameters Failed !\nPlease Check Parameters "
                           "manually\n"),
              std::string::npos)
        << c.error;
    for (const char* name : {"P3-06", "P2-10..P2-17", "P1-01", "P1-15..P1-18", "P1-34..P1-36",
                             "P2-36..P2-37", "P0-06..P0-08"})
        EXPECT_NE(c.error.find(name), std::string::npos) << name << " in " << c.error;
    EXPECT_EQ(p.PendingRestore().size(), 7u);

    // Not yet due; then due but the drive is still away: the pause grows.
    std::string report;
    EXPECT_FALSE(p.RetryRestoreIfDue(false, report));
    EXPECT_TRUE(report.empty());
    clock += 1100ms;
    EXPECT_FALSE(p.RetryRestoreIfDue(false, report));
    EXPECT_NE(report.find("P3-06"), std::string::npos);
    clock += 1100ms;
    EXPECT_FALSE(p.RetryRestoreIfDue(false, report));
    EXPECT_TRUE(report.empty());  // the pause is now 2 s

    *gone = false;  // back
    clock += 1000ms;
    EXPECT_TRUE(p.RetryRestoreIfDue(false, report)) << report;
    EXPECT_EQ(report, "The control panel's saved parameters have been written back.");
    EXPECT_TRUE(p.PendingRestore().empty());
    EXPECT_EQ(Changed(before, Snapshot(*d)), std::set<uint16_t>{});
    EXPECT_FALSE(d->servoOn());
}

// The program ending (the owner ends every activity) closes the panel and puts the drive back,
// as closing the window does; the cycle stops first.
TEST_F(GainPanelVdriveTest, EndingEveryActivityClosesThePanel) {
    auto d = AttachA();
    const auto before = Snapshot(*d);
    CGainPanel p;
    ASSERT_TRUE(p.Open().ok);
    std::string error;
    ASSERT_TRUE(p.Servo(true, error)) << error;
    ASSERT_TRUE(MonitorUntil(p, [&] { return p.servoOn; }));
    p.TeachPoint(1);
    p.TeachPoint(2);
    ASSERT_TRUE(p.StartPr(false, 500).ok);
    EXPECT_TRUE(TheDriveOwner().Running(DriveActivity::PrCycle));
    EXPECT_TRUE(TheDriveOwner().EndAll().empty());
    EXPECT_TRUE(p.controlPanelClosed);
    EXPECT_FALSE(p.prRunning);
    EXPECT_FALSE(p.BothPointsTaught());
    EXPECT_FALSE(TheDriveOwner().Running(DriveActivity::ControlPanel));
    EXPECT_EQ(Changed(before, Snapshot(*d)), std::set<uint16_t>{});
}

TEST_F(GainPanelVdriveTest, SilentDriveDuringSetUpPutsBackWhatWasChanged) {
    auto d = AttachA();
    const auto before = Snapshot(*d);
    CGainPanel p;
    // Silence the drive once the set-up has written the input functions.
    int writes = 0;
    vdrive::DriveEndpoint e = line.endpoint();
    e.receive = [&, inner = e.receive](std::span<const uint8_t> bytes,
                                       vdrive::Clock::time_point now) {
        if (bytes.size() >= 4 && bytes[1] == 0x06 && (bytes[2] << 8 | bytes[3]) == reg::P2_10 + 7)
            ++writes;
        if (writes > 0 && bytes.size() >= 4 && bytes[1] == 0x06 &&
            (bytes[2] << 8 | bytes[3]) == reg::P2_08)
            line.silent = true;
        auto r = inner(bytes, now);
        return r;
    };
    auto inner = vdrive::InProcessPortFactory(e);
    gComm.SetPortFactory(inner);
    const CGainPanel::OpenResult o = p.Open();
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("\nAt Step3"), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("P3-06"), std::string::npos) << o.error;
    line.silent = false;
    std::string report;
    EXPECT_TRUE(p.RetryRestoreIfDue(true, report)) << report;
    EXPECT_EQ(Changed(before, Snapshot(*d)), std::set<uint16_t>{});
}

}  // namespace
}  // namespace orva::tools
