#pragma once
// The scope windows' tests: a virtual drive in-process at 115200 baud, RTU (protocol index 6),
// identified as the settings window would, so that it is the program's device.
#include <memory>

#include "base/State.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva::test {

// Puts a fresh drive on the line and identifies it; false when the identification fails.
inline bool AttachIdentified(const char* family, int firmware,
                             std::shared_ptr<vdrive::VirtualDrive>& drive) {
    vdrive::DriveOptions o;
    o.family = family;
    o.firmware = firmware;
    o.baudIndex = 5;
    o.protocolIndex = 6;
    drive = std::make_shared<vdrive::VirtualDrive>(o);
    gComm.ClosePort();
    gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
    ComPort = 0;
    ComBaud = 5;
    ComPtrtl = 6;
    ComStat = 1;
    DEV_INF inf;
    if (!IdentifyDriveInf(kIdentifyOpenClose, inf)) return false;
    CurDevInf = inf;
    return true;
}

}  // namespace orva::test
