// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line between the program and a drive, as a schedule: when the bytes the program sent
// reach the drive, when each byte of the drive's answer becomes readable. Both transports
// (in-process port, pseudo-terminal) run one; neither sleeps inside it, so every decision
// (line check, pacing, faults) depends on the schedule alone and not on how late a thread woke.
//
// Not thread-safe: one thread drives it (the port's owner, or the pty transport's thread).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/SerialPort.h"

namespace orva::vdrive {

class FaultInjector;

using Clock = std::chrono::steady_clock;

// A byte a drive sends on its own (a scope stream): when it can be read at the far end, and
// the line it was sent with.
struct TimedByte {
    uint8_t byte;
    Clock::time_point readable;
    LineSettings line;
};

// What a transport needs from the drive: VirtualDrive fits (see endpointOf), and tests can
// plug in a small responder of their own.
struct DriveEndpoint {
    // Bytes heard on the line at `now`; returns the answer (empty: no answer).
    std::function<std::vector<uint8_t>(std::span<const uint8_t>, Clock::time_point)> receive;
    // The line settings the drive listens and answers with.
    std::function<LineSettings()> line;
    // Optional: the bytes the drive sends on its own up to `until` (appended to `out`);
    // returns when the next such byte will be due, empty when nothing is under way.
    std::function<std::optional<Clock::time_point>(Clock::time_point until,
                                                   std::vector<TimedByte>& out)>
        ownBytes = {};
    // Optional: whether the drive hears a request sent at the program's line (the default
    // compares it with line()); the flag says whether data bits and parity can be checked.
    std::function<bool(const LineSettings& program, bool checkCharFormat)> hears = {};
};

// Any drive with receive(bytes, now) and line(), kept alive by the endpoint; a drive that
// also has ownBytes() and hears() gets those wired.
template <typename Drive>
DriveEndpoint endpointOf(std::shared_ptr<Drive> drive) {
    DriveEndpoint e{[drive](std::span<const uint8_t> bytes, Clock::time_point now) {
                        return drive->receive(bytes, now);
                    },
                    [drive] { return drive->line(); }};
    if constexpr (requires(std::vector<TimedByte>& out) { drive->ownBytes(Clock::now(), out); })
        e.ownBytes = [drive](Clock::time_point until, std::vector<TimedByte>& out) {
            return drive->ownBytes(until, out);
        };
    if constexpr (requires(const LineSettings& l) { drive->hears(l, true); })
        e.hears = [drive](const LineSettings& l, bool check) { return drive->hears(l, check); };
    return e;
}

struct WireOptions {
    // Bytes travel at the line's speed (start bit, data bits, parity bit, stop bits per
    // character) in both directions; otherwise they arrive at once.
    bool pace = false;
    // Time between the last byte of a request reaching the drive and its answer starting.
    std::chrono::microseconds turnaround{0};
    // Also require data bits and parity to match (a pty cannot tell them: Linux forces 8N on
    // it; baud rate and stop bits are always checked).
    bool checkCharFormat = true;
    // Shared by every wire made for one drive, so that the n-th answer gets the same fault
    // whichever port carried it. Null: no faults.
    std::shared_ptr<FaultInjector> faults;
};

// Wire time of one character: start bit, data bits, parity bit if any, stop bits.
Clock::duration CharTime(const LineSettings& line);
int BitsPerChar(const LineSettings& line);

class DriveWire {
  public:
    DriveWire(DriveEndpoint drive, WireOptions options);

    // The program wrote `bytes` at `t` with its line set to `programLine`.
    void send(std::span<const uint8_t> bytes, const LineSettings& programLine, Clock::time_point t);

    // Lets the drive hear every request that has fully arrived by `t` (in order, each at its
    // arrival time) and schedules its answers.
    void advance(Clock::time_point t);

    // The next moment at which something happens: a request arrives or an answer byte
    // becomes readable. Empty when nothing is under way.
    std::optional<Clock::time_point> nextEvent() const;

    // When the next answer byte becomes readable (it may lie in the past or the future).
    std::optional<Clock::time_point> nextReadableTime() const;
    // Whether the next answer byte is the last one queued and no stream of the drive's own
    // follows: the byte that ends the program's exchange.
    bool lastByteNext() const { return outbound_.size() == 1 && !nextOwn_; }
    // Takes the next answer byte (call only when nextReadableTime() is set).
    uint8_t takeByte();
    // Discards the answer bytes readable by `t`; later ones still arrive, as on a real line.
    void discardReadable(Clock::time_point t);

    // Takes the bytes the drive sent on its own up to `t` into the answer schedule. They reach
    // the program only when its line (`receiver`, empty for a closed port) matches the line
    // they were sent with; at any other setting they are garbage and dropped.
    void collectOwn(Clock::time_point t, const std::optional<LineSettings>& receiver);
    // Bytes the drive sent on its own that the program could not receive.
    uint64_t droppedOwnBytes() const { return droppedOwn_; }

    // When the line closed or will close for good (the faults' vanish-after); empty: it stays.
    std::optional<Clock::time_point> closeTime() const;

    // Requests the drive never heard because the line settings did not match.
    uint64_t mismatchedRequests() const { return mismatched_; }
    // Requests handed to the drive.
    uint64_t heardRequests() const { return heard_; }

  private:
    struct Inbound {
        std::vector<uint8_t> bytes;
        LineSettings programLine;
        Clock::time_point arrival;
    };
    struct Outbound {
        uint8_t byte;
        Clock::time_point readable;
    };

    bool lineMatches(const LineSettings& program, const LineSettings& drive) const;
    void deliver(Inbound& in);
    // Puts an answer on the line no earlier than `earliest` (plus `extra` for a delayed one);
    // returns when its last byte has left.
    Clock::time_point schedule(const std::vector<uint8_t>& reply, Clock::time_point earliest,
                               Clock::duration extra, Clock::duration charTime);

    DriveEndpoint drive_;
    WireOptions options_;
    std::deque<Inbound> inbound_;
    std::deque<Outbound> outbound_;
    Clock::time_point inboundEnd_{};   // when the program's last byte reaches the drive
    Clock::time_point outboundEnd_{};  // when the drive's last byte has left
    uint64_t mismatched_ = 0;
    uint64_t heard_ = 0;
    std::optional<Clock::time_point> nextOwn_;
    std::vector<TimedByte> ownScratch_;
    uint64_t droppedOwn_ = 0;
};

}  // namespace orva::vdrive
