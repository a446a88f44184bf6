// Static redraw of the scope plot: 3 channels x 240 000 samples (the 120-second ORVA-B
// screen), the full view and a 24 000-sample zoom, at the 600 x 300 plot and at 1900 x 900 (a
// maximised window on a large screen). Both clear the image as the redraw does; ours then
// draws each pixel column's min-max segment and the joins, the reference QPainter's plain
// polyline through every sample. (The pixels are those of a line through each pair of
// samples: tests/scope/render_test.cpp.) RedrawColumnsAgainstPolyline draws both in turn in
// each iteration, so that their ratio is measured side by side under the same load.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <ctime>
#include <random>

#include "scope/ScopeSession.h"
#include "scope/render/ScopeRender.h"

namespace {

using namespace orva;

constexpr int kSamples = 240000;

CScopeSession& Session() {
    static CScopeSession s = [] {
        CScopeSession x;
        std::string error;
        x.ScpInf.nScpSec = 6;
        x.Create(0x30002, 0, error);
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 800);
        std::vector<int16_t> v(kSamples);
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < kSamples; ++i)
                v[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(
                    std::sin(i / (700.0 + 300 * k)) * 20000 + noise(rng), -32768.0, 32767.0));
            CSCP_CHITEM& ch = x.CH[static_cast<size_t>(k)];
            ch.pDataQue->SetSize(kSamples);
            ch.pDataQue->PutBlock(v.data(), kSamples);
            ch.bUsed = true;
        }
        x.nRefCh = 0;
        x.nQueSize = kSamples;
        return x;
    }();
    return s;
}

// The two plot sizes: 0 the 600 x 300 plot, 1 a 1900 x 900 one.
void SetPlot(CScopeSession& s, bool wide, bool zoom) {
    s.view.rcPlot.width = wide ? 1900 : 600;
    s.view.rcPlot.height = wide ? 900 : 300;
    s.view.w = zoom ? ViewWindow{100000, 32767, 124000, -32768}
                    : ViewWindow{0, 32767, kSamples - 1, -32768};
    CalcScales(s.view, s.Data());
}

std::string PlotLabel(bool wide, bool zoom) {
    return std::string(wide ? "1900x900" : "600x300") + (zoom ? " zoom 24000" : " full");
}

void DrawOnce(QImage& img, CScopeSession& s, bool polyline) {
    const ScopeColors c;
    const PlotRect& r = s.view.rcPlot;
    QPainter p(&img);
    ClearPlot(p, img.size(), r, c);
    p.setClipRect(QRect(r.left, r.top, r.width + 1, r.height + 1));
    for (int k = 0; k < 3; ++k) {
        const CQueue_Short& q = *s.CH[static_cast<size_t>(k)].pDataQue;
        QPen pen(c.channel[static_cast<size_t>(k)]);
        pen.setWidth(0);
        p.setPen(pen);
        if (polyline) {
            const TracePoints t = ViewTrace(q, s.view, s.Data());
            std::vector<QPoint> pts(t.x.size());
            for (size_t i = 0; i < pts.size(); ++i) pts[i] = QPoint(t.x[i], t.y[i]);
            p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        } else {
            DrawViewColumns(p, q, s.view, s.Data());
        }
    }
}

void Redraw(benchmark::State& state, bool polyline) {
    CScopeSession& s = Session();
    const bool wide = state.range(0) != 0;
    const bool zoom = state.range(1) != 0;
    SetPlot(s, wide, zoom);
    QImage img(PlotImageSize(s.view.rcPlot), QImage::Format_RGB32);
    for (auto _ : state) {
        DrawOnce(img, s, polyline);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetLabel(PlotLabel(wide, zoom));
}

void BM_ScopeRedrawColumns(benchmark::State& state) {
    Redraw(state, false);
}
void BM_ScopeRedrawPolyline(benchmark::State& state) {
    Redraw(state, true);
}

// CPU time of this thread in ms: on a machine busy with other work the wall clock would
// count the time the thread waited for a processor.
double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Both redraws of the full view in each iteration, ours first: columns_ms and polyline_ms
// are the means of one redraw each, in the CPU time of the drawing thread. Each is drawn
// twice in a row and the second one timed, as a window redraws while the user zooms and
// pans: neither pays for the caches the other one left.
void BM_RedrawColumnsAgainstPolyline(benchmark::State& state) {
    CScopeSession& s = Session();
    const bool wide = state.range(0) != 0;
    SetPlot(s, wide, false);
    QImage img(PlotImageSize(s.view.rcPlot), QImage::Format_RGB32);
    double columns = 0, polyline = 0;
    auto timed = [&img, &s](bool slow) {
        DrawOnce(img, s, slow);
        benchmark::DoNotOptimize(img.constBits());
        const double t0 = ThreadMs();
        DrawOnce(img, s, slow);
        benchmark::DoNotOptimize(img.constBits());
        return ThreadMs() - t0;
    };
    for (auto _ : state) {
        columns += timed(false);
        polyline += timed(true);
    }
    state.counters["columns_ms"] = benchmark::Counter(columns, benchmark::Counter::kAvgIterations);
    state.counters["polyline_ms"] =
        benchmark::Counter(polyline, benchmark::Counter::kAvgIterations);
    state.SetLabel(PlotLabel(wide, false));
}

BENCHMARK(BM_ScopeRedrawColumns)
    ->ArgsProduct({
        {0, 1},
        {0, 1}
})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScopeRedrawPolyline)
    ->ArgsProduct({
        {0, 1},
        {0, 1}
})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawColumnsAgainstPolyline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
