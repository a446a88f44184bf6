// Scope core throughput: queue appends, .scp save and load of a full ORVA-B 120-second
// capture (3 x 240000 samples), and the 1024-point FFT of the analysis window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/DriveIdentity.h"
#include "scope/Datatype.h"
#include "scope/FftEngine.h"
#include "scope/ScpFile.h"

namespace {

using namespace orva;

// One ORVA-B frame yields 33 samples per channel.
void BM_QueuePutBlock33(benchmark::State& state) {
    CQueue_Short q;
    // The queue holds one full 240000-sample channel. The loop keeps appending past that many
    // samples.
    q.SetSize(240000);
    std::vector<int16_t> block(33);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(i);
    for (auto _ : state) q.PutBlock(block.data(), 33);
    // One item counts as one sample, so the rate is in samples per second: 33 for each PutBlock.
    state.SetItemsProcessed(state.iterations() * 33);
}
BENCHMARK(BM_QueuePutBlock33);

void BM_QueuePut(benchmark::State& state) {
    CQueue_Short q;
    q.SetSize(50000);
    int16_t v = 0;
    for (auto _ : state) q.Put(v++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueuePut);

// The capture is built only on the first call. The save and load benchmarks share the same three
// channels.
std::array<CSCP_CHITEM, 3>& FullCapture() {
    static std::array<CSCP_CHITEM, 3> ch;
    static bool filled = false;
    if (!filled) {
        std::vector<int16_t> v(240000);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<int16_t>(1000 * std::sin(double(i) / 100));
        for (int k = 0; k < 3; ++k) {
            ch[k].pDataQue->SetSize(240000);
            ch[k].pDataQue->PutBlock(v.data(), 240000);
            // Catalogue 101 matches the nScopeType 101 set in the save and load benchmarks.
            // Channel k gets entry 6 + k.
            SelectCatalogue(ch[k], 101, false);
            ApplyEntryAtStart(ch[k], 6 + k, 101, 0);
            ch[k].bUsed = true;
        }
        filled = true;
    }
    return ch;
}

// The process id in the name keeps runs in parallel processes off each other's file.
std::filesystem::path BenchFile() {
    return std::filesystem::temp_directory_path() /
           ("orva-scope-bench-" + std::to_string(::getpid()) + ".scp");
}

void BM_ScpSave3x240000(benchmark::State& state) {
    auto& ch = FullCapture();
    CSCP_INF inf;
    inf.nScopeType = 101;
    inf.nScpSec = 6;
    const auto path = BenchFile();
    for (auto _ : state) {
        // The snapshot is rebuilt in every iteration, so the time covers building it as well as
        // writing it.
        const ScpFileData d = ScpSnapshot(inf, kIdentityOrvaB, 0, "bench", ch, 0);
        if (!SaveScpFile(path, d)) state.SkipWithError("save failed");
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * 3 * 240000);
}
BENCHMARK(BM_ScpSave3x240000)->Unit(benchmark::kMillisecond);

void BM_ScpLoad3x240000(benchmark::State& state) {
    auto& ch = FullCapture();
    CSCP_INF inf;
    inf.nScopeType = 101;
    inf.nScpSec = 6;
    const auto path = BenchFile();
    // The file is written once, before the loop, so only the loading is timed.
    SaveScpFile(path, ScpSnapshot(inf, kIdentityOrvaB, 0, "bench", ch, 0));
    std::array<CSCP_CHITEM, 3> into;
    for (auto _ : state) {
        ScpFileData d;
        CSCP_INF got;
        int used = 0, ref = 0;
        if (!OpenScpForWindow(path, d, got, into, used, ref)) state.SkipWithError("load failed");
    }
    std::filesystem::remove(path);
    // 3 channels × 240000 gives 720000 samples per iteration.
    state.SetItemsProcessed(state.iterations() * 3 * 240000);
}
BENCHMARK(BM_ScpLoad3x240000)->Unit(benchmark::kMillisecond);

void BM_Fft1024(benchmark::State& state) {
    RealFft fft(1024);
    std::vector<float> in(1024), out(1024);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(0.1 * double(i)));
    for (auto _ : state) {
        fft.Forward(out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Fft1024);

void BM_FftAnalysis(benchmark::State& state) {
    RealFft fft(kFftPoints);
    std::array<std::array<float, kFftPoints>, 2> in{};
    // Both channels get the ramp i % 37, values 0 to 36, in their first 512 entries. Any later
    // entries stay zero from the {} initialisation.
    for (int i = 0; i < 512; ++i) in[0][size_t(i)] = in[1][size_t(i)] = float(i % 37);
    FftAnalysis out;
    for (auto _ : state) RunFftAnalysis(fft, in, false, out);
}
BENCHMARK(BM_FftAnalysis);

}  // namespace
