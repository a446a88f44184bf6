// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SerialPort on a Linux tty: termios for the line, poll for the timeouts.
//
// Read timeouts follow the Windows COMMTIMEOUTS rules the link was designed around, with
// millisecond resolution (VMIN/VTIME's tenths of a second are too coarse):
//   - the read returns as soon as the requested count has arrived;
//   - total limit = ReadTotalTimeoutMultiplier * n + ReadTotalTimeoutConstant, counted from the
//     start of the call (0 = no total limit);
//   - ReadIntervalTimeout limits the gap between two received bytes; it starts with the first
//     byte, so it never ends a read that has received nothing (0 = no interval limit);
//   - interval = MAXDWORD with both total values 0 returns at once with what is queued;
//   - interval = MAXDWORD and multiplier = MAXDWORD with a constant between 0 and MAXDWORD
//     returns as soon as any byte is there, or after the constant with nothing.
// With every read value 0 there is no limit at all: the read waits for the full count, as
// Windows does. It still ends at once when the device vanishes.
//
// The write is bounded by WriteTotalTimeoutMultiplier * n + WriteTotalTimeoutConstant
// (0 = no limit) and waits, within that bound, until the driver has sent the bytes, so the
// reply's read timeout starts when the request has left, as on Windows.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/SerialPort.h"

namespace orva {

class PosixSerialPort final : public SerialPort {
  public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Closes a device that is still open, then opens the tty raw, exclusively (TIOCEXCL and an
    // flock that also holds against root), in low-latency mode, at the current line settings.
    bool open(const std::string& device) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }

    bool setLine(const LineSettings& line) override;
    LineSettings line() const override { return line_; }
    // May be called from another thread while a read runs (the timeouts window does); the
    // new values apply from the next call.
    bool setTimeouts(const CommTimeouts& t) override;
    CommTimeouts timeouts() const override;

    bool read(uint8_t* buf, size_t n, size_t& got) override;
    bool write(const uint8_t* buf, size_t n, size_t& written) override;
    bool purge() override;

    const SerialError& lastError() const override { return err_; }

    const std::string& device() const { return device_; }
    int fd() const { return fd_; }

  private:
    bool fail(int code, std::string text);
    bool failErrno(const char* what);
    bool failVanished(int code);
    bool applyLine(const LineSettings& line);

    int fd_ = -1;
    bool vanished_ = false;
    std::string device_;
    LineSettings line_{};
    mutable std::mutex timeoutsMutex_;
    CommTimeouts timeouts_{};
    SerialError err_;
};

// The serial devices found on this machine, for the settings window: /dev/serial/by-id/*,
// then /dev/ttyUSB*, /dev/ttyACM*, and the /dev/ttyS* that have a UART behind them (the
// kernel creates ttyS nodes for absent UARTs too; sysfs reports their type as 0). Each group
// is sorted by number (ttyS2 before ttyS10). devRoot and sysRoot exist for tests.
std::vector<std::string> ListSerialDevices(const std::string& devRoot = "/dev",
                                           const std::string& sysRoot = "/sys");

// The latency timer (ms) of the USB serial adapter behind a device path, from sysfs; empty
// for devices that have none (built-in UARTs, ptys, ACM devices).
std::optional<int> UsbLatencyTimerMs(const std::string& device,
                                     const std::string& sysRoot = "/sys");

}  // namespace orva
