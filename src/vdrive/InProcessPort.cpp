// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/InProcessPort.h"

#include <cerrno>
#include <thread>

namespace orva::vdrive {

InProcessPort::InProcessPort(DriveEndpoint drive, WireOptions options)
    : wire_(std::move(drive), std::move(options)) {}

bool InProcessPort::failClosed() {
    error_ = SerialError{EBADF, "The port is not open."};
    return false;
}

bool InProcessPort::goneBy(Clock::time_point t) const {
    const std::optional<Clock::time_point> gone = wire_.closeTime();
    return gone && t >= *gone;
}

bool InProcessPort::failVanished() {
    error_ = SerialError{EIO, VanishedDeviceText(device_), true};
    return false;
}

bool InProcessPort::open(const std::string& device) {
    if (open_) {
        error_ = SerialError{EBUSY, "The port " + device_ + " is already open."};
        return false;
    }
    if (goneBy(Clock::now())) {
        // The device node went with the drive.
        error_ = SerialError{ENOENT, "Serial device " + device + " does not exist."};
        return false;
    }
    open_ = true;
    device_ = device;
    error_ = {};
    return true;
}

void InProcessPort::close() {
    if (!open_) return;
    // Whatever was received and not read is lost with the handle; what is still on its way
    // keeps going (a port opened again later finds it on the line, as after a reopen).
    const Clock::time_point now = Clock::now();
    wire_.advance(now);
    wire_.collectOwn(now, line_);
    wire_.discardReadable(now);
    open_ = false;
}

bool InProcessPort::setLine(const LineSettings& line) {
    if (!open_) return failClosed();
    if (goneBy(Clock::now())) return failVanished();
    // What the drive sent on its own so far was received at the old setting.
    wire_.collectOwn(Clock::now(), line_);
    line_ = line;
    return true;
}

bool InProcessPort::setTimeouts(const CommTimeouts& t) {
    if (!open_) return failClosed();
    timeouts_ = t;
    return true;
}

bool InProcessPort::write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (!open_) return failClosed();
    const Clock::time_point now = Clock::now();
    if (goneBy(now)) return failVanished();
    wire_.advance(now);
    wire_.collectOwn(now, line_);
    wire_.send(std::span<const uint8_t>(buf, n), line_, now);
    written = n;
    return true;
}

bool InProcessPort::purge() {
    if (!open_) return failClosed();
    const Clock::time_point now = Clock::now();
    if (goneBy(now)) return failVanished();
    wire_.advance(now);
    wire_.collectOwn(now, line_);
    wire_.discardReadable(now);
    return true;
}

bool InProcessPort::read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (!open_) return failClosed();
    if (n == 0) return true;

    using std::chrono::milliseconds;
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> totalDeadline;
    const uint64_t totalMs =
        uint64_t{timeouts_.ReadTotalTimeoutMultiplier} * n + timeouts_.ReadTotalTimeoutConstant;
    if (totalMs) totalDeadline = start + milliseconds(totalMs);
    const milliseconds interval(timeouts_.ReadIntervalTimeout);
    Clock::time_point lastByte{};  // when the last byte taken arrived (or the call began)

    for (;;) {
        const Clock::time_point now = Clock::now();
        wire_.advance(now);
        wire_.collectOwn(now, line_);

        // Take what has arrived, judging each byte by the moment it arrived.
        while (got < n) {
            const std::optional<Clock::time_point> at = wire_.nextReadableTime();
            if (!at || *at > now) break;
            const Clock::time_point arrived = std::max(*at, start);
            if (got > 0 && interval.count() && arrived - lastByte > interval) return true;
            if (totalDeadline && arrived > *totalDeadline) return true;
            buf[got++] = wire_.takeByte();
            lastByte = arrived;
        }
        if (got == n) return true;
        // What arrived before the line closed has been taken; nothing more comes.
        if (goneBy(now)) return got > 0 || failVanished();

        std::optional<Clock::time_point> wake = wire_.nextEvent();
        if (const std::optional<Clock::time_point> gone = wire_.closeTime())
            if (!wake || *gone < *wake) wake = gone;
        std::optional<Clock::time_point> deadline = totalDeadline;
        if (got > 0 && interval.count()) {
            const Clock::time_point intervalDeadline = lastByte + interval;
            if (!deadline || intervalDeadline < *deadline) deadline = intervalDeadline;
        }
        if (deadline && now >= *deadline) return true;
        if (!wake && !deadline) {
            // No limit set and nothing on its way: a real port would wait for ever; no other
            // party can write to this line, so return what there is.
            return true;
        }
        if (!wake || (deadline && *deadline < *wake)) wake = deadline;
        std::this_thread::sleep_until(*wake);
    }
}

SerialPortFactory InProcessPortFactory(DriveEndpoint drive, WireOptions options) {
    return
        [drive = std::move(drive), options = std::move(options)]() -> std::unique_ptr<SerialPort> {
            return std::make_unique<InProcessPort>(drive, options);
        };
}

}  // namespace orva::vdrive
