// The motor model's speed and position loops against the drive's gain registers: a well tuned
// loop and a badly tuned one answer a step differently, on the model and through a drive's
// own trigger capture.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "base/DriveCodes.h"
#include "tools/GainCompute.h"
#include "tools/StepMetrics.h"
#include "vdrive/DriveMotion.h"
#include "vdrive/ModelWire.h"
#include "vdrive/MotorModel.h"
#include "vdrive/Registers.h"

namespace orva::vdrive::test {
namespace {

using Regs = std::map<uint16_t, uint16_t>;

// The factory gains of the tables.
Regs Factory() {
    return {
        {reg::P1_37, 10  },
        {reg::P2_00, 35  },
        {reg::P2_02, 5000},
        {reg::P2_04, 500 },
        {reg::P2_06, 100 },
        {reg::P2_25, 2   },
        {reg::P2_26, 0   }
    };
}

// What the gain computation gives for a machine type, bandwidth, inertia ratio and rigidity.
Regs Computed(int machine, int bw, double j, double rigidity) {
    const tools::GainResult g =
        tools::ComputeGains(machine, {bw, j, rigidity}, tools::MotorTable()[2].k);
    return {
        {reg::P1_37, static_cast<uint16_t>(g.p1_37.value_or(10))},
        {reg::P2_00, static_cast<uint16_t>(g.p2_00)             },
        {reg::P2_02, static_cast<uint16_t>(g.p2_02)             },
        {reg::P2_04, static_cast<uint16_t>(g.p2_04)             },
        {reg::P2_06, static_cast<uint16_t>(g.p2_06)             },
        {reg::P2_25, static_cast<uint16_t>(g.p2_25)             },
        {reg::P2_26, static_cast<uint16_t>(g.p2_26)             }
    };
}

Regs With(Regs r, std::initializer_list<std::pair<const uint16_t, uint16_t>> changes) {
    for (const auto& [a, v] : changes) r[a] = v;
    return r;
}

LoopGains Gains(const char* family, const Regs& r) {
    return LoopGainsOf(family, [&r](uint16_t a) { return r.at(a); });
}

// The speed over `sec` seconds after a step of the command from rest, every `dt` seconds.
std::vector<double> SpeedStep(const LoopGains& g, double inertiaRatio, double rpm, double sec,
                              double dt) {
    MotorParams p;
    p.inertiaRatio = inertiaRatio;
    MotorModel m(p);
    m.setGains(g);
    std::vector<double> y{m.speedRpm()};
    for (double t = 0; t < sec; t += dt) {
        m.advance(dt, rpm);
        y.push_back(m.speedRpm());
    }
    return y;
}

TEST(MotorModelLoop, SpeedStepAnswersTheGains) {
    constexpr double kDt = 0.25e-3;
    const struct Case {
        const char* label;
        const char* family;
        Regs regs;
        double inertiaRatio;
        bool wellTuned;
    } cases[] = {
        {"factory, ORVA-A", "A", Factory(), 1.0, true},
        {"factory, ORVA-B", "B", With(Factory(), {{reg::P2_02, 50}}), 1.0, true},
        {"computed, ORVA-A 400 W, BW 100, J 1", "A", Computed(tools::kGainOrvaA, 100, 1, 1), 1.0,
         true},
        {"computed, ORVA-A+, BW 100, J 4", "A+", Computed(tools::kGainOrvaAPlus, 100, 4, 1), 4.0,
         true},
        {"computed, ORVA-B, BW 150, J 1", "B", Computed(tools::kGainOrvaB, 150, 1, 1), 1.0, true},
        // Badly tuned: a weak speed gain under a large integral rings; a stiff one behind a
        // heavy low-pass never settles.
        {"speed gain too low, integral too high", "A+",
         With(Factory(), {{reg::P2_04, 50}, {reg::P2_06, 1000}}), 1.0, false},
        {"speed gain too high, heavy low-pass", "A+",
         With(Factory(), {{reg::P2_04, 6000}, {reg::P2_25, 30}}), 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<double> y =
            SpeedStep(Gains(c.family, c.regs), c.inertiaRatio, 500, 0.5, kDt);
        const auto m = tools::ComputeStepMetrics(y, kDt * 1000, 500.0);
        ASSERT_TRUE(m.has_value());
        if (c.wellTuned) {
            EXPECT_LT(m->overshootPercent, 2.0);
            ASSERT_TRUE(m->settlingTime.has_value());
            EXPECT_LT(*m->settlingTime, 200.0);
            EXPECT_NEAR(y.back(), 500, 0.5);
        } else {
            EXPECT_TRUE(m->overshootPercent > 20 || !m->settlingTime || *m->settlingTime > 300)
                << m->overshootPercent << " % overshoot, settling " << m->settlingTime.value_or(-1)
                << " ms";
        }
    }
}

TEST(MotorModelLoop, SignalsDoNotDependOnHowOftenTheModelIsAdvanced) {
    // A ringing loop shows any difference best.
    const LoopGains g = Gains("A+", With(Factory(), {
                                                        {reg::P2_04, 50  },
                                                        {reg::P2_06, 1000}
    }));
    MotorModel even, uneven;
    even.setGains(g);
    uneven.setGains(g);
    const double pieces[] = {0.37e-3, 2.9e-3, 0.01e-3, 5e-3, 1.72e-3};
    double t = 0;
    for (int i = 0; i < 200; ++i) {
        const double end = (i + 1) * 5e-3;
        even.advance(end - t, 300.0);
        for (size_t k = 0; t < end; ++k) {
            const double d = std::min(pieces[k % 5], end - t);
            uneven.advance(d, 300.0);
            t += d;
        }
        t = end;
        ASSERT_NEAR(even.speedRpm(), uneven.speedRpm(), 1e-6) << "at " << end << " s";
        ASSERT_NEAR(even.positionPulses(), uneven.positionPulses(), 1e-3) << "at " << end << " s";
        ASSERT_NEAR(even.currentAmps(), uneven.currentAmps(), 1e-6) << "at " << end << " s";
    }
}

TEST(MotorModelLoop, MoveFollowsItsProfileBehindByThePositionLoopsShare) {
    // At constant speed the position loop lags the profile by (1 - feed-forward) x speed / P2-00.
    const struct Case {
        uint16_t p2_00, p2_02;
        double lagPulses;  // at 1000 r/min: 166667 pulses a second
    } cases[] = {
        {35, 5000,  2381  },
        {70, 5000,  1190.5},
        {35, 0,     4762  },
        {35, 10000, 0     }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "P2-00 " << c.p2_00 << ", P2-02 " << c.p2_02);
        MotorModel m;
        m.setGains(Gains("A", With(Factory(), {
                                                  {reg::P2_00, c.p2_00},
                                                  {reg::P2_02, c.p2_02}
        })));
        DriveMotion motion;
        const DriveMotion::Clock::time_point t0{};
        const double target = 20 * kPulsesPerRev;
        motion.moveTo(0, target, 1000, 200, 200, t0);
        double lagMid = 0;
        std::optional<double> reachedSec;
        for (int ms = 1; ms <= 3000; ++ms) {
            const auto from = t0 + std::chrono::milliseconds(ms - 1);
            m.advance(1e-3, [&](double s) {
                return motion.command(
                    from + std::chrono::duration_cast<DriveMotion::Clock::duration>(
                               std::chrono::duration<double>(s)),
                    m);
            });
            // Mid-move (the profile runs 1.2 s at full speed from 0.067 s on).
            if (ms == 700) lagMid = m.commandPulses() - m.positionPulses();
            if (std::abs(target - m.positionPulses()) >= 10)
                reachedSec.reset();
            else if (!reachedSec)
                reachedSec = ms / 1000.0;
        }
        // The command position takes the profile's speed at each sample time: half a sample
        // time of the ramp (5 pulses) behind the profile.
        EXPECT_NEAR(lagMid, c.lagPulses - 5.2, 1);
        ASSERT_TRUE(reachedSec.has_value());
        EXPECT_LT(*reachedSec, 1.5) << "the profile ends at 1.27 s";
        EXPECT_NEAR(m.positionPulses(), target, 1);
    }
}

// --- Through a drive: gains written over Modbus, a step captured by the drive's trigger ------

uint16_t Code(std::string_view key) {
    return static_cast<uint16_t>(DriveCode(key));
}

// The speed after the forced servo-on of an ORVA-A+ drive (its P1-09 command, 100 r/min),
// captured by the drive's trigger at divider 8 (1.877 kHz), in r/min.
std::vector<double> CaptureServoOnStep(const Regs& gains, double* samplePeriodMs) {
    VirtualDrive d(Options("A+", 5012));
    Master mb(d, false);
    for (const auto& [a, v] : gains) EXPECT_EQ(mb.write(1, a, v), 0) << a;
    EXPECT_EQ(mb.write(1, reg::P2_08, Code(drivecode::kFactoryAccess1)), 0);
    EXPECT_EQ(mb.write(1, reg::P2_08, Code(drivecode::kFactoryAccess2)), 0);
    const auto sub = [&](uint16_t s, std::optional<uint16_t> arg) {
        EXPECT_EQ(mb.write(1, reg::P6_46, s), 0);
        if (arg) {
            EXPECT_EQ(mb.write(1, reg::P6_44, *arg), 0);
        }
    };
    sub(0, std::nullopt);
    sub(1, 0);  // channel 1: the motor speed (rad/s x 32)
    sub(5, 1);
    sub(6, 8);
    sub(9, 5);   // rising
    sub(12, 3);  // about 1 r/min: the capture starts with the step
    sub(7, std::nullopt);
    EXPECT_EQ(mb.write(1, reg::P2_30, 1), 0);             // forced servo on: the step
    for (int i = 0; i < 20; ++i) mb.read(1, reg::P0_00);  // 1 s of frames
    EXPECT_EQ(mb.write(1, reg::P6_44, 1), 0);
    EXPECT_EQ(mb.read(1, reg::P6_45), 1) << "capture complete";
    sub(8, 0);
    std::vector<double> rpm;
    constexpr double kSpeedUnitRpm = 60.0 / (2.0 * 3.14159265358979 * 32.0);
    for (uint16_t i = 0; i < 1024; ++i) {
        EXPECT_EQ(mb.write(1, reg::P6_44, i), 0);
        rpm.push_back(static_cast<int16_t>(mb.read(1, reg::P6_45)) * kSpeedUnitRpm);
    }
    *samplePeriodMs = 8 * 1000.0 / 15015.0;
    return rpm;
}

TEST(MotorModelLoop, DriveCaptureShowsABadlyTunedSpeedLoop) {
    double periodMs = 0;
    const std::vector<double> good =
        CaptureServoOnStep(Computed(tools::kGainOrvaAPlus, 100, 1, 1), &periodMs);
    const std::vector<double> bad =
        CaptureServoOnStep(With(Factory(),
                                {
                                    {reg::P2_04, 50  },
                                    {reg::P2_06, 1000}
    }),
                           &periodMs);
    const auto g = tools::ComputeStepMetrics(good, periodMs, 100.0);
    const auto b = tools::ComputeStepMetrics(bad, periodMs, 100.0);
    ASSERT_TRUE(g.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_LT(g->overshootPercent, 2.0);
    ASSERT_TRUE(g->settlingTime.has_value());
    EXPECT_LT(*g->settlingTime, 200.0);
    EXPECT_NEAR(g->final, 100, 1);
    EXPECT_GT(b->overshootPercent, 30.0);
}

}  // namespace
}  // namespace orva::vdrive::test
