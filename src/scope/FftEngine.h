// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real FFT behind both FFT windows, and the arithmetic those windows draw with, so that
// the windows themselves only paint.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "scope/Datatype.h"

namespace orva {

// Forward DFT of a real sequence whose length is a power of two (FFTW single precision; one
// plan per length, shared by every engine of that length).
//
// Output layout: out[0 .. n/2] are the real parts of bins 0 .. n/2, out[n/2 + k] is the
// imaginary part of bin k for k = 1 .. n/2 - 1. Bin k is sum x[j] * exp(-2 pi i j k / n).
class RealFft {
  public:
    // A length that is not a power of two (or below 2) is a programming error:
    // throws std::logic_error.
    explicit RealFft(int length);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int length() const { return n_; }
    // out and in hold length() values each; they may be the same array.
    void Forward(float* out, const float* in);

  private:
    int n_;
    void* plan_;  // fftwf_plan, owned by the shared cache
    float* bufIn_;
    float* bufOut_;
};

// Magnitude of bin i as the windows use it: sqrt(out[i]^2 + out[i + n/2]^2), i < n/2.
// (Bin 0 thus pairs the DC term with the Nyquist term.)
void Magnitudes(const float* spectrum, int length, float* mag);

// --- ORVA-A FFT analysis window ---
inline constexpr int kFftPoints = 1024;
inline constexpr int kFftShown = 512;
// ms per shown point: 8 * 1000 / 15015, doubled with long term.
double FftSampleStepMs(bool longTerm);
// Hz per bin: 15015 / 8 / 1024.
inline constexpr double kFftBinHz = 1.8328857421875;

struct FftAnalysis {
    std::array<std::array<float, kFftPoints>, 2> spectrum{};
    std::array<std::array<float, kFftShown>, 2> timeData{};
    std::array<std::array<float, kFftShown>, 2> magnitude{};
};
// The analysis on the "capture complete" message: transform both 1024-sample inputs, build
// the time arrays (long term: mean of each pair of samples) and the magnitudes.
void RunFftAnalysis(RealFft& engine, const std::array<std::array<float, kFftPoints>, 2>& input,
                    bool longTerm, FftAnalysis& out);

// --- ORVA-B FFT dialog ---
// Smallest power of two not below n (n = 1000 gives 1024, 1025 gives 2048); 2 for n <= 2.
int FftLengthFor(int n);
// Hz per bin of the dialog: 1000 / (N / 2).
double DialogBinHz(int N);

struct FftDialogData {
    int n = 0;  // samples taken
    int N = 0;  // transform length
    std::array<std::vector<float>, 2> input;
    std::array<std::vector<float>, 2> magnitude;
    double verticalFactor = 9900;
};
// Prepare(n): sizes and zeroes the arrays. False with ErrMsg "Out of Memory !" when the
// memory cannot be had (everything is freed then).
bool PrepareFftDialog(FftDialogData& d, int n);
// Copies n = d.n samples of each queue into the inputs (raw values): the first is the sample
// `fromTail` back from the newest (GetFromTail), then each earlier one (GetPrev), so the array
// starts with the latest sample of the span. A queue may be null (its input stays zero).
void FillFftDialog(FftDialogData& d, CQueue_Short* ch1, CQueue_Short* ch2, int fromTail);
// Transforms both inputs into their magnitudes and sets the vertical factor:
// 9900 / (largest - smallest magnitude of both channels), 9900 when they are equal.
void ComputeFftDialog(FftDialogData& d);

// --- Drawing arithmetic shared by both windows ---
struct ValueRange {
    double top = 0;
    double bottom = 0;
};
// Top = largest value of the used channels over [first, last]; bottom = the value at `first`
// of the first used channel; equal values become top + 3 / bottom - 3. `used` says which of
// the two channels take part; none used gives {3, -3}.
ValueRange FindRange(const float* ch1, const float* ch2, const bool used[2], int first, int last);

// Label step for a span: 10^e, e = integer part (toward zero) of log10(span), halved when
// span / step < 5. 0 for a span that is not positive.
double LabelStep(double span);
// Label values: multiples of the step from start rounded down to a multiple, `count` of them,
// keeping those not before start. Values below 1e-10 in magnitude become 0.
std::vector<double> AxisLabels(double start, double span, int count);
inline constexpr int kXLabels = 9;
inline constexpr int kYLabels = 10;

// Plot mapping: x(i) = left + (i - first) * width / (last - first),
// y(v) = (top - v) * height / (top - bottom).
double PlotX(double i, int first, int last, double left, double width);
double PlotY(double v, double top, double bottom, double height);

// Inverse mappings for a drag: the index under x (view start + offset * span / width) and the
// value under y.
double IndexAtX(double x, int first, int last, double left, double width);
double ValueAtY(double y, double top, double bottom, double height);
// A drag wider or taller than 2 pixels zooms; a smaller one only erases the rubber band.
inline bool IsZoomDrag(int dx, int dy) {
    return dx > 2 || dx < -2 || dy > 2 || dy < -2;
}

// The dialog's view: whole bins first..last and the value range.
struct FftView {
    int first = 0;
    int last = 1;
    double top = 0;
    double bottom = 0;
};
// Each keeps the last bin at most N/2 - 1 and turns (0, 0) into (0, 1).
void ZoomIn(FftView& v, int N);
void ZoomOut(FftView& v, int N);
// false ("Out of boundaries!") and no change when the shift would leave 0 .. N/2.
bool ShiftLeft(FftView& v, int N);
bool ShiftRight(FftView& v, int N);
void ShiftUp(FftView& v);
void ShiftDown(FftView& v);
void LimitView(FftView& v, int N);
// A drag from (x0, y0) to (x1, y1) over a plot at `left` of `width` x `height` pixels: the
// view of the dragged rectangle (whole indices, limited to 0 .. N/2 - 1), or nullopt for a
// drag of at most 2 pixels each way (it only erases the rubber band).
std::optional<FftView> DragZoomView(const FftView& v, int x0, int y0, int x1, int y1, double left,
                                    double width, double height, int N);

}  // namespace orva
