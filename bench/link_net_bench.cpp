// Read all values of the virtual ORVA-B (firmware 1.023) through the parameter thread, the
// drive paced at 115200 baud RTU on a pty, once with the link opening the pty and once through
// the drive's raw TCP device server on 127.0.0.1 (tcp://). ratio = tcp / pty: what the network
// port and the device server's hop add to a whole read.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ReadAllRig.h"

namespace {

using namespace orva;

constexpr int kPortIndex = 202;

// Milliseconds per read all over `rounds` reads; negative with `error` set on failure.
double TimeReadAll(bool overTcp, int rounds, std::string& error) {
    bench::ReadAllRig rig(kPortIndex, 5, 6, overTcp);
    if (!rig.error.empty()) {
        error = rig.error;
        return -1;
    }
    if (!rig.readAll()) {  // the port opened and warm
        error = rig.error;
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        if (!rig.readAll()) {
            error = rig.error;
            return -1;
        }
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count() / rounds;
}

void ReadAllTcpAgainstPty(benchmark::State& state) {
    double pty = 0, tcp = 0;
    for (auto _ : state) {
        std::string error;
        pty = TimeReadAll(false, 2, error);
        if (pty > 0) tcp = TimeReadAll(true, 2, error);
        if (pty < 0 || tcp < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["pty_ms"] = pty;
    state.counters["tcp_ms"] = tcp;
    state.counters["ratio"] = tcp / pty;
    state.SetLabel("RTU 115200 baud, paced");
}

BENCHMARK(ReadAllTcpAgainstPty)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
