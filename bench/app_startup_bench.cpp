// Start-up of the desktop program as a user sees it: from starting the process
// `orva-soft --no-welcome` to its first dialog (the communication settings) drawn, on the
// offscreen platform. One warm-up start, then kRuns starts; the figure is their median. Each run
// ends the program with SIGTERM, the way the desktop does, and waits for it to end.
// ORVA_STARTUP_EXE=<path> measures another build of the program the same way.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 11;
// A start that takes longer than this is reported as a failure rather than waited for.
constexpr int kGiveUpMs = 30000;
constexpr const char* kExpected = "first dialog shown: Setting_F";

// A settings folder of its own, so that the runs neither read nor change the user's.
struct Home {
    fs::path dir;
    Home() {
        std::string tmpl = (fs::temp_directory_path() / "orva-startup-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        std::ofstream(dir / "ORVA_SOFT.ini") << "[Global]\nLangSW=0\n";
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// One start: the milliseconds to the first dialog, or nullopt with *error set.
std::optional<double> StartOnce(const Home& home, std::string* error) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.starts_with("QT_QPA_PLATFORM=") || v.starts_with("ORVA_HOME=")) continue;
        env.emplace_back(v);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ORVA_HOME=" + home.dir.string());
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const char* other = std::getenv("ORVA_STARTUP_EXE");
    std::string exe = other && *other ? other : ORVA_SOFT_EXE;
    std::string a1 = "--no-welcome", a2 = "--report-first-dialog";
    char* argv[] = {exe.data(), a1.data(), a2.data(), nullptr};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        *error = "cannot start " + exe + ": " + std::strerror(rc);
        return std::nullopt;
    }

    std::string got;
    std::optional<double> ms;
    while (!ms) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited > kGiveUpMs) {
            *error = "no dialog within " + std::to_string(kGiveUpMs) + " ms";
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(kGiveUpMs - waited));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;  // the time-out is checked above
        char buf[256];
        const ssize_t r = read(out[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            *error = "the program ended before its first dialog" +
                     (got.empty() ? std::string() : " (it wrote: " + got + ")");
            break;
        }
        got.append(buf, static_cast<size_t>(r));
        if (const auto nl = got.find('\n'); nl != std::string::npos) {
            const auto at = Clock::now();
            if (got.substr(0, nl) != kExpected) {
                *error = "the first dialog was not the settings window: " + got.substr(0, nl);
                break;
            }
            ms = std::chrono::duration<double, std::milli>(at - start).count();
        }
    }
    close(out[0]);
    // End it as the desktop does; a program that does not end in 10 s is killed and reported.
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) return ms;
        if (w < 0 && errno != EINTR) break;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    *error = "the program did not end within 10 s of SIGTERM";
    return std::nullopt;
}

void StartToFirstDialog(benchmark::State& state) {
    Home home;
    std::string error;
    for (auto _ : state) {
        // The warm-up start writes the settings and database files the later starts find.
        if (!StartOnce(home, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<double> ms;
        for (int i = 0; i < kRuns; ++i) {
            const auto t = StartOnce(home, &error);
            if (!t) {
                state.SkipWithError(error.c_str());
                return;
            }
            ms.push_back(*t);
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["min_ms"] = ms.front();
        state.counters["max_ms"] = ms.back();
        state.counters["runs"] = kRuns;
    }
}
BENCHMARK(StartToFirstDialog)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
