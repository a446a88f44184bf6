// `orva-cli gain compute` in-process: the same numbers as the computation's table of cases,
// text and JSON, and the refusals with their exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "base/Paths.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "tools/gain_cases.h"

namespace orva::tools {
namespace {

namespace fs = std::filesystem;

// Turns a machine constant into its --machine value; any other value, kGainOrvaB included, gives
// "B".
const char* MachineName(int machine) {
    switch (machine) {
        case kGainOrvaA:
            return "A";
        case kGainOrvaAPlus:
            return "A+";
        case kGainOrvaAB:
            return "AB";
        default:
            return "B";
    }
}

class GainCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each process gets its own temporary folder, used for all three application paths, so
        // settings files land there.
        home = fs::temp_directory_path() / ("orva-gain-cli-" + std::to_string(::getpid()));
        fs::create_directories(home);
        SetPaths(AppPaths{home, home, home});
    }
    void TearDown() override {
        // Settings files are released before the paths are reset and the folder is removed.
        ReleaseSettingsFiles();
        SetPaths(AppPaths::fromEnvironment());
        fs::remove_all(home);
    }
    int Run(std::vector<std::string> args) {
        // Both streams are cleared so each run's output is read on its own.
        out.str({});
        err.str({});
        return cli::RunCommandLine(args, out, err);
    }
    static std::vector<std::string> Args(const test::GainCase& c) {
        std::vector<std::string> a = {"gain",       "compute", "--machine", MachineName(c.machine),
                                      "--bw",       c.bw,      "--j",       c.j,
                                      "--rigidity", c.r};
        // --motor is passed only for ORVA-A cases, as the row number.
        if (c.motorRow >= 0) {
            a.push_back("--motor");
            a.push_back(std::to_string(c.motorRow));
        }
        return a;
    }

    fs::path home;
    std::ostringstream out, err;
};

TEST_F(GainCliTest, JsonCarriesTheTableNumbers) {
    for (const auto& c : test::kGainCases) {
        if (c.machine == kGainOrvaAB) continue;  // reads its motor from a drive
        SCOPED_TRACE(c.label);
        auto args = Args(c);
        args.push_back("--json");
        ASSERT_EQ(Run(args), 0) << err.str();
        const std::string j = out.str();
        // The JSON is searched, not parsed. The "," or "}" after each number pins its end, so a
        // P2-00 of 157 cannot match inside 1570.
        auto has = [&](const std::string& field) {
            EXPECT_NE(j.find(field), std::string::npos) << field << " in " << j;
        };
        has("\"ok\":true");
        has("\"P2-00\":" + std::to_string(c.p2_00) + ",");
        has("\"P2-02\":" + std::to_string(c.p2_02) + ",");
        has("\"P2-04\":" + std::to_string(c.p2_04) + ",");
        has("\"P2-06\":" + std::to_string(c.p2_06) + ",");
        has("\"P2-25\":" + std::to_string(c.p2_25) + ",");
        has("\"P2-26\":" + std::to_string(c.p2_26) + ",");
        // A P1-37 of -1 in the table means not computed, and it appears as null.
        has("\"P1-37\":" + (c.p1_37 < 0 ? std::string("null") : std::to_string(c.p1_37)) + ",");
        has("\"RmaxShown\":" + std::to_string(c.rmaxShown) + "}");
    }
}

TEST_F(GainCliTest, TextShowsEveryGainWithLAndRmax) {
    // The motor may also be given by name; "400 W (L)" yields the numbers of the table's row-2
    // case.
    ASSERT_EQ(Run({"gain", "compute", "--machine", "A", "--motor", "400 W (L)", "--bw", "100",
                   "--j", "4", "--rigidity", "1"}),
              0)
        << err.str();
    // Text prints P1-37 as "----" when not computed, prints L and Rmax to four places, and gives
    // Rmax's truncated shown value.
    EXPECT_EQ(out.str(),
              "P2-00: 157\nP2-02: 5000\nP2-04: 3140\nP2-06: 100\nP2-25: 2\nP2-26: 73\n"
              "P1-37: ----\nL: 73.6100\nRmax: 381.9943 (shown as 381)\n");
}

// Entries refused by the range checks exit with 1 and the check's own text. Usage errors exit with
// 2 and an "orva-cli: gain" prefix.
TEST_F(GainCliTest, RefusalsAndUsage) {
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string errorStart;
    };
    const Row rows[] = {
        {{"gain", "compute", "--machine", "A", "--motor", "2", "--bw", "651", "--j", "4",
          "--rigidity", "1"},
         1, "651Data Can't be Greater than  650 !"                                        },
        {{"gain", "compute", "--machine", "B", "--bw", "100", "--j", "300.5", "--rigidity", "1"},
         1, "300.5Data Can't be Greater than  300 !"                                      },
        {{"gain", "compute", "--machine", "C", "--bw", "100", "--j", "4", "--rigidity", "1"},
         2, "orva-cli: gain compute: --machine"                                           },
        {{"gain", "compute", "--machine", "A", "--bw", "100", "--j", "4", "--rigidity", "1"},
         2, "orva-cli: gain compute: --motor is required"                                 },
        {{"gain", "compute", "--machine", "B", "--motor", "2", "--bw", "100", "--j", "4",
          "--rigidity", "1"},
         2, "orva-cli: gain compute: --motor is for ORVA-A only"                          },
        {{"gain", "compute", "--machine", "A", "--motor", "12", "--bw", "100", "--j", "4",
          "--rigidity", "1"},
         2, "orva-cli: gain compute: --motor:"                                            },
        {{"gain", "compute", "--machine", "B", "--bw", "100", "--j", "4"},
         2, "orva-cli: gain compute: --rigidity is required"                              },
        {{"gain", "tune"},
         2, "orva-cli: gain tune: the gain commands are compute, read, write and autotune"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.errorStart);
        EXPECT_EQ(Run(row.args), row.status);
        // rfind at position 0 is a starts-with test, so only the start of the error text is
        // pinned.
        EXPECT_EQ(err.str().rfind(row.errorStart, 0), 0u) << err.str();
    }
}

}  // namespace
}  // namespace orva::tools
