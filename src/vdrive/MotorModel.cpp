// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/MotorModel.h"

#include <algorithm>
#include <cmath>

#include "vdrive/Registers.h"

namespace orva::vdrive {

namespace {

int16_t Clamp16(double v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// Internal speed unit of the DSP: rad/s x 32 (one unit is 0.2984 rpm).
constexpr double kSpeedUnitRpm = 60.0 / (2.0 * 3.14159265358979 * 32.0);
constexpr double kCurrentUnitA = 0.00451068129330254;  // ORVA-A current unit
constexpr double kCurrentUnitB = 0.0045105;            // ORVA-B current unit
constexpr double kVoltUnit = 0.03125;
constexpr double kRatedAmps = 2.6;

// The integral's corner frequency (1/s) per unit of P2-06. With it the factory gains (P2-04 500,
// P2-06 100) on the default load follow a step about as a 50 ms lag does, without overshoot,
// and the gains the program computes for a bandwidth BW (P2-04 = 2 pi BW x load, P2-06 = BW)
// damp the loop at 2.3.
constexpr double kIntegralPerUnit = 0.3;
constexpr int64_t kSpeedLoopNs = 62500;
// How often a held command's run looks whether the loop has settled.
constexpr int64_t kSettleCheckNs = 100'000'000;

// Times are counted in whole nanoseconds, so that pieces of time add up exactly to grid points.
int64_t Nanoseconds(double sec) {
    return std::llround(sec * 1e9);
}

// The current follows its command with the current loop's lag (0.2 ms): the share of the
// difference left after a sample time.
const double kCurrentKeep = std::exp(-kSpeedLoopSec / 0.2e-3);
// Below this speed the load's drag fades to nothing (no drag at rest).
constexpr double kLoadRpm = 1.0;
// What counts as no change from one sample time to the next.
constexpr double kSteadyRpm = 1e-9;
constexpr double kSteadyAmps = 1e-9;
constexpr double kSteadyErrorRpm = 1e-6;

double Pulses(double p) {
    return std::fmod(std::fmod(p, kPulsesPerRev) + kPulsesPerRev, kPulsesPerRev);
}
double Turns(double p) {
    return std::floor(p / kPulsesPerRev);
}

}  // namespace

LoopGains LoopGainsOf(const std::string& family, const std::function<uint16_t(uint16_t)>& value) {
    const bool b = family == "B";
    LoopGains g;
    g.positionGain = value(reg::P2_00);
    g.feedForward = value(reg::P2_02) / (b ? 100.0 : 10000.0);  // % on ORVA-B, 0.01 % else
    g.speedGain = value(reg::P2_04);
    g.integral = value(reg::P2_06);
    g.filterMs = value(reg::P2_25) * 0.1;
    g.inertiaSetting = b || family == "A+" ? value(reg::P1_37) / 10.0 : 0.0;
    return g;
}

void MotorModel::setGains(const LoopGains& g) {
    if (g == g_) return;
    g_ = g;
    filterKeep_ = g.filterMs > 0 ? std::exp(-kSpeedLoopSec / (g.filterMs / 1000.0)) : 0.0;
    steady_ = false;
}

void MotorModel::hold(int64_t ns) {
    const double span = static_cast<double>(ns) * 1e-9;
    pos_ += speed_ * span / 60.0 * kPulsesPerRev;
    cmdPos_ += cmd_.refRpm * span / 60.0 * kPulsesPerRev;
    sinceGridNs_ += ns;
}

void MotorModel::step(const MotorCommand& cmd) {
    const double speedBefore = speed_;
    const double ampsBefore = amps_;
    const bool sameCommand = std::abs(cmd.rpm - cmd_.rpm) < kSteadyRpm &&
                             std::abs(cmd.refRpm - cmd_.refRpm) < kSteadyRpm &&
                             cmd.positionLoop == cmd_.positionLoop;
    cmd_ = cmd;
    const double error = cmd.rpm - speed_;
    // No integration while the current is at its limit in the direction the error pushes.
    const bool atLimit = std::abs(filtered_) >= p_.maxAmps && (filtered_ > 0) == (error > 0);
    if (!atLimit) integral_ += error * kSpeedLoopSec;
    // The drive's current for an acceleration of 1 r/min/s, from the load it was told of.
    const double driveAmps = p_.rotorAmpsPerRpmPerSec * (1.0 + g_.inertiaSetting);
    const double proportional = cmd.positionLoop ? error : -speed_;
    const double want =
        driveAmps * g_.speedGain * (g_.integral * kIntegralPerUnit * integral_ + proportional);
    filtered_ = want + (filtered_ - want) * filterKeep_;
    const double limited = std::clamp(filtered_, -p_.maxAmps, p_.maxAmps);
    amps_ = limited + (amps_ - limited) * kCurrentKeep;
    const double load = p_.loadAmps * std::clamp(speed_ / kLoadRpm, -1.0, 1.0);
    speed_ += kSpeedLoopSec * (amps_ - load) / (p_.rotorAmpsPerRpmPerSec * (1.0 + p_.inertiaRatio));
    steady_ = sameCommand && std::abs(speed_ - speedBefore) < kSteadyRpm &&
              std::abs(amps_ - ampsBefore) < kSteadyAmps && std::abs(error) < kSteadyErrorRpm;
}

template <class At>
void MotorModel::run(int64_t ns, const At& at) {
    int64_t t = 0;
    while (t < ns) {
        const int64_t toGrid = kSpeedLoopNs - sinceGridNs_;
        if (ns - t < toGrid) {
            hold(ns - t);
            return;
        }
        hold(toGrid);
        t += toGrid;
        sinceGridNs_ = 0;
        step(at(static_cast<double>(t) * 1e-9));
    }
}

void MotorModel::advance(double dt, MotorCommand cmd) {
    const bool same =
        cmd.rpm == cmd_.rpm && cmd.refRpm == cmd_.refRpm && cmd.positionLoop == cmd_.positionLoop;
    const int64_t ns = Nanoseconds(dt);
    if (ns <= 0) {
        // Shown at once; the loop takes it at its next sample time.
        if (!same) steady_ = false;
        cmd_ = cmd;
        return;
    }
    if (steady_ && same) {
        skipNs(ns);
        return;
    }
    // Once the loop has settled under the held command, nothing changes at its sample times:
    // the rest passes at once.
    int64_t left = ns;
    do {
        const int64_t n = std::min(left, kSettleCheckNs);
        run(n, [&cmd](double) { return cmd; });
        left -= n;
    } while (left > 0 && !steady_);
    if (left > 0) skipNs(left);
}

void MotorModel::skip(double dt) {
    const int64_t ns = Nanoseconds(dt);
    if (ns > 0) skipNs(ns);
}

void MotorModel::skipNs(int64_t ns) {
    // Only the positions move on; the loop's sample times keep their grid.
    const int64_t toGrid = kSpeedLoopNs - sinceGridNs_;
    hold(ns);
    sinceGridNs_ = ns < toGrid ? sinceGridNs_ : (ns - toGrid) % kSpeedLoopNs;
}

void MotorModel::advance(double dt, const CommandAt& cmd) {
    run(Nanoseconds(dt), cmd);
}

int16_t MotorVariable(ScopeCodes codes, int code, const MotorModel& m, bool servoOn) {
    const double speed = m.speedRpm();
    const double cmd = m.commandRpm();
    const double pos = m.positionPulses();
    const double cmdPos = m.commandPulses();
    const double amps = m.currentAmps();
    const double posErr = cmdPos - pos;
    switch (codes) {
        case ScopeCodes::PolledA:
            switch (code) {
                case 2:
                    return Clamp16(Pulses(pos));
                case 3:
                    return Clamp16(std::abs(Turns(pos)));
                case 4:
                    return Clamp16(Pulses(cmdPos));
                case 5:
                    return Clamp16(Turns(cmdPos));
                case 6:
                    return Clamp16(posErr);
                case 8:
                    return Clamp16(speed);
                case 10:
                    return Clamp16(cmd);
                case 12:
                    return Clamp16(amps * 0.64);  // N-m at the model's torque constant
                case 13:
                    return Clamp16(std::abs(amps) / kRatedAmps * 100.0);
                case 14:
                    return Clamp16(std::abs(amps) / kRatedAmps * 100.0);
                case 15:
                    return Clamp16(m.params().busVolts);
                case 16:
                    return Clamp16(m.params().inertiaRatio * 10.0);
                default:
                    return 0;
            }
        case ScopeCodes::TriggerA:
            switch (code) {
                case 0:
                    return Clamp16(speed / kSpeedUnitRpm);
                case 1:
                    return Clamp16(cmd / kSpeedUnitRpm);
                case 2:
                case 3:
                case 81:
                    return Clamp16(amps / kCurrentUnitA);
                case 15:
                    return Clamp16(m.params().busVolts / kVoltUnit);
                case 21:
                    return Clamp16(posErr + 1);
                case 23:
                    return Clamp16(Turns(pos));
                case 24:
                case 94:
                    return Clamp16(Pulses(pos));
                case 46:
                    return Clamp16(Turns(cmdPos));
                case 47:
                    return Clamp16(Pulses(cmdPos));
                case 93:
                    return Clamp16(m.params().inertiaRatio * 10.0);
                case 95:
                    return Clamp16(Pulses(pos));
                default:
                    return 0;
            }
        case ScopeCodes::StreamB:
            switch (code) {
                case 1:
                case 78:
                    return Clamp16(speed / 0.2984155);
                case 2:
                    return Clamp16(cmd / 0.2984155);
                case 3:
                case 4:
                    return Clamp16(amps / kCurrentUnitB);
                case 16:
                    return Clamp16(m.params().busVolts / kVoltUnit);
                case 22:
                    return Clamp16(posErr);
                case 24:
                    return Clamp16(Turns(pos));
                case 25:
                    return Clamp16(Pulses(pos));
                case 47:
                    return Clamp16(Turns(cmdPos));
                case 48:
                    return Clamp16(Pulses(cmdPos));
                case 70:
                    return Clamp16(m.params().inertiaRatio * 10.0);
                case 75:
                    return servoOn ? 1 : 0;  // DI status: servo-on input
                case 76:
                    return servoOn ? 3 : 1;  // DO status: ready, servo on
                case 77:
                    return Pulses(pos) < 10.0 ? 1 : 0;
                default:
                    return 0;
            }
    }
    return 0;
}

}  // namespace orva::vdrive
