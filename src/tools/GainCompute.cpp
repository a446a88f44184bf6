// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/GainCompute.h"

#include <array>
#include <cmath>
#include <string>

#include "base/Texts.h"

namespace orva::tools {

namespace {

// Rows follow the motor list order, each {A, B, C} as in MotorConstants, so a list index selects
// its row directly.
constexpr std::array<MotorRow, 12> kMotors = {
    {
     {"100 W (L)", {3.0f, 3.0e-6f, 0.32f}},
     {"200 W (L)", {4.9f, 1.8e-5f, 0.39f}},
     {"400 W (L)", {9.3f, 3.4e-5f, 0.40f}},
     {"750 W (L)", {14.1f, 1.08e-4f, 0.50f}},
     {"1000 W (L)", {18.7f, 2.6e-4f, 0.56f}},
     {"1500 W (L)", {26.7f, 3.6e-4f, 0.56f}},
     {"2000 W (L)", {38.4f, 4.7e-4f, 0.54f}},
     {"3000 W (L)", {55.0f, 1.16e-3f, 0.581f}},
     {"1000 W (M)", {17.6f, 5.98e-4f, 0.91f}},
     {"1500 W (M)", {30.3f, 8.79e-4f, 0.73f}},
     {"2000 W (M)", {31.4f, 1.58e-3f, 0.77f}},
     {"3000 W (M)", {42.3f, 4.33e-3f, 0.86f}},
     }
};

// Integer conversion toward zero (the values stay far inside int's range for checked inputs).
int Trunc(double v) {
    return static_cast<int>(std::trunc(v));
}

bool UsesMotorModel(int machine) {
    return machine == kGainOrvaA || machine == kGainOrvaAB;
}

[[noreturn]] void NoComputation() {
    throw EntryError(
        MsgText(kGainSection, 36, "This type of Device does NOT support Gain computation!"));
}

}  // namespace

std::span<const MotorRow> MotorTable() {
    return kMotors;
}

MotorConstants MotorFromDrive(uint16_t p5_12, uint16_t p5_05, uint16_t p5_07) {
    // For example, P5-12 = 300, P5-05 = 30 and P5-07 = 320 give A 3.0, B 3.0e-6 and C 0.32, the
    // first list row.
    return {static_cast<float>(p5_12 * 0.01), static_cast<float>(p5_05 * 1e-7),
            static_cast<float>(p5_07 * 0.001)};
}

std::optional<GainInputLimits> GainLimits(int machine) {
    switch (machine) {
        case kGainOrvaA:
        case kGainOrvaAPlus:
        case kGainOrvaAB:
            return GainInputLimits{0, 650, 0, 200};
        case kGainOrvaB:
            return GainInputLimits{1, 1000, 0, 300};
        default:
            return std::nullopt;
    }
}

int GainResult::rmaxShown() const {
    return Trunc(rmax);
}

GainResult ComputeGains(int machine, const GainEntries& in, const MotorConstants& motor) {
    // The limits serve only as the test of whether a machine type computes at all.
    if (!GainLimits(machine)) NoComputation();
    const int bw = in.bw;
    const double j = in.j;
    const double rigidity = in.rigidity;
    // The filter time P2-25 divides by the bandwidth.
    if (bw == 0) throw EntryError("Division by zero");
    GainResult g;
    g.p2_00 = Trunc(bw * 1.57);
    if (UsesMotorModel(machine)) {
        // The a >= 256 check on A × 1.732 is what bounds A below about 147.8; Rmax would be 0 or
        // negative otherwise.
        const double a = motor.a * 1.732;
        const double c = motor.c * 0.5773672055427251;
        // Only a drive's own motor data can be this far off; the list's rows never are.
        if (c == 0 || a >= 256)
            throw EntryError(
                "The motor data (P5-12 = A × 100, P5-07 = C × 1000) give no gain "
                "limit: C must not be 0 and A must be below 147.8.");
        g.p2_02 = 5000;
        // Worked example for 400 W (L), bw 100, j 2, rigidity 1: P2-00 = 157 and P2-04 = trunc(3 ×
        // 6.28 × 100) = 1884. The load is 3 × 3.4e-5 × 100 / (0.40 × 0.57737) × 1000 ≈ 44.2, and
        // Rmax = (256 − 16.108) × 1.5924 ≈ 382.0.
        g.p2_04 = Trunc((j + 1) * 6.28 * bw);
        // Integer division: bw 100 gives 2, and any bw above 250 gives 0.
        g.p2_25 = 1000 / (4 * bw);
        g.load = (j + 1) * motor.b * bw / c * rigidity * 1000;
        g.rmax = (256 - a) * (0.0015923566878980893 * 1000);
    } else if (machine == kGainOrvaAPlus) {
        g.p2_02 = 5000;
        g.p2_04 = Trunc(bw * 6.28);
        g.p2_25 = 1000 / (4 * bw);
        g.load = bw * rigidity;
        g.rmax = 1023;
        g.p1_37 = Trunc(j * 10);
    } else {
        g.p2_02 = 50;
        g.p2_04 = Trunc(bw * 6.28);
        // Integer division with a larger numerator: bw 100 gives 10000 / 600 = 16.
        g.p2_25 = 10000 / (6 * bw);
        g.load = bw * rigidity;
        g.rmax = 511;
        g.p1_37 = Trunc(j * 10);
    }
    // A load above Rmax clamps P2-26 to Rmax and scales P2-06 by Rmax/load. For example, ORVA-B
    // with bw 100 and rigidity 10 gives load 1000 > 511, so P2-26 = 511 and P2-06 = trunc(1000 ×
    // 511 / 1000) = 511.
    if (g.load > g.rmax) {
        g.p2_26 = Trunc(g.rmax);
        g.p2_06 = Trunc(bw * rigidity * g.rmax / g.load);
    } else {
        g.p2_26 = Trunc(g.load);
        g.p2_06 = Trunc(bw * rigidity);
    }
    return g;
}

GainEntries CheckGainEntries(int machine, std::string_view bw, std::string_view j,
                             std::string_view rigidity) {
    const auto limits = GainLimits(machine);
    if (!limits) NoComputation();
    GainEntries in;
    // The entries are checked in turn and the first failure throws, so later fields are not
    // checked. The checks take the maximum before the minimum.
    in.bw = CheckIntText(bw, limits->bwMax, limits->bwMin);
    in.j = CheckFloatText(j, limits->jMax, limits->jMin);
    in.rigidity = CheckFloatText(rigidity, kRigidityMax, 0);
    return in;
}

}  // namespace orva::tools
