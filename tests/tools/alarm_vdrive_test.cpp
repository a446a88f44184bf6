// Alarm information, system information and analog zeroing against the virtual drive,
// in-process: what goes on the line, what the drive holds afterwards, and what is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "base/DriveCodes.h"
#include "base/Paths.h"
#include "base/State.h"
#include "link/DriveNames.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/ParaListLogic.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "tools/Alarm.h"
#include "tools/Analogzero.h"
#include "tools/Sysinf.h"
#include "vdrive/DriveAlarms.h"
#include "vdrive/Faults.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

// One request as it went out (RTU): function, address and, for a single write, the value.
struct Sent {
    // fn is the function code (byte 1). address comes from bytes 2 and 3, high byte first. value
    // is set only for a single write (0x06) and is -1 otherwise.
    int fn;
    int address;
    int value;
    bool operator==(const Sent&) const = default;
};
// The address prints in hex, so a failed vector comparison shows registers as the tests write them
// (0x020F, not 527).
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "fn " << s.fn << " @" << std::hex << s.address << std::dec << " = " << s.value;
}

// Each test attaches a virtual drive behind an in-process port and inspects the frames sent to it,
// the drive's registers afterwards, and the values the tool functions return.
class ToolsVdrive : public ::testing::Test {
  protected:
    // Shared globals are put into an online state on port 0 with protocol 7, which matches the
    // protocolIndex Attach gives each drive.
    void SetUp() override {
        OnLine = true;
        ComPort = 0;
        ComStat = 1;
        ComBaud = 1;
        ComPtrtl = 7;
        gComm.SetRetryCount(1);
        // The hook skips received frames and any frame shorter than 6 bytes. From a sent frame 01
        // 06 02 0F 00 66 it records {6, 0x020F, 102}.
        gComm.SetTraceHook([this](const FrameTrace& f) {
            if (f.direction != FrameDirection::Sent || f.bytes.size() < 6) return;
            const auto& b = f.bytes;
            std::lock_guard lock(m_);
            // The lock guards sent_, because writes() and Attach read and clear the same vector.
            sent_.push_back({b[1], b[2] << 8 | b[3], b[1] == 0x06 ? (b[4] << 8 | b[5]) : -1});
        });
    }
    // Removing the hook keeps later tests from pushing into this fixture's vector once it is gone.
    void TearDown() override {
        gComm.SetTraceHook({});
        test::ReleaseTestLine();
    }
    // Attach builds a drive of the named family and lets the caller adjust its options or wire
    // faults. It points the port factory at that drive and clears the frame log, so each drive's
    // frames are counted alone.
    std::shared_ptr<vdrive::VirtualDrive> Attach(
        const std::string& family, std::function<void(vdrive::DriveOptions&)> more = {},
        vdrive::WireOptions wire = {}) {
        vdrive::DriveOptions o;
        o.family = family;
        o.protocolIndex = 7;
        if (more) more(o);
        auto d = std::make_shared<vdrive::VirtualDrive>(o);
        // The open port is closed before the factory changes, so the next request goes to the new
        // drive instead of the old one.
        gComm.ClosePort();
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(d), wire));
        std::lock_guard lock(m_);
        sent_.clear();
        return d;
    }
    // Only writes are kept, single (0x06) and multiple (0x10), so reads never change the compared
    // sequences.
    std::vector<Sent> writes() {
        std::lock_guard lock(m_);
        std::vector<Sent> w;
        for (const Sent& s : sent_)
            if (s.fn == 0x06 || s.fn == 0x10) w.push_back(s);
        return w;
    }

    test::TempHome home_;
    std::mutex m_;
    std::vector<Sent> sent_;
};

// Each row checks that a live drive's present alarm names one section and its history names
// another, as in the rules tests. An A+ drive with alarm 24 gives AP_ALE24 now and A_ALE24 in the
// history.
TEST_F(ToolsVdrive, PresentAlarmAndHistoryNameTheirSections) {
    struct Row {
        const char* family;
        int code;
        const char* present;
        const char* history;
    };
    const Row rows[] = {
        {"A+", 24, "AP_ALE24", "A_ALE24"},
        {"AB", 30, "AB_ALE30", "A_ALE30"},
        {"AB", 31, "A_ALE31",  "A_ALE31"},
        {"B",  5,  "B_ALE5",   "B_ALE5" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.family);
        auto d = Attach(r.family, [&](vdrive::DriveOptions& o) { o.alarm = r.code; });
        PresentAlarm p;
        ASSERT_TRUE(ReadPresentAlarm(p)) << ErrMsg.get();
        EXPECT_EQ(p.code, r.code);
        ASSERT_TRUE(p.series);
        EXPECT_EQ(AlarmSectionName(*p.series, std::to_string(p.code)), r.present);
        AlarmHistory h;
        ASSERT_TRUE(ReadAlarmHistory(h)) << ErrMsg.get();
        ASSERT_TRUE(h.codes[0]);
        EXPECT_EQ(h.series.prefix + std::to_string(*h.codes[0]), r.history);
        // The drive raised one alarm, so the second history slot reads 0.
        EXPECT_EQ(h.codes[1], 0);
        // Both reads must leave the port with no user, so no claim on it outlives the call.
        EXPECT_EQ(PortUser.load(), kPortUserNone);
    }
}

// With EEPROM alarm 17, the reset only reports the reason: no frame is written and the alarm stays
// 17.
TEST_F(ToolsVdrive, OrvaBResetOfEepromAlarmOnlyTellsWhy) {
    auto d = Attach("B", [](vdrive::DriveOptions& o) { o.alarm = 17; });
    const AlarmResetResult r = ResetAlarmOrvaB(0ms);
    EXPECT_EQ(r.outcome, AlarmResetOutcome::EepromError);
    EXPECT_EQ(r.text,
              "Alarm reset can't clean this error message because this may be inner hardware "
              "EEPROM error!");
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(d->alarm(), 17);
}

// The drive starts with alarm 5 and DI2 on under software control. The reset must clear the alarm
// and leave DI2 as it was.
TEST_F(ToolsVdrive, OrvaBResetPulsesDi6AndPutsEverythingBack) {
    auto d = Attach("B", [](vdrive::DriveOptions& o) { o.alarm = 5; });
    d->setReg(0x0306, 0x02);  // DI2 under software control, on: kept as it was
    d->setReg(0x0407, 0x02);
    const AlarmResetResult r = ResetAlarmOrvaB(0ms);
    ASSERT_EQ(r.outcome, AlarmResetOutcome::Pulsed) << ErrMsg.get();
    EXPECT_EQ(r.code, 5);
    // In order, the expected writes are: 102 to 0x020F; 0x22 to 0x0306, adding bit 0x20 to the
    // kept 0x02; then 0x0407 goes 0x02, 0x22, 0x02 for the DI6 pulse. Finally 0x0306 goes back to
    // 0x02 and 0x020F is written 122.
    const std::vector<Sent> want = {
        {6, 0x020F, 102 },
        {6, 0x0306, 0x22},
        {6, 0x0407, 0x02},
        {6, 0x0407, 0x22},
        {6, 0x0407, 0x02},
        {6, 0x0306, 0x02},
        {6, 0x020F, 122 },
    };
    EXPECT_EQ(writes(), want);
    EXPECT_EQ(d->alarm(), 0);
    EXPECT_EQ(d->reg(0x020F), 122);
    EXPECT_EQ(d->reg(0x0306), 0x02);
    EXPECT_EQ(d->reg(0x0407), 0x02);

    // Nothing present, and a drive that is no ORVA-B: told so, nothing written.
    EXPECT_EQ(ResetAlarmOrvaB(0ms).outcome, AlarmResetOutcome::NoAlarm);
    // Once the pulse has cleared the alarm, a further reset finds no alarm. Attach then clears the
    // log, so the empty writes() below proves the reset turned down for the A drive wrote nothing.
    Attach("A", [](vdrive::DriveOptions& o) { o.alarm = 5; });
    const AlarmResetResult other = ResetAlarmOrvaB(0ms);
    EXPECT_EQ(other.outcome, AlarmResetOutcome::NotOrvaB);
    EXPECT_EQ(other.text, "The Driver connected is not ORV-B type !");
    EXPECT_TRUE(writes().empty());
}

TEST_F(ToolsVdrive, EncoderTableIsOrvaAPlusOnly) {
    Attach("B");
    int calls = 0;
    EXPECT_EQ(ReadEncoderErrors([&](int, int, int16_t) { return ++calls > 0; }, {0ms, 0ms}),
              EncoderReadResult::NotAPlus);
    EXPECT_EQ(ErrMsg.get(), "Only Support ORVA-A+ Type");
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(calls, 0);

    auto d = Attach("A+", [](vdrive::DriveOptions& o) { o.alarm = 24; });
    // Cells start at -1 so any cell the callback never fills stands out. The callback gets the
    // group, item and value for each cell and returns whether to go on.
    std::vector<std::vector<int>> table(kEncGroups, std::vector<int>(kEncItems, -1));
    ASSERT_EQ(ReadEncoderErrors(
                  [&](int g, int i, int16_t v) {
                      table[static_cast<size_t>(g)][static_cast<size_t>(i)] = v;
                      return true;
                  },
                  {0ms, 0ms}),
              EncoderReadResult::Done)
        << ErrMsg.get();
    // These are the virtual drive's encoder values: group 0 holds 0x0101 at item 15 and 812 at
    // item 7, and group 11 holds 0 at item 15.
    EXPECT_EQ(table[0][15], 0x0101);
    EXPECT_EQ(table[0][7], 812);
    EXPECT_EQ(table[11][15], 0);
    // The factory pair first, then item and sample time for each of the 192 items.
    const std::vector<Sent> w = writes();
    // The count is 2 + 2 × 192 = 386. w[0] is a multiple write. w[2] is the first item write, 48
    // to 0x0630, and w[3] its sample time, 250 to 0x0632. The last write is again a sample time.
    ASSERT_EQ(w.size(), 2u + 2u * 192u);
    EXPECT_EQ(w[0].fn, 0x10);
    EXPECT_EQ(w[2], (Sent{
                        6,
                        0x0630,
                        48,
                    }));
    EXPECT_EQ(w[3], (Sent{6, 0x0632, 250}));
    EXPECT_EQ(w.back(), (Sent{6, 0x0632, 250}));

    // A stop request ends the read at once.
    int seen = 0;
    // The callback returns 1 < 3 and 2 < 3, then 3 < 3 is false. The third value ends the read
    // with Stopped after exactly three calls, and the port is released.
    EXPECT_EQ(ReadEncoderErrors([&](int, int, int16_t) { return ++seen < 3; }, {0ms, 0ms}),
              EncoderReadResult::Stopped);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(PortUser.load(), kPortUserNone);
}

// Reading System Information from a live drive must give the same sheet choice as the rules table
// for the same inertia and power. model[0] is the firmware text, "3.203" for the A drive and
// "1.025" for the B drive. model[1] is the drive model.
TEST_F(ToolsVdrive, SystemInformationSelectsTheMotorSheet) {
    struct Row {
        const char* family;
        std::pair<int, int> motorClass;
        MotorSheetChoice want;
        const char* driveModel;
    };
    const Row rows[] = {
        {"A", {2, 7}, {0, 8},            "1500W  - M"},
        {"B", {2, 7}, {2, 10},           "2KW  - M"  },
        {"A", {1, 7}, {0, std::nullopt}, "1500W  - L"},
        {"B", {1, 7}, {2, 6},            "2KW  - L"  },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.family) + " k " +
                     std::to_string(r.motorClass.first * 100 + r.motorClass.second));
        Attach(r.family, [&](vdrive::DriveOptions& o) { o.motorClass = r.motorClass; });
        const SysInfResult s = ReadSystemInfo();
        ASSERT_EQ(s.status, SysInfStatus::Ok) << s.failCode << ErrMsg.get();
        const SysInfReading& v = s.drive;
        EXPECT_EQ(SelectMotorSheet(v.identityCode, v.subType, v.inertia, v.power, v.motorCode),
                  r.want);
        const auto model = SysInfModelValues(s);
        EXPECT_EQ(model[0], std::string(r.family) == "A" ? "3.203" : "1.025");
        EXPECT_EQ(model[1], r.driveModel);
    }
    // ORVA-B: the motor code through P0-04 behind its access code (16: "400W (F60) - L").
    Attach("B");
    // The default ORVA-B reports motor code 16, and model[2] names its motor.
    const SysInfResult b = ReadSystemInfo();
    EXPECT_EQ(b.drive.motorCode, 16);
    EXPECT_EQ(SysInfModelValues(b)[2], "400W (F60) - L");
}

// A compare and System Information name one drive's model the same (an ORVA-B of power class
// 3 is a 400 W drive, not the ORVA-A list's 750 W).
TEST_F(ToolsVdrive, CompareAndSystemInformationNameTheModelAlike) {
    // Both families are set to inertia 1 and power class 3. The model text differs, 750 W for A
    // and 400 W for B, and the comparison must name the same text.
    for (const char* family : {"A", "B"}) {
        SCOPED_TRACE(family);
        Attach(family, [](vdrive::DriveOptions& o) { o.motorClass = std::pair{1, 3}; });
        const SysInfResult s = ReadSystemInfo();
        ASSERT_EQ(s.status, SysInfStatus::Ok) << ErrMsg.get();
        // The model words a read or compare takes from the drive: P5-00 and P5-01.
        MDL_INF m;
        m.P5_00_J = static_cast<int16_t>(s.drive.inertia);
        m.P5_01_Watt = static_cast<int16_t>(s.drive.power);
        // Starting from the current device info keeps any field not set here at its present value.
        DEV_INF dev = CurDevInf.get();
        dev.nDev0 = 3;
        // Only the low 16 bits of the identity fit the int16 field.
        dev.nDev1 = static_cast<int16_t>(s.drive.identityCode & 0xFFFF);
        dev.nDev2 = static_cast<int16_t>(s.drive.subType);
        dev.nVer = s.drive.firmware;
        const std::string model = SysInfModelValues(s)[1];
        EXPECT_EQ(model, std::string(family) == "A" ? "750W   - L" : "400W   - L");
        EXPECT_EQ(ModelCompareLines(dev, m, m).front(),
                  "Current Model : " + model + " is the Same as Driver's ! ");
    }
}

TEST_F(ToolsVdrive, SystemInformationWithoutADriveOrWithAKeypad) {
    // A drop rate of 1.0 loses every frame, so the drive never answers. The read gives NoDrive,
    // the port row reads "Un-connected", and the model shows dashes.
    vdrive::WireOptions silent;
    vdrive::FaultSpec drop;
    drop.drop = 1.0;
    silent.faults = std::make_shared<vdrive::FaultInjector>(drop);
    Attach("B", {}, silent);
    const SysInfResult none = ReadSystemInfo();
    EXPECT_EQ(none.status, SysInfStatus::NoDrive);
    EXPECT_EQ(SysInfPortRows(false)[4].value, "Un-connected");
    EXPECT_EQ(SysInfModelValues(none), (std::array<std::string, 3>{"----", "----", "----"}));

    // A keypad answers but is not a drive. The read gives OtherDevice, dashes, and an empty sheet
    // choice, and neither case writes anything.
    Attach("KPA");
    const SysInfResult keypad = ReadSystemInfo();
    EXPECT_EQ(keypad.status, SysInfStatus::OtherDevice);
    EXPECT_EQ(SysInfModelValues(keypad), (std::array<std::string, 3>{"----", "----", "----"}));
    EXPECT_EQ(SelectMotorSheet(keypad.drive.identityCode, keypad.drive.subType, 0, 0, 0),
              MotorSheetChoice{});
    EXPECT_TRUE(writes().empty());
    // With the connected flag set, port 0 shows as "COM1" and row 4 is empty.
    const auto rows = SysInfPortRows(true);
    EXPECT_EQ(rows[0].value, "COM1");
    EXPECT_EQ(rows[1].value, "1");
    EXPECT_EQ(rows[4].value, "");
}

TEST_F(ToolsVdrive, ZeroingIsOrvaBOnlyAndChangesTheOffsets) {
    Attach("A");
    AnalogOffsets off;
    EXPECT_EQ(ReadAnalogOffsets(off), AnalogReadResult::NotOrvaB);
    EXPECT_FALSE(ZeroAnalogInput(AnalogInput::Speed, 0ms));
    EXPECT_EQ(ErrMsg.get(), "Not ORVA-B Series! Can't work!");
    EXPECT_TRUE(writes().empty());

    // The B drive starts with offsets of 37 mV (speed) and -21 mV (torque). Zeroing one input must
    // clear only its own offset.
    auto d = Attach("B", [](vdrive::DriveOptions& o) { o.analogOffsetsMv = std::pair{37, -21}; });
    ASSERT_EQ(ReadAnalogOffsets(off), AnalogReadResult::Ok) << ErrMsg.get();
    EXPECT_EQ(off.speedMv, 37);
    EXPECT_EQ(off.torqueMv, -21);
    ASSERT_TRUE(ZeroAnalogInput(AnalogInput::Speed, 0ms)) << ErrMsg.get();
    ASSERT_EQ(ReadAnalogOffsets(off), AnalogReadResult::Ok);
    EXPECT_EQ(off.speedMv, 0);
    EXPECT_EQ(off.torqueMv, -21);
    ASSERT_TRUE(ZeroAnalogInput(AnalogInput::Torque, 0ms)) << ErrMsg.get();
    ASSERT_EQ(ReadAnalogOffsets(off), AnalogReadResult::Ok);
    EXPECT_EQ(off.torqueMv, 0);
    // With the servo on nothing is written: the drive would refuse it.
    d->setServoInput(true);
    // With the servo input on, zeroing fails with a message before any frame goes out.
    EXPECT_FALSE(ZeroAnalogInput(AnalogInput::Speed, 0ms));
    EXPECT_EQ(ErrMsg.get(), "Servo is ON now! Please set Servo off!");
    d->setServoInput(false);
    // Only the two successful zeroings wrote. Each wrote the adjust access code to 0x0208 and then
    // a command to 0x040A: 7 for speed and 8 for torque.
    const std::vector<Sent> want = {
        {6, 0x0208, DriveCode(drivecode::kAdjustAccess)},
        {6, 0x040A, 7                                  },
        {6, 0x0208, DriveCode(drivecode::kAdjustAccess)},
        {6, 0x040A, 8                                  },
    };
    EXPECT_EQ(writes(), want);
}

// The shipped texts: every alarm a virtual drive raises has its name, description and a cause,
// check and remedy in the three languages, under the section the alarm window looks up for the
// present alarm and for the history; every data sheet the drives select exists.
TEST(ShippedTexts, EveryRaisableAlarmIsDescribed) {
    // The shipped AlarmInf.ini is loaded from the build tree, and every code each family's virtual
    // drive can raise is checked.
    IniFile ini(std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft/AlarmInf.ini");
    ASSERT_TRUE(ini.load());
    ASSERT_FALSE(ini.sections().empty());
    const std::pair<const char*, int> families[] = {
        {"A",  kAlarmSeriesA    },
        {"AW", kAlarmSeriesA    },
        {"A+", kAlarmSeriesAPlus},
        {"AB", kAlarmSeriesAB   },
        {"B",  kAlarmSeriesB    }
    };
    for (const auto& [family, series] : families) {
        const std::vector<int> codes = vdrive::RaisableAlarms(family);
        ASSERT_FALSE(codes.empty()) << family;
        // The history prefix is B_ALE for ORVA-B and A_ALE for the whole ORVA-A family, AW
        // included.
        const std::string history = std::string(family) == "B" ? "B_ALE" : "A_ALE";
        for (int code : codes) {
            const std::string c = std::to_string(code);
            // Each code is checked under its present-alarm section and its history section. For A
            // and B the two names are the same and are checked twice.
            for (const std::string& section : {AlarmSectionName(series, c), history + c}) {
                for (int lang = 0; lang < 3; ++lang) {
                    SCOPED_TRACE(section + " language " + std::to_string(lang));
                    const AlarmText t = AlarmTextOf(ini, section, lang);
                    EXPECT_FALSE(t.name.empty());
                    EXPECT_FALSE(t.content.empty());
                    for (const std::string& cell : t.causes[0]) EXPECT_FALSE(cell.empty());
                }
            }
        }
    }
}

TEST(ShippedTexts, EverySelectableMotorSheetExists) {
    test::TempHome home;
    SetPaths(AppPaths{home.dir(), home.dir(),
                      std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft"});
    ASSERT_TRUE(home.open());
    MotorSpec spec;
    ASSERT_TRUE(spec.load(MotorSpec::defaultPath()));
    const std::vector<std::string> types = spec.types();
    ASSERT_EQ(types.size(), 3u);
    for (int lang = 0; lang < 3; ++lang) {
        // The language switch changes on each pass, so the sheet titles are checked in all three
        // languages.
        nLangSW = lang;
        for (int inertia = 0; inertia <= 2; ++inertia) {
            for (int power = 0; power <= 12; ++power) {
                // Motor code 16 has bit 4 set, so the AB rows take the coded-motor branch.
                for (auto [identity, subType] : {
                         std::pair{kIdentityOrvaA, 0},
                         {kIdentityOrvaB, 0},
                         {kIdentityOrvaA, 4}
                }) {
                    // Any inertia and power pair that picks no motor is skipped. Otherwise the
                    // chosen index must lie inside that type's motor list.
                    const MotorSheetChoice c =
                        SelectMotorSheet(identity, subType, inertia, power, 16);
                    if (!c.motor) continue;
                    const std::string type = types.at(static_cast<size_t>(*c.type));
                    const std::vector<std::string> motors = spec.motors(type);
                    ASSERT_LT(static_cast<size_t>(*c.motor), motors.size()) << type;
                    for (const auto& [title, value] :
                         spec.sheet(type, motors[static_cast<size_t>(*c.motor)])) {
                        // No row may show a placeholder title or value, so every field named in
                        // the sheet exists for the chosen motor.
                        EXPECT_NE(title, "-----");
                        EXPECT_NE(value, "--") << title;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orva
