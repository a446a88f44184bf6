// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SuspendableThread.h"

#include <cassert>

namespace orva {

// terminateAndWait() is a no-op the second time: the flag is already set, and a joined thread is
// no longer joinable. So a derived destructor that already called it leaves nothing for this call
// to do.
SuspendableThread::~SuspendableThread() {
    // A derived class should have stopped the thread already; this only catches the case
    // where it has no members of its own to protect.
    terminateAndWait();
}

void SuspendableThread::resume() {
    std::lock_guard lock(m_);
    // Once terminateAndWait() has set terminating_, the thread is never started or woken again.
    if (terminating_) return;
    if (!started_) {
        started_ = true;
        suspended_ = false;
        // The thread starts while m_ is held, but threadMain() calls run() without the lock. If
        // run() reaches suspendSelf() at once, it only waits on m_ until resume() returns.
        thread_ = std::thread([this] { threadMain(); });
        return;
    }
    if (suspended_) {
        suspended_ = false;
        cv_.notify_all();
    }
}

bool SuspendableThread::isSuspended() const {
    std::lock_guard lock(m_);
    return suspended_;
}

bool SuspendableThread::waitSuspended(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [this] { return suspended_; });
}

bool SuspendableThread::isTerminating() const {
    std::lock_guard lock(m_);
    return terminating_;
}

bool SuspendableThread::suspendSelf() {
    std::unique_lock lock(m_);
    if (terminating_) return false;
    suspended_ = true;
    cv_.notify_all();
    // The predicate also wakes on terminating_, so terminateAndWait() can end a thread parked here
    // without a resume().
    cv_.wait(lock, [this] { return !suspended_ || terminating_; });
    if (terminating_) return false;
    return true;
}

void SuspendableThread::terminateAndWait() {
    {
        std::lock_guard lock(m_);
        terminating_ = true;
        cv_.notify_all();
    }
    // Joining from the worker itself would throw (a thread cannot join itself), so a call made
    // from inside run() only sets the flag.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void SuspendableThread::threadMain() {
    run();
    std::lock_guard lock(m_);
    // A finished run() counts as suspended, so waitSuspended() callers are released when the loop
    // ends rather than timing out.
    suspended_ = true;
    cv_.notify_all();
}

}  // namespace orva
