// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A virtual ORVA drive or copy keypad: the register model of one family and firmware, its
// configuration blocks, identity, exceptions and keypad block store, behind a Modbus slave
// that speaks ASCII and RTU. Transports (in-process port, pseudo-terminal) feed it the bytes
// heard on the line and send back what it answers. All public methods are thread-safe.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "link/SerialPort.h"
#include "vdrive/DriveWire.h"

namespace orva::vdrive {

struct DriveOptions {
    std::string family = "B";  // A, A+, AB, AW, B, KPA, KPB
    int firmware = 0;          // 0: the family's newest firmware
    int station = 1;
    int baudIndex = 1;
    int protocolIndex = 0;
    std::string stateFile;  // keeps non-volatile values between runs when set
    // Decode frames of both framings whatever the protocol index says. A real drive decodes
    // only the framing of its protocol (ASCII 0..5, RTU 6..8), which is what lets a search
    // over a pseudo-terminal tell protocol 1 from protocol 7; leave this off for that.
    bool anyFraming = false;
    // Where the drive reports trouble with its state file; standard error when empty.
    std::function<void(const std::string&)> log;
    // Alarms, model and analog inputs at start (DriveAlarms.h): the alarm raised (0: none),
    // P5-00/P5-01 (inertia and power class) and the offsets P4-22/P4-23 in mV.
    int alarm = 0;
    std::optional<std::pair<int, int>> motorClass;
    std::optional<std::pair<int, int>> analogOffsetsMv;
    // The modelled load-to-motor inertia ratio JL/Jm (ORVA-A family: the inertia estimate,
    // status register item 14, reports it x 10).
    double inertiaRatio = 1.0;
    // Fault options of the model: registers whose writes are answered but not stored (they
    // read back their old value), and an ORVA-B auto-tuning that never ends.
    std::vector<uint16_t> ignoreWrites;
    bool tuningHangs = false;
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

    // Throws std::invalid_argument for an unknown family or firmware, or link settings
    // outside the drive's ranges (station 1..254, baud index 0..5, protocol index 0..8).
    explicit VirtualDrive(const DriveOptions& options);
    ~VirtualDrive();
    VirtualDrive(const VirtualDrive&) = delete;
    VirtualDrive& operator=(const VirtualDrive&) = delete;

    // Bytes heard on the line at `now`. Returns the reply to send (empty when the bytes did
    // not complete a frame for this drive, or the frame gets no answer). A partial RTU frame
    // is dropped when 3.5 characters of silence (at the drive's own line) pass before the next
    // bytes. A write to P3-00..P3-02 changes link() and line() as soon as this returns: send
    // the reply with the line read before the call, then switch.
    std::vector<uint8_t> receive(std::span<const uint8_t> bytes, Clock::time_point now);

    // The drive's link settings in force (a write to P3-00..P3-02 changes them after the reply).
    DriveLink link() const;
    // The line settings the drive listens with (baud rate and stop bits are what a pty can
    // check; data bits and parity are forced to 8N there).
    LineSettings line() const;

    // Bytes the drive sends on its own (its scope streams) up to `until`; returns when the
    // next will be due. Whether it hears a request sent at the program's line (its own line,
    // or either stream rate while an ORVA-B stream runs). See ScopeEngine.h.
    std::optional<Clock::time_point> ownBytes(Clock::time_point until, std::vector<TimedByte>& out);
    bool hears(const LineSettings& program, bool checkCharFormat);
    // The motor's speed in rpm and whether a scope stream runs (tests and tools).
    double motorSpeedRpm() const;
    bool scopeStreaming() const;

    // Register access for tests and tools; no access checks (hidden groups and read-only
    // registers included). Addresses the drive does not have read 0 and ignore writes. The
    // servo status word, the DI states (P4-07) and the DO states (P4-09) read as on the wire;
    // setReg(P4-07) sets the software input word.
    uint16_t reg(uint16_t address) const;
    void setReg(uint16_t address, uint16_t value);

    // The drive's hardware servo-on input (the servo is also on when P2-30 = 1, or when an
    // input with the servo-on function is active, physical or software-controlled).
    void setServoInput(bool on);
    // The physical DI terminals, bit i = DI i+1 (see IoModel.h; P4-07 reads them combined
    // with the software-controlled inputs).
    void setInputs(uint16_t word);
    uint16_t inputs() const;
    bool servoOn() const;

    // Raises an alarm as its cause strikes (false, nothing changed, for a code the family
    // does not raise: RaisableAlarms()), or takes its cause away (the present alarm clears).
    bool raiseAlarm(int code);
    void clearAlarm();
    int alarm() const;

    // The family ("B"), the firmware version (P0-00) and the table name ("B-1025").
    std::string family() const;
    int firmware() const;
    std::string tableName() const;

    // Writes the state file now when values changed since the last save (the drive also
    // saves at most once a second while frames arrive, and on destruction).
    void saveState();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orva::vdrive
