// SPDX-License-Identifier: GPL-3.0-or-later
// Many drives: bus scan of a line with three stations, fleet backup of five drives on three
// lines (files equal to separate `params read` runs), one target's drive gone mid-way, and
// fleet restore with its pre-write check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Programs.h"

namespace {

using namespace orva::test;

// Reads the whole file in binary mode, so the comparisons below are byte for byte, CR LF included.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The settings file uses CR LF line ends; every run below names its port on the command line or in
// a targets file, so only the file's presence and its link values matter.
void WriteIni(const fs::path& home) {
    std::ofstream(home / "ORVA_SOFT.ini")
        << "[Comm]\r\nPort=0\r\nSta=1\r\nBaud=1\r\nProtocol=0\r\n";
}

TEST(Fleet, BusScanListsEachStationOfTheLine) {
    TempDir home;
    WriteIni(home.path);
    // One virtual line with three stations, each given as station:family with an optional
    // firmware; station 2 reports 1023, station 1 the family's usual 1025, station 5 an A drive at
    // 1008.
    Vdrive line({"--drive", "1:B", "--drive", "2:B:1023", "--drive", "5:A:1008", "--tcp", "0"});
    ASSERT_FALSE(line.device().empty());
    const std::string tcp = line.listening();
    // Stations 1 to 6 are probed: 1, 2 and 5 answer on stdout with a count line, and each silent
    // station (3, 4, 6) is reported on stderr, of which only station 3 is checked.
    const CliResult r = RunCli(home.path, {"--port", tcp, "bus", "scan", "--stations", "1-6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "station 1: ORVA-B Servo, firmware 1025 (3, 2, 0)\n"
              "station 2: ORVA-B Servo, firmware 1023 (3, 2, 0)\n"
              "station 5: ORVA-A Servo, firmware 1008 (3, 1, 0)\n"
              "3 stations answer\n");
    EXPECT_NE(r.err.find("station 3: no answer"), std::string::npos) << r.err;
}

TEST(Fleet, BackupOfFiveDrivesOnThreeLinesThenOneGoneMidway) {
    TempDir home;
    WriteIni(home.path);
    // Five targets on three lines: three stations behind one TCP endpoint, one station on a
    // pseudo-terminal and one A+ drive behind a second TCP endpoint.
    Vdrive three({"--drive", "1:B", "--drive", "2:B:1023", "--drive", "3:A+", "--tcp", "0"});
    ASSERT_FALSE(three.device().empty());
    const std::string threeTcp = three.listening();
    Vdrive single({"--family", "B", "--station", "4"});
    const std::string singleDev = single.device();
    Vdrive other({"--family", "A+", "--tcp", "0"});
    ASSERT_FALSE(other.device().empty());
    const std::string otherTcp = other.listening();
    // All three endpoints must exist before the targets file is written, or it would hold empty
    // ports.
    ASSERT_FALSE(threeTcp.empty() || singleDev.empty() || otherTcp.empty());

    const fs::path targets = home.path / "targets.txt";
    // A line is PORT STATION [NAME]; '#' starts a comment, so the third target has no name and
    // gets the default one built below.
    std::ofstream(targets) << "# cabinet 1\n"
                           << threeTcp << " 1 press-1\n"
                           << threeTcp << " 2 press-2\n"
                           << threeTcp << " 3   # default name\n"
                           << singleDev << " 4 feeder\n"
                           << otherTcp << " 1 winder\n";
    // Each file equals what a separate params read of that drive writes. (The first read of a
    // firmware stores its configuration and says so in its file, later reads take it from the
    // store: the separate reads run twice, so that all compared files are later reads.)
    const std::string thirdName =
        "tcp___127_0_0_1_" + threeTcp.substr(threeTcp.rfind(':') + 1) + "-s3";
    // One target as a separate read addresses it: port, station and the file name expected in the
    // backup directory.
    struct Single {
        std::string port, station, name;
    };
    const Single singles[] = {
        {threeTcp,  "1", "press-1"},
        {threeTcp,  "2", "press-2"},
        {threeTcp,  "3", thirdName},
        {singleDev, "4", "feeder" },
        {otherTcp,  "1", "winder" },
    };
    // The second round overwrites each "-alone.par" file, so the compared copies are the
    // later-read form, as is the fleet backup that follows.
    for (int round = 0; round < 2; ++round) {
        for (const Single& s : singles) {
            const fs::path alone = home.path / (s.name + "-alone.par");
            const CliResult r = RunCli(home.path, {"--port", s.port, "--station", s.station,
                                                   "params", "read", "--out", alone.string()});
            ASSERT_EQ(r.status, 0) << s.name << ": " << r.err;
        }
    }
    const fs::path out = home.path / "backup";
    // Up to three reads run at once; the byte comparison below shows that this changes no file.
    CliResult r = RunCli(home.path, {"fleet", "backup", "--targets", targets.string(), "--out",
                                     out.string(), "--parallel", "3"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("5 of 5 targets read"), std::string::npos) << r.out;

    for (const Single& s : singles) {
        ASSERT_TRUE(fs::exists(out / (s.name + ".par"))) << s.name;
        EXPECT_EQ(Bytes(out / (s.name + ".par")), Bytes(home.path / (s.name + "-alone.par")))
            << s.name;
    }
    const std::string csv = Bytes(out / "summary.csv");
    // rfind with position 0 tests that the summary starts with this header row.
    EXPECT_EQ(csv.rfind("target,station,name,identity,firmware,parameters,result\n", 0), 0u);
    // The press-2 row names the drive type, its firmware 1023, its parameter count and result ok.
    EXPECT_NE(csv.find(",press-2,ORVA-B Servo,1023,204,ok\n"), std::string::npos) << csv;

    // The drive of one line goes away in the middle of its read: the others are read, the
    // one is reported, and the exit status says so.
    Vdrive dying({"--family", "B", "--tcp", "0", "--faults", "vanish-after=80"});
    ASSERT_FALSE(dying.device().empty());
    const std::string dyingTcp = dying.listening();
    // Opening the targets file again truncates it, so this list fully replaces the first one.
    std::ofstream(targets) << threeTcp << " 1 press-1\n"
                           << threeTcp << " 2 press-2\n"
                           << threeTcp << " 3 press-3\n"
                           << dyingTcp << " 1 dying\n"
                           << otherTcp << " 1 winder\n";
    const fs::path out2 = home.path / "backup2";
    r = RunCli(home.path, {"--json", "fleet", "backup", "--targets", targets.string(), "--out",
                           out2.string()});
    // One failed target makes the exit status 1 while the other four files are still written.
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* name : {"press-1", "press-2", "press-3", "winder"})
        EXPECT_TRUE(fs::exists(out2 / (std::string(name) + ".par"))) << name;
    // A target that fails leaves no partial file behind.
    EXPECT_FALSE(fs::exists(out2 / "dying.par"));
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"failed\":1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("was lost"), std::string::npos) << r.out;
    // The dying drive was identified (type and firmware filled in) but its parameter column stays
    // empty.
    EXPECT_NE(Bytes(out2 / "summary.csv").find(",dying,ORVA-B Servo,1025,,"), std::string::npos)
        << Bytes(out2 / "summary.csv");

    // Restore writes each file back after the pre-write check; a file of another drive
    // type is refused for that target only.
    std::ofstream(targets) << threeTcp << " 1 press-1\n" << otherTcp << " 1 press-2\n";
    r = RunCli(home.path,
               {"fleet", "restore", "--targets", targets.string(), "--from", out2.string()});
    // One refused target of two makes the exit status 1.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("press-1: ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 of 2 targets written"), std::string::npos) << r.out;
}

TEST(Fleet, TargetsFileMistakesAreNamedWithTheirLine) {
    TempDir home;
    WriteIni(home.path);
    const fs::path targets = home.path / "t.txt";
    struct Case {
        std::string content, expected;
    };
    const Case cases[] = {
        {"COM1\n",               "t.txt:1: expected PORT STATION [NAME]"     },
        {"COM1 0\n",             "t.txt:1: the station must be 1..254"       },
        {"\nCOM1 1 ../x\n",      "t.txt:2: the name may hold"                },
        {"COM1 1 a\nCOM2 1 a\n", "t.txt:2: the name a is used twice"         },
        {"COM1 1 a\nCOM1 1 b\n", "the same port and station are listed twice"},
        {"tcp://h 1\n",          "the port is missing"                       },
        {"# nothing\n",          "lists no target"                           },
    };
    // The same targets file is rewritten for each case, dropping the previous content.
    for (const Case& c : cases) {
        std::ofstream(targets) << c.content;
        const CliResult r = RunCli(home.path, {"fleet", "backup", "--targets", targets.string(),
                                               "--out", (home.path / "o").string()});
        // A mistake in the targets file exits 1, not 2.
        EXPECT_EQ(r.status, 1) << c.content;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.content << ": " << r.err;
    }
    // Without --out the command line itself is incomplete, a usage error with status 2.
    const CliResult r = RunCli(home.path, {"fleet", "backup", "--targets", targets.string()});
    EXPECT_EQ(r.status, 2);
}

}  // namespace
