// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names shown for a drive's identity, power class, inertia class and motor code, and the
// device list of the settings window.
//
// The inertia class is the value of P5-00, the power class the value of P5-01; the motor code
// is what the drive reports for its motor.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/DriveIdentity.h"
#include "base/State.h"

namespace orva {

// The settings window's device list.
struct DeviceListEntry {
    int32_t identityCode;
    int subType;
    std::string_view designName;  // the entry's text before the language files translate it
};
inline constexpr int kDeviceListCount = 6;
// Entry 0..5; nullptr for any other index.
const DeviceListEntry* DeviceListItem(int index);
// The list index an identity read from a drive selects (by nDev1 * 65536 + nDev2), or none.
std::optional<int> DeviceListIndexFor(const DEV_INF& dev);

// "ORVA-A Servo", "ORVA-B Servo", ..., "Unknown Servo Type", "Not ORVA Servo Product!".
std::string ServoTypeName(const DEV_INF& dev);
// "ORVA-A", "ORVA-B", "Keypad A", "Keypad B", else the settings window's message 121.
std::string DeviceName(int32_t identityCode);
// The settings window's message naming this identity and sub-type (ids 200..209, else 121).
std::string DeviceNameText(int32_t identityCode, int subType);
// Drive power with the inertia suffix ("400W   - L").
std::string DriveModelName(int32_t identityCode, int subType, int inertia, int power);
// The motor's name: by power class for the plain ORVA-A, else from the motor code table.
std::string MotorName(int32_t identityCode, int subType, int inertia, int motorCode, int power);
// "400 W" + " L" etc.
std::string WattModelName(int power, int inertia);

// The motor code table used by MotorName; empty when the code is not in it.
std::string_view MotorCodeName(int code);

}  // namespace orva
