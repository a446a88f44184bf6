// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScpTiming.h"

#include "scope/ScopeCatalog.h"

namespace orva {

double ScpSampleTimeMs(const ScpFileData& d, const ScpChannel& c, int from, int to) {
    if (d.nScopeType == kScopeAContinue) {
        // Returns 0 when the channel holds fewer than `to` time entries or the range is empty or
        // starts below 0.
        if (c.times.size() < static_cast<size_t>(to) || from < 0 || to <= from) return 0;
        double sum = 0;
        for (int i = from; i < to; ++i) sum += c.times[static_cast<size_t>(i)];
        // For example, steps 1, 2 and 3 over [0, 3) sum to 6 and give a mean of 2 ms.
        return sum / (to - from);
    }
    return SampleTimeMs(d.nScopeType, d.nCatchFreq, static_cast<int32_t>(d.nDevID), d.nMachine,
                        false);
}

}  // namespace orva
