#pragma once
// The gain computation's worked cases, shared by the core test and the orva-cli test.
#include <cstdint>

#include "tools/GainCompute.h"

namespace orva::tools::test {

struct GainCase {
    const char* label;
    int machine;
    int motorRow;    // ORVA-A: row of the motor list; -1 otherwise
    uint16_t p5[3];  // ORVA-AB: P5-12, P5-05, P5-07 as the drive holds them
    const char* bw;
    const char* j;
    const char* r;
    int p2_00, p2_02, p2_04, p2_06, p2_25, p2_26;
    int p1_37;  // -1: not computed
    double load, rmax;
    int rmaxShown;
};

// clang-format off
inline constexpr GainCase kGainCases[] = {
    // Within the limit: P2-26 = L, P2-06 = BW × R.
    {"A 400 W (L)", kGainOrvaA, 2, {}, "100", "4", "1",
     157, 5000, 3140, 100, 2, 73, -1, 73.61, 381.99, 381},
    // Over the limit: P2-26 = Rmax, P2-06 = BW × R × Rmax / L.
    {"A 3000 W (M)", kGainOrvaA, 11, {}, "300", "10", "4",
     471, 5000, 20724, 3, 0, 290, -1, 115109.5, 290.98, 290},
    {"A 100 W (L) fractions", kGainOrvaA, 0, {}, "37", "0.5", "2.5",
     58, 5000, 348, 92, 6, 2, -1, 2.25, 399.37, 399},
    {"A+ within", kGainOrvaAPlus, -1, {}, "100", "4", "1",
     157, 5000, 628, 100, 2, 100, 40, 100, 1023, 1023},
    {"A+ over", kGainOrvaAPlus, -1, {}, "650", "12.34", "2",
     1020, 5000, 4082, 1023, 0, 1023, 123, 1300, 1023, 1023},
    // The drive's own P5-12, P5-05, P5-07 of a 400 W (L) motor.
    {"AB from the drive", kGainOrvaAB, -1, {930, 340, 400}, "100", "4", "1",
     157, 5000, 3140, 100, 2, 73, -1, 73.61, 381.99, 381},
    {"B within", kGainOrvaB, -1, {}, "100", "4", "1",
     157, 50, 628, 100, 16, 100, 40, 100, 511, 511},
    {"B over", kGainOrvaB, -1, {}, "1000", "300", "1",
     1570, 50, 6280, 511, 1, 511, 3000, 1000, 511, 511},
};
// clang-format on

inline MotorConstants MotorOf(const GainCase& c) {
    if (c.machine == kGainOrvaAB) return MotorFromDrive(c.p5[0], c.p5[1], c.p5[2]);
    return c.motorRow >= 0 ? MotorTable()[static_cast<size_t>(c.motorRow)].k : MotorConstants{};
}

}  // namespace orva::tools::test
