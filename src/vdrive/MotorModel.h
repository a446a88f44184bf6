#pragma once
// A small model of the motor behind a virtual drive: the speed follows its command with a
// first-order lag, the position integrates the speed, and the current comes from the load and
// the acceleration. It is solved exactly between changes of the command, so the signals do
// not depend on how often the model is advanced.
#include <cstdint>

namespace orva::vdrive {

inline constexpr double kPulsesPerRev = 10000.0;

struct MotorParams {
    double tauSec = 0.05;            // speed lag time constant
    double ampsPerRpmPerSec = 2e-4;  // current per acceleration (inertia)
    double loadAmps = 0.4;           // current against the load while turning
    double busVolts = 310.0;
    double inertiaRatio = 1.0;  // JL / Jm
};

class MotorModel {
  public:
    explicit MotorModel(MotorParams p = {}) : p_(p) {}

    // Moves time on by dt seconds with the speed command cmdRpm in force throughout.
    void advance(double dtSec, double cmdRpm);

    double speedRpm() const { return speed_; }
    double commandRpm() const { return cmd_; }
    double accelRpmPerSec() const { return (cmd_ - speed_) / p_.tauSec; }
    // Feedback and command positions in pulses (10000 a revolution).
    double positionPulses() const { return pos_; }
    double commandPulses() const { return cmdPos_; }
    double currentAmps() const;
    // The feedback and command position counters start again from 0 (the drive's position
    // clear input).
    void zeroPosition() {
        pos_ = 0;
        cmdPos_ = 0;
    }
    const MotorParams& params() const { return p_; }

  private:
    MotorParams p_;
    double speed_ = 0;
    double cmd_ = 0;
    double pos_ = 0;
    double cmdPos_ = 0;
};

// Which list of variable codes a capture uses.
enum class ScopeCodes {
    PolledA,   // "A Scope Continue" (polled registers)
    TriggerA,  // "A Scope Trigger" and "A Scope ContinueHP"
    StreamB,   // "B Scope Continue" and the engineering list
};

// The raw 16-bit value of variable `code` (engineering value = raw x the catalogue's scale).
// Codes a drive offers but the model has no signal for read 0.
int16_t MotorVariable(ScopeCodes codes, int code, const MotorModel& m, bool servoOn);

}  // namespace orva::vdrive
