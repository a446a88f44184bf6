#pragma once
// The scope windows' tests: a virtual drive in-process at 115200 baud, RTU (protocol index 6),
// identified as the settings window would, so that it is the program's device.
#include <cmath>
#include <memory>
#include <string>

#include "base/State.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "scope/ScpFile.h"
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

// A saved ORVA-B capture of `count` samples: channel 1 a sine of 100 samples a period and
// amplitude 10000, channel 2 flat at 5000. False when it could not be written.
inline bool WriteSineCapture(const std::string& file, int count) {
    ScpFileData d;
    d.nDevID = kDevOrvaB;
    d.nScopeType = kScopeBStandard;
    d.nScpSec = 1;
    for (int ch = 1; ch <= 2; ++ch) {
        ScpChannel c;
        c.nCh = ch;
        c.nIdx = ch - 1;
        c.strFormat = "%10.0f";
        c.strName = ch == 1 ? "sine" : "flat";
        for (int i = 0; i < count; ++i)
            c.samples.push_back(
                ch == 1 ? static_cast<int16_t>(std::lround(10000 * std::sin(i * 0.0628318)))
                        : int16_t{5000});
        d.channels.push_back(c);
    }
    d.nDataNo = count;
    return SaveScpFile(file, d);
}

}  // namespace orva::test
