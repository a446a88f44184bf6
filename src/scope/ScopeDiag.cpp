// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScopeDiag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orva {

namespace {

// The sink is held in a function-local static, so it is built on first use and shared by
// SetScopeDiagSink and ScopeDiag. An empty std::function means no sink is installed.
ScopeDiagSink& Sink() {
    static ScopeDiagSink sink;
    return sink;
}

// "%.6g" keeps at most six significant digits, e.g. 0.00123456789 prints as 0.00123457, and very
// large or very small values switch to exponent form.
std::string Num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Used only for the Span ms column: 12.3456 becomes "12.35".
std::string Fixed2(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

void SetScopeDiagSink(ScopeDiagSink sink) {
    Sink() = std::move(sink);
}

// The emptiness test matters because calling an empty std::function throws std::bad_function_call.
void ScopeDiag(ScopeGrid grid, const std::vector<ScopeGridRow>& rows) {
    if (Sink()) Sink()(grid, rows);
}

const ScopeGridRow& ScopeGridHeader(ScopeGrid grid) {
    static const ScopeGridRow view{"Event", "nStart",  "nEnd", "nMax", "nMin", "d_X",
                                   "d_Y",   "nCursor", "x",    "CH1",  "CH2",  "CH3"};
    static const ScopeGridRow buffer{"CH",    "Used", "Size", "Count", "Oldest",  "Tail",
                                     "First", "Last", "Min",  "Max",   "Span ms", "Check"};
    return grid == ScopeGrid::View ? view : buffer;
}

// The cells follow the view header's order: nine fixed cells, then one per channel, so the row has
// the header's twelve columns.
ScopeGridRow ViewDiagRow(const std::string& event, CScopeSession& s, int markerX) {
    const ScopeView& v = s.view;
    const ViewData d = s.Data();
    ScopeGridRow row{event,
                     std::to_string(v.w.nStart),
                     std::to_string(v.w.nEnd),
                     std::to_string(v.w.nMax),
                     std::to_string(v.w.nMin),
                     Num(v.d_X),
                     Num(v.d_Y),
                     std::to_string(v.nCursor),
                     std::to_string(markerX)};
    // A used channel shows a value only while the session's ViewData has data; otherwise its cell
    // is "---".
    for (CSCP_CHITEM& ch : s.CH)
        row.push_back(ch.bUsed && d.HasData()
                          ? std::to_string(ValueAtIndex(*ch.pDataQue, d, v.nCursor))
                          : std::string("---"));
    return row;
}

std::vector<ScopeGridRow> BufferCheckRows(CScopeSession& s) {
    std::vector<ScopeGridRow> rows;
    // Only type 1 copies per-sample times. The Span ms cell sums them, and for other types the
    // cell is empty.
    const bool timed = s.ScpInf.nScopeType == kScopeAContinue;
    const CQueue_Short* ref = s.nRefCh >= 0 && s.nRefCh < 3
                                  ? s.CH[static_cast<size_t>(s.nRefCh)].pDataQue.get()
                                  : nullptr;
    // refCount stays 0 without a reference channel or buffer. The comparison at the end runs only
    // when ref is non-null, so this 0 is never compared.
    const int refCount = ref && ref->Allocated() ? ref->DataNo() : 0;
    for (size_t k = 0; k < s.CH.size(); ++k) {
        const CSCP_CHITEM& ch = s.CH[k];
        const CQueue_Short& q = *ch.pDataQue;
        ScopeGridRow row{"CH" + std::to_string(k + 1), ch.bUsed ? "yes" : "no"};
        std::string faults;
        // Joins several faults with "; " so a single Check cell can list them all.
        auto fault = [&faults](const std::string& f) {
            faults += (faults.empty() ? "" : "; ") + f;
        };
        // Holds the queue's lock while its counts and slots are read, so size, count, oldest slot
        // and copied values in one row describe the same moment.
        std::lock_guard hold(q);
        if (!q.Allocated()) {
            // The nine blanks fill Size through Span ms, so the Check cell still lands in the
            // twelfth column: 2 + 9 + 1 = 12.
            row.insert(row.end(), {"0", "0", "", "", "", "", "", "", ""});
            if (ch.bUsed) fault("no buffer");
            row.push_back(faults.empty() ? "OK" : faults);
            rows.push_back(std::move(row));
            continue;
        }
        const int size = q.BufferSize(), count = q.DataNo();
        // Clamps the copy length to 0..size, so a bad count can neither go negative nor exceed the
        // buffer: a count of 600 with size 512 copies 512.
        std::vector<int16_t> vals(static_cast<size_t>(std::clamp(count, 0, size)));
        std::vector<float> times(timed ? vals.size() : 0);
        // Copies start at the oldest slot. `got` may be smaller than requested, and only the first
        // `got` values are read below.
        const int got = q.CopySlots(q.OldestSlot(), static_cast<int>(vals.size()), vals.data(),
                                    timed ? times.data() : nullptr);
        row.insert(row.end(), {std::to_string(size), std::to_string(count),
                               std::to_string(q.OldestSlot()), std::to_string(q.Tail())});
        if (got > 0) {
            // vals.front() is the oldest copied sample and vals[got-1] the newest; min and max
            // cover only those `got` values.
            const auto [lo, hi] = std::minmax_element(vals.begin(), vals.begin() + got);
            row.insert(row.end(), {std::to_string(vals.front()),
                                   std::to_string(vals[static_cast<size_t>(got - 1)]),
                                   std::to_string(*lo), std::to_string(*hi)});
        } else {
            row.insert(row.end(), {"", "", "", ""});
        }
        double span = 0;
        // Stops at the first negative or NaN time and names its index, so the span then covers
        // only the entries before it.
        for (int i = 0; i < got && timed; ++i) {
            const float t = times[static_cast<size_t>(i)];
            if (std::isnan(t) || t < 0) {
                fault("time entry " + std::to_string(i) + " is " + Num(t));
                break;
            }
            span += t;
        }
        row.push_back(timed ? Fixed2(span) : "");
        if (count < 0 || count > size)
            fault("count " + std::to_string(count) + " outside 0.." + std::to_string(size));
        // Only used channels are compared. The reference channel compares with itself and always
        // matches.
        if (ch.bUsed && ref && count != refCount)
            fault("count differs from CH" + std::to_string(s.nRefCh + 1) + " (" +
                  std::to_string(refCount) + ")");
        row.push_back(faults.empty() ? "OK" : faults);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace orva
