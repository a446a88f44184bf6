// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/AutoTune.h"

#include <algorithm>
#include <cmath>

#include "vdrive/Registers.h"

namespace orva::vdrive {

namespace {
constexpr int kBandwidthHz[16] = {10, 15, 20,  25,  30,  35,  45,  55,
                                  65, 80, 100, 120, 145, 170, 205, 250};
constexpr double kLoadBandwidthHz = 300;  // what an unloaded motor allows
constexpr int kDisturbanceMax = 511;

// Drops the fraction toward zero, so 15.7 becomes 15.
uint16_t Raw(double v) {
    return static_cast<uint16_t>(std::trunc(v));
}
}  // namespace

int TuningBandwidthHz(int p2_31) {
    // The clamp lets any int index the 16 entries: -3 reads entry 0 and 20 reads entry 15.
    return kBandwidthHz[std::clamp(p2_31, 0, 15)];
}

// Worked case: ratio 2 with no p2_31 gives 300 / 3 = 100 Hz, so p2_00 = 157, p2_04 = 628, p2_25 =
// trunc(10000 / 600) = 16, p2_26 = p2_06 = min(100, 511) = 100 in mode 1 (200 in mode 2) and p1_37
// = 20. A negative ratio counts as 0, which gives 300 Hz, clamped to 250.
TunedGains TuneFor(double inertiaRatio, std::optional<int> p2_31, int p2_32Mode) {
    const double j = std::max(0.0, inertiaRatio);
    const int bw = p2_31 ? TuningBandwidthHz(*p2_31)
                         : std::clamp(static_cast<int>(kLoadBandwidthHz / (j + 1)), 10, 250);
    const double stiffness = p2_32Mode == 2 ? 2 : 1;
    const double load = bw * stiffness;
    TunedGains g;
    g.p2_00 = Raw(bw * 1.57);
    g.p2_02 = 50;
    g.p2_04 = Raw(bw * 6.28);
    g.p2_25 = Raw(10000.0 / (6 * bw));
    // The speed integral follows the disturbance gain, both limited by what the loop takes.
    g.p2_26 = Raw(std::min<double>(load, kDisturbanceMax));
    g.p2_06 = g.p2_26;
    g.p1_37 = Raw(std::round(j * 10));
    return g;
}

void AutoTune::control(uint16_t p2_47, int seconds, Clock::time_point t) {
    control_ = p2_47;
    // Only the last decimal digit decides: 31 starts a run and 30 ends one.
    running_ = p2_47 % 10 != 0;
    // A negative duration counts as 0, so the run is over at the next finishedBy call.
    end_ = t + std::chrono::seconds(std::max(seconds, 0));
}

bool AutoTune::finishedBy(Clock::time_point t) {
    // It reports true once per run, because running_ is cleared here. A hanging tuning never
    // reports.
    if (!running_ || hangs_ || t < end_) return false;
    running_ = false;
    return true;
}

void WriteTuned(const TunedGains& g, const std::function<void(uint16_t, uint16_t)>& set) {
    const std::pair<uint16_t, uint16_t> regs[] = {
        {reg::P1_37, g.p1_37},
        {reg::P2_00, g.p2_00},
        {reg::P2_02, g.p2_02},
        {reg::P2_04, g.p2_04},
        {reg::P2_06, g.p2_06},
        {reg::P2_25, g.p2_25},
        {reg::P2_26, g.p2_26},
    };
    // Calls `set` once for each register, in the order of the table above.
    for (const auto& [address, v] : regs) set(address, v);
}

}  // namespace orva::vdrive
