// Read all values of the virtual ORVA-B (firmware 1.023, the visible groups) through the
// parameter thread, the drive paced at 115200 baud on a pty, compared with the wire time of
// the exchanges the read makes (every request and reply byte at 10 bits a character in ASCII
// 7,N,2 and 11 bits in RTU 8,N,2).
//
// ratio = (time of one read all) / (wire time). What is above 1.0 is the thread's 1 ms pause
// after each value (pause_ms), the window's acknowledgement of each value, pty and thread
// wake-ups and how soon the link's reads return once a reply is complete.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "base/Paths.h"
#include "base/Settings.h"
#include "base/State.h"
#include "link/LinkTables.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/ParaDb.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"
#include "vdrive/DriveWire.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

namespace {

using namespace orva;
using namespace orva::vdrive;

constexpr int kPortIndex = 201;  // a COM number of its own, mapped to the pty below

void ReadAllAgainstWireTime(benchmark::State& state) {
    const int baudIndex = 5;  // 115200
    const int protocolIndex = static_cast<int>(state.range(0));

    char tmpl[] = "/tmp/orva-bench-XXXXXX";
    const std::filesystem::path home = ::mkdtemp(tmpl);
    SetPaths(AppPaths{home, home, home});

    DriveOptions options;
    options.family = "B";
    options.firmware = 1023;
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
    OnLine = true;
    ComPort = kPortIndex;
    ComStat = 1;
    ComBaud = baudIndex;
    ComPtrtl = protocolIndex;

    ConfigDatabase db;
    CParaThread thread;
    ParaSession session(thread, db);
    if (!db.open(home / "cfg.sqlite")) {
        state.SkipWithError(ErrMsg.get().c_str());
        return;
    }
    thread.databasePath = home / "cfg.sqlite";

    // The configuration first (read from the drive and stored), outside the timing.
    PARA_CLASS set;
    const ParaLoadPlan plan = PlanDriveRead(db, DEV_INF{3, 2, 0, 1023});
    ApplyPlan(set, plan);
    if (!session.Run(set, plan.command, kFuNothing)) {
        state.SkipWithError(session.error.c_str());
        return;
    }

    // The bytes one read all puts on the line.
    std::atomic<uint64_t> bytes{0}, frames{0};
    gComm.SetTraceHook([&](const FrameTrace& f) {
        bytes += f.bytes.size();
        ++frames;
    });
    if (!session.Run(set, kParaCmdReadAll, kFuNothing)) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    gComm.SetTraceHook({});
    const LineSettings line = LineFor(baudIndex, protocolIndex);
    const double wireSeconds = double(bytes.load()) * BitsPerChar(line) / line.baudRate;
    const int values = set.totalRecords();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!session.Run(set, kParaCmdReadAll, kFuNothing)) {
            state.SkipWithError(session.error.c_str());
            break;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    gComm.ClosePort();
    pty.stop();
    std::filesystem::remove_all(home);
    if (state.iterations() == 0) return;
    const double perRead = elapsed.count() / double(state.iterations());
    state.counters["readall_ms"] = perRead * 1e3;
    state.counters["wire_ms"] = wireSeconds * 1e3;
    state.counters["ratio"] = perRead / wireSeconds;
    state.counters["pause_ms"] = values * 1.0;
    state.counters["values"] = values;
    state.counters["frames"] = static_cast<double>(frames.load());
    state.SetLabel(std::string(IsRtuProtocol(protocolIndex) ? "RTU" : "ASCII") + " " +
                   std::to_string(line.baudRate) + " baud");
}

// ASCII (protocol 0) and RTU (protocol 6) at 115200 baud.
BENCHMARK(ReadAllAgainstWireTime)
    ->Arg(0)
    ->Arg(6)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
