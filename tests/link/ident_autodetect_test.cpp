// Auto-detection: the settings in force first, then 54 combinations in order, the probe
// station, the messages, stopping, failures; and the background thread that runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "base/MessageTarget.h"
#include "link/LinkTables.h"
#include "link/Thdbackground.h"
#include "link/ident_link_fixture.h"

namespace orva::testing {
namespace {

using namespace std::chrono_literals;

// Keeps the messages posted by the search, with the link's read-retry count at each post.
struct Recorder {
    // Guards both vectors, since a background search may post from another thread.
    std::mutex m;
    std::vector<WindowMessage> msgs;
    std::vector<int> readRetryAtPost;
    std::function<void(const WindowMessage&)> onMessage;
    // Each post is stored under the lock; onMessage runs only after the lock has been released.
    MessageTargetPtr target = std::make_shared<MessageTarget>([this](WindowMessage w) {
        {
            std::lock_guard lock(m);
            // The link's read-retry count at the moment of each post, so a test can check the
            // value the search uses between probes.
            readRetryAtPost.push_back(gComm.nREAD_RETRY_CNT);
            msgs.push_back(w);
        }
        if (onMessage) onMessage(w);
    });
};

class AutoDetect : public LinkFixture {
  protected:
    // Runs the search with notification to `rec`; returns its result.
    bool Run(Recorder& rec, int port, int& station, int& protocol, int& baud,
             bool assigned = false) {
        // Points the search's notifications at the recorder; `assigned` sets the flag under which
        // the current station is probed.
        target.target = rec.target;
        target.assignedStation = assigned;
        gComm.pNotify = &target;
        gComm.bNotify = true;
        return gComm.AutoDetect(port, station, protocol, baud);
    }
    DetectTarget target;
};

TEST_F(AutoDetect, FindsProtocol7Baud3After46ProbesInOrder) {
    drive->baudIndex = 3;
    drive->protocolIndex = 7;
    drive->station = 5;
    // Register 0x0300 holds the station the drive reports, which the search returns.
    drive->regs[0x0300] = 5;
    Recorder rec;
    int station = 1, protocol = 0, baud = 1;
    ASSERT_TRUE(Run(rec, 2, station, protocol, baud)) << ErrMsg.get();
    EXPECT_EQ(station, 5);
    EXPECT_EQ(protocol, 7);
    EXPECT_EQ(baud, 3);

    ASSERT_EQ(rec.msgs.size(), 46u);
    for (int k = 0; k < 46; ++k) {
        const auto& m = rec.msgs[static_cast<size_t>(k)];
        EXPECT_EQ(m.id, WM_AUTO_DETECT);
        EXPECT_EQ(m.wParam, kDetectProbing);
        // lParam is port*65536 + baud*256 + protocol, with the protocol in the outer loop over six
        // bauds; for example, k=45 gives baud 3, protocol 7, the combination that answers.
        EXPECT_EQ(m.lParam, 2 * 65536 + (k % 6) * 256 + k / 6) << k;
        // Between probes the link allows one extra read call only.
        EXPECT_EQ(rec.readRetryAtPost[static_cast<size_t>(k)], 1) << k;
    }
    // The settings in force, then one frame per probe.
    EXPECT_EQ(drive->framesWritten(), 1 + 46);
    // Only the probe on the drive's own line reached it: station 255, register 0x0300, RTU.
    const auto heard = drive->heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].station, 255);
    EXPECT_EQ(heard[0].address, 0x0300);
    EXPECT_TRUE(heard[0].rtu);
    EXPECT_EQ(heard[0].line, LineFor(3, 7));

    // Once the search ends, the retry count is back at 3, notification is off and the port is
    // closed.
    EXPECT_EQ(gComm.nREAD_RETRY_CNT, 3);
    EXPECT_FALSE(gComm.bNotify);
    EXPECT_FALSE(gComm.bOpened);
}

TEST_F(AutoDetect, ProbeStationAndReturnedStation) {
    struct Case {
        bool notify;
        bool assigned;
        int probeStation;
    };
    // The current station is probed only with notification on and the flag set.
    for (const Case c : {
             Case{true,  false, 255},
             Case{true,  true,  7  },
             Case{false, true,  255}
    }) {
        SCOPED_TRACE(::testing::Message() << c.notify << c.assigned);
        drive->clearHeard();
        drive->baudIndex = 0;
        drive->protocolIndex = 1;
        // When assigned, the drive sits at the passed station 7, so that probe answers; otherwise
        // it is at 9 and only the 255 probe reaches it.
        drive->station = c.assigned ? 7 : 9;
        drive->regs[0x0300] = 17;  // what the drive says its station is
        Recorder rec;
        int station = 7, protocol = 0, baud = 1;
        bool ok;
        if (c.notify) {
            ok = Run(rec, 0, station, protocol, baud, c.assigned);
        } else {
            ok = gComm.AutoDetect(0, station, protocol, baud);
        }
        ASSERT_TRUE(ok) << ErrMsg.get();
        // The returned station is read from register 0x0300 and is not the probe station.
        EXPECT_EQ(station, 17);
        EXPECT_EQ(protocol, 1);
        EXPECT_EQ(baud, 0);
        // Protocol 1 with baud 0 is combination 6 counting from 0, so seven probes are posted, and
        // none without notification.
        EXPECT_EQ(rec.msgs.size(), c.notify ? 7u : 0u);
        const auto heard = drive->heard();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back().station, c.probeStation);
    }
}

TEST_F(AutoDetect, TheSettingsInForceAnswerWithoutASearch) {
    // The drive is put on the same line as the values passed in, so the first frame, sent with the
    // settings in force, is answered.
    SameLine(4, 5, 12);
    drive->regs[0x0300] = 12;
    Recorder rec;
    int station = 12, protocol = 5, baud = 4;
    ASSERT_TRUE(Run(rec, 0, station, protocol, baud));
    EXPECT_EQ(station, 12);
    EXPECT_EQ(protocol, 5);
    EXPECT_EQ(baud, 4);
    EXPECT_TRUE(rec.msgs.empty());
    EXPECT_EQ(drive->framesWritten(), 1);
    EXPECT_FALSE(gComm.bOpened);
    EXPECT_EQ(CommErrCode.get(), ".0000");
}

TEST_F(AutoDetect, NothingAnswersAfterAll54Combinations) {
    drive->silent = true;
    Recorder rec;
    int station = 3, protocol = 0, baud = 1;
    EXPECT_FALSE(Run(rec, 0, station, protocol, baud));
    EXPECT_EQ(rec.msgs.size(), 54u);
    // Port 0, baud 5 and protocol 8: the 54th and last combination.
    EXPECT_EQ(rec.msgs.back().lParam, 5 * 256 + 8);
    EXPECT_EQ(drive->framesWritten(), 1 + 54);
    // The last probe ran RTU (protocol 8): its report is the last error text.
    EXPECT_EQ(ErrMsg.get(),
              "#CErr102 .0007\nAuto Detection Baud/Protocol Failed !\n\n"
              "#CErr212 .0007\nComm port no response !");
    // On failure, the caller's station, protocol and baud are left as they were.
    EXPECT_EQ(station, 3);
    EXPECT_EQ(protocol, 0);
    EXPECT_EQ(baud, 1);
    EXPECT_FALSE(gComm.bNotify);
    EXPECT_FALSE(gComm.bOpened);
}

TEST_F(AutoDetect, StopBetweenCombinations) {
    drive->silent = true;
    Recorder rec;
    rec.onMessage = [](const WindowMessage& m) {
        // Stop is requested when the probe for baud 2, protocol 0 is posted; the search then posts
        // kDetectFailed with that combination instead of sending it.
        if (m.wParam == kDetectProbing && m.lParam == 2 * 256 + 0) AutoDetectStopRequest = true;
    };
    int station = 1, protocol = 0, baud = 1;
    EXPECT_FALSE(Run(rec, 0, station, protocol, baud));
    EXPECT_EQ(ErrMsg.get(), "Stop Auto Detect");
    ASSERT_EQ(rec.msgs.size(), 4u);
    EXPECT_EQ(rec.msgs[2].wParam, kDetectProbing);
    EXPECT_EQ(rec.msgs[3].wParam, kDetectFailed);
    EXPECT_EQ(rec.msgs[3].lParam, 2 * 256);
    // The settings in force and two probes; the third was stopped before sending.
    EXPECT_EQ(drive->framesWritten(), 3);
    EXPECT_FALSE(gComm.bNotify);
    EXPECT_FALSE(gComm.bOpened);
}

TEST_F(AutoDetect, LineSettingsRefusedFiveTimesIsDcbError) {
    drive->silent = true;
    // The port refuses the first combination's line settings, so the search ends after its first
    // probe message with the DCB error.
    drive->refusedLines = {LineFor(0, 0)};  // the first combination of the search
    Recorder rec;
    int station = 1, protocol = 0, baud = 1;
    EXPECT_FALSE(Run(rec, 0, station, protocol, baud));
    EXPECT_EQ(CommErrCode.get(), ".0052");
    EXPECT_EQ(ErrMsg.get(), "#CErr102 .0052\nAuto Detection Baud/Protocol Failed !\n\nDCB Error !");
    EXPECT_EQ(rec.msgs.size(), 1u);
    EXPECT_FALSE(gComm.bOpened);
}

TEST_F(AutoDetect, PortThatCannotBeOpenedFailsAtOnce) {
    drive->openFails = true;
    Recorder rec;
    int station = 1, protocol = 0, baud = 1;
    EXPECT_FALSE(Run(rec, 0, station, protocol, baud));
    const std::string msg = ErrMsg.get();
    // rfind with position 0 is a prefix check, since the text after the open failure is not fixed
    // here.
    EXPECT_EQ(msg.rfind("#CErr102 .0000\nAuto Detection Baud/Protocol Failed !\n\n#CErr100 .0000\n"
                        "Com port open Failed !",
                        0),
              0u)
        << msg;
    EXPECT_TRUE(rec.msgs.empty());
    EXPECT_FALSE(gComm.bNotify);
}

// --- The background thread ---

class BackgroundThread : public LinkFixture {
  protected:
    // Messages until the thread's own final one (lParam 0 after a 1000 or 1002).
    std::vector<WindowMessage> Collect(MessageQueue& q,
                                       const std::function<void(const WindowMessage&)>& each = {}) {
        // Each wait is up to 60 s; the loop stops at kDetectFound or at a kDetectFailed with
        // lParam 0, and a wait that times out fails the test and returns what has come so far.
        std::vector<WindowMessage> out;
        for (;;) {
            auto m = q.take(60s);
            if (!m) {
                ADD_FAILURE() << "no message from the background thread";
                return out;
            }
            out.push_back(*m);
            if (each) each(*m);
            if (m->wParam == kDetectFound) return out;
            if (m->wParam == kDetectFailed && m->lParam == 0) return out;
        }
    }
};

TEST_F(BackgroundThread, SearchesStoresTheSettingsAndPostsFound) {
    drive->baudIndex = 2;
    drive->protocolIndex = 0;
    drive->station = 4;
    drive->regs[0x0300] = 4;
    // The stored settings do not match the drive's, so the search runs: baud 2, protocol 0 is the
    // third probe, and the station comes from the register.
    ComBaud = 1;
    ComPtrtl = 3;
    ComStat = 1;
    MessageQueue q;
    TAppBackgroundThread thread(gComm);
    DetectTarget t;
    t.target = q.target();
    ASSERT_TRUE(thread.StartAutoDetect(t));
    const auto msgs = Collect(q);
    ASSERT_EQ(msgs.size(), 4u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(msgs[static_cast<size_t>(k)].wParam, kDetectProbing);
    EXPECT_EQ(msgs[3].wParam, kDetectFound);
    EXPECT_EQ(msgs[3].lParam, 0);
    EXPECT_EQ(ComStat, 4);
    EXPECT_EQ(ComBaud, 2);
    EXPECT_EQ(ComPtrtl, 0);
    // The thread must return to idle after the search, with the port closed.
    ASSERT_TRUE(thread.waitSuspended(60s));
    EXPECT_EQ(thread.nState, TAppBackgroundThread::kStateIdle);
    EXPECT_FALSE(gComm.bOpened);

    // A second search right away runs too; the settings now in force answer at once.
    ASSERT_TRUE(thread.StartAutoDetect(t));
    const auto again = Collect(q);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].wParam, kDetectFound);
}

TEST_F(BackgroundThread, StopIsReportedTwice) {
    drive->silent = true;
    // With port 1, the search's own kDetectFailed carries an lParam of at least 65536 and cannot
    // be mistaken for the thread's final one.
    ComPort = 1;  // so that the search's lParam is never 0
    MessageQueue q;
    TAppBackgroundThread thread(gComm);
    DetectTarget t;
    t.target = q.target();
    ASSERT_TRUE(thread.StartAutoDetect(t));
    bool refused = false;
    const auto msgs = Collect(q, [&](const WindowMessage& m) {
        // Acts only while AutoDetectStopRequest is still false; a start while the thread is busy
        // must be refused before the stop is requested.
        if (m.wParam == kDetectProbing && !AutoDetectStopRequest) {
            refused = !thread.StartAutoDetect(t);  // busy: a second start is refused
            TAppBackgroundThread::RequestStop();
        }
    });
    EXPECT_TRUE(refused);
    ASSERT_GE(msgs.size(), 3u);
    // The message before last comes from the search and carries the port; the last is the thread's
    // own, with lParam 0.
    const auto& fromSearch = msgs[msgs.size() - 2];
    EXPECT_EQ(fromSearch.wParam, kDetectFailed);
    EXPECT_GE(fromSearch.lParam, 65536);
    EXPECT_EQ(msgs.back().wParam, kDetectFailed);
    EXPECT_EQ(msgs.back().lParam, 0);
    EXPECT_EQ(ErrMsg.get(), "Stop Auto Detect");
    EXPECT_EQ(ComBaud, 1);  // nothing found, nothing stored
    ASSERT_TRUE(thread.waitSuspended(60s));
    EXPECT_EQ(thread.nState, TAppBackgroundThread::kStateIdle);
}

}  // namespace
}  // namespace orva::testing
