// `orva-cli wizard apply` against the in-process virtual ORVA-B: a page changed and written
// changes exactly its registers (full parameter dumps before and after, read with
// `orva-cli params read`), and every refusal leaves the drive untouched.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliRun.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/FileObj.h"
#include "params/Parathread.h"
#include "support/TestLine.h"
#include "tools/ShippedTexts.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva::test {
namespace {

using Dump = std::map<std::pair<int, int>, int32_t>;

// Write frames in a --trace log to parameters of groups 0..6 other than P2-08 (the special
// function register that identification and the servo status read use).
int ParameterWrites(const std::string& trace) {
    // Scans each "TX :01" frame for station 1. The two characters after it are the function code
    // and the next four are the register address. Every function 10 frame counts. A function 06
    // frame counts only when its address sorts below "0700" and is not "0208". Fixed-width
    // uppercase hex sorts like its value: "0109" counts, "0208" is skipped, and "0A00" sorts above
    // "0700".
    int n = 0;
    for (size_t at = trace.find("TX :01"); at != std::string::npos;
         at = trace.find("TX :01", at + 1)) {
        const std::string function = trace.substr(at + 6, 2);
        const std::string address = trace.substr(at + 8, 4);
        if (function == "10" || (function == "06" && address != "0208" && address < "0700")) ++n;
    }
    return n;
}

// SetUp closes the shared port and allows a single retry, so a refused exchange fails at once.
// Every test then starts on a freshly attached ORVA-B.
class WizardCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gComm.ClosePort();
        gComm.SetRetryCount(1);
        Attach();
    }
    void TearDown() override { test::ReleaseTestLine(); }
    void Attach() {
        vdrive::DriveOptions o;
        o.family = "B";
        drive = test::PutDrive(o);
    }
    // Runs the command line in-process at station 1, with baud index 1 and protocol index 0. The
    // exit status is returned, and out and err hold only this run's text.
    int Run(std::vector<std::string> words) {
        out.str({});
        err.str({});
        std::vector<std::string> args = {"--station",        "1", "--baud-index", "1",
                                         "--protocol-index", "0"};
        args.insert(args.end(), words.begin(), words.end());
        return cli::RunCommandLine(args, out, err);
    }
    // Every parameter of the drive, read by `orva-cli params read`.
    Dump ReadDrive(const std::string& name) {
        const std::string file = (home.dir() / name).string();
        EXPECT_EQ(Run({"params", "read", "--out", file}), 0) << err.str();
        return ReadFile(file);
    }
    // Maps (group, number) to each raw value. A file that fails to open or read fails the test and
    // yields an empty map.
    static Dump ReadFile(const std::string& file) {
        CFileObj f{std::filesystem::path(file)};
        std::vector<PAR_VALUE> values;
        EXPECT_TRUE(f.bOpen && f.ReadValues(values)) << ErrMsg.get();
        Dump d;
        for (const PAR_VALUE& v : values) d[{v.gp, v.no}] = v.raw;
        return d;
    }
    // The drive's parameter groups 1 and 2 (every parameter the wizard edits) as it holds them.
    std::vector<uint16_t> Registers() const {
        std::vector<uint16_t> r;
        for (int g = 1; g <= 2; ++g)
            for (int no = 0; no < 100; ++no) r.push_back(drive->reg(ParaAddress(g, no)));
        return r;
    }

    ShippedTextsHome home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    std::ostringstream out, err;
};

TEST_F(WizardCliTest, WritingAPageChangesExactlyItsRegisters) {
    struct Row {
        int mode;
        std::vector<std::string> sets;
        Dump changed;  // besides P1-01 when the mode changes
    } rows[] = {
        {0, {"--set", "edP144=7", "--set", "DI1=2a"},                              {{{1, 44}, 7}, {{2, 10}, 102}}},
        {2,
         {"--set", "edSinS1=123", "--set", "speedFilter=1", "--set", "edP106=50"},
         {{{1, 9}, 123}, {{1, 6}, 50}}                                                                           },
    };
    for (const Row& r : rows) {
        // A fresh drive for each row, so the first row's write does not show up in the second
        // row's "before".
        Attach();
        const Dump before = ReadDrive("before.par");
        ASSERT_FALSE(before.empty());
        Dump expected = r.changed;
        const int32_t p101 = before.at({1, 1});
        // The mode sits in P1-01's last two decimal digits. For example, 105 with mode 2 is
        // expected to become 102, while a P1-01 already ending in the mode is expected to stay
        // unchanged.
        if (p101 % 100 != r.mode) expected[{1, 1}] = p101 / 100 * 100 + r.mode;
        // Every expected value must differ from the drive's current one; otherwise a missing write
        // would pass unnoticed.
        for (const auto& [key, value] : expected) ASSERT_NE(before.at(key), value) << r.mode;

        std::vector<std::string> words = {"wizard", "apply", "--mode", std::to_string(r.mode)};
        words.insert(words.end(), r.sets.begin(), r.sets.end());
        words.push_back("--to-drive");
        ASSERT_EQ(Run(words), 0) << err.str();
        EXPECT_NE(out.str().find("Write Parameters to Device OK !"), std::string::npos);

        const Dump after = ReadDrive("after.par");
        ASSERT_EQ(after.size(), before.size());
        // Every parameter must match its expected value if listed, or its old value if not. The
        // equal sizes checked above also rule out parameters gained or lost.
        for (const auto& [key, value] : after) {
            const auto e = expected.find(key);
            EXPECT_EQ(value, e == expected.end() ? before.at(key) : e->second)
                << "mode " << r.mode << " P" << key.first << "-" << key.second;
        }
    }
}

TEST_F(WizardCliTest, FromAFileToAFileLeavesTheDriveAlone) {
    const std::string from = (home.dir() / "from.par").string();
    const std::string to = (home.dir() / "to.par").string();
    const Dump before = ReadDrive("from.par");
    const auto registers = Registers();
    ASSERT_EQ(
        Run({"wizard", "apply", "--mode", "0", "--set", "edP144=9", "--from", from, "--out", to}),
        0)
        << err.str();
    Dump expected = before;
    expected[{1, 44}] = 9;
    EXPECT_EQ(ReadFile(to), expected);
    // Unchanged registers show that reading from one file and writing to another never touches the
    // drive.
    EXPECT_EQ(Registers(), registers);
}

TEST_F(WizardCliTest, RefusalsSendNothing) {
    struct Row {
        const char* what;
        std::vector<std::string> sets;
        bool servoOn;
        int status;
        const char* message;
    } rows[] = {
        {"empty shown field", {"--set", "edP144="},       false, 1, "P1-44: Input is Empty! \n"             },
        {"out of range",      {"--set", "edP144=999999"}, false, 1, "P1-44: Input Out of Range! \n"         },
        {"not a number",      {"--set", "edP145=1x"},     false, 1, "P1-45: Input Error! \n"                },
        {"servo on",          {"--set", "edP144=7"},      true,  1, "Servo is ON now! Please set Servo off!"},
        {"hidden field",      {"--set", "edP106=5"},      false, 2, "edP106: not shown in mode 0"           },
        {"unknown field",     {"--set", "edP999=5"},      false, 2, "edP999: no such field for this drive"  },
        {"no such DI row",    {"--set", "DI7=2a"},        false, 2, "DI7: no such field for this drive"     },
    };
    for (const Row& r : rows) {
        Attach();
        drive->setServoInput(r.servoOn);
        const auto registers = Registers();
        // --trace puts the frames on err, so ParameterWrites can check that no write frame was
        // sent. Status 1 marks a rejected value or a servo that is on; status 2 marks a field or
        // mode that the drive or mode does not offer.
        std::vector<std::string> words = {"--trace", "wizard", "apply", "--mode", "0"};
        words.insert(words.end(), r.sets.begin(), r.sets.end());
        words.push_back("--to-drive");
        EXPECT_EQ(Run(words), r.status) << r.what << "\n" << err.str();
        EXPECT_NE(err.str().find(r.message), std::string::npos) << r.what << "\n" << err.str();
        const auto after = Registers();
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], registers[i]) << r.what << " P" << 1 + i / 100 << "-" << i % 100;
        EXPECT_EQ(ParameterWrites(err.str()), 0) << r.what;
    }
    // A Pr mode is not offered for ORVA-B.
    EXPECT_EQ(Run({"wizard", "apply", "--mode", "8", "--to-drive"}), 2);
    EXPECT_NE(err.str().find("mode 8 is not offered"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace orva::test
