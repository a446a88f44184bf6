// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What commands the motor of a virtual ORVA-A family drive besides the internal speed
// command: jog at the P4-05 speed, and internal position (PR) moves to P1-15..P1-18 with a
// trapezoidal profile (move speed P2-36/P2-37, acceleration P1-34 and deceleration P1-35 as
// milliseconds from 0 to 3000 r/min). A move's profile is the position reference of the drive's
// position loop: the speed loop is told the profile's speed times the feed-forward gain (P2-02)
// plus the position gain (P2-00) times how far the motor is behind the reference; after the
// profile the reference rests on the target and the loop settles there.
#include <chrono>
#include <optional>
#include <utility>

#include "vdrive/MotorModel.h"

namespace orva::vdrive {

class DriveMotion {
  public:
    using Clock = std::chrono::steady_clock;

    // Jog: +1 / -1 at `rpm`, 0 stops.
    void jog(int direction, double rpm);
    // A move from `fromPulses` to `toPulses` starting at `t`.
    void moveTo(double fromPulses, double toPulses, double rpm, double accMs, double decMs,
                Clock::time_point t);
    // Forgets any jog or move (servo off, alarm).
    void stop();
    // Whether a jog or a move commands the motor.
    bool active() const { return jogDir_ != 0 || move_.has_value(); }
    // The command at `t` for the motor in state `m` (its gains included).
    MotorCommand command(Clock::time_point t, const MotorModel& m) const;
    // The target of the last move (pulses), if one was started.
    std::optional<double> target() const;

  private:
    struct Move {
        Clock::time_point start;
        double from = 0, to = 0;
        double peakRpm = 0;
        double accSec = 0, flatSec = 0, decSec = 0;
    };
    // The reference position (pulses) and speed (r/min) `s` seconds into move `mv`.
    static std::pair<double, double> Reference(const Move& mv, double s);

    int jogDir_ = 0;
    double jogRpm_ = 0;
    std::optional<Move> move_;
};

}  // namespace orva::vdrive
