// The spreadsheet export read back by openpyxl: sheet names, and every cell of the layout
// (header mirror, channel records at their channel's rows, samples 16 to a row, type-1 time
// entries below them), all as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/State.h"
#include "scope/ScpExcel.h"
#include "support/TempHome.h"

namespace orva {
namespace {

// Runs `command` through the shell and returns everything it printed to standard output, or ""
// when the pipe cannot be opened. The unique_ptr with pclose closes the pipe on every return, and
// the command's exit status is discarded.
std::string RunCommand(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    return out;
}

// A two-channel capture: channel 2 holds samples 0..19 and channel 3 holds -1..-20, and every time
// entry is 10.0f. nDataNo (20) and nChNo (2) agree with the channels' contents.
ScpFileData Capture() {
    ScpFileData d;
    d.nDevID = 0x00030001;
    d.nMachine = 2;
    d.nSubFlag = 0;
    d.nTrigType = 1;
    d.nTrigLevel = 300;
    d.nCatchFreq = 8;
    d.nCatchPoints = 512;
    d.nScpSec = 1;
    d.nScopeType = 1;
    d.note = "bench run";
    for (uint16_t n : {2, 3}) {
        ScpChannel c;
        c.nCh = n;
        c.nIdx = n == 2 ? 5 : 0x1A;
        c.dScale = n == 2 ? 0.5 : 1.0;
        c.strFormat = "%10.1f";
        c.strName = n == 2 ? "Speed" : "Torque";
        for (int k = 0; k < 20; ++k) {
            // Channel 3 gets negative samples so the export's sign handling is seen: k = 0 gives
            // -1 and k = 19 gives -20.
            c.samples.push_back(static_cast<int16_t>(n == 2 ? k : -k - 1));
            c.times.push_back(10.0f);
        }
        d.channels.push_back(c);
    }
    d.nDataNo = 20;
    d.nChNo = 2;
    return d;
}

TEST(ScopeExcel, OpenpyxlReadsTheLayoutCellByCell) {
    test::TempHome home;
    const auto path = home.dir() / "capture.xlsx";
    // On failure, the reason the save gave is printed.
    ASSERT_TRUE(SaveScpExcel(path, Capture())) << ErrMsg.get();
    // Standard error is merged into the dump, so a failing script's message shows in the assertion
    // output below.
    const std::string dump =
        RunCommand("/usr/bin/python3 '" XLSX_DUMP_SCRIPT "' '" + path.string() + "' 2>&1");
    std::map<std::string, std::string> cells;
    std::string sheets;
    size_t at = 0;
    // Each line is either the "sheets" line or one cell. The last line may lack '\n': then find
    // gives npos, substr takes the rest, and `at` jumps to the end.
    while (at < dump.size()) {
        const size_t end = dump.find('\n', at);
        const std::string line = dump.substr(at, end - at);
        at = end == std::string::npos ? dump.size() : end + 1;
        // rfind at position 0 is a prefix test; substr(7) drops "sheets\t".
        if (line.rfind("sheets\t", 0) == 0) {
            sheets = line.substr(7);
            continue;
        }
        // The split is at the last tab, so the key keeps sheet, row and column tab-separated,
        // exactly as the `want` keys are written.
        const size_t tab = line.rfind('\t');
        cells[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // The header sheet comes first, then one sheet per channel in channel order.
    ASSERT_EQ(sheets, "Scp Header Information\tChannel2\tChannel3") << dump;
    const std::map<std::string, std::string> want = {
        {"Scp Header Information\t1\t1",  "s:0x6660"    },
        {"Scp Header Information\t1\t2",  "s:0x1001"    },
        {"Scp Header Information\t1\t3",  "s:0x00030001"},
        {"Scp Header Information\t1\t4",  "s:0x00000002"},
        {"Scp Header Information\t9\t1",  "s:0x0000"    },
        // 144 + 16 * floor(11 / 16) + 2 * (48 + 16 * 0 + 16 * 0)
        {"Scp Header Information\t9\t2",  "s:0x00F0"    },
        {"Scp Header Information\t9\t3",  "s:0x0002"    },
        {"Scp Header Information\t9\t4",  "s:0x0001"    },
        {"Scp Header Information\t9\t5",  "s:0x0000012C"},
        {"Scp Header Information\t9\t6",  "s:0x00000014"},
        {"Scp Header Information\t10\t1", "s:0x0008"    },
        {"Scp Header Information\t10\t2", "s:0x0200"    },
        {"Scp Header Information\t10\t3", "s:0x0001"    },
        {"Scp Header Information\t10\t4", "s:0x0001"    },
        {"Scp Header Information\t17\t1", "s:0x0009"    },
        {"Scp Header Information\t17\t2", "s:bench run" },
        // Channel 2 at rows 23..25, channel 3 at rows 27..29.
        {"Scp Header Information\t23\t1", "s:0x0002"    },
        {"Scp Header Information\t23\t2", "s:0x0005"    },
        {"Scp Header Information\t23\t3", "s:0x00000000"},
        {"Scp Header Information\t23\t4", "s:0.500000"  },
        {"Scp Header Information\t24\t1", "s:0x0006"    },
        {"Scp Header Information\t24\t2", "s:%10.1f"    },
        {"Scp Header Information\t25\t1", "s:0x0005"    },
        {"Scp Header Information\t25\t2", "s:Speed"     },
        {"Scp Header Information\t27\t1", "s:0x0003"    },
        {"Scp Header Information\t27\t2", "s:0x001A"    },
        {"Scp Header Information\t27\t3", "s:0x00000000"},
        {"Scp Header Information\t27\t4", "s:1.000000"  },
        {"Scp Header Information\t28\t1", "s:0x0006"    },
        {"Scp Header Information\t28\t2", "s:%10.1f"    },
        {"Scp Header Information\t29\t1", "s:0x0006"    },
        {"Scp Header Information\t29\t2", "s:Torque"    },
    };
    // operator[] turns a missing cell into "" so it fails with its key, but it also inserts that
    // key, which only adds to the size check at the end once a test has already failed.
    for (const auto& [cell, text] : want) EXPECT_EQ(cells[cell], text) << cell;
    // Samples 16 to a row; negative ones as 32-bit two's complement.
    EXPECT_EQ(cells["Channel2\t1\t1"], "s:0x0000");
    // Row 1 holds samples 0..15, so column 16 is sample 15; row 2 column 4 is sample 19 (0x13).
    EXPECT_EQ(cells["Channel2\t1\t16"], "s:0x000F");
    EXPECT_EQ(cells["Channel2\t2\t4"], "s:0x0013");
    // Sample 0 of channel 3 is -1.
    EXPECT_EQ(cells["Channel3\t1\t1"], "s:0xFFFFFFFF");
    // Sample 19 is -20, which is 0xFFFFFFEC.
    EXPECT_EQ(cells["Channel3\t2\t4"], "s:0xFFFFFFEC");
    // Time entries (10.0f = 0x41200000) from row 20 / 16 + 11 = 12.
    EXPECT_EQ(cells["Channel2\t12\t1"], "s:0x41200000");
    // Row 12 takes time entries 1..16, so row 13 ends at column 4 with entry 20.
    EXPECT_EQ(cells["Channel2\t13\t4"], "s:0x41200000");
    // There is no 21st time entry.
    EXPECT_EQ(cells.count("Channel2\t13\t5"), 0u);
    // The rows between the samples (rows 1..2) and the times stay empty.
    EXPECT_EQ(cells.count("Channel2\t11\t1"), 0u);
    // Nothing else: header cells + 2 x (20 samples + 20 times).
    EXPECT_EQ(cells.size(), want.size() + 80u);
}

// Saving into a folder that does not exist must fail.
TEST(ScopeExcel, AFailedSaveSaysWhyAndLeavesNothing) {
    test::TempHome home;
    const auto path = home.dir() / "missing" / "capture.xlsx";
    EXPECT_FALSE(SaveScpExcel(path, Capture()));
    // Only the fixed prefix of the message is pinned; the reason after it is not.
    EXPECT_EQ(ErrMsg.get().rfind("Save Scope Data as Excel File Failed!\n\n", 0), 0u);
    // The failed save must not have created the missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(home.dir() / "missing"));
}

}  // namespace
}  // namespace orva
