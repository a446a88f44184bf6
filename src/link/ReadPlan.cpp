// SPDX-License-Identifier: GPL-3.0-or-later
// The read limits every port kind shares.
#include "link/SerialPort.h"

namespace orva {

namespace {
constexpr uint32_t kMaxDword = 0xFFFFFFFFu;
}

ReadPlan PlanRead(const CommTimeouts& t, size_t n, ReadPlan::Clock::time_point start,
                  std::chrono::milliseconds allowance) {
    using std::chrono::milliseconds;
    ReadPlan p;
    // Example: interval 50, multiplier 10, constant 200, n = 4 give a total deadline 240 ms after
    // start, plus allowance, and an interval of 50 ms plus allowance once the first byte is in.
    p.useInterval = t.ReadIntervalTimeout != 0;
    p.interval = milliseconds(t.ReadIntervalTimeout) + allowance;
    if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 &&
        t.ReadTotalTimeoutConstant == 0) {
        p.hasTotal = true;  // what is queued now, no waiting
        p.totalDeadline = start;
        p.useInterval = false;
    } else if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == kMaxDword &&
               t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < kMaxDword) {
        p.returnOnAnyByte = true;
        p.hasTotal = true;
        p.totalDeadline = start + milliseconds(t.ReadTotalTimeoutConstant) + allowance;
        p.useInterval = false;
    } else {
        const uint64_t total =
            uint64_t{t.ReadTotalTimeoutMultiplier} * n + uint64_t{t.ReadTotalTimeoutConstant};
        if (total != 0) {
            p.hasTotal = true;
            p.totalDeadline = start + milliseconds(static_cast<int64_t>(total)) + allowance;
        }
    }
    return p;
}

bool ReadPlan::deadline(size_t got, Clock::time_point lastByte, Clock::time_point& out) const {
    // The earlier of the total deadline and lastByte + interval wins. Before the first byte only
    // the total counts, so with no total the read waits indefinitely.
    bool has = hasTotal;
    out = totalDeadline;
    if (useInterval && got > 0) {
        const auto intervalEnd = lastByte + interval;
        if (!has || intervalEnd < out) out = intervalEnd;
        has = true;
    }
    return has;
}

}  // namespace orva
