// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ToolLink.h"

#include <mutex>
#include <string>

#include "base/State.h"

namespace orva {

namespace {
// Guards only the registered release. ReleaseGainControlPanel copies it under the lock and calls
// it outside, so a release that registers or clears a callback does not block on this
// non-recursive mutex.
std::mutex gQueryMutex;
std::function<void()> gGainPanelRelease;
}  // namespace

void SetGainControlPanelRelease(std::function<void()> release) {
    std::lock_guard lock(gQueryMutex);
    gGainPanelRelease = std::move(release);
}

void ReleaseGainControlPanel() {
    std::function<void()> r;
    {
        std::lock_guard lock(gQueryMutex);
        r = gGainPanelRelease;
    }
    if (r) r();
}

// Both tests compare the last comm error code with fixed lists; a code in neither list makes both
// false.
bool LinkDeviceGone() {
    const std::string c = CommErrCode.get();
    return c == ".0005" || c == ".0006";
}

bool LinkNoAnswer() {
    const std::string c = CommErrCode.get();
    return c == ".0007" || c == ".0008" || c == ".0010" || c == ".0011" || c == ".0012";
}

}  // namespace orva
