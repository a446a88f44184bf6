// The command line of orva-vdrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vdrive/VdriveArgs.h"

namespace orva::vdrive {
namespace {

// Puts the program name first as argv[0], since ParseVdriveArgs takes an argc/argv pair.
bool Parse(std::vector<const char*> args, VdriveArgs& out, std::string& error) {
    args.insert(args.begin(), "orva-vdrive");
    return ParseVdriveArgs(static_cast<int>(args.size()), args.data(), out, error);
}

// Both "--opt value" and "--opt=value" are read. Two --faults options combine into one fault set,
// and --ignore-writes names are read in either case.
TEST(VdriveArgs, ReadsEveryOption) {
    VdriveArgs a;
    std::string error;
    ASSERT_TRUE(Parse({"--family",
                       "A+",
                       "--firmware",
                       "1012",
                       "--station=7",
                       "--baud-index",
                       "5",
                       "--protocol-index",
                       "8",
                       "--link",
                       "/tmp/x",
                       "--pace",
                       "--turnaround-ms",
                       "3",
                       "--faults",
                       "drop=0.1,delay=0.2",
                       "--seed",
                       "99",
                       "--faults",
                       "silent-after=4,for=50",
                       "--state",
                       "s.ini",
                       "--ignore-writes",
                       "P2-04,p2-25",
                       "--tuning-hangs"},
                      a, error))
        << error;
    EXPECT_EQ(a.drive.family, "A+");
    EXPECT_EQ(a.drive.firmware, 1012);
    EXPECT_EQ(a.drive.station, 7);
    EXPECT_EQ(a.drive.baudIndex, 5);
    EXPECT_EQ(a.drive.protocolIndex, 8);
    EXPECT_EQ(a.drive.stateFile, "s.ini");
    EXPECT_EQ(a.linkPath, "/tmp/x");
    EXPECT_TRUE(a.pace);
    EXPECT_EQ(a.turnaroundMs, 3);
    EXPECT_DOUBLE_EQ(a.faults.drop, 0.1);
    EXPECT_DOUBLE_EQ(a.faults.delay, 0.2);
    EXPECT_EQ(a.faults.seed, 99u) << "the seed holds whichever comes first";
    EXPECT_EQ(a.faults.silentAfter, 4u) << "a second --faults adds to the first";
    EXPECT_EQ(a.faults.silentFor.count(), 50);
    // P2-04 → 0x0204 and p2-25 → 0x0219: the group goes in the high byte and the number in the low
    // byte (25 = 0x19).
    EXPECT_EQ(a.drive.ignoreWrites, (std::vector<uint16_t>{0x0204, 0x0219}));
    EXPECT_TRUE(a.drive.tuningHangs);
}

// Only --family is needed: station defaults to 1, firmware to 0, pacing is off and there are no
// faults. "--help" is accepted on its own.
TEST(VdriveArgs, DefaultsAndHelp) {
    VdriveArgs a;
    std::string error;
    ASSERT_TRUE(Parse({"--family", "KPB"}, a, error));
    EXPECT_EQ(a.drive.station, 1);
    EXPECT_EQ(a.drive.firmware, 0);
    EXPECT_FALSE(a.pace);
    EXPECT_FALSE(a.faults.any());
    ASSERT_TRUE(Parse({"--family", "AP"}, a, error)) << "the model's other name for A+";
    VdriveArgs h;
    ASSERT_TRUE(Parse({"--help"}, h, error));
    EXPECT_TRUE(h.help);
}

// Each case must fail and leave a message. The cases cover a missing, unknown or lowercase family;
// station 0, 255 or "1x"; baud index 6; protocol index 9 or -1; a missing value; a drop of 2;
// flags given "=value"; unknown options and bare words; bad parameter names; port 65536; and
// --drive misuse.
TEST(VdriveArgs, RefusesUsageErrors) {
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"--station", "3"},
        {"--family", "C"},
        {"--family", "a"},
        {"--family", "B", "--station", "0"},
        {"--family", "B", "--station", "255"},
        {"--family", "B", "--station", "1x"},
        {"--family", "B", "--baud-index", "6"}, // scope speeds are not a drive setting
        {"--family", "B", "--protocol-index", "9"},
        {"--family", "B", "--protocol-index", "-1"},
        {"--family", "B", "--turnaround-ms"},
        {"--family", "B", "--faults", "drop=2"},
        {"--family", "B", "--faults="},
        {"--family", "B", "--pace=1"},
        {"--family", "B", "--link", ""},
        {"--family", "B", "--speed", "9600"},
        {"--family", "B", "extra"},
        {"--family", "B", "--ignore-writes", "P2-"},
        {"--family", "B", "--ignore-writes", "P8-00"},
        {"--family", "B", "--ignore-writes", "P2-04,"},
        {"--family", "B", "--tuning-hangs=1"},
        {"--family", "B", "--tcp", "65536"},
        {"--family", "B", "--modbus-tcp", "x"},
        {"--family", "B", "--drive", "2:B"}, // --drive replaces --family
        {"--drive", "0:B"},
        {"--drive", "2:C"},
        {"--drive", "2:B:x"},
        {"--drive", "2"},
        {"--drive", "2:B", "--drive", "2:A"}, // one drive per station
        {"--drive", "1:B", "--drive", "2:A", "--state", "s.txt"},
    };
    for (const auto& c : cases) {
        VdriveArgs a;
        std::string error;
        // The label is the last argument, or "(none)" for an empty command line.
        EXPECT_FALSE(Parse(c, a, error)) << (c.empty() ? "(none)" : c.back());
        EXPECT_FALSE(error.empty());
    }
}

// --drive takes station:family with an optional :firmware, one drive per station. Line settings
// such as --baud-index reach every drive, and a.drive mirrors the first. Listeners keep the order
// given, with port 0 allowed.
TEST(VdriveArgs, StationsOnOneLineAndNetworkServices) {
    VdriveArgs a;
    std::string error;
    ASSERT_TRUE(Parse({"--drive", "3:B:1023", "--drive", "7:A+", "--baud-index", "5", "--tcp", "0",
                       "--modbus-tcp=1502", "--rfc2217", "2217"},
                      a, error))
        << error;
    ASSERT_EQ(a.drives.size(), 2u);
    EXPECT_EQ(a.drives[0].station, 3);
    EXPECT_EQ(a.drives[0].family, "B");
    EXPECT_EQ(a.drives[0].firmware, 1023);
    EXPECT_EQ(a.drives[1].station, 7);
    EXPECT_EQ(a.drives[1].family, "A+");
    EXPECT_EQ(a.drives[1].firmware, 0);
    // The line settings are every drive's.
    EXPECT_EQ(a.drives[1].baudIndex, 5);
    EXPECT_EQ(a.drive.station, 3);
    ASSERT_EQ(a.listen.size(), 3u);
    EXPECT_EQ(a.listen[0], std::make_pair(NetService::Tcp, uint16_t{0}));
    EXPECT_EQ(a.listen[1], std::make_pair(NetService::ModbusTcp, uint16_t{1502}));
    EXPECT_EQ(a.listen[2], std::make_pair(NetService::Rfc2217, uint16_t{2217}));
}

}  // namespace
}  // namespace orva::vdrive
