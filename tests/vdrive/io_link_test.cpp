// The drive link over the in-process port: the link's own exchanges against the drive model,
// each protocol setting told apart, faults met by the link's retries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/Settings.h"
#include "base/State.h"
#include "link/Identify.h"
#include "link/LinkTables.h"
#include "link/Orva_com.h"
#include "vdrive/Faults.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {
namespace {

std::shared_ptr<VirtualDrive> MakeDrive(int baudIndex, int protocolIndex) {
    DriveOptions o;
    o.family = "B";
    o.baudIndex = baudIndex;
    o.protocolIndex = protocolIndex;
    return std::make_shared<VirtualDrive>(o);
}

TEST(LinkInProcess, EachProtocolSettingIsHeardOnlyByItself) {
    // In-process the drive checks data bits and parity too, so all nine settings differ.
    // 115200 baud: the shortest timeouts of the table.
    for (int drive = 0; drive < 9; ++drive) {
        auto d = MakeDrive(5, drive);
        CORVA_COMM comm(InProcessPortFactory(endpointOf(d)));
        for (int program = 0; program < 9; ++program) {
            ASSERT_TRUE(comm.OpenPort(0, 5, program)) << ErrMsg.get();
            comm.SetReadRetryCount(0);
            int16_t v = 0;
            EXPECT_EQ(comm.ReadRegs(1, 0x0000, &v, 1), drive == program)
                << "drive " << drive << ", program " << program << ": " << ErrMsg.get();
            if (drive == program) {
                EXPECT_EQ(v, d->firmware());
            }
            comm.ClosePort();
        }
    }
}

TEST(LinkInProcess, ExchangesAndExceptionsReachTheLink) {
    auto d = MakeDrive(1, 7);
    CORVA_COMM comm(InProcessPortFactory(endpointOf(d)));
    ASSERT_TRUE(comm.OpenPort(0, 1, 7)) << ErrMsg.get();
    const uint16_t values[] = {10, 20, 30};
    ASSERT_TRUE(comm.WriteRegs(1, 0x0109, values, 3)) << ErrMsg.get();
    int16_t got[3] = {};
    ASSERT_TRUE(comm.ReadRegs(1, 0x0109, got, 3)) << ErrMsg.get();
    EXPECT_EQ(got[2], 30);
    EXPECT_FALSE(comm.WriteReg(1, 0x0000, 1));
    EXPECT_EQ(comm.nLastExc, 6);
    EXPECT_EQ(CommErrCode.get(), ".0016");
    EXPECT_FALSE(comm.ReadRegs(1, 0x0F00, got, 1));
    EXPECT_EQ(LastReadExc.load(), 1);

    // A new baud rate answers at the old one, then only the new one is heard.
    ASSERT_TRUE(comm.WriteReg(1, 0x0301, 3)) << ErrMsg.get();
    comm.SetReadRetryCount(0);
    EXPECT_FALSE(comm.ReadRegs(1, 0x0000, got, 1));
    EXPECT_EQ(CommErrCode.get(), ".0007");
    ASSERT_TRUE(comm.ConfigurePort(3, 7)) << ErrMsg.get();
    EXPECT_TRUE(comm.ReadRegs(1, 0x0000, got, 1)) << ErrMsg.get();
}

TEST(LinkInProcess, RetriesMeetSeededFaultsTheSameWayEveryRun) {
    auto run = [] {
        auto d = MakeDrive(5, 6);
        WireOptions w;
        w.faults = std::make_shared<FaultInjector>(FaultSpec{0.2, 0.1, 0.1, 0, 2024});
        CORVA_COMM comm(InProcessPortFactory(endpointOf(d), w));
        EXPECT_TRUE(comm.OpenPort(0, 5, 6)) << ErrMsg.get();
        comm.SetRetryCount(3);
        std::vector<int> attempts;
        for (int i = 0; i < 40; ++i) {
            int16_t v = 0;
            const bool ok = comm.ReadRegs(1, 0x0000, &v, 1);
            attempts.push_back(ok ? comm.nRetry.load() : -1);
        }
        return attempts;
    };
    const std::vector<int> first = run();
    EXPECT_EQ(first, run());
    int retried = 0, clean = 0;
    for (int a : first) {
        retried += a > 1;
        clean += a == 1;
    }
    EXPECT_GT(retried, 3) << "faults were met and retried";
    EXPECT_GT(clean, 20);
}

// The link to an ORVA-B at 115200 RTU whose line meets `spec`, its port open, after one
// answered read.
std::unique_ptr<CORVA_COMM> LinkWithFaults(const FaultSpec& spec) {
    WireOptions w;
    w.faults = std::make_shared<FaultInjector>(spec);
    auto comm = std::make_unique<CORVA_COMM>(InProcessPortFactory(endpointOf(MakeDrive(5, 6)), w));
    EXPECT_TRUE(comm->OpenPort(0, 5, 6)) << ErrMsg.get();
    int16_t v = 0;
    EXPECT_TRUE(comm->ReadRegs(1, 0x0000, &v, 1)) << ErrMsg.get();
    return comm;
}

TEST(LinkInProcess, AVanishedDeviceEndsTheExchangeAtOnceAndIsNotRetried) {
    FaultSpec spec;
    spec.vanishAfter = 2;
    auto comm = LinkWithFaults(spec);
    comm->SetRetryCount(5);
    int16_t v = 0;
    ASSERT_TRUE(comm->ReadRegs(1, 0x0000, &v, 1)) << ErrMsg.get();
    EXPECT_FALSE(comm->DeviceGone());
    EXPECT_FALSE(comm->ReadRegs(1, 0x0000, &v, 1));
    EXPECT_TRUE(comm->DeviceGone());
    EXPECT_EQ(comm->nRetry.load(), 1) << "a vanished device is not asked again";
    EXPECT_NE(ErrMsg.get().find("has gone away"), std::string::npos) << ErrMsg.get();
    comm->ClosePort();
    EXPECT_FALSE(comm->OpenPort(0, 5, 6)) << "the device node went with it";
}

TEST(LinkInProcess, AutoDetectionEndsAtOnceOnAVanishedDevice) {
    FaultSpec spec;
    spec.vanishAfter = 1;
    auto comm = LinkWithFaults(spec);
    // The device goes while the port is open (its node with it); the search then starts.
    int station = 1, protocol = 6, baud = 5;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(comm->AutoDetect(0, station, protocol, baud));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(ErrMsg.get().find("does not exist"), std::string::npos) << ErrMsg.get();
    EXPECT_FALSE(comm->bOpened.load()) << "the port is left free";
}

// A drive at 115200 ASCII 7,N,2 (baud 5, protocol 0: the search's 6th probe) searched for from
// other settings, lost in the middle of the search.
struct LostInSearchCase {
    const char* name;
    FaultSpec spec;
    int startBaud, startProtocol;  // the settings in force when the search starts
    int vanishAtProbe;             // the device vanishes as this probe starts (-1: it does not)
    const char* why;               // in the report
};

TEST(LinkInProcess, AutoDetectionEndsSoonWhenTheDriveIsLostInTheMiddle) {
    FaultSpec silentInAnswer;  // its first answer breaks off; from then on it says nothing
    silentInAnswer.truncate = 1;
    silentInAnswer.silentAfter = 1;
    const LostInSearchCase cases[] = {
        {"vanishes at probe 3",                                 {},             1, 0, 3,  "does not exist"},
        {"falls silent in its answer to the search",            silentInAnswer, 1, 0, -1,
         "and then stopped answering"                                                                     },
        {"falls silent in its answer at the settings in force", silentInAnswer, 5, 0, -1,
         "and then stopped answering"                                                                     },
    };
    for (const LostInSearchCase& c : cases) {
        WireOptions w;
        w.faults = std::make_shared<FaultInjector>(c.spec);
        CORVA_COMM comm(InProcessPortFactory(endpointOf(MakeDrive(5, 0)), w));
        // The fault's moment: the device vanishing, or the start of the probe it answers in
        // part (its last answer).
        auto fault = std::chrono::steady_clock::now();
        int probes = 0;
        DetectTarget target;
        target.target = std::make_shared<MessageTarget>([&](const WindowMessage& m) {
            if (m.wParam != kDetectProbing) return;
            const int baud = int(m.lParam >> 8 & 0xFF), protocol = int(m.lParam & 0xFF);
            if (++probes == c.vanishAtProbe) {
                fault = std::chrono::steady_clock::now();
                w.faults->vanishAt(Clock::now());
            }
            if (c.vanishAtProbe < 0 && baud == 5 && protocol == 0)
                fault = std::chrono::steady_clock::now();
        });
        comm.pNotify = &target;
        comm.bNotify = true;
        int station = 1, protocol = c.startProtocol, baud = c.startBaud;
        EXPECT_FALSE(comm.AutoDetect(0, station, protocol, baud)) << c.name;
        const auto took = std::chrono::steady_clock::now() - fault;
        EXPECT_LT(took, std::chrono::seconds(1)) << c.name;
        std::printf("%s: ended %.3f s after the fault, %d probes\n", c.name,
                    std::chrono::duration<double>(took).count(), probes);
        EXPECT_NE(ErrMsg.get().find(c.why), std::string::npos) << c.name << ": " << ErrMsg.get();
        EXPECT_NE(ErrMsg.get().find("Auto Detection Baud/Protocol Failed !"), std::string::npos)
            << c.name;
        EXPECT_LT(probes, 54) << c.name << ": the search did not run its course";
        EXPECT_FALSE(comm.bOpened.load()) << c.name << ": the port is left free";
    }
}

TEST(LinkInProcess, ASilentDeviceIsRetriedAndTimesOutWithoutCallingItGone) {
    FaultSpec spec;
    spec.silentAfter = 1;
    auto comm = LinkWithFaults(spec);
    comm->SetRetryCount(2);
    int16_t v = 0;
    EXPECT_FALSE(comm->ReadRegs(1, 0x0000, &v, 1));
    EXPECT_FALSE(comm->DeviceGone());
    EXPECT_EQ(comm->nRetry.load(), 2);
}

TEST(LinkOverPty, ProtocolsAreToldApartByStopBitsAndFraming) {
    // The real serial port against the drive on a pty: the line shows baud rate and stop
    // bits, the drive decodes only its own framing. The port is reconfigured in place, as
    // auto-detection does, from one protocol to the next.
    constexpr int kPort = 201;
    for (int drive : {0, 1, 6, 7}) {
        auto d = MakeDrive(5, drive);
        PtyTransport pty(endpointOf(d), {});
        std::string error;
        ASSERT_TRUE(pty.start(error)) << error;
        SetComDevicePath(kPort, pty.devicePath());
        CORVA_COMM comm;
        ASSERT_TRUE(comm.OpenPort(kPort, 5, 0)) << ErrMsg.get();
        for (int program = 0; program < 9; ++program) {
            // Linux refuses (EINVAL) a tcsetattr on a pty that asks only for what a pty cannot
            // keep (7 data bits, parity), and the port reports that as a failure; going
            // through another baud rate first makes every step change something it keeps.
            ASSERT_TRUE(comm.ConfigurePort(4, program)) << program << ": " << ErrMsg.get();
            ASSERT_TRUE(comm.ConfigurePort(5, program)) << program << ": " << ErrMsg.get();
            comm.SetReadRetryCount(0);
            const bool heard =
                ProtocolTableRow(program).stopBits == ProtocolTableRow(drive).stopBits &&
                IsRtuProtocol(program) == IsRtuProtocol(drive);
            int16_t v = 0;
            EXPECT_EQ(comm.ReadRegs(1, 0x0000, &v, 1), heard)
                << "drive " << drive << ", program " << program << ": " << ErrMsg.get();
        }
        comm.ClosePort();
    }
}

}  // namespace
}  // namespace orva::vdrive
