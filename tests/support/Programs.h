#pragma once
// orva-vdrive and orva-cli run as programs by the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace orva::test {

namespace fs = std::filesystem;

inline const std::string kCli = ORVA_BINARY_DIR "/src/cli/orva-cli";
inline const std::string kVdrive = ORVA_BINARY_DIR "/src/vdrive/orva-vdrive";

struct TempDir {
    TempDir() {
        std::string t = (fs::temp_directory_path() / "orva-cli-pty-XXXXXX").string();
        EXPECT_NE(::mkdtemp(t.data()), nullptr);
        path = t;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// orva-vdrive running until the test ends.
class Vdrive {
  public:
    explicit Vdrive(std::vector<std::string> args) : child_(WithProgram(std::move(args))) {
        EXPECT_TRUE(child_.started());
    }
    // The pty the drive serves ("" when it did not say within the limit).
    std::string device() {
        std::string first;
        if (!child_.readLine(child_.out(), first, std::chrono::seconds(20))) return "";
        std::smatch m;
        if (!std::regex_match(first, m, std::regex("device: (/dev/pts/[0-9]+)"))) return "";
        return m[1].str();
    }
    // The next "listening: ENDPOINT" line (--tcp, --rfc2217, --modbus-tcp), in the order the
    // options were given; "" when it did not come within the limit. Call after device().
    std::string listening() {
        std::string line;
        if (!child_.readLine(child_.out(), line, std::chrono::seconds(20))) return "";
        std::smatch m;
        if (!std::regex_match(line, m,
                              std::regex("listening: ([a-z0-9-]+://127\\.0\\.0\\.1:[0-9]+)")))
            return "";
        return m[1].str();
    }
    // Ends the drive with `sig` (SIGKILL: as if its adapter were pulled out) and reaps it.
    void kill(int sig) { child_.finish(sig); }

  private:
    static std::vector<std::string> WithProgram(std::vector<std::string> args) {
        args.insert(args.begin(), kVdrive);
        return args;
    }
    ChildProcess child_;
};

struct CliResult {
    int status = -1;
    std::string out, err;
};

// Runs orva-cli with ORVA_HOME = home and waits for it.
inline CliResult RunCli(const fs::path& home, std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    ChildProcess::Options o;
    o.outFile = (home / "cli.out").string();
    o.errFile = (home / "cli.err").string();
    o.env = ChildProcess::EnvironWith("ORVA_HOME", home.string());
    CliResult r;
    {
        ChildProcess cli(std::move(args), o);
        r.status = cli.started() ? cli.finish() : -1;
    }
    r.out = FileText(o.outFile);
    r.err = FileText(o.errFile);
    return r;
}

}  // namespace orva::test
