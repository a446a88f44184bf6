// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Identification of the connected drive, and the stop request of auto-detection
// (CORVA_COMM::AutoDetect, defined in AutoDetect.cpp).
#include <atomic>

#include "base/State.h"

namespace orva {

// How an identification gets the port.
enum IdentifyMode : int {
    kIdentifyPortAsIs = 0,   // the caller holds the port, open as it is
    kIdentifyOpenClose = 1,  // open with the link settings first, close afterwards
    kIdentifyAcquire = 2,    // take port ownership (kPortUserIdentifyMode2) first, release after
};

// Reads the identity of the drive at ComStat into `inf` (nDev0, nDev1, nDev2, nVer). Drives
// without the identity function are identified from the firmware version alone. On failure
// nVer, nDev1 and nDev2 are -1 and ErrMsg begins with "Read Version Error!".
bool IdentifyDriveInf(int mode, DEV_INF& inf);
// The same into DevTypeCode (nDev0 * 65536 + nDev1) and DevSubType (nDev2); both -1 on
// failure.
bool IdentifyDrive(int mode);

// Set by the settings window's "Stop Auto Detect" button; the search reads it once per
// combination. The starter clears it before a search.
extern std::atomic<bool> AutoDetectStopRequest;

// Auto-detection notification codes (wParam of the DetectTarget's message).
inline constexpr int64_t kDetectFound = 1000;
inline constexpr int64_t kDetectProbing = 1001;
inline constexpr int64_t kDetectFailed = 1002;

}  // namespace orva
