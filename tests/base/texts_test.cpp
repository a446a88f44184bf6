/*
 * Tests the language lookups in Message.ini, SysMessage.ini and Caption.ini, the choice of
 * description section for drive parameters, where debug log lines go, and the checks on typed
 * integer and real entries. Keys end in the language index held by nLangSW, and any missing file,
 * section or key gives the caller's default text. Entry checks throw EntryError whose text is the
 * report shown to the user.
 */
#include "base/Texts.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace orva {
namespace {

TEST(Texts, EveryLookupFallsBackToItsDefaultWithoutFiles) {
    test::TempHome home;
    ASSERT_TRUE(home.open());
    nLangSW = 1;
    EXPECT_EQ(MsgText("Main_F", 1, "Program already Run !"), "Program already Run !");
    EXPECT_EQ(SysText(1, "Scope is Running!"), "Scope is Running!");
    EXPECT_EQ(SysSectionText("Other", 3, "d"), "d");
    EXPECT_EQ(CaptionText("Setting_F", 4, "c"), "c");
    EXPECT_EQ(CaptionByName("Setting_F", "bbOK", "OK"), "OK");
    EXPECT_EQ(ParaDescription(0x30002, 0, 1, 1, "desc"), "desc");
}

TEST(Texts, KeysCarryTheLanguageIndex) {
    test::TempHome home;
    // Keys are "<number>.<language>", so with nLangSW = 2 the lookup of 1 reads key 1.2.
    home.write("Message.ini", "[Main_F]\n1.0=eng\n1.2=简体\n[CORVA_COMM]\n7.1=無回應\n");
    home.write("SysMessage.ini", "[Global value]\n1.2=示波器运行中\n");
    home.write("Caption.ini",
               "[Setting_F]\nCap.1=通訊設定\nbbOK.Cap.1=確定\nrdgpLang0.Cap.1=英文\n5.1=五\n");
    ASSERT_TRUE(home.open());
    nLangSW = 2;
    EXPECT_EQ(MsgText("Main_F", 1, "x"), "简体");
    EXPECT_EQ(MsgText("main_f", 3, "x"), "x");
    EXPECT_EQ(SysText(1, "x"), "示波器运行中");
    nLangSW = 1;
    EXPECT_EQ(MsgText("CORVA_COMM", 7, "Comm port no response !"), "無回應");
    // The name Cap reads the form's own key Cap.<language>, while other names read
    // <name>.Cap.<language>.
    EXPECT_EQ(CaptionByName("Setting_F", "Cap", "Setting"), "通訊設定");
    EXPECT_EQ(CaptionByName("Setting_F", "bbOK", "OK"), "確定");
    EXPECT_EQ(CaptionByName("Setting_F", "rdgpLang0", "English"), "英文");
    EXPECT_EQ(CaptionText("Setting_F", 5, "5"), "五");
    nLangSW = 0;
    // No .0 keys exist, so language 0 falls back to the given default.
    EXPECT_EQ(CaptionByName("Setting_F", "bbOK", "OK"), "OK");
}

// For identity 0x30001 the section depends on sub type, group and number together: group 1 number
// 57 is AB_PARA under sub type 0 but A_PARA_WIDING under 2, and number 31 is AB_PARA only in
// groups 1 and 2 of sub type 4. 0x30002 uses B_PARA and both 0x308xx identities get no section.
TEST(Texts, DescriptionSectionByIdentitySubTypeAndParameter) {
    struct Case {
        int32_t identity;
        int subType, group, number;
        const char* section;
    } cases[] = {
        {0x30001, 0, 1, 57, "AB_PARA"      },
        {0x30001, 0, 1, 58, "AB_PARA"      },
        {0x30001, 1, 4, 25, "AB_PARA"      },
        {0x30001, 2, 1, 57, "A_PARA_WIDING"},
        {0x30001, 2, 0, 0,  "A_PARA_WIDING"},
        {0x30001, 4, 1, 31, "AB_PARA"      },
        {0x30001, 4, 2, 31, "AB_PARA"      },
        {0x30001, 0, 1, 31, "A_PARA"       },
        {0x30001, 4, 3, 31, "A_PARA"       },
        {0x30001, 1, 1, 1,  "A_PARA"       },
        {0x30002, 2, 1, 57, "B_PARA"       },
        {0x30800, 0, 1, 1,  ""             },
        {0x30801, 0, 1, 1,  ""             },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParaDescriptionSection(c.identity, c.subType, c.group, c.number), c.section)
            << std::hex << c.identity << " sub " << c.subType << " P" << c.group << "-" << c.number;
}

TEST(Texts, DescriptionKeyAndUnknownIdentity) {
    test::TempHome home;
    // Description keys are P<group>-<two-digit number>.<language>, so number 5 reads P1-05.1.
    home.write("SysMessage.ini", "[AB_PARA]\nP1-57.0=Torque limit\n[B_PARA]\nP1-05.1=速度\n");
    ASSERT_TRUE(home.open());
    EXPECT_EQ(ParaDescription(0x30001, 0, 1, 57, "?"), "Torque limit");
    nLangSW = 1;
    EXPECT_EQ(ParaDescription(0x30002, 0, 1, 5, "?"), "速度");
    // An identity with no section returns empty text, not the given default.
    EXPECT_EQ(ParaDescription(0x30800, 0, 1, 5, "?"), "");
}

TEST(DebugLog, WritesDateSectionTimeKeyAtOnceAndReplacesWithinASecond) {
    test::TempHome home;
    ASSERT_TRUE(home.open());
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from zero, which is what the section name in the
    // expected text reflects.
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 13;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    // -1 lets mktime decide daylight saving, so the local time reads back as the fields set.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    DebugLogAt("first", t);
    EXPECT_EQ(home.read("LOG.ini"), "[2026-12-13]\r\n09:05:07=first\r\n");
    DebugLogAt("second", t);
    DebugLogAt("third", t + 1);
    // A second line within the same second replaces that key's value, and the next second adds a
    // new key under the same date section.
    EXPECT_EQ(home.read("LOG.ini"), "[2026-12-13]\r\n09:05:07=second\r\n09:05:08=third\r\n");
}

TEST(DebugLog, GoesToThePanelWhileOneIsShown) {
    test::TempHome home;
    ASSERT_TRUE(home.open());
    std::vector<std::string> lines;
    // While a sink is set, DebugLog hands lines to it and creates no LOG.ini; clearing it sends
    // lines to the file again.
    SetDebugSink([&](const std::string& s) { lines.push_back(s); });
    DebugLog("to panel");
    SetDebugSink(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"to panel"});
    EXPECT_FALSE(std::filesystem::exists(home.path("LOG.ini")));
    DebugLog("to file");
    EXPECT_NE(home.read("LOG.ini").find("=to file\r\n"), std::string::npos);
}

TEST(EntryChecks, IntegerTextsAndInclusiveBounds) {
    test::TempHome home;
    ASSERT_TRUE(home.open());
    // Spaces around the number and a leading plus are accepted, and both bounds are inclusive:
    // 2000 and -5 pass.
    EXPECT_EQ(CheckIntText(" 2000 ", 2000, -5), 2000);
    EXPECT_EQ(CheckIntText("-5", 2000, -5), -5);
    EXPECT_EQ(CheckIntText("+7", 2000, -5), 7);
    struct Bad {
        const char* text;
        const char* what;
    } bad[] = {
        {"3000",        "3000Data Can't be Greater than  2000 !"  },
        {"-6",          "-6Data Can't be Less than  -5 !"         },
        {"1.5",         "1.5 Not Correct Integer Number !"        },
        {"abc",         "abc Not Correct Integer Number !"        },
        {"",            " Not Correct Integer Number !"           },
        {"99999999999", "99999999999 Not Correct Integer Number !"},
    };
    for (const Bad& b : bad) {
        // Reset each round so that any write to ErrMsg by the check shows.
        ErrMsg = "before";
        try {
            CheckIntText(b.text, 2000, -5);
            ADD_FAILURE() << b.text << " accepted";
        } catch (const EntryError& e) {
            EXPECT_EQ(std::string(e.what()), b.what);
        }
        // Only a text that is no number leaves its report in ErrMsg.
        const bool notNumber = std::string(b.what).find("Not Correct") != std::string::npos;
        EXPECT_EQ(ErrMsg.get(), notNumber ? b.what : "before") << b.text;
    }
}

TEST(EntryChecks, RealTextsPrintBoundsInTheDefaultForm) {
    test::TempHome home;
    home.write("Message.ini", "[My_Str]\n0.1=不可大於\n");
    ASSERT_TRUE(home.open());
    EXPECT_DOUBLE_EQ(CheckFloatText("1.5", 2.5, 0.1), 1.5);
    EXPECT_DOUBLE_EQ(CheckFloatText("2.5", 2.5, 0.1), 2.5);
    const auto what = [](const char* text, double max, double min) {
        try {
            CheckFloatText(text, max, min);
        } catch (const EntryError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(what("3", 2.5, 0.1), "3Data Can't be Greater than  2.5 !");
    EXPECT_EQ(what("0.05", 2.5, 0.1), "0.05Data Can't be Less than  0.1 !");
    // Bounds are printed through FloatToText, hence 1E20 rather than a fixed-point form.
    EXPECT_EQ(what("1e30", 1e20, 0), "1e30Data Can't be Greater than  1E20 !");
    EXPECT_EQ(what("1,5", 2.5, 0.1), "1,5 Not Correct Float Number !");
    EXPECT_EQ(what("nan", 2.5, 0.1), "nan Not Correct Float Number !");
    EXPECT_EQ(ErrMsg.get(), "nan Not Correct Float Number !");
    nLangSW = 1;
    // With language 1, My_Str key 0.1 replaces the English phrase and only one space comes before
    // the bound.
    EXPECT_EQ(what("3", 2.5, 0.1), "3不可大於 2.5 !");
}

TEST(EntryChecks, FloatToTextMatchesTheDefaultConversion) {
    // Whole values lose their decimal point, and exponents are upper-case with no plus sign or
    // leading zeros, as in 1.5E-7.
    EXPECT_EQ(FloatToText(2000), "2000");
    EXPECT_EQ(FloatToText(0.1), "0.1");
    EXPECT_EQ(FloatToText(-3276.8), "-3276.8");
    EXPECT_EQ(FloatToText(1.5e-7), "1.5E-7");
    EXPECT_EQ(FloatToText(1e20), "1E20");
}

}  // namespace
}  // namespace orva
