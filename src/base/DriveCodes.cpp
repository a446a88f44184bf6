// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DriveCodes.h"

#include <stdexcept>
#include <string>

#include "base/Texts.h"

namespace orva {

namespace {
// The only place these values are written down.
constexpr DriveCodeDefault kDefaults[] = {
    {drivecode::kFactoryAccess1,  2306},
    {drivecode::kFactoryAccess2,  6032},
    {drivecode::kDiControl,       406 },
    {drivecode::kTuningEnable,    247 },
    {drivecode::kModeChange1,     1101},
    {drivecode::kModeChange2,     1011},
    {drivecode::kMotorCodeAccess, 513 },
    {drivecode::kAdjustAccess,    410 },
};
}  // namespace

std::span<const DriveCodeDefault> DriveCodeDefaults() {
    return kDefaults;
}

// The name is matched exactly and case-sensitively against the table, so it must be spelled as one
// of the drivecode constants. Its table value is also the fallback handed to readInteger.
int DriveCode(std::string_view name) {
    for (const DriveCodeDefault& d : kDefaults) {
        if (d.key == name) return SettingsIni().readInteger(kDriveCodesSection, d.key, d.value);
    }
    // Reached only when no table entry matches, which is never the case for a configured value.
    throw std::out_of_range("unknown drive code: " + std::string(name));
}

}  // namespace orva
