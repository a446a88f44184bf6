// The section rules of the alarm texts, the ORVA-B reset rule and the motor data sheet choice.
#include <gtest/gtest.h>

#include "link/DriveNames.h"
#include "support/TempHome.h"
#include "tools/Alarm.h"
#include "tools/Sysinf.h"

namespace orva {
namespace {

// Each row gives a series, the code exactly as typed, and the section name expected. The prefix
// depends on the code as well as the series. Under A+, "24", "4" and "25" take AP_ALE while "30"
// falls back to A_ALE. Under AB, "30" and "4" take AB_ALE while "31" and "24" fall back to A_ALE.
TEST(AlarmRules, SectionOfCodeAndSeries) {
    struct Row {
        int series;
        const char* code;
        const char* section;
    };
    // Series 6 and -1 sit outside the known constants, so their section is the bare code with no
    // prefix.
    const Row rows[] = {
        {kAlarmSeriesA,       "07", "A_ALE07"   }, // the code is used as typed
        {kAlarmSeriesA,       "24", "A_ALE24"   },
        {kAlarmSeriesAPlus,   "24", "AP_ALE24"  },
        {kAlarmSeriesAPlus,   "4",  "AP_ALE4"   },
        {kAlarmSeriesAPlus,   "25", "AP_ALE25"  },
        {kAlarmSeriesAPlus,   "04", "A_ALE04"   }, // compared as text
        {kAlarmSeriesAPlus,   "30", "A_ALE30"   },
        {kAlarmSeriesAB,      "30", "AB_ALE30"  },
        {kAlarmSeriesAB,      "4",  "AB_ALE4"   },
        {kAlarmSeriesAB,      "31", "A_ALE31"   },
        {kAlarmSeriesAB,      "24", "A_ALE24"   },
        {kAlarmSeriesB,       "4",  "B_ALE4"    },
        {kAlarmSeriesKeypadA, "2",  "B_Keypad2" },
        {kAlarmSeriesKeypadB, "12", "B_Keypad12"},
        {6,                   "3",  "3"         }, // outside the list: no prefix
        {-1,                  "3",  "3"         },
    };
    // Every row is checked in one test, so a failing row does not hide the rows after it.
    for (const Row& r : rows) {
        // The trace prints the series and code of the row that failed, for example "2 24", next to
        // the mismatch.
        SCOPED_TRACE(std::to_string(r.series) + " " + r.code);
        EXPECT_EQ(AlarmSectionName(r.series, r.code), r.section);
    }
}

// The series depends on the identity and the sub type together. ORVA-A with sub 0, 1 and 4 gives
// A, A+ and AB, but sub 2 gives none. ORVA-B with sub 0 gives B, and a keypad gives none.
TEST(AlarmRules, SeriesOfTheConnectedDrive) {
    EXPECT_EQ(AlarmSeriesOfDrive(kIdentityOrvaA, 0), kAlarmSeriesA);
    EXPECT_EQ(AlarmSeriesOfDrive(kIdentityOrvaA, 1), kAlarmSeriesAPlus);
    EXPECT_EQ(AlarmSeriesOfDrive(kIdentityOrvaA, 4), kAlarmSeriesAB);
    EXPECT_EQ(AlarmSeriesOfDrive(kIdentityOrvaA, 2), std::nullopt);
    EXPECT_EQ(AlarmSeriesOfDrive(kIdentityOrvaB, 0), kAlarmSeriesB);
    EXPECT_EQ(AlarmSeriesOfDrive(kIdentityKeypadA, 0), std::nullopt);

    // The history names every ORVA-A family code with A_ALE: A+ history 24 reads A_ALE24,
    // while the present alarm 24 of the same drive reads AP_ALE24.
    const AlarmHistorySeries plus = AlarmHistorySeriesOf(kIdentityOrvaA, 1);
    // The A+ history prefix joined to 24 must read A_ALE24, while entry still records the A+
    // series.
    EXPECT_EQ(plus.prefix + "24", "A_ALE24");
    EXPECT_EQ(plus.entry, kAlarmSeriesAPlus);
    // The same drive and code through the present-alarm path give AP_ALE24, the other section from
    // the history's.
    EXPECT_EQ(AlarmSectionName(*AlarmSeriesOfDrive(kIdentityOrvaA, 1), "24"), "AP_ALE24");
    EXPECT_EQ(AlarmHistorySeriesOf(kIdentityOrvaA, 4).entry, kAlarmSeriesAB);
    // Sub type 2 has no present-alarm series (see above), yet its history entry falls back to the
    // A series.
    EXPECT_EQ(AlarmHistorySeriesOf(kIdentityOrvaA, 2).entry, kAlarmSeriesA);
    EXPECT_EQ(AlarmHistorySeriesOf(kIdentityOrvaB, 0).prefix, "B_ALE");
    // A keypad's history gets an empty prefix and no entry series at all.
    const AlarmHistorySeries keypad = AlarmHistorySeriesOf(kIdentityKeypadB, 0);
    EXPECT_EQ(keypad.prefix, "");
    EXPECT_EQ(keypad.entry, std::nullopt);
}

// Each pair maps an ORVA-B alarm code to the outcome AlarmResetRule must give. Code 0 means no
// alarm, and 17 is the one EEPROM row here. Codes 4 and 11 need a reboot first. Codes such as 21
// and the negative -3 expect a plain pulse.
TEST(AlarmRules, ResetRuleOfOrvaB) {
    const std::pair<int, AlarmResetOutcome> rows[] = {
        {0,  AlarmResetOutcome::NoAlarm    },
        {1,  AlarmResetOutcome::Pulsed     },
        {2,  AlarmResetOutcome::SourceFirst},
        {3,  AlarmResetOutcome::SourceFirst},
        {4,  AlarmResetOutcome::RebootFirst},
        {5,  AlarmResetOutcome::Pulsed     },
        {10, AlarmResetOutcome::SourceFirst},
        {11, AlarmResetOutcome::RebootFirst},
        {12, AlarmResetOutcome::Pulsed     },
        {13, AlarmResetOutcome::SourceFirst},
        {16, AlarmResetOutcome::SourceFirst},
        {17, AlarmResetOutcome::EepromError},
        {18, AlarmResetOutcome::SourceFirst},
        {20, AlarmResetOutcome::SourceFirst},
        {21, AlarmResetOutcome::Pulsed     },
        {-3, AlarmResetOutcome::Pulsed     },
    };
    // Streaming the code means a failing row prints the alarm code beside the two outcomes.
    for (const auto& [code, outcome] : rows) EXPECT_EQ(AlarmResetRule(code), outcome) << code;
}

// Keys end in a language digit and cause keys carry a row letter. Reason, Check and Handle are the
// three columns of a cause row.
TEST(AlarmRules, TextsOfASectionInOneLanguage) {
    IniFile ini;
    ini.parse(
        "[B_ALE5]\nName0=Regeneration error\nName1=Regen TW\nContent0=Too much energy\n"
        "ReasonA0=Resistor open\nCheckA0=Measure it\nHandleA0=Replace it\nReasonC0=Third\n"
        "HandleE1=last row\n");
    // Tracing language 0: ReasonA0, CheckA0 and HandleA0 fill causes[0][0..2]. There is no B key,
    // so causes[1] stays empty, and ReasonC0 lands in causes[2][0].
    const AlarmText en = AlarmTextOf(ini, "b_ale5", 0);  // sections ignore case
    EXPECT_EQ(en.name, "Regeneration error");
    EXPECT_EQ(en.content, "Too much energy");
    EXPECT_EQ(en.causes[0][0], "Resistor open");
    EXPECT_EQ(en.causes[0][1], "Measure it");
    EXPECT_EQ(en.causes[0][2], "Replace it");
    EXPECT_EQ(en.causes[1][0], "");
    EXPECT_EQ(en.causes[2][0], "Third");
    // Language 1 finds Name1 but no Content1, so content is empty. HandleE1 lands in causes[4][2]:
    // E is the fifth row letter and Handle the third column.
    const AlarmText tw = AlarmTextOf(ini, "B_ALE5", 1);
    EXPECT_EQ(tw.name, "Regen TW");
    EXPECT_EQ(tw.content, "");
    EXPECT_EQ(tw.causes[4][2], "last row");
    // A section absent from the file gives a text whose empty() holds.
    EXPECT_TRUE(AlarmTextOf(ini, "B_ALE6", 0).empty());
}

// A TempHome is in place while the picture paths are built.
TEST(AlarmRules, PicturesOnlyForOrvaBCodes) {
    test::TempHome home;
    // ORVA-B code "5" maps to A5.jpg in a directory named icons.
    EXPECT_EQ(AlarmPicturePath(kAlarmSeriesB, "5").filename(), "A5.jpg");
    EXPECT_EQ(AlarmPicturePath(kAlarmSeriesB, "5").parent_path().filename(), "icons");
    // Code "0", an empty code, a path-like "../x", and any code of another series all give an
    // empty path rather than a file name.
    EXPECT_TRUE(AlarmPicturePath(kAlarmSeriesB, "0").empty());
    EXPECT_TRUE(AlarmPicturePath(kAlarmSeriesB, "").empty());
    EXPECT_TRUE(AlarmPicturePath(kAlarmSeriesB, "../x").empty());
    EXPECT_TRUE(AlarmPicturePath(kAlarmSeriesA, "5").empty());
}

// Each %d, with an optional zero flag and width, is replaced by the number: "%02d" with 3 gives
// "03".
TEST(AlarmRules, EncoderGroupTitles) {
    EXPECT_EQ(FormatGroupNumber("Group %02d Error", 3), "Group 03 Error");
    EXPECT_EQ(FormatGroupNumber("Group %02d Error", 12), "Group 12 Error");
    EXPECT_EQ(FormatGroupNumber("第%d組", 7), "第7組");
    // "%3d" with 5 pads to "  5", and the lone trailing % is copied as it stands.
    EXPECT_EQ(FormatGroupNumber("%3d%", 5), "  5%");
    // Every %d takes the same number, so "%d-%d" with 2 reads "2-2", as the last case shows.
    EXPECT_EQ(FormatGroupNumber("%s %n %x", 5), "%s %n %x");  // nothing else is formatted
    EXPECT_EQ(FormatGroupNumber("%d-%d", 2), "2-2");
}

// Each row gives identity, sub type, inertia, power and motor code, then the expected {type index,
// motor index}.
TEST(MotorSheet, SelectionByInertiaAndPower) {
    struct Row {
        int32_t identity;
        int subType, inertia, power, motorCode;
        MotorSheetChoice want;
    };
    // ORVA-A and ORVA-B with inertia 2 and power 7 pick motors 8 and 10 of types 0 and 2. With
    // inertia 1, ORVA-A finds no motor but keeps its type. Under AB, 0x100 (bit 8) and 16 (bit 4)
    // pick type 2, while 0x200 (bit 9 only) stays type 0.
    const Row rows[] = {
        {kIdentityOrvaA,   0, 2, 7, 0,     {0, 8}           },
        {kIdentityOrvaB,   0, 2, 7, 0,     {2, 10}          },
        {kIdentityOrvaA,   0, 1, 7, 0,     {0, std::nullopt}},
        {kIdentityOrvaB,   0, 1, 7, 0,     {2, 6}           },
        {kIdentityOrvaA,   0, 1, 0, 0,     {0, 0}           },
        {kIdentityOrvaA,   0, 2, 4, 0,     {0, 7}           },
        {kIdentityOrvaA,   0, 2, 5, 0,     {0, 10}          },
        {kIdentityOrvaA,   0, 2, 6, 0,     {0, 11}          },
        {kIdentityOrvaB,   0, 1, 3, 0,     {2, 2}           },
        {kIdentityOrvaB,   0, 1, 0, 0,     {2, std::nullopt}},
        // AB: a motor code with bits 0-8 clear is a plain ORVA-A motor, else a coded one.
        {kIdentityOrvaA,   4, 1, 2, 0x200, {0, 2}           },
        {kIdentityOrvaA,   4, 1, 2, 0x100, {2, 1}           },
        {kIdentityOrvaA,   4, 1, 2, 16,    {2, 1}           },
        {kIdentityOrvaA,   1, 1, 2, 0,     {1, std::nullopt}},
        {kIdentityOrvaA,   2, 1, 2, 0,     {}               },
        {kIdentityKeypadA, 0, 1, 2, 0,     {}               },
    };
    // The last two rows expect an empty choice: ORVA-A sub type 2, and any keypad.
    for (const Row& r : rows) {
        // The trace key is inertia * 100 + power, so inertia 2 with power 7 prints "k 207".
        SCOPED_TRACE(std::to_string(r.identity) + " sub " + std::to_string(r.subType) + " k " +
                     std::to_string(r.inertia * 100 + r.power));
        EXPECT_EQ(SelectMotorSheet(r.identity, r.subType, r.inertia, r.power, r.motorCode), r.want);
    }
}

// MotorSpc.ini lists types, the motors of each type, and one sheet section named "type motor" with
// numbered keys. SysMessage.ini gives each row title as "key.language".
TEST(MotorSheet, ListsAndSheetFromTheFile) {
    test::TempHome home;
    home.write("MotorSpc.ini",
               "[Types]\nORVA-A=\nORVA-B=\n[ORVA-B]\n100W-L=\n200W-L=\n"
               "[ORVA-B 200W-L]\n1=200\n35=8\n");
    home.write("SysMessage.ini", "[Motor Inf]\n1.0=Rated power (W)\n1.1=額定功率 (W)\n");
    // The two files are written before the home is opened, and the load from
    // MotorSpec::defaultPath must then succeed.
    ASSERT_TRUE(home.open());
    MotorSpec spec;
    ASSERT_TRUE(spec.load(MotorSpec::defaultPath()));
    EXPECT_EQ(spec.types(), (std::vector<std::string>{"ORVA-A", "ORVA-B"}));
    EXPECT_EQ(spec.motors("ORVA-B"), (std::vector<std::string>{"100W-L", "200W-L"}));
    // ORVA-A is listed as a type but has no section of its own, so it has no motors.
    EXPECT_TRUE(spec.motors("ORVA-A").empty());
    const auto sheet = spec.sheet("ORVA-B", "200W-L");
    // The highest key is 35, so the sheet has 35 rows. Row 0 takes key 1 with title "1.0" in
    // language 0 and value 200. A row with neither a title nor a value reads "-----" and "--".
    ASSERT_EQ(sheet.size(), 35u);
    EXPECT_EQ(sheet[0], (std::pair<std::string, std::string>{"Rated power (W)", "200"}));
    EXPECT_EQ(sheet[1], (std::pair<std::string, std::string>{"-----", "--"}));
    EXPECT_EQ(sheet[34].second, "8");
    // 100W-L has no sheet section, so even its first row has the value placeholder "--".
    EXPECT_EQ(spec.sheet("ORVA-B", "100W-L")[0].second, "--");
}

// The firmware number reads as thousandths with trailing zeros dropped: 3203 gives "3.203", 3200
// gives "3.2", and 0 gives "0".
TEST(SysInfTexts, FirmwareVersionAsDecimal) {
    EXPECT_EQ(FirmwareVersionText(3203), "3.203");
    EXPECT_EQ(FirmwareVersionText(3200), "3.2");
    EXPECT_EQ(FirmwareVersionText(1025), "1.025");
    EXPECT_EQ(FirmwareVersionText(0), "0");
}

}  // namespace
}  // namespace orva
