// orva-cli against orva-vdrive on a pseudo-terminal: the real serial port, the programs as
// users run them.
#include <gtest/gtest.h>

#include "support/Programs.h"

namespace {

using namespace orva::test;

TEST(CliOnPty, IdentifyReadAndWriteThroughTheDevicePath) {
    TempDir home;
    Vdrive drive({"--family", "B", "--station", "7", "--baud-index", "2", "--protocol-index", "4"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    // Link settings from the settings file, the device from the command line.
    std::ofstream(home.path / "ORVA_SOFT.ini")
        << "[Comm]\r\nPort=3\r\nSta=7\r\nBaud=2\r\nProtocol=4\r\n";

    CliResult r = RunCli(home.path, {"--port", dev, "identify"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nDev0: 3\nnDev1: 2\nnDev2: 0\nnVer: 1025\nservoType: ORVA-B Servo\n");

    r = RunCli(home.path, {"--port", dev, "--json", "--trace", "write-reg", "P1-09", "1234"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"ok\":true,\"command\":\"write-reg\",\"address\":265}\n");
    EXPECT_NE(r.err.find(" TX :070601090"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" RX :070601090"), std::string::npos) << r.err;

    r = RunCli(home.path, {"--port", dev, "read-regs", "0x0109"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1234\n");

    // The settings file is left as it was: the device path was for this run only.
    std::ifstream in(home.path / "ORVA_SOFT.ini");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str().find("pts"), std::string::npos);

    // A COM name opens the device the settings file gives it.
    std::ofstream(home.path / "ORVA_SOFT.ini")
        << "[Comm]\r\nPort=0\r\nSta=7\r\nBaud=2\r\nProtocol=4\r\n[Ports]\r\nCOM4=" << dev << "\r\n";
    r = RunCli(home.path, {"--port", "COM4", "read-regs", "P0-00"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1025\n");

    // A wrong station gets no answer: the link's report, exit status 1.
    r = RunCli(home.path, {"--port", dev, "--station", "8", "read-regs", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "#CErr211 .0007\nComm port no response !\n");
    EXPECT_EQ(r.out, "");
}

TEST(CliOnPty, MissingDeviceFailsWithTheOpenError) {
    TempDir home;
    const CliResult r =
        RunCli(home.path, {"--port", (home.path / "no-such-tty").string(), "identify"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("#CErr100 .0000\nCom port open Failed !"), std::string::npos) << r.err;
}

TEST(CliOnPty, UsageErrorExitsTwo) {
    TempDir home;
    const CliResult r = RunCli(home.path, {"read-regs", "P2-xx"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: orva-cli"), std::string::npos);
}

}  // namespace
