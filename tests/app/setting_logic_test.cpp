// The settings window's logic without the window: the search through the background thread
// as the window sees it, and the OK rules the window tests do not reach.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/SettingLogic.h"
#include "base/IniFile.h"
#include "base/MessageTarget.h"
#include "base/State.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/Thdbackground.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

// Each test gets its own temporary home, a closed link and a cleared stop flag, so a port or stop
// request left by an earlier test does not leak into the next one.
class SettingLogic : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.open());
        gComm.ClosePort();
        gComm.SetRetryCount(1);
        // Cleared here so that a stop request raised by an earlier test's second press does not
        // carry over into this test's search.
        AutoDetectStopRequest = false;
    }
    // The test line is released after every test, whether the test passed or not.
    void TearDown() override { test::ReleaseTestLine(); }
    // Builds a virtual family-B drive at the given station, baud index and protocol index, and
    // routes every port gComm opens to it in-process. The program's own link settings are then
    // reset to port 0, station 1, baud index 1 and protocol 0, so in the search test (station 23,
    // baud 4, protocol 1) they differ from the drive's and the search has to find them.
    void Attach(int station, int baud, int protocol) {
        vdrive::DriveOptions o;
        o.family = "B";
        o.station = station;
        o.baudIndex = baud;
        o.protocolIndex = protocol;
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
        ComPort = 0;
        ComStat = 1;
        ComBaud = 1;
        ComPtrtl = 0;
    }
    // Hands the search's messages to the logic until it reports the end.
    SettingAutoDetect::Update RunToEnd(SettingAutoDetect& detect, MessageQueue& q,
                                       int stopAfterProbes = -1) {
        // probes counts the messages that did not end the search. With the default of -1 the count
        // (1, 2, 3, ...) never equals it, so no stop is pressed. With 3, the second press comes
        // right after the third such message.
        int probes = 0;
        for (;;) {
            // Waits up to 120 s for each message. An empty result means the search went quiet,
            // which fails the test and returns a default Update.
            auto m = q.take(120s);
            if (!m) {
                ADD_FAILURE() << "no message from the search";
                return {};
            }
            // Each message is passed to handle() as its wParam/lParam pair. The Update it returns
            // carries the texts, indexes and flags the window would show.
            SettingAutoDetect::Update u = detect.handle(m->wParam, m->lParam);
            if (u.finished) return u;
            if (++probes == stopAfterProbes) {
                // A second press while the search runs must come back as StopRequested, not as a
                // new start.
                EXPECT_EQ(detect.press(false, 0, q.target()).action,
                          SettingAutoDetect::Press::StopRequested);
            }
        }
    }

    test::TempHome home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
};

// Against a drive at station 23, baud index 4 and protocol 1, the search must report exactly those
// and select device index 3. It must also store the identity DEV_INF{3, 2, 0, 1025}, close the
// port again and leave the background thread suspended.
TEST_F(SettingLogic, SearchFindsTheDriveAndIdentifiesIt) {
    Attach(23, 4, 1);
    MessageQueue q;
    TAppBackgroundThread thread(gComm);
    SettingAutoDetect detect(thread);
    // The first press, with the search idle, starts it, and the button then offers to stop.
    ASSERT_EQ(detect.press(false, 0, q.target()).action, SettingAutoDetect::Press::Started);
    EXPECT_TRUE(detect.running());
    EXPECT_EQ(detect.buttonText(), "Stop Auto Detect");

    const SettingAutoDetect::Update u = RunToEnd(detect, q);
    EXPECT_EQ(u.message, "Auto Detection Success !");
    EXPECT_EQ(u.stationText, "23");
    EXPECT_EQ(u.baudIndex, 4);
    EXPECT_EQ(u.protocolIndex, 1);
    EXPECT_TRUE(u.selectDevice);
    EXPECT_EQ(u.devIdx, 3);
    EXPECT_EQ(u.writeEnabled, true);
    EXPECT_EQ(u.progress, kAutoProgressMax);
    EXPECT_FALSE(detect.running());
    EXPECT_EQ(detect.buttonText(), "Start Auto Detect");
    // The found identity is written to the shared CurDevInf, not only returned in the Update.
    EXPECT_EQ(CurDevInf.get(), (DEV_INF{3, 2, 0, 1025}));
    EXPECT_FALSE(gComm.bOpened);
    EXPECT_TRUE(thread.waitSuspended(60s));
}

TEST_F(SettingLogic, SearchStopsOnTheSecondPress) {
    // Nothing answers, so only the stop can end the search early.
    gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::DriveEndpoint{
        [](std::span<const uint8_t>, vdrive::Clock::time_point) { return std::vector<uint8_t>{}; },
        [] { return LineSettings{}; }}));
    MessageQueue q;
    TAppBackgroundThread thread(gComm);
    SettingAutoDetect detect(thread);
    ASSERT_EQ(detect.press(false, 0, q.target()).action, SettingAutoDetect::Press::Started);
    // Stops after the third probe message. The final Update then carries the stop text, a status
    // line beginning with Msg H=1002, writing disabled and the drive texts cleared.
    const SettingAutoDetect::Update u = RunToEnd(detect, q, 3);
    EXPECT_EQ(u.message, "Stop Auto Detect");
    // rfind with position 0 can only match at the start, so this checks a prefix; the value after
    // L= is not fixed by this test.
    EXPECT_EQ(u.statusText.rfind("Msg H=1002, L=", 0), 0u) << u.statusText;
    EXPECT_EQ(u.writeEnabled, false);
    EXPECT_TRUE(u.clearDriveTexts);
    EXPECT_TRUE(thread.waitSuspended(60s));
    // The thread's own report of the end follows the search's.
    auto last = q.take(30s);
    ASSERT_TRUE(last);
    // The thread reports kDetectFailed with lParam 0, arriving after the logic has already seen
    // the end.
    EXPECT_EQ(last->wParam, kDetectFailed);
    EXPECT_EQ(last->lParam, 0);
}

// Off-line, with no device chosen (index -1), OK is refused with the unsupported-drive text.
TEST_F(SettingLogic, OkWithoutADeviceIsRefused) {
    SettingChoice c;
    c.onLine = false;
    c.devIdx = -1;
    const SettingResult r = ApplySettingOk(c, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Don't support this type of Drive!");
}

// The drive answers at protocol index 3 but the choice asks for 0, so the on-line check gets no
// reply. OK is refused, OnLine stays false and the port is left closed.
TEST_F(SettingLogic, OkOnLineWithoutAnAnswerIsRefused) {
    Attach(1, 1, 3);  // the drive listens at another protocol
    SettingChoice c;
    c.onLine = true;
    c.devIdx = 3;
    c.baudIndex = 1;
    c.protocolIndex = 0;
    const SettingResult r = ApplySettingOk(c, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Connecting Device Failed!");
    EXPECT_FALSE(OnLine);
    EXPECT_FALSE(gComm.bOpened);
}

// Closing the window with an all-zero identity fills in identity code 0x30001 and puts OFF Line on
// the panel through the effects hook. An identity already found, such as {3, 2, 0, 1025}, is kept
// unchanged.
TEST_F(SettingLogic, ClosingNamesAnUnidentifiedDeviceAsTheOrvaAFamily) {
    CurDevInf = DEV_INF{0, 0, 0, 0};
    std::string panel;
    SettingEffects fx;
    fx.setOnLinePanel = [&](const std::string& t) { panel = t; };
    SettingWindowClosed(fx);
    EXPECT_EQ(CurDevInf.get().identityCode(), 0x30001);
    EXPECT_EQ(panel, "OFF Line");

    CurDevInf = DEV_INF{3, 2, 0, 1025};
    SettingWindowClosed(fx);
    EXPECT_EQ(CurDevInf.get(), (DEV_INF{3, 2, 0, 1025}));
}

// Before OpenPort the timeout fields are empty, while the retry counts already show: 2 as set
// here, and 3 for reads, which this test does not set. After OpenPort(0, 0, 0) the timeouts read
// 170 and 18.
TEST(ComParFieldsTest, ShowTheLinksValuesButNoTimeoutsBeforeThePortWasSetUp) {
    CORVA_COMM comm(vdrive::InProcessPortFactory(
        vdrive::endpointOf(std::make_shared<vdrive::VirtualDrive>(vdrive::DriveOptions{}))));
    comm.SetRetryCount(2);
    ComParFields f = CurrentComParFields(comm);
    EXPECT_EQ(f.readTotalTimeoutConstant, "");
    EXPECT_EQ(f.readIntervalTimeout, "");
    EXPECT_EQ(f.retryCount, "2");
    EXPECT_EQ(f.readRetryCount, "3");

    ASSERT_TRUE(comm.OpenPort(0, 0, 0)) << ErrMsg.get();
    f = CurrentComParFields(comm);
    EXPECT_EQ(f.readTotalTimeoutConstant, "170");  // the 4800 baud row
    EXPECT_EQ(f.readIntervalTimeout, "18");
    comm.ClosePort();
}

// Message and caption keys carry the language as a suffix, .0, .1 and .2. Every listed message id,
// and every caption key of the settings and port-parameter windows, must have a non-empty text in
// the built share files. English message 203 must also name the ORVA-B drive.
TEST(SettingTexts, ShippedFilesNameEveryDeviceAndControlInEachLanguage) {
    const std::filesystem::path share = std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft";
    IniFile messages(share / "Message.ini");
    IniFile captions(share / "Caption.ini");
    ASSERT_TRUE(messages.load());
    ASSERT_TRUE(captions.load());
    for (int lang = 0; lang < 3; ++lang) {
        const std::string l = "." + std::to_string(lang);
        for (int id : {0,   1,   3,   4,   5,   6,   15,  17,  118, 119, 120,
                       121, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209})
            EXPECT_FALSE(messages.readString("Setting_F", std::to_string(id) + l, "").empty())
                << id << l;
        for (const char* name : {"Cap", "bbOK.Cap", "bbAutoDetc.Cap", "rdgpLang2.Cap"})
            EXPECT_FALSE(captions.readString("Setting_F", name + l, "").empty()) << name << l;
        for (const char* name : {"Cap", "cbManual.Cap", "bbSetTimeout.Cap"})
            EXPECT_FALSE(captions.readString("ComPar_F", name + l, "").empty()) << name << l;
    }
    EXPECT_EQ(messages.readString("Setting_F", "203.0", ""), "ORVA-B  AC Servo Drive");
}

}  // namespace
}  // namespace orva
