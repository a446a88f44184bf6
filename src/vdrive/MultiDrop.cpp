// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/MultiDrop.h"

#include <algorithm>

namespace orva::vdrive {

namespace {

// Shared state of one multi-drop endpoint. Every callback below captures the same shared_ptr to
// it, so it lives as long as any copy of those callbacks.
struct Line {
    std::vector<std::shared_ptr<VirtualDrive>> drives;
    // Which drives heard the request now being delivered (DriveWire asks hears() just before
    // it hands the request over).
    std::vector<bool> hearing;
};

}  // namespace

// The endpoint's line callback reads the first drive, so the vector must hold at least one drive.
DriveEndpoint MultiDropEndpoint(std::vector<std::shared_ptr<VirtualDrive>> drives) {
    auto line = std::make_shared<Line>();
    line->drives = std::move(drives);
    // Everything starts out as hearing, so a receive that no hears() call preceded goes to every
    // drive.
    line->hearing.assign(line->drives.size(), true);
    DriveEndpoint e;
    // Each drive that heard the request is given the bytes. The first non-empty answer is copied
    // and each later one is ANDed into it byte by byte. For example, 3A 31 and 3A 30 give 3A 30.
    e.receive = [line](std::span<const uint8_t> bytes, Clock::time_point now) {
        std::vector<uint8_t> out;
        int answers = 0;
        for (size_t i = 0; i < line->drives.size(); ++i) {
            if (!line->hearing[i]) continue;
            const std::vector<uint8_t> a = line->drives[i]->receive(bytes, now);
            if (a.empty()) continue;
            if (answers++ == 0) {
                out = a;
                continue;
            }
            // Two drivers on the line: a 0 bit (the dominant level) wins.
            if (a.size() > out.size()) out.resize(a.size(), 0xFF);
            for (size_t k = 0; k < a.size(); ++k) out[k] &= a[k];
        }
        // Reset after every delivery, so the next request reaches every drive unless a new hears()
        // call narrows it.
        line->hearing.assign(line->drives.size(), true);
        return out;
    };
    // The first drive's settings stand for the whole line.
    e.line = [line] { return line->drives.front()->line(); };
    // Every drive is asked, with no stop at the first that hears, so each drive's flag is freshly
    // set. The result is true if at least one heard.
    e.hears = [line](const LineSettings& program, bool check) {
        bool any = false;
        for (size_t i = 0; i < line->drives.size(); ++i) {
            line->hearing[i] = line->drives[i]->hears(program, check);
            any = any || line->hearing[i];
        }
        return any;
    };
    // Each drive appends its own bytes to `out`, and the earliest next time among the drives is
    // returned. The stable sort then orders all of `out` by readable time, including entries it
    // held before the call. Bytes with equal times keep their append order.
    e.ownBytes = [line](Clock::time_point until, std::vector<TimedByte>& out) {
        std::optional<Clock::time_point> next;
        for (const auto& d : line->drives) {
            const auto n = d->ownBytes(until, out);
            if (n && (!next || *n < *next)) next = n;
        }
        std::stable_sort(out.begin(), out.end(), [](const TimedByte& a, const TimedByte& b) {
            return a.readable < b.readable;
        });
        return next;
    };
    return e;
}

}  // namespace orva::vdrive
