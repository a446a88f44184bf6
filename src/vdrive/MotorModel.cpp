#include "vdrive/MotorModel.h"

#include <algorithm>
#include <cmath>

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

double Pulses(double p) {
    return std::fmod(std::fmod(p, kPulsesPerRev) + kPulsesPerRev, kPulsesPerRev);
}
double Turns(double p) {
    return std::floor(p / kPulsesPerRev);
}

}  // namespace

void MotorModel::advance(double dt, double cmdRpm) {
    if (dt <= 0) {
        cmd_ = cmdRpm;
        return;
    }
    cmd_ = cmdRpm;
    const double decay = std::exp(-dt / p_.tauSec);
    const double s0 = speed_;
    speed_ = cmdRpm + (s0 - cmdRpm) * decay;
    // Integral of the speed over dt, in revolutions, then pulses.
    const double revs = (cmdRpm * dt + (s0 - cmdRpm) * p_.tauSec * (1.0 - decay)) / 60.0;
    pos_ += revs * kPulsesPerRev;
    cmdPos_ += cmdRpm * dt / 60.0 * kPulsesPerRev;
}

double MotorModel::currentAmps() const {
    const double turning = std::abs(speed_) > 0.5 || std::abs(cmd_) > 0.5 ? 1.0 : 0.0;
    const double sign = (speed_ != 0 ? speed_ : cmd_) < 0 ? -1.0 : 1.0;
    return accelRpmPerSec() * p_.ampsPerRpmPerSec + turning * sign * p_.loadAmps;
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
