// Identification and auto-detection against the virtual drive, in-process.
#include <gtest/gtest.h>

#include <chrono>

#include "base/MessageTarget.h"
#include "base/State.h"
#include "link/DriveNames.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/Thdbackground.h"
#include "support/TestLine.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

// The identification functions read the global link settings (ComStat, ComBaud, ComPtrtl) and use
// gComm, so each test first resets that shared state.
class VdriveLink : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgramState();
        AutoDetectStopRequest = false;
        gComm.ClosePort();
        // Keeps a failed exchange from being retried many times over, which keeps the failure
        // tests short.
        gComm.SetRetryCount(1);
    }
    void TearDown() override { test::ReleaseTestLine(); }
    std::shared_ptr<vdrive::VirtualDrive> Attach(const vdrive::DriveOptions& o) {
        auto drive = std::make_shared<vdrive::VirtualDrive>(o);
        // From now on, every port gComm opens talks to this drive in process. The caller keeps the
        // returned pointer so the drive lives for the whole case.
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
        return drive;
    }
};

TEST_F(VdriveLink, IdentifiesEveryFamily) {
    struct Case {
        const char* family;
        int firmware;
        int protocol;
        DEV_INF want;
        const char* servoType;
    };
    // Each want holds the four DEV_INF fields compared by EXPECT_EQ below; its second field is
    // also the expected DevSubType.
    const Case cases[] = {
        // No identity function: the firmware version alone names the ORVA-A variant.
        {"AW",  3150, 0, {3, 1, 2, 3150},    "Unknown Servo Type"},
        {"A",   1008, 7, {3, 1, 0, 1008},    "ORVA-A Servo"      },
        // Firmware 3203 is a standard ORVA-A, whatever its identity's sub-type says.
        {"A",   3203, 4, {3, 1, 0, 3203},    "ORVA-A Servo"      },
        {"AB",  3210, 8, {3, 1, 4, 3210},    "ORVA-AB Servo"     },
        {"A+",  5012, 2, {3, 1, 1, 5012},    "ORVA-A+ Servo"     },
        {"B",   1025, 6, {3, 2, 0, 1025},    "ORVA-B Servo"      },
        // A keypad's P0-00 is its own version word (nVer -1 below: taken from the drive).
        {"KPA", 105,  3, {3, 0x0800, 0, -1}, "Unknown Servo Type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        vdrive::DriveOptions o;
        o.family = c.family;
        o.firmware = c.firmware;
        o.station = 17;
        o.baudIndex = 5;
        o.protocolIndex = c.protocol;
        auto drive = Attach(o);
        DEV_INF want = c.want;
        // For the keypad case, the expected version is read from the drive's register 0 rather
        // than written into the table.
        if (want.nVer < 0) want.nVer = static_cast<int16_t>(drive->reg(0x0000));
        // The link settings match the drive's station 17, baud index 5 and protocol; with other
        // settings the drive does not answer, as the next test shows.
        ComStat = 17;
        ComBaud = 5;
        ComPtrtl = c.protocol;
        DEV_INF inf;
        ASSERT_TRUE(IdentifyDriveInf(kIdentifyOpenClose, inf)) << ErrMsg.get();
        EXPECT_EQ(inf, want);
        EXPECT_EQ(ServoTypeName(inf), c.servoType);
        // kIdentifyOpenClose must leave the port closed after it is done.
        EXPECT_FALSE(gComm.bOpened);

        // Acquire mode goes through the port arbiter, which refuses while off line, so the link is
        // put on line first.
        OnLine = true;
        ASSERT_TRUE(IdentifyDrive(kIdentifyAcquire)) << ErrMsg.get();
        EXPECT_EQ(DevTypeCode, c.want.identityCode());
        EXPECT_EQ(DevSubType, c.want.nDev2);
        // Each case attaches a new drive, so the port is closed here and the next case opens a
        // fresh one.
        gComm.ClosePort();
    }
}

TEST_F(VdriveLink, WrongLineFailsIdentification) {
    vdrive::DriveOptions o;
    o.family = "B";
    o.baudIndex = 2;
    o.protocolIndex = 1;  // 7,E,1
    auto drive = Attach(o);
    ComBaud = 2;
    // The protocol index differs from the drive's, so the request reaches the drive garbled and no
    // reply comes back.
    ComPtrtl = 4;  // 8,E,1: the drive's UART hears garbage
    DEV_INF inf;
    EXPECT_FALSE(IdentifyDriveInf(kIdentifyOpenClose, inf));
    EXPECT_EQ(inf.nVer, -1);
    // rfind at position 0 checks only the start of the message, so text after the error code may
    // vary.
    EXPECT_EQ(ErrMsg.get().rfind("Read Version Error!#CErr211 .0007", 0), 0u) << ErrMsg.get();
}

TEST_F(VdriveLink, BackgroundSearchFindsADriveAtUnknownSettings) {
    vdrive::DriveOptions o;
    o.family = "B";
    o.station = 23;
    o.baudIndex = 4;
    o.protocolIndex = 1;
    auto drive = Attach(o);
    // Every setting except the port differs from the drive's, so the search has to try others
    // before it finds the drive.
    ComPort = 0;
    ComStat = 1;
    ComBaud = 1;
    ComPtrtl = 0;

    MessageQueue q;
    TAppBackgroundThread thread(gComm);
    DetectTarget t;
    t.target = q.target();
    ASSERT_TRUE(thread.StartAutoDetect(t));
    int probes = 0;
    for (;;) {
        // An empty result means no message arrived within 120 seconds; probing messages are
        // counted, and anything other than kDetectFound ends the test.
        auto m = q.take(120s);
        ASSERT_TRUE(m) << "no message from the search";
        if (m->wParam == kDetectProbing) {
            ++probes;
            continue;
        }
        ASSERT_EQ(m->wParam, kDetectFound) << ErrMsg.get();
        break;
    }
    // The exact count fixes how many settings the search tries before reaching the drive's own, so
    // any change in its order or range changes this number.
    EXPECT_EQ(probes, 1 * 6 + 4 + 1);
    EXPECT_EQ(ComStat, 23);  // P3-00 of the drive
    EXPECT_EQ(ComBaud, 4);
    EXPECT_EQ(ComPtrtl, 1);
    // The search thread must be suspended before the identification below uses the same gComm.
    ASSERT_TRUE(thread.waitSuspended(60s));

    // What the settings window does next: identify with the settings found.
    DEV_INF inf;
    ASSERT_TRUE(IdentifyDriveInf(kIdentifyOpenClose, inf)) << ErrMsg.get();
    EXPECT_EQ(inf, (DEV_INF{3, 2, 0, 1025}));
}

}  // namespace
}  // namespace orva
