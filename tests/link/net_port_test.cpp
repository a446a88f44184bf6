// The drive link through the network port, against the virtual drive's device server and
// gateway in this process (the drive on a pty, the server in front of it): every service
// carries the link's exchanges, and the connection's failures reach the link as they should.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/Settings.h"
#include "base/State.h"
#include "link/NetSerialPort.h"
#include "link/Orva_com.h"
#include "vdrive/Faults.h"
#include "vdrive/NetServer.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {
namespace {

// A drive on a pty with a network service in front of it.
class NetDrive {
  public:
    NetDrive(NetService service, int baudIndex, int protocolIndex, WireOptions wire = {}) {
        DriveOptions o;
        o.family = "B";
        o.baudIndex = baudIndex;
        o.protocolIndex = protocolIndex;
        drive_ = std::make_shared<VirtualDrive>(o);
        pty_ = std::make_unique<PtyTransport>(endpointOf(drive_), std::move(wire));
        std::string error;
        EXPECT_TRUE(pty_->start(error)) << error;
        NetServerOptions so;
        so.service = service;
        so.lineDevice = pty_->devicePath();
        so.line = drive_->line();
        so.rtu = protocolIndex >= 6;
        server_ = std::make_unique<NetServer>(so);
        EXPECT_TRUE(server_->start(0, error)) << error;
    }
    std::string endpoint() const { return server_->endpoint(); }
    VirtualDrive& drive() { return *drive_; }

  private:
    std::shared_ptr<VirtualDrive> drive_;
    std::unique_ptr<PtyTransport> pty_;
    std::unique_ptr<NetServer> server_;
};

// COM1 of the settings names the endpoint; the link opens it like any port.
bool Open(CORVA_COMM& comm, const std::string& endpoint, int baud, int protocol) {
    SetComDevicePath(0, endpoint);
    return comm.OpenPort(0, baud, protocol);
}

class NetLink : public ::testing::Test {
  protected:
    void SetUp() override { SetNetLatencyMs(kDefaultNetLatencyMs); }
    void TearDown() override { SetNetLatencyMs(kDefaultNetLatencyMs); }
};

TEST_F(NetLink, EachServiceCarriesTheLinksExchanges) {
    struct Case {
        NetService service;
        int protocol;
    };
    const Case cases[] = {
        {NetService::Tcp,       0},
        {NetService::Tcp,       7},
        {NetService::Rfc2217,   4},
        {NetService::ModbusTcp, 0},
        {NetService::ModbusTcp, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "service " << static_cast<int>(c.service) << ", protocol " << c.protocol);
        NetDrive d(c.service, 2, c.protocol);
        CORVA_COMM comm;
        ASSERT_TRUE(Open(comm, d.endpoint(), 2, c.protocol)) << ErrMsg.get();
        int16_t v = 0;
        ASSERT_TRUE(comm.ReadRegs(1, 0x0000, &v, 1)) << ErrMsg.get();
        EXPECT_EQ(v, d.drive().firmware());
        DEV_INF inf;
        ASSERT_TRUE(comm.ReadDevInf(1, inf)) << ErrMsg.get();
        EXPECT_EQ(inf.nDev1, 2);
        uint16_t conf[16] = {};
        EXPECT_TRUE(comm.ReadParaConf(1, 0x0109, conf, 16)) << ErrMsg.get();
        const uint16_t values[] = {11, 22};
        ASSERT_TRUE(comm.WriteRegs(1, 0x0109, values, 2)) << ErrMsg.get();
        int16_t got[2] = {};
        ASSERT_TRUE(comm.ReadRegs(1, 0x0109, got, 2)) << ErrMsg.get();
        EXPECT_EQ(got[1], 22);
        // The drive's refusal passes through unchanged.
        EXPECT_FALSE(comm.WriteReg(1, 0x0000, 1));
        EXPECT_EQ(comm.nLastExc, 6);
        // Another station gets no answer, and the link says so as on a serial line.
        comm.SetReadRetryCount(0);
        EXPECT_FALSE(comm.ReadRegs(9, 0x0000, &v, 1));
        EXPECT_EQ(CommErrCode.get(), ".0007");
        EXPECT_FALSE(comm.DeviceGone());
        comm.ClosePort();
    }
}

TEST_F(NetLink, OnlyRfc2217SetsTheFarLine) {
    // The drive runs at 19200 baud; the program asks for 9600. A raw device server keeps its
    // own line, so the drive still hears; over RFC 2217 the far line follows the program.
    struct Case {
        NetService service;
        bool heard;
    };
    for (const Case c : {
             Case{NetService::Tcp,     true },
             Case{NetService::Rfc2217, false}
    }) {
        NetDrive d(c.service, 2, 0);
        CORVA_COMM comm;
        ASSERT_TRUE(Open(comm, d.endpoint(), 1, 0)) << ErrMsg.get();
        comm.SetReadRetryCount(0);
        int16_t v = 0;
        EXPECT_EQ(comm.ReadRegs(1, 0x0000, &v, 1), c.heard) << static_cast<int>(c.service);
        if (!c.heard) {
            ASSERT_TRUE(comm.ConfigurePort(2, 0)) << ErrMsg.get();
            EXPECT_TRUE(comm.ReadRegs(1, 0x0000, &v, 1)) << ErrMsg.get();
        }
    }
}

TEST_F(NetLink, RefusedConnectionSaysWhatToCheck) {
    // A port nobody listens on: bound, then closed.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    CORVA_COMM comm;
    EXPECT_FALSE(Open(comm, "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 1, 0));
    EXPECT_NE(ErrMsg.get().find("connection refused"), std::string::npos) << ErrMsg.get();
    EXPECT_NE(ErrMsg.get().find("Com port open Failed"), std::string::npos) << ErrMsg.get();
    // A text that is no endpoint is refused with the forms that are.
    EXPECT_FALSE(Open(comm, "tcp://127.0.0.1", 1, 0));
    EXPECT_NE(ErrMsg.get().find("the port is missing"), std::string::npos) << ErrMsg.get();
}

TEST_F(NetLink, OneOwnerPerEndpoint) {
    NetDrive d(NetService::Tcp, 1, 0);
    NetSerialPort first(std::chrono::milliseconds(0)), second(std::chrono::milliseconds(0));
    ASSERT_TRUE(first.open(d.endpoint())) << first.lastError().text;
    EXPECT_FALSE(second.open(d.endpoint()));
    EXPECT_EQ(second.lastError().code, EBUSY);
    EXPECT_NE(second.lastError().text.find("in use by another program"), std::string::npos);
    first.close();
    EXPECT_TRUE(second.open(d.endpoint())) << second.lastError().text;
}

TEST_F(NetLink, ServerClosingMidConversationIsAVanishedDevice) {
    for (const NetService service : {NetService::Tcp, NetService::ModbusTcp}) {
        SCOPED_TRACE(static_cast<int>(service));
        WireOptions w;
        FaultSpec f;
        f.vanishAfter = 5;
        w.faults = std::make_shared<FaultInjector>(f);
        NetDrive d(service, 2, 0, w);
        CORVA_COMM comm;
        ASSERT_TRUE(Open(comm, d.endpoint(), 2, 0)) << ErrMsg.get();
        int16_t v = 0;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(comm.ReadRegs(1, 0x0000, &v, 1)) << i;
        // The line hangs up a moment after the fifth answer has been read; requests sent
        // before that may still be answered. (The guard only keeps a broken build from
        // looping for ever.)
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (comm.ReadRegs(1, 0x0000, &v, 1) && std::chrono::steady_clock::now() < guard) {
        }
        EXPECT_TRUE(comm.DeviceGone());
        EXPECT_NE(ErrMsg.get().find("The connection to 127.0.0.1:"), std::string::npos)
            << ErrMsg.get();
        EXPECT_NE(ErrMsg.get().find("was lost"), std::string::npos) << ErrMsg.get();
        // Nothing more comes from this connection.
        EXPECT_FALSE(comm.WriteReg(1, 0x0109, 1));
        EXPECT_TRUE(comm.DeviceGone());
    }
}

TEST_F(NetLink, ASilentDriveIsNoAnswerNotALostConnection) {
    WireOptions w;
    FaultSpec f;
    f.silentAfter = 2;
    w.faults = std::make_shared<FaultInjector>(f);
    NetDrive d(NetService::Tcp, 2, 0, w);
    CORVA_COMM comm;
    ASSERT_TRUE(Open(comm, d.endpoint(), 2, 0)) << ErrMsg.get();
    int16_t v = 0;
    ASSERT_TRUE(comm.ReadRegs(1, 0x0000, &v, 1));
    ASSERT_TRUE(comm.ReadRegs(1, 0x0000, &v, 1));
    EXPECT_FALSE(comm.ReadRegs(1, 0x0000, &v, 1));
    EXPECT_EQ(CommErrCode.get(), ".0007");
    EXPECT_FALSE(comm.DeviceGone());
}

TEST_F(NetLink, TheAllowanceDecidesWhetherASlowAnswerCounts) {
    // Answers 800 ms late. At 9600 baud the link waits 4 x 120 ms for a reply: too short
    // without an allowance, long enough with 300 ms added to each wait.
    struct Case {
        int allowanceMs;
        bool ok;
    };
    for (const Case c : {
             Case{0,   false},
             Case{300, true }
    }) {
        SetNetLatencyMs(c.allowanceMs);
        WireOptions w;
        w.turnaround = std::chrono::milliseconds(800);
        NetDrive d(NetService::Tcp, 1, 0, w);
        CORVA_COMM comm;
        ASSERT_TRUE(Open(comm, d.endpoint(), 1, 0)) << ErrMsg.get();
        comm.SetRetryCount(1);
        int16_t v = 0;
        EXPECT_EQ(comm.ReadRegs(1, 0x0000, &v, 1), c.ok) << c.allowanceMs << ": " << ErrMsg.get();
        EXPECT_FALSE(comm.DeviceGone());
    }
}

}  // namespace
}  // namespace orva::vdrive
