// The list editor's decisions: cell texts, value entries, write-all marks, compare, keypad
// names, the model table, help topics and version list texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/IniFile.h"
#include "params/ParaFixtures.h"
#include "params/ParaListLogic.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"

namespace orva::test {
namespace {

// Puts the number of decimal places in the high byte of the word `Conf` takes, e.g. `Dec(1)` =
// 0x0100. With `Dec(1)` a stored 15 shows as "1.5".
constexpr uint16_t Dec(int d) {
    return static_cast<uint16_t>(d << 8);
}

// From the cases, `Conf` takes max, min and default in that order: `Conf(2000, 1, 100)` gives min
// "1", max "2000", default "100". Hex values print as "0x001A", while hex limits print with a
// blank after "0x". The signed bit turns the stored word 0xE890 (-6000) into "-6000". The no-range
// bit prints both limits as "*".
TEST(ParaListCells, NumberFormatsByKind) {
    struct Case {
        PARA_CONF conf;
        int32_t value;
        const char* valueText;
        const char* minText;
        const char* maxText;
        const char* defText;
    };
    const Case cases[] = {
        {Conf(2000, 1, 100), 150, "150", "1", "2000", "100"},
        {Conf(3000, 0, 10, Dec(1)), 15, "1.5", "0.0", "300.0", "1.0"},
        {Conf(2000, 0, 260, Dec(2)), 260, "2.60", "0.00", "20.00", "2.60"},
        {Conf(15, 0, 6, 0, kAttrHex), 0x1A, "0x001A", "0x 0000", "0x 000F", "0x 0006"},
        {Conf(6000, static_cast<uint16_t>(-6000), 100, kAttrSigned), -5, "-5", "-6000", "6000",
         "100"},
        // Without the signed bit the same word is a large unsigned number.
        {Conf(65535, 0xFFFF, 0xFFFF), 65535, "65535", "65535", "65535", "65535"},
        {Conf(100, 0, 5, kAttrNoRange), 5, "5", "*", "*", "5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatParaValue(c.conf, c.value), c.valueText);
        EXPECT_EQ(ParaMinCell(c.conf), c.minText);
        EXPECT_EQ(ParaMaxCell(c.conf), c.maxText);
        EXPECT_EQ(ParaDefaultCell(c.conf), c.defText);
    }
    EXPECT_EQ(ParaVersionHeader(1023), "V 1.023");
    EXPECT_EQ(ParaCodeCell(1, 5), "P1 - 05");
    // The tab caption ends in "XX" instead of a record number.
    EXPECT_EQ(ParaTabCaption(3), "  P 3 - XX  ");
    EXPECT_EQ(SavedStateText(""), "No Saved !");
    EXPECT_EQ(SavedStateText("/tmp/a.par"), "/tmp/a.par");
}

TEST(ParaListEntry, ParsesChecksAndRefusesWithTheTexts) {
    // `signedC` uses the same signed layout as the format cases, with default 0.
    const PARA_CONF plain = Conf(2000, 1, 100);
    const PARA_CONF oneDec = Conf(3000, 0, 10, Dec(1));
    const PARA_CONF hex = Conf(0x00FF, 0, 6, 0, kAttrHex);
    const PARA_CONF signedC = Conf(6000, static_cast<uint16_t>(-6000), 0, kAttrSigned);

    struct Case {
        const PARA_CONF* conf;
        const char* text;
        bool ok;
        int32_t value;
        std::string error;
    };
    const std::string kBad = "Input Error!";
    auto Max = [](const char* v) {
        return "Value Exceeds Min or Max Limit !\n\nMax Value is : " + std::string(v);
    };
    auto Min = [](const char* v) {
        return "Value Exceeds Min or Max Limit !\n\nMin Value is : " + std::string(v);
    };
    // Blanks around a number are accepted. A decimal point on a plain record, or any trailing
    // letter, is "Input Error!". Hex entries take an optional "0x" in either case, so "100" is
    // 0x100, above the 0xFF maximum. Note "2.26" with one decimal gives 23 here, while
    // `ScaledDecimal` below truncates "1.57" to 15.
    const Case cases[] = {
        {&plain,   "3000",   false, 0,     Max("2000")   },
        {&plain,   "0",      false, 0,     Min("1")      },
        {&plain,   " 2000 ", true,  2000,  ""            },
        {&plain,   "12a",    false, 0,     kBad          },
        {&plain,   "",       false, 0,     kBad          },
        {&plain,   "1.5",    false, 0,     kBad          },
        {&oneDec,  "1.5",    true,  15,    ""            },
        {&oneDec,  "2.26",   true,  23,    ""            },
        {&oneDec,  "300.1",  false, 0,     Max("300.0")  },
        {&oneDec,  "x",      false, 0,     kBad          },
        {&hex,     "1A",     true,  0x1A,  ""            },
        {&hex,     "0x1f",   true,  0x1F,  ""            },
        {&hex,     "100",    false, 0,     Max("0x 00FF")},
        {&hex,     "zz",     false, 0,     kBad          },
        {&signedC, "-6000",  true,  -6000, ""            },
        {&signedC, "-6001",  false, 0,     Min("-6000")  },
    };
    for (const Case& c : cases) {
        const ParaEntryResult r = CheckParaEntry(*c.conf, c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r.value, c.value) << c.text;
        }
        EXPECT_EQ(r.error, c.error) << c.text;
    }

    // The conversion dialog reads the editor's form: it proposes the default that way ("1.0"),
    // and Enter on the proposal must be accepted.
    const ParaEntryResult proposal =
        CheckCvtUserEntry(oneDec, FormatParaValue(oneDec, oneDec.defValue()));
    EXPECT_TRUE(proposal.ok) << proposal.error;
    EXPECT_EQ(proposal.value, oneDec.defValue());
    EXPECT_EQ(CheckCvtUserEntry(oneDec, "1.5").value, 15);
    EXPECT_EQ(CheckCvtUserEntry(oneDec, "x").error, "Input Error!");
    EXPECT_EQ(CheckCvtUserEntry(hex, FormatParaValue(hex, hex.defValue())).value, hex.defValue());
    EXPECT_EQ(CheckCvtUserEntry(plain, "2001").error,
              "Value Exceeds Max Limit !\n\nMax Value is 2000");
    EXPECT_EQ(CheckCvtUserEntry(plain, "0").error, "Value Exceeds Min Limit !\n\nMin Value is 1");
    EXPECT_EQ(CheckCvtUserEntry(hex, "ff").value, 255);
}

// Returns the text times 10^decimals as an integer, cutting off extra digits. "1.57" at one
// decimal is 15, and ".05" is 0. An empty string, "." alone, two points, exponents, an inner blank
// or a value past 15 digits give `nullopt`.
TEST(ParaListEntry, ScaledDecimalIsExactAndTruncates) {
    struct Case {
        const char* text;
        int decimals;
        std::optional<long long> value;
    };
    const Case cases[] = {
        {"1.57",             1, 15             },
        {"0.3",              1, 3              },
        {"0.3",              2, 30             },
        {"-1.57",            1, -15            },
        {"+2",               3, 2000           },
        {"12.",              1, 120            },
        {".05",              1, 0              },
        {"4.1",              0, 4              },
        {"999999999999999",  0, 999999999999999},
        {"9999999999999999", 0, std::nullopt   },
        {"",                 1, std::nullopt   },
        {".",                1, std::nullopt   },
        {"1.2.3",            1, std::nullopt   },
        {"1e2",              1, std::nullopt   },
        {"- 1",              1, std::nullopt   },
    };
    for (const Case& c : cases) EXPECT_EQ(ScaledDecimal(c.text, c.decimals), c.value) << c.text;
}

TEST(ParaListWrite, WriteAllSkipsReadOnlyAbsentAndExcluded) {
    // Two groups of four and two records; the marks below show one character per record.
    PARA_CLASS s = MakeSet({4, 2}, 2);
    s.pParAry[0][1].Conf.ATTR_708 |= kAttrReadOnly;
    s.pParAry[0][2].Conf.ATTR_708 |= kAttrNoWriteAll;
    s.pParAry[1][0].Conf.ATTR_708 |= kAttrAbsent;
    s.pParAry[0][1].bToWrite = 1;  // an edit mark on a read-only record does not survive
    // "*" means written by write-all and "/" means skipped. Read-only, no-write-all and absent
    // records are all skipped, and their `bToWrite` is cleared even when an edit had set it.
    const auto marks = MarkWriteAll(s);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(std::string(marks[0].begin(), marks[0].end()), "*//*");
    EXPECT_EQ(std::string(marks[1].begin(), marks[1].end()), "/*");
    EXPECT_EQ(s.pParAry[0][0].bToWrite, 1);
    EXPECT_EQ(s.pParAry[0][1].bToWrite, 0);
    EXPECT_EQ(s.pParAry[0][2].bToWrite, 0);
    EXPECT_EQ(s.pParAry[1][0].bToWrite, 0);

    // Only bit 0x0002 of the status word counts as servo on.
    EXPECT_TRUE(ServoIsOn(0x0002));
    EXPECT_FALSE(ServoIsOn(0x0001));
    // `DecodeCommParam` recovers which communication setting changed (1) and its new value (3)
    // from the packed word.
    const CommParamChange c = DecodeCommParam(PackGroup(1, 3));
    EXPECT_EQ(c.which, 1);
    EXPECT_EQ(c.value, 3);
    EXPECT_EQ(CommParamQuestion(),
              "Comm Parameter has been changed !\n\nChange PC setting for matching Drv ?");
}

TEST(ParaListCompare, MarksOtherValuesAndLogLines) {
    EXPECT_EQ(CompareMark(0), '#');
    EXPECT_EQ(CompareMark(1), '$');
    EXPECT_EQ(CompareMark(2), '@');
    // Record P1-37 has one decimal, default 10 and value 25; the drive copy holds 40.
    PARA_ITEM it = PARA_ITEM::FromConf(Conf(3000, 0, 10, Dec(1), 0, "GDR", "x", 25), 1, 37);
    PARA_ITEM drive = it;
    drive.setValue(40);
    // Only kind 1 takes the drive's value; kinds 0 and 2 give the record's default of 10. The log
    // line shows 25 and 40 with one decimal, each padded to the same width.
    EXPECT_EQ(CompareOther(0, it, drive), 10);
    EXPECT_EQ(CompareOther(1, it, drive), 40);
    EXPECT_EQ(CompareOther(2, it, drive), 10);
    EXPECT_EQ(CompareLogLine(it, 40), "P1 - 37 =      2.5 <==>      4.0");
    const std::string stop = CompareVersionStop(1023, 1025);
    EXPECT_EQ(stop,
              "Version of Workspace is NOT Equal to the Driver's !\n\nWorkspace is : 1023\n\n"
              "Driver    is : 1025\n\nConvert the Version before Comparing !");
}

TEST(ParaListKeypad, ExtendedNamesAndModelTable) {
    // An extended name must be exactly two characters.
    EXPECT_EQ(CheckExtendedName("A"), "Extended File Name Must be 2 characters!");
    EXPECT_EQ(CheckExtendedName("ABC"), "Extended File Name Must be 2 characters!");
    EXPECT_EQ(CheckExtendedName("A1"), "");
    // Zero-based block numbers become two-digit one-based names: 0 gives "01".
    EXPECT_EQ(KeypadBBlockName(0), "01");
    EXPECT_EQ(KeypadBBlockName(4), "05");

    // 10 is what lies outside the table: it is returned for (2, 3) and (1, 7), and its prefix is
    // "Unknown". `ModelJWattOf` maps an entry back, 8 to (2, 5) and 3 to (1, 3).
    EXPECT_EQ(ModelEntryOf(1, 2), 2);
    EXPECT_EQ(ModelEntryOf(2, 5), 8);
    EXPECT_EQ(ModelEntryOf(2, 3), 10);
    EXPECT_EQ(ModelEntryOf(1, 7), 10);
    EXPECT_EQ(ModelName(1, 2), "400 W L");
    EXPECT_EQ(ModelName(3, 1), "<Unknown>");
    int16_t j = 0, w = 0;
    ModelJWattOf(8, j, w);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(w, 5);
    ModelJWattOf(3, j, w);
    EXPECT_EQ(j, 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(ModelNamePrefix(3), "BL003-");
    EXPECT_EQ(ModelNamePrefix(8), "BM005-");
    EXPECT_EQ(ModelNamePrefix(10), "Unknown");
}

TEST(ParaListHelpAndVersions, TopicsAndListTexts) {
    // The last argument picks the help file (0 ENG, 1 CHT, 2 CHS), and the `DEV_INF` picks the
    // page prefix. An unrecognised `DEV_INF` falls back to "A_".
    EXPECT_EQ(ParaHelpTopic(DEV_INF{3, 2, 0, 1023}, 1, 5, 0),
              "ORVA_Soft_ENG.chm::/HTML/B_P1-05.htm");
    EXPECT_EQ(ParaHelpTopic(DEV_INF{3, 1, 1, 5012}, 2, 31, 1),
              "ORVA_Soft_CHT.chm::/HTML/AP_P2-31.htm");
    EXPECT_EQ(ParaHelpTopic(DEV_INF{3, 1, 4, 3210}, 0, 0, 2),
              "ORVA_Soft_CHS.chm::/HTML/AB_P0-00.htm");
    EXPECT_EQ(ParaHelpTopic(DEV_INF{9, 9, 0, 0}, 0, 0, 0), "ORVA_Soft_ENG.chm::/HTML/A_P0-00.htm");
    // A list text is the version with three decimals, padded to seven characters. Parsing drops
    // the point again: " 12.100" gives 12100, and an empty text gives no value.
    EXPECT_EQ(VersionListText(1023), "  1.023");
    EXPECT_EQ(VersionFromListText("  1.023"), 1023);
    EXPECT_EQ(VersionFromListText(" 12.100"), 12100);
    EXPECT_FALSE(VersionFromListText("").has_value());
    EXPECT_EQ(SeriesName(0x30002), "ORVA-B");
    EXPECT_EQ(SeriesName(0x30801), "Unknow Type");
}

}  // namespace
}  // namespace orva::test

namespace orva::test {
namespace {

// Each of the three languages (suffixes .0 to .2) must have texts in every section, message and
// caption the editor uses, in all three shipped .ini files.
TEST(ParaListTexts, ShippedInEveryLanguage) {
    const std::filesystem::path share = std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft";
    IniFile sys(share / "SysMessage.ini");
    IniFile msg(share / "Message.ini");
    IniFile cap(share / "Caption.ini");
    ASSERT_TRUE(sys.load());
    ASSERT_TRUE(msg.load());
    ASSERT_TRUE(cap.load());
    for (int lang = 0; lang < 3; ++lang) {
        const std::string l = "." + std::to_string(lang);
        for (const char* section : {"B_PARA", "A_PARA", "AB_PARA", "A_PARA_WIDING"})
            EXPECT_FALSE(sys.readString(section, "P1-05" + l, "").empty()) << section << l;
        for (int id : {2, 3, 28, 43, 46, 61, 100})
            EXPECT_FALSE(msg.readString("ParaList_F", std::to_string(id) + l, "").empty())
                << id << l;
        EXPECT_FALSE(cap.readString("ParaList_F", "Cap" + l, "").empty()) << l;
    }
    // The English texts are the built-in ones.
    EXPECT_EQ(msg.readString("ParaList_F", "46.0", ""), "Convert the Version before Comparing !");
    EXPECT_EQ(msg.readString("ParaList_F", "3.0", ""), "Change PC setting for matching Drv ?");
    EXPECT_EQ(sys.readString("B_PARA", "P1-00.0", ""), "Pulse input type");
    // Texts with significant blanks keep the built-in English.
    EXPECT_EQ(msg.readString("ParaList_F", "9.0", "none"), "none");
}

}  // namespace
}  // namespace orva::test
