#pragma once
// A program started by a test: its standard streams on pipes (or files), a line or all of
// its output read with a generous time limit, its end waited for. The destructor ends a child
// that is still running, so a failed test never leaves one behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace orva::test {

class ChildProcess {
  public:
    struct Options {
        bool pipeIn = false;   // in(): the child's standard input
        bool pipeOut = true;   // out(): its standard output (else inherited or outFile)
        bool pipeErr = false;  // err(): its standard error (else inherited or errFile)
        std::string outFile;   // standard output to this file instead of a pipe
        std::string errFile;
        std::vector<std::string> env;  // empty: the test's own environment
        int stopSignal = SIGTERM;      // sent by the destructor to a child still running
    };

    // Starts args[0] (a path) with args; started() tells whether it ran.
    explicit ChildProcess(std::vector<std::string> args)
        : ChildProcess(std::move(args), Options{}) {}
    ChildProcess(std::vector<std::string> args, Options o) : stopSignal_(o.stopSignal) {
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if ((o.pipeIn && ::pipe2(in, O_CLOEXEC) != 0) ||
            (o.pipeOut && o.outFile.empty() && ::pipe2(out, O_CLOEXEC) != 0) ||
            (o.pipeErr && o.errFile.empty() && ::pipe2(err, O_CLOEXEC) != 0))
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (in[0] >= 0) posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        if (out[1] >= 0) posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        if (err[1] >= 0) posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        const int flags = O_WRONLY | O_CREAT | O_TRUNC;
        if (!o.outFile.empty())
            posix_spawn_file_actions_addopen(&fa, 1, o.outFile.c_str(), flags, 0600);
        if (!o.errFile.empty())
            posix_spawn_file_actions_addopen(&fa, 2, o.errFile.c_str(), flags, 0600);
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(o.env);
        if (posix_spawn(&pid_, args[0].c_str(), &fa, nullptr, argv.data(),
                        o.env.empty() ? environ : envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        for (int fd : {in[0], out[1], err[1]})
            if (fd >= 0) ::close(fd);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        closeIn();
        if (pid_ > 0) {
            ::kill(pid_, stopSignal_);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0) ::close(fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    int in() const { return in_; }
    int out() const { return out_; }
    int err() const { return err_; }
    // End of input (a child reading its input then ends).
    void closeIn() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    bool write(const std::string& s) {
        return in_ >= 0 && ::write(in_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
    }

    // The next line of `fd` without its '\n'; false when none came within `limit`.
    bool readLine(int fd, std::string& line,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        line.clear();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c;
            if (::read(fd, &c, 1) != 1) return false;
            if (c == '\n') return true;
            line += c;
        }
        return false;
    }
    // Everything `fd` gives until its end.
    static std::string ReadAll(int fd) {
        std::string s;
        char buf[512];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
        return s;
    }

    // Sends `sig` (0: none) and waits for the end: the exit status, -1 after a signal, -2
    // when the child never started.
    int finish(int sig = 0) {
        if (pid_ <= 0) return -2;
        if (sig) ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The environment of this test with NAME=value in the place of any NAME there.
    static std::vector<std::string> EnvironWith(const std::string& name, const std::string& value) {
        std::vector<std::string> env = {name + "=" + value};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind(name + "=", 0) != 0) env.emplace_back(*e);
        return env;
    }

  private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    int stopSignal_ = SIGTERM;
};

// A whole file's bytes ("" when it cannot be read).
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace orva::test
