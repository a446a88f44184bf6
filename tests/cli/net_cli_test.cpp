// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli with --port set to a network endpoint: orva-vdrive's device server, a COM name
// mapped to an endpoint, socat as a device server we did not write, and a server that closes
// the connection in the middle of a parameter read.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/Programs.h"

namespace {

using namespace orva::test;

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(s);
    EXPECT_TRUE(bound);
    return ntohs(a.sin_port);
}

void WriteIni(const fs::path& home, const std::string& extra = {}) {
    std::ofstream(home / "ORVA_SOFT.ini") << "[Comm]\r\nPort=0\r\nSta=1\r\nBaud=2\r\nProtocol=7\r\n"
                                          << extra;
}

const char* const kIdentityB =
    "nDev0: 3\nnDev1: 2\nnDev2: 0\nnVer: 1025\nservoType: ORVA-B Servo\n";

TEST(CliOnNetwork, TcpAndModbusTcpEndpointsAndAComNameMappedToOne) {
    TempDir home;
    WriteIni(home.path);
    Vdrive drive({"--family", "B", "--baud-index", "2", "--protocol-index", "7", "--tcp", "0",
                  "--modbus-tcp", "0"});
    ASSERT_FALSE(drive.device().empty());
    const std::string tcp = drive.listening();
    const std::string mbtcp = drive.listening();
    ASSERT_EQ(tcp.rfind("tcp://127.0.0.1:", 0), 0u) << tcp;
    ASSERT_EQ(mbtcp.rfind("modbus-tcp://127.0.0.1:", 0), 0u) << mbtcp;

    for (const std::string& endpoint : {tcp, mbtcp}) {
        CliResult r = RunCli(home.path, {"--port", endpoint, "identify"});
        ASSERT_EQ(r.status, 0) << endpoint << ": " << r.err;
        EXPECT_EQ(r.out, kIdentityB);
        r = RunCli(home.path,
                   {"--port", endpoint, "--net-latency-ms", "0", "write-reg", "P1-09", "321"});
        ASSERT_EQ(r.status, 0) << r.err;
        r = RunCli(home.path, {"--port", endpoint, "read-regs", "P1-09"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "321\n");
    }

    // [Ports] maps a COM name to the endpoint.
    WriteIni(home.path, "[Ports]\r\nCOM4=" + tcp + "\r\n");
    const CliResult r = RunCli(home.path, {"--port", "COM4", "read-regs", "P0-00"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1025\n");
}

TEST(CliOnNetwork, BadEndpointIsAUsageErrorAndARefusedOneSaysSo) {
    TempDir home;
    WriteIni(home.path);
    CliResult r = RunCli(home.path, {"--port", "tcp://127.0.0.1", "identify"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the port is missing"), std::string::npos) << r.err;
    r = RunCli(home.path, {"--net-latency-ms", "-1", "identify"});
    EXPECT_EQ(r.status, 2);

    r = RunCli(home.path, {"--port", "tcp://127.0.0.1:" + std::to_string(FreePort()), "identify"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("connection refused"), std::string::npos) << r.err;
}

TEST(CliOnNetwork, DriveBehindSocatInRawTcpMode) {
    TempDir home;
    WriteIni(home.path);
    Vdrive drive({"--family", "B", "--baud-index", "2", "--protocol-index", "7"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const int port = FreePort();
    ChildProcess::Options o;
    o.pipeOut = false;
    o.pipeErr = true;
    // One client at a time, as a device server's port (a lingering child would read the
    // drive's answers meant for the next one); the pty keeps the drive's own line settings.
    ChildProcess socat(
        {"/usr/bin/socat", "-d", "-d", "-t", "0.05",
         "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork,max-children=1",
         "FILE:" + dev},
        o);
    ASSERT_TRUE(socat.started()) << "socat is missing: install the Debian package socat";
    std::string line;
    bool listening = false;
    while (!listening && socat.readLine(socat.err(), line, std::chrono::seconds(20)))
        listening = line.find("listening on") != std::string::npos;
    ASSERT_TRUE(listening) << line;

    // A whole parameter read (the port is opened twice: identification, then the read).
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(port);
    const fs::path par = home.path / "b.par";
    const CliResult r =
        RunCli(home.path, {"--port", endpoint, "params", "read", "--out", par.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Read from Driver OK !"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(par));
}

TEST(CliOnNetwork, DriveBehindPyserialsRfc2217PortManager) {
    TempDir home;
    // 8,N,2 RTU at 19200: the program's line reaches the pty through the Telnet option (a pty
    // keeps baud rate and stop bits, which the drive checks).
    std::ofstream(home.path / "ORVA_SOFT.ini")
        << "[Comm]\r\nPort=0\r\nSta=1\r\nBaud=2\r\nProtocol=6\r\n";
    Vdrive drive({"--family", "B", "--baud-index", "2", "--protocol-index", "6"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    ChildProcess bridge({"/usr/bin/python3", NET_RFC2217_BRIDGE, dev});
    ASSERT_TRUE(bridge.started());
    std::string line;
    ASSERT_TRUE(bridge.readLine(bridge.out(), line, std::chrono::seconds(20)))
        << "the bridge did not start (a missing module and its package are named above)";
    ASSERT_EQ(line.rfind("listening ", 0), 0u) << line;
    const std::string endpoint = "rfc2217://127.0.0.1:" + line.substr(10);

    CliResult r = RunCli(home.path, {"--port", endpoint, "identify"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kIdentityB);
    // At another baud rate the far line follows, and the drive hears nothing.
    r = RunCli(home.path,
               {"--port", endpoint, "--baud-index", "1", "--retries", "1", "read-regs", "P0-00"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no response"), std::string::npos) << r.err;
    r = RunCli(home.path, {"--port", endpoint, "read-regs", "P0-00"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1025\n");
}

TEST(CliOnNetwork, ServerClosingMidReadAllFailsAndWritesNoFile) {
    TempDir home;
    WriteIni(home.path);
    Vdrive drive({"--family", "B", "--baud-index", "2", "--protocol-index", "7", "--tcp", "0",
                  "--faults", "vanish-after=60"});
    ASSERT_FALSE(drive.device().empty());
    const std::string tcp = drive.listening();
    ASSERT_FALSE(tcp.empty());
    const fs::path out = home.path / "b.par";
    const CliResult r = RunCli(home.path, {"--port", tcp, "params", "read", "--out", out.string()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("was lost"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
