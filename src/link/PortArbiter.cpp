// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortArbiter.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"

namespace orva {

namespace {

// The link itself, reopened with the program's link settings.
bool ReopenLink() {
    gComm.ClosePort();
    return gComm.OpenPort(ComPort, ComBaud, ComPtrtl);
}

struct Arbiter {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner{};
    unsigned count = 0;
    bool abandoned = false;  // the last owner's thread ended without releasing
    PortReopenHook reopen = ReopenLink;
};

Arbiter& TheArbiter() {
    static Arbiter a;
    return a;
}

// A thread that ends while it owns the port leaves it abandoned, so the next waiter is not
// kept out forever.
struct ThreadExitWatch {
    bool armed = false;
    ~ThreadExitWatch() {
        if (!armed) return;
        Arbiter& a = TheArbiter();
        std::lock_guard lk(a.m);
        if (a.owner == std::this_thread::get_id()) {
            a.owner = {};
            a.count = 0;
            a.abandoned = true;
            a.cv.notify_all();
        }
    }
};
thread_local ThreadExitWatch tlExitWatch;

// Takes back the acquisition the calling thread just made.
void UndoAcquisition() {
    Arbiter& a = TheArbiter();
    std::lock_guard lk(a.m);
    if (a.owner != std::this_thread::get_id() || a.count == 0) return;
    if (--a.count == 0) {
        a.owner = {};
        a.cv.notify_all();
    }
}

bool KeepsPortAsItIs(int userId) {
    return userId == kPortUserMonThd || userId == kPortUserDio;
}

}  // namespace

void SetPortReopenHook(PortReopenHook hook) {
    Arbiter& a = TheArbiter();
    std::lock_guard lk(a.m);
    a.reopen = std::move(hook);
}

bool AcquirePort(int userId) {
    if (ScopeState.load() == 1) {
        ErrMsg =
            SysText(1, "Scope is Running!") + "\n" + SysText(104, "Can't get com port control!");
        return false;
    }
    if (!OnLine.load()) {
        ErrMsg = SysText(105, "It's Off-Line now! Please Set it On-Line!");
        return false;
    }

    Arbiter& a = TheArbiter();
    uint32_t result = kWaitObject0;
    int waitErrno = 0;
    PortReopenHook reopen;
    {
        std::unique_lock lk(a.m);
        const auto self = std::this_thread::get_id();
        if (a.owner == self && a.count > 0) {
            ++a.count;
        } else if (a.cv.wait_until(lk, std::chrono::steady_clock::now() + kPortWaitLimit,
                                   [&] { return a.count == 0; })) {
            a.owner = self;
            a.count = 1;
            tlExitWatch.armed = true;
            if (a.abandoned) {
                a.abandoned = false;
                result = kWaitAbandoned;
                waitErrno = EOWNERDEAD;
            }
        } else {
            result = kWaitTimeout;
            waitErrno = ETIMEDOUT;
        }
        reopen = a.reopen;
        dwWaitComRslt = result;
    }

    if (result == kWaitObject0) {
        if (!KeepsPortAsItIs(userId) && reopen) {
            // Closes and opens again; on failure the link's ErrMsg tells why.
            if (!reopen()) {
                // Refused callers release nothing, so the port must not stay taken.
                UndoAcquisition();
                return false;
            }
        }
        PortUser = userId;
        return true;
    }

    // An abandoned port is handed back: the caller is refused and owns nothing, and its next
    // attempt starts from a freshly opened port.
    if (result == kWaitAbandoned) UndoAcquisition();
    ErrMsg = SysText(104, "Can't get com port control!") +
             "\n\nUsed By:" + std::to_string(PortUser.load()) +
             ", Caller:" + std::to_string(userId) +
             "\nGetLastError()=" + std::to_string(waitErrno) + ":" + std::strerror(waitErrno) +
             "\ndwWaitComRslt=" + std::to_string(result) + ":";
    return false;
}

void ReleasePort() {
    Arbiter& a = TheArbiter();
    std::lock_guard lk(a.m);
    if (a.owner != std::this_thread::get_id() || a.count == 0) return;
    // Written before the port is free, so a new owner's id is never overwritten.
    dwWaitComRslt = kWaitReleased;
    PortUser = kPortUserNone;
    if (--a.count == 0) {
        a.owner = {};
        a.cv.notify_all();
    }
}

void ForceReleasePort() {
    Arbiter& a = TheArbiter();
    std::lock_guard lk(a.m);
    dwWaitComRslt = kWaitReleased;
    PortUser = kPortUserNone;
    a.owner = {};
    a.count = 0;
    a.abandoned = false;
    a.cv.notify_all();
}

bool PortOwnedByThisThread() {
    Arbiter& a = TheArbiter();
    std::lock_guard lk(a.m);
    return a.count > 0 && a.owner == std::this_thread::get_id();
}

std::string PortUserName(int userId) {
    switch (userId) {
        case kPortUserNone:
            return "NoUsed";
        case kPortUserEmpty:
            return "Empty";
        case kPortUserMainForm:
            return "MainForm";
        case kPortUserSettingForm:
            return "SettingForm";
        case kPortUserScope:
            return "Scope";
        case kPortUserGain:
            return "Gain";
        case kPortUserMonitor:
            return "Monitor";
        case kPortUserAnalog:
            return "Analog";
        case kPortUserScopeAll:
            return "ScopeALL";
        case kPortUserScopeA:
            return "ScopeA";
        case kPortUserScopeAConti:
            return "ScopeA_Conti";
        case kPortUserScopeAType:
            return "ScopeAType";
        case kPortUserGainJog:
            return "Gain_Jog";
        case kPortUserSysInf:
            return "SysInf";
        case kPortUserAlarm:
            return "Alarm Form";
        case kPortUserParaWizard:
            return "ParaWizard";
        case kPortUserPara:
            return "Para";
        case kPortUserBgThd:
            return "BgThd";
        case kPortUserMonThd:
            return "MonThd";
        case kPortUserParaThd:
            return "ParaTHd";
        case kPortUserScopeThread:
            return "TScpATypeTread";
        default:
            return "Unknown";  // 305 and 515 included
    }
}

std::string PortUserName() {
    return PortUserName(PortUser.load());
}

}  // namespace orva
