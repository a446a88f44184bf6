// fleet backup of 8 virtual ORVA-B drives (firmware 1.023, paced, 115200 baud RTU), each on a
// line of its own behind its raw TCP device server, against the slowest of the 8 single
// `params read` runs of the same drives. ratio = fleet / slowest single: close to 1 when the
// lines work in parallel (8 when they would take turns).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using orva::test::ChildProcess;
using Clock = std::chrono::steady_clock;

const std::string kCli = ORVA_BINARY_DIR "/src/cli/orva-cli";
const std::string kVdrive = ORVA_BINARY_DIR "/src/vdrive/orva-vdrive";
// Eight drives are started, and eight target lines are written; the label below states this count
// too.
constexpr int kLines = 8;

// Runs orva-cli with ORVA_HOME = home; its exit status.
int Cli(const fs::path& home, std::vector<std::string> args) {
    // The program path becomes the first argument, so a caller passes only orva-cli's own
    // arguments.
    args.insert(args.begin(), kCli);
    ChildProcess::Options o;
    o.outFile = (home / "cli.out").string();
    o.errFile = (home / "cli.err").string();
    // The child runs with ORVA_HOME set to home, so it reads the ORVA_SOFT.ini written below.
    o.env = ChildProcess::EnvironWith("ORVA_HOME", home.string());
    ChildProcess cli(std::move(args), o);
    // -1 when the process could not be started; otherwise the result of finish().
    return cli.started() ? cli.finish() : -1;
}

void FleetBackupAgainstSlowestSingle(benchmark::State& state) {
    char tmpl[] = "/tmp/orva-fleet-bench-XXXXXX";
    const fs::path home = ::mkdtemp(tmpl);
    // The settings use CRLF line ends, with baud index 5 and protocol index 6, the same indexes
    // each drive is started with below.
    std::ofstream(home / "ORVA_SOFT.ini")
        << "[Comm]\r\nPort=0\r\nSta=1\r\nBaud=5\r\nProtocol=6\r\n";
    std::vector<std::unique_ptr<ChildProcess>> drives;
    std::vector<std::string> endpoints;
    for (int i = 0; i < kLines; ++i) {
        drives.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{kVdrive, "--family", "B", "--firmware", "1023", "--baud-index",
                                     "5", "--protocol-index", "6", "--pace", "--tcp", "0"}));
        std::string line;
        ChildProcess& d = *drives.back();
        // The first output line is read and dropped. The second must begin with "listening: ".
        // Each read waits up to 20 s.
        if (!d.readLine(d.out(), line, std::chrono::seconds(20)) ||
            !d.readLine(d.out(), line, std::chrono::seconds(20)) ||
            line.rfind("listening: ", 0) != 0) {
            state.SkipWithError("orva-vdrive did not start");
            fs::remove_all(home);
            return;
        }
        // Skipping the 11 characters of "listening: " leaves the endpoint that --port and the
        // targets file take.
        endpoints.push_back(line.substr(11));
    }
    // The configuration is read from the drive once and stored: outside the timing.
    if (Cli(home, {"--port", endpoints[0], "params", "read", "--out", (home / "w.par").string()}) !=
        0) {
        state.SkipWithError("the first params read failed");
        fs::remove_all(home);
        return;
    }
    std::ofstream targets(home / "targets.txt");
    // One line per drive: its endpoint, then " 1 ", then a name from d0 to d7.
    for (int i = 0; i < kLines; ++i) targets << endpoints[size_t(i)] << " 1 d" << i << "\n";
    targets.close();

    double slowest = 0, fleet = 0;
    for (auto _ : state) {
        slowest = 0;
        for (int i = 0; i < kLines; ++i) {
            const auto t0 = Clock::now();
            // The single reads run one after another, each writing its own s<i>.par. Each timing
            // covers the whole orva-cli process, start to exit.
            const int status = Cli(home, {"--port", endpoints[size_t(i)], "params", "read", "--out",
                                          (home / ("s" + std::to_string(i) + ".par")).string()});
            const std::chrono::duration<double, std::milli> took = Clock::now() - t0;
            if (status != 0) {
                state.SkipWithError("a single params read failed");
                fs::remove_all(home);
                return;
            }
            // Only the largest of the eight times is kept.
            slowest = std::max(slowest, took.count());
        }
        // The fleet run is timed the same way, process start included, so the ratio compares like
        // with like.
        const auto t0 = Clock::now();
        const int status =
            Cli(home, {"fleet", "backup", "--targets", (home / "targets.txt").string(), "--out",
                       (home / "out").string()});
        const std::chrono::duration<double, std::milli> took = Clock::now() - t0;
        if (status != 0) {
            state.SkipWithError("fleet backup failed");
            fs::remove_all(home);
            return;
        }
        fleet = took.count();
    }
    state.counters["fleet_ms"] = fleet;
    state.counters["slowest_single_ms"] = slowest;
    // For example, a fleet of 1200 ms against a slowest single of 1000 ms gives 1.2.
    state.counters["ratio"] = fleet / slowest;
    state.SetLabel("8 lines, RTU 115200 baud, paced");
    drives.clear();
    fs::remove_all(home);
}

// The reads run in child processes, so wall-clock time is needed; CPU time of this process would
// not show them.
BENCHMARK(FleetBackupAgainstSlowestSingle)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
