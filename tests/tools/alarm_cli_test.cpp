// orva-cli alarm, sysinfo and analog-zero: in-process against the virtual drive (answers read
// from a stream), and as programs against orva-vdrive on a pty with its alarm file.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "base/Paths.h"
#include "base/State.h"
#include "cli/CliRun.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "support/Programs.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva {
namespace {

class ToolCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // Points the user files at the temporary home and the texts at the shipped share
        // directory, so every name and cause the tests expect is the text a user would see.
        SetPaths(AppPaths{home_.dir(), home_.dir(),
                          std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft"});
        // A single retry keeps an exchange that nobody answers short.
        gComm.SetRetryCount(1);
    }
    // Releases the line that PutDrive set up, so no drive from this test is still on it in the
    // next one.
    void TearDown() override { test::ReleaseTestLine(); }
    // Hands back the drive, so a test can read its registers or raise and clear alarms while the
    // command runs.
    std::shared_ptr<vdrive::VirtualDrive> attach(vdrive::DriveOptions o) {
        auto d = test::PutDrive(o);
        return d;
    }
    // Both streams are emptied first, so each check sees only this run's output. `input` stands in
    // for the user's typing at a confirmation prompt; an empty input means no answer at all.
    int run(std::vector<std::string> args, const std::string& input = {}) {
        std::istringstream in(input);
        out_.str({});
        err_.str({});
        return cli::RunInfoCommandLine(args, in, out_, err_);
    }
    test::TempHome home_;
    std::ostringstream out_, err_;
};

// An A+ drive shows its present alarm under the AP_ prefix, while its history entry for the same
// code is looked up under A_ and gets a different name.
TEST_F(ToolCli, AlarmPresentHistoryAndLookUp) {
    vdrive::DriveOptions o;
    o.family = "A+";
    o.alarm = 24;
    auto d = attach(o);
    ASSERT_EQ(run({"alarm"}), cli::kExitOk) << err_.str();
    EXPECT_NE(out_.str().find("code: 24\nsection: AP_ALE24\nname: High-resolution encoder "
                              "communication error\n"),
              std::string::npos)
        << out_.str();
    // Each cause row of the section is printed with its letter, here row A.
    EXPECT_NE(out_.str().find("A reason: "), std::string::npos);
    // rfind with position 0 is a prefix test: the JSON output must begin with this text.
    ASSERT_EQ(run({"alarm", "--history", "--json"}), cli::kExitOk) << err_.str();
    EXPECT_EQ(out_.str().rfind("{\"ok\":true,\"command\":\"alarm\",\"history\":[{\"code\":24,"
                               "\"section\":\"A_ALE24\",\"name\":\"Encoder initial magnetic "
                               "field error\"",
                               0),
              0u)
        << out_.str();
    // Looked up without a drive, the code as typed.
    ASSERT_EQ(run({"alarm", "lookup", "AB", "30", "--json"}), cli::kExitOk);
    // A lookup needs no drive; series AB and code 30 give section AB_ALE30.
    EXPECT_NE(out_.str().find("\"section\":\"AB_ALE30\",\"name\":\"Brake circuit error\""),
              std::string::npos)
        << out_.str();
    // The code keeps its leading zero as typed. Section A_ALE07 has no texts, yet the lookup still
    // succeeds with an empty name.
    ASSERT_EQ(run({"alarm", "lookup", "A", "07"}), cli::kExitOk);
    EXPECT_NE(out_.str().find("section: A_ALE07\nname: \n"), std::string::npos);
    // An unknown series and the code 123 for series B are usage errors, as is an unknown option.
    EXPECT_EQ(run({"alarm", "lookup", "Z", "1"}), cli::kExitUsage);
    EXPECT_EQ(run({"alarm", "lookup", "B", "123"}), cli::kExitUsage);
    EXPECT_EQ(run({"alarm", "--bogus"}), cli::kExitUsage);
}

TEST_F(ToolCli, AlarmResetOfOrvaB) {
    vdrive::DriveOptions o;
    o.family = "B";
    o.alarm = 6;
    auto d = attach(o);
    // --trace writes the frames on the line to the error stream, which the checks below search.
    ASSERT_EQ(run({"--trace", "alarm", "reset"}), cli::kExitOk) << err_.str();
    EXPECT_EQ(out_.str(), "alarm 6 reset\n");
    // The pulse on the line: P2-15 = 102 (0x0066) first, P2-15 = 122 (0x007A) last.
    const std::string trace = err_.str();
    // Modbus ASCII frame: station 01, function 06 (write single register), register 0x020F
    // (parameter group 2, index 15), then the value.
    EXPECT_NE(trace.find(" TX :0106020F0066"), std::string::npos) << trace;
    EXPECT_LT(trace.find(" TX :0106020F0066"), trace.find(" TX :0106020F007A")) << trace;
    // The reset pulse clears the virtual drive's alarm.
    EXPECT_EQ(d->alarm(), 0);
    // With no alarm present, a reset is not an error: the exit is ok and the message says so.
    EXPECT_EQ(run({"alarm", "reset"}), cli::kExitOk);
    EXPECT_EQ(out_.str(), "No Alarm! Not Need to Reset!\n");
    // Alarm 17 does not go away on a reset pulse, so the command fails and names the code.
    d->raiseAlarm(17);
    EXPECT_EQ(run({"alarm", "reset"}), cli::kExitFailed);
    EXPECT_NE(err_.str().find("alarm 17: Alarm reset can't clean"), std::string::npos);
}

TEST_F(ToolCli, SysinfoAndAnalogZeroAskUnlessYes) {
    vdrive::DriveOptions o;
    o.family = "B";
    o.analogOffsetsMv = std::pair{25, -9};
    auto d = attach(o);
    ASSERT_EQ(run({"sysinfo"}), cli::kExitOk) << err_.str();
    // The in-process line reports itself as COM1.
    EXPECT_NE(out_.str().find("port: COM1\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("firmware: 1.025\n"), std::string::npos);
    EXPECT_NE(out_.str().find("motorType: ORVA-B\nmotor: F60-400W-L\n"), std::string::npos);
    EXPECT_NE(out_.str().find("  Rated power (W): 400\n"), std::string::npos);

    // Not confirmed: nothing written.
    EXPECT_EQ(run({"analog-zero"}, "n\n"), cli::kExitFailed);
    // Register 0x0416 holds the speed offset in mV as a 16-bit two's-complement value, so 25 must
    // survive the refused "n".
    EXPECT_EQ(static_cast<int16_t>(d->reg(0x0416)), 25);
    // With no input at all the prompt gets no answer, which counts as a refusal.
    EXPECT_EQ(run({"analog-zero", "speed"}, ""), cli::kExitFailed);
    EXPECT_EQ(static_cast<int16_t>(d->reg(0x0416)), 25);
    // Naming the speed channel zeroes only 0x0416; the torque offset in 0x0417 keeps -9.
    ASSERT_EQ(run({"analog-zero", "speed"}, "y\n"), cli::kExitOk) << err_.str();
    EXPECT_EQ(d->reg(0x0416), 0);
    EXPECT_EQ(static_cast<int16_t>(d->reg(0x0417)), -9);
    // With no channel named and --yes, nothing is asked, and the torque offset is zeroed too.
    ASSERT_EQ(run({"analog-zero", "--yes"}), cli::kExitOk) << err_.str();
    EXPECT_NE(out_.str().find("torque offset: 0 mV\n"), std::string::npos) << out_.str();
    EXPECT_EQ(run({"analog-zero", "sideways", "--yes"}), cli::kExitUsage);

    // The same options with family A put a new drive on the line in place of the B. Analog zeroing
    // refuses it and prints the message on the error stream.
    o.family = "A";
    attach(o);
    EXPECT_EQ(run({"analog-zero", "--yes"}), cli::kExitFailed);
    EXPECT_EQ(err_.str(), "Not ORVA-B Series! Can't work!\n");
}

// The program pair: orva-vdrive raises and clears alarms from its alarm file while running.
TEST(ToolCliOnPty, AlarmFileOfARunningDrive) {
    using namespace orva::test;
    TempDir home;
    const fs::path alarmFile = home.path / "alarm";
    // orva-vdrive runs as its own program on a pty, starts with alarm 9, and watches the alarm
    // file while it runs.
    Vdrive drive({"--family", "B", "--alarm", "9", "--alarm-file", alarmFile.string()});
    const std::string dev = drive.device();
    // An empty device path means the drive program did not come up.
    ASSERT_FALSE(dev.empty());
    CliResult r = RunCli(home.path, {"--port", dev, "alarm"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A series B section takes the code without padding: B_ALE9.
    EXPECT_NE(r.out.find("code: 9\nsection: B_ALE9\n"), std::string::npos) << r.out;

    // The drive reads the file on its own schedule, so the history is polled up to 50 times at 100
    // ms until 15 shows as the newest entry.
    std::ofstream(alarmFile) << "15\n";
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r = RunCli(home.path, {"--port", dev, "alarm", "--history"});
        seen = r.out.rfind("1: 15 ", 0) == 0;
    }
    EXPECT_TRUE(seen) << r.out << r.err;
    // The earlier alarm 9 moves to the second place in the history.
    EXPECT_NE(r.out.find("2: 9 "), std::string::npos) << r.out;
    // 15 goes with its cause only: the reset says so, the file takes the cause away.
    r = RunCli(home.path, {"--port", dev, "alarm", "reset"});
    // Alarm 15 stays while the file still names it, so the reset exits with status 1.
    EXPECT_EQ(r.status, 1);
    // Writing 0 takes the cause away. The present alarm is then polled until it reads code 0.
    std::ofstream(alarmFile) << "0\n";
    bool cleared = false;
    for (int i = 0; i < 50 && !cleared; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r = RunCli(home.path, {"--port", dev, "alarm"});
        cleared = r.out.rfind("code: 0\n", 0) == 0;
    }
    EXPECT_TRUE(cleared) << r.out << r.err;
}

}  // namespace
}  // namespace orva
