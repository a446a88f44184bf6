// The off-line gain computation: every machine type's branch, the load limit, truncation and
// the input checks with their messages.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Texts.h"
#include "tools/GainCompute.h"
#include "tools/GainDrive.h"
#include "tools/gain_cases.h"

namespace orva::tools {
namespace {

TEST(GainComputeTest, TableOfCases) {
    for (const auto& c : test::kGainCases) {
        SCOPED_TRACE(c.label);
        // The entry checks turn the three texts into numbers, and the computation then uses them
        // with the case's motor constants.
        const GainResult g =
            ComputeGains(c.machine, CheckGainEntries(c.machine, c.bw, c.j, c.r), test::MotorOf(c));
        EXPECT_EQ(g.p2_00, c.p2_00);
        EXPECT_EQ(g.p2_02, c.p2_02);
        EXPECT_EQ(g.p2_04, c.p2_04);
        EXPECT_EQ(g.p2_06, c.p2_06);
        EXPECT_EQ(g.p2_25, c.p2_25);
        EXPECT_EQ(g.p2_26, c.p2_26);
        EXPECT_EQ(g.p1_37, c.p1_37 < 0 ? std::nullopt : std::optional<int>(c.p1_37));
        // The tolerance on L is 0.01 up to L = 100 and 0.01 % beyond it. For example, it is 11.51
        // for the 115109.5 of "A 3000 W (M)".
        EXPECT_NEAR(g.load, c.load, 0.01 * std::max(1.0, c.load / 100));
        EXPECT_NEAR(g.rmax, c.rmax, 0.01);
        // rmaxShown truncates, so 381.99 shows as 381.
        EXPECT_EQ(g.rmaxShown(), c.rmaxShown);
    }
}

TEST(GainComputeTest, RefusesWithTheEntryChecksTexts) {
    struct Row {
        int machine;
        const char* bw;
        const char* j;
        const char* r;
        const char* message;
    };
    // Either step may throw, so both run inside the try, and the whole EntryError text is matched.
    // The range messages put the entry straight before "Data", with no space. A BW of 0 on ORVA-A
    // gives "Division by zero", and identities 4, 5 and -1 are refused as unsupported.
    const Row rows[] = {
        {kGainOrvaA,     "651",  "4",     "1",    "651Data Can't be Greater than  650 !"                  },
        {kGainOrvaA,     "100",  "200.5", "1",    "200.5Data Can't be Greater than  200 !"                },
        {kGainOrvaA,     "100",  "-1",    "1",    "-1Data Can't be Less than  0 !"                        },
        {kGainOrvaAPlus, "-5",   "4",     "1",    "-5Data Can't be Less than  0 !"                        },
        {kGainOrvaB,     "1001", "4",     "1",    "1001Data Can't be Greater than  1000 !"                },
        {kGainOrvaB,     "0",    "4",     "1",    "0Data Can't be Less than  1 !"                         },
        {kGainOrvaB,     "100",  "301",   "1",    "301Data Can't be Greater than  300 !"                  },
        {kGainOrvaA,     "10x",  "4",     "1",    "10x Not Correct Integer Number !"                      },
        {kGainOrvaA,     "100",  "four",  "1",    "four Not Correct Float Number !"                       },
        {kGainOrvaA,     "100",  "4",     "20.5", "20.5Data Can't be Greater than  20 !"                  },
        {kGainOrvaA,     "0",    "4",     "1",    "Division by zero"                                      },
        {4,              "100",  "4",     "1",    "This type of Device does NOT support Gain computation!"},
        {5,              "100",  "4",     "1",    "This type of Device does NOT support Gain computation!"},
        {-1,             "100",  "4",     "1",    "This type of Device does NOT support Gain computation!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.bw) + " " + row.j + " " + row.r);
        try {
            ComputeGains(row.machine, CheckGainEntries(row.machine, row.bw, row.j, row.r),
                         MotorTable()[2].k);
            // Reaching this line means nothing was refused.
            ADD_FAILURE() << "computed";
        } catch (const EntryError& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
    }
}

TEST(GainComputeTest, DriveMotorDataThatGivesNoLimitIsRefused) {
    // C = 0 would divide by zero; A ≥ 147.8 makes the limit negative.
    EXPECT_THROW(ComputeGains(kGainOrvaAB, {100, 4, 1}, MotorFromDrive(930, 340, 0)), EntryError);
    EXPECT_THROW(ComputeGains(kGainOrvaAB, {100, 4, 1}, MotorFromDrive(14781, 340, 400)),
                 EntryError);
    // 14780 is the largest P5-12 shown accepted; one more is refused.
    EXPECT_NO_THROW(ComputeGains(kGainOrvaAB, {100, 4, 1}, MotorFromDrive(14780, 340, 400)));
}

TEST(GainComputeTest, MotorListNamesAndDriveScaling) {
    // The list has 12 motors, from 100 W (L) first to 3000 W (M) last.
    ASSERT_EQ(MotorTable().size(), 12u);
    EXPECT_EQ(MotorTable()[0].name, "100 W (L)");
    EXPECT_EQ(MotorTable()[11].name, "3000 W (M)");
    // Drive values 4230, 43300 and 860 scale to exactly the constants of the 3000 W (M) row, so
    // the list and the drive data agree.
    const MotorConstants m = MotorFromDrive(4230, 43300, 860);
    EXPECT_FLOAT_EQ(m.a, MotorTable()[11].k.a);
    EXPECT_FLOAT_EQ(m.b, MotorTable()[11].k.b);
    EXPECT_FLOAT_EQ(m.c, MotorTable()[11].k.c);
}

// The constants each machine computes with, as the window and `orva-cli gain compute` take
// them (the ORVA-AB reads its drive: see the virtual-drive tests).
TEST(GainComputeTest, MotorConstantsForEachMachineOffLine) {
    struct Case {
        int machine;
        int row;
        MotorConstants want;
    };
    // ORVA-A takes the chosen row's constants, falling back to the first row for -1 or for a row
    // past the list. ORVA-A+ and ORVA-B ignore the row and get default constants.
    const Case cases[] = {
        {kGainOrvaA,     0,  MotorTable()[0].k },
        {kGainOrvaA,     11, MotorTable()[11].k},
        {kGainOrvaA,     -1, MotorTable()[0].k }, // no row chosen: the first
        {kGainOrvaA,     12, MotorTable()[0].k }, // beyond the list: the first
        {kGainOrvaAPlus, 5,  MotorConstants{}  },
        {kGainOrvaB,     5,  MotorConstants{}  },
    };
    for (const Case& c : cases) {
        std::string error;
        const auto got = MotorConstantsFor(c.machine, c.row, error);
        ASSERT_TRUE(got) << c.machine << " " << c.row << ": " << error;
        EXPECT_FLOAT_EQ(got->a, c.want.a) << c.machine << " " << c.row;
        EXPECT_FLOAT_EQ(got->b, c.want.b) << c.machine << " " << c.row;
        EXPECT_FLOAT_EQ(got->c, c.want.c) << c.machine << " " << c.row;
        // Success leaves error empty.
        EXPECT_TRUE(error.empty());
    }
}

}  // namespace
}  // namespace orva::tools
