#pragma once
// A virtual ORVA drive or copy keypad: the register model of one family and firmware, its
// configuration blocks, identity, exceptions and keypad block store, behind a Modbus slave
// that speaks ASCII and RTU. Transports (in-process port, pseudo-terminal) feed it the bytes
// heard on the line and send back what it answers. All public methods are thread-safe.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/SerialPort.h"

namespace orva::vdrive {

struct DriveOptions {
    std::string family = "B";  // A, A+, AB, AW, B, KPA, KPB
    int firmware = 0;          // 0: the family's newest firmware
    int station = 1;
    int baudIndex = 1;
    int protocolIndex = 0;
    std::string stateFile;  // keeps non-volatile values between runs when set
};

// The drive's own link settings (P3-00 station, P3-01 baud index, P3-02 protocol index).
struct DriveLink {
    int station = 1;
    int baudIndex = 1;
    int protocolIndex = 0;
};

class VirtualDrive {
  public:
    using Clock = std::chrono::steady_clock;

    explicit VirtualDrive(const DriveOptions& options);
    ~VirtualDrive();
    VirtualDrive(const VirtualDrive&) = delete;
    VirtualDrive& operator=(const VirtualDrive&) = delete;

    // Bytes heard on the line at `now`. Returns the reply to send (empty when the bytes did
    // not complete a frame for this drive, or the frame gets no answer).
    std::vector<uint8_t> receive(std::span<const uint8_t> bytes, Clock::time_point now);

    // The drive's link settings in force (a write to P3-00..P3-02 changes them after the reply).
    DriveLink link() const;
    // The line settings the drive listens with (baud rate and stop bits are what a pty can
    // check; data bits and parity are forced to 8N there).
    LineSettings line() const;

    // Register access for tests and tools; no access checks.
    uint16_t reg(uint16_t address) const;
    void setReg(uint16_t address, uint16_t value);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orva::vdrive
