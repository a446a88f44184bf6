// The real FFT, its output layout, and the analysis and drawing arithmetic of the FFT windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/State.h"
#include "scope/FftEngine.h"

namespace orva {
namespace {

// Index of the first largest value among the first n.
int ArgMax(const float* v, int n) {
    return int(std::max_element(v, v + n) - v);
}

// Checks against a direct DFT that out[k] holds the real part of bin k for k from 0 to n/2, and
// out[n/2 + k] the imaginary part for 0 < k < n/2. The imaginary parts of bins 0 and n/2 are zero
// for real input and are not stored, so n values hold the whole spectrum.
TEST(RealFft, OutputLayoutMatchesTheDirectTransform) {
    for (int n : {2, 4, 16, 256}) {
        SCOPED_TRACE(n);
        // Seeding with n makes the random inputs the same on every run.
        std::mt19937 rng(n);
        std::uniform_real_distribution<float> dist(-100, 100);
        std::vector<float> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
        for (float& x : in) x = dist(rng);
        RealFft fft(n);
        fft.Forward(out.data(), in.data());
        for (int k = 0; k <= n / 2; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < n; ++j)
                sum += double(in[size_t(j)]) * std::polar(1.0, -2 * std::numbers::pi * j * k / n);
            // The tolerance grows with n, because each bin sums n terms of up to 100 in float.
            EXPECT_NEAR(out[size_t(k)], sum.real(), 1e-3 * n) << "re " << k;
            if (k > 0 && k < n / 2) {
                EXPECT_NEAR(out[size_t(n / 2 + k)], sum.imag(), 1e-3 * n) << "im " << k;
            }
        }
        // In place gives the same.
        std::vector<float> same = in;
        fft.Forward(same.data(), same.data());
        // In place must give bit-identical floats, not merely close ones.
        EXPECT_EQ(same, out);
    }
}

TEST(RealFft, LengthMustBeAPowerOfTwo) {
    // 1 is refused too, so the smallest accepted length is 2.
    for (int n : {0, 1, 3, 1000, -1024}) EXPECT_THROW(RealFft{n}, std::logic_error) << n;
    EXPECT_NO_THROW(RealFft{1024});
}

// Four threads each create engines of other lengths and of 1024. Every 1024-point result must
// equal the single-threaded one bit for bit, even while other lengths are being planned.
TEST(RealFft, EnginesOfOneLengthShareAPlanAcrossThreads) {
    std::vector<float> in(1024);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(0.05 * double(i)));
    std::vector<float> want(1024);
    RealFft(1024).Forward(want.data(), in.data());
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Lengths 64, 128, 256 and 512 in turn.
                const int n = 64 << (round % 4);  // new lengths get planned concurrently
                RealFft other(n);
                std::vector<float> scratch(static_cast<size_t>(n));
                other.Forward(scratch.data(), in.data());
                RealFft fft(1024);
                std::vector<float> out(1024);
                fft.Forward(out.data(), in.data());
                if (out != want) ++mismatches[size_t(t)];
            }
        });
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

// The smallest power of two not below n: 1025 gives 2048, while 1024 stays 1024.
TEST(FftDialog, TransformLengthIsTheNextPowerOfTwo) {
    struct Case {
        int n, N;
    };
    for (const Case c : {
             Case{1000,  1024 },
             Case{1025,  2048 },
             Case{1024,  1024 },
             Case{3,     4    },
             Case{4,     4    },
             Case{5,     8    },
             Case{2,     2    },
             Case{40000, 65536}
    })
        EXPECT_EQ(FftLengthFor(c.n), c.N) << c.n;
    FftDialogData d;
    // Sizes each channel's input to N and its magnitudes to N / 2 bins.
    ASSERT_TRUE(PrepareFftDialog(d, 1000));
    EXPECT_EQ(d.N, 1024);
    EXPECT_EQ(d.input[1].size(), 1024u);
    EXPECT_EQ(d.magnitude[0].size(), 512u);
    // N = 1024 samples at 0.5 ms gives 2000 Hz / 1024, about 1.95 Hz per bin.
    EXPECT_DOUBLE_EQ(DialogBinHz(1024), 1000.0 / 512);
    ASSERT_TRUE(PrepareFftDialog(d, 1025));
    EXPECT_EQ(d.N, 2048);
}

// After 10 puts into 8 slots the ring holds 3 to 10. An offset of 1 skips the newest (10) and
// copies five samples newest first, and the rest of N = 8 is zero-filled.
TEST(FftDialog, SpanIsCopiedFromTheLatestSampleBackwards) {
    CQueue_Short q1, q2;
    ASSERT_TRUE(q1.SetSize(8));
    ASSERT_TRUE(q2.SetSize(8));
    std::vector<int16_t> v{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // the ring holds 3 .. 10
    q1.PutBlock(v.data(), 10);
    for (int16_t& x : v) x = int16_t(-x);
    q2.PutBlock(v.data(), 10);
    FftDialogData d;
    ASSERT_TRUE(PrepareFftDialog(d, 5));
    FillFftDialog(d, &q1, &q2, 1);  // from the second newest, five samples
    EXPECT_EQ(d.N, 8);
    EXPECT_EQ(d.input[0], (std::vector<float>{9, 8, 7, 6, 5, 0, 0, 0}));
    EXPECT_EQ(d.input[1], (std::vector<float>{-9, -8, -7, -6, -5, 0, 0, 0}));
    // The second queue may be null; offset 0 starts at the newest sample, 10.
    FillFftDialog(d, &q1, nullptr, 0);
    EXPECT_EQ(d.input[0][0], 10);
}

TEST(FftDialog, SineOfEachChannelPeaksInItsBinAndSetsTheVerticalFactor) {
    FftDialogData d;
    ASSERT_TRUE(PrepareFftDialog(d, 1000));
    // All-zero magnitudes leave no range to divide by, and the factor is 9900.
    ComputeFftDialog(d);  // all zero
    EXPECT_EQ(d.verticalFactor, 9900);
    ASSERT_TRUE(PrepareFftDialog(d, 1000));
    // 0.5 ms per sample: bin k of N = 1024 is k * 1000 / 512 Hz.
    for (int i = 0; i < 1000; ++i) {
        // Bin 64 is 125 Hz and bin 200 is 390.625 Hz at 1000 / 512 Hz per bin.
        d.input[0][size_t(i)] = float(300 * std::sin(2 * std::numbers::pi * 64 * i / 1024.0));
        d.input[1][size_t(i)] = float(50 * std::cos(2 * std::numbers::pi * 200 * i / 1024.0));
    }
    ComputeFftDialog(d);
    EXPECT_EQ(ArgMax(d.magnitude[0].data(), 512), 64);
    EXPECT_EQ(ArgMax(d.magnitude[1].data(), 512), 200);
    float hi = 0, lo = 1e30f;
    for (const auto& m : d.magnitude)
        for (float v : m) hi = std::max(hi, v), lo = std::min(lo, v);
    // The factor is 9900 divided by the span of all magnitudes of both channels.
    EXPECT_DOUBLE_EQ(d.verticalFactor, 9900.0 / (double(hi) - lo));
}

TEST(FftAnalysis, HalfCaptureIsTransformedAsTheFullLengthWithTheSameBinWidth) {
    // 15015 / 8 / 1024 is exact in binary, so the check can use EXPECT_EQ.
    EXPECT_EQ(kFftBinHz, 15015.0 / 8 / 1024);
    EXPECT_EQ(kFftBinHz, 1.8328857421875);
    // 8000 / 15015 ms per sample; the long-term mode doubles it.
    EXPECT_DOUBLE_EQ(FftSampleStepMs(false), 0.5328005328005329);
    EXPECT_DOUBLE_EQ(FftSampleStepMs(true), 1.0656010656010657);

    // 512 captured points of a sine at 100 bins' frequency; the second half stays zero.
    const double hz = 100 * kFftBinHz;
    const double dt = FftSampleStepMs(false) / 1000;
    std::array<std::array<float, kFftPoints>, 2> in{};
    for (int i = 0; i < 512; ++i) {
        in[0][size_t(i)] = float(1000 * std::sin(2 * std::numbers::pi * hz * i * dt));
        // A repeating 0 to 6 pattern checks that each magnitude is the modulus of its stored
        // spectrum bin.
        in[1][size_t(i)] = float(i % 7);
    }
    RealFft engine(kFftPoints);
    FftAnalysis out;
    RunFftAnalysis(engine, in, false, out);
    EXPECT_EQ(ArgMax(out.magnitude[0].data(), kFftShown), 100);
    // Half the samples: half the full-length peak (1000 * 1024 / 2 / 2).
    EXPECT_NEAR(out.magnitude[0][100], 256000, 256000 * 0.01);
    for (int i = 0; i < kFftShown; ++i) {
        EXPECT_EQ(out.timeData[0][size_t(i)], in[0][size_t(i)]);
        // The spectrum uses RealFft's layout: real part at i, imaginary part at i + 512.
        const float re = out.spectrum[1][size_t(i)], im = out.spectrum[1][size_t(i + 512)];
        EXPECT_FLOAT_EQ(out.magnitude[1][size_t(i)], std::sqrt(re * re + im * im));
    }

    // Long term: 1024 points, shown as 512 pair means.
    for (int i = 0; i < kFftPoints; ++i) in[0][size_t(i)] = float(i);
    RunFftAnalysis(engine, in, true, out);
    EXPECT_FLOAT_EQ(out.timeData[0][0], 0.5f);
    EXPECT_FLOAT_EQ(out.timeData[0][511], 1022.5f);
}

TEST(FftDrawing, RangeLabelStepsAndMapping) {
    const float a[] = {5, 9, 2, 7};
    const float b[] = {1, 3, 12, 0};
    const bool both[2] = {true, true};
    const bool second[2] = {false, true};
    const bool none[2] = {false, false};
    // Over indices 0 to 3 of both channels: a = 5, 9, 2, 7 and b = 1, 3, 12, 0 give top 12.
    auto r = FindRange(a, b, both, 0, 3);
    EXPECT_EQ(r.top, 12);
    EXPECT_EQ(r.bottom, 5);  // the first shown value of the first used channel
    r = FindRange(a, b, both, 0, 1);
    EXPECT_EQ(r.top, 9);
    // Only b[1] = 3 is shown, so top equals bottom and both are pushed 3 apart, to 6 and 0.
    r = FindRange(a, b, second, 1, 1);
    EXPECT_EQ(r.top, 6);  // equal: +3 / -3
    EXPECT_EQ(r.bottom, 0);
    r = FindRange(a, b, none, 0, 3);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.bottom, -3);

    struct Step {
        double span, step;
    };
    for (const Step s : {
             Step{250,  50 },
             Step{2000, 500},
             Step{7,    1  },
             Step{0.3,  0.5},
             Step{50,   10 },
             Step{49.9, 5  },
             Step{0,    0  }
    })
        EXPECT_DOUBLE_EQ(LabelStep(s.span), s.step) << s.span;

    // LabelStep(250) is 50, and labels start at the first multiple of 50 not before 23.
    EXPECT_EQ(AxisLabels(23, 250, kXLabels),
              (std::vector<double>{50, 100, 150, 200, 250, 300, 350, 400}));
    EXPECT_EQ(AxisLabels(-3, 6, kYLabels).front(), -3);
    EXPECT_EQ(AxisLabels(-0.2, 0.4, 3), (std::vector<double>{0, 0.5}));  // -0.5 is before -0.2

    // Linear maps: index 0 goes to left 40 and index 511 to 40 + 600. The value 12 (top) goes to y
    // 0 and 5 (bottom) to 350.
    EXPECT_DOUBLE_EQ(PlotX(0, 0, 511, 40, 600), 40);
    EXPECT_DOUBLE_EQ(PlotX(511, 0, 511, 40, 600), 640);
    EXPECT_DOUBLE_EQ(PlotY(12, 12, 5, 350), 0);
    EXPECT_DOUBLE_EQ(PlotY(5, 12, 5, 350), 350);
    // Inverse maps: x 340 is halfway across 40 to 640, so index 100 + 0.5 * 200 = 200; y 175 is
    // halfway down, so (12 + 5) / 2 = 8.5.
    EXPECT_DOUBLE_EQ(IndexAtX(340, 100, 300, 40, 600), 200);
    EXPECT_DOUBLE_EQ(ValueAtY(175, 12, 5, 350), 8.5);
    EXPECT_FALSE(IsZoomDrag(2, -2));
    EXPECT_TRUE(IsZoomDrag(0, 3));
}

TEST(FftDrawing, DialogViewZoomAndShift) {
    const int N = 1024;  // bins 0 .. 511
    FftView v{100, 400, 10, 2};
    // ZoomIn scales first by 1.1 and last by 0.9 (100 to 110, 400 to 360) and both top and bottom
    // by 0.9. ZoomOut reverses the factors with truncation: 110 to 99 and 360 to 396.
    ZoomIn(v, N);
    EXPECT_EQ(v.first, 110);
    EXPECT_EQ(v.last, 360);
    EXPECT_DOUBLE_EQ(v.top, 9);
    EXPECT_DOUBLE_EQ(v.bottom, 1.8);
    ZoomOut(v, N);
    EXPECT_EQ(v.first, 99);
    EXPECT_EQ(v.last, 396);
    v = {0, 500, 10, 2};
    ZoomOut(v, N);
    EXPECT_EQ(v.last, 511);  // 550 capped at N/2 - 1
    v = {0, 1, 1, 0};
    // 0 * 1.1 and 0.9 truncated both give 0; an empty span is widened to (0, 1).
    ZoomIn(v, N);
    EXPECT_EQ(v.first, 0);
    EXPECT_EQ(v.last, 1);  // (0, 0) becomes (0, 1)

    v = {400, 500, 1, 0};
    // From 400 to 500 both ends move up by 10. The next shift would put last at 520, beyond 512,
    // so it is refused and v is unchanged.
    EXPECT_TRUE(ShiftLeft(v, N));
    EXPECT_EQ(v.first, 410);
    EXPECT_EQ(v.last, 510);
    EXPECT_FALSE(ShiftLeft(v, N));  // 520 > 512: "Out of boundaries!", no change
    EXPECT_EQ(v.first, 410);
    EXPECT_EQ(v.last, 510);
    v = {400, 502, 1, 0};
    EXPECT_TRUE(ShiftLeft(v, N));  // 512 is allowed, then capped to the last bin
    EXPECT_EQ(v.first, 410);
    EXPECT_EQ(v.last, 511);
    v = {5, 100, 1, 0};
    // Moving first from 5 down by 10 would pass 0, so the shift is refused; from 10 it reaches 0,
    // and last goes from 100 to 90.
    EXPECT_FALSE(ShiftRight(v, N));
    EXPECT_EQ(v.first, 5);
    v.first = 10;
    EXPECT_TRUE(ShiftRight(v, N));
    EXPECT_EQ(v.first, 0);
    EXPECT_EQ(v.last, 90);
    v = {0, 10, 10, -10};
    // ShiftUp takes top times 0.9 and bottom times 1.1 (10 to 9, -10 to -11). ShiftDown uses 1.1
    // and 0.9 (9 to 9.9, -11 to -9.9).
    ShiftUp(v);
    EXPECT_DOUBLE_EQ(v.top, 9);
    EXPECT_DOUBLE_EQ(v.bottom, -11);
    ShiftDown(v);
    EXPECT_DOUBLE_EQ(v.top, 9.9);
    EXPECT_DOUBLE_EQ(v.bottom, -9.9);
}

}  // namespace
}  // namespace orva
