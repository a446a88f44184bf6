// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope machinery of a virtual drive: the polled registers, the P6-44/45/46 sub-command
// machine with the drive-side trigger and the upload, the ORVA-B stream and the ORVA-A+
// high-precision stream, all sampling one MotorModel. VirtualDrive owns one per drive and
// calls it under its own lock; see src/vdrive/README.md ("Scope") for the register map.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "link/SerialPort.h"
#include "vdrive/DriveWire.h"
#include "vdrive/MotorModel.h"

namespace orva::vdrive {

struct ScopeEngineConfig {
    bool orvaB = false;         // ORVA-B: P0-03 stream; otherwise the ORVA-A sub-commands
    bool hpStream = false;      // ORVA-A+: sub-commands 16, 17, 21, 23
    int firmware = 0;           // below 1012 the ORVA-A family has no drive-side trigger
    double baseRateHz = 15015;  // trigger capture base sampling rate
    MotorParams motor;          // the modelled motor and load
};

// What the motor is told, and what else a sample can show.
struct MotorInputs {
    bool servoOn = false;
    double cmdRpm = 0;
    // When set, the command over time (jog, position moves) in place of cmdRpm.
    std::function<MotorCommand(Clock::time_point, const MotorModel&)> command;
    LoopGains gains;  // the drive's gain registers
};

class ScopeEngine {
  public:
    using RegisterReader = std::function<uint16_t(uint16_t address)>;

    ScopeEngine(ScopeEngineConfig config, RegisterReader regs);

    // Moves the motor and every sampler on to `now`; `in` is what held since the last call.
    void advance(Clock::time_point now, const MotorInputs& in);

    // Register hooks (address already checked by the drive). read: true when the engine
    // supplies the value. write: called after the value is stored; `ownLine` is the line
    // the drive answers on.
    bool read(uint16_t address, uint16_t& v);
    void write(uint16_t address, uint16_t v, Clock::time_point now, const LineSettings& ownLine);

    // The line the drive listens on while an ORVA-B stream runs (empty otherwise).
    std::optional<LineSettings> listenLine() const;
    // While an ORVA-B stream runs the drive answers nothing (its transmitter is busy).
    bool silent() const;
    // Whether a request sent at `program` is heard: the drive's own line, or while an ORVA-B
    // stream runs either stream rate (the keep-alive also tells it the rate).
    bool hears(const LineSettings& program, const LineSettings& own, bool checkCharFormat);

    // Stream bytes due by `until`; returns when the next frame will be due.
    std::optional<Clock::time_point> ownBytes(Clock::time_point until, std::vector<TimedByte>& out);

    // For tests and tools.
    const MotorModel& motor() const { return motor_; }
    // The drive's position clear input: the motor's position counters restart at 0.
    void zeroPosition() { motor_.zeroPosition(); }
    bool streamRunning() const { return stream_.running; }
    int triggerState() const { return static_cast<int>(trig_.state); }
    uint64_t framesSent() const { return stream_.framesMade; }

    static LineSettings StreamLineB(bool highBaud);
    static LineSettings StreamLineAPlus();

  private:
    enum class TrigState { Idle, Armed, Capturing, Complete };
    struct Trigger {
        TrigState state = TrigState::Idle;
        int sub = 0;  // last P6-46 sub-command
        int code1 = 0, code2 = 0;
        bool set1 = false, set2 = false;
        int channels = 1;
        int divider = 1;
        int mode = 0;  // 0 now, 5 rising, 6 falling
        int level = 0;
        int hold = 0;  // sub-command 13
        int result = 0;
        bool below = false, above = false;
        double prevSpeed = 0;
        Clock::time_point next{};
        std::vector<int16_t> buf1, buf2;
    };
    struct Stream {
        bool running = false;
        bool b = false;  // ORVA-B (else ORVA-A+)
        LineSettings line;
        int code1 = 0, code2 = 0;
        uint16_t selection = 0;
        Clock::time_point start{};  // when frame 0 starts on the line
        Clock::duration frame{};    // wire time of one frame
        uint64_t index = 0;         // frame being sampled
        int pairs = 0;
        std::array<int16_t, 32> s1{}, s2{};
        Clock::time_point keepAlive{};
        uint64_t framesMade = 0;
        struct Ready {
            std::array<uint8_t, 130> bytes;
            Clock::time_point readable;
            LineSettings line;
        };
        std::deque<Ready> ready;
    };

    void step(Clock::time_point t, const MotorInputs& in);
    // Moves the motor on from now_ to `to` under `in`.
    void moveMotor(Clock::time_point to, const MotorInputs& in);
    Clock::time_point nextSampleTime() const;
    int16_t streamValue(int code, int channel) const;
    void startStreamB(uint16_t selection, bool highBaud, Clock::time_point start);
    void stopStream();
    void sampleStream(Clock::time_point t);
    void samplePolled();
    void sampleTrigger(Clock::time_point t);
    void subCommand(int sub, Clock::time_point now, const LineSettings& ownLine);
    void argument(int value);
    Clock::duration triggerStep() const;

    ScopeEngineConfig cfg_;
    RegisterReader regs_;
    MotorModel motor_;
    MotorInputs in_{};
    Clock::time_point now_{};
    bool started_ = false;

    // Polled registers: per channel the samples not yet read, and the record latched by the
    // last read of the count word.
    Clock::time_point nextPoll_{};
    std::array<std::deque<int16_t>, 3> polled_;
    std::array<std::array<int16_t, 11>, 3> latched_{};

    Trigger trig_;
    Stream stream_;
};

}  // namespace orva::vdrive
