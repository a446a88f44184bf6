// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A worker thread that is created suspended, is resumed by a window after it has set the
// thread's parameter fields, and suspends itself when its work is done.
//
// run() holds the thread's loop: it does one piece of work and calls suspendSelf(), which
// returns true when resumed and false once the thread is being destroyed. A derived class
// must call terminateAndWait() in its own destructor, so that run() never outlives the
// members it uses.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orva {

class SuspendableThread {
  public:
    SuspendableThread() = default;
    virtual ~SuspendableThread();
    SuspendableThread(const SuspendableThread&) = delete;
    SuspendableThread& operator=(const SuspendableThread&) = delete;

    // Starts the thread on the first call; wakes it from suspendSelf() afterwards. Has no
    // effect while the thread is running.
    void resume();
    bool isSuspended() const;
    // Waits until the thread is suspended (or was never started); false on timeout.
    bool waitSuspended(std::chrono::milliseconds timeout) const;
    bool isTerminating() const;

  protected:
    virtual void run() = 0;
    bool suspendSelf();
    void terminateAndWait();

  private:
    void threadMain();

    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::thread thread_;
    bool started_ = false;
    bool suspended_ = true;
    bool terminating_ = false;
};

}  // namespace orva
