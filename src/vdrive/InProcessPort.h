// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial port whose far end is a virtual drive in the same process. Reads keep the port
// layer's rules (full count, total timeout, interval timeout between bytes) against the
// drive's schedule: its answer becomes readable after the turnaround delay and, when paced,
// byte by byte at the line's speed.
//
// The drive hears a request only when all four line settings the program set (baud rate,
// data bits, parity, stop bits) match its own: at any other setting a real drive's UART
// receives garbage. (On a pty only baud rate and stop bits can be checked.)
//
// Whether a byte is readable by a deadline is decided from the schedule, not from when the
// reading thread woke up, so results do not change on a slow or busy machine.
#include <memory>
#include <optional>
#include <string>

#include "link/SerialPort.h"
#include "vdrive/DriveWire.h"

namespace orva::vdrive {

class InProcessPort final : public SerialPort {
  public:
    InProcessPort(DriveEndpoint drive, WireOptions options);

    bool open(const std::string& device) override;
    void close() override;
    bool isOpen() const override { return open_; }

    bool setLine(const LineSettings& line) override;
    LineSettings line() const override { return line_; }
    bool setTimeouts(const CommTimeouts& t) override;
    CommTimeouts timeouts() const override { return timeouts_; }

    bool read(uint8_t* buf, size_t n, size_t& got) override;
    bool write(const uint8_t* buf, size_t n, size_t& written) override;
    bool purge() override;

    const SerialError& lastError() const override { return error_; }

    // The device name the port was last opened with.
    const std::string& device() const { return device_; }
    uint64_t mismatchedRequests() const { return wire_.mismatchedRequests(); }
    uint64_t heardRequests() const { return wire_.heardRequests(); }

  private:
    bool failClosed();
    // Whether the line has closed for good by `t` (the faults' vanish-after).
    bool goneBy(Clock::time_point t) const;
    bool failVanished();

    DriveWire wire_;
    bool open_ = false;
    std::string device_;
    LineSettings line_;
    CommTimeouts timeouts_;
    SerialError error_;
};

// A factory for the link: every port it makes talks to the same drive, with the same options
// (and so the same fault injector, whose n-th answer keeps its fault whichever port carried it).
SerialPortFactory InProcessPortFactory(DriveEndpoint drive, WireOptions options = {});

}  // namespace orva::vdrive
