// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C during `orva-cli scope capture`: the capture stops as its time running out would, what
// came is saved, and the program says so and exits 130.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "support/Programs.h"

namespace {

using namespace orva::test;

TEST(ScopeCliOnPty, CtrlCStopsTheCaptureAndKeepsWhatCame) {
    TempDir home;
    Vdrive drive({"--family", "B", "--baud-index", "5", "--protocol-index", "6", "--pace"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const std::string scp = (home.path / "b.scp").string();
    ChildProcess::Options o;
    o.pipeErr = true;
    o.outFile = (home.path / "cli.out").string();
    o.env = ChildProcess::EnvironWith("ORVA_HOME", home.path.string());
    int status = -2;
    std::string rest;
    {
        ChildProcess cli(
            {kCli,          "--port",    dev,     "--baud-index", "5",         "--protocol-index",
             "6",           "--station", "1",     "--trace",      "scope",     "capture",
             "--type",      "101",       "--ch1", "25",           "--seconds", "600",
             "--high-baud", "--out",     scp},
            o);
        ASSERT_TRUE(cli.started());
        // The stream runs once frames come back after the start; then Ctrl+C.
        std::string line;
        int received = 0;
        while (received < 40 && cli.readLine(cli.err(), line))
            if (line.find(" RX ") != std::string::npos) ++received;
        ASSERT_EQ(received, 40) << line;
        status = cli.finish(SIGINT);
        rest = ChildProcess::ReadAll(cli.err());
    }
    EXPECT_EQ(status, 130) << rest;
    EXPECT_NE(rest.find("Interrupted: the capture was stopped"), std::string::npos) << rest;
    // No progress bar: standard error is not a terminal.
    EXPECT_EQ(rest.find('\r'), std::string::npos);
    const CliResult show = RunCli(home.path, {"scope", "show", scp});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_TRUE(std::regex_search(show.out, std::regex("CH1: .*, [1-9][0-9]* samples")))
        << show.out;
}

}  // namespace
