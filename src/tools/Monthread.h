// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TMonThread: the status monitor's polling loop. Created suspended at start-up and kept for the
// program's life; the monitor window (or `orva-cli monitor`) sets the requested state and
// resumes it. It identifies the drive, works out its item count, then reads one item per step,
// forever, and reports only by posting the monitor message (WM_MON_THREAD, Monstate.h) to its
// target. It holds the port only for one item (or one identification) at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "base/SuspendableThread.h"
#include "link/DriveOwner.h"
#include "tools/ToolLink.h"

namespace orva {

inline constexpr int32_t MON_THREAD_STOP = 0;
inline constexpr int32_t MON_THREAD_RUN = 1;
inline constexpr int32_t MON_THREAD_MON = 2;

// Error codes of a failed step (message 2) or initialisation (in its text).
namespace monerr {
inline constexpr int kInitPort = 100;
inline constexpr int kPollPort = 200;
inline constexpr int kAccess1 = 301;
inline constexpr int kAccess2 = 302;
inline constexpr int kItemA = 304;
inline constexpr int kIdentify = 305;  // initialisation; ORVA-A step: the 0x0601 write
inline constexpr int kSelectB = 401;   // also: initialisation, P0-04 configuration not read
inline constexpr int kReadB = 402;     // also: initialisation, unknown device
}  // namespace monerr

class TMonThread : public SuspendableThread {
  public:
    TMonThread();
    ~TMonThread() override;

    // --- Control (window thread) ---
    void SetReqState(int32_t state) { nReqState = state; }
    int32_t GetCurState() const { return nCurState; }
    void SetTargetWindow(MessageTargetPtr target);
    // Sets MON_THREAD_RUN and resumes the thread when it sleeps (a running one goes on). Refused
    // (false, with the text to show) while the drive's owner rules the monitor out; the monitor
    // holds the drive until the thread sleeps again.
    bool Run(std::string& refusal);
    // Sets MON_THREAD_STOP and waits (re-setting the request) until the thread sleeps; false
    // after `timeout`.
    bool StopAndWait(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // --- Fields ---
    std::atomic<int32_t> nReqState{MON_THREAD_STOP};
    std::atomic<int32_t> nCurState{MON_THREAD_STOP};
    std::atomic<int32_t> nMonItemNo{0};
    std::atomic<int32_t> nMonIdx{0};
    std::atomic<int32_t> nDevType{0};
    std::atomic<int32_t> nDevSubType{0};

    // Pauses of a step: after selecting an item, after a good step, after a failed one.
    std::chrono::milliseconds settle{5};
    std::chrono::milliseconds pauseGood{20};
    std::chrono::milliseconds pauseFailed{15};

    // Reads only these items (empty: every item); set while the thread sleeps. The window
    // reads all; `orva-cli monitor --items` picks some.
    void SetItemFilter(std::vector<int> items);

    // The text the last stop carried: empty after an ordinary stop; the device's own report
    // when the thread stopped because the device vanished or fell silent.
    std::string StopText() const;
    // One line for the debug panel: the fields above.
    std::string StateDump() const;

  protected:
    void run() override;

  private:
    DriveOwner::Hold hold_;  // begun by Run while the thread sleeps, ended by the thread
    bool Initialisation();
    void PollStep();
    bool PollOrvaA(int idx, int16_t& value, int& code);
    bool PollOrvaB(int idx, int16_t& value, int& code);
    void Post(int kind, int low, int lhigh, int llow, std::string text = {});
    void EndOnLinkLoss();

    mutable std::mutex m_;
    MessageTargetPtr hMonWnd;
    std::string stopText_;
    std::string pendingStopText_;
    LinkLossWatch watch_;
    std::vector<int> filter_;
};

// The monitor thread of the program (created at start-up, freed at exit).
extern std::unique_ptr<TMonThread> thrdMon;

}  // namespace orva
