// orva-cli scope capture against orva-vdrive on a pty, paced at the line's speed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Programs.h"

namespace {

using namespace orva::test;

long Field(const std::string& text, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(name + ": ([0-9]+)"))) return -1;
    return std::stol(m[1].str());
}

double Seconds(const std::string& text) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("seconds: ([0-9.]+)"))) return -1;
    return std::stod(m[1].str());
}

// Column `col` (0-based) of the text export's sample lines.
std::vector<int> Column(const fs::path& txt, int col) {
    std::ifstream in(txt);
    std::string line;
    std::vector<int> v;
    int lineNo = 0;
    while (std::getline(in, line)) {
        if (++lineNo <= 5) continue;  // captions, two empty lines, heading
        std::istringstream s(line);
        int x = 0;
        for (int i = 0; i <= col && (s >> x); ++i) {
        }
        if (s) v.push_back(x);
    }
    return v;
}

// Five seconds of the ORVA-B stream at 230400 baud: every frame the drive sent after the
// first one decoded arrives (the position signal never jumps), the count matches the line's
// pace, and the file reads back.
TEST(ScopeCliOnPty, OrvaBHighBaudCaptureLosesNoFrame) {
    TempDir home;
    Vdrive drive({"--family", "B", "--baud-index", "5", "--protocol-index", "6", "--pace"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const std::vector<std::string> link = {"--port",           dev, "--baud-index", "5",
                                           "--protocol-index", "6", "--station",    "1"};
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), link.begin(), link.end());
        return RunCli(home.path, args);
    };
    ASSERT_EQ(cli({"write-reg", "P2-30", "1"}).status, 0);  // servo on: 100 rpm

    const std::string scp = (home.path / "b.scp").string();
    const CliResult cap = cli({"scope", "capture", "--type", "101", "--ch1", "25", "--ch2", "1",
                               "--seconds", "5", "--high-baud", "--out", scp});
    ASSERT_EQ(cap.status, 0) << cap.out << cap.err;
    const long samples = Field(cap.out, "samples");
    const double seconds = Seconds(cap.out);
    ASSERT_GT(samples, 0) << cap.out;
    EXPECT_EQ(samples % 33, 0) << "whole frames of 33 samples";
    // 230400 baud, 11 bits a character: 161.1 frames of 130 bytes a second. The stream runs
    // from just after the start until a little after the stop (the last block is read out).
    const double framesPerSecond = 230400.0 / 11 / 130;
    const double frames = samples / 33.0;
    EXPECT_GE(frames, 0.8 * (seconds - 0.3) * framesPerSecond) << cap.out;
    EXPECT_LE(frames, (seconds + 0.7) * framesPerSecond) << cap.out;
    EXPECT_EQ(Field(cap.out, "missedBlocks"), 0) << cap.out;

    const CliResult show = cli({"scope", "show", scp});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("scopeType: 101"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("dataNo: " + std::to_string(samples)), std::string::npos) << show.out;

    const fs::path txt = home.path / "b.txt";
    ASSERT_EQ(cli({"scope", "export", scp, "--txt", txt.string()}).status, 0);
    const std::vector<int> pulses = Column(txt, 0);
    ASSERT_EQ(static_cast<long>(pulses.size()), samples);
    // 100 rpm: 3.2 pulses a sample; a lost frame would jump by about 100. The first sample of
    // each 33 is the average of the pair around the frame boundary, which is meaningless where
    // the wrapping position counter crosses its end, so steps are taken around it.
    int worst = 0;
    for (size_t i = 34; i < pulses.size(); ++i) {
        if (i % 33 == 0) continue;
        const size_t prev = i % 33 == 1 ? i - 2 : i - 1;
        int d = pulses[i] - pulses[prev];
        if (d < -5000) d += 10000;
        if (d > 5000) d -= 10000;
        // Per sample step (the step around the average spans two samples).
        worst = std::max(
            worst, (std::abs(d) + static_cast<int>(i - prev) - 1) / static_cast<int>(i - prev));
    }
    EXPECT_LE(worst, 5);

    const CliResult fft = cli({"fft", scp, "--channel", "2", "--json"});
    ASSERT_EQ(fft.status, 0) << fft.err;
    EXPECT_NE(fft.out.find("\"binHz\":"), std::string::npos);
}

TEST(ScopeCliOnPty, UsageErrors) {
    TempDir home;
    EXPECT_EQ(RunCli(home.path, {"scope", "capture", "--type", "7", "--ch1", "1", "--out", "x.scp"})
                  .status,
              2);
    EXPECT_EQ(RunCli(home.path, {"scope", "frobnicate"}).status, 2);
    EXPECT_EQ(RunCli(home.path, {"fft", "x.scp"}).status, 2);
    const CliResult missing =
        RunCli(home.path, {"scope", "show", (home.path / "none.scp").string()});
    EXPECT_EQ(missing.status, 1);
}

// The drive killed in the middle of a ten-second ORVA-B stream: the capture ends at once with
// the vanished device's text, exits 1 and keeps what it got (--keep-partial says so); the
// drive started again on the same link path is found by the next command.
TEST(ScopeCliOnPty, ADriveKilledMidStreamEndsTheCaptureAtOnce) {
    TempDir home;
    const std::string link = (home.path / "drive").string();
    const std::vector<std::string> driveArgs = {
        "--family", "B", "--baud-index", "5", "--protocol-index", "6", "--pace", "--link", link};
    auto drive = std::make_unique<Vdrive>(driveArgs);
    ASSERT_FALSE(drive->device().empty());
    const std::vector<std::string> port = {"--port",           link, "--baud-index", "5",
                                           "--protocol-index", "6",  "--station",    "1"};
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), port.begin(), port.end());
        return RunCli(home.path, args);
    };
    const std::string scp = (home.path / "partial.scp").string();
    CliResult cap;
    std::chrono::steady_clock::time_point ended;
    std::thread run([&] {
        cap = cli({"scope", "capture", "--type", "101", "--ch1", "1", "--ch2", "3", "--seconds",
                   "10", "--high-baud", "--keep-partial", "--out", scp});
        ended = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto killed = std::chrono::steady_clock::now();
    drive->kill(SIGKILL);
    run.join();
    const double after = std::chrono::duration<double>(ended - killed).count();
    EXPECT_EQ(cap.status, 1) << cap.out << cap.err;
    EXPECT_LT(after, 1.5) << "seconds from the kill to the end";
    EXPECT_NE(cap.err.find("has gone away"), std::string::npos) << cap.err;
    EXPECT_NE(cap.err.find("kept the"), std::string::npos) << cap.err;
    const CliResult show = cli({"scope", "show", scp});
    EXPECT_EQ(show.status, 0) << show.err;
    std::cout << "capture ended " << after << " s after the kill\n";

    drive = std::make_unique<Vdrive>(driveArgs);  // plugged in again
    ASSERT_FALSE(drive->device().empty());
    const CliResult again = cli({"read-regs", "P0-00"});
    EXPECT_EQ(again.status, 0) << again.err;
}

}  // namespace
