/*
 * Checks that the PAR parameter-file writer and reader agree on byte layout, using hand-built
 * images of two older formats next to files from BuildParFile and Save_Parameter_File.
 * BuildParFile produces bytes, and CFileObj::FromBytes or the path constructor opens them into
 * HeadInf. Each part is then fetched on its own through ReadValues, ReadModelInfo and
 * ReadConfiguration. Every failure leaves its text in the shared ErrMsg, which the tests match
 * exactly, including the prefix with the file kind and the trailing "Form:" name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "params/FileObj.h"
#include "params/ParaFixtures.h"
#include "support/TempHome.h"

namespace orva {
namespace {

using test::Bytes;
using test::Conf;
using test::MakeSet;
using test::U16At;
using test::U32At;

// Model info with a comment, two file-name characters and two other fields set, so a round trip
// that drops or shifts bytes no longer compares equal.
MDL_INF SomeModel() {
    MDL_INF m;
    m.setComment("Line 3 press");
    m.KpdFileName[0] = 'A';
    m.KpdFileName[1] = '7';
    m.P5_00_J = 2;
    m.P5_01_Watt = 5;
    return m;
}

// An old-format file (code 0x231A, or 0x6730 with an older version): 128-byte main header,
// sub-header of the standard length, int16 values in configuration order.
std::string OldFile(uint16_t code, uint16_t version, const std::vector<int>& counts, int visible,
                    bool withConfig, uint16_t firstDefault = 1021) {
    const int n = static_cast<int>(counts.size());
    int s = 0;
    for (int c : counts) s += c;
    // The case table in the first test bears out Floor16 as rounding down to a multiple of 16: two
    // groups give 4*2+4=12, rounded to 0, so subLen is 144 and values start at 128+144=272.
    const int subLen = static_cast<int>(Floor16(4 * n + 4)) + 144;
    Bytes b;
    // Main header: file code, version, device id 0x30002 and zeros, 128 bytes in all.
    b.u16(code).u16(version).u32(0x30002).u16(0).zeros(118);
    // Offset 128 holds the configuration flag and offset 130 the sub-header length, which one test
    // overwrites. The 124 zeros bring the offset to 256.
    b.u16(withConfig ? 1 : 0).u16(static_cast<uint16_t>(subLen)).zeros(124);
    // Visible and hidden group counts at 256 and 258. The u32 group counts follow from 260.
    b.u16(static_cast<uint16_t>(visible)).u16(static_cast<uint16_t>(n - visible));
    for (int c : counts) b.u32(static_cast<uint32_t>(c));
    // Zero-fills the rest of the sub-header, so the values start exactly at 128+subLen, the offset
    // that ValuesOffset must report.
    b.zeros(static_cast<size_t>(128 + subLen) - b.size());
    // The first value is 1018, which the reader reports as the drive version of old files. The
    // rest are distinct non-zero numbers, so a misplaced value shows up.
    for (int i = 0; i < s; ++i) b.u16(static_cast<uint16_t>(i == 0 ? 1018 : 0xFFF0 + i));
    // Pads to 16 and adds a whole 16-byte block when already aligned: 8 values take 16 bytes and
    // get 16 more.
    b.zeros(static_cast<size_t>(16 - (2 * s) % 16));
    const auto m = SomeModel().toBytes();
    for (uint8_t x : m) b.u8(x);
    b.zeros(10);
    // Record k's default is firstDefault only for k==0, and the test expects it back as nCfgVer.
    // Numbers are spaced j*2 so that numbers are not mistaken for indices.
    if (withConfig) {
        int k = 0;
        for (int g = 0; g < n; ++g)
            for (int j = 0; j < counts[static_cast<size_t>(g)]; ++j, ++k)
                b.conf(Conf(100, 0, k == 0 ? firstDefault : static_cast<uint16_t>(k)), g, j * 2);
    }
    return b.str();
}

// A first-format file (code 0x2319): no main header.
std::string FirstFile(const std::vector<int>& counts, int visible, bool withConfig) {
    const int n = static_cast<int>(counts.size());
    Bytes b;
    // The first format has no main header: code, a zero word, visible and hidden counts, then the
    // u32 counts, so values start at 16 for two groups.
    b.u16(0x2319)
        .u16(0)
        .u16(static_cast<uint16_t>(visible))
        .u16(static_cast<uint16_t>(n - visible));
    for (int c : counts) b.u32(static_cast<uint32_t>(c));
    int s = 0;
    for (int c : counts) s += c;
    // The first value, 1007, is expected back as both the configuration and the drive version,
    // with or without configuration records.
    for (int i = 0; i < s; ++i) b.u16(static_cast<uint16_t>(i == 0 ? 1007 : 40 + i));
    const auto m = SomeModel().toBytes();
    for (uint8_t x : m) b.u8(x);
    // A single flag byte after the model info says whether Conf(9,0,3) records follow.
    b.u8(withConfig ? 1 : 0);
    if (withConfig)
        for (int g = 0; g < n; ++g)
            for (int j = 0; j < counts[static_cast<size_t>(g)]; ++j) b.conf(Conf(9, 0, 3), g, j);
    return b.str();
}

// Walks the current layout. Values start at 128+subLen, model info at subLen+144+Floor16(6*s), and
// the configuration 48 bytes after the model. The file ends after one 40-byte record per
// parameter.
TEST(ParFileWriter, SubHeaderLengthAndSectionOffsetsFollowTheGroupAndValueCounts) {
    test::TempHome home;
    struct Case {
        int groups, perGroup;
        int subLen, valuesAt;
    };
    // Each row is {groups, values per group, expected sub-header length, values offset}. 10
    // groups: 4*10+4=44, rounded down to 32, plus 144 gives 176, and 128+176=304.
    const Case cases[] = {
        {10, 1, 176, 304},
        {15, 1, 208, 336},
        {1,  8, 144, 272},
        {3,  5, 160, 288},
        {4,  2, 160, 288}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " groups of " << c.perGroup);
        const PARA_CLASS set =
            MakeSet(std::vector<int>(static_cast<size_t>(c.groups), c.perGroup), c.groups, 1023);
        const std::string f = BuildParFile(set, SomeModel(), "V3.2.16", false);
        const int64_t s = c.groups * c.perGroup;
        EXPECT_EQ(U16At(f, 130), c.subLen);
        const CFileObj obj = CFileObj::FromBytes(f, "x.par");
        ASSERT_TRUE(obj.bOpen) << ErrMsg.get();
        EXPECT_EQ(obj.ValuesOffset(), c.valuesAt);
        // First value: group 0, number 0, value 0.
        EXPECT_EQ(U16At(f, static_cast<size_t>(c.valuesAt)), 0);
        // Values are six bytes each, and the padding adds 16-(6s%16), so the model info lands at
        // 128+subLen+Floor16(6s)+16.
        const int64_t model = c.subLen + 144 + Floor16(6 * s);
        const int64_t config = Floor16(4 * c.groups + 4) + 16 + Floor16(6 * s) + 16 + 304;
        EXPECT_EQ(config, model + 48);
        EXPECT_EQ(static_cast<int64_t>(f.size()), config + 40 * s);
        EXPECT_EQ(f.substr(static_cast<size_t>(model), 12), "Line 3 press");
        // Config record 0 is P0-00's: MAX_V first, then group and number at its end.
        EXPECT_EQ(U16At(f, static_cast<size_t>(config)), 30000);
        // The last record's group sits 8 bytes before the file end, so it must equal the last
        // group index.
        EXPECT_EQ(U32At(f, static_cast<size_t>(config + 40 * s - 8)),
                  static_cast<uint32_t>(c.groups - 1));
        // Reserved bytes of the sub-header are zero up to the values.
        for (int64_t at = 260 + 4 * c.groups; at < c.valuesAt; ++at)
            ASSERT_EQ(f[static_cast<size_t>(at)], 0) << at;
    }
}

// Values take 6 bytes each after a 272-byte header for one group, and the pad is 16-(6n%16). 1
// value: 6 bytes, pad 10. 5 values: 30 bytes, pad 2. 8 values: 48 bytes, so a full 16.
TEST(ParFileWriter, ValuesArePaddedToSixteenWithAWholeBlockWhenAligned) {
    struct Case {
        int values, pad;
    };
    const Case cases[] = {
        {8,  16},
        {1,  10},
        {3,  14},
        {16, 16},
        {5,  2 }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        const PARA_CLASS set = MakeSet({c.values}, 1);
        const std::string f = BuildParFile(set, SomeModel(), "", false);
        const size_t valuesEnd = 272 + 6 * static_cast<size_t>(c.values);
        EXPECT_EQ(f.substr(valuesEnd, static_cast<size_t>(c.pad)),
                  std::string(static_cast<size_t>(c.pad), '\0'));
        // The model comment starts right after the pad, which proves the pad length exactly.
        EXPECT_EQ(f.substr(valuesEnd + static_cast<size_t>(c.pad), 4), "Line");
    }
}

TEST(ParFileWriter, VersionTextIsCutAndPaddedAndTheWizardWritesNone) {
    const PARA_CLASS set = MakeSet({2}, 1);
    struct Case {
        std::string text, stored;
    };
    // Version text is cut to 32 bytes or NUL-padded to 32. An empty text gives 32 NULs.
    const Case cases[] = {
        {std::string(40, 'v'), std::string(32, 'v')},
        {"V3.2.16 AB", "V3.2.16 AB" + std::string(22, '\0')},
        {"", std::string(32, '\0')},
    };
    for (const Case& c : cases) {
        const std::string f = BuildParFile(set, MDL_INF{}, c.text, false);
        EXPECT_EQ(U16At(f, 12), 1);
        EXPECT_EQ(U16At(f, 14), 0);
        EXPECT_EQ(f.substr(16, 32), c.stored);
        // Bytes 48 to 127 of the main header stay zero.
        EXPECT_EQ(f.substr(48, 80), std::string(80, '\0'));
    }
    // With the wizard flag the version text and the words at 12 and 14 are not written, so bytes
    // 12 to 127 are all zero.
    const std::string w = BuildParFile(set, MDL_INF{}, "ignored", true);
    EXPECT_EQ(w.substr(12, 116), std::string(116, '\0'));
    EXPECT_EQ(U16At(w, 128), 1);  // the configuration is always written
    // Everything from offset 128 matches a normal file, so the wizard flag and the version text
    // only change the main header.
    EXPECT_EQ(w.substr(128), BuildParFile(set, MDL_INF{}, "other", false).substr(128));
}

TEST(ParFile, CurrentFormatReadsBackEveryField) {
    test::TempHome home;
    PARA_CLASS set = MakeSet({3, 2, 1}, 2, 1055);
    set.DevInf.nDev2 = 4;
    set.nParaVer = 0x12345;
    // Both values become 0xFFFF, one under a signed attribute and one without. ReadValues returns
    // -1 for each, so raw is read as int16 whatever the attribute.
    set.pParAry[0][1].Conf.ATTR_708 |= kAttrSigned;
    set.pParAry[0][1].setRaw(0xFFFF);
    set.pParAry[1][0].setRaw(0xFFFF);
    const MDL_INF model = SomeModel();
    const auto path = home.path("SET.PAR");  // the extension test ignores case
    ASSERT_TRUE(Save_Parameter_File(path, set, model, "V3.2.16")) << ErrMsg.get();

    const CFileObj f(path);
    ASSERT_TRUE(f.bOpen) << ErrMsg.get();
    EXPECT_EQ(f.fileKind, "Parameter File of PAR Format");
    const FILE_HEAD_INF& h = f.HeadInf;
    EXPECT_EQ(h.fCode, 0x6730);
    EXPECT_EQ(h.fVer, 0x1002);
    EXPECT_EQ(h.nDevID, 0x30002u);
    EXPECT_EQ(h.nMachine, 4);
    EXPECT_EQ(h.nSubFlag, 1);
    EXPECT_EQ(h.nCfgVer, 1055);
    // nParaVer 0x12345 keeps only its low 16 bits in the header.
    EXPECT_EQ(h.nDrvVer, 0x2345);  // low 16 bits
    EXPECT_EQ(h.nVisibleGp, 2);
    EXPECT_EQ(h.nHiddenGp, 1);
    EXPECT_EQ(h.pGpCap, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(f.MainHeaderLength(), 128);
    // Three groups: 4*3+4=16, plus 144 gives 160.
    EXPECT_EQ(f.SubHeaderLength(), 160);

    std::vector<PAR_VALUE> values;
    ASSERT_TRUE(f.ReadValues(values)) << ErrMsg.get();
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[1].raw, -1);
    EXPECT_EQ(values[3].gp, 1);
    EXPECT_EQ(values[3].raw, -1);
    EXPECT_EQ(values[5].gp, 2);
    EXPECT_EQ(values[5].raw, 200);

    MDL_INF back;
    ASSERT_TRUE(f.ReadModelInfo(back));
    EXPECT_EQ(back, model);

    std::vector<PAR_CONF_REC> conf;
    ASSERT_TRUE(f.ReadConfiguration(conf)) << ErrMsg.get();
    ASSERT_EQ(conf.size(), 6u);
    EXPECT_EQ(conf[1].conf, set.pParAry[0][1].Conf);
    EXPECT_EQ(conf[4].gp, 1);
    EXPECT_EQ(conf[4].no, 1);

    // The wizard's file reads the same way.
    ASSERT_TRUE(SaveWizardParameterFile(home.path("w.par"), set, model));
    // The wizard's file opens with the same group counts.
    const CFileObj w(home.path("w.par"));
    ASSERT_TRUE(w.bOpen);
    EXPECT_EQ(w.HeadInf.pGpCap, h.pGpCap);
}

TEST(ParFile, OldFormatsReadValuesModelAndConfiguration) {
    struct Case {
        const char* name;
        std::string bytes;
        uint16_t cfgVer, drvVer;
        bool config;
        int64_t valuesAt;
    };
    // Expected values: configuration version, drive version, whether records exist, and values
    // offset. Old files without configuration report 0xFFFF as their configuration version, while
    // first-format files always report their first value.
    const Case cases[] = {
        {"231A with config", OldFile(0x231A, 0, {2, 3}, 1, true, 1021), 1021, 1018, true, 272},
        {"231A without", OldFile(0x231A, 0, {2, 3}, 1, false), 0xFFFF, 1018, false, 272},
        {"6730 v1001", OldFile(0x6730, 0x1001, {8}, 1, true, 1030), 1030, 1018, true, 272},
        {"6730 v1003", OldFile(0x6730, 0x1003, {1, 1, 1}, 3, false), 0xFFFF, 1018, false, 288},
        {"2319", FirstFile({2, 1}, 2, true), 1007, 1007, true, 16},
        {"2319 without", FirstFile({2, 1}, 1, false), 1007, 1007, false, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CFileObj f = CFileObj::FromBytes(c.bytes, "old.par");
        ASSERT_TRUE(f.bOpen) << ErrMsg.get();
        EXPECT_EQ(f.HeadInf.nCfgVer, c.cfgVer);
        EXPECT_EQ(f.HeadInf.nDrvVer, c.drvVer);
        EXPECT_EQ(f.ValuesOffset(), c.valuesAt);
        std::vector<PAR_VALUE> values;
        ASSERT_TRUE(f.ReadValues(values)) << ErrMsg.get();
        ASSERT_EQ(static_cast<int64_t>(values.size()), f.HeadInf.totalParams());
        // The first value doubles as the drive version in every old format, so it must come back
        // unchanged as raw.
        EXPECT_EQ(values[0].raw, static_cast<int16_t>(c.drvVer));
        EXPECT_EQ(values.back().gp, f.HeadInf.groups() - 1);  // configuration order
        MDL_INF m;
        ASSERT_TRUE(f.ReadModelInfo(m)) << ErrMsg.get();
        EXPECT_EQ(m, SomeModel());
        std::vector<PAR_CONF_REC> conf;
        // Without configuration records the read fails and names the missing Config Info in
        // ErrMsg.
        EXPECT_EQ(f.ReadConfiguration(conf), c.config) << ErrMsg.get();
        if (c.config) {
            EXPECT_EQ(static_cast<int64_t>(conf.size()), f.HeadInf.totalParams());
            EXPECT_EQ(conf.back().gp, f.HeadInf.groups() - 1);
        } else {
            EXPECT_EQ(ErrMsg.get(),
                      "Load Config from Parameter File Error !\n\n"
                      "This Parameter File contains NO Config Info !");
        }
    }
}

TEST(ParFile, RefusedNamesAndCodes) {
    test::TempHome home;
    const std::string good = BuildParFile(MakeSet({1}, 1), MDL_INF{}, "", false);
    struct Case {
        std::string name, bytes, error;
    };
    // .doc, .xls and .bin are refused by name even with valid PAR bytes. A .par is refused by how
    // far its bytes get: no code, a code with one byte where two are needed for the version, or an
    // unknown code.
    const Case cases[] = {
        {"a.doc", good, "Open Word File Failed!\nDon't support this file format!\nForm:a.doc"},
        {"a.xls", good, "Open Excel File Failed!\nDon't support this file format!\nForm:a.xls"},
        {"a.bin", good, "Open .bin Failed!\nDon't support this file format!\nForm:a.bin"},
        {"a.par", "",
         "Open Parameter File of PAR Format Failed!\nRead FILE CODE Failed !\nForm:a.par"},
        {"a.par", "\x30\x67\x02",
         "Open Parameter File of PAR Format Failed!\nRead File Version ID Read Failed "
         "!\nForm:a.par"},
        {"a.par", std::string("\x11\x11\x00\x00", 4),
         "Open Parameter File of PAR Format Failed!\nUnknown File Code\nForm:a.par"},
        {"a.scp", std::string("\x30\x66\x01\x10", 4),
         "Open Scope File of SCP Format Failed!\nUnknown File Code\nForm:a.scp"},
    };
    for (const Case& c : cases) {
        const CFileObj f = CFileObj::FromBytes(c.bytes, c.name);
        EXPECT_FALSE(f.bOpen) << c.name;
        EXPECT_EQ(ErrMsg.get(), c.error);
    }
    // A path that does not exist fails at open with an access message.
    const CFileObj missing(home.path("none.par"));
    EXPECT_FALSE(missing.bOpen);
    EXPECT_NE(ErrMsg.get().find("Can't access File"), std::string::npos);

    // A default-constructed object has no file; both length queries return 0, and reading model
    // info fails with the header text, both messages matched exactly.
    const CFileObj empty;
    EXPECT_EQ(empty.MainHeaderLength(), 0);
    EXPECT_EQ(ErrMsg.get(), "File not yet oepn!");
    EXPECT_EQ(empty.SubHeaderLength(), 0);
    MDL_INF m;
    EXPECT_FALSE(empty.ReadModelInfo(m));
    EXPECT_EQ(ErrMsg.get(), "File Header Not Init Ok!");
}

// Each image has a header count that is inconsistent with the file, and opening must fail with the
// matching cause inside the fixed PAR error text.
TEST(ParFile, LyingHeadersFailWithTheirText) {
    std::string negative = OldFile(0x231A, 0, {2, 3}, 1, true);
    // Sets the first group count at 260 to -1.
    negative[260] = '\xFF', negative[261] = '\xFF', negative[262] = '\xFF', negative[263] = '\xFF';
    std::string shortSub = OldFile(0x231A, 0, {2, 3}, 1, true);
    // Sub-header length 10, too short for even the group table that begins at offset 256.
    shortSub[130] = 10, shortSub[131] = 0;
    std::string manyGroups = BuildParFile(MakeSet({1}, 1), MDL_INF{}, "", false);
    // 65535 visible groups in a current-format file with one real group.
    manyGroups[256] = '\xFF', manyGroups[257] = '\xFF';
    std::string hugeCount = OldFile(0x231A, 0, {2}, 1, true);
    // One group of 0x7FFFFFFF values, far past the end. This old-format file fails while still
    // opening, with the config-version text.
    hugeCount[260] = '\xFF', hugeCount[261] = '\xFF', hugeCount[262] = '\xFF',
    hugeCount[263] = 0x7F;
    struct Case {
        const char* name;
        std::string bytes;
        std::string cause;
    };
    const Case cases[] = {
        {"negative count",                    negative,   "Group Cap[] Read error !"   },
        {"sub-header shorter than its table", shortSub,
         "Skip Group Cap[]'s reserved blank error !"                                   },
        {"65535 visible groups",              manyGroups, "Group Cap[] Read error !"   },
        {"count past the file",               hugeCount,  "Read Config. Ver of error !"},
    };
    for (const Case& c : cases) {
        const CFileObj f = CFileObj::FromBytes(c.bytes, "l.par");
        EXPECT_FALSE(f.bOpen) << c.name;
        EXPECT_EQ(ErrMsg.get(),
                  "Open Parameter File of PAR Format Failed!\nOpen Parameter File "
                  "Error! \n" +
                      c.cause + "\nForm:l.par")
            << c.name;
    }
    // A current-format header whose counts promise more values than the file holds opens,
    // but its values and configuration are refused.
    std::string promise = BuildParFile(MakeSet({2}, 1), MDL_INF{}, "", false);
    // Group 0's count becomes 0x1000 = 4096 instead of 2. The current format opens anyway, and
    // each section read checks the count on its own.
    promise[260] = '\x00', promise[261] = '\x10';
    const CFileObj f = CFileObj::FromBytes(promise, "p.par");
    ASSERT_TRUE(f.bOpen);
    std::vector<PAR_VALUE> v;
    EXPECT_FALSE(f.ReadValues(v));
    std::vector<PAR_CONF_REC> conf;
    EXPECT_FALSE(f.ReadConfiguration(conf));
    MDL_INF m;
    EXPECT_FALSE(f.ReadModelInfo(m));
}

TEST(ParFile, EveryTruncationFailsCleanly) {
    const std::string files[] = {
        BuildParFile(MakeSet({3, 2}, 1), SomeModel(), "V", false),
        OldFile(0x231A, 0, {2, 3}, 1, true),
        FirstFile({2, 1}, 2, true),
    };
    for (const std::string& full : files) {
        const CFileObj whole = CFileObj::FromBytes(full, "t.par");
        ASSERT_TRUE(whole.bOpen);
        std::vector<PAR_CONF_REC> conf;
        ASSERT_TRUE(whole.ReadConfiguration(conf));
        // Every prefix shorter than the whole file, byte by byte, for each of the three formats.
        for (size_t n = 0; n < full.size(); ++n) {
            const CFileObj f = CFileObj::FromBytes(full.substr(0, n), "t.par");
            std::vector<PAR_VALUE> v;
            MDL_INF m;
            // Cutting the file anywhere loses its configuration at least.
            const bool all =
                f.bOpen && f.ReadValues(v) && f.ReadModelInfo(m) && f.ReadConfiguration(conf);
            // Short-circuiting stops at the first failing step, and that step must leave a
            // non-empty ErrMsg.
            EXPECT_FALSE(all) << n;
            EXPECT_FALSE(ErrMsg.get().empty());
        }
    }
}

TEST(ParFile, SaveReplacesOnlyWhenComplete) {
    test::TempHome home;
    const PARA_CLASS set = MakeSet({2}, 1);
    // A directory already holds the target name, so the save cannot replace it.
    std::filesystem::create_directories(home.path("taken.par"));
    EXPECT_FALSE(Save_Parameter_File(home.path("taken.par"), set, MDL_INF{}, ""));
    // rfind with start 0 tests that the message begins with the save-failure prefix.
    EXPECT_EQ(ErrMsg.get().rfind("Save to Parameter File Failed !(*.par)\n\n", 0), 0u)
        << ErrMsg.get();
    EXPECT_TRUE(std::filesystem::is_directory(home.path("taken.par")));
    // No file whose name contains ".tmp." is left in the home directory after the failed save.
    for (const auto& e : std::filesystem::directory_iterator(home.dir()))
        EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

}  // namespace
}  // namespace orva
