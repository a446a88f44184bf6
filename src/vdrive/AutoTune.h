// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ORVA-B on-line auto-tuning: a P2-47 write with a last digit other than 0 (behind the tuning
// enable code) turns the motor for the time in P2-46, then the drive writes the gains it found
// for the load it felt (the modelled inertia ratio) and clears P2-47's last digit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace orva::vdrive {

// The gains a tuning writes, raw register values.
struct TunedGains {
    uint16_t p2_00 = 0;  // position loop gain
    uint16_t p2_02 = 0;  // position feed-forward gain
    uint16_t p2_04 = 0;  // speed loop gain
    uint16_t p2_06 = 0;  // speed integral compensation
    uint16_t p2_25 = 0;  // resonance low-pass filter (0.1 ms)
    uint16_t p2_26 = 0;  // disturbance rejection gain
    uint16_t p1_37 = 0;  // load inertia ratio x 10
    bool operator==(const TunedGains&) const = default;
};

// The bandwidth (Hz) of the P2-31 setting 0..15.
int TuningBandwidthHz(int p2_31);

// What a tuning finds: with the bandwidth assigned (`p2_31` set) that bandwidth, else the
// largest the load allows (300 / (JL/Jm + 1) Hz, within 10..250); mode 2 of P2-32 tunes
// twice as stiff as mode 1.
TunedGains TuneFor(double inertiaRatio, std::optional<int> p2_31, int p2_32Mode);

// Puts the gains into the drive's registers (P1-37, P2-00, P2-02, P2-04, P2-06, P2-25, P2-26).
void WriteTuned(const TunedGains& g, const std::function<void(uint16_t, uint16_t)>& set);

class AutoTune {
  public:
    using Clock = std::chrono::steady_clock;

    // `hangs`: the tuning never ends (a fault option: the program's time-out must act).
    explicit AutoTune(bool hangs = false) : hangs_(hangs) {}

    // A P2-47 write at `t`: a last digit other than 0 starts a run of `seconds`, 0 ends one.
    void control(uint16_t p2_47, int seconds, Clock::time_point t);
    // Whether the run has reached its end by `t`; it then ends and the caller writes the
    // gains and P2-47's cleared value (controlValue() / 10 * 10).
    bool finishedBy(Clock::time_point t);
    bool running() const { return running_; }
    uint16_t controlValue() const { return control_; }

  private:
    bool hangs_;
    bool running_ = false;
    uint16_t control_ = 0;
    Clock::time_point end_{};
};

}  // namespace orva::vdrive
