// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The background thread: runs auto-detection off the UI thread. Created suspended at start-up
// and kept until the end; the settings window starts one search at a time and hears its
// outcome only through the DetectTarget's messages (1001 per combination, then 1000 found or
// 1002 failed/stopped).
#include <atomic>
#include <chrono>
#include <mutex>

#include "base/SuspendableThread.h"
#include "link/Orva_com.h"

namespace orva {

class TAppBackgroundThread : public SuspendableThread {
  public:
    static constexpr int kStateIdle = 0;
    static constexpr int kStateFinishing = 100;
    static constexpr int kStateRequested = 101;

    explicit TAppBackgroundThread(CORVA_COMM& comm = gComm) : comm_(comm) {}
    ~TAppBackgroundThread() override;

    // 0 idle, 101 detection requested or running, 100 storing the result.
    std::atomic<int> nState{kStateIdle};

    // Starts a search for the drive on ComPort with the link settings in force: clears the
    // stop request, hands the record over, sets the state to 101 and resumes the thread.
    // False when a search is still under way.
    bool StartAutoDetect(const DetectTarget& target);
    // The stop button: asks a running search to end at its next combination.
    static void RequestStop();

  protected:
    void run() override;

  private:
    void runAutoDetect();

    CORVA_COMM& comm_;
    std::mutex targetMutex_;
    DetectTarget target_;
};

}  // namespace orva
