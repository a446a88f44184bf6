// `orva-cli scope metrics` in-process on a scope file holding a first-order step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/DriveIdentity.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "scope/ScpFile.h"

namespace orva::tools {
namespace {

namespace fs = std::filesystem;

// Each test gets a scope file with one channel (numbered 2) holding a first-order step, and runs
// the command line in-process against it.
class MetricsCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The directory name carries the process id, and all three application paths point at it,
        // so runs in separate processes keep their files apart.
        home = fs::temp_directory_path() / ("orva-metrics-cli-" + std::to_string(::getpid()));
        fs::create_directories(home);
        SetPaths(AppPaths{home, home, home});
        // An ORVA-B standard capture (0.5 ms a sample): 100 samples at rest, then a step of
        // 1000 counts (250 in the channel's units, scale 0.25) with a 20 ms time constant.
        ScpFileData d;
        d.fCode = kScpCode;
        d.fVer = kScpVersion;
        d.nDevID = kIdentityOrvaB;
        d.nScopeType = kScopeBStandard;
        d.nScpSec = 1;
        ScpChannel c;
        c.nCh = 2;
        c.nIdx = 1;
        c.dScale = 0.25;
        c.strFormat = "%8.2f";
        c.strName = "speed";
        for (int i = 0; i < 100; ++i) c.samples.push_back(0);
        // Sample i lies at i * 0.5 ms, so i = 40 is one time constant: 1000 * (1 - e^-1) rounds to
        // 632 counts. At i = 799 the curve is about 20 time constants in and has reached 1000.
        for (int i = 0; i < 800; ++i)
            c.samples.push_back(
                static_cast<int16_t>(std::lround(1000 * (1 - std::exp(-i * 0.5 / 20)))));
        // The sample count in the header is set from the channel's samples, 900 here.
        d.nDataNo = static_cast<uint32_t>(c.samples.size());
        d.channels.push_back(c);
        d.nChNo = 1;
        file = (home / "step.scp").string();
        ASSERT_TRUE(SaveScpFile(file, d)) << ErrMsg.get();
    }
    void TearDown() override {
        // Settings files are released before the paths are reset and the directory removed.
        ReleaseSettingsFiles();
        SetPaths(AppPaths::fromEnvironment());
        fs::remove_all(home);
    }
    int Run(std::vector<std::string> args) {
        out.str({});
        err.str({});
        return cli::RunCommandLine(args, out, err);
    }
    // The number after "name": in the output.
    double Field(const std::string& name) {
        const std::string s = out.str();
        const size_t at = s.find("\"" + name + "\":");
        EXPECT_NE(at, std::string::npos) << name << " in " << s;
        // The offset skips the opening quote, the name, the closing quote and the colon; std::stod
        // then reads the number that follows and stops at the next comma or brace.
        return at == std::string::npos ? NAN : std::stod(s.substr(at + name.size() + 3));
    }

    fs::path home;
    std::string file;
    std::ostringstream out, err;
};

TEST_F(MetricsCliTest, MeasuresTheMarkedStep) {
    // The target of 251 against a final value of 250 gives the steady-state error of 1 checked
    // below.
    ASSERT_EQ(Run({"scope", "metrics", file, "--channel", "2", "--from", "100", "--to", "900",
                   "--target", "251", "--json"}),
              0)
        << err.str();
    EXPECT_NEAR(Field("sampleMs"), 0.5, 1e-9);
    EXPECT_NEAR(Field("initial"), 0, 1e-9);
    EXPECT_NEAR(Field("final"), 250, 0.1);
    // tau ln 9 and tau ln 50 for tau = 20 ms; the counts are rounded, so allow a sample.
    EXPECT_NEAR(Field("riseMs"), 20 * std::log(9.0), 0.5);
    EXPECT_NEAR(Field("settlingMs"), 20 * std::log(50.0), 0.5);
    EXPECT_NEAR(Field("overshootPercent"), 0, 0.1);
    EXPECT_NEAR(Field("steadyStateError"), 1, 0.1);
}

TEST_F(MetricsCliTest, TextAndWhatCannotBeMeasured) {
    ASSERT_EQ(Run({"scope", "metrics", file, "--channel", "2", "--from", "100"}), 0) << err.str();
    // 20 * ln 9 is about 43.94 ms, so the text output starts with 43.
    EXPECT_NE(out.str().find("riseMs: 43."), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("steadyStateError"), std::string::npos) << "only with a target";
    // The resting part alone holds no step.
    EXPECT_EQ(Run({"scope", "metrics", file, "--channel", "2", "--to", "100"}), 1);
    EXPECT_EQ(err.str().rfind("No step to measure in samples 0..99 of channel 2", 0), 0u)
        << err.str();
    // Only channel 2 was saved, so channel 1 has no samples.
    EXPECT_EQ(Run({"scope", "metrics", file, "--channel", "1"}), 1);
    EXPECT_EQ(err.str(), "The file holds no samples of channel 1\n");
    // Sample 900 is past the last index, 899, and the call is refused with exit status 2, as is a
    // target that is not a number.
    EXPECT_EQ(Run({"scope", "metrics", file, "--channel", "2", "--from", "900"}), 2);
    EXPECT_EQ(Run({"scope", "metrics", file, "--channel", "2", "--target", "x"}), 2);
    EXPECT_EQ(Run({"scope", "metrics", (home / "none.scp").string(), "--channel", "2"}), 1);
}

}  // namespace
}  // namespace orva::tools
