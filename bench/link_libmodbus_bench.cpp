// Our link against libmodbus in one run: one register read 5000 times through each, taking
// turns exchange by exchange, against the same unpaced virtual drive (ORVA-B, RTU 8,N,2 at
// 115200 baud) on one pty. Both hold the pty open at once; as they alternate, each reads only
// the reply to its own request.
//
// Counters: median and 99th percentile of one exchange in microseconds, ours and libmodbus's,
// and ours / libmodbus for each (at most 1 is the target).
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "base/State.h"
#include "link/Orva_com.h"
#include "vdrive/DriveWire.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

namespace {

using namespace orva;
using namespace orva::vdrive;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kPortIndex = 202;  // a COM number of its own, mapped to the pty below
constexpr int kStation = 1;
constexpr int kBaudIndex = 5;      // 115200
constexpr int kProtocolIndex = 6;  // 8,N,2 RTU
constexpr int kExchanges = 5000;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

void LinkAgainstLibmodbus(benchmark::State& state) {
    DriveOptions options;
    options.family = "B";
    options.station = kStation;
    options.baudIndex = kBaudIndex;
    options.protocolIndex = kProtocolIndex;
    auto drive = std::make_shared<VirtualDrive>(options);
    PtyTransport pty(endpointOf(drive), WireOptions{});
    std::string error;
    if (!pty.start(error)) {
        state.SkipWithError(("pty: " + error).c_str());
        return;
    }
    SetComDevicePath(kPortIndex, pty.devicePath());

    // libmodbus first: our link then takes the pty exclusively for new openers, which leaves
    // the handle libmodbus already has alone.
    modbus_t* mb = modbus_new_rtu(pty.devicePath().c_str(), 115200, 'N', 8, 2);
    if (!mb || modbus_set_slave(mb, kStation) != 0 || modbus_connect(mb) != 0) {
        state.SkipWithError("libmodbus cannot open the pty");
        if (mb) modbus_free(mb);
        return;
    }
    modbus_set_response_timeout(mb, 0, 200'000);
    CORVA_COMM comm;
    if (!comm.OpenPort(kPortIndex, kBaudIndex, kProtocolIndex)) {
        state.SkipWithError(ErrMsg.get().c_str());
        modbus_close(mb);
        modbus_free(mb);
        return;
    }

    std::vector<double> ours, theirs;
    ours.reserve(kExchanges);
    theirs.reserve(kExchanges);
    for (auto _ : state) {
        for (int i = 0; i < kExchanges; ++i) {
            int16_t v = 0;
            uint16_t w = 0;
            auto t0 = std::chrono::steady_clock::now();
            const bool okOurs = comm.ReadRegs(kStation, 0x0000, &v, 1);
            auto t1 = std::chrono::steady_clock::now();
            const bool okTheirs = modbus_read_registers(mb, 0x0000, 1, &w) == 1;
            auto t2 = std::chrono::steady_clock::now();
            if (!okOurs || !okTheirs || uint16_t(v) != w) {
                state.SkipWithError(okOurs ? "libmodbus read failed" : ErrMsg.get().c_str());
                break;
            }
            ours.push_back(Micros(t1 - t0).count());
            theirs.push_back(Micros(t2 - t1).count());
        }
    }
    comm.ClosePort();
    modbus_close(mb);
    modbus_free(mb);
    pty.stop();
    if (ours.empty()) return;
    const double oursMedian = Percentile(ours, 0.5), theirsMedian = Percentile(theirs, 0.5);
    const double oursP99 = Percentile(ours, 0.99), theirsP99 = Percentile(theirs, 0.99);
    state.counters["ours_median_us"] = oursMedian;
    state.counters["ours_p99_us"] = oursP99;
    state.counters["libmodbus_median_us"] = theirsMedian;
    state.counters["libmodbus_p99_us"] = theirsP99;
    state.counters["median_ratio"] = oursMedian / theirsMedian;
    state.counters["p99_ratio"] = oursP99 / theirsP99;
    state.counters["exchanges"] = double(ours.size());
}

BENCHMARK(LinkAgainstLibmodbus)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
