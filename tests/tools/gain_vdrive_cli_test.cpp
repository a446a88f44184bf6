// `orva-cli gain compute --machine AB` against the in-process virtual drive: the motor
// constants come from the drive, and a drive that is no ORVA-AB is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva::tools {
namespace {

namespace fs = std::filesystem;

class GainVdriveCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgramState();
        gComm.ClosePort();
        gComm.SetRetryCount(1);
        home = fs::temp_directory_path() / ("orva-gain-vdrive-" + std::to_string(::getpid()));
        fs::create_directories(home);
        SetPaths(AppPaths{home, home, home});
    }
    void TearDown() override {
        ForceReleasePort();
        gComm.ClosePort();
        gComm.SetPortFactory(DefaultSerialPortFactory());
        ReleaseSettingsFiles();
        SetPaths(AppPaths::fromEnvironment());
        fs::remove_all(home);
    }
    std::shared_ptr<vdrive::VirtualDrive> Attach(const char* family) {
        vdrive::DriveOptions o;
        o.family = family;
        auto drive = std::make_shared<vdrive::VirtualDrive>(o);
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
        return drive;
    }
    int Run(const char* machine) {
        out.str({});
        err.str({});
        return cli::RunCommandLine(
            {"--station", "1", "--baud-index", "1", "--protocol-index", "0", "gain", "compute",
             "--machine", machine, "--bw", "100", "--j", "4", "--rigidity", "1"},
            out, err);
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
    EXPECT_EQ(Run("AB"), 1);
    EXPECT_EQ(err.str(), "The connected device is NOT ORVA-A  AB\n");
}

}  // namespace
}  // namespace orva::tools
