// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Monthread.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "base/DriveCodes.h"
#include "base/DriveIdentity.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/ParaModel.h"
#include "tools/Monstate.h"

namespace orva {

// Created at start-up and freed at exit; the monitor window and the command line both drive this
// one thread.
std::unique_ptr<TMonThread> thrdMon;

namespace {

// A step never runs twice at once (the window may drive a step of its own while testing).
std::atomic<bool> gPollBusy{false};

// Identification is tried at most this many times per initialisation; the loop stops early when
// the link reports the device gone.
constexpr int kIdentifyAttempts = 4;

// A pause of zero or less skips the sleep entirely, so setting pauseGood to 0 polls items back to
// back.
void Pause(std::chrono::milliseconds ms) {
    if (ms.count() > 0) std::this_thread::sleep_for(ms);
}

}  // namespace

TMonThread::TMonThread() = default;

TMonThread::~TMonThread() {
    // The stop request is set before terminateAndWait, so a loop that is still running heads for
    // its stop branch.
    nReqState = MON_THREAD_STOP;
    terminateAndWait();
}

void TMonThread::SetTargetWindow(MessageTargetPtr target) {
    std::lock_guard lock(m_);
    hMonWnd = std::move(target);
}

// The drive hold is taken only when the thread sleeps; a running thread already holds one. The
// OnStop callback lets the drive's owner stop the monitor, waiting up to two seconds. The hold is
// ended by the thread itself in its stop branch of run.
bool TMonThread::Run(std::string& refusal) {
    refusal.clear();
    // A running thread goes on as it is.
    if (isSuspended()) {
        hold_ = TheDriveOwner().Begin(DriveActivity::Monitor, refusal);
        if (!hold_) return false;
        hold_.OnStop([this] { (void)StopAndWait(std::chrono::seconds(2)); });
        nReqState = MON_THREAD_RUN;
        resume();
    }
    return true;
}

// The stop request is set again on every 50 ms round, because a Run in between could change it.
// Success needs both a sleeping thread and a request still at STOP. The body runs once even with a
// zero timeout.
bool TMonThread::StopAndWait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        nReqState = MON_THREAD_STOP;
        if (waitSuspended(std::chrono::milliseconds(50)) && nReqState == MON_THREAD_STOP)
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void TMonThread::SetItemFilter(std::vector<int> items) {
    std::lock_guard lock(m_);
    filter_ = std::move(items);
}

std::string TMonThread::StopText() const {
    std::lock_guard lock(m_);
    return stopText_;
}

std::string TMonThread::StateDump() const {
    return "thrdMon::nReqState=" + std::to_string(nReqState.load()) +
           ", nCurState=" + std::to_string(nCurState.load()) +
           ", nMonItemNo=" + std::to_string(nMonItemNo.load()) +
           ", nMonIdx=" + std::to_string(nMonIdx.load()) + ", nDevType=0x" +
           [](int32_t v) {
               char b[16];
               std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(v));
               return std::string(b);
           }(nDevType.load()) +
           ", nDevSubType=" + std::to_string(nDevSubType.load()) +
           (isSuspended() ? ", suspended" : ", running");
}

// The target is copied under the lock and posted to outside it, so a slow target never blocks
// SetTargetWindow. With no target the message is dropped.
void TMonThread::Post(int kind, int low, int lhigh, int llow, std::string text) {
    MessageTargetPtr t;
    {
        std::lock_guard lock(m_);
        t = hMonWnd;
    }
    if (t) t->post(WM_MON_THREAD, MonPack(kind, low), MonPack(lhigh, llow), std::move(text));
}

// Each pass acts on the requested state. RUN identifies the drive and then moves to MON; MON reads
// one item per pass; any other value stops the thread. On stop it releases the port, publishes the
// stop text, ends the drive hold, posts kMonStopped and suspends. When suspendSelf returns false,
// run ends.
void TMonThread::run() {
    for (;;) {
        nCurState = nReqState.load();
        if (nCurState == MON_THREAD_RUN) {
            {
                std::lock_guard lock(m_);
                stopText_.clear();
                pendingStopText_.clear();
            }
            watch_.answered();
            // The device type is cleared so the coming Initialisation always counts the drive as
            // new and posts kMonInit; the session then builds its rows afresh on each start.
            nDevType = 0;
            nDevSubType = 0;
            Initialisation();
            // A stop requested meanwhile (or a lost device) wins over monitoring.
            int32_t expected = MON_THREAD_RUN;
            // Only RUN becomes MON. A STOP set meanwhile by StopAndWait or EndOnLinkLoss is kept,
            // and the next pass stops.
            nReqState.compare_exchange_strong(expected, MON_THREAD_MON);
        } else if (nCurState == MON_THREAD_MON) {
            PollStep();
        } else {
            nReqState = MON_THREAD_STOP;
            nCurState = MON_THREAD_STOP;
            while (PortOwnedByThisThread()) ReleasePort();
            std::string text;
            {
                std::lock_guard lock(m_);
                // The pending text becomes the stop text that StopText returns. It is empty unless
                // EndOnLinkLoss filled it during this run.
                stopText_ = pendingStopText_;
                text = stopText_;
            }
            hold_.End();
            Post(kMonStopped, 0, 0, 0, text);
            if (!suspendSelf()) return;
        }
    }
}

void TMonThread::EndOnLinkLoss() {
    {
        std::lock_guard lock(m_);
        // The link's own error text is kept for the stop branch of run, which publishes it and
        // posts it with kMonStopped.
        pendingStopText_ = ErrMsg.get();
    }
    nReqState = MON_THREAD_STOP;
}

// Returns true without posting anything when the same family and sub-type answer again. A new
// device gets its item count and a kMonInit with code 0. Any failure posts kMonInit with code 1
// and the error text, and resets the sweep.
bool TMonThread::Initialisation() {
    int code = 0;
    std::string why;
    bool exchangeFailed = false;
    if (!AcquirePort(kPortUserMonThd)) {
        code = monerr::kInitPort;
        why = ErrMsg.get();
    } else {
        bool identified = false;
        for (int i = 0; i < kIdentifyAttempts && !identified; ++i) {
            identified = IdentifyDrive(kIdentifyAcquire);
            if (!identified && LinkDeviceGone()) break;  // a vanished device will not return
        }
        if (!identified) {
            code = monerr::kIdentify;
            why = ErrMsg.get();
            exchangeFailed = true;
        } else {
            watch_.answered();
            const int32_t type = DevTypeCode.load();
            const int32_t sub = DevSubType.load();
            // Same device: nothing is posted and the session keeps its rows; only the port is
            // given back.
            if (type == nDevType && sub == nDevSubType) {
                ReleasePort();
                return true;
            }
            nDevType = type;
            nDevSubType = sub;
            if (type == kIdentityOrvaA) {
                nMonItemNo = 15;
            } else if (type == kIdentityOrvaB) {
                uint16_t w[PARA_CONF::kWords] = {};
                if (gComm.ReadParaConf(ComStat, reg::P0_04, w, PARA_CONF::kWords)) {
                    // The ORVA-B item count is the maximum of P0-04 plus one; a maximum of 26
                    // gives 27 items, matching the 27 units of kUnitsB.
                    nMonItemNo = PARA_CONF::FromWords(w).maxValue() + 1;
                } else {
                    code = monerr::kSelectB;
                    why = MsgText("monThread", 20, "Read Parameter Config Info failed !") + "\n\n" +
                          ErrMsg.get();
                    exchangeFailed = true;
                }
            } else {
                code = monerr::kReadB;
                why = MsgText("Setting_F", 121, "Unknown Device");
            }
        }
    }
    ReleasePort();
    if (code == 0) {
        Post(kMonInit, 0, 0, nMonItemNo);
        return true;
    }
    // Link loss is checked only when the drive itself failed to answer, during identification or
    // the configuration read. A busy port or an unknown device never ends the run.
    const bool lost = exchangeFailed && watch_.lost();
    ErrMsg = "Mon Thread Get Init Data Failed! At iEr=" + std::to_string(code) + ", :" + why;
    Post(kMonInit, 1, 0, 0, ErrMsg.get());
    // The next sweep starts again at item 0.
    nMonIdx = 0;
    if (lost) EndOnLinkLoss();
    return false;
}

// Two writes to P2-08 give factory access, then idx + 2 is written to P6-00 and 0 to P6-01. After
// the settle pause the value is read from P6-02. The first failing step stops the sequence and
// sets its own error code.
bool TMonThread::PollOrvaA(int idx, int16_t& value, int& code) {
    const int st = ComStat;
    if (!gComm.WriteReg(st, reg::P2_08,
                        static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess1)))) {
        code = monerr::kAccess1;
        return false;
    }
    if (!gComm.WriteReg(st, reg::P2_08,
                        static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess2)))) {
        code = monerr::kAccess2;
        return false;
    }
    if (!gComm.WriteReg(st, reg::P6_00, static_cast<uint16_t>(idx + 2))) {
        code = monerr::kItemA;
        return false;
    }
    if (!gComm.WriteReg(st, reg::P6_01, 0)) {
        code = monerr::kIdentify;
        return false;
    }
    Pause(settle);
    if (!gComm.ReadRegs(st, reg::P6_02, &value, 1)) {
        code = monerr::kItemA;
        return false;
    }
    return true;
}

// The item number is written to P0-04 and, after the settle pause, the value is read back from the
// same register.
bool TMonThread::PollOrvaB(int idx, int16_t& value, int& code) {
    const int st = ComStat;
    if (!gComm.WriteReg(st, reg::P0_04, static_cast<uint16_t>(idx))) {
        code = monerr::kSelectB;
        return false;
    }
    Pause(settle);
    if (!gComm.ReadRegs(st, reg::P0_04, &value, 1)) {
        code = monerr::kReadB;
        return false;
    }
    return true;
}

void TMonThread::PollStep() {
    // A step already running elsewhere makes this call return at once. The Clear guard resets the
    // flag on every return path below.
    if (gPollBusy.exchange(true)) return;
    struct Clear {
        ~Clear() { gPollBusy = false; }
    } clear;

    // Past the last item the drive is identified again, once per full sweep, so an exchanged drive
    // is noticed and reported.
    if (nMonIdx >= nMonItemNo) {
        // Once per full sweep: the drive may have been exchanged.
        Initialisation();
        nMonIdx = 0;
        // Initialisation may have set STOP after a lost link; the stop branch of run then takes
        // over.
        if (nReqState != MON_THREAD_MON) return;
    }
    int idx = nMonIdx;
    {
        std::lock_guard lock(m_);
        if (!filter_.empty()) {
            // Skips items outside the filter. With filter {3, 5} and 15 items, calls read item 3,
            // then 5, then move idx to 15. That call returns, and the next one starts a new sweep
            // with a fresh identification.
            while (idx < nMonItemNo &&
                   std::find(filter_.begin(), filter_.end(), idx) == filter_.end())
                ++idx;
            nMonIdx = idx;
            if (idx >= nMonItemNo) return;  // the sweep is complete
        }
    }
    int code = 0;
    int16_t value = 0;
    bool exchangeFailed = false;
    if (!AcquirePort(kPortUserMonThd)) {
        code = monerr::kPollPort;
    } else {
        const int32_t type = nDevType;
        bool ok = false;
        if (type == kIdentityOrvaA) {
            ok = PollOrvaA(idx, value, code);
        } else if (type == kIdentityOrvaB) {
            ok = PollOrvaB(idx, value, code);
        } else {
            // Nothing to poll for this device; wait for the next request.
            ReleasePort();
            Pause(pauseFailed);
            return;
        }
        exchangeFailed = !ok;
        if (ok) {
            watch_.answered();
            ReleasePort();
            // The port is released before posting, so the receiver can use it at once. nMonIdx
            // advances only after the good pause.
            Post(kMonValue, 0, idx, value);
            Pause(pauseGood);
            nMonIdx = idx + 1;
            return;
        }
    }
    ReleasePort();
    // The error code is appended to the link's error text, and the same text travels with the
    // kMonError message.
    ErrMsg = ErrMsg.get() + " \nError Type=" + std::to_string(code);
    // kMonError carries the code in wParam's low word, and the item and item count in lParam's
    // high and low words.
    Post(kMonError, code, idx, nMonItemNo, ErrMsg.get());
    // The failed item is skipped, so one bad item does not stall the sweep.
    nMonIdx = idx + 1;
    // Only a failed exchange with the drive can count as a lost link; a port that could not be
    // acquired never does.
    if (exchangeFailed && watch_.lost()) {
        EndOnLinkLoss();
        return;
    }
    Pause(pauseFailed);
}

}  // namespace orva
