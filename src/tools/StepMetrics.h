// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Step-response metrics of a captured move: rise time (10-90 %), overshoot, settling time (to
// 2 % of the final value) and, against a target level, the steady-state error. The span is
// taken to start at the step.
#include <optional>
#include <span>
#include <string>

namespace orva::tools {

struct StepMetrics {
    double initial = 0;  // the first sample
    double final = 0;    // the mean of the span's last tenth (at least one sample)
    // From where the response first reaches 10 % of the step to where it first reaches 90 %;
    // nullopt when it never gets there.
    std::optional<double> riseTime;
    // How far the response goes beyond the final value, in % of the step (0 when it never does).
    double overshootPercent = 0;
    // From the span's start until the response stays within 2 % of the step around the final
    // value; nullopt when it has not settled before the span's end.
    std::optional<double> settlingTime;
    // target - final, when a target was given.
    std::optional<double> steadyStateError;
};

// Times are in units of `samplePeriod` (crossings interpolated between samples). nullopt
// when the span holds fewer than 2 samples or no step (final equal to initial).
std::optional<StepMetrics> ComputeStepMetrics(std::span<const double> samples, double samplePeriod,
                                              std::optional<double> target = std::nullopt);

// One line for a window: "Rise 12.35 ms  Overshoot 4.20 %  Settling 30.10 ms", then
// "  Error " + the steady-state error when there is one; "----" for a time never reached, and
// the "no step" text for nullopt. Labels come from the "StepMetrics" message section.
std::string StepMetricsText(const std::optional<StepMetrics>& m);

}  // namespace orva::tools
