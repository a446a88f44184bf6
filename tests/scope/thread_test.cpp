// The scope acquisition thread against the virtual drive in-process (and, for the polled
// capture's counting rule, a scripted far end).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/MessageTarget.h"
#include "base/State.h"
#include "link/DriveRegisters.h"
#include "link/LinkTables.h"
#include "link/ModbusFrames.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/ScopeCatalog.h"
#include "scope/ScopeStream.h"
#include "scope/Scopethread_orva.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "vdrive/Faults.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva {
namespace {

using namespace std::chrono_literals;
using vdrive::VirtualDrive;

constexpr uint16_t kP2_30 = 0x021E;  // forced servo on

// Messages as they arrive, with waits for a particular one.
class Inbox {
  public:
    // Its target is handed to the thread as hWnd in SetUp, so every message the capture posts
    // lands in this queue and is read only through waitFor.
    MessageQueue queue;
    // Every message taken by waitFor, in arrival order, including those that did not match; saw()
    // and sum() look only here, so a message still sitting in the queue is not seen until a later
    // waitFor drains it.
    std::vector<WindowMessage> seen;

    // Waits for (w, l) (any l when empty); every message taken meanwhile is kept in `seen`.
    bool waitFor(int64_t w, std::optional<int64_t> l = std::nullopt,
                 std::chrono::milliseconds limit = 30s) {
        // The deadline is checked between takes, so a call can overrun its limit by up to one 50
        // ms take.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // An empty result means the 50 ms passed with nothing posted; the loop just tries
            // again until the deadline.
            auto m = queue.take(50ms);
            if (!m) continue;
            seen.push_back(*m);
            // An empty l matches any lParam: waitFor(kStopped, 0) needs both, while WaitSamples
            // passes w = -1 so that the call serves as a short pause that still records whatever
            // arrives.
            if (m->wParam == w && (!l || m->lParam == *l)) return true;
        }
        return false;
    }
    // Searches only what waitFor has already recorded, so callers first wait for a later message,
    // for example kStopped, before asking about earlier ones.
    bool saw(int64_t w, int64_t l) const {
        for (const auto& m : seen)
            if (m.wParam == w && m.lParam == l) return true;
        return false;
    }
    // Adds the lParam of every recorded message with this wParam; the ORVA-B stream test totals
    // the sample counts of kNewSamples with it.
    int64_t sum(int64_t w) const {
        int64_t s = 0;
        for (const auto& m : seen)
            if (m.wParam == w) s += m.lParam;
        return s;
    }
};

class ScopeThread : public ::testing::Test {
  protected:
    // Runs before each test: the port is closed so that the factory installed by Attach is used on
    // the next open, and the small retry counts keep failing exchanges short in the lost-drive
    // tests.
    void SetUp() override {
        gComm.ClosePort();
        gComm.SetRetryCount(1);
        gComm.SetReadRetryCount(3);
        OnLine = true;
        // The thread posts to the inbox under the id WM_SCOPE_THREAD; both must be set before
        // Start.
        thread.hWnd = inbox.queue.target();
        thread.nMsgId = static_cast<int32_t>(WM_SCOPE_THREAD);
        // All three channel slots point at the fixture's items and their queues, used or not; Use
        // marks which ones take part.
        for (int k = 0; k < 3; ++k) {
            thread.pCh[k] = &ch[k];
            thread.pQue[k] = ch[k].pDataQue.get();
        }
    }
    // Stop alone only asks the thread to end; waiting until it is suspended keeps it from touching
    // the channels, queues or port after the fixture goes away.
    void TearDown() override {
        thread.Stop();
        thread.waitSuspended(30s);
        test::ReleaseTestLine();
    }
    // Builds a virtual drive on the given baud and protocol indexes and makes the next port open
    // reach it in process; the globals are set to the same indexes so the thread opens the line
    // the drive expects.
    std::shared_ptr<VirtualDrive> Attach(const char* family, int firmware, int baud = 5,
                                         int protocol = 6, vdrive::WireOptions wire = {}) {
        vdrive::DriveOptions o;
        o.family = family;
        o.firmware = firmware;
        o.baudIndex = baud;
        o.protocolIndex = protocol;
        auto drive = std::make_shared<VirtualDrive>(o);
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive), wire));
        ComPort = 0;
        ComBaud = baud;
        ComPtrtl = protocol;
        ComStat = 1;
        return drive;
    }
    // Sizes the channel's queue for nScpSec seconds of the capture type, then picks the catalogue
    // entry whose code is `code`; nChUsed counts each call, so a test that calls Use again must
    // reset it first.
    void Use(int k, int type, int code, int machine = 0, int nScpSec = 1) {
        ASSERT_TRUE(ch[k].pDataQue->SetSize(QueueCapacity(type, nScpSec)));
        SelectCatalogue(ch[k], type, false);
        const int entry = FindCatalogueEntry(ch[k], code);
        ASSERT_GE(entry, 0);
        ApplyEntryAtStart(ch[k], entry, type, machine);
        ch[k].bUsed = true;
        ++thread.nChUsed;
    }
    // The queue is locked while it is read so the running thread cannot add samples between DataNo
    // and the walk from the head.
    std::vector<int16_t> Samples(int k) {
        CQueue_Short& q = *ch[k].pDataQue;
        std::lock_guard hold(q);
        std::vector<int16_t> v(static_cast<size_t>(q.DataNo()));
        q.Get_head();
        for (auto& x : v) x = q.GetNext();
        return v;
    }
    // Polls the queue's count about every 20 ms; the wait in between also records messages, so
    // later saw() checks include what arrived meanwhile.
    bool WaitSamples(int k, int n, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ch[k].pDataQue->DataNo() >= n) return true;
            inbox.waitFor(-1, std::nullopt, 20ms);
        }
        return false;
    }

    // Members are destroyed in reverse order, so the thread goes first, before the channel items
    // and the inbox it points at.
    test::TempHome home;
    Inbox inbox;
    std::array<CSCP_CHITEM, 3> ch;
    CScpAThread thread;
};

// Steps of a position signal in pulses (0..9999, wrapping), for continuity checks: the largest
// step between neighbouring samples.
int LargestStep(const std::vector<int16_t>& v, size_t from) {
    // Measures continuity rather than speed: with 100 rpm at 230400 baud a sample moves about 3
    // pulses, while a lost frame moves about 100.
    int worst = 0;
    for (size_t i = from + 1; i < v.size(); ++i) {
        int d = v[i] - v[i - 1];
        // The counter wraps at 10000, so a step beyond half the range is taken as a wrap: 9998
        // then 2 gives -9996, corrected to 4.
        if (d < -5000) d += 10000;
        if (d > 5000) d -= 10000;
        worst = std::max(worst, std::abs(d));
    }
    return worst;
}

// --- Polled capture: the counting rule, against a scripted far end ------------------------

// Answers the polled capture in RTU: writes are echoed; channel 1's count word always reads 0,
// channel 2's reads 5 (samples 11..15) on its second read and 0 otherwise.
class PolledResponder {
  public:
    // Takes requests as fixed 8-byte frames (address, function, two words, CRC), which fits both
    // the single-register writes and the reads the polled capture sends.
    std::vector<uint8_t> receive(std::span<const uint8_t> bytes, vdrive::Clock::time_point) {
        std::lock_guard lock(m_);
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        std::vector<uint8_t> out;
        while (pending_.size() >= 8) {
            std::vector<uint8_t> f(pending_.begin(), pending_.begin() + 8);
            pending_.erase(pending_.begin(), pending_.begin() + 8);
            // The register address is big-endian in bytes 2 and 3.
            const uint16_t address = static_cast<uint16_t>(f[2] << 8 | f[3]);
            std::vector<uint8_t> r;
            if (f[1] == 0x06) {
                // A write is answered by echoing its first six bytes; the CRC added below then
                // matches the request's.
                r.assign(f.begin(), f.begin() + 6);
            } else if (f[1] == 0x03) {
                // Only the low byte of the count word is used, so reads of 256 words or more are
                // not answered correctly.
                const int count = f[5];
                r = {f[0], 0x03, static_cast<uint8_t>(2 * count)};
                std::vector<int16_t> words(static_cast<size_t>(count), 0);
                // Only reads at 0x060D are counted: the second of them answers count 5 followed by
                // samples 11..15; every other read returns zeros.
                if (address == 0x060D && ++reads2_ == 2) {
                    words[0] = 5;
                    for (int i = 1; i <= 5; ++i) words[static_cast<size_t>(i)] = int16_t(10 + i);
                }
                for (int16_t w : words) {
                    // Each word is sent high byte first, as Modbus registers are.
                    r.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
                    r.push_back(static_cast<uint8_t>(w & 0xFF));
                }
            } else {
                // Any other function code gets no reply at all.
                continue;
            }
            const uint16_t crc = modbus::Crc16(r);
            // The CRC goes out low byte first, as in Modbus RTU.
            r.push_back(static_cast<uint8_t>(crc & 0xFF));
            r.push_back(static_cast<uint8_t>(crc >> 8));
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
    // The line the far end listens on, matching the indexes 5 and 6 the test puts in ComBaud and
    // ComPtrtl.
    LineSettings line() const { return LineFor(5, 6); }

  private:
    std::mutex m_;
    std::vector<uint8_t> pending_;
    int reads2_ = 0;
};

TEST_F(ScopeThread, PolledCaptureTakesTheCountOfTheChannelThatHasSamples) {
    auto responder = std::make_shared<PolledResponder>();
    gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(responder)));
    ComBaud = 5;
    ComPtrtl = 6;
    ComStat = 1;
    // Both channels are polled; code 8 on channel 1 and code 2 on channel 2 choose which count
    // word each channel reads.
    Use(0, kScopeAContinue, 8);
    Use(1, kScopeAContinue, 2);
    ASSERT_TRUE(thread.Start(kScpCmdPolled));
    ASSERT_TRUE(WaitSamples(1, 5));
    thread.Stop();
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    EXPECT_TRUE(inbox.saw(scpmsg::kLoopLeft, 0));
    // ScopeState ends at 1 after the polled capture stops, as it does for the ORVA-B stream.
    EXPECT_EQ(ScopeState.load(), 1);
    // Channel 1 reported none, channel 2 five: five go into both.
    ASSERT_EQ(Samples(1), (std::vector<int16_t>{11, 12, 13, 14, 15}));
    EXPECT_EQ(Samples(0).size(), 5u);
    // One time step for the whole block.
    CQueue_Short& q = *ch[1].pDataQue;
    // All five samples of a block carry the same nonzero time step.
    EXPECT_GT(q.TimeAt(0), 0.0f);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(q.TimeAt(i), q.TimeAt(0));
}

TEST_F(ScopeThread, PolledCaptureOfTheVirtualDriveTimesItsSamples) {
    auto drive = Attach("A", 1012);
    drive->setServoInput(true);
    std::this_thread::sleep_for(400ms);  // at speed
    Use(0, kScopeAContinue, 8);          // motor speed in rpm
    Use(2, kScopeAContinue, 2);          // feedback pulses, on channel 3
    ASSERT_TRUE(thread.Start(kScpCmdPolled));
    ASSERT_TRUE(WaitSamples(0, 30));
    thread.Stop();
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    const std::vector<int16_t> speed = Samples(0);
    EXPECT_EQ(Samples(2).size(), speed.size());
    // The middle channel was never used, so its queue stays empty while channels 1 and 3 fill
    // together.
    EXPECT_EQ(ch[1].pDataQue->DataNo(), 0);
    // Code 8 reads the speed in rpm, and the virtual drive holds the 100 rpm command once it is up
    // to speed.
    for (int16_t v : speed) EXPECT_EQ(v, 100);
    // The drive samples every 20 ms; the time entries spread each poll over its samples.
    CQueue_Short& q = *ch[0].pDataQue;
    // The span from the first to the last sample divided by the intervals between them; 5..80 ms
    // brackets the drive's 20 ms period without tying the test to how each poll's time is spread.
    const double mean = q.GetTimeDur(0, q.DataNo() - 1) / (q.DataNo() - 1);
    EXPECT_GT(mean, 5.0);
    EXPECT_LT(mean, 80.0);
}

TEST(ScopeThreadRules, PolledCountsCombine) {
    struct Case {
        int c1, c2, c3, n;
    };
    // In every row the result is the smallest nonzero count, capped at 9: (3, 5, 2) gives 2 and
    // (10, 10, 0) gives 9.
    const Case cases[] = {
        {0,  5,  0, 5},
        {5,  0,  0, 5},
        {3,  5,  0, 3},
        {3,  5,  2, 2},
        {0,  0,  0, 0},
        {10, 10, 0, 9},
        {0,  0,  7, 7},
        {4,  0,  6, 4}
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombinePolledCounts(c.c1, c.c2, c.c3), c.n) << c.c1 << "," << c.c2 << "," << c.c3;
    EXPECT_EQ(TriggerLevelCode(50), 167);  // 50 * 6.283 / 60 * 32 = 167.5
    // Truncation is toward zero on both sides: -167.5 gives -167.
    EXPECT_EQ(TriggerLevelCode(-50), -167);
}

// --- The port held elsewhere ------------------------------------------------------------

TEST_F(ScopeThread, PortHeldElsewherePostsNoPortAndStaysIdle) {
    Attach("B", 1025);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, done = false;
    // Another thread holds the port as the parameter thread until the test says done, so the
    // capture must meet an owner it cannot push aside.
    std::thread holder([&] {
        ASSERT_TRUE(AcquirePort(kPortUserParaThd));
        std::unique_lock lk(m);
        held = true;
        cv.notify_all();
        cv.wait(lk, [&] { return done; });
        ReleasePort();
    });
    {
        std::unique_lock lk(m);
        // Start only once the holder has the port; otherwise the capture could take it first.
        cv.wait(lk, [&] { return held; });
    }
    Use(0, kScopeBStandard, 25);
    Use(1, kScopeBStandard, 1);
    ASSERT_TRUE(thread.Start(kScpCmdBStream));
    EXPECT_TRUE(inbox.waitFor(scpmsg::kNoPort, 0));
    EXPECT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    // Without the port the thread goes straight back to idle: both its requested and current
    // command read Stop afterwards.
    EXPECT_TRUE(thread.waitSuspended(10s));
    EXPECT_EQ(thread.nCmd.load(), kScpCmdStop);
    EXPECT_EQ(thread.nCurCmd.load(), kScpCmdStop);
    // The value the thread leaves in ScopeState when it could not take the port, unlike the 1 left
    // by a capture that ran.
    EXPECT_EQ(ScopeState.load(), 35);
    // The holder still owns the port: the failed capture neither took it nor released it.
    EXPECT_EQ(PortUser.load(), kPortUserParaThd);
    {
        // done is set under the mutex so the holder's wait predicate cannot miss the wake-up.
        std::lock_guard lk(m);
        done = true;
    }
    cv.notify_all();
    holder.join();
}

// --- Trigger capture --------------------------------------------------------------------

class TriggerCapture : public ScopeThread {
  protected:
    // Speed on channel 1 and current on channel 2; the level is given in rpm and turned into the
    // drive's unit with TriggerLevelCode, and CatchPoints sets the 512 samples uploaded per
    // channel.
    void Prepare(int trigType, int levelRpm) {
        Use(0, kScopeATrigger, 0);  // motor speed
        Use(1, kScopeATrigger, 2);  // motor current
        thread.bTwoCh = true;
        thread.nCatchFreq = 1;
        thread.nTrigType = static_cast<int16_t>(trigType);
        thread.nTrigLevel = levelRpm;
        CatchPoints = 512;
    }
};

TEST_F(TriggerCapture, StopDuringTheWaitEndsWithUserStop) {
    auto drive = Attach("A", 1012);
    Prepare(1, 50);  // the motor stands still: no rising edge will come
    ASSERT_TRUE(thread.Start(kScpCmdTrigger));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerStep, trigstep::kWaiting));
    thread.Stop();
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerStep, trigstep::kUserStop));
    // The reason is given both in the global ErrMsg and in the thread's own last text.
    EXPECT_EQ(ErrMsg.get(), "Error : Skip waiting Trigger ...");
    EXPECT_EQ(thread.LastText(), "Error : Skip waiting Trigger ...");
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerEvent, 9));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    // A stopped wait uploads nothing: no trigger data is reported.
    EXPECT_FALSE(inbox.saw(scpmsg::kTriggerData, 0));
    EXPECT_TRUE(inbox.saw(scpmsg::kTriggerStep, trigstep::kRiseProgrammed));
    EXPECT_EQ(ScopeState.load(), 0) << "the trigger capture leaves ScopeState alone";
    EXPECT_NE(PortUser.load(), kPortUserScopeThread) << "the port was given back";
}

TEST_F(TriggerCapture, DriveTriggersOnTheRisingSpeedAndUploads) {
    auto drive = Attach("A", 1012);
    Prepare(1, 50);
    ASSERT_TRUE(thread.Start(kScpCmdTrigger));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerStep, trigstep::kWaiting));
    drive->setServoInput(true);  // the motor speeds up to its 100 rpm command
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerData, 0));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    EXPECT_TRUE(inbox.saw(scpmsg::kTriggerStep, trigstep::kDone));
    EXPECT_TRUE(inbox.saw(scpmsg::kTriggerEvent, 9));
    EXPECT_TRUE(inbox.saw(scpmsg::kUpload, 3)) << "progress after every 4 pairs";
    const std::vector<int16_t> speed = Samples(0), amps = Samples(1);
    ASSERT_EQ(speed.size(), 512u);
    ASSERT_EQ(amps.size(), 512u);
    const int level = TriggerLevelCode(50);
    // The first uploaded sample lies at or just above the level, 167 for 50 rpm.
    EXPECT_GE(speed.front(), level);
    EXPECT_LE(speed.front(), level + 5) << "the capture starts at the crossing";
    // While accelerating toward 100 rpm the speed only rises over the 512 samples.
    for (size_t i = 1; i < speed.size(); ++i) EXPECT_GE(speed[i], speed[i - 1]);
    EXPECT_GT(amps.front(), 0) << "accelerating takes current";
}

TEST_F(TriggerCapture, OldFirmwareUsesTheSoftwareTrigger) {
    // Firmware 1008 takes the software trigger path, where the thread watches the speed itself
    // instead of programming the drive's rising trigger.
    auto drive = Attach("A", 1008);
    Prepare(1, 50);
    ASSERT_TRUE(thread.Start(kScpCmdTrigger));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerStep, trigstep::kSoftRiseArmed));
    drive->setServoInput(true);
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerStep, trigstep::kSoftFired));
    // The speed seen when the software trigger fired is at or above the 50 rpm level.
    EXPECT_GE(thread.nSpeed.load(), 50);
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerData, 0));
    EXPECT_FALSE(inbox.saw(scpmsg::kTriggerStep, trigstep::kRiseProgrammed));
    EXPECT_EQ(Samples(0).size(), 512u);
    EXPECT_GE(Samples(0).front(), TriggerLevelCode(50));
}

TEST_F(TriggerCapture, OnlyChannelTwoUploadsSingleSamplesIntoChannelTwo) {
    auto drive = Attach("A", 1012);
    drive->setServoInput(true);
    // Trigger type 0 needs no edge: the drive is brought to speed first so the captured speed is
    // steady.
    std::this_thread::sleep_for(300ms);  // at speed
    Use(1, kScopeATrigger, 0);
    thread.bTwoCh = true;
    thread.nTrigType = 0;
    CatchPoints = 512;
    ASSERT_TRUE(thread.Start(kScpCmdTrigger));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerData, 0));
    EXPECT_TRUE(inbox.saw(scpmsg::kTriggerStep, trigstep::kNowProgrammed));
    EXPECT_TRUE(inbox.saw(scpmsg::kUpload, 7)) << "progress after every 8 samples";
    const std::vector<int16_t> v = Samples(1);
    ASSERT_EQ(v.size(), 512u);
    // 100 rpm is 100 * 6.283 / 60 * 32 = 335.1 in the speed unit, the same scaling as
    // TriggerLevelCode.
    EXPECT_NEAR(v.front(), 335, 3) << "100 rpm in the speed unit";
    // Channel 1 was not used, so nothing goes into its queue.
    EXPECT_EQ(ch[0].pDataQue->DataNo(), 0);
}

// A drive that vanishes or falls silent while the capture waits for its trigger, or while the
// capture is uploaded (20 requests after the arming, or the upload, began): the capture ends
// soon with the reason and gives the port back.
TEST_F(TriggerCapture, ALostDriveEndsTheWaitAndTheUploadSoon) {
    using std::chrono::steady_clock;
    // Four runs in one test: waiting or uploading, each with a drive that vanishes and one that
    // falls silent.
    for (bool upload : {false, true}) {
        for (bool vanish : {true, false}) {
            const std::string what =
                std::string(upload ? "upload, " : "wait, ") + (vanish ? "vanish" : "silent");
            vdrive::WireOptions wire;
            // An injector with an empty spec adds no faults until vanishAt or silenceAt is called
            // from the trace hook.
            wire.faults = std::make_shared<vdrive::FaultInjector>(vdrive::FaultSpec{});
            auto drive = Attach("A", 1012, 5, 6, wire);
            // Prepare calls Use twice each run, and Use increments nChUsed, so it starts again
            // from zero.
            thread.nChUsed = 0;
            Prepare(1, 50);
            inbox.seen.clear();
            // Counted where the requests leave (RTU write of one register: P6-46 = the step).
            const uint16_t step = upload ? reg::scopesub::kUpload : reg::scopesub::kArm;
            std::atomic<int> after{-1};
            std::atomic<steady_clock::rep> fault{0};
            gComm.SetTraceHook([&](const FrameTrace& f) {
                if (f.direction != FrameDirection::Sent || f.bytes.size() != 8) return;
                const auto word = [&](size_t at) {
                    return static_cast<uint16_t>(f.bytes[at] << 8 | f.bytes[at + 1]);
                };
                // The arming write itself sets the count to 0 and is then counted as 1 below, so
                // the fault fires on the 19th 8-byte request after it.
                if (after < 0 && f.bytes[1] == 0x06 && word(2) == reg::P6_46 && word(4) == step)
                    after = 0;
                if (after < 0 || ++after != 20) return;
                // The time is kept as a raw tick count so it fits an atomic; it is turned back
                // into a time point when the delay is measured.
                fault = steady_clock::now().time_since_epoch().count();
                if (vanish)
                    wire.faults->vanishAt(vdrive::Clock::now());
                else
                    wire.faults->silenceAt(vdrive::Clock::now());
            });
            ASSERT_TRUE(thread.Start(kScpCmdTrigger)) << what;
            ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerStep, trigstep::kWaiting)) << what;
            // The upload only begins once the drive triggers, which needs the motor to speed up
            // past 50 rpm.
            if (upload) drive->setServoInput(true);  // the motor speeds up: the drive triggers
            ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerStep, trigstep::kError, 10s)) << what;
            const auto ended = steady_clock::now();
            // Cleared before the checks so requests of later runs do not touch this run's counter
            // or injector.
            gComm.SetTraceHook({});
            const auto took = ended - steady_clock::time_point(steady_clock::duration(fault));
            EXPECT_LT(took, 1s) << what;
            std::printf("%s: ended %.3f s after the fault\n", what.c_str(),
                        std::chrono::duration<double>(took).count());
            EXPECT_NE(thread.LastText().find(vanish ? "has gone away" : "no response"),
                      std::string::npos)
                << what << ": " << thread.LastText();
            // The uploading step is reported exactly when the fault was timed from the upload.
            EXPECT_EQ(upload, inbox.saw(scpmsg::kTriggerStep, trigstep::kUploading)) << what;
            ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0)) << what;
            EXPECT_FALSE(inbox.saw(scpmsg::kTriggerData, 0)) << what;
            EXPECT_EQ(PortUser.load(), kPortUserNone) << what << ": the port is free";
            thread.waitSuspended(30s);
            // Closing the port makes the next run's Attach factory take effect.
            gComm.ClosePort();
        }
    }
}

// The gain-tuning panel, as a test double that records what the capture asks of it.
class PanelDouble : public GainPanelCalls {
  public:
    // Filled from whatever thread the capture calls the panel on, hence the mutex in add.
    std::vector<std::string> calls;
    std::mutex m;
    void add(std::string s) {
        std::lock_guard lock(m);
        calls.push_back(std::move(s));
    }
    bool IsOpen() override { return true; }
    bool ControlPanelOpen() override { return true; }
    bool BothPointsTaught() override { return true; }
    void SetMonitorTimer(bool on) override { add(on ? "monitor on" : "monitor off"); }
    void Servo(bool on) override { add(on ? "servo on" : "servo off"); }
    void PressPrStart() override { add("start"); }
    bool PrRunning() override { return false; }
    int MinPrDelay() override { return 100; }  // raised to 300 by the capture
    // No pause between the panel's commands, so the motion steps follow one another at once.
    int InterCommandPause() override { return 0; }
};

TEST_F(TriggerCapture, GainPanelRunsTheMotionAroundTheCapture) {
    auto drive = Attach("A", 1012);
    Prepare(0, 0);
    PanelDouble panel;
    std::atomic<int> handovers{0};
    thread.bGainPanel = true;
    thread.pGainPanel = &panel;
    // Runs each handed-over piece of work at once on the capture's own thread and counts the
    // handovers.
    thread.guiInvoke = [&](const std::function<void()>& work) {
        ++handovers;
        work();
    };
    // With float output the samples go into pfData instead of the channel queues.
    thread.bFloatOut = true;
    ASSERT_TRUE(thread.Start(kScpCmdFftTrigger));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kTriggerData, 0));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    // The servo goes off during the upload once the motion time is over, and again at the
    // end: whether the first happens depends on how fast the upload runs.
    std::vector<std::string> calls = panel.calls;
    // Only repeated "servo off" entries are merged, since whether the servo goes off during the
    // upload depends on timing; every other repeat, such as the two starts, must stay.
    calls.erase(std::unique(calls.begin(), calls.end(),
                            [](const std::string& a, const std::string& b) {
                                return a == "servo off" && b == a;
                            }),
                calls.end());
    const std::vector<std::string> want = {"monitor off", "servo on",  "start",
                                           "start",       "servo off", "monitor on"};
    EXPECT_EQ(calls, want);
    EXPECT_GE(handovers.load(), 6);
    for (int s : {trigstep::kMotionStarted, trigstep::kStartAgain, trigstep::kUploaded})
        EXPECT_TRUE(inbox.saw(scpmsg::kTriggerStep, s)) << s;
    // Float output: scaled samples, nothing in the queues.
    EXPECT_EQ(ch[0].pDataQue->DataNo(), 0);
    // The float buffer reaches past the 512 points uploaded, and entries beyond them stay zero.
    EXPECT_EQ(thread.pfData[0][600], 0.0f) << "zero beyond the 512 points uploaded";
}

// --- Streams ------------------------------------------------------------------------------

TEST_F(ScopeThread, OrvaBStreamAtHighBaudKeepsEveryFrameAndRestoresThePort) {
    auto drive = Attach("B", 1025);
    drive->setReg(kP2_30, 1);     // servo on: the motor turns at 100 rpm
    Use(0, kScopeBStandard, 25);  // feedback pulse
    Use(1, kScopeBStandard, 1);   // motor speed
    // The high-baud mode streams on a faster line than the program's own, which is why the line is
    // checked once the capture is over.
    thread.nScpMode = kScpModeHighBaud;
    ASSERT_TRUE(thread.Start(kScpCmdBStream));
    // Sixty whole frames of 33 samples before stopping.
    ASSERT_TRUE(WaitSamples(0, 33 * 60));
    thread.Stop();
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    EXPECT_EQ(ScopeState.load(), 1);
    EXPECT_FALSE(inbox.saw(scpmsg::kStreamError, 0)) << ErrMsg.get();
    const std::vector<int16_t> pulses = Samples(0), speed = Samples(1);
    ASSERT_GE(pulses.size(), 33u * 60);
    EXPECT_EQ(pulses.size() % 33, 0u) << "33 samples a frame";
    // Each frame reports 32 new samples, not its 33: the extra one is the averaged edge sample.
    EXPECT_EQ(inbox.sum(scpmsg::kNewSamples), static_cast<int64_t>(pulses.size() / 33 * 32));
    // 100 rpm is 3.2 pulses a sample at 230400 baud; a lost frame would jump by ~100.
    EXPECT_LE(LargestStep(pulses, 33), 5);
    // Speed on channel 2 holds near 335, the code of 100 rpm.
    EXPECT_NEAR(speed.back(), 335, 2);
    // The drive stopped streaming and the port is back on the program's settings.
    EXPECT_FALSE(drive->scopeStreaming());
    EXPECT_EQ(gComm.CurrentLine(), LineFor(5, 6));
    int16_t v = 0;
    ScopeState = 0;  // the window's part when the capture has ended
    ASSERT_TRUE(AcquirePort(kPortUserMainForm)) << ErrMsg.get();
    // Reading P0-00 returns the firmware number 1025 given to Attach, so the drive answers
    // ordinary requests again after the stream.
    EXPECT_TRUE(gComm.ReadRegs(1, 0x0000, &v, 1)) << ErrMsg.get();
    ReleasePort();
    EXPECT_EQ(v, 1025);
}

// A far end whose stream begins 40 bytes into a frame: the first block ends in the middle of
// a frame, so the next is read longer by the missing bytes.
class CutStreamResponder {
  public:
    std::vector<uint8_t> receive(std::span<const uint8_t> bytes, vdrive::Clock::time_point now) {
        std::lock_guard lock(m_);
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        std::vector<uint8_t> out;
        while (pending_.size() >= 8) {
            std::vector<uint8_t> f(pending_.begin(), pending_.begin() + 8);
            pending_.erase(pending_.begin(), pending_.begin() + 8);
            // Only writes get an answer, and none once the stream has begun, since the stream has
            // the line to itself.
            if (f[1] != 0x06 || streaming_) continue;  // the stream holds the transmitter
            // A nonzero write to register 0x0003 starts the stream; its bytes follow 50 ms later.
            if (f[2] == 0x00 && f[3] == 0x03 && (f[4] || f[5])) {
                streaming_ = true;
                emitAt_ = now + 50ms;  // after the program has reopened at the stream rate
            }
            out.insert(out.end(), f.begin(), f.end());  // the echo of a write
        }
        return out;
    }
    LineSettings line() const { return LineFor(5, 6); }
    // Returns the time to be asked again while the stream is not yet due; once due it emits all
    // its bytes in one go, a single time.
    std::optional<vdrive::Clock::time_point> ownBytes(vdrive::Clock::time_point until,
                                                      std::vector<vdrive::TimedByte>& out) {
        std::lock_guard lock(m_);
        if (!streaming_ || sent_) return std::nullopt;
        if (until < emitAt_) return emitAt_;
        // 23 frames whose two channels both count up by one per sample: frame f holds f * 32 .. f
        // * 32 + 31.
        std::vector<uint8_t> line(kStreamFrameBytes * 23);
        int16_t a[32], b[32];
        for (int f = 0; f < 23; ++f) {
            for (int i = 0; i < 32; ++i) a[i] = b[i] = static_cast<int16_t>(f * 32 + i);
            EncodeStreamFrame(a, b, line.data() + f * kStreamFrameBytes);
        }
        // A frame is 130 bytes, so dropping 90 leaves the last 40 bytes of frame 0 ahead of frame
        // 1.
        line.erase(line.begin(), line.begin() + 90);  // start 40 bytes before frame 1
        // The bytes go out on baud index 6 rather than the 5 used for the requests: the stream
        // rate the program reopens at.
        for (uint8_t x : line) out.push_back(vdrive::TimedByte{x, emitAt_, LineFor(6, 6)});
        sent_ = true;
        return std::nullopt;
    }

  private:
    std::mutex m_;
    std::vector<uint8_t> pending_;
    bool streaming_ = false, sent_ = false;
    vdrive::Clock::time_point emitAt_{};
};

TEST_F(ScopeThread, OrvaBBlockEndingMidFrameIsReportedAndDecodingResumes) {
    auto far = std::make_shared<CutStreamResponder>();
    gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(far)));
    ComBaud = 5;
    ComPtrtl = 6;
    ComStat = 1;
    Use(0, kScopeBStandard, 25);
    Use(1, kScopeBStandard, 1);
    // Normal mode: the first block ends inside frame 10, so the decoder must carry the missing
    // bytes into the next read.
    thread.nScpMode = kScpModeNormal;
    ASSERT_TRUE(thread.Start(kScpCmdBStream));
    // Frames 1..9 in block 1 (frame 10 cut), 11..20 in block 2, 21..22 in block 3.
    ASSERT_TRUE(WaitSamples(0, 21 * 33));
    thread.Stop();
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    int bad = 0;
    for (const auto& m : inbox.seen)
        if (m.wParam == scpmsg::kStream && m.lParam == 2) ++bad;
    // Expected twice: the block with the cut frame and the following one, whose carried bytes are
    // skipped.
    EXPECT_EQ(bad, 2) << "the cut block and the one holding the rest of the cut frame";
    const std::vector<int16_t> v = Samples(0);
    ASSERT_EQ(v.size(), 21u * 33);
    // Frame 10 (samples 320..351) is lost; its neighbours are whole.
    EXPECT_EQ(v[9 * 33 - 1], 319);
    // Frame 10 (320..351) is lost, so the edge sample averages frame 9's last value with frame
    // 11's first: (319 + 352) / 2 = 335.
    EXPECT_EQ(v[9 * 33], (319 + 352) / 2);
    EXPECT_EQ(v[9 * 33 + 1], 352);
    // The last frame, 22, ends on 22 * 32 + 31 = 735.
    EXPECT_EQ(v.back(), 22 * 32 + 31);
    // The last decode error kept is the missing marker of the block holding the carried bytes, not
    // the cut of the one before.
    EXPECT_EQ(thread.nDecodeErr.load(), kStreamNoMarker);
}

TEST_F(ScopeThread, OrvaAPlusStreamDecodesBlocksAndStopsTheDrive) {
    auto drive = Attach("A+", 5012);
    drive->setServoInput(true);
    Use(0, kScopeAContinueHP, 24);  // theta_mach_pulse_xn
    Use(1, kScopeAContinueHP, 0);   // speed
    ASSERT_TRUE(thread.Start(kScpCmdAPlusStream));
    // Forty frames' worth of samples, four blocks of 320.
    ASSERT_TRUE(WaitSamples(0, 320 * 4));
    thread.Stop();
    ASSERT_TRUE(inbox.waitFor(scpmsg::kLoopLeft, 0));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    // An A+ block reports 320 new samples: ten frames of 32, with no extra edge sample as ORVA-B
    // frames have.
    EXPECT_TRUE(inbox.saw(scpmsg::kNewSamples, 320));
    const std::vector<int16_t> pulses = Samples(0);
    EXPECT_EQ(pulses.size() % 32, 0u);
    EXPECT_FALSE(drive->scopeStreaming()) << "P6-46 = 23 stopped it";
    // After the stream the port is back on indexes 5 and 6, the program's settings.
    EXPECT_EQ(gComm.CurrentLine(), LineFor(5, 6));
}

// --- A drive that vanishes or falls silent during a capture ----------------------------------

struct LostDriveCase {
    const char* name;
    const char* family;
    int firmware;
    int type;
    int cmd;
    // Both kinds of fault come through the same injector, so one test covers every capture
    // command.
    bool vanish;  // else silent: the drive stops answering and streaming
};

class ScopeThreadLostDrive : public ScopeThread,
                             public ::testing::WithParamInterface<LostDriveCase> {};

TEST_P(ScopeThreadLostDrive, EndsSoonWithTheReasonAndFewMessagesAndFreesThePort) {
    const LostDriveCase& c = GetParam();
    vdrive::WireOptions wire;
    wire.faults = std::make_shared<vdrive::FaultInjector>(vdrive::FaultSpec{});
    auto drive = Attach(c.family, c.firmware, 5, 6, wire);
    drive->setServoInput(true);
    // Polled captures use code 8 (speed in rpm); the streams use code 1.
    Use(0, c.type, c.type == kScopeAContinue ? 8 : 1);
    ASSERT_TRUE(thread.Start(c.cmd));
    // Thirty samples make sure the capture is running before the fault.
    ASSERT_TRUE(WaitSamples(0, 30));
    // In the middle of the capture the adapter is pulled out, or the drive stops answering.
    const auto fault = std::chrono::steady_clock::now();
    if (c.vanish)
        wire.faults->vanishAt(vdrive::Clock::now());
    else
        wire.faults->silenceAt(vdrive::Clock::now());
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStreamError, 0, 10s)) << c.name;
    const auto ended = std::chrono::steady_clock::now();
    // Vanished: within 1 s of the fault. Silent: after 1 s of nothing but failures, within
    // 1 s more (a failing read takes its timeout, an A+ stream pauses 300 ms after each).
    EXPECT_LT(ended - fault, c.vanish ? 1s : 2s) << c.name;
    const std::string why = ErrMsg.get();
    EXPECT_NE(why.find(c.vanish ? "has gone away" : "No data from the drive"), std::string::npos)
        << c.name << ": " << why;
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0)) << c.name;
    // Repeated failures reach the window a few times a second, not once each.
    int failureMessages = 0;
    for (const auto& m : inbox.seen)
        failureMessages += m.wParam == scpmsg::kStream || m.wParam == scpmsg::kChannelReadFailed;
    EXPECT_LE(failureMessages, 20) << c.name;
    // The missed-block counter keeps every failure even though messages are thinned out, so it can
    // never be below the message count.
    EXPECT_GE(thread.nMissedBlocks.load(), failureMessages) << c.name;
    EXPECT_EQ(PortUser.load(), kPortUserNone) << c.name << ": the port is free";
    // Afterwards the port is either closed or on a device that is still present.
    EXPECT_FALSE(gComm.bOpened.load() && gComm.DeviceGone()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCapture, ScopeThreadLostDrive,
    ::testing::Values(
        LostDriveCase{"BStreamVanishes", "B", 1025, kScopeBStandard, kScpCmdBStream, true},
        LostDriveCase{"BStreamFallsSilent", "B", 1025, kScopeBStandard, kScpCmdBStream, false},
        LostDriveCase{"APlusStreamVanishes", "A+", 5012, kScopeAContinueHP, kScpCmdAPlusStream,
                      true},
        LostDriveCase{"APlusStreamFallsSilent", "A+", 5012, kScopeAContinueHP, kScpCmdAPlusStream,
                      false},
        LostDriveCase{"PolledVanishes", "A", 1012, kScopeAContinue, kScpCmdPolled, true},
        LostDriveCase{"PolledFallsSilent", "A", 1012, kScopeAContinue, kScpCmdPolled, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScopeThread, OrvaBWithoutTheEngineeringGroupFailsOnTheAssignedAddress) {
    // Firmware 1023 lacks group 6, so the assigned engineering address below cannot be set up.
    Attach("B", 1023);  // firmware 1023 has no group 6
    Use(1, kScopeBStandard, 1);
    // Channel 1 is filled by hand rather than through Use: an assigned engineering entry with
    // address 0x0109 and index 255, and its own queue of 40000 samples.
    ch[0].bUsed = true;
    ch[0].bEngList = true;
    ch[0].bAssigned = true;
    ch[0].nAssignAddr = 0x0109;
    ch[0].nIdx = 255;
    ASSERT_TRUE(ch[0].pDataQue->SetSize(40000));
    ++thread.nChUsed;
    ASSERT_TRUE(thread.Start(kScpCmdBStream));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStreamError, 0));
    ASSERT_TRUE(inbox.waitFor(scpmsg::kStopped, 0));
    const std::string e = ErrMsg.get();
    // The error text names the failure code and P6-12, the parameter the assignment goes through.
    EXPECT_NE(e.find("\n\n#SErr12001 .0054\nScope Error !\n\n"), std::string::npos) << e;
    EXPECT_NE(e.find(" P6-12"), std::string::npos) << e;
    EXPECT_EQ(CommErrCode.get(), ".0054");
    // Even when the capture fails at setup, the port is left on the program's own line.
    EXPECT_EQ(gComm.CurrentLine(), LineFor(5, 6));
}

}  // namespace
}  // namespace orva
