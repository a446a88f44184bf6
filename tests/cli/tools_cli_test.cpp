// orva-cli monitor and dio against orva-vdrive on a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/Programs.h"

namespace {

using namespace orva::test;

// Reads a text file into lines without their line ends; a missing file gives an empty vector.
std::vector<std::string> Lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// SetUp copies the three text files from the build's share directory into the home directory each
// run is given.
class ToolsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path share = fs::path(ORVA_BINARY_DIR) / "share/orva-soft";
        for (const char* f : {"Caption.ini", "Message.ini", "SysMessage.ini"})
            fs::copy_file(share / f, home.path / f);
    }
    TempDir home;
};

TEST_F(ToolsCli, MonitorLogsRowsOfNamedItems) {
    Vdrive drive({"--family", "B"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const fs::path csv = home.path / "mon.csv";
    // Items are given as 6,15,14 but the header lists them in the order 6, 14, 15; two samples
    // give the header plus two rows.
    const CliResult r = RunCli(home.path, {"--port", dev, "monitor", "--items", "6,15,14",
                                           "--count", "2", "--csv", csv.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("items/s"), std::string::npos) << r.err;
    const auto lines = Lines(csv);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[0],
        "time_s,6 : Motor speed [rpm],14 : Load inertia ratio [times],15 : DC bus voltage [V]");
    // A row ends with the values of items 6, 14 and 15 in header order.
    EXPECT_TRUE(lines[1].ends_with(",0,1.0,310")) << lines[1];
    // No mon.csv.part file is left once the log is complete.
    EXPECT_FALSE(fs::exists(home.path / "mon.csv.part"));
}

TEST_F(ToolsCli, DioShowsForcesAndHandsBack) {
    Vdrive drive({"--family", "B", "--di", "5"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    CliResult r = RunCli(home.path, {"--port", dev, "dio"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DI1  101  SON servo on"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DI3  116  SPD0 speed select 0          ON\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("DI7"), std::string::npos) << "ORVA-B has six inputs";

    // Mask 0x4 sets bit 2, which is DO3, forced for one second and then handed back.
    r = RunCli(home.path, {"--port", dev, "dio", "force-do", "0x4", "--seconds", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DO3  109  HOME homing complete         ON (forced)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("outputs no longer forced"), std::string::npos) << r.out;

    // A later run shows no forced output, so the force did not outlive its command.
    r = RunCli(home.path, {"--port", dev, "--json", "dio"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\"forced\":true"), std::string::npos) << r.out;
}

TEST_F(ToolsCli, UsageErrors) {
    // Each argument list must be refused as a usage error with exit status 2; every list has at
    // least two entries, which the message prints.
    for (std::vector<std::string> args : {
             std::vector<std::string>{"monitor", "--count", "1", "--seconds", "1"},
             {"monitor", "--items", "a"},
             {"dio", "force-do"},
             {"dio", "force-do", "256"},
             {"dio", "blink", "1"}
    }) {
        const CliResult r = RunCli(home.path, args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[1] << ": " << r.err;
    }
}

}  // namespace
