// The block read against the one-by-one read all, in one run: the virtual ORVA-B (firmware
// 1.023) paced on a pty at 9600 baud ASCII (7,N,2) and 115200 baud RTU (8,N,2), every value
// read through the parameter thread first one register at a time, then with BlockRead.
//
// ratio = block / one by one (the target is 0.25 or less: four times faster). Both reads
// must give the same values.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "ReadAllRig.h"

namespace {

using namespace orva;

constexpr int kPortIndex = 203;  // a COM number of its own, mapped to the pty

std::vector<int16_t> Values(const PARA_CLASS& set) {
    std::vector<int16_t> v;
    for (int g = 0; g < set.nTotGpNo; ++g)
        for (int i = 0; i < set.recordCount(g); ++i)
            v.push_back(set.pParAry[size_t(g)][size_t(i)].sRaw);
    return v;
}

void BlockReadAgainstOneByOne(benchmark::State& state) {
    bench::ReadAllRig rig(kPortIndex, int(state.range(0)), int(state.range(1)));
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    using Seconds = std::chrono::duration<double>;
    double single = 0, block = 0;
    uint64_t singleFrames = 0, blockFrames = 0, bytes = 0;
    for (auto _ : state) {
        BlockRead = false;
        auto t0 = std::chrono::steady_clock::now();
        if (!rig.measureLine(bytes, singleFrames)) break;
        single = Seconds(std::chrono::steady_clock::now() - t0).count();
        const std::vector<int16_t> expected = Values(rig.set);
        BlockRead = true;
        t0 = std::chrono::steady_clock::now();
        if (!rig.measureLine(bytes, blockFrames)) break;
        block = Seconds(std::chrono::steady_clock::now() - t0).count();
        BlockRead = false;
        if (Values(rig.set) != expected) {
            state.SkipWithError("the block read gave other values");
            return;
        }
    }
    BlockRead = false;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    state.counters["single_ms"] = single * 1e3;
    state.counters["block_ms"] = block * 1e3;
    state.counters["ratio"] = block / single;
    state.counters["single_frames"] = double(singleFrames);
    state.counters["block_frames"] = double(blockFrames);
    state.SetLabel(rig.label());
}

// {baud index, protocol index}: 9600 ASCII and 115200 RTU.
BENCHMARK(BlockReadAgainstOneByOne)
    ->Args({1, 0})
    ->Args({5, 6})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
