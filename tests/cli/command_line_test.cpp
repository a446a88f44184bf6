// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli's command-line description: every command answers --help with the options it
// takes, the conventions of --version, usage errors and the --json shape, and the progress bar.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CliArgs.h"
#include "cli/CliProgress.h"
#include "cli/CliRun.h"
#include "cli/CommandLine.h"

namespace orva::cli {
namespace {

// Splits a command path on whitespace so that a path like "scope capture" becomes separate
// arguments.
std::vector<std::string> WordsOf(const std::string& path) {
    std::vector<std::string> w;
    std::istringstream in(path);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

struct CliRun {
    int status;
    std::string out, err;
};
// Runs the command line against string streams, so status, output and errors are checked without
// starting a process.
CliRun RunCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunCommandLine(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, EveryCommandAnswersHelpWithEveryOption) {
    const std::vector<std::string> paths = CommandPaths();
    // Both help spellings are tried on every command path, and the output must name the path and
    // each option OptionsOf lists for it.
    ASSERT_GT(paths.size(), 40u);
    for (const std::string& path : paths) {
        for (const char* help : {"--help", "-h"}) {
            std::vector<std::string> args = WordsOf(path);
            args.push_back(help);
            const CliRun r = RunCli(args);
            EXPECT_EQ(r.status, kExitOk) << path << " " << help << "\n" << r.err;
            EXPECT_TRUE(r.err.empty()) << path << ": " << r.err;
            EXPECT_NE(r.out.find("orva-cli " + path), std::string::npos) << path << "\n" << r.out;
            for (const std::string& option : OptionsOf(path))
                EXPECT_NE(r.out.find(option), std::string::npos)
                    << path << " --help does not name " << option << "\n"
                    << r.out;
        }
    }
}

TEST(CommandLine, HelpAnywhereWinsOverMissingArguments) {
    // Required options and arguments are not asked for when help is.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--port", "COM1", "gain", "autotune", "--turns", "2", "-h"},
             {"scope", "capture", "--type", "1", "--help"},
             {"write-regs", "--help"},
    }) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, kExitOk) << testing::PrintToString(args) << r.err;
        EXPECT_NE(r.out.find("usage: orva-cli"), std::string::npos) << r.out;
    }
}

TEST(CommandLine, ProgramHelpListsEveryCommand) {
    const CliRun r = RunCli({"--help"});
    ASSERT_EQ(r.status, kExitOk);
    for (const std::string& path : CommandPaths()) {
        // Only top-level commands are listed; each must start its own line, indented two spaces
        // and followed by a space.
        if (path.find(' ') != std::string::npos) continue;
        EXPECT_NE(r.out.find("\n  " + path + " "), std::string::npos) << path << "\n" << r.out;
    }
    // The options of the empty path are the program-wide ones.
    for (const std::string& option : OptionsOf(""))
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    const CliRun r = RunCli({"--version"});
    EXPECT_EQ(r.status, kExitOk);
    // The first line must be the program name and ORVA_PROJECT_VERSION.
    EXPECT_EQ(r.out.rfind(std::string("orva-cli ") + ORVA_PROJECT_VERSION + "\n", 0), 0u) << r.out;
}

TEST(CommandLine, UsageErrorsExitTwoWithOneLineAndTheUsage) {
    struct Case {
        std::vector<std::string> args;
        const char* says;   // in the first line
        const char* usage;  // the usage line names this command
    };
    // An empty "says" matches any first line; the search for the command name starts at the usage
    // line, so a match in the error line does not count.
    const std::vector<Case> cases = {
        {{},                                                                                 "",           "COMMAND"          },
        {{"frobnicate"},                                                                     "frobnicate", "COMMAND"          },
        {{"scope", "capture", "--ch1", "1", "--out", "a"},                                   "--type",     "scope capture"    },
        {{"scope", "show", "a.scp", "--colour"},                                             "--colour",   "scope show"       },
        {{"params", "read"},                                                                 "--out",      "params read"      },
        {{"db"},                                                                             "",           "db"               },
        {{"identify", "--json"},                                                             "--json",     "identify"         },
        {{"--station", "0", "identify"},                                                     "--station",  "COMMAND"          },
        {{"read-regs", "P2-08", "1", "2"},                                                   "2",          "read-regs"        },
        {{"monitor", "--count", "3", "--seconds", "2"},                                      "exclude",    "monitor"          },
        {{"dio", "force-do", "300"},                                                         "MASK",       "dio force-do"     },
        {{"gain", "autotune", "--turns", "1", "--freq", "2", "--time", "3", "--mode", "X1"},
         "--bw-index",                                                                                     "gain autotune"    },
        {{"lang", "add-language", "t.xlsx", "--source", "s.ini", "--out", "o.ini", "--languages",
          "3"},
         "--languages",                                                                                    "lang add-language"},
        {{"--json", "alarm", "lookup", "Q", "7"},                                            "SERIES",     "alarm lookup"     },
    };
    for (const Case& c : cases) {
        const CliRun r = RunCli(c.args);
        const std::string name = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, kExitUsage) << name << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << name << ": " << r.out;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first.rfind("orva-cli: ", 0), 0u) << name << ": " << r.err;
        EXPECT_NE(first.find(c.says), std::string::npos) << name << ": " << first;
        const size_t usage = r.err.find("\nusage: orva-cli [OPTIONS] ");
        ASSERT_NE(usage, std::string::npos) << name << ": " << r.err;
        EXPECT_NE(r.err.find(c.usage, usage), std::string::npos) << name << ": " << r.err;
    }
}

TEST(CommandLine, JsonFailureOfACommandWithoutItsOwnObject) {
    // scope export prints no object of its own: the runner answers in the common shape.
    const CliRun r = RunCli({"--json", "scope", "export", "/nonexistent/c.scp", "--txt", "/tmp/x"});
    // A failure is kExitFailed; with --json the runner prints one object line with ok false, the
    // command path, and an error naming the file.
    EXPECT_EQ(r.status, kExitFailed) << r.err;
    EXPECT_EQ(r.out.rfind("{\"ok\":false,\"command\":\"scope export\",\"error\":\"", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("/nonexistent/c.scp"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
}

TEST(CliProgress, LineShowsCountPercentAndTimeLeft) {
    using std::chrono::milliseconds;
    struct Case {
        int64_t done, total;
        milliseconds elapsed;
        const char* line;
    };
    const Case cases[] = {
        {0,   512, milliseconds(0),     "[..........]   0/512   0% --:-- left"},
        {256, 512, milliseconds(12000), "[#####.....] 256/512  50% 0:12 left" },
        {511, 512, milliseconds(5110),  "[#########.] 511/512  99% 0:01 left" },
        {512, 512, milliseconds(9000),  "[##########] 512/512 100% 0:00 left" },
        {900, 512, milliseconds(1000),  "[##########] 512/512 100% 0:00 left" },
        {1,   3,   milliseconds(61000), "[###.......] 1/3  33% 2:02 left"     },
        {-5,  0,   milliseconds(10),    "[..........] 0/1   0% --:-- left"    },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine(c.done, c.total, c.elapsed, 10), c.line) << c.done << "/" << c.total;
}

TEST(CliProgress, NothingWhenNotATerminal) {
    std::ostringstream quiet, shown;
    {
        // A stream that is not a terminal gets no progress output at all.
        Progress p(quiet, false);
        p.update(1, 10);
        p.update(10, 10);
    }
    EXPECT_TRUE(quiet.str().empty()) << quiet.str();
    {
        Progress p(shown, true);
        p.update(10, 10);
    }
    // Each update redraws from the line start with a carriage return.
    EXPECT_EQ(shown.str().rfind("\r[", 0), 0u) << shown.str();
    EXPECT_NE(shown.str().find("10/10 100%"), std::string::npos) << shown.str();
    // Cleared as it ends, so what follows starts on a clean line.
    EXPECT_EQ(shown.str().substr(shown.str().size() - 4), "\r\x1b[K");
}

}  // namespace
}  // namespace orva::cli
