// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Thdbackground.h"

#include "base/State.h"
#include "link/Identify.h"

namespace orva {

TAppBackgroundThread::~TAppBackgroundThread() {
    terminateAndWait();
}

bool TAppBackgroundThread::StartAutoDetect(const DetectTarget& target) {
    if (nState != kStateIdle) return false;
    // The thread may still be on its way into suspension after the last search; a resume
    // before it gets there would be lost and leave the state stuck at 101.
    if (!waitSuspended(std::chrono::seconds(10))) return false;
    {
        std::lock_guard lock(targetMutex_);
        target_ = target;
    }
    AutoDetectStopRequest = false;
    nState = kStateRequested;
    resume();
    return true;
}

void TAppBackgroundThread::RequestStop() {
    AutoDetectStopRequest = true;
}

void TAppBackgroundThread::run() {
    for (;;) {
        if (nState == kStateRequested) {
            runAutoDetect();
            continue;
        }
        nState = kStateIdle;
        if (!suspendSelf()) return;
    }
}

void TAppBackgroundThread::runAutoDetect() {
    DetectTarget target;
    {
        std::lock_guard lock(targetMutex_);
        target = target_;
    }
    int station = ComStat;
    int protocol = ComPtrtl;
    int baud = ComBaud;
    comm_.pNotify = &target;
    comm_.bNotify = true;
    const bool found = comm_.AutoDetect(ComPort, station, protocol, baud);
    comm_.bNotify = false;
    comm_.pNotify = nullptr;

    nState = kStateFinishing;
    if (found) {
        ComStat = station;
        ComBaud = baud;
        ComPtrtl = protocol;
    }
    comm_.ClosePort();
    // Idle before the last message, so that a window reacting to it can start again.
    nState = kStateIdle;
    if (target.target) target.target->post(target.msgId, found ? kDetectFound : kDetectFailed, 0);
}

}  // namespace orva
