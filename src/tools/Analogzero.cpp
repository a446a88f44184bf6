// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Analogzero.h"

#include <thread>

#include "base/DriveCodes.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveOwner.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/ParaListLogic.h"

namespace orva {

// Takes the port, then identifies the drive as it is. Only an ORVA-B gets a read of both offsets.
// Every path after the port is taken releases it. `out` is changed only when the result is Ok, and
// a drive of another type gives NotOrvaB without any register read.
AnalogReadResult ReadAnalogOffsets(AnalogOffsets& out) {
    if (!AcquirePort(kPortUserAnalog)) return AnalogReadResult::NoDrive;
    AnalogReadResult r = AnalogReadResult::NotOrvaB;
    if (!IdentifyDrive(kIdentifyPortAsIs)) {
        r = AnalogReadResult::NoDrive;
    } else if (DevTypeCode == kIdentityOrvaB) {
        int16_t v[2] = {};
        // The two offsets come from a single two-register read starting at P4-22, which relies on
        // the torque register directly following the speed register.
        static_assert(reg::P4_23 == reg::P4_22 + 1);
        if (gComm.ReadRegs(ComStat, reg::P4_22, v, 2)) {
            out = {v[0], v[1]};
            r = AnalogReadResult::Ok;
        } else {
            r = AnalogReadResult::ReadFailed;
        }
    }
    ReleasePort();
    return r;
}

bool ZeroAnalogInput(AnalogInput input, std::chrono::milliseconds settle) {
    std::string refusal;
    // The owner hold is taken before the port. A refusal (another activity owns the drive) puts
    // its text in ErrMsg and returns without touching the port. The hold lives until return, so it
    // also covers the settle wait.
    const DriveOwner::Hold hold = TheDriveOwner().Begin(DriveActivity::AnalogZero, refusal);
    if (!hold) {
        ErrMsg = refusal;
        return false;
    }
    // A port that cannot be taken returns false without ErrMsg being set here.
    if (!AcquirePort(kPortUserAnalog)) return false;
    bool ok = false;
    if (!IdentifyDrive(kIdentifyPortAsIs)) {
        ErrMsg = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
    } else if (DevTypeCode != kIdentityOrvaB) {
        ErrMsg = MsgText(kAnalogMsgSection, 5, "Not ORVA-B Series! Can't work!");
    } else if (int16_t status = 0; !gComm.ReadRegs(ComStat, reg::P0_09, &status, 1)) {
        // ErrMsg says why.
    } else if (ServoIsOn(static_cast<uint16_t>(status))) {
        // The drive refuses zeroing with the servo on ("SON Protection"): say so first, as a
        // parameter write does.
        ErrMsg = MsgText("ParaList_F", 101, "Servo is ON now! Please set Servo off!");
    } else {
        // The adjustment access code goes to P2-08 first, then the command (7 speed, 8 torque) to
        // P4-10. Because of &&, P4-10 is never written when the access code write fails.
        ok = gComm.WriteReg(ComStat, reg::P2_08,
                            static_cast<uint16_t>(DriveCode(drivecode::kAdjustAccess))) &&
             gComm.WriteReg(ComStat, reg::P4_10, static_cast<uint16_t>(input));
    }
    ReleasePort();
    // The wait runs after ReleasePort, so the port is free for others while the drive zeroes.
    if (ok) std::this_thread::sleep_for(settle);
    return ok;
}

}  // namespace orva
