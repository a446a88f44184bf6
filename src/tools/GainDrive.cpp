// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/GainDrive.h"

#include "base/DriveCodes.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/LinkTexts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

namespace orva::tools {

namespace {

// Supplies the motor constants for a gain computation, with kSubTypeOrvaAB as the DevSubType an
// ORVA-AB must report. For an ORVA-AB they are read from the connected drive while the port is
// held, for an ORVA-A they come from a motor-table row, and other machines get default-constructed
// constants.
constexpr int kSubTypeOrvaAB = 4;

// Reads a single register and reinterprets the drive's signed 16-bit word bit for bit as unsigned;
// value is left untouched on failure.
bool ReadOne(uint16_t address, uint16_t& value) {
    int16_t v = 0;
    if (!gComm.ReadRegs(ComStat, address, &v, 1)) return false;
    value = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

std::optional<MotorConstants> ReadDriveMotorConstants(std::string& error) {
    if (!AcquirePort(kPortUserScopeAll)) {
        error = ErrMsg.get() + "\n\n" +
                MsgText(kGainSection, 34,
                        "ORVA-AB Type must be in ON-LINE state to compute Gain calculation!");
        return std::nullopt;
    }
    // Declared only after the port is acquired, so every later return, success or failure,
    // releases it once.
    struct Release {
        ~Release() { ReleasePort(); }
    } release;
    if (!IdentifyDrive(kIdentifyPortAsIs)) {
        error = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
        return std::nullopt;
    }
    // Both the type code and the sub-type must match, so an ORVA-A of another sub-type is refused
    // here.
    if (DevTypeCode != kIdentityOrvaA || DevSubType != kSubTypeOrvaAB) {
        // The machine type list is the settings window's device list.
        error = MsgText(kGainSection, 35, "The connected device is NOT ") +
                DeviceListTexts()[kGainOrvaAB];
        return std::nullopt;
    }
    uint16_t a = 0, b = 0, c = 0;
    // The two factory-access codes go to P2-08 in this order before the P5 reads; the || chain
    // stops at the first failed transfer, leaving ErrMsg describing it.
    if (!gComm.WriteReg(ComStat, reg::P2_08, DriveCode(drivecode::kFactoryAccess1)) ||
        !gComm.WriteReg(ComStat, reg::P2_08, DriveCode(drivecode::kFactoryAccess2)) ||
        !ReadOne(reg::P5_12, a) || !ReadOne(reg::P5_05, b) || !ReadOne(reg::P5_07, c)) {
        error = ErrMsg.get();
        return std::nullopt;
    }
    return MotorFromDrive(a, b, c);
}

std::optional<MotorConstants> MotorConstantsFor(int machine, int motorRow, std::string& error) {
    if (machine == kGainOrvaAB) return ReadDriveMotorConstants(error);
    // Machines other than ORVA-A and ORVA-AB get default-constructed constants rather than
    // nullopt, so callers see success.
    if (machine != kGainOrvaA) return MotorConstants{};
    const auto table = MotorTable();
    // A motorRow outside the table falls back to row 0; for example, -1 and table.size() both pick
    // the first row.
    const bool inList = motorRow >= 0 && motorRow < static_cast<int>(table.size());
    return table[inList ? static_cast<size_t>(motorRow) : 0].k;
}

}  // namespace orva::tools
