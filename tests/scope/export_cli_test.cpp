// orva-cli scope export of a saved capture: spreadsheet, bitmap and PNG of the plot (with and
// without --view), drawn without a display; usage errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "base/DriveIdentity.h"
#include "base/State.h"
#include "scope/ScpFile.h"
#include "support/TempHome.h"

namespace orva {
namespace {

// Runs orva-cli through the shell with all output discarded. Returns its exit status, or -1 when
// the process did not exit normally.
int Cli(const std::string& args) {
    const std::string cmd =
        std::string(ORVA_BINARY_DIR) + "/src/cli/orva-cli " + args + " > /dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Returns up to n leading bytes; shorter, or empty, when the file is shorter or cannot be read.
std::string Head(const std::filesystem::path& p, size_t n) {
    std::ifstream in(p, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    return s.substr(0, static_cast<size_t>(in.gcount()));
}

// Width and height from a PNG's header chunk.
std::pair<int, int> PngSize(const std::filesystem::path& p) {
    // A PNG starts with an 8-byte signature, then a 4-byte length and the IHDR type, so width and
    // height are big-endian 32-bit values at offsets 16 and 20.
    const std::string h = Head(p, 24);
    // A missing or truncated file yields {0, 0}, so the size comparisons fail.
    if (h.size() < 24) return {0, 0};
    auto be = [&h](size_t at) {
        int v = 0;
        // For example, bytes 00 00 03 0C give 3 * 256 + 12 = 780.
        for (size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(h[at + i]);
        return v;
    };
    return {be(16), be(20)};
}

TEST(ScopeExportCli, WritesSpreadsheetBitmapAndPng) {
    test::TempHome home;
    ScpFileData d;
    d.nDevID = kIdentityOrvaB;
    d.nScopeType = kScopeBStandard;
    d.nScpSec = 1;
    ScpChannel c;
    c.nCh = 1;
    c.nIdx = 1;
    c.strFormat = "%10.0f";
    c.strName = "Speed";
    // A sawtooth from 0 to 19900 in steps of 100, repeating every 200 samples, with 3000 samples
    // in all.
    for (int i = 0; i < 3000; ++i) c.samples.push_back(static_cast<int16_t>((i % 200) * 100));
    d.channels.push_back(c);
    d.nDataNo = 3000;
    const std::string scp = home.path("cap.scp").string();
    ASSERT_TRUE(SaveScpFile(scp, d)) << ErrMsg.get();

    const auto xlsx = home.path("cap.xlsx"), bmp = home.path("cap.bmp"), png = home.path("cap.png"),
               part = home.path("part.png");
    EXPECT_EQ(Cli("scope export " + scp + " --xlsx " + xlsx.string()), 0);
    // The leading bytes identify the format: PK for the zip container of xlsx, BM for a bitmap,
    // and the PNG signature.
    EXPECT_EQ(Head(xlsx, 2), "PK");
    EXPECT_EQ(Cli("scope export " + scp + " --bmp " + bmp.string()), 0);
    EXPECT_EQ(Head(bmp, 2), "BM");
    EXPECT_EQ(Cli("scope export " + scp + " --png " + png.string()), 0);
    EXPECT_EQ(Head(png, 4), "\x89PNG");
    // --view 100:300 draws only that sample span; a file size differing from the full plot's shows
    // another picture was drawn.
    EXPECT_EQ(Cli("scope export " + scp + " --png " + part.string() + " --view 100:300"), 0);
    EXPECT_TRUE(std::filesystem::exists(part));
    EXPECT_NE(std::filesystem::file_size(part), std::filesystem::file_size(png));

    // The bitmap's size: 780 x 400 unless --size asks for another.
    EXPECT_EQ(PngSize(png), (std::pair{780, 400}));
    const auto big = home.path("big.png"), small = home.path("small.bmp");
    EXPECT_EQ(Cli("scope export " + scp + " --png " + big.string() + " --size 1900x1000"), 0);
    EXPECT_EQ(PngSize(big), (std::pair{1900, 1000}));
    EXPECT_EQ(Cli("scope export " + scp + " --bmp " + small.string() + " --size 240x140"), 0);
    EXPECT_EQ(Head(small, 2), "BM");
    // Each of these sizes is refused with exit code 2: a missing part, 239 or 139 just below the
    // accepted 240x140, width 7681, letters, three parts, or a negative value.
    for (const char* bad : {"1900", "1900x", "x1000", "239x140", "240x139", "7681x100", "ax b",
                            "1900x1000x2", "-5x100"})
        EXPECT_EQ(Cli("scope export " + scp + " --png " + big.string() + " --size '" + bad + "'"),
                  2)
            << bad;
    // --size is refused with a text output.
    EXPECT_EQ(Cli("scope export " + scp + " --txt a.txt --size 800x600"), 2);
    EXPECT_EQ(PngSize(big), (std::pair{1900, 1000}));  // a refused export leaves the file

    // Usage: one output, a view of START < END.
    EXPECT_EQ(Cli("scope export " + scp), 2);
    EXPECT_EQ(Cli("scope export " + scp + " --png a.png --bmp b.bmp"), 2);
    EXPECT_EQ(Cli("scope export " + scp + " --png a.png --view 30:10"), 2);
    // A missing file fails with the reader's text.
    EXPECT_EQ(Cli("scope export " + home.path("none.scp").string() + " --png a.png"), 1);
}

}  // namespace
}  // namespace orva
