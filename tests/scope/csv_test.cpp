// SPDX-License-Identifier: GPL-3.0-or-later
// The capture's CSV text: column names (quoted when they need it, numbered when two channels
// show the same variable), values as the cursor readout prints them, the time of each row for
// a streamed and for a polled capture, and the refusals (no samples, a failed write).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "base/State.h"
#include "scope/ScpCsv.h"
#include "support/TempHome.h"

namespace orva {
namespace {

struct Channels {
    std::array<CSCP_CHITEM, 3> ch;
    ViewData d;
};

// Three channels of a streamed capture of `count` samples (channel k holds (k + 1) x i).
void Fill(Channels& c, int type, int count, double sampleMs) {
    for (int k = 0; k < 3; ++k) {
        CSCP_CHITEM& ch = c.ch[static_cast<size_t>(k)];
        ASSERT_TRUE(ch.pDataQue->SetSize(64));
        for (int i = 0; i < count; ++i) ch.pDataQue->Put(static_cast<int16_t>((k + 1) * i));
    }
    c.d.scopeType = type;
    c.d.capacity = 64;
    c.d.sampleMs = sampleMs;
    c.d.ref = c.ch[0].pDataQue.get();
}

TEST(ScpCsv, NamesValuesAndTimes) {
    Channels c;
    Fill(c, kScopeBStandard, 3, 0.5);
    // Channel 1 is not used: no column.
    c.ch[1].bUsed = true;
    c.ch[1].strName = "Motor speed [rpm]";
    c.ch[1].dScale = 0.5;
    c.ch[1].strFormat = "%10.3f";
    c.ch[2].bUsed = true;
    c.ch[2].strName = "Torque, \"peak\" [%]";
    c.ch[2].strFormat = "%10.0f";
    EXPECT_EQ(ScpCsvExport(c.ch, c.d),
              "time_ms,Motor speed [rpm],\"Torque, \"\"peak\"\" [%]\"\r\n"
              "0,0.000,0\r\n"
              "0.5,1.000,3\r\n"
              "1,2.000,6\r\n");
}

TEST(ScpCsv, TwoChannelsOfOneVariableAreNumbered) {
    Channels c;
    Fill(c, kScopeBStandard, 1, 1);
    for (int k : {0, 2}) {
        c.ch[static_cast<size_t>(k)].bUsed = true;
        c.ch[static_cast<size_t>(k)].strName = "Speed [rpm]";
    }
    c.ch[1].bUsed = true;  // a channel without a name gets its number
    EXPECT_EQ(ScpCsvExport(c.ch, c.d),
              "time_ms,CH1 Speed [rpm],CH2,CH3 Speed [rpm]\r\n0,0,0,0\r\n");
}

// The polled capture: each time entry is the step to the next sample (as the cursor's time
// counts); the first row is 0.
TEST(ScpCsv, PolledCaptureTimesAreTheSumOfItsSteps) {
    Channels c;
    ASSERT_TRUE(c.ch[0].pDataQue->SetSize(4));
    const int16_t values[] = {10, 20, 30, 40, 50, 60};
    const float steps[] = {1.0f, 2.0f, 2.5f, 1.5f, 4.0f, 3.0f};
    c.ch[0].pDataQue->PutBlockTimed(values, steps, 6);  // wraps: 30, 40, 50, 60 stay
    c.ch[0].bUsed = true;
    c.ch[0].strName = "Speed";
    c.ch[0].strFormat = "%.0f";
    c.d.scopeType = kScopeAContinue;
    c.d.capacity = 4;
    c.d.ref = c.ch[0].pDataQue.get();
    EXPECT_EQ(ScpCsvExport(c.ch, c.d), "time_ms,Speed\r\n0,30\r\n2.5,40\r\n4,50\r\n8,60\r\n");
}

TEST(ScpCsv, RefusesAnEmptyCaptureAndAFailedWrite) {
    test::TempHome home;
    Channels c;
    Fill(c, kScopeBStandard, 0, 1);
    c.ch[0].bUsed = true;
    const auto file = home.path("empty.csv");
    EXPECT_FALSE(SaveScpCsv(file, c.ch, c.d));
    EXPECT_NE(ErrMsg.get().find("no samples"), std::string::npos) << ErrMsg.get();
    EXPECT_FALSE(std::filesystem::exists(file));

    c.ch[0].pDataQue->Put(5);
    // A folder where the file should go: the write fails and the folder stays.
    const auto folder = home.path("taken");
    std::filesystem::create_directories(folder / "inside");
    EXPECT_FALSE(SaveScpCsv(folder, c.ch, c.d));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
    EXPECT_EQ(ErrMsg.get().rfind("Save Scope Data as CSV Failed!", 0), 0u) << ErrMsg.get();
    EXPECT_TRUE(SaveScpCsv(home.path("one.csv"), c.ch, c.d)) << ErrMsg.get();
}

}  // namespace
}  // namespace orva
