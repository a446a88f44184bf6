// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual drive's digital inputs and outputs and its ORVA-B status monitor items.
//
// Inputs: a physical input word (set by tests, `orva-vdrive --di`, or a file named by
// `--di-file`), of which the bits set in the software mask P3-06 are replaced by the software
// word P4-07. Each DI has a function code (P2-10..P2-17: function + 100 for a normally-open
// contact, the function alone for a normally-closed one). Outputs: each DO (P2-18..P2-22)
// shows its function's state; a non-zero forced word P4-06 replaces them all.
#include <array>
#include <cstdint>

#include "vdrive/MotorModel.h"

namespace orva::vdrive {

// DI function numbers the drive acts on.
inline constexpr int kDiServoOn = 1;
inline constexpr int kDiAlarmReset = 2;
inline constexpr int kDiCommandTrigger = 8;    // rising edge: move to the selected position
inline constexpr int kDiPositionSelect0 = 11;  // position select bit 0 (P1-15/16 or P1-17/18)
inline constexpr int kDiPositionSelect1 = 12;  // position select bit 1
inline constexpr int kDiPositionClear = 21;    // rising edge: the position counters restart at 0

// DO function numbers.
enum DoFunction : int {
    kDoReady = 1,
    kDoServoOn = 2,
    kDoZeroSpeed = 3,
    kDoSpeedReached = 4,
    kDoPositionReached = 5,
    kDoTorqueLimit = 6,
    kDoAlarm = 7,
    kDoBrake = 8,
    kDoHome = 9,
    kDoOverload = 10,
    kDoWarning = 11,
};

// The DI word the drive sees: physical inputs, software-controlled ones from P4-07.
uint16_t EffectiveInputs(uint16_t physical, uint16_t softMask, uint16_t softWord);
// Whether `function` is active on any of the first `count` inputs (a normally-closed contact is
// active while its input is off).
bool InputFunctionActive(int function, const uint16_t* codes, int count, uint16_t inputs);

struct OutputSignals {
    bool ready = false;
    bool servoOn = false;
    bool alarm = false;
    double speedRpm = 0;
    double cmdRpm = 0;
    double posErrPulses = 0;
};
// Whether a DO function is on.
bool OutputFunctionOn(int function, const OutputSignals& s);
// The DO status word of the first `count` outputs (P4-09); the forced word when not 0.
uint16_t OutputWord(const uint16_t* codes, int count, const OutputSignals& s, uint16_t forced);

// What an ORVA-B monitor item can show besides the motor.
struct MonitorContext {
    bool servoOn = false;
    uint16_t inputs = 0;
    uint16_t outputs = 0;
    uint16_t alarm = 0;
    uint16_t status = 0;
    uint16_t controlMode = 0;
    int motorCode = -1;  // -1 while the motor-code access is closed
};
// ORVA-B monitor item `item` (0..26, P0-04). Items 7, 9 and 10 are in hundredths, 14 in
// tenths (see src/vdrive/README.md, "Status monitor").
int16_t MonitorItemB(int item, const MotorModel& m, const MonitorContext& c);

}  // namespace orva::vdrive
