// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/DriveWire.h"

#include <algorithm>

#include "vdrive/Faults.h"

namespace orva::vdrive {

int BitsPerChar(const LineSettings& line) {
    return 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
}

Clock::duration CharTime(const LineSettings& line) {
    // A speed nobody can run at carries nothing the drive hears; do not let it hold the line.
    if (line.baudRate == 0) return Clock::duration{0};
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(int64_t{BitsPerChar(line)} * 1'000'000'000 / line.baudRate));
}

DriveWire::DriveWire(DriveEndpoint drive, WireOptions options)
    : drive_(std::move(drive)), options_(std::move(options)) {}

void DriveWire::send(std::span<const uint8_t> bytes, const LineSettings& programLine,
                     Clock::time_point t) {
    if (bytes.empty()) return;
    // The line carries one byte after another: a write queued behind an earlier one starts
    // when that one has left.
    Clock::time_point arrival = std::max(t, inboundEnd_);
    if (options_.pace) arrival += CharTime(programLine) * static_cast<int64_t>(bytes.size());
    inboundEnd_ = arrival;
    inbound_.push_back(
        Inbound{std::vector<uint8_t>(bytes.begin(), bytes.end()), programLine, arrival});
}

void DriveWire::advance(Clock::time_point t) {
    while (!inbound_.empty() && inbound_.front().arrival <= t) {
        Inbound in = std::move(inbound_.front());
        inbound_.pop_front();
        deliver(in);
    }
}

bool DriveWire::lineMatches(const LineSettings& program, const LineSettings& drive) const {
    if (program.baudRate != drive.baudRate || program.stopBits != drive.stopBits) return false;
    if (options_.checkCharFormat &&
        (program.dataBits != drive.dataBits || program.parity != drive.parity))
        return false;
    return true;
}

void DriveWire::deliver(Inbound& in) {
    // The drive answers with the settings it heard the request with; a write to its link
    // parameters takes effect only after the answer.
    const LineSettings driveLine = drive_.line();
    const bool heard = drive_.hears ? drive_.hears(in.programLine, options_.checkCharFormat)
                                    : lineMatches(in.programLine, driveLine);
    if (!heard) {
        // At another speed or frame format the drive's UART sees only garbage.
        ++mismatched_;
        return;
    }
    ++heard_;
    std::vector<uint8_t> reply = drive_.receive(in.bytes, in.arrival);
    Clock::duration extra{0};
    if (options_.faults) {
        // Also a request without an answer: the drive may fall silent at it.
        const FaultRecord f = options_.faults->apply(reply, in.arrival);
        if (f.kind == FaultKind::Delay) extra = f.delay;
    }
    const Clock::time_point end =
        schedule(reply, in.arrival + options_.turnaround, extra,
                 options_.pace ? CharTime(driveLine) : Clock::duration{0});
    // The line closes once the last answer before it has left.
    if (options_.faults && options_.faults->closesLine()) options_.faults->vanishAt(end);
}

Clock::time_point DriveWire::schedule(const std::vector<uint8_t>& reply, Clock::time_point earliest,
                                      Clock::duration extra, Clock::duration charTime) {
    if (reply.empty()) return earliest;
    if (extra == Clock::duration{0}) {
        // The drive sends one answer after another.
        const Clock::time_point start = std::max(earliest, outboundEnd_);
        for (size_t i = 0; i < reply.size(); ++i)
            outbound_.push_back(Outbound{reply[i], start + charTime * static_cast<int64_t>(i + 1)});
        outboundEnd_ = start + charTime * static_cast<int64_t>(reply.size());
        return outboundEnd_;
    }
    // A late answer does not hold back the ones after it; where they overlap, their bytes mix
    // as on a real line.
    const Clock::time_point start = earliest + extra;
    for (size_t i = 0; i < reply.size(); ++i) {
        const Outbound o{reply[i], start + charTime * static_cast<int64_t>(i + 1)};
        const auto at =
            std::upper_bound(outbound_.begin(), outbound_.end(), o.readable,
                             [](Clock::time_point t, const Outbound& b) { return t < b.readable; });
        outbound_.insert(at, o);
    }
    return start + charTime * static_cast<int64_t>(reply.size());
}

std::optional<Clock::time_point> DriveWire::nextEvent() const {
    std::optional<Clock::time_point> next;
    if (!inbound_.empty()) next = inbound_.front().arrival;
    if (!outbound_.empty() && (!next || outbound_.front().readable < *next))
        next = outbound_.front().readable;
    if (nextOwn_ && (!next || *nextOwn_ < *next)) next = nextOwn_;
    return next;
}

void DriveWire::collectOwn(Clock::time_point t, const std::optional<LineSettings>& receiver) {
    if (!drive_.ownBytes) return;
    ownScratch_.clear();
    nextOwn_ = drive_.ownBytes(t, ownScratch_);
    const std::optional<Clock::time_point> gone = closeTime();
    for (const TimedByte& b : ownScratch_) {
        // A drive that has vanished or fallen silent sends nothing.
        const bool quiet = options_.faults &&
                           ((gone && b.readable > *gone) || options_.faults->silentAt(b.readable));
        if (quiet || !receiver || !lineMatches(*receiver, b.line)) {
            ++droppedOwn_;
            continue;
        }
        const auto at =
            std::upper_bound(outbound_.begin(), outbound_.end(), b.readable,
                             [](Clock::time_point x, const Outbound& o) { return x < o.readable; });
        outbound_.insert(at, Outbound{b.byte, b.readable});
    }
}

std::optional<Clock::time_point> DriveWire::closeTime() const {
    return options_.faults ? options_.faults->vanishTime() : std::nullopt;
}

std::optional<Clock::time_point> DriveWire::nextReadableTime() const {
    if (outbound_.empty()) return std::nullopt;
    return outbound_.front().readable;
}

uint8_t DriveWire::takeByte() {
    const uint8_t b = outbound_.front().byte;
    outbound_.pop_front();
    return b;
}

void DriveWire::discardReadable(Clock::time_point t) {
    while (!outbound_.empty() && outbound_.front().readable <= t) outbound_.pop_front();
}

}  // namespace orva::vdrive
