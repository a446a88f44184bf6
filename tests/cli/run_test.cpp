// orva-cli's commands run in-process against a fake drive: outputs, JSON, exit status,
// settings from ORVA_SOFT.ini, the frame trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "link/ident_link_fixture.h"

namespace orva::testing {
namespace {

namespace fs = std::filesystem;

// Runs RunCommandLine in-process against the fixture's fake drive, with a private home directory
// that holds the settings file.
class CliRunTest : public LinkFixture {
  protected:
    void SetUp() override {
        LinkFixture::SetUp();
        // The process id and test name keep runs of different tests and processes apart.
        home = fs::temp_directory_path() /
               ("orva-cli-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run of the same test before it starts.
        fs::remove_all(home);
        fs::create_directories(home);
        // Points all three application paths at home, so the settings file written below is the
        // one read.
        SetPaths(AppPaths{home, home, home});
        // The drive sits where the settings file says.
        WriteSettings("[Comm]\r\nPort=0\r\nSta=5\r\nBaud=3\r\nProtocol=7\r\n");
        // The drive is set to the settings file's link, so a plain run reaches it; register 1
        // holds -2 for the signed output check.
        drive->baudIndex = 3;
        drive->protocolIndex = 7;
        drive->station = 5;
        drive->regs[0x0001] = -2;
    }
    // Undoes SetUp in reverse: settings files are released before paths are reset and home is
    // removed.
    void TearDown() override {
        ReleaseSettingsFiles();
        SetPaths(AppPaths::fromEnvironment());
        fs::remove_all(home);
        LinkFixture::TearDown();
    }
    // Binary mode keeps the CR LF line ends exactly as given.
    void WriteSettings(const std::string& text) {
        std::ofstream(home / "ORVA_SOFT.ini", std::ios::binary) << text;
    }
    // Clears both streams first, so each call's output stands alone; returns the exit status.
    int Run(std::vector<std::string> args) {
        out.str({});
        err.str({});
        return cli::RunCommandLine(args, out, err);
    }

    fs::path home;
    std::ostringstream out, err;
};

TEST_F(CliRunTest, ReadRegsPrintsSignedValuesOnePerLine) {
    // A count of 2 from P0-00 reads registers 0 and 1; register 1's -2 shows values print signed.
    ASSERT_EQ(Run({"read-regs", "P0-00", "2"}), cli::kExitOk) << err.str();
    EXPECT_EQ(out.str(), "3203\n-2\n");
    EXPECT_EQ(err.str(), "");

    ASSERT_EQ(Run({"--json", "read-regs", "0", "2"}), cli::kExitOk) << err.str();
    EXPECT_EQ(out.str(),
              "{\"ok\":true,\"command\":\"read-regs\",\"address\":0,\"values\":[3203,-2]}\n");
}

TEST_F(CliRunTest, WritesReachTheDrive) {
    ASSERT_EQ(Run({"write-reg", "P2-08", "-3"}), cli::kExitOk) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(drive->regs[0x0208], -3);
    // 0xFFFF is stored as the 16-bit signed value -1.
    ASSERT_EQ(Run({"write-regs", "0x0210", "7", "0xFFFF"}), cli::kExitOk) << err.str();
    EXPECT_EQ(drive->regs[0x0210], 7);
    EXPECT_EQ(drive->regs[0x0211], -1);
    ASSERT_EQ(Run({"read-conf", "P1-02"}), cli::kExitOk) << err.str();
    // read-conf prints sixteen values, one per line.
    EXPECT_EQ(out.str(), "258\n-1\n-2\n-3\n-4\n-5\n-6\n-7\n-8\n-9\n-10\n-11\n-12\n-13\n-14\n-15\n");
}

TEST_F(CliRunTest, IdentifyTextAndJson) {
    // These device codes with firmware 2011 make identify report the DR servo type.
    drive->dev[1] = 2;
    drive->dev[2] = 1;
    drive->regs[0x0000] = 2011;
    ASSERT_EQ(Run({"identify"}), cli::kExitOk) << err.str();
    EXPECT_EQ(out.str(), "nDev0: 3\nnDev1: 2\nnDev2: 1\nnVer: 2011\nservoType: ORVA-DR Servo\n");
    ASSERT_EQ(Run({"--json", "identify"}), cli::kExitOk);
    EXPECT_EQ(out.str(),
              "{\"ok\":true,\"command\":\"identify\",\"nDev0\":3,\"nDev1\":2,\"nDev2\":1,"
              "\"nVer\":2011,\"servoType\":\"ORVA-DR Servo\"}\n");
}

// The drive is moved to another baud, protocol and station, so the settings file no longer reaches
// it and only the options do.
TEST_F(CliRunTest, OptionsOverTheSettingsFile) {
    drive->baudIndex = 1;
    drive->protocolIndex = 0;
    drive->station = 9;
    // The settings file's line (baud 3, RTU) no longer reaches the drive.
    EXPECT_EQ(Run({"read-regs", "0"}), cli::kExitFailed);
    ASSERT_EQ(Run({"--port", "COM1", "--baud-index", "1", "--protocol-index", "0", "--station", "9",
                   "read-regs", "0"}),
              cli::kExitOk)
        << err.str();
    EXPECT_EQ(out.str(), "3203\n");
    // Only frames not marked RTU are checked for station 9.
    for (const auto& h : drive->heard()) {
        if (!h.rtu) {
            EXPECT_EQ(h.station, 9);
        }
    }
}

TEST_F(CliRunTest, FailureExitsOneWithTheReport) {
    drive->silent = true;
    // With no answer, stdout stays empty and the link's report goes to stderr.
    EXPECT_EQ(Run({"read-regs", "0"}), cli::kExitFailed);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "#CErr212 .0007\nComm port no response !\n");
    // In JSON mode the failure is printed on stdout as an ok:false object.
    EXPECT_EQ(Run({"--json", "identify"}), cli::kExitFailed);
    EXPECT_EQ(out.str().rfind(
                  "{\"ok\":false,\"command\":\"identify\",\"error\":\"Read Version Error!", 0),
              0u)
        << out.str();
    // The link refuses a count it cannot carry before sending anything.
    drive->silent = false;
    const int before = drive->framesWritten();
    // Eleven registers are refused by the link, and framesWritten staying equal shows nothing was
    // sent.
    EXPECT_EQ(Run({"read-regs", "0", "11"}), cli::kExitFailed);
    EXPECT_NE(err.str().find("Read Exceeds MAX Data no. !\n"), std::string::npos) << err.str();
    EXPECT_EQ(drive->framesWritten(), before);
}

TEST_F(CliRunTest, AutoDetectPrintsWhatItFound) {
    // Autodetect starts from the settings file's baud 1 and protocol 0 and must find the drive at
    // baud 2, protocol 1.
    WriteSettings("[Comm]\r\nPort=0\r\nSta=1\r\nBaud=1\r\nProtocol=0\r\n");
    drive->baudIndex = 2;
    drive->protocolIndex = 1;
    drive->regs[0x0300] = 5;
    ASSERT_EQ(Run({"autodetect"}), cli::kExitOk) << err.str();
    EXPECT_EQ(out.str(), "station: 5\nbaudIndex: 2\nprotocolIndex: 1\n");
    ASSERT_EQ(Run({"--json", "autodetect"}), cli::kExitOk) << err.str();
    EXPECT_EQ(out.str(),
              "{\"ok\":true,\"command\":\"autodetect\",\"station\":5,\"baudIndex\":2,"
              "\"protocolIndex\":1}\n");
}

TEST_F(CliRunTest, TraceShowsEveryFrameWithATimeStamp) {
    WriteSettings("[Comm]\r\nPort=0\r\nSta=1\r\nBaud=1\r\nProtocol=0\r\n");
    drive->baudIndex = 1;
    drive->protocolIndex = 0;
    drive->station = 1;
    // One register read gives exactly two trace lines on stderr, TX then RX, and nothing else.
    ASSERT_EQ(Run({"--trace", "read-regs", "0"}), cli::kExitOk) << err.str();
    std::istringstream lines(err.str());
    std::string tx, rx, extra;
    ASSERT_TRUE(std::getline(lines, tx));
    ASSERT_TRUE(std::getline(lines, rx));
    EXPECT_FALSE(std::getline(lines, extra));
    // "HH:MM:SS.mmm TX <frame>"
    ASSERT_GE(tx.size(), 13u);
    EXPECT_EQ(tx[2], ':');
    EXPECT_EQ(tx[8], '.');
    EXPECT_EQ(tx.substr(12), " TX :010300000001FB\\CR\\LF");
    EXPECT_EQ(rx.substr(12), " RX :0103020C836B\\CR\\LF");

    // With protocol 6 the frames are traced as spaced hex bytes instead of ASCII text.
    WriteSettings("[Comm]\r\nPort=0\r\nSta=1\r\nBaud=1\r\nProtocol=6\r\n");
    drive->protocolIndex = 6;
    ASSERT_EQ(Run({"--trace", "read-regs", "0"}), cli::kExitOk) << err.str();
    EXPECT_NE(err.str().find(" TX 01 03 00 00 00 01 84 0A \n"), std::string::npos) << err.str();
}

// A device path given as --port becomes COM index 0 (the file's Port=0) in memory only; the saved
// file keeps no path.
TEST_F(CliRunTest, PortPathIsMappedToTheComIndexInMemoryOnly) {
    ASSERT_EQ(Run({"--port", "/dev/pts/77", "read-regs", "0"}), cli::kExitOk) << err.str();
    EXPECT_EQ(ComDevicePath(0), "/dev/pts/77");
    std::ifstream in(home / "ORVA_SOFT.ini", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str().find("pts"), std::string::npos);
}

}  // namespace
}  // namespace orva::testing
