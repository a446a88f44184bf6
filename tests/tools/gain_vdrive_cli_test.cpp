// `orva-cli gain ...` against the in-process virtual drive: compute --machine AB takes the motor
// constants from the drive (and refuses another drive), read prints the drive's gains, write
// checks the read-back, autotune runs an ORVA-B tuning to its end or to its time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "support/TestLine.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva::tools {
namespace {

namespace fs = std::filesystem;

// Runs `orva-cli gain` command lines inside the test process against an in-process virtual drive.
// SetUp resets program state and points all program paths at a per-process temporary directory.
// Attach then makes the port factory open the drive it just built, so a later Attach swaps the
// drive under the next command. Run and Gain prepend the station, baud and protocol options and
// capture stdout and stderr into out and err. Each test checks exit codes, the exact printed text
// and the drive's registers afterwards.
class GainVdriveCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgramState();
        gComm.ClosePort();
        // A retry count of 1 keeps refused or failing exchanges from being sent again, so the
        // failure tests stay short.
        gComm.SetRetryCount(1);
        // The process id in the directory name keeps test processes that run at the same time from
        // sharing settings files.
        home = fs::temp_directory_path() / ("orva-gain-vdrive-" + std::to_string(::getpid()));
        fs::create_directories(home);
        SetPaths(AppPaths{home, home, home});
    }
    void TearDown() override {
        // The test line and settings files are released before the directory is removed. Paths are
        // restored from the environment so later tests see the normal locations.
        test::ReleaseTestLine();
        ReleaseSettingsFiles();
        SetPaths(AppPaths::fromEnvironment());
        fs::remove_all(home);
    }
    std::shared_ptr<vdrive::VirtualDrive> Attach(const char* family,
                                                 std::vector<uint16_t> ignoreWrites = {},
                                                 bool tuningHangs = false) {
        vdrive::DriveOptions o;
        o.family = family;
        o.ignoreWrites = std::move(ignoreWrites);
        o.tuningHangs = tuningHangs;
        auto drive = std::make_shared<vdrive::VirtualDrive>(o);
        // The factory is read when the command opens its port, so the drive attached last is the
        // one the next Run or Gain talks to.
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
        return drive;
    }
    int Run(const char* machine) {
        // Both streams are cleared first, so each check sees only the output of this one command.
        out.str({});
        err.str({});
        return cli::RunCommandLine(
            {"--station", "1", "--baud-index", "1", "--protocol-index", "0", "gain", "compute",
             "--machine", machine, "--bw", "100", "--j", "4", "--rigidity", "1"},
            out, err);
    }

    int Gain(std::vector<std::string> words) {
        out.str({});
        err.str({});
        std::vector<std::string> args = {"--station",        "1", "--baud-index", "1",
                                         "--protocol-index", "0", "gain"};
        args.insert(args.end(), words.begin(), words.end());
        return cli::RunCommandLine(args, out, err);
    }
    std::string File(const std::string& text) {
        const fs::path f = home / "gains.json";
        // The file is always gains.json in home, so each call replaces the previous file's text.
        std::ofstream(f) << text;
        return f.string();
    }

    fs::path home;
    std::ostringstream out, err;
};

TEST_F(GainVdriveCliTest, OrvaAbReadsItsMotorFromTheDrive) {
    auto drive = Attach("AB");
    // A 400 W (L) motor's constants, as the ORVA-A list holds them.
    drive->setReg(reg::P5_12, 930);
    drive->setReg(reg::P5_05, 340);
    drive->setReg(reg::P5_07, 400);
    EXPECT_EQ(Run("AB"), 0) << err.str();
    EXPECT_EQ(out.str(),
              "P2-00: 157\nP2-02: 5000\nP2-04: 3140\nP2-06: 100\nP2-25: 2\nP2-26: 73\n"
              "P1-37: ----\nL: 73.6100\nRmax: 381.9943 (shown as 381)\n");
}

TEST_F(GainVdriveCliTest, AnotherDriveIsRefused) {
    auto drive = Attach("A");
    // Exit code 1 with the refusal on stderr: an ORVA-A drive is not accepted for the AB
    // computation.
    EXPECT_EQ(Run("AB"), 1);
    EXPECT_EQ(err.str(), "The connected device is NOT ORVA-A  AB\n");
}

TEST_F(GainVdriveCliTest, ReadPrintsTheDriveGains) {
    auto drive = Attach("B");
    drive->setReg(reg::P2_04, 942);
    EXPECT_EQ(Gain({"read"}), 0) << err.str();
    // Gains the drive was not given keep its starting values. The BW line is P2-04 turned back
    // into a bandwidth: 942 over 6.28 is 150.
    EXPECT_EQ(out.str(),
              "Machine: ORVA-B\nP2-00: 35\nP2-01: 100\nP2-02: 50\nP2-03: 5\nP2-04: 942\n"
              "P2-05: 100\nP2-06: 100\nP2-23: 1000\nP2-24: 0\nP2-25: 2\nP2-26: 0\nP1-37: 10\n"
              "BW: 150\n");
    EXPECT_EQ(Gain({"read", "--json"}), 0);
    // Only the start of the JSON object is matched, so the key order up to P2-00 is part of what
    // is checked.
    EXPECT_NE(out.str().find("\"machine\":\"B\",\"P2-00\":35,"), std::string::npos) << out.str();
}

TEST_F(GainVdriveCliTest, WriteTakesComputeJsonAndChecksTheReadBack) {
    // What `gain compute --machine B --bw 100 --j 4 --rigidity 1 --json` prints.
    const std::string gains = File(
        "{\"ok\":true,\"command\":\"gain compute\",\"P2-00\":157,\"P2-02\":50,\"P2-04\":628,"
        "\"P2-06\":100,\"P2-25\":16,\"P2-26\":100,\"P1-37\":40,\"L\":100.0000,"
        "\"Rmax\":511.0000,\"RmaxShown\":511}\n");
    // With writes to P2-25 and P2-26 ignored, the read-back sees their old values and names both.
    auto drive = Attach("B", {reg::P2_25, reg::P2_26});
    EXPECT_EQ(Gain({"write", "--from", gains}), 1);
    EXPECT_EQ(err.str(),
              "Download Abort !\n\nP2-25 Data Verify Error !P2-26 Data Verify Error !\n");

    drive = Attach("B");
    // P2-32 at 1 is an auto-tuning mode. Without --switch-to-manual the write refuses, and P2-00
    // keeps the drive's starting 35.
    drive->setReg(reg::P2_32, 1);
    EXPECT_EQ(Gain({"write", "--from", gains}), 1);
    EXPECT_EQ(err.str(), "Download Abort !\n\nSet Manual to download values!\n");
    EXPECT_EQ(drive->reg(reg::P2_00), 35);

    EXPECT_EQ(Gain({"write", "--from", gains, "--switch-to-manual", "--json"}), 0) << err.str();
    // The flag clears P2-32 to 0, and only then are the gains written.
    EXPECT_EQ(drive->reg(reg::P2_32), 0);
    EXPECT_EQ(drive->reg(reg::P2_04), 628);
    EXPECT_EQ(drive->reg(reg::P1_37), 40);
    EXPECT_EQ(drive->reg(reg::P2_23), 1000);  // not in the file: kept
    EXPECT_NE(out.str().find("\"command\":\"gain write\""), std::string::npos);

    // The file is parsed before any check against the drive: a fractional value is rejected by
    // name.
    EXPECT_EQ(Gain({"write", "--from", File("{\"P2-04\":6.28}")}), 1);
    EXPECT_EQ(err.str(), "The gains file: P2-04 must be an integer, not 6.28\n");
}

// Gains say which machine type they were computed for; another type of drive gets nothing.
TEST_F(GainVdriveCliTest, WriteRefusesGainsComputedForAnotherMachineType) {
    Attach("A+");
    ASSERT_EQ(
        Gain({"compute", "--machine", "B", "--bw", "100", "--j", "4", "--rigidity", "1", "--json"}),
        0)
        << err.str();
    EXPECT_NE(out.str().find("\"machine\":\"B\""), std::string::npos) << out.str();
    const std::string gains = File(out.str());
    // Every frame the drive is sent.
    std::vector<uint8_t> functions;
    vdrive::DriveOptions o;
    o.family = "A+";
    auto drive = std::make_shared<vdrive::VirtualDrive>(o);
    vdrive::DriveEndpoint e = vdrive::endpointOf(drive);
    // The wrapper records the function code of each ASCII frame before passing it on. The check
    // below uses these codes to see that no write frame reached the drive.
    e.receive = [&functions, inner = e.receive](std::span<const uint8_t> b,
                                                vdrive::Clock::time_point now) {
        // ASCII frames: ":" station (2 hex) function (2 hex) ...
        if (b.size() >= 5 && b[0] == ':')
            functions.push_back(static_cast<uint8_t>(
                std::strtol(std::string(b.begin() + 3, b.begin() + 5).c_str(), nullptr, 16)));
        return inner(b, now);
    };
    gComm.SetPortFactory(vdrive::InProcessPortFactory(e));
    const uint16_t p2_02 = drive->reg(reg::P2_02), p2_25 = drive->reg(reg::P2_25);
    EXPECT_EQ(Gain({"write", "--from", gains}), 1);
    EXPECT_EQ(err.str(),
              "The gains file was computed for ORVA-B, the connected drive is ORVA-A+: nothing "
              "was written. Compute the gains for this drive.\n");
    EXPECT_EQ(drive->reg(reg::P2_02), p2_02);
    EXPECT_EQ(drive->reg(reg::P2_25), p2_25);
    ASSERT_FALSE(functions.empty());
    // Only 0x03, the Modbus read of holding registers, and 0x67 may appear. Any other code would
    // mean the refused write still sent something.
    for (uint8_t f : functions) EXPECT_TRUE(f == 0x03 || f == 0x67) << "function " << int(f);

    // A machine name the tool does not know is refused while the file is being read.
    EXPECT_EQ(Gain({"write", "--from", File("{\"machine\":\"C\",\"P2-04\":628}")}), 1);
    EXPECT_EQ(err.str(), "The gains file: unknown machine type \"C\"\n");
}

TEST_F(GainVdriveCliTest, AutotuneRunsToItsEndOrTimesOut) {
    const std::vector<std::string> words = {"autotune", "--turns",    "1",  "--freq", "1", "--time",
                                            "1",        "--bw-index", "10", "--mode", "X1"};
    auto drive = Attach("B");
    // The tuning runs to its end and prints the tuned gains. P2-47 goes back to 10, as it was
    // before bandwidth index 10 was assigned.
    EXPECT_EQ(Gain(words), 0) << err.str();
    EXPECT_NE(out.str().find("Auto Tuning Complete !\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("P2-00: 157\n"), std::string::npos) << out.str();
    EXPECT_EQ(drive->reg(reg::P2_47), 10);

    drive = Attach("B", {}, /*tuningHangs=*/true);
    // The hanging drive times out, and the run clears P2-47 to 0 before reporting.
    EXPECT_EQ(Gain(words), 1);
    EXPECT_EQ(err.str(), "Auto Tuning Time-out Error !\n");
    EXPECT_EQ(drive->reg(reg::P2_47), 0);

    Attach("A");
    EXPECT_EQ(Gain(words), 1);
    EXPECT_EQ(err.str(), "Not ORVA-B Drive, Can't Read !\n");
    // Mode X1 without --bw-index exits with 2, unlike the drive refusals' 1.
    EXPECT_EQ(Gain({"autotune", "--turns", "1", "--freq", "1", "--time", "1", "--mode", "X1"}), 2);
}

}  // namespace
}  // namespace orva::tools
