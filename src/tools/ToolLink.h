// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the drive tools share about their surroundings: how the program ends an open control
// panel, and when a polling tool must give up because the device vanished or fell silent.
#include <chrono>
#include <functional>

namespace orva {

// How the program ends an open panel from outside the gain window (going off-line, closing
// the program): the panel box registers its close (which writes the saved parameters back)
// and clears it (null) when it goes. Without one, nothing is open.
void SetGainControlPanelRelease(std::function<void()> release);
void ReleaseGainControlPanel();

// Whether the last failed exchange failed because the device is gone (the port's own
// read/write failed: hang-up, EIO) or because no good answer came back (no reply, garbage).
// An exception answer is neither: the drive is there.
bool LinkDeviceGone();
bool LinkNoAnswer();

// Ends a polling loop once the device has vanished, or has not answered for `silence`: tell
// it each good answer and ask it after each failed exchange.
class LinkLossWatch {
  public:
    using Clock = std::chrono::steady_clock;
    explicit LinkLossWatch(std::chrono::milliseconds silence = std::chrono::milliseconds(500))
        : silence_(silence) {}
    void answered() { lastGood_ = Clock::now(); }
    // After a failed exchange: true when the polling must end (ErrMsg holds the device's own
    // report of the failure).
    bool lost() const {
        if (LinkDeviceGone()) return true;
        return LinkNoAnswer() && Clock::now() - lastGood_ >= silence_;
    }

  private:
    std::chrono::milliseconds silence_;
    Clock::time_point lastGood_ = Clock::now();
};

}  // namespace orva
