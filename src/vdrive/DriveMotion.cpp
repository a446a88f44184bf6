// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/DriveMotion.h"

#include <algorithm>
#include <cmath>

namespace orva::vdrive {

namespace {

constexpr double kRampRpm = 3000.0;  // acceleration times are given to this speed
constexpr double kMaxRpm = 5000;     // the motor's top speed
constexpr double kMinRampMs = 1;

}  // namespace

void DriveMotion::jog(int direction, double rpm) {
    // Starting a jog drops any move in progress.
    move_.reset();
    // Only the sign of `direction` is used, and the speed is stored without its sign.
    jogDir_ = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    jogRpm_ = std::abs(rpm);
}

void DriveMotion::moveTo(double fromPulses, double toPulses, double rpm, double accMs, double decMs,
                         Clock::time_point t) {
    jogDir_ = 0;
    Move m;
    m.start = t;
    m.from = fromPulses;
    m.to = toPulses;
    // Accelerations in r/min per second, distance in revolutions.
    const double aa = kRampRpm / (std::max(accMs, kMinRampMs) / 1000.0);
    const double ad = kRampRpm / (std::max(decMs, kMinRampMs) / 1000.0);
    const double dist = std::abs(toPulses - fromPulses) / kPulsesPerRev;
    // The peak speed is at least 1 r/min, which keeps v nonzero in the time divisions below.
    double v = std::max(1.0, std::abs(rpm));
    // Revolutions the two ramps take at peak speed v: v^2 / 2 (1/aa + 1/ad) / 60.
    const double rampRevs = v * v * 0.5 * (1.0 / aa + 1.0 / ad) / 60.0;
    // If the two ramps at full speed cover more than the distance, the profile becomes a triangle
    // whose peak the ramps exactly cover. With both rates 30000 and 0.1 rev, 3000 r/min would need
    // 5 rev, so v = sqrt(0.1 * 120 * 15000) ≈ 424 r/min.
    if (rampRevs > dist) v = std::sqrt(dist * 60.0 * 2.0 / (1.0 / aa + 1.0 / ad));
    m.peakRpm = v;
    m.accSec = v / aa;
    m.decSec = v / ad;
    const double flatRevs = dist - v * v * 0.5 * (1.0 / aa + 1.0 / ad) / 60.0;
    // The flat part takes its leftover revolutions at v / 60 revolutions a second. It is 0 for a
    // triangular profile.
    m.flatSec = v > 0 ? std::max(0.0, flatRevs) * 60.0 / v : 0.0;
    move_ = m;
}

void DriveMotion::stop() {
    jogDir_ = 0;
    move_.reset();
}

std::optional<double> DriveMotion::target() const {
    if (!move_) return std::nullopt;
    return move_->to;
}

// The pieces are distance under a linear ramp up, a constant peak, then a linear ramp down. Past
// the last piece the reference rests on the target at zero speed, and `done` is clamped so it
// never passes the target.
std::pair<double, double> DriveMotion::Reference(const Move& mv, double s) {
    const double sign = mv.to >= mv.from ? 1.0 : -1.0;
    const double v = mv.peakRpm / 60.0 * kPulsesPerRev;  // pulses a second
    double done = 0, rpm = 0;
    if (s <= 0) return {mv.from, 0.0};
    if (s < mv.accSec) {
        done = 0.5 * v * s * s / mv.accSec;
        rpm = mv.peakRpm * s / mv.accSec;
    } else if (s < mv.accSec + mv.flatSec) {
        done = v * (0.5 * mv.accSec + s - mv.accSec);
        rpm = mv.peakRpm;
    } else if (const double x = s - mv.accSec - mv.flatSec; x < mv.decSec) {
        done = v * (0.5 * mv.accSec + mv.flatSec + x - 0.5 * x * x / mv.decSec);
        rpm = mv.peakRpm * (1.0 - x / mv.decSec);
    } else {
        return {mv.to, 0.0};
    }
    // The sign puts both position and speed in the direction of travel when the move goes toward
    // fewer pulses.
    return {mv.from + sign * std::min(done, std::abs(mv.to - mv.from)), sign * rpm};
}

MotorCommand DriveMotion::command(Clock::time_point t, const MotorModel& m) const {
    // A jog bypasses the position loop and returns its signed speed as both the command and the
    // reference.
    if (jogDir_ != 0) return {jogDir_ * jogRpm_, jogDir_ * jogRpm_};
    // With neither a jog nor a move the command is default-constructed.
    if (!move_) return {};
    const auto [refPulses, refRpm] =
        Reference(*move_, std::chrono::duration<double>(t - move_->start).count());
    const LoopGains& g = m.gains();
    const double behindRev = (refPulses - m.positionPulses()) / kPulsesPerRev;
    // Worked case: with the motor 0.01 rev behind and positionGain 50, the position term adds 0.01
    // * 60 * 50 = 30 r/min to the feed-forward share of the reference speed.
    const double rpm = g.feedForward * refRpm + behindRev * 60.0 * g.positionGain;
    return {std::clamp(rpm, -kMaxRpm, kMaxRpm), refRpm, true};
}

}  // namespace orva::vdrive
