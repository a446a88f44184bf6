/*
 * Starts the orva-vdrive and orva-cli programs from the build tree as child processes for the
 * tests. Vdrive spawns the drive with its standard output on a pipe, reads the pty path it
 * announces on its first output line through device(), and terminates and reaps it on kill() or
 * destruction. RunCli spawns the CLI with ORVA_HOME set to a given directory, sends both output
 * streams to files in that directory, waits for it, and returns the exit status with both texts.
 * TempDir supplies such a directory and removes it at scope end. Argv builds the null-terminated
 * pointer arrays that both spawns need.
 */
#pragma once
// Running orva-vdrive and orva-cli as programs for the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawn so the drive inherits the test's environment unchanged, and scanned by
// RunCli to copy it.
extern char** environ;

namespace ident_test {

namespace fs = std::filesystem;

inline const std::string kCli = ORVA_BINARY_DIR "/src/cli/orva-cli";
inline const std::string kVdrive = ORVA_BINARY_DIR "/src/vdrive/orva-vdrive";

// The pointers point into the strings of args, so args must outlive the result and must not be
// resized while it is in use; the trailing nullptr is the terminator that exec-style calls
// require.
inline std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

struct TempDir {
    TempDir() {
        // mkdtemp replaces the XXXXXX in place, which is why the string is modified through data()
        // and only then copied into path; if mkdtemp fails, path keeps the template text.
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
    explicit Vdrive(std::vector<std::string> args) {
        args.insert(args.begin(), kVdrive);
        auto argv = Argv(args);
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the child. The dup2 onto fd 1 produces a
        // descriptor without that flag, so the child's standard output stays open.
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        EXPECT_EQ(posix_spawn(&pid_, kVdrive.c_str(), &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Vdrive() {
        // Does nothing if a test already ended the drive, because kill() sets pid_ to -1.
        kill(SIGTERM);
        ::close(out_);
    }
    // Ends the drive with `sig` (SIGKILL: as if its adapter were pulled out) and reaps it.
    void kill(int sig) {
        // A failed spawn or an earlier kill leaves pid_ at -1, so a second call, such as the
        // destructor's after a test's SIGKILL, neither signals nor waits.
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The pty the drive serves ("" when it did not say within the limit).
    std::string device() {
        // Bytes are gathered until a newline arrives. Each poll waits up to 20 seconds, and a
        // timeout, end of file or read error gives "". Anything read after the first line is
        // dropped.
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 20'000) <= 0) return "";
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return "";
            line.append(buf, size_t(n));
        }
        std::smatch m;
        const std::string first = line.substr(0, line.find('\n'));
        // regex_match must cover the whole first line, so "device: /dev/pts/3" yields
        // "/dev/pts/3", while a trailing "\r" or any other text yields "".
        if (!std::regex_match(first, m, std::regex("device: (/dev/pts/[0-9]+)"))) return "";
        return m[1].str();
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

struct CliResult {
    // Stays -1 when the spawn fails or the program ends by a signal; otherwise it holds the exit
    // code.
    int status = -1;
    std::string out, err;
};

// Runs orva-cli with ORVA_HOME = home and waits for it.
inline CliResult RunCli(const fs::path& home, std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    auto argv = Argv(args);
    // Both files sit in home and are truncated on each run, so a call only ever reads the output
    // of its own run.
    const std::string outFile = (home / "cli.out").string(), errFile = (home / "cli.err").string();
    std::vector<std::string> env = {"ORVA_HOME=" + home.string()};
    // Any inherited ORVA_HOME is skipped, since rfind at position 0 is a prefix test, so the child
    // sees only the one set above.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ORVA_HOME=", 0) != 0) env.emplace_back(*e);
    auto envp = Argv(env);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    CliResult r;
    if (posix_spawn(&pid, kCli.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal reports -1, the same as a failed spawn.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // Reads a whole file byte for byte; a file that could not be opened gives an empty string.
    auto slurp = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}

}  // namespace ident_test
