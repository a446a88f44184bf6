#include "vdrive/DriveMotion.h"

#include <algorithm>
#include <cmath>

namespace orva::vdrive {

namespace {

constexpr double kRampRpm = 3000.0;      // acceleration times are given to this speed
constexpr double kSettleGainPerSec = 8;  // position loop after the profile (1/s)
constexpr double kMinRampMs = 1;

}  // namespace

void DriveMotion::jog(int direction, double rpm) {
    move_.reset();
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
    double v = std::max(1.0, std::abs(rpm));
    // Revolutions the two ramps take at peak speed v: v^2 / 2 (1/aa + 1/ad) / 60.
    const double rampRevs = v * v * 0.5 * (1.0 / aa + 1.0 / ad) / 60.0;
    if (rampRevs > dist) v = std::sqrt(dist * 60.0 * 2.0 / (1.0 / aa + 1.0 / ad));
    m.peakRpm = v;
    m.accSec = v / aa;
    m.decSec = v / ad;
    const double flatRevs = dist - v * v * 0.5 * (1.0 / aa + 1.0 / ad) / 60.0;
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

double DriveMotion::command(Clock::time_point t, const MotorModel& m) const {
    if (jogDir_ != 0) return jogDir_ * jogRpm_;
    if (!move_) return 0;
    const Move& mv = *move_;
    const double s = std::chrono::duration<double>(t - mv.start).count();
    const double sign = mv.to >= mv.from ? 1.0 : -1.0;
    if (s < 0) return 0;
    if (s < mv.accSec) return sign * mv.peakRpm * s / mv.accSec;
    if (s < mv.accSec + mv.flatSec) return sign * mv.peakRpm;
    const double intoDec = s - mv.accSec - mv.flatSec;
    if (intoDec < mv.decSec) return sign * mv.peakRpm * (1.0 - intoDec / mv.decSec);
    // Settling: a proportional position loop, limited to the move speed.
    const double errRev = (mv.to - m.positionPulses()) / kPulsesPerRev;
    return std::clamp(errRev * 60.0 * kSettleGainPerSec, -mv.peakRpm, mv.peakRpm);
}

}  // namespace orva::vdrive
