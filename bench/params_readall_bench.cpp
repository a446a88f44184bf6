// Read all values of the virtual ORVA-B (firmware 1.023, the visible groups) through the
// parameter thread, the drive paced at 115200 baud on a pty, compared with the wire time of
// the exchanges the read makes (every request and reply byte at 10 bits a character in ASCII
// 7,N,2 and 11 bits in RTU 8,N,2).
//
// ratio = (time of one read all) / (wire time). What is above 1.0 is the thread's 1 ms pause
// after each value (pause_ms), the window's acknowledgement of each value, pty and thread
// wake-ups and how soon the link's reads return once a reply is complete.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ReadAllRig.h"

namespace {

using namespace orva;

constexpr int kPortIndex = 201;  // a COM number of its own, mapped to the pty

void ReadAllAgainstWireTime(benchmark::State& state) {
    const int baudIndex = 5;  // 115200
    const int protocolIndex = static_cast<int>(state.range(0));
    bench::ReadAllRig rig(kPortIndex, baudIndex, protocolIndex);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    // The bytes one read all puts on the line.
    uint64_t bytes = 0, frames = 0;
    if (!rig.measureLine(bytes, frames)) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    const LineSettings line = rig.line();
    const double wireSeconds = double(bytes) * vdrive::BitsPerChar(line) / line.baudRate;
    const int values = rig.set.totalRecords();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!rig.readAll()) {
            state.SkipWithError(rig.error.c_str());
            break;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (state.iterations() == 0) return;
    const double perRead = elapsed.count() / double(state.iterations());
    state.counters["readall_ms"] = perRead * 1e3;
    state.counters["wire_ms"] = wireSeconds * 1e3;
    state.counters["ratio"] = perRead / wireSeconds;
    state.counters["pause_ms"] = values * 1.0;
    state.counters["values"] = values;
    state.counters["frames"] = static_cast<double>(frames);
    state.SetLabel(rig.label());
}

// ASCII (protocol 0) and RTU (protocol 6) at 115200 baud.
BENCHMARK(ReadAllAgainstWireTime)
    ->Arg(0)
    ->Arg(6)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
