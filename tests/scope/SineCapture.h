// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A saved capture with a known shape, for the scope windows' tests.
#include <cmath>
#include <string>

#include "base/DriveIdentity.h"
#include "scope/ScpFile.h"

namespace orva::test {

// A saved ORVA-B capture of `count` samples: channel 1 a sine of 100 samples a period and
// amplitude 10000, channel 2 flat at 5000. False when it could not be written.
inline bool WriteSineCapture(const std::string& file, int count) {
    ScpFileData d;
    d.nDevID = kIdentityOrvaB;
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
