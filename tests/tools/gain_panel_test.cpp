// The control panel's arithmetic: the two-point cycle's minimum period, the split of the taught
// points into P1-15..P1-18, the motor model lookup, the inertia take-over and the buttons.
#include <gtest/gtest.h>

#include <optional>

#include "tools/GainPanel.h"

namespace orva::tools {
namespace {

// Each row is speed, acceleration, deceleration, gear ratio, signed distance and the expected
// minimum period in ms. The rows cover both the case where the distance dominates and the case
// where the ramps alone cover it.
TEST(GainPanelCycle, MinimumPeriod) {
    struct Row {
        int speed, acc, dec;
        double ratio;
        int32_t distance;
        int ms;
    };
    const Row rows[] = {
        {200,  200, 200, 1.0, 10000,  738 }, // the ramps take 444 pulses of 10000
        {200,  200, 200, 1.0, 100,    332 }, // the ramps alone cover the distance
        {200,  200, 200, 2.0, -10000, 1158}, // the gear doubles the pulses; sign does not count
        {1000, 50,  100, 1.0, 30000,  587 },
        {3000, 20,  20,  0.5, 444,    348 },
    };
    // The row's inputs go into the failure message so a mismatch names its row.
    for (const Row& r : rows)
        EXPECT_EQ(MinPrCycleMs(r.speed, r.acc, r.dec, r.ratio, r.distance), r.ms)
            << r.speed << " r/min, " << r.distance << " units, ratio " << r.ratio;
}

// Each point is revolutions and pulses at 10000 pulses per revolution. For example, 1/2345 is
// 12345 pulses, and divided by a ratio of 3 it is 4115, so 0 revolutions and 4115 pulses. The
// distance is point 1 minus point 2, so 4115 minus -4115 gives 8230.
TEST(GainPanelCycle, PointsSplitIntoRevolutionsAndPulsesTowardZero) {
    struct Row {
        PanelPosition p1, p2;
        double ratio;
        std::array<int32_t, 4> words;
        int32_t distance;
    };
    const Row rows[] = {
        {{1, 2345},  {-1, -2345}, 1.0, {1, 2345, -1, -2345}, 24690 },
        {{1, 2345},  {-1, -2345}, 3.0, {0, 4115, 0, -4115},  8230  }, // 12345 / 3 = 4115
        {{-2, 5000}, {0, 0},      1.0, {-1, -5000, 0, 0},    -15000}, // -15000: -1, -5000
        {{1, 2345},  {0, 1},      0.5, {2, 4690, 0, 2},      24688 },
        {{0, 7},     {0, -7},     2.0, {0, 3, 0, -3},        6     }, // 3.5 and -3.5 truncate to 3 and -3
    };
    for (const Row& r : rows) {
        // words follow the P1-15..P1-18 order: revolutions of point 1, pulses of point 1, then the
        // same for point 2.
        const PrPositions p = SplitPrPositions(r.p1, r.p2, r.ratio);
        EXPECT_EQ(p.words, r.words) << r.p1.rev << "/" << r.p1.pulse << " ratio " << r.ratio;
        EXPECT_EQ(p.distance, r.distance);
    }
}

// In series 1, sizes 0 and 4 map to the same row, while sizes 5, 6 and 7 map to rows 6, 7 and 5.
// In series 2, sizes 4 to 7 map to rows 8, 10, 11 and 9. Any other pair gives no row.
TEST(GainPanelModel, MotorRowFromSeriesAndSize) {
    struct Row {
        int series, size;
        std::optional<int> row;
    };
    const Row rows[] = {
        {1, 0,  0 },
        {1, 4,  4 },
        {1, 5,  6 },
        {1, 6,  7 },
        {1, 7,  5 },
        {2, 4,  8 },
        {2, 5,  10},
        {2, 6,  11},
        {2, 7,  9 },
        {2, 3,  {}},
        {2, 8,  {}},
        {0, 0,  {}},
        {0, 5,  {}},
        {1, 8,  {}},
        {1, -1, {}},
        {3, 4,  {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MotorRowFromDrive(r.series, r.size), r.row) << r.series << "," << r.size;
}

// InertiaText reads tenths and drops a trailing ".0", so 10 becomes "1". The bandwidth is 300
// divided by one plus the ratio, truncated, so a ratio of 9 gives 300 / 10 = 30.
TEST(GainPanelModel, InertiaTakeOver) {
    EXPECT_EQ(InertiaText(25), "2.5");
    EXPECT_EQ(InertiaText(10), "1");
    EXPECT_EQ(InertiaText(0), "0");
    EXPECT_EQ(BandwidthForInertia(2.5), 85);  // 300 / 3.5 = 85.7
    EXPECT_EQ(BandwidthForInertia(0), 300);
    EXPECT_EQ(BandwidthForInertia(9), 30);
}

// PanelButtons is jog, prStart, fft, alarmReset. While a cycle runs, only prStart stays on so the
// cycle can be stopped. FFT goes off only then, and alarm reset comes on only with an alarm.
TEST(GainPanelModel, ButtonsFollowServoCycleAndAlarm) {
    struct Row {
        bool ok, servo, running, alarm;
        PanelButtons want;
    };
    const Row rows[] = {
        {true,  true,  false, false, {true, true, true, false}  },
        {true,  false, false, false, {false, false, true, false}},
        {true,  true,  true,  false, {false, true, false, false}},
        {true,  false, false, true,  {false, false, true, true} },
        {false, true,  false, false, {false, false, true, false}}, // a failed read
    };
    for (const Row& r : rows) {
        const PanelButtons b = ButtonsFor(r.ok, r.servo, r.running, r.alarm);
        EXPECT_EQ(b.jog, r.want.jog);
        EXPECT_EQ(b.prStart, r.want.prStart);
        EXPECT_EQ(b.fft, r.want.fft);
        EXPECT_EQ(b.alarmReset, r.want.alarmReset);
    }
}

// The accepted range is 1 to 3000; an out-of-range value and text that is not a number give
// different errors. A refused entry leaves jogSpeed at the last accepted value, 3000.
TEST(GainPanelModel, JogSpeedEntry) {
    CGainPanel p;
    std::string error;
    EXPECT_TRUE(p.SetJogSpeed("3000", error));
    EXPECT_EQ(p.jogSpeed, 3000);
    EXPECT_FALSE(p.SetJogSpeed("3001", error));
    EXPECT_EQ(error, "寸動速度超出極限 ! ( 1 ~ 3000 )");
    EXPECT_FALSE(p.SetJogSpeed("0", error));
    EXPECT_FALSE(p.SetJogSpeed("12x", error));
    EXPECT_EQ(error, "12x is Not a Correct Speed !");
    EXPECT_EQ(p.jogSpeed, 3000);
}

}  // namespace
}  // namespace orva::tools
