// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/StepMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/Texts.h"

namespace orva::tools {

namespace {

constexpr double kBand = 0.02;

// The fractional index where u crosses `level` between samples k-1 and k.
double Crossing(const std::vector<double>& u, size_t k, double level) {
    const double a = u[k - 1], b = u[k];
    const double f = b == a ? 0.0 : (level - a) / (b - a);
    return static_cast<double>(k - 1) + std::clamp(f, 0.0, 1.0);
}

// First time u reaches `level`, as a fractional index.
std::optional<double> FirstReach(const std::vector<double>& u, double level) {
    if (u[0] >= level) return 0.0;
    for (size_t k = 1; k < u.size(); ++k)
        if (u[k] >= level) return Crossing(u, k, level);
    return std::nullopt;
}

}  // namespace

std::optional<StepMetrics> ComputeStepMetrics(std::span<const double> samples, double samplePeriod,
                                              std::optional<double> target) {
    const size_t n = samples.size();
    if (n < 2) return std::nullopt;
    StepMetrics m;
    m.initial = samples.front();
    const size_t tail = std::max<size_t>(1, n / 10);
    double sum = 0;
    for (size_t i = n - tail; i < n; ++i) sum += samples[i];
    m.final = sum / static_cast<double>(tail);
    const double step = m.final - m.initial;
    if (step == 0 || !std::isfinite(step)) return std::nullopt;

    // The response as a fraction of the step: 0 at the start, 1 at the final value, so a
    // falling step is measured like a rising one.
    std::vector<double> u(n);
    for (size_t i = 0; i < n; ++i) u[i] = (samples[i] - m.initial) / step;

    const auto t10 = FirstReach(u, 0.1);
    const auto t90 = FirstReach(u, 0.9);
    if (t10 && t90) m.riseTime = (*t90 - *t10) * samplePeriod;

    m.overshootPercent = std::max(0.0, (*std::max_element(u.begin(), u.end()) - 1) * 100);

    size_t last = n;  // the last sample outside the band
    for (size_t i = n; i-- > 0;)
        if (std::abs(u[i] - 1) > kBand) {
            last = i;
            break;
        }
    if (last == n) {
        m.settlingTime = 0.0;
    } else if (last + 1 < n) {
        // Where the response crosses the band's edge on its way in.
        const double edge = u[last] > 1 ? 1 + kBand : 1 - kBand;
        m.settlingTime = Crossing(u, last + 1, edge) * samplePeriod;
    }
    if (target) m.steadyStateError = *target - m.final;
    return m;
}

std::string StepMetricsText(const std::optional<StepMetrics>& m) {
    constexpr std::string_view kSection = "StepMetrics";
    if (!m) return MsgText(kSection, 5, "No step in the span");
    auto fixed = [](double v) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    auto ms = [&](const std::optional<double>& t) {
        return t ? fixed(*t) + " ms" : std::string("----");
    };
    std::string s = MsgText(kSection, 1, "Rise") + " " + ms(m->riseTime) + "  " +
                    MsgText(kSection, 2, "Overshoot") + " " + fixed(m->overshootPercent) + " %  " +
                    MsgText(kSection, 3, "Settling") + " " + ms(m->settlingTime);
    if (m->steadyStateError)
        s += "  " + MsgText(kSection, 4, "Error") + " " + fixed(*m->steadyStateError);
    return s;
}

}  // namespace orva::tools
