// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/Scopethread_orva.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "base/DriveCodes.h"
#include "base/ScopeExit.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

namespace orva {

// Global owner of the scope capture thread object.
std::unique_ptr<CScpAThread> thrdScope;

// Samples per channel that a trigger capture uploads; uploadTrigger clamps it to 1 .. 1024 before
// use.
std::atomic<int> CatchPoints{512};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Baud code given to OpenPort while the A+ stream runs.
constexpr int kBaudStream115200 = 6;
constexpr int kProtocolStreamB = 6;      // 8,N,2 RTU
constexpr int kProtocolStreamAPlus = 9;  // 8,N,1 RTU
// Drives reporting this value or more in P0_00 trigger on their own; older ones need
// waitSoftTrigger.
constexpr int kDriveTriggerVersion = 1012;
// Most samples one polled read can deliver: the read brings a count word and up to nine samples
// after it.
constexpr int kPolledMax = 9;
// The B stream posts new samples only once this many frames have been decoded since the last post.
constexpr int kReportEveryFrames = 20;
// A stream that brings nothing but failures this long has lost its drive.
constexpr milliseconds kStreamSilenceLimit{1000};
// Repeated read failures reach the window at most this often.
constexpr milliseconds kFailureReportGap{200};
// After a failed stream read, before the next (a failure that returns at once must not spin).
constexpr int kStreamRetryPauseMs = 10;

// Zero or negative waits return at once.
void Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(milliseconds(ms));
}

// Whole milliseconds elapsed on the steady clock, so clock changes do not disturb the timers.
int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

// One register write through the shared link; the value is cut to 16 bits.
bool Write(uint16_t address, int value) {
    return gComm.WriteReg(ComStat, address, static_cast<uint16_t>(value));
}

// Thrown inside a capture to leave it by its failure path.
struct CaptureFailure {
    // Error code handed on to CommErrCode; empty in the failures that carry only a text.
    std::string code;
    // Reason shown to the user; a polled failure's text is a numeric step code.
    std::string text;
    bool byUser = false;     // the window's Stop
    bool lostDrive = false;  // the drive has gone or stopped answering: starting again is futile
};

}  // namespace

// Combines the channels' sample counts: two positive counts give the smaller one, otherwise the
// larger, so a channel that reported 0 (unused or failed) does not hold the others back. Example
// (5, 0, 7): combine(5, 0) = 5, combine(5, 7) = 5, result 5. Example (12, 12, 0) gives 12, capped
// to kPolledMax = 9. All zero gives 0.
int CombinePolledCounts(int c1, int c2, int c3) {
    auto combine = [](int a, int b) { return (a > 0 && b > 0) ? std::min(a, b) : std::max(a, b); };
    return std::min(combine(combine(c1, c2), c3), kPolledMax);
}

// Speed in rpm to the drive's level code: rpm x 6.283 / 60 (rad/s) x 32, truncated toward zero.
// Example 1000 rpm: 104.7167 x 32 = 3350.93, giving 3350; -1000 gives -3350.
int TriggerLevelCode(int32_t rpm) {
    return static_cast<int>(std::trunc(rpm * 6.283 / 60.0 * 32.0));
}

CScpAThread::CScpAThread() = default;

// Both flags are set before waiting: the capture loops watch nCmd and the trigger waits watch
// bSkip, so either kind of capture leaves and the thread can end.
CScpAThread::~CScpAThread() {
    nCmd = kScpCmdStop;
    bSkip = true;
    terminateAndWait();
}

// bSkip is cleared so a new trigger capture is not aborted by an earlier Stop, and nCmd is set
// before resume so run() reads the new command on waking.
bool CScpAThread::Start(int cmd, std::chrono::milliseconds wait) {
    // A resume before the thread has reached its suspension would be lost.
    if (!waitSuspended(wait)) return false;
    bSkip = false;
    nCmd = cmd;
    resume();
    return true;
}

// Returns at once; the running loop notices the change on its next pass.
void CScpAThread::Stop() {
    nCmd = kScpCmdStop;
    bSkip = true;
}

// lastText_ is written by finishTrigger on this thread, hence the lock.
std::string CScpAThread::LastText() const {
    std::lock_guard lock(textMutex_);
    return lastText_;
}

// Without a window the event is dropped.
void CScpAThread::post(int event, int64_t value) {
    if (hWnd) hWnd->post(static_cast<uint32_t>(nMsgId), event, value);
}

std::string CScpAThread::text(int key, const char* def) const {
    return MsgText(kScopeThreadSection, key, def);
}

// False when there is no gain panel or it is closed.
bool CScpAThread::panelOpen() {
    return pGainPanel && pGainPanel->IsOpen();
}

// Runs the work through guiInvoke when one is set, otherwise directly on the calling thread.
void CScpAThread::gui(const std::function<void()>& work) {
    if (guiInvoke)
        guiInvoke(work);
    else
        work();
}

// insertAverage is passed through as it is; each hold flag covers one stream channel.
StreamDecodeRule CScpAThread::decodeRule(bool insertAverage) const {
    // Bit words (DI/DO status of the engineering list) are held, never averaged.
    auto holds = [](const CSCP_CHITEM* ch) {
        return ch && ch->bEngList && (ch->nIdx == 75 || ch->nIdx == 76);
    };
    return StreamDecodeRule{insertAverage, holds(pCh[0]), holds(pCh[1])};
}

// Only the first two channels are streamed; empty sample lists and missing queues are skipped.
void CScpAThread::appendPairs(const StreamSamples& s) {
    if (pQue[0] && !s.ch1.empty()) pQue[0]->PutBlock(s.ch1.data(), static_cast<int>(s.ch1.size()));
    if (pQue[1] && !s.ch2.empty()) pQue[1]->PutBlock(s.ch2.data(), static_cast<int>(s.ch2.size()));
}

// On failure both commands become stop, so run() reaches its default branch, posts kStopped and
// suspends; ScopeState 35 marks the missing port, 1 a capture in progress.
bool CScpAThread::takePortForCapture() {
    if (!AcquirePort(kPortUserScopeThread)) {
        post(scpmsg::kNoPort, 0);
        ScopeState = 35;
        nCmd = kScpCmdStop;
        nCurCmd = kScpCmdStop;
        return false;
    }
    ScopeState = 1;
    return true;
}

void CScpAThread::endStreamWithFailure(const std::string& code, const std::string& why) {
    // The code and the reason are appended to whatever ErrMsg already holds.
    ErrMsg += "\n\n#SErr12001 " + code + "\n" + text(53, "Scope Error !") + "\n\n" + why;
    // The port goes back to the program's settings, so the next user finds it usable.
    {
        // Copied first, because reopening the port can replace ErrMsg.
        const std::string report = ErrMsg.get();
        // A port that cannot be reopened with the user's settings is left closed.
        if (!reopenUserPort()) gComm.ClosePort();
        ErrMsg = report;  // the reopening must not hide why the capture ended
    }
    CommErrCode = code;
    ReleasePort();
    post(scpmsg::kStreamError, 0);
    nCmd = kScpCmdStop;
    nCurCmd = kScpCmdStop;
}

// Counts the miss, then either ends the capture or reports it. The end comes when the link says
// the device is gone, or, with silenceEnds, after 1000 ms without a good read; the exception
// carries lostDrive so the capture does not restart. Otherwise the event is posted at most every
// 200 ms: lastReport starts at the clock's epoch, so the first failure is posted at once.
void CScpAThread::readFailed(Clock::time_point lastGood, Clock::time_point& lastReport, int event,
                             int64_t value, bool silenceEnds) {
    ++nMissedBlocks;
    const Clock::time_point now = Clock::now();
    if (gComm.DeviceGone() || (silenceEnds && now - lastGood >= kStreamSilenceLimit)) {
        // The link's report says what happened; it is the capture's reason now.
        std::string why = ErrMsg.get();
        if (!gComm.DeviceGone())
            why = "No data from the drive for " + std::to_string(kStreamSilenceLimit.count()) +
                  " ms: it does not answer.\n" + why;
        ErrMsg.clear();
        throw CaptureFailure{.code = CommErrCode.get(), .text = why, .lostDrive = true};
    }
    if (now - lastReport >= kFailureReportGap) {
        lastReport = now;
        post(event, value);
    }
}

// Back to the port, baud and protocol the user configured.
bool CScpAThread::reopenUserPort() {
    gComm.ClosePort();
    return gComm.OpenPort(ComPort, ComBaud, ComPtrtl);
}

// Each pass copies nCmd into nCurCmd and runs that capture. A capture returns after setting nCmd
// to stop, or, for a polled failure, leaving it at the polled command, so the same capture starts
// again. Any other command posts kStopped and suspends until Start resumes it; a failed suspension
// ends the thread.
void CScpAThread::run() {
    ErrMsg.clear();
    for (;;) {
        nCurCmd = nCmd.load();
        switch (nCurCmd.load()) {
            case kScpCmdPolled:
                PolledCapture();
                break;
            case kScpCmdAPlusStream:
                StreamAPlus();
                break;
            case kScpCmdBStream:
                StreamB();
                break;
            case kScpCmdTrigger:
            case kScpCmdFftTrigger:
                TriggerCapture();
                break;
            default:
                nCmd = kScpCmdStop;
                post(scpmsg::kStopped, 0);
                if (!suspendSelf()) return;
                break;
        }
        if (isTerminating()) return;
    }
}

// --- Polled continuous capture (33) -------------------------------------------------------

void CScpAThread::PolledCapture() {
    // Without the port nothing is written and run() goes on to suspend.
    if (!takePortForCapture()) return;
    nMissedBlocks = 0;
    Clock::time_point lastGood = Clock::now(), lastReport{};
    try {
        // Both factory access codes are written, in this order, before the scope registers.
        if (!Write(reg::P2_08, DriveCode(drivecode::kFactoryAccess1)))
            throw CaptureFailure{{}, "2120000"};
        if (!Write(reg::P2_08, DriveCode(drivecode::kFactoryAccess2)))
            throw CaptureFailure{{}, "2130000"};
        // Each used channel's code goes to its own register block, stride apart; the failure text
        // names the channel as 2130001 + j.
        for (int j = 0; j < 3; ++j) {
            if (!pCh[j] || !pCh[j]->bUsed) continue;
            if (!Write(static_cast<uint16_t>(reg::P6_00 + reg::kScopeChannelStride * j),
                       pCh[j]->nIdx))
                throw CaptureFailure{{}, std::to_string(2130001 + j)};
        }
        // Clears the drive's counts; the samples read here are stale.
        int16_t record[3][11] = {};
        // Results are ignored: these reads only clear the drive's counts. Ten words fill
        // record[j][0..9]; record[j][10] stays 0.
        for (int j = 0; j < 3; ++j)
            gComm.ReadRegs(ComStat,
                           static_cast<uint16_t>(reg::P6_01 + reg::kScopeChannelStride * j),
                           record[j], 10);
        // Zeroed so a channel whose later read fails contributes count 0 and no stale samples.
        for (auto& r : record) std::fill(std::begin(r), std::end(r), int16_t{0});

        Clock::time_point last = Clock::now();
        double reportTimer = 0, blockTimer = 0;
        int reportCount = 0;
        while (nCmd == kScpCmdPolled) {
            int counts[3] = {};
            for (int j = 0; j < 3; ++j) {
                if (!pCh[j] || !pCh[j]->bUsed) continue;
                // Word 0 is the number of new samples, words 1 .. 9 the samples.
                if (!gComm.ReadRegs(
                        ComStat, static_cast<uint16_t>(reg::P6_01 + reg::kScopeChannelStride * j),
                        record[j], 10)) {
                    // May throw and end the capture; otherwise this channel's count stays 0 for
                    // this pass.
                    readFailed(lastGood, lastReport, scpmsg::kChannelReadFailed, 0, true);
                    continue;
                }
                lastGood = Clock::now();
                counts[j] = record[j][0];
            }
            const Clock::time_point now = Clock::now();
            const double elapsed = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            reportTimer += elapsed;
            blockTimer += elapsed;
            // Example: counts 4, 4 and 5 give 4, so every used queue takes 4 samples from
            // record[j][1].
            const int n = CombinePolledCounts(counts[0], counts[1], counts[2]);
            if (n > 0) {
                // Time since the last stored block spread over its samples: 120 ms over 4 samples
                // gives 30 ms each. Passes that stored nothing keep adding to blockTimer.
                const float dt = static_cast<float>(blockTimer / n);
                for (int j = 0; j < 3; ++j)
                    if (pCh[j] && pCh[j]->bUsed && pQue[j])
                        pQue[j]->PutBlockDt(&record[j][1], n, dt);
                blockTimer = 0;
                reportCount += n;
            }
            // The post packs the elapsed ms above the low 16 bits and the sample count in them:
            // 1020 ms and 130 samples give 1020 x 65536 + 130. blockTimer restarts here too.
            if (reportTimer > 1000) {
                if (reportCount > 0)
                    post(scpmsg::kPolledSamples,
                         static_cast<int64_t>(reportTimer) * 65536 + reportCount);
                reportTimer = 0;
                reportCount = 0;
                blockTimer = 0;
            }
            // About 30 ms between polls, besides the read time.
            Sleep(30);
        }
        // Normal end after the window changed nCmd.
        ReleasePort();
        nCmd = kScpCmdStop;
        nCurCmd = kScpCmdStop;
        post(scpmsg::kLoopLeft, 0);
    } catch (const CaptureFailure& f) {
        // A lost drive ends the capture for good; an empty reason falls back to the link's report.
        if (f.lostDrive || gComm.DeviceGone()) {
            // Starting again cannot help: the capture ends with the link's own message.
            endStreamWithFailure(f.code, f.text.empty() ? ErrMsg.get() : f.text);
            return;
        }
        // nCmd stays 33: the capture starts again until the window stops it.
        DebugLog("CScpAThread polled capture: " + f.text + " " + ErrMsg.get());
        // The user's report replaces the link's text, which only the log keeps.
        ErrMsg = text(50, "Continue Scope Error!") + "\n" + f.text;
        post(scpmsg::kChannelReadFailed, 0);
        // The port is freed so run() can take it again for the restart.
        ReleasePort();
    }
}

// --- ORVA-A+ high-precision stream (37) ---------------------------------------------------

void CScpAThread::StreamAPlus() {
    if (!takePortForCapture()) return;
    // Decode history starts at zero for each stream.
    nLast1 = nLast2 = 0;
    try {
        // Every setup write failure ends the stream with code .0054 and the link's report.
        auto write = [](uint16_t address, int value) {
            if (!Write(address, value)) throw CaptureFailure{".0054", ErrMsg.get()};
        };
        // An unused channel is programmed with code 0.
        const int code1 = pCh[0] && pCh[0]->bUsed ? pCh[0]->nIdx : 0;
        const int code2 = pCh[1] && pCh[1]->bUsed ? pCh[1]->nIdx : 0;
        write(reg::P2_08, DriveCode(drivecode::kFactoryAccess1));
        write(reg::P2_08, DriveCode(drivecode::kFactoryAccess2));
        // Each channel code is a sub-command in P6_46 followed by its argument in P6_44.
        write(reg::P6_46, reg::scopesub::kStreamCode1);
        write(reg::P6_44, code1);
        write(reg::P6_46, reg::scopesub::kStreamCode2);
        write(reg::P6_44, code2);
        bool started = false;
        // The start is tried up to ten times, without a pause.
        for (int i = 0; i < 10 && !started; ++i)
            started = Write(reg::P6_46, reg::scopesub::kStreamStart);
        if (!started) throw CaptureFailure{CommErrCode.get(), text(51, "Can't start Scope!")};
        // The stream arrives at 115200 with protocol 9; 650 ms pass before the first read.
        gComm.ClosePort();
        if (!gComm.OpenPort(ComPort, kBaudStream115200, kProtocolStreamAPlus))
            throw CaptureFailure{".0050", text(0, "Com Port Open Failed !")};
        Sleep(650);

        uint8_t buf[kStreamBufferBytes];
        StreamHistory hist;
        StreamSamples samples;
        // State left over from the previous block, handed to the next read.
        uint32_t carry = 0;
        // The A+ stream inserts no averaged values.
        const StreamDecodeRule rule = decodeRule(false);
        nMissedBlocks = 0;
        Clock::time_point lastGood = Clock::now(), lastReport{};
        while (nCmd == kScpCmdAPlusStream) {
            if (!gComm.ReadScopeStream(buf, carry)) {
                // A failed read may end the capture; otherwise 300 ms pass before the next try.
                readFailed(lastGood, lastReport, scpmsg::kStream, 1, true);
                Sleep(300);
                continue;
            }
            lastGood = Clock::now();
            // The reported length never exceeds the buffer.
            const size_t len = std::min<size_t>(gComm.dwReadLength, sizeof buf);
            const StreamCheckResult chk = CheckStreamBlockAPlus(buf, len);
            carry = chk.carry;
            // A block that fails the check is not decoded, but its carry is kept.
            if (!chk.good) {
                CommErrCode = ".0111";
                ErrMsg = text(1, "Check Data Formation Error !");
                post(scpmsg::kStream, 2);
                continue;
            }
            samples.clear();
            // The history continues across blocks through the members.
            hist.nLast1 = nLast1;
            hist.nLast2 = nLast2;
            // A short block that is whole frames is decoded as far as it goes.
            const int frames = DecodeStreamBlockAPlus(buf, std::min(chk.frames, kStreamBlockFrames),
                                                      rule, hist, samples);
            nLast1 = hist.nLast1;
            nLast2 = hist.nLast2;
            // No frames decoded: reported with value 3, nothing appended.
            if (frames <= 0) {
                CommErrCode = ".0112";
                ErrMsg = text(2, "Processing Data Buffer Error !");
                post(scpmsg::kStream, 3);
                continue;
            }
            appendPairs(samples);
            nFrames = frames;
            // The count is in sample pairs, one per frame pair.
            post(scpmsg::kNewSamples, int64_t{frames} * kStreamFramePairs);
        }

        // The stop request is sent at the user's settings, up to ten times, 50 ms apart.
        gComm.ClosePort();
        if (!gComm.OpenPort(ComPort, ComBaud, ComPtrtl))
            throw CaptureFailure{CommErrCode.get(), "SER:0004" + ErrMsg.get()};
        Sleep(50);
        bool stopped = false;
        for (int i = 0; i < 10 && !stopped; ++i) {
            stopped = Write(reg::P6_46, reg::scopesub::kStreamStop);
            if (!stopped) Sleep(50);
        }
        if (!stopped)
            throw CaptureFailure{CommErrCode.get(), "SER0001:" + text(52, "Can't stop Scope!")};
        // The thread stops its command before posting, and frees the port last.
        nCmd = kScpCmdStop;
        nCurCmd = kScpCmdStop;
        post(scpmsg::kLoopLeft, 0);
        ReleasePort();
    } catch (const CaptureFailure& f) {
        // Cleared so the report built by endStreamWithFailure starts with this failure.
        ErrMsg.clear();
        endStreamWithFailure(f.code, f.text);
    }
}

// --- ORVA-B stream (39) -------------------------------------------------------------------

void CScpAThread::StreamB() {
    if (!takePortForCapture()) return;
    nLast1 = nLast2 = 0;
    nFramesNew = 0;
    try {
        // Channels that are missing or unused count as absent.
        const CSCP_CHITEM* c1 = pCh[0] && pCh[0]->bUsed ? pCh[0] : nullptr;
        const CSCP_CHITEM* c2 = pCh[1] && pCh[1]->bUsed ? pCh[1] : nullptr;
        const bool assigned1 = c1 && c1->bAssigned;
        const bool assigned2 = c2 && c2->bAssigned;
        // Assignment addresses are written only when a channel has one; afterwards P2_08 gets 0,
        // then the second access code again.
        if (assigned1 || assigned2) {
            auto write = [](uint16_t address, int value, const char* name) {
                if (!Write(address, value)) throw CaptureFailure{".0054", ErrMsg.get() + name};
            };
            write(reg::P2_08, DriveCode(drivecode::kFactoryAccess1), "");
            write(reg::P2_08, DriveCode(drivecode::kFactoryAccess2), "");
            if (assigned1) write(reg::P6_12, c1->nAssignAddr, " P6-12");
            if (assigned2) write(reg::P6_13, c2->nAssignAddr, " P6-13");
            write(reg::P2_08, 0, "");
            write(reg::P2_08, DriveCode(drivecode::kFactoryAccess2), "");
        }
        const bool highBaud = nScpMode == kScpModeHighBaud;
        // Computed in 16 bits, as the drive's register holds it.
        const auto selection = static_cast<uint16_t>((c1 ? c1->nIdx : 0) * 256 +
                                                     (c2 ? c2->nIdx : 0) + (highBaud ? 10000 : 0));
        if (!Write(reg::P0_03, selection)) throw CaptureFailure{CommErrCode.get(), ErrMsg.get()};
        gComm.ClosePort();
        // The low byte of nScpMode is the baud code; the protocol is 8,N,2.
        if (!gComm.OpenPort(ComPort, nScpMode & 0xFF, kProtocolStreamB))
            throw CaptureFailure{".0050", text(0, "Com Port Open Failed !")};

        // Every 400 ms the selection is written again without waiting for a reply.
        nTimeout = 400;
        Clock::time_point timer = Clock::now();
        uint8_t buf[kStreamBufferBytes];
        StreamHistory hist;
        StreamSamples samples;
        uint32_t carry = 0;
        // The B stream inserts averaged values.
        const StreamDecodeRule rule = decodeRule(true);
        nMissedBlocks = 0;
        Clock::time_point lastGood = Clock::now(), lastReport{};
        while (nCmd == kScpCmdBStream) {
            if (MsSince(timer) >= nTimeout) {
                timer = Clock::now();
                gComm.WriteRegNoReply(ComStat, reg::P0_03, selection);  // keeps the stream alive
            }
            if (!gComm.ReadScopeStream(buf, carry)) {
                readFailed(lastGood, lastReport, scpmsg::kStream, 1, true);
                // A short pause, then the next read.
                Sleep(kStreamRetryPauseMs);
                continue;
            }
            lastGood = Clock::now();
            const size_t len = std::min<size_t>(gComm.dwReadLength, sizeof buf);
            samples.clear();
            hist.nLast1 = nLast1;
            hist.nLast2 = nLast2;
            // Samples are appended even from a block that reported a decode error.
            const StreamScanResult r = ScanStreamBlockB(buf, len, rule, hist, samples);
            nLast1 = hist.nLast1;
            nLast2 = hist.nLast2;
            carry = r.carry;
            appendPairs(samples);
            nFrames = r.frames;
            nFramesNew += r.frames;
            // The error code is kept in nDecodeErr for the window, which gets event 2.
            if (r.error) {
                nDecodeErr = r.error;
                post(scpmsg::kStream, 2);
            }
            // Example: 25 frames since the last post give one post of 25 x kStreamFramePairs
            // samples.
            if (nFramesNew >= kReportEveryFrames) {
                post(scpmsg::kNewSamples, int64_t{nFramesNew} * kStreamFramePairs);
                nFramesNew = 0;
            }
        }
        if (nFramesNew > 0) {
            // What the last reports left out, so that every decoded sample is announced.
            post(scpmsg::kNewSamples, int64_t{nFramesNew} * kStreamFramePairs);
            nFramesNew = 0;
        }
        // Writing 0 ends the stream; no reply is awaited.
        gComm.WriteRegNoReply(ComStat, reg::P0_03, 0);
        // The request must have left the line before the port is set to other settings.
        Sleep(20);
        // A failed reopen is only logged; the port is still freed and the command stopped.
        if (!reopenUserPort()) DebugLog("CScpAThread: " + ErrMsg.get());
        ReleasePort();
        nCmd = kScpCmdStop;
        nCurCmd = kScpCmdStop;
    } catch (const CaptureFailure& f) {
        endStreamWithFailure(f.code, f.text);  // after what the stream already reported
    }
}

// --- Trigger capture (36, 31) -------------------------------------------------------------
//
// Program the drive, start the motion and wait for the software trigger (older drives), arm
// and wait for the capture, upload it. However it is left, finishTrigger ends it once.

struct CScpAThread::TriggerRun {
    // finishTrigger frees the port only when this capture took it.
    bool havePort = false;
    bool prPressed = false;  // the capture pressed the panel's point-to-point Start
    bool servoOffDone = false;
    // Starts at now, so the motion counts as expired unless startMotion sets a later end.
    Clock::time_point motionEnd = Clock::now();
    bool motionExpired() const { return Clock::now() >= motionEnd; }
    // Points stored per channel; finishTrigger zeroes the float rows beyond it.
    int uploaded = 0;
    bool done = false;  // the samples are all in
    bool userStop = false;
    // Kept when the capture ends by an exception other than CaptureFailure.
    std::string failure = "capture left unexpectedly";
};

namespace {

// Failures carry the link's report and no code.
void WriteOrFail(uint16_t address, int value) {
    if (!Write(address, value)) throw CaptureFailure{{}, ErrMsg.get()};
}

// One scope sub-command and its argument.
void WriteSub(int sub, int argument) {
    // The sub-command goes to P6_46 first, then its argument to P6_44.
    WriteOrFail(reg::P6_46, sub);
    WriteOrFail(reg::P6_44, argument);
}

}  // namespace

void CScpAThread::TriggerCapture() {
    // A Stop from before this capture must not abort it.
    bSkip = false;
    post(scpmsg::kTriggerEvent, 6);
    post(scpmsg::kTriggerStep, trigstep::kStarted);
    TriggerRun run;
    // finishTrigger runs once however the capture is left, exceptions included.
    const ScopeExit finish([&] { finishTrigger(run); });
    try {
        // The failure also names which program part holds the port.
        if (!AcquirePort(kPortUserScopeThread))
            throw CaptureFailure{{},
                                 ErrMsg.get() + "\n Com user:" + std::to_string(PortUser.load())};
        run.havePort = true;
        // The panel's monitor timer pauses during the capture; finishTrigger turns it back on.
        if (panelOpen()) gui([&] { pGainPanel->SetMonitorTimer(false); });
        const bool driveTrigger = programTrigger();
        startMotion(run);
        // Older drives are only armed after this program has seen the trigger condition itself.
        if (!driveTrigger) waitSoftTrigger();
        waitTrigger();
        // A second press of the panel's point-to-point Start; prPressed is cleared so
        // finishTrigger does not press again.
        if (bGainPanel && panelOpen()) {
            post(scpmsg::kTriggerStep, trigstep::kStartAgain);
            gui([&] { pGainPanel->PressPrStart(); });
            run.prPressed = false;
            Sleep(70);
        }
        post(scpmsg::kTriggerStep, trigstep::kTriggered);
        uploadTrigger(run);
        // Set only after every point is uploaded.
        run.done = true;
    } catch (const CaptureFailure& f) {
        run.failure = f.text;
        run.userStop = f.byUser;
    }
}

bool CScpAThread::programTrigger() {
    int16_t ver = 0;
    // The version read here decides which trigger path runs; it is also kept in nDrvVer.
    if (!gComm.ReadRegs(ComStat, reg::P0_00, &ver, 1)) throw CaptureFailure{{}, ErrMsg.get()};
    nDrvVer = ver;
    // Maint.dsp1kTrigger forces the drive trigger on older drives.
    const bool driveTrigger = ver >= kDriveTriggerVersion || Maint.dsp1kTrigger.load();
    WriteOrFail(reg::P2_08, DriveCode(drivecode::kFactoryAccess1));
    WriteOrFail(reg::P2_08, DriveCode(drivecode::kFactoryAccess2));
    WriteOrFail(reg::P6_00, 8);
    WriteOrFail(reg::P6_46, reg::scopesub::kReset);

    // Single-channel mode programs channel 1 even when unused (code 0 without a channel);
    // two-channel mode programs only the used ones.
    if (!bTwoCh) {
        WriteSub(reg::scopesub::kChannel1, pCh[0] ? pCh[0]->nIdx : 0);
    } else {
        if (pCh[0] && pCh[0]->bUsed) WriteSub(reg::scopesub::kChannel1, pCh[0]->nIdx);
        if (pCh[1] && pCh[1]->bUsed) WriteSub(reg::scopesub::kChannel2, pCh[1]->nIdx);
    }
    WriteSub(reg::scopesub::kChannelCount, nChUsed);
    WriteSub(reg::scopesub::kDivider, nCatchFreq);
    // Older drives get no trigger settings; waitSoftTrigger does that work.
    if (!driveTrigger) return false;

    const int level = TriggerLevelCode(nTrigLevel);
    // Type 1 uses mode 5 (rising), type 2 mode 6 (falling), both with a level; any other type uses
    // mode 0 and no level.
    if (nTrigType == 1) {
        post(scpmsg::kTriggerStep, trigstep::kRiseProgrammed);
        WriteSub(reg::scopesub::kTriggerMode, 5);
        WriteSub(reg::scopesub::kTriggerLevel, level);
    } else if (nTrigType == 2) {
        post(scpmsg::kTriggerStep, trigstep::kFallProgrammed);
        WriteSub(reg::scopesub::kTriggerMode, 6);
        WriteSub(reg::scopesub::kTriggerLevel, level);
    } else {
        post(scpmsg::kTriggerStep, trigstep::kNowProgrammed);
        WriteSub(reg::scopesub::kTriggerMode, 0);
    }
    WriteSub(reg::scopesub::kTriggerOption, 0);
    // Example: two channels give 450, one gives 900; zero channels also give 900.
    WriteSub(reg::scopesub::kTriggerHold, nChUsed > 0 ? 900 / nChUsed : 900);
    return true;
}

void CScpAThread::startMotion(TriggerRun& run) {
    // Motion runs only with the gain panel wanted and open.
    if (!bGainPanel || !panelOpen()) return;
    post(scpmsg::kTriggerStep, trigstep::kMotionStarted);
    gui([&] { pGainPanel->Servo(true); });
    Sleep(70);
    gui([&] { pGainPanel->PressPrStart(); });
    run.prPressed = true;
    int minDelay = 300;
    int pause = 0;
    gui([&] {
        // The panel's minimum is used when it exceeds 300 ms; the motion counts as running that
        // long.
        minDelay = std::max(300, pGainPanel->MinPrDelay());
        pause = pGainPanel->InterCommandPause();
    });
    run.motionEnd = Clock::now() + milliseconds(minDelay);
    Sleep(pause);
}

void CScpAThread::waitSoftTrigger() {
    // Type 0 fires at once.
    if (nTrigType == 0) {
        post(scpmsg::kTriggerStep, trigstep::kSoftFired);
        return;
    }
    post(scpmsg::kTriggerStep,
         nTrigType == 1 ? trigstep::kSoftRiseArmed : trigstep::kSoftFallArmed);
    // A crossing counts only after the speed was first seen on the other side of the level.
    bool armed = false;
    for (;;) {
        if (bSkip) throw CaptureFailure{{}, text(16, "Abort Trigger ..."), true};
        int16_t v[2] = {};
        bool ok = false;
        // The read goes through gui; bTrigDone holds whether it succeeded.
        gui([&] { ok = gComm.ReadRegs(ComStat, reg::P6_01, v, 2); });
        bTrigDone = ok;
        if (!ok) throw CaptureFailure{{}, ErrMsg.get()};
        // Speed is read only when the first word is non-zero; its sign is dropped.
        if (v[0] != 0) {
            nSpeed = static_cast<int16_t>(std::abs(v[1]));
            const int s = nSpeed;
            // Rising, level 1000: a speed of 800 arms, a later 1000 or more fires. Falling: a
            // speed above the level arms, a speed at or below it fires.
            if (nTrigType == 1) {
                if (armed && s >= nTrigLevel) break;
                if (s < nTrigLevel) armed = true;
            } else {
                if (armed && nTrigLevel >= s) break;
                if (nTrigLevel < s) armed = true;
            }
        }
        Sleep(5);
    }
    post(scpmsg::kTriggerStep, trigstep::kSoftFired);
}

void CScpAThread::waitTrigger() {
    WriteOrFail(reg::P6_46, reg::scopesub::kArm);
    post(scpmsg::kTriggerStep, trigstep::kWaiting);
    // The drive has 50 s to report the capture done; the window gets event 10 after 1 s, then
    // every 500 ms.
    const Clock::time_point timeout = Clock::now() + milliseconds(50000);
    Clock::time_point tick = Clock::now() + milliseconds(1000);
    for (;;) {
        if (bSkip) throw CaptureFailure{{}, text(4, "Skip waiting Trigger ..."), true};
        // Each pass writes 1 to P6_44, then reads P6_45; the value 1 means done.
        if (!Write(reg::P6_44, 1)) throw CaptureFailure{{}, "902002:" + ErrMsg.get()};
        int16_t done = 0;
        if (!gComm.ReadRegs(ComStat, reg::P6_45, &done, 1))
            throw CaptureFailure{{}, "902003:" + ErrMsg.get()};
        bTrigDone = done == 1;
        if (Clock::now() >= tick) {
            post(scpmsg::kTriggerEvent, 10);
            tick = Clock::now() + milliseconds(500);
        }
        if (bTrigDone) return;
        if (Clock::now() >= timeout) throw CaptureFailure{{}, text(5, "Logging Data Time out !")};
        Sleep(5);
    }
}

void CScpAThread::uploadTrigger(TriggerRun& run) {
    WriteOrFail(reg::P6_46, reg::scopesub::kUpload);
    post(scpmsg::kTriggerStep, trigstep::kUploading);

    // Example: 2000 is clamped to 1024, 0 to 1.
    const int points = std::clamp(CatchPoints.load(), 1, 1024);
    auto store = [&](int ch, int i, int16_t v) {
        // Float output stores scaled values (1.0 without a channel) in pfData, channel 2 or above
        // into row 1; otherwise raw values go to the channel's queue.
        if (bFloatOut) {
            const double scale = pCh[ch] ? pCh[ch]->dScale : 1.0;
            pfData[ch < 2 ? ch : 1][i] = static_cast<float>(v * scale);
        } else if (pQue[ch]) {
            pQue[ch]->Put(v);
        }
    };
    // Each point is asked for by its index in P6_44 and read from P6_45; a Stop is checked before
    // each one.
    auto read = [&](int index, int16_t& v) {
        if (bSkip) throw CaptureFailure{{}, text(20, "Skip Uploading Data ..."), true};
        WriteOrFail(reg::P6_44, index);
        if (!gComm.ReadRegs(ComStat, reg::P6_45, &v, 1)) throw CaptureFailure{{}, ErrMsg.get()};
    };
    // Once the motion time has passed, the servo is switched off during the upload, once.
    auto progress = [&](int i) {
        post(scpmsg::kUpload, i);
        if (bGainPanel && !run.servoOffDone && run.motionExpired()) servoOff(run);
    };
    if (nChUsed >= 2) {
        // Two channels interleave: indexes 2i and 2i + 1 belong to point i; progress every 4
        // points.
        for (int i = 0; i < points; ++i) {
            int16_t a = 0, b = 0;
            read(2 * i, a);
            read(2 * i + 1, b);
            store(0, i, a);
            store(1, i, b);
            run.uploaded = i + 1;
            if (i % 4 == 3) progress(i);
        }
    } else {
        // One channel: the second one when only it is used.
        const bool used1 = pCh[0] && pCh[0]->bUsed;
        const bool used2 = pCh[1] && pCh[1]->bUsed;
        // The second channel is used only in two-channel mode when the first is unused and the
        // second is used.
        const int ch = bTwoCh && !used1 && used2 ? 1 : 0;
        for (int i = 0; i < points; ++i) {
            int16_t v = 0;
            read(i, v);
            store(ch, i, v);
            run.uploaded = i + 1;
            // One channel: progress every 8 points.
            if (i % 8 == 7) progress(i);
        }
    }
}

void CScpAThread::servoOff(TriggerRun& run) {
    if (panelOpen()) gui([&] { pGainPanel->Servo(false); });
    // Marked done even when the panel was closed.
    run.servoOffDone = true;
}

void CScpAThread::finishTrigger(TriggerRun& run) {
    if (run.havePort) ReleasePort();
    // Pressing the panel's Start again stops a motion the capture started.
    if (!run.done) {
        // A failure with the motion still running stops it.
        if (run.prPressed && panelOpen()) gui([&] { pGainPanel->PressPrStart(); });
        Sleep(70);
    }
    // With the gain panel the servo goes off only after the motion time has passed, even if the
    // upload already switched it off.
    if (bGainPanel) {
        post(scpmsg::kTriggerStep, trigstep::kUploaded);
        while (!run.motionExpired()) Sleep(10);
        servoOff(run);
    }
    if (run.done) {
        // Example: 300 uploaded points zero each float row from index 300 to its end.
        if (bFloatOut)
            for (auto& a : pfData) std::fill(a.begin() + run.uploaded, a.end(), 0.0f);
        post(scpmsg::kTriggerData, 0);
        post(scpmsg::kTriggerStep, trigstep::kDone);
    } else {
        // Stored for LastText and in ErrMsg; a user Stop is told apart from an error.
        const std::string report = "Error : " + run.failure;
        {
            std::lock_guard lock(textMutex_);
            lastText_ = report;
        }
        ErrMsg = report;
        post(scpmsg::kTriggerStep, run.userStop ? trigstep::kUserStop : trigstep::kError);
    }
    post(scpmsg::kTriggerEvent, 9);
    if (bGainPanel && panelOpen()) gui([&] { pGainPanel->SetMonitorTimer(true); });
    // After a failure the panel's cycle gets up to 1000 ms, checked every 10 ms, before Start is
    // pressed to stop it.
    if (!run.done && panelOpen()) {
        // The panel's cycle gets a second to end on its own, else it is stopped.
        bool running = false;
        gui([&] { running = pGainPanel->PrRunning(); });
        for (int waited = 0; running && waited < 1000; waited += 10) {
            Sleep(10);
            gui([&] { running = pGainPanel->PrRunning(); });
        }
        if (running) gui([&] { pGainPanel->PressPrStart(); });
    }
    // run() sees the stop command next and suspends.
    nCmd = kScpCmdStop;
    nCurCmd = 0;
}

}  // namespace orva
