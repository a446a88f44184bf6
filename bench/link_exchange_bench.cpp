// One ReadRegs exchange of the link against a paced virtual drive on a pty, compared with the
// physical limit: the wire time of its request and reply at the same baud rate.
//
// ratio = (time of one exchange) / (wire time of request + reply). 1.0 would be a line that
// is never idle; what is above it is turnaround in the drive (0 here), the pty and thread
// wake-ups, and how soon the link's reads return once the reply is complete.
//
// ASCII runs at protocol 0 (7,N,2: 10 bits a character), RTU at protocol 6 (8,N,2: 11 bits);
// the drive paces its characters with those sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/Settings.h"
#include "base/State.h"
#include "link/LinkTables.h"
#include "link/Orva_com.h"
#include "vdrive/DriveWire.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

namespace {

using namespace orva;
using namespace orva::vdrive;

constexpr int kPortIndex = 200;  // a COM number of its own, mapped to the pty below
constexpr int kStation = 1;

void ReadRegsAgainstWireTime(benchmark::State& state) {
    const int baudIndex = static_cast<int>(state.range(0));
    const int protocolIndex = static_cast<int>(state.range(1));

    DriveOptions options;
    options.family = "B";
    options.station = kStation;
    options.baudIndex = baudIndex;
    options.protocolIndex = protocolIndex;
    auto drive = std::make_shared<VirtualDrive>(options);
    WireOptions wire;
    wire.pace = true;
    PtyTransport pty(endpointOf(drive), wire);
    std::string error;
    if (!pty.start(error)) {
        state.SkipWithError(("pty: " + error).c_str());
        return;
    }
    SetComDevicePath(kPortIndex, pty.devicePath());

    CORVA_COMM comm;
    if (!comm.OpenPort(kPortIndex, baudIndex, protocolIndex)) {
        state.SkipWithError(ErrMsg.get().c_str());
        return;
    }
    int16_t value = 0;
    if (!comm.ReadRegs(kStation, 0x0000, &value, 1)) {  // the line works before we time it
        state.SkipWithError(ErrMsg.get().c_str());
        return;
    }

    const LineSettings line = LineFor(baudIndex, protocolIndex);
    // ReadRegs of one word: ":SS03AAAANNNNLL\r\n" and ":SS0302VVVVLL\r\n" in ASCII,
    // SS 03 AAAA NNNN CRC and SS 03 02 VVVV CRC in RTU.
    const int bytes = IsRtuProtocol(protocolIndex) ? 8 + 7 : 17 + 15;
    const double wireSeconds = double(bytes) * BitsPerChar(line) / line.baudRate;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!comm.ReadRegs(kStation, 0x0000, &value, 1)) {
            state.SkipWithError(ErrMsg.get().c_str());
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    comm.ClosePort();
    if (state.iterations() == 0) return;
    const double perExchange = elapsed.count() / double(state.iterations());
    state.counters["ratio"] = perExchange / wireSeconds;
    state.counters["wire_ms"] = wireSeconds * 1e3;
    state.counters["exchange_ms"] = perExchange * 1e3;
    state.SetLabel(std::string(IsRtuProtocol(protocolIndex) ? "RTU" : "ASCII") + " " +
                   std::to_string(line.baudRate) + " baud");
}

// {baud index, protocol index}: 9600 and 115200 baud, ASCII (0) and RTU (6).
BENCHMARK(ReadRegsAgainstWireTime)
    ->Args({1, 0})
    ->Args({5, 0})
    ->Args({1, 6})
    ->Args({5, 6})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
