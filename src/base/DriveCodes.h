// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The codes a drive's firmware fixes for its special-function register P2-08: the factory
// access pair, DI control, tuning enable, the mode-change pair, motor-code access and
// adjustment access. They are settings (section DriveCodes of "ORVA_SOFT.ini") so that a
// drive with other firmware can be served; the defaults are those of the virtual drive.
#include <span>
#include <string_view>

namespace orva {

inline constexpr std::string_view kDriveCodesSection = "DriveCodes";

// Key names of section DriveCodes.
namespace drivecode {
inline constexpr std::string_view kFactoryAccess1 = "FactoryAccess1";
inline constexpr std::string_view kFactoryAccess2 = "FactoryAccess2";
inline constexpr std::string_view kDiControl = "DiControl";
inline constexpr std::string_view kTuningEnable = "TuningEnable";
inline constexpr std::string_view kModeChange1 = "ModeChange1";
inline constexpr std::string_view kModeChange2 = "ModeChange2";
inline constexpr std::string_view kMotorCodeAccess = "MotorCodeAccess";
inline constexpr std::string_view kAdjustAccess = "AdjustAccess";
}  // namespace drivecode

struct DriveCodeDefault {
    std::string_view key;
    int value;
};

// Every key with its default, in the order above.
std::span<const DriveCodeDefault> DriveCodeDefaults();

// The code of that key: SettingsIni() when the key is there and holds a number (decimal or
// 0x-hex), else the default. Throws std::out_of_range for a name not in the table.
int DriveCode(std::string_view name);

}  // namespace orva
