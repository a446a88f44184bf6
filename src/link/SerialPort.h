// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port layer under the drive link.
//
// Reads keep the meaning the drive link was designed around: a read returns as soon as the
// requested count has arrived, or when the total timeout has passed since the call began, or
// when the interval timeout passes between two received bytes (whichever comes first), with
// millisecond resolution. A read that times out is not an error; it returns what it has.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orva {

enum class Parity : uint8_t { None, Even, Odd };

struct LineSettings {
    uint32_t baudRate = 9600;
    uint8_t dataBits = 8;  // 7 or 8
    Parity parity = Parity::None;
    uint8_t stopBits = 1;  // 1 or 2
    bool operator==(const LineSettings&) const = default;
};

// Milliseconds, as the link's timeout table gives them. A zero interval or total means
// "no such limit".
struct CommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
    bool operator==(const CommTimeouts&) const = default;
};

// The limits of one read, worked out from the timeouts when the read begins (the rules of
// PosixSerialPort.h). `allowance` is added to every waiting limit, for links whose bytes cross
// a network; a read of what is queued now stays immediate.
struct ReadPlan {
    using Clock = std::chrono::steady_clock;
    bool returnOnAnyByte = false;
    bool hasTotal = false;
    Clock::time_point totalDeadline{};
    bool useInterval = false;
    std::chrono::milliseconds interval{0};
    // When the read must end, given the bytes received so far and when the last one came.
    bool deadline(size_t got, Clock::time_point lastByte, Clock::time_point& out) const;
};
ReadPlan PlanRead(const CommTimeouts& t, size_t n, ReadPlan::Clock::time_point start,
                  std::chrono::milliseconds allowance = std::chrono::milliseconds{0});

// Why the last call failed: the OS error number (errno) and a text that tells the user what
// to do (missing device, permission with the group to join, busy, vanished device).
struct SerialError {
    int code = 0;
    std::string text;
    // The device has gone away (hang-up, EIO): nothing more will come from this handle.
    bool vanished = false;
};

// The text of a vanished-device error, for every port kind.
std::string VanishedDeviceText(const std::string& device);

class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Opens the device exclusively. False with lastError() set when it cannot be opened.
    virtual bool open(const std::string& device) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual bool setLine(const LineSettings& line) = 0;
    virtual LineSettings line() const = 0;
    virtual bool setTimeouts(const CommTimeouts& t) = 0;
    virtual CommTimeouts timeouts() const = 0;

    // Reads up to n bytes with the timeout rules above; `got` receives the count (0 on a
    // timeout with nothing received). False only when the read itself failed.
    virtual bool read(uint8_t* buf, size_t n, size_t& got) = 0;
    // Writes n bytes (bounded by the write timeout); `written` receives the count.
    virtual bool write(const uint8_t* buf, size_t n, size_t& written) = 0;
    // Discards both queues.
    virtual bool purge() = 0;

    virtual const SerialError& lastError() const = 0;
};

// Makes the port object the link opens; tests and the in-process virtual drive replace it.
using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

}  // namespace orva
