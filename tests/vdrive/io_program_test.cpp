// orva-vdrive as a program: its device line, the link, clean ends on SIGTERM and SIGINT, the
// state kept between runs, usage errors.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Programs.h"

namespace {

namespace fs = std::filesystem;

// The program path that WithProgram puts in front of every argument list, so each test passes only
// the options.
const std::string kProgram = orva::test::kVdrive;

// orva-vdrive with its output and error on pipes; killed if the test leaves it running.
class Program : public orva::test::ChildProcess {
  public:
    explicit Program(std::vector<std::string> args)
        : ChildProcess(WithProgram(std::move(args)), WithErr()) {
        // A failed start is only a non-fatal expectation, so the test still goes on to finish()
        // and the exit-code checks that follow.
        EXPECT_TRUE(started());
    }
    // The first line on stdout ("" when none came within the limit).
    std::string firstLine() {
        std::string line;
        // readLine waits up to 20 seconds; on a timeout or a closed pipe the empty string comes
        // back, and the regex in the first test then fails on it.
        return readLine(out(), line, std::chrono::seconds(20)) ? line : "";
    }
    std::string stderrText() { return ReadAll(err()); }

  private:
    static std::vector<std::string> WithProgram(std::vector<std::string> args) {
        args.insert(args.begin(), kProgram);
        return args;
    }
    static Options WithErr() {
        Options o;
        o.pipeErr = true;
        // SIGKILL is the stop signal used when a test leaves the program running, so a hung
        // program cannot outlive the test.
        o.stopSignal = SIGKILL;
        return o;
    }
};

using orva::test::TempDir;

// Reads (write < 0) or writes one register over RTU at 9600 8N2, station 1.
int Register(const std::string& device, uint16_t address, int write = -1) {
    // A read returns the register's 16-bit value and a write returns the value written, so -1 can
    // only mean a failed context, connect or exchange.
    modbus_t* ctx = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 2);
    if (!ctx) return -1;
    modbus_set_slave(ctx, 1);
    // A 2-second response timeout bounds each exchange when nothing answers.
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
    // Both runs share one link and one state file, so the order matters: the SIGTERM run sees the
    // default 100 and writes 1234, and the SIGINT run must read that 1234 back.
    for (int sig : {SIGTERM, SIGINT}) {
        Program p(args);
        const std::string line = p.firstLine();
        std::smatch m;
        // The first stdout line names the pty slave that was created; the link must resolve to
        // exactly that path.
        ASSERT_TRUE(std::regex_match(line, m, std::regex("device: (/dev/pts/[0-9]+)"))) << line;
        EXPECT_EQ(fs::read_symlink(link).string(), m[1].str());
        if (sig == SIGTERM) {
            EXPECT_EQ(Register(link, 0x0109), 100) << "the default";
            EXPECT_EQ(Register(link, 0x0109, 1234), 1234);
        } else {
            // This run reads through the pts path itself rather than the link, so both names are
            // shown to reach the same device.
            EXPECT_EQ(Register(m[1].str(), 0x0109), 1234) << "kept from the first run";
        }
        // Exit status 0 after either signal counts as a clean end; stderr is printed only if the
        // check fails.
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
    // A regular file already sits at the link path, so the program must exit with 1 and leave that
    // file in place.
    Program p({"--family", "A", "--link", file.string()});
    EXPECT_EQ(p.finish(0), 1);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(VdriveProgram, VanishesAfterTheGivenAnswersAndComesBackOnTheSameLink) {
    TempDir dir;
    const std::string link = (dir.path / "drive").string();
    const std::vector<std::string> args = {"--family", "B",  "--protocol-index", "6",
                                           "--link",   link, "--faults",         "vanish-after=2"};
    // Two runs on one link show that a vanished program removes its link, so a later run can
    // create it again.
    for (int run = 0; run < 2; ++run) {
        Program p(args);
        ASSERT_NE(p.firstLine(), "");
        EXPECT_EQ(Register(link, 0x0109), 100);
        EXPECT_EQ(Register(link, 0x0109), 100);
        // With vanish-after=2, the two reads above are the last answers; the program then closes
        // the line and exits by itself.
        EXPECT_EQ(p.finish(0), 0) << "ends on its own once the line has closed";
        EXPECT_NE(p.stderrText().find("closed after 2 answers"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the device node went with it";
    }
}

// Each list is rejected: no arguments, family Z, station 0, the two faults values, and an unknown
// option; each must exit 2 and print the usage text.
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
