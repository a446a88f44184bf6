// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive side of the off-line gain computation: an ORVA-AB drive holds its motor's
// constants itself.
#include <optional>
#include <string>

#include "tools/GainCompute.h"

namespace orva::tools {

// Takes the port (user 518), identifies the drive in mode 0, requires an ORVA-AB, opens the
// factory access and reads P5-12, P5-05 and P5-07 one register each, then releases the port.
// On failure returns nullopt with the text to show in `error`.
std::optional<MotorConstants> ReadDriveMotorConstants(std::string& error);

// The motor constants a computation for `machine` (kGainOrva*) uses: the connected ORVA-AB's
// own (ReadDriveMotorConstants, on-line), the motor list's row `motorRow` for an ORVA-A (a row
// outside the list takes the first), none for the others. Nullopt with `error` as above.
std::optional<MotorConstants> MotorConstantsFor(int machine, int motorRow, std::string& error);

}  // namespace orva::tools
