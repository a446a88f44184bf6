// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CScpAThread: the one worker thread that runs the drive's built-in scope.
//
// A window fills in the capture fields while the thread is suspended, sets nCmd and resumes
// it (Start does both and waits for the thread to be suspended first). The thread takes the
// port as user 1045, programs the drive, collects samples into the channel queues (or the
// FFT float arrays), posts its progress as (nMsgId, event, value) to the window's target,
// puts the port back and suspends. Commands:
//   30 stop/idle, 31 FFT trigger capture, 33 ORVA-A polled continuous capture,
//   36 trigger capture, 37 ORVA-A+ high-precision stream, 39 ORVA-B stream.
//
// Sharing: nCmd and bSkip are atomics that a window may set at any time (Stop sets nCmd = 30
// and bSkip); the loops read them at each turn. Every other field is written by the window
// only while the thread is suspended. The queues are appended here and read by the window
// (CQueue_Short takes its own lock per call; a "new samples" message is posted after the
// append has returned, so its reader sees every sample it announces).
//
// The streamed captures always leave the port open with the program's link settings
// (ComPort, ComBaud, ComPtrtl), whether they end normally or by an error.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/MessageTarget.h"
#include "base/SuspendableThread.h"
#include "scope/Datatype.h"
#include "scope/ScopeCatalog.h"
#include "scope/ScopeStream.h"

namespace orva {

// The gain-tuning window's control panel, as far as a capture drives it (servo on/off, the
// point-to-point Start, the monitor timer). The window implements it; each call does its work
// on the GUI thread and returns when it is done (a blocking hand-over). Absent (null) until
// that window exists.
class GainPanelCalls {
  public:
    virtual ~GainPanelCalls() = default;
    // The gain-tuning window is open.
    virtual bool IsOpen() = 0;
    // Its control panel is open (the drive is under the panel's control).
    virtual bool ControlPanelOpen() = 0;
    // Both positions of the point-to-point cycle have been taught.
    virtual bool BothPointsTaught() = 0;
    virtual void SetMonitorTimer(bool on) = 0;
    // The panel's servo on/off: sets or clears bit 0 of its DI word, writes it to P4-07 and
    // shows the result (its own error text on failure). Unlike the panel's servo button it
    // does not refuse while a stopped cycle waits for its last tick.
    virtual void Servo(bool on) = 0;
    // Presses the panel's point-to-point Start (starts or stops the PR cycle).
    virtual void PressPrStart() = 0;
    // The PR cycle is still running.
    virtual bool PrRunning() = 0;
    // The panel's last computed minimum PR delay and its inter-command pause, in ms.
    virtual int MinPrDelay() = 0;
    virtual int InterCommandPause() = 0;
};

// Runs `work` on the GUI thread and returns when it has run. The default runs it here.
using GuiInvoke = std::function<void(const std::function<void()>& work)>;

// Points per trigger capture, set by the starting window: 512, or 1024 with "Use Long Term ".
extern std::atomic<int> CatchPoints;

// Section of the thread's texts in Message.ini.
inline constexpr const char* kScopeThreadSection = "ScoopeA_Thread";

// Commands.
inline constexpr int kScpCmdStop = 30;
inline constexpr int kScpCmdFftTrigger = 31;
inline constexpr int kScpCmdPolled = 33;
inline constexpr int kScpCmdTrigger = 36;
inline constexpr int kScpCmdAPlusStream = 37;
inline constexpr int kScpCmdBStream = 39;

// Events (wParam) and their values.
namespace scpmsg {
inline constexpr int kStream = 0;      // 1 block not received, 2 format error, 3 processing
inline constexpr int kNewSamples = 1;  // lParam: sample count
inline constexpr int kStopped = 10;
inline constexpr int kStreamError = 11;
inline constexpr int kTriggerEvent = 14;  // 6 start, 9 finished, 10 waiting tick
inline constexpr int kTriggerStep = 15;   // status codes below
inline constexpr int kTriggerData = 16;
inline constexpr int kUpload = 17;
inline constexpr int kPolledSamples = 18;  // lParam: elapsed ms * 65536 + count
inline constexpr int kLoopLeft = 30;
inline constexpr int kChannelReadFailed = 34;
inline constexpr int kNoPort = 35;
}  // namespace scpmsg

namespace trigstep {
inline constexpr int kUploading = 1000;
inline constexpr int kStarted = 1101;
inline constexpr int kMotionStarted = 1102;
inline constexpr int kStartAgain = 1103;
inline constexpr int kWaiting = 1104;
inline constexpr int kUserStop = 1105;
inline constexpr int kUploaded = 1106;
inline constexpr int kTriggered = 1107;
inline constexpr int kDone = 1108;
inline constexpr int kSoftFired = 1109;
inline constexpr int kSoftRiseArmed = 1110;
inline constexpr int kSoftFallArmed = 1111;
inline constexpr int kRiseProgrammed = 1112;
inline constexpr int kFallProgrammed = 1113;
inline constexpr int kNowProgrammed = 1114;
inline constexpr int kError = 1116;
}  // namespace trigstep

// Polled capture: the common count of new samples of the three channels (both positive:
// the smaller, else the larger), at most 9.
int CombinePolledCounts(int c1, int c2, int c3);
// Trigger level code sent to the drive for a level in rpm.
int TriggerLevelCode(int32_t rpm);

class CScpAThread : public SuspendableThread {
  public:
    CScpAThread();
    ~CScpAThread() override;

    // Sets nCmd and resumes the thread once it is suspended; false when it did not get
    // there within `wait` (a capture is still ending).
    bool Start(int cmd, std::chrono::milliseconds wait = std::chrono::seconds(10));
    // The window's Stop: nCmd = 30 and bSkip.
    void Stop();

    // --- Fields (see the class comment for who writes them when) ---
    std::atomic<int32_t> nCmd{kScpCmdStop};
    std::atomic<int32_t> nCurCmd{kScpCmdStop};
    std::atomic<bool> bSkip{false};
    std::atomic<bool> bTrigDone{false};
    std::atomic<int16_t> nSpeed{0};
    std::atomic<int16_t> nDrvVer{0};
    MessageTargetPtr hWnd;
    int32_t nMsgId = WM_SCOPE_THREAD;
    std::atomic<int32_t> nProgress{0};
    int32_t nTimeout = 400;
    std::atomic<int32_t> nDecodeErr{0};
    int32_t nOwner = 0;
    bool bTwoCh = false;
    bool bFFT = false;
    std::array<CSCP_CHITEM*, 3> pCh{};
    std::array<CQueue_Short*, 3> pQue{};
    int32_t nChUsed = 0;
    int16_t nCatchFreq = 1;
    int16_t nLast1 = 0;
    int16_t nLast2 = 0;
    int16_t nTrigType = 0;
    int32_t nTrigLevel = 0;
    bool bFloatOut = false;
    std::array<std::array<float, 1024>, 2> pfData{};
    std::atomic<int32_t> nFrames{0};
    std::atomic<int32_t> nFramesNew{0};
    // Failed reads of the last polled or streamed capture (the window hears of them at most a
    // few times a second; this is the whole count, for the final report).
    std::atomic<int64_t> nMissedBlocks{0};
    bool bGainPanel = false;
    // ORVA-B: 262, or 263 with "High Baud rate" (its low byte is the stream's baud index).
    int16_t nScpMode = kScpModeNormal;

    // The gain-tuning window's panel (null while it does not exist) and the GUI hand-over.
    GainPanelCalls* pGainPanel = nullptr;
    GuiInvoke guiInvoke;

    // The thread's own text of the last trigger-capture failure ("Error : " + text).
    std::string LastText() const;

  protected:
    void run() override;

  private:
    void post(int event, int64_t value);
    std::string text(int key, const char* def) const;

    void PolledCapture();
    void StreamAPlus();
    void StreamB();
    void TriggerCapture();

    // The trigger capture's steps; a failure throws, finishTrigger ends every capture.
    struct TriggerRun;
    bool programTrigger();  // true: the drive triggers by itself
    void startMotion(TriggerRun& run);
    void waitSoftTrigger();
    void waitTrigger();
    void uploadTrigger(TriggerRun& run);
    void servoOff(TriggerRun& run);
    void finishTrigger(TriggerRun& run);

    bool panelOpen();
    void gui(const std::function<void()>& work);
    StreamDecodeRule decodeRule(bool insertAverage) const;
    void appendPairs(const StreamSamples& s);
    bool reopenUserPort();
    // Takes the port for a capture (ScopeState 1); refused: (35, 0) posted, ScopeState 35.
    bool takePortForCapture();
    // A streamed capture ends on a failure: report, port back to the program's settings.
    void endStreamWithFailure(const std::string& code, const std::string& why);
    // After a failed read of a capture: counts it, tells the window (`event`, `value`) at most
    // every kFailureReportGap, and ends the capture (throws its failure) when the device has
    // gone or, with `silenceEnds`, nothing but failures came since `lastGood` for a second.
    // Used by the polled capture and both streams.
    void readFailed(std::chrono::steady_clock::time_point lastGood,
                    std::chrono::steady_clock::time_point& lastReport, int event, int64_t value,
                    bool silenceEnds);

    mutable std::mutex textMutex_;
    std::string lastText_;
};

// The one scope acquisition thread of the program: created suspended with the main window (or
// by the first scope window that needs it), freed at the end.
extern std::unique_ptr<CScpAThread> thrdScope;

}  // namespace orva
