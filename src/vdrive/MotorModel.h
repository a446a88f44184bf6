// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small model of the motor behind a virtual drive and of the drive's speed loop. The loop
// runs as a drive's does, at a fixed sample time on a grid of absolute time (the model's own
// clock, started at its first advance): at each grid point it reads the command and the speed,
// sets the current for the next sample time, and the speed changes by what that current does
// to rotor and load. Between grid points speed and current hold and the position integrates
// the speed, so the signals do not depend on how often the model is advanced.
//
// The speed loop's gains are the drive's registers (LoopGains, see LoopGainsOf):
//   integral I += (command - speed) * Ts                    (held while the current is limited)
//   current   = Ka * Kv * (wi * I - speed), low-passed by P2-25, limited to +-maxAmps
//               (Ka * Kv * (wi * I + command - speed) under the position loop)
//   speed    += Ts * (current - load) / (rotor + load inertia, in A per r/min/s)
// with Kv the speed gain P2-04 (1/s), wi = 0.3 x P2-06 (1/s) and Ka the amps per r/min/s of the
// rotor and of the load the drive was told of (P1-37 on ORVA-A+ and ORVA-B; the other drives'
// P2-04 holds the load). The proportional part acts on the speed alone (an I-P loop): a well
// tuned loop follows a step without overshoot. Moves close a position loop around it
// (DriveMotion.h), and the speed loop then answers as a PI loop: quick enough for the position
// gain the program sets beside it (P2-00 = P2-04 / 4).
#include <cstdint>
#include <functional>
#include <string>

namespace orva::vdrive {

inline constexpr double kPulsesPerRev = 10000.0;
// The speed loop's sample time (s); times are counted in whole nanoseconds.
inline constexpr double kSpeedLoopSec = 62.5e-6;

struct MotorParams {
    double rotorAmpsPerRpmPerSec = 1e-4;  // current that accelerates the bare rotor by 1 r/min/s
    double loadAmps = 0.4;                // current against the load while turning
    double maxAmps = 7.8;                 // the drive's current limit (3 x rated)
    double busVolts = 310.0;
    double inertiaRatio = 1.0;  // JL / Jm
};

// The drive's loop gains in engineering units.
struct LoopGains {
    double positionGain = 35;  // P2-00, 1/s
    double feedForward = 0.5;  // P2-02, the share of the move's speed fed forward
    double speedGain = 500;    // P2-04, rad/s
    double integral = 100;     // P2-06
    double filterMs = 0.2;     // P2-25, time constant of the current command's low-pass (0: none)
    // The load inertia ratio the drive scales P2-04 by (P1-37 on ORVA-A+ and ORVA-B); 0 where
    // P2-04 already holds the load (ORVA-A, ORVA-AB).
    double inertiaSetting = 0;
    bool operator==(const LoopGains&) const = default;
};

// The gains in a drive's registers; `family` as the firmware tables name it.
LoopGains LoopGainsOf(const std::string& family, const std::function<uint16_t(uint16_t)>& value);

// What the motor is told at one instant: the speed command of the speed loop, and the speed of
// the command position (a move's reference; the speed command itself in speed mode).
// `positionLoop`: the command comes from the position loop, which the speed loop answers as a
// PI loop (the proportional part on the speed error); otherwise as an I-P loop.
struct MotorCommand {
    double rpm = 0;
    double refRpm = 0;
    bool positionLoop = false;
};

class MotorModel {
  public:
    // The command `sec` seconds into an advance, for the motor in its state at that instant.
    using CommandAt = std::function<MotorCommand(double sec)>;

    explicit MotorModel(MotorParams p = {}) : p_(p) {}

    void setGains(const LoopGains& g);
    const LoopGains& gains() const { return g_; }

    // Moves time on by dt seconds with the speed command cmdRpm in force throughout.
    void advance(double dtSec, double cmdRpm) { advance(dtSec, MotorCommand{cmdRpm, cmdRpm}); }
    void advance(double dtSec, MotorCommand cmd);
    // Moves time on by dt seconds, reading the command at each of the loop's sample times.
    void advance(double dtSec, const CommandAt& cmd);
    // Moves time on by dt seconds without running the loop: speed and current hold and the
    // positions move on (for a stretch nobody watched that is too long to follow).
    void skip(double dtSec);

    double speedRpm() const { return speed_; }
    double commandRpm() const { return cmd_.rpm; }
    const MotorCommand& command() const { return cmd_; }
    // Whether speed and current have come to rest at the command (nothing changes while the
    // command holds).
    bool steady() const { return steady_; }
    // Feedback and command positions in pulses (10000 a revolution).
    double positionPulses() const { return pos_; }
    double commandPulses() const { return cmdPos_; }
    double currentAmps() const { return amps_; }
    // The feedback and command position counters start again from 0 (the drive's position
    // clear input).
    void zeroPosition() {
        pos_ = 0;
        cmdPos_ = 0;
    }
    const MotorParams& params() const { return p_; }

  private:
    // Runs `ns` nanoseconds (at most to the next grid point) at the held speed and command.
    void hold(int64_t ns);
    // Moves time on by `ns` nanoseconds at the held speed, keeping the grid of sample times.
    void skipNs(int64_t ns);
    // One sample time of the loop with `cmd` read at its start.
    void step(const MotorCommand& cmd);
    // Moves time on by `ns` nanoseconds, with at(t) the command t seconds in.
    template <class At>
    void run(int64_t ns, const At& at);

    MotorParams p_;
    LoopGains g_;
    double filterKeep_ = 0;  // share of the filtered current kept each sample time
    double speed_ = 0;
    double integral_ = 0;  // r/min x s
    double filtered_ = 0;  // A, before the limit
    double amps_ = 0;
    MotorCommand cmd_{};
    int64_t sinceGridNs_ = 0;  // time since the last grid point
    bool steady_ = true;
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
