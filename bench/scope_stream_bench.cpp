// The scope stream decoder against the line it reads: bytes decoded per second, and how many
// times faster than the ORVA-B stream at 230400 baud (11 bits a character) that is.
#include <benchmark/benchmark.h>

#include <vector>

#include "scope/ScopeStream.h"

namespace {

using namespace orva;

constexpr double kLineBytesPerSecond230400 = 230400.0 / 11.0;

// A stream of good frames, optionally cut so that every block ends mid-frame.
std::vector<uint8_t> Stream(int frames) {
    std::vector<uint8_t> out(static_cast<size_t>(frames) * kStreamFrameBytes);
    int16_t a[32], b[32];
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < 32; ++i) {
            a[i] = static_cast<int16_t>(f * 32 + i);
            b[i] = static_cast<int16_t>(-(f * 32 + i));
        }
        EncodeStreamFrame(a, b, out.data() + static_cast<size_t>(f) * kStreamFrameBytes);
    }
    return out;
}

void Report(benchmark::State& state, int64_t bytes) {
    state.SetBytesProcessed(bytes);
    state.counters["xLine230400"] = benchmark::Counter(
        static_cast<double>(bytes) / kLineBytesPerSecond230400, benchmark::Counter::kIsRate);
}

// ORVA-B: blocks of 1300 bytes plus the carry-over, scanned and decoded as the thread does.
void BM_OrvaBScan(benchmark::State& state) {
    const std::vector<uint8_t> line = Stream(10'000);
    const bool offset = state.range(0) != 0;  // start 40 bytes into a frame: every block is cut
    StreamDecodeRule rule{true, false, false};
    StreamHistory last;
    StreamSamples out;
    out.ch1.reserve(400);
    out.ch2.reserve(400);
    int64_t bytes = 0;
    size_t pos = offset ? 90 : 0;
    uint32_t carry = 0;
    for (auto _ : state) {
        const size_t len = kStreamBlockBytes + carry;
        if (pos + len > line.size()) {
            pos = offset ? 90 : 0;
            carry = 0;
            continue;
        }
        out.clear();
        const StreamScanResult r = ScanStreamBlockB(line.data() + pos, len, rule, last, out);
        benchmark::DoNotOptimize(out.ch1.data());
        carry = r.carry;
        pos += len;
        bytes += static_cast<int64_t>(len);
    }
    Report(state, bytes);
}
BENCHMARK(BM_OrvaBScan)->Arg(0)->Arg(1);

// ORVA-A+: check then decode 10-frame blocks.
void BM_OrvaAPlusCheckDecode(benchmark::State& state) {
    const std::vector<uint8_t> line = Stream(10'000);
    StreamDecodeRule rule{false, false, false};
    StreamHistory last;
    StreamSamples out;
    out.ch1.reserve(400);
    out.ch2.reserve(400);
    int64_t bytes = 0;
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + kStreamBlockBytes > line.size()) pos = 0;
        const StreamCheckResult c = CheckStreamBlockAPlus(line.data() + pos, kStreamBlockBytes);
        out.clear();
        if (c.good) DecodeStreamBlockAPlus(line.data() + pos, c.frames, rule, last, out);
        benchmark::DoNotOptimize(out.ch1.data());
        pos += kStreamBlockBytes;
        bytes += kStreamBlockBytes;
    }
    Report(state, bytes);
}
BENCHMARK(BM_OrvaAPlusCheckDecode);

}  // namespace
