// Step metrics on synthetic first- and second-order responses, against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tools/StepMetrics.h"

namespace orva::tools {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<double> Sample(const std::function<double(double)>& y, double dt, double span) {
    std::vector<double> v;
    for (int i = 0; i * dt <= span + 1e-12; ++i) v.push_back(y(i * dt));
    return v;
}

// Where f (monotonic on [a, b]) crosses 0.
double Bisect(const std::function<double(double)>& f, double a, double b) {
    const bool rising = f(a) < 0;
    for (int i = 0; i < 200; ++i) {
        const double m = (a + b) / 2;
        ((f(m) < 0) == rising ? a : b) = m;
    }
    return (a + b) / 2;
}

TEST(StepMetricsTest, FirstOrderRisingAndFalling) {
    // y = y0 + K (1 - exp(-t / tau)): rise tau ln 9, 2 % settling tau ln 50, no overshoot.
    struct Row {
        double y0, k, tau;
    };
    for (const Row& r : {
             Row{0,    1,    1   },
             Row{5,    -3,   0.02},
             Row{-100, 2500, 0.5 }
    }) {
        SCOPED_TRACE(r.k);
        const double dt = r.tau / 1000;
        const auto y = Sample([&](double t) { return r.y0 + r.k * (1 - std::exp(-t / r.tau)); }, dt,
                              15 * r.tau);
        const auto m = ComputeStepMetrics(y, dt, r.y0 + r.k);
        ASSERT_TRUE(m);
        EXPECT_DOUBLE_EQ(m->initial, r.y0);
        EXPECT_NEAR(m->final, r.y0 + r.k, 1e-5 * std::abs(r.k));
        ASSERT_TRUE(m->riseTime);
        EXPECT_NEAR(*m->riseTime, r.tau * std::log(9.0), 1e-3 * r.tau);
        // Only the final value's estimate (the tail's mean) lies a hair below the last samples.
        EXPECT_NEAR(m->overshootPercent, 0, 1e-3);
        ASSERT_TRUE(m->settlingTime);
        EXPECT_NEAR(*m->settlingTime, r.tau * std::log(50.0), 1e-3 * r.tau);
        ASSERT_TRUE(m->steadyStateError);
        EXPECT_NEAR(*m->steadyStateError, 0, 1e-5 * std::abs(r.k));
    }
}

TEST(StepMetricsTest, SecondOrderUnderdamped) {
    for (const double zeta : {0.2, 0.5, 0.7}) {
        SCOPED_TRACE(zeta);
        const double wn = 2 * kPi * 5;  // 5 Hz
        const double root = std::sqrt(1 - zeta * zeta);
        const double wd = wn * root;
        const double phi = std::acos(zeta);
        const auto y = [&](double t) {
            return 1 - std::exp(-zeta * wn * t) / root * std::sin(wd * t + phi);
        };
        const double dt = 1e-5;
        const auto m = ComputeStepMetrics(Sample(y, dt, 40 / (zeta * wn)), dt, 1.05);
        ASSERT_TRUE(m);
        // Overshoot exp(-pi zeta / sqrt(1 - zeta^2)), at the first peak pi / wd.
        EXPECT_NEAR(m->overshootPercent, 100 * std::exp(-kPi * zeta / root), 1e-3);
        // 10 % and 90 % are crossed before the first peak, where y rises monotonically.
        const double peak = kPi / wd;
        const double rise = Bisect([&](double t) { return y(t) - 0.9; }, 0, peak) -
                            Bisect([&](double t) { return y(t) - 0.1; }, 0, peak);
        ASSERT_TRUE(m->riseTime);
        EXPECT_NEAR(*m->riseTime, rise, 2e-5);
        // The k-th extremum (t = k pi / wd) lies exp(-zeta wn t) from 1; the response settles
        // on the way from the last one outside the band to the next.
        int k = 1;
        while (std::exp(-zeta * wn * (k + 1) * kPi / wd) > 0.02) ++k;
        const double side = k % 2 ? 1 : -1;  // odd extrema are above 1
        const double settle = Bisect([&](double t) { return side * (y(t) - 1) - 0.02; },
                                     k * kPi / wd, (k + 1) * kPi / wd);
        ASSERT_TRUE(m->settlingTime);
        EXPECT_NEAR(*m->settlingTime, settle, 2e-5);
        ASSERT_TRUE(m->steadyStateError);
        EXPECT_NEAR(*m->steadyStateError, 0.05, 1e-6);
    }
}

TEST(StepMetricsTest, WhatCannotBeMeasured) {
    // A sustained oscillation never settles; its overshoot is the full step.
    const double dt = 1e-3;
    const auto ring = Sample([](double t) { return 1 - std::cos(2 * kPi * 3 * t); }, dt, 10);
    const auto m = ComputeStepMetrics(ring, dt);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->settlingTime);
    EXPECT_FALSE(m->steadyStateError);
    EXPECT_NEAR(m->overshootPercent, 100, 0.1);
    // No step, or too few samples.
    EXPECT_FALSE(ComputeStepMetrics(std::vector<double>(50, 3.0), dt));
    EXPECT_FALSE(ComputeStepMetrics(std::vector<double>{1.0}, dt));
    // Already settled from the first sample on the band: settling time 0.
    const std::vector<double> flatAfterStep = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const auto s = ComputeStepMetrics(flatAfterStep, 1);
    ASSERT_TRUE(s);
    EXPECT_NEAR(*s->riseTime, 0.8, 1e-12);
    EXPECT_NEAR(*s->settlingTime, 0.98, 1e-12);
}

}  // namespace
}  // namespace orva::tools
