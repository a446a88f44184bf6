// Alarms of the virtual drive: raising and history, what a reset pulse clears in each family,
// the start options, the ORVA-A+ encoder records and the alarm file of a running drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ModelWire.h"
#include "base/DriveCodes.h"
#include "vdrive/AlarmFile.h"
#include "vdrive/DriveAlarms.h"
#include "vdrive/VdriveArgs.h"

namespace orva::vdrive::test {
namespace {

// A software pulse on input n (0-based) with function 102, as the program's reset does.
void PulseResetInput(Master& m, int n) {
    const auto bit = static_cast<uint16_t>(1u << n);
    ASSERT_EQ(m.write(1, static_cast<uint16_t>(0x020A + n), 102), 0);
    ASSERT_EQ(m.write(1, 0x0306, bit), 0);
    ASSERT_EQ(m.write(1, 0x0407, 0), 0);
    ASSERT_EQ(m.write(1, 0x0407, bit), 0);
    ASSERT_EQ(m.write(1, 0x0407, 0), 0);
    ASSERT_EQ(m.write(1, 0x0306, 0), 0);
}

TEST(VdriveAlarms, RaiseKeepsTheLastFiveMostRecentFirst) {
    VirtualDrive d(Options("B", 1025));
    Master m(d, false);
    EXPECT_EQ(m.read(1, 0x0001), 0);
    EXPECT_EQ(m.read(1, 0x0009) & 1, 1);  // ready
    for (int code : {1, 5, 6, 6, 7, 8, 9}) ASSERT_TRUE(d.raiseAlarm(code));
    EXPECT_EQ(m.read(1, 0x0001), 9);
    EXPECT_EQ(m.read(1, 0x0009) & 1, 0);
    // The repeated 6 made one entry; 1 fell out.
    const int want[] = {9, 8, 7, 6, 5};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(m.read(1, static_cast<uint16_t>(0x0400 + n)), want[n]);
    EXPECT_EQ(m.write(1, 0x0400, 0), 6);  // read-only
    d.clearAlarm();
    EXPECT_EQ(m.read(1, 0x0001), 0);
    EXPECT_EQ(m.read(1, 0x0400), 9);
    // Codes a family does not raise change nothing.
    EXPECT_FALSE(d.raiseAlarm(24));
    EXPECT_FALSE(d.raiseAlarm(0));
    EXPECT_EQ(d.alarm(), 0);
    VirtualDrive keypad(Options("KPA"));
    EXPECT_FALSE(keypad.raiseAlarm(1));
}

TEST(VdriveAlarms, WhatAResetPulseClearsPerFamily) {
    struct Row {
        const char* family;
        int code;
        int input;  // 0-based input pulsed
        bool cleared;
    };
    const Row rows[] = {
        {"B",  5,  5, true }, // DI6, the program's ORVA-B reset
        {"B",  1,  5, true },
        {"B",  17, 5, false}, // EEPROM
        {"B",  4,  5, false}, // needs a restart
        {"B",  11, 5, false},
        {"B",  2,  5, false}, // goes with its cause
        {"B",  19, 5, false},
        {"A",  5,  4, true }, // DI5, the control panel's bit 4
        {"A",  13, 4, false},
        {"A+", 24, 4, false},
        {"A+", 9,  4, true },
        {"AB", 30, 4, false},
        {"AB", 31, 4, false},
        {"AB", 12, 4, true },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.family) + " alarm " + std::to_string(r.code));
        VirtualDrive d(Options(r.family));
        Master m(d, false);
        ASSERT_TRUE(d.raiseAlarm(r.code));
        PulseResetInput(m, r.input);
        EXPECT_EQ(d.alarm(), r.cleared ? 0 : r.code);
    }
}

TEST(VdriveAlarms, OnlyARisingSoftwareInputWithTheResetFunctionResets) {
    VirtualDrive d(Options("B", 1025));
    Master m(d, false);
    ASSERT_TRUE(d.raiseAlarm(5));
    // DI6 keeps its own function (122): its pulse resets nothing.
    ASSERT_EQ(m.write(1, 0x0306, 0x20), 0);
    ASSERT_EQ(m.write(1, 0x0407, 0x20), 0);
    ASSERT_EQ(m.write(1, 0x0407, 0), 0);
    EXPECT_EQ(d.alarm(), 5);
    // An input already on when it becomes the reset input resets when the function lands on
    // it (the level goes on), but holding it on resets a later alarm no more.
    ASSERT_EQ(m.write(1, 0x0407, 0x20), 0);
    ASSERT_EQ(m.write(1, 0x020F, 102), 0);
    EXPECT_EQ(d.alarm(), 0);
    ASSERT_TRUE(d.raiseAlarm(6));
    ASSERT_EQ(m.write(1, 0x0407, 0x21), 0);
    EXPECT_EQ(d.alarm(), 6);
    // Without the software mask the input is a hardware input, and none is wired.
    ASSERT_EQ(m.write(1, 0x0306, 0), 0);
    ASSERT_EQ(m.write(1, 0x0407, 0), 0);
    ASSERT_EQ(m.write(1, 0x0407, 0x20), 0);
    EXPECT_EQ(d.alarm(), 6);
    // A terminal wired to an alarm-reset input (DI5, 102 by default) resets as well.
    d.setInputs(0x10);
    EXPECT_EQ(d.alarm(), 0);
}

TEST(VdriveAlarms, StartOptions) {
    DriveOptions o = Options("B", 1025);
    o.alarm = 17;
    o.motorClass = std::pair{2, 7};
    o.analogOffsetsMv = std::pair{35, -12};
    VirtualDrive d(o);
    EXPECT_EQ(d.alarm(), 17);
    EXPECT_EQ(d.reg(0x0400), 17);
    EXPECT_EQ(d.reg(0x0500), 2);
    EXPECT_EQ(d.reg(0x0501), 7);
    EXPECT_EQ(static_cast<int16_t>(d.reg(0x0416)), 35);
    EXPECT_EQ(static_cast<int16_t>(d.reg(0x0417)), -12);
    // Zeroing one input leaves the other offset alone.
    Master m(d, false);
    ASSERT_EQ(m.write(1, 0x0208, static_cast<uint16_t>(DriveCode(drivecode::kAdjustAccess))), 0);
    ASSERT_EQ(m.write(1, 0x040A, 8), 0);
    EXPECT_EQ(static_cast<int16_t>(d.reg(0x0416)), 35);
    EXPECT_EQ(d.reg(0x0417), 0);

    for (auto bad : {
             std::pair<const char*, int>{"B",   24},
               {"A",   21},
               {"KPB", 1 }
    }) {
        DriveOptions b = Options(bad.first);
        b.alarm = bad.second;
        EXPECT_THROW(VirtualDrive{b}, std::invalid_argument) << bad.first << bad.second;
    }
    DriveOptions b = Options("A");
    b.motorClass = std::pair{3, 1};
    EXPECT_THROW(VirtualDrive{b}, std::invalid_argument);
}

TEST(VdriveAlarms, EncoderRecordsOfOrvaAPlus) {
    VirtualDrive d(Options("A+"));
    Master m(d, false);
    ASSERT_EQ(m.write(1, 0x0208, static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess1))), 0);
    ASSERT_EQ(m.write(1, 0x0208, static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess2))), 0);
    auto item = [&](int group, int i) {
        EXPECT_EQ(m.write(1, 0x0630, static_cast<uint16_t>(16 * group + i + 48)), 0);
        EXPECT_EQ(m.write(1, 0x0632, 250), 0);
        return static_cast<int16_t>(m.read(1, 0x0634));
    };
    EXPECT_EQ(item(0, 15), 0);  // no record yet
    ASSERT_TRUE(d.raiseAlarm(25));
    ASSERT_TRUE(d.raiseAlarm(24));
    EXPECT_EQ(item(0, 15), 0x0101);  // group 1: the newest (24)
    EXPECT_EQ(item(1, 15), 0x0002);  // group 2: 25
    EXPECT_EQ(item(0, 7), 812);
    EXPECT_EQ(item(2, 0), 0);
    // An ORVA-A without the A+ encoder keeps plain registers there.
    VirtualDrive a(Options("A"));
    ASSERT_TRUE(a.raiseAlarm(11));
    a.setReg(0x0630, 48 + 15);
    EXPECT_EQ(a.reg(0x0634), 0);
}

TEST(VdriveAlarms, AlarmFileRaisesAndClearsWhenItChanges) {
    char tmpl[] = "/tmp/orva-alarmfile-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string file = (dir / "alarm").string();
    VirtualDrive d(Options("B"));
    AlarmFileWatch watch(file);
    EXPECT_EQ(watch.poll(d), std::nullopt);  // no file yet
    auto put = [&](const char* text) { std::ofstream(file, std::ios::trunc) << text; };
    put("5\n");
    EXPECT_EQ(watch.poll(d), "alarm 5 raised");
    EXPECT_EQ(d.alarm(), 5);
    EXPECT_EQ(watch.poll(d), std::nullopt);  // unchanged: nothing again
    d.clearAlarm();
    EXPECT_EQ(watch.poll(d), std::nullopt);
    EXPECT_EQ(d.alarm(), 0);
    put("24");
    EXPECT_NE(watch.poll(d)->find("raises no alarm 24"), std::string::npos);
    put("x1");
    EXPECT_NE(watch.poll(d)->find("is no alarm code"), std::string::npos);
    put("17");
    watch.poll(d);
    EXPECT_EQ(d.alarm(), 17);
    put("");
    EXPECT_EQ(watch.poll(d), "alarm cleared");
    EXPECT_EQ(d.alarm(), 0);
    std::filesystem::remove_all(dir);
}

TEST(VdriveAlarms, CommandLineOptions) {
    auto parse = [](std::vector<const char*> args, VdriveArgs& out, std::string& error) {
        args.insert(args.begin(), "orva-vdrive");
        return ParseVdriveArgs(static_cast<int>(args.size()), args.data(), out, error);
    };
    VdriveArgs a;
    std::string error;
    ASSERT_TRUE(parse({"--family", "B", "--alarm", "5", "--alarm-file=/tmp/a", "--motor-class",
                       "2,7", "--analog-offsets", "-40,12"},
                      a, error))
        << error;
    EXPECT_EQ(a.drive.alarm, 5);
    EXPECT_EQ(a.alarmFile, "/tmp/a");
    EXPECT_EQ(a.drive.motorClass, (std::pair{2, 7}));
    EXPECT_EQ(a.drive.analogOffsetsMv, (std::pair{-40, 12}));
    for (std::vector<const char*> bad : {
             std::vector<const char*>{"--alarm",          "0"     },
             {"--alarm",          "x"     },
             {"--motor-class",    "2"     },
             {"--motor-class",    "2,13"  },
             {"--analog-offsets", "1,9000"},
             {"--alarm-file",     ""      }
    }) {
        bad.insert(bad.begin(), {"--family", "B"});
        VdriveArgs b;
        EXPECT_FALSE(parse(bad, b, error)) << bad[2] << " " << bad[3];
        EXPECT_NE(error.find("bad value for"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace orva::vdrive::test
