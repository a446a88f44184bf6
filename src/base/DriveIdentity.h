// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The identity codes a drive or copy keypad reports (nDev0 * 65536 + nDev1, see DEV_INF): the
// one place they are written. Here, below the link, because the texts already choose their
// sections by them; link/DriveNames.h gives them their names on screen.
#include <cstdint>

namespace orva {

inline constexpr int32_t kIdentityOrvaA = 0x30001;  // ORVA-A family (A, A+, AB, ...)
inline constexpr int32_t kIdentityOrvaB = 0x30002;  // ORVA-B
inline constexpr int32_t kIdentityKeypadA = 0x30800;
inline constexpr int32_t kIdentityKeypadB = 0x30801;

// A copy keypad rather than a drive.
constexpr bool IsKeypad(int32_t identityCode) {
    return identityCode == kIdentityKeypadA || identityCode == kIdentityKeypadB;
}

}  // namespace orva
