// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Identify.h"

#include <string>

#include "base/DriveIdentity.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

namespace orva {

std::atomic<bool> AutoDetectStopRequest{false};

namespace {

// The sub-type a drive without the identity function has, judged by its firmware version.
// Returns false when the version says nothing (the sub-type is then kept as it was).
bool SubTypeFromVersion(int v, int16_t& subType) {
    if (v == 3203) {
        subType = 0;
    } else if (v / 1000 != 3) {
        subType = v / 1000 == 1 ? 0 : -1;
    } else if (v / 100 == 30) {
        subType = 3;
    } else if (v / 100 == 31) {
        subType = 2;
    } else if (v / 100 == 32) {
        subType = 4;
    } else {
        return false;
    }
    return true;
}

// One identification. `viaDevCode` reads the identity words with ReadDevCode (which also
// sets DevSubType), as IdentifyDrive does; otherwise with ReadDevInf.
bool Identify(int mode, DEV_INF& inf, bool viaDevCode) {
    CORVA_COMM& comm = gComm;
    if (mode == kIdentifyOpenClose) {
        const int baud = ComBaud;
        const int protocol = ComPtrtl;
        if (!comm.OpenPort(ComPort, baud, protocol)) {
            ErrMsg = "InitCom Error:  ComBaud=" + std::to_string(baud) +
                     ", ComPrtl=" + std::to_string(protocol) + "\n" + ErrMsg.get();
            return false;
        }
    } else if (mode == kIdentifyAcquire) {
        if (!AcquirePort(kPortUserIdentifyMode2)) return false;
    }
    auto giveBack = [&] {
        if (mode == kIdentifyOpenClose) comm.ClosePort();
        if (mode == kIdentifyAcquire) ReleasePort();
    };

    const int station = ComStat;
    bool ok;
    if (viaDevCode) {
        int32_t code = 0;
        ok = comm.ReadDevCode(station, code);
        if (ok) {
            inf.nDev0 = static_cast<int16_t>(static_cast<uint32_t>(code) >> 16);
            inf.nDev1 = static_cast<int16_t>(static_cast<uint32_t>(code) & 0xFFFF);
        }
        inf.nDev2 = static_cast<int16_t>(DevSubType.load());
    } else {
        ok = comm.ReadDevInf(station, inf);
    }

    int16_t version = 0;
    if (!ok) {
        // No identity function: the firmware version alone tells an ORVA-A variant.
        ok = comm.ReadRegs(station, reg::P0_00, &version, 1);
        if (ok) {
            inf.nVer = version;
            inf.nDev0 = 3;
            inf.nDev1 = 1;
            SubTypeFromVersion(version, inf.nDev2);
        }
    }
    if (ok) ok = comm.ReadRegs(station, reg::P0_00, &version, 1);
    if (ok) {
        inf.nVer = version;
        if (inf.identityCode() == kIdentityOrvaA && inf.nVer == 3203) inf.nDev2 = 0;
        giveBack();
        return true;
    }

    inf.nVer = -1;
    inf.nDev1 = -1;
    inf.nDev2 = -1;
    giveBack();
    ErrMsg = "Read Version Error!" + ErrMsg.get();
    return false;
}

}  // namespace

bool IdentifyDriveInf(int mode, DEV_INF& inf) {
    return Identify(mode, inf, false);
}

bool IdentifyDrive(int mode) {
    DEV_INF inf;
    const bool ok = Identify(mode, inf, true);
    if (ok) {
        DevTypeCode = inf.identityCode();
        DevSubType = inf.nDev2;
    } else {
        DevTypeCode = -1;
        DevSubType = -1;
    }
    return ok;
}

}  // namespace orva
