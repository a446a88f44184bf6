// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/FftEngine.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "base/State.h"

namespace orva {

namespace {

// FFTW's planner is not thread-safe; executing a finished plan is. Plans live until the
// program ends, so an engine never sees its plan destroyed.
std::mutex gPlanMutex;
// Created on first use and never freed, so it stays valid even during static destruction.
std::map<int, fftwf_plan>& PlanCache() {
    static auto* cache = new std::map<int, fftwf_plan>();
    return *cache;
}

// Each length is planned once under the mutex and then shared by every engine of that length.
// FFTW_ESTIMATE does not run trial transforms, so the scratch arrays can be freed right after
// planning.
fftwf_plan PlanFor(int n) {
    std::lock_guard lock(gPlanMutex);
    auto& cache = PlanCache();
    if (auto it = cache.find(n); it != cache.end()) return it->second;
    // Planned on aligned scratch arrays; engines execute it on their own aligned arrays.
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    float* out = fftwf_alloc_real(static_cast<size_t>(n));
    if (!in || !out) {
        fftwf_free(in);
        fftwf_free(out);
        throw std::bad_alloc();
    }
    fftwf_plan p = fftwf_plan_r2r_1d(n, in, out, FFTW_R2HC, FFTW_ESTIMATE);
    fftwf_free(in);
    fftwf_free(out);
    // On failure nothing is cached, so a later call for the same length tries planning again.
    if (!p) throw std::runtime_error("FFTW could not plan a transform of " + std::to_string(n));
    cache.emplace(n, p);
    return p;
}

// 1 is excluded. Example: 8 & 7 = 0 passes, while 12 & 11 = 8 fails.
bool IsPowerOfTwo(int n) {
    return n >= 2 && (n & (n - 1)) == 0;
}

}  // namespace

// The length is checked before planning, so no plan is ever made for a length that is not a power
// of two. The buffers are owned by the engine and freed in the destructor.
RealFft::RealFft(int length) : n_(length), plan_(nullptr), bufIn_(nullptr), bufOut_(nullptr) {
    if (!IsPowerOfTwo(length))
        throw std::logic_error("RealFft: length " + std::to_string(length) +
                               " is not a power of two");
    plan_ = PlanFor(length);
    bufIn_ = fftwf_alloc_real(static_cast<size_t>(n_));
    bufOut_ = fftwf_alloc_real(static_cast<size_t>(n_));
    if (!bufIn_ || !bufOut_) {
        fftwf_free(bufIn_);
        fftwf_free(bufOut_);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft() {
    fftwf_free(bufIn_);
    fftwf_free(bufOut_);
}

// Input is copied into the engine's aligned buffer, so the caller's array is neither changed nor
// required to be aligned. Example with n = 8, h = 4: out[0..4] = r0..r4; out[5], out[6] and out[7]
// take bufOut_[7], [6] and [5], that is i1, i2 and i3.
void RealFft::Forward(float* out, const float* in) {
    const int n = n_;
    const int h = n / 2;
    std::memcpy(bufIn_, in, sizeof(float) * static_cast<size_t>(n));
    fftwf_execute_r2r(static_cast<fftwf_plan>(plan_), bufIn_, bufOut_);
    // FFTW's half-complex order is r0 .. r(n/2), i(n/2-1) .. i1; ours keeps the real parts and
    // puts the imaginary part of bin k at n/2 + k.
    std::memcpy(out, bufOut_, sizeof(float) * static_cast<size_t>(h + 1));
    for (int k = 1; k < h; ++k) out[h + k] = bufOut_[n - k];
}

// Pairs slot i with slot i + h, following Forward's layout, and yields length / 2 values.
void Magnitudes(const float* spectrum, int length, float* mag) {
    const int h = length / 2;
    for (int i = 0; i < h; ++i) {
        const float re = spectrum[i];
        const float im = spectrum[i + h];
        mag[i] = std::sqrt(re * re + im * im);
    }
}

// 8000 / 15015 ≈ 0.533 ms per sample; long-term doubles it to ≈ 1.066 ms.
double FftSampleStepMs(bool longTerm) {
    const double step = 8.0 * 1000.0 / 15015.0;
    return longTerm ? 2 * step : step;
}

// The spectrum always uses every input point. In long-term mode the shown time trace averages
// input pairs (2i, 2i + 1), so it covers twice as many input samples.
void RunFftAnalysis(RealFft& engine, const std::array<std::array<float, kFftPoints>, 2>& input,
                    bool longTerm, FftAnalysis& out) {
    for (int c = 0; c < 2; ++c) {
        engine.Forward(out.spectrum[c].data(), input[c].data());
        for (int i = 0; i < kFftShown; ++i)
            out.timeData[c][i] =
                longTerm ? (input[c][2 * i] + input[c][2 * i + 1]) / 2 : input[c][i];
        Magnitudes(out.spectrum[c].data(), kFftPoints, out.magnitude[c].data());
    }
}

// Smallest power of two not below n, at least 2 and at most 2^30. Examples: n = 1000 gives 1024, n
// = 1024 gives 1024, and n ≤ 2 gives 2.
int FftLengthFor(int n) {
    int N = 2;
    while (N < n && N <= (1 << 29)) N *= 2;
    return N;
}

// Example: N = 1024 gives 1000 / 512 ≈ 1.953. FftLengthFor keeps N at least 2, so half is never
// zero.
double DialogBinHz(int N) {
    const int half = N / 2;  // whole bins
    return 1000.0 / half;
}

// Inputs are sized to N and zero-filled, so the samples past n act as zero padding. On bad_alloc,
// d is reset again and ErrMsg is set.
bool PrepareFftDialog(FftDialogData& d, int n) {
    d = FftDialogData{};
    try {
        d.n = n;
        d.N = FftLengthFor(n);
        for (int c = 0; c < 2; ++c) {
            d.input[c].assign(static_cast<size_t>(d.N), 0.0f);
            d.magnitude[c].assign(static_cast<size_t>(d.N / 2), 0.0f);
        }
    } catch (const std::bad_alloc&) {
        d = FftDialogData{};
        ErrMsg = "Out of Memory !";
        return false;
    }
    return true;
}

// The queue lock is held across positioning and reading, so no other cursor read runs in between.
// Samples are stored newest first, and a null channel keeps its zeros.
void FillFftDialog(FftDialogData& d, CQueue_Short* ch1, CQueue_Short* ch2, int fromTail) {
    CQueue_Short* queues[2] = {ch1, ch2};
    for (int c = 0; c < 2; ++c) {
        if (!queues[c]) continue;
        CQueue_Short& q = *queues[c];
        std::lock_guard hold(q);
        q.GetFromTail(fromTail);  // positions the cursor; GetPrev then reads it and steps back
        // Never reads more samples than the input array holds, even if d.n exceeds it.
        const int n = std::min<int>(d.n, static_cast<int>(d.input[c].size()));
        for (int i = 0; i < n; ++i) d.input[c][static_cast<size_t>(i)] = q.GetPrev();
    }
}

// A fresh engine is built per call, but it reuses the cached plan for N.
void ComputeFftDialog(FftDialogData& d) {
    RealFft engine(d.N);
    std::vector<float> spectrum(static_cast<size_t>(d.N));
    for (int c = 0; c < 2; ++c) {
        engine.Forward(spectrum.data(), d.input[c].data());
        Magnitudes(spectrum.data(), d.N, d.magnitude[c].data());
    }
    float hi = d.magnitude[0][0], lo = hi;
    for (const auto& m : d.magnitude)
        for (float v : m) {
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
    // Maps the magnitude spread onto 9900. Example: hi 200 and lo 2 give 9900 / 198 = 50; a flat
    // spectrum gets 9900.
    d.verticalFactor = hi == lo ? 9900.0 : 9900.0 / (static_cast<double>(hi) - lo);
}

// Top and bottom both start at the first used channel's sample at `first`; top then rises to the
// maximum over [first, last] of every used channel.
ValueRange FindRange(const float* ch1, const float* ch2, const bool used[2], int first, int last) {
    const float* chans[2] = {ch1, ch2};
    ValueRange r;
    bool firstUsed = true;
    for (int c = 0; c < 2; ++c) {
        if (!used[c] || !chans[c]) continue;
        if (firstUsed) {
            r.top = r.bottom = chans[c][first];
            firstUsed = false;
        }
        for (int i = first; i <= last; ++i) r.top = std::max<double>(r.top, chans[c][i]);
    }
    // A flat range is widened by 3 each way, so value 5 gives 8..2 and the plot mapping does not
    // divide by zero.
    if (r.top == r.bottom) {
        r.top += 3;
        r.bottom -= 3;
    }
    return r;
}

// The power of ten at or below span, halved when fewer than 5 steps would fit. Span 340 gives 100,
// then 50; span 0.03 truncates log10 to −1, gives 0.1, then 0.05. Zero, negative, NaN and infinite
// spans give 0.
double LabelStep(double span) {
    if (!(span > 0) || !std::isfinite(span)) return 0;
    const int e = static_cast<int>(std::log10(span));  // toward zero
    double step = std::pow(10.0, e);
    if (span / step < 5) step /= 2;
    return step;
}

// Labels start at start rounded down to a multiple of step, and those below start are dropped, so
// fewer than count may come back. Near-zero values are snapped to exactly 0. Example: start 123,
// span 340 gives step 50; 100 is dropped, then 150, 200 and so on follow.
std::vector<double> AxisLabels(double start, double span, int count) {
    std::vector<double> out;
    const double step = LabelStep(span);
    if (step == 0) return out;
    const double base = std::floor(start / step) * step;
    for (int k = 0; k < count; ++k) {
        double v = base + k * step;
        if (v < start) continue;
        if (std::fabs(v) < 1e-10) v = 0;
        out.push_back(v);
    }
    return out;
}

// Linear map from index to pixel; a zero-width index range puts everything at left.
double PlotX(double i, int first, int last, double left, double width) {
    if (last == first) return left;
    return left + (i - first) * width / (last - first);
}

// y grows downward from top, so v = top maps to 0 and v = bottom maps to height.
double PlotY(double v, double top, double bottom, double height) {
    if (top == bottom) return 0;
    return (top - v) * height / (top - bottom);
}

// Inverse of PlotX; a non-positive width answers first.
double IndexAtX(double x, int first, int last, double left, double width) {
    if (width <= 0) return first;
    return first + (x - left) * (last - first) / width;
}

// Inverse of PlotY; a non-positive height answers top.
double ValueAtY(double y, double top, double bottom, double height) {
    if (height <= 0) return top;
    return top - y * (top - bottom) / height;
}

// Bins run from 0 to N/2 − 1. Example with N = 8: lastBin is 3, and a view of 3..3 becomes 3..4,
// then is pulled back to 2..3.
void LimitView(FftView& v, int N) {
    const int lastBin = N / 2 - 1;
    if (v.last > lastBin) v.last = lastBin;
    if (v.first < 0) v.first = 0;
    // (0, 0) becomes (0, 1); any other empty or reversed view likewise gets one bin of width,
    // so the plot mapping never divides by zero.
    if (v.last <= v.first) {
        v.last = v.first + 1;
        if (v.last > lastBin && lastBin >= 1) {
            v.last = lastBin;
            v.first = lastBin - 1;
        }
    }
}

// Taking min and max of the corners makes the drag direction irrelevant. Indices are truncated
// toward zero before LimitView clamps them.
std::optional<FftView> DragZoomView(const FftView& v, int x0, int y0, int x1, int y1, double left,
                                    double width, double height, int N) {
    if (!IsZoomDrag(x1 - x0, y1 - y0)) return std::nullopt;
    FftView n = v;
    n.first = static_cast<int>(IndexAtX(std::min(x0, x1), v.first, v.last, left, width));
    n.last = static_cast<int>(IndexAtX(std::max(x0, x1), v.first, v.last, left, width));
    n.top = ValueAtY(std::min(y0, y1), v.top, v.bottom, height);
    n.bottom = ValueAtY(std::max(y0, y1), v.top, v.bottom, height);
    LimitView(n, N);
    return n;
}

// Example: bins 10..100 become 11..90. A first of 0 stays 0, and top and bottom shrink toward
// zero.
void ZoomIn(FftView& v, int N) {
    v.first = static_cast<int>(v.first * 1.1);
    v.last = static_cast<int>(v.last * 0.9);
    v.top *= 0.9;
    v.bottom *= 0.9;
    LimitView(v, N);
}

// Example: bins 10..100 become 9..110, then last is clamped to N/2 − 1.
void ZoomOut(FftView& v, int N) {
    v.first = static_cast<int>(v.first * 0.9);
    v.last = static_cast<int>(v.last * 1.1);
    v.top *= 1.1;
    v.bottom *= 1.1;
    LimitView(v, N);
}

// Moves the view 10 bins toward higher bins, and refuses when that would pass N/2.
bool ShiftLeft(FftView& v, int N) {
    if (v.last + 10 > N / 2) return false;
    v.first += 10;
    v.last += 10;
    LimitView(v, N);
    return true;
}

// Moves the view 10 bins toward lower bins, and refuses when first is below 10.
bool ShiftRight(FftView& v, int N) {
    if (v.first - 10 < 0) return false;
    v.first -= 10;
    v.last -= 10;
    LimitView(v, N);
    return true;
}

// Example: top 100 and bottom 10 become 90 and 11.
void ShiftUp(FftView& v) {
    v.top *= 0.9;
    v.bottom *= 1.1;
}

// Example: top 100 and bottom 10 become 110 and 9.
void ShiftDown(FftView& v) {
    v.top *= 1.1;
    v.bottom *= 0.9;
}

}  // namespace orva
