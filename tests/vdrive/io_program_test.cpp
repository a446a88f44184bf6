// orva-vdrive as a program: its device line, the link, clean ends on SIGTERM and SIGINT, the
// state kept between runs, usage errors.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ORVA_BINARY_DIR "/src/vdrive/orva-vdrive";

class Program {
  public:
    explicit Program(std::vector<std::string> args) {
        args.insert(args.begin(), kProgram);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        EXPECT_EQ(posix_spawn(&pid_, kProgram.c_str(), &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    // The first line on stdout ("" when none came within the limit).
    std::string firstLine() {
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 20'000) <= 0) return "";
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return "";
            line.append(buf, size_t(n));
        }
        return line.substr(0, line.find('\n'));
    }
    // Sends `sig` (0: none) and waits for the end; the exit status, or -1 after a signal.
    int finish(int sig) {
        if (pid_ <= 0) return -2;  // never started: signal nobody
        if (sig) ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string stderrText() {
        std::string s;
        char buf[512];
        for (ssize_t n; (n = ::read(err_, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
        return s;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

struct TempDir {
    TempDir() {
        std::string t = (fs::temp_directory_path() / "orva-vdrive-XXXXXX").string();
        EXPECT_NE(::mkdtemp(t.data()), nullptr);
        path = t;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Reads (write < 0) or writes one register over RTU at 9600 8N2, station 1.
int Register(const std::string& device, uint16_t address, int write = -1) {
    modbus_t* ctx = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 2);
    if (!ctx) return -1;
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 2, 0);
    int result = -1;
    uint16_t v = 0;
    if (modbus_connect(ctx) == 0) {
        if (write >= 0)
            result = modbus_write_register(ctx, address, write) == 1 ? write : -1;
        else
            result = modbus_read_registers(ctx, address, 1, &v) == 1 ? v : -1;
        modbus_close(ctx);
    }
    modbus_free(ctx);
    return result;
}

TEST(VdriveProgram, ServesItsDeviceAndLinkAndKeepsStateBetweenRuns) {
    TempDir dir;
    const std::string link = (dir.path / "drive").string();
    const std::string state = (dir.path / "state.txt").string();
    const std::vector<std::string> args = {"--family", "B",  "--protocol-index", "6",
                                           "--link",   link, "--state",          state};
    for (int sig : {SIGTERM, SIGINT}) {
        Program p(args);
        const std::string line = p.firstLine();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex("device: (/dev/pts/[0-9]+)"))) << line;
        EXPECT_EQ(fs::read_symlink(link).string(), m[1].str());
        if (sig == SIGTERM) {
            EXPECT_EQ(Register(link, 0x0109), 100) << "the default";
            EXPECT_EQ(Register(link, 0x0109, 1234), 1234);
        } else {
            EXPECT_EQ(Register(m[1].str(), 0x0109), 1234) << "kept from the first run";
        }
        EXPECT_EQ(p.finish(sig), 0) << p.stderrText();
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "link removed at exit";
    }
}

TEST(VdriveProgram, LeavesAFileInThePlaceOfTheLinkAlone) {
    TempDir dir;
    const fs::path file = dir.path / "taken";
    {
        std::ofstream(file) << "mine";
    }
    Program p({"--family", "A", "--link", file.string()});
    EXPECT_EQ(p.finish(0), 1);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(VdriveProgram, VanishesAfterTheGivenAnswersAndComesBackOnTheSameLink) {
    TempDir dir;
    const std::string link = (dir.path / "drive").string();
    const std::vector<std::string> args = {"--family", "B",  "--protocol-index", "6",
                                           "--link",   link, "--faults",         "vanish-after=2"};
    for (int run = 0; run < 2; ++run) {
        Program p(args);
        ASSERT_NE(p.firstLine(), "");
        EXPECT_EQ(Register(link, 0x0109), 100);
        EXPECT_EQ(Register(link, 0x0109), 100);
        EXPECT_EQ(p.finish(0), 0) << "ends on its own once the line has closed";
        EXPECT_NE(p.stderrText().find("closed after 2 answers"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the device node went with it";
    }
}

TEST(VdriveProgram, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{},
             {"--family", "Z"},
             {"--family", "B", "--station", "0"},
             {"--family", "B", "--faults", "drop=3"},
             {"--family", "B", "--faults", "for=10"},
             {"--bogus"}
    }) {
        Program p(args);
        EXPECT_EQ(p.finish(0), 2);
        EXPECT_NE(p.stderrText().find("usage: orva-vdrive"), std::string::npos);
    }
}

}  // namespace
