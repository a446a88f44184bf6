// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/IoModel.h"

#include <algorithm>
#include <cmath>

namespace orva::vdrive {

namespace {

// Rounds to the nearest whole number, with halves going away from zero, then saturates to the
// int16_t range. For example, 40000.4 gives 32767 and -2.5 gives -3.
int16_t Clamp16(double v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

constexpr double kRatedAmps = 2.6;
constexpr double kNmPerAmp = 0.64;
constexpr double kSpeedWindowRpm = 10;
constexpr double kPositionWindowPulses = 10;

}  // namespace

// Bits set in softMask come from softWord and all others from physical. For example, physical
// 0101, mask 0011 and soft 0010 give 0110.
uint16_t EffectiveInputs(uint16_t physical, uint16_t softMask, uint16_t softWord) {
    return static_cast<uint16_t>((physical & ~softMask) | (softWord & softMask));
}

bool InputFunctionActive(int function, const uint16_t* codes, int count, uint16_t inputs) {
    for (int i = 0; i < count; ++i) {
        // A code's function is its value mod 100, so 101 and 1 both name servo-on.
        if (codes[i] % 100 != function) continue;
        const bool on = (inputs >> i) & 1;
        // A code of 100 or more is active while its bit is on, and a lower code while its bit is
        // off. The first matching input that is active decides.
        if (on != (codes[i] < 100)) return true;
    }
    return false;
}

bool OutputFunctionOn(int function, const OutputSignals& s) {
    switch (function) {
        case kDoReady:
            return s.ready;
        case kDoServoOn:
        case kDoBrake:
            return s.servoOn;
        case kDoZeroSpeed:
            // A 10 r/min window: 9.9 r/min still counts as zero speed.
            return std::abs(s.speedRpm) < kSpeedWindowRpm;
        case kDoSpeedReached:
            // A command below 10 r/min never reports speed reached, so a stopped drive does not
            // show it.
            return s.servoOn && std::abs(s.cmdRpm) >= kSpeedWindowRpm &&
                   std::abs(s.speedRpm - s.cmdRpm) < kSpeedWindowRpm;
        case kDoPositionReached:
            return s.servoOn && std::abs(s.posErrPulses) < kPositionWindowPulses;
        case kDoAlarm:
            return s.alarm;
        default:
            return false;  // torque limit, homing, overload and warnings never happen here
    }
}

uint16_t OutputWord(const uint16_t* codes, int count, const OutputSignals& s, uint16_t forced) {
    // Zero means not forced, so this path cannot force every output off.
    if (forced != 0) return forced;
    uint16_t w = 0;
    for (int i = 0; i < count; ++i) {
        const bool on = OutputFunctionOn(codes[i] % 100, s);
        // Bit i uses the same polarity rule as the inputs: a code below 100 inverts the function's
        // state.
        if (on != (codes[i] < 100)) w = static_cast<uint16_t>(w | 1u << i);
    }
    return w;
}

int16_t MonitorItemB(int item, const MotorModel& m, const MonitorContext& c) {
    const double pos = m.positionPulses();
    const double cmdPos = m.commandPulses();
    const double amps = m.currentAmps();
    const auto pulses = [](double p) {
        // The double fmod wraps negatives into 0..9999, so -1 gives 9999, while turns(-1) gives
        // -1.
        return std::fmod(std::fmod(p, kPulsesPerRev) + kPulsesPerRev, kPulsesPerRev);
    };
    const auto turns = [](double p) { return std::floor(p / kPulsesPerRev); };
    // 1.3 A against the 2.6 A rating gives 50.
    const double loadPct = std::abs(amps) / kRatedAmps * 100.0;
    switch (item) {
        case 0:
            return Clamp16(pulses(pos));
        case 1:
            return Clamp16(turns(pos));
        case 2:
            return Clamp16(pulses(cmdPos));
        case 3:
            return Clamp16(turns(cmdPos));
        case 4:
            return Clamp16(cmdPos - pos);
        case 6:
            return Clamp16(m.speedRpm());
        case 8:
            return Clamp16(m.commandRpm());
        case 10:
            // At 0.64 N-m per amp, 1 A reads 64.
            return Clamp16(amps * kNmPerAmp * 100.0);  // hundredths of N-m
        case 11:
        case 12:
            return Clamp16(loadPct);
        case 13:
            // A closed access (-1) reads 0.
            return static_cast<int16_t>(c.motorCode < 0 ? 0 : c.motorCode);
        case 14:
            return Clamp16(m.params().inertiaRatio * 10.0);
        case 15:
            return Clamp16(m.params().busVolts);
        case 16:
            // Rises 0.1 degree per percent of load, so 100 % reads 45.
            return Clamp16(35.0 + loadPct * 0.1);  // heat sink, degrees C
        case 18:
            // Words above 32767 come out negative after the cast.
            return static_cast<int16_t>(c.inputs);
        case 19:
            return static_cast<int16_t>(c.outputs);
        case 20:
            return static_cast<int16_t>(c.alarm);
        case 21:
            return static_cast<int16_t>(c.status);
        case 22:
            return static_cast<int16_t>(c.controlMode);
        case 23:
            return Clamp16(std::abs(amps) * 1000.0);
        case 24:
            return Clamp16(m.commandRpm() - m.speedRpm());
        default:
            return 0;  // pulse frequency, analog inputs, resonance, pulses received, hours
    }
}

}  // namespace orva::vdrive
