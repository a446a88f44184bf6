// The setup wizard's rules: pages per mode, field <-> parameter mapping, DI rows, decimals, the
// gear text and the checks before a write, against the shipped texts.
#include <gtest/gtest.h>

#include "base/DriveIdentity.h"
#include "base/State.h"
#include "params/ParaFixtures.h"
#include "tools/Monstate.h"
#include "tools/ParaWizard.h"
#include "tools/ShippedTexts.h"

namespace orva::test {
namespace {

// Groups 0..2 of 64 parameters (range 0..30000), with values the wizard encodes in its own
// way set to what a drive in `mode` would hold; P2-52..P2-59 have one decimal.
PARA_CLASS WizardSet(int32_t devType, int mode) {
    // The device type is cut to its low 16 bits to fit the set's int16_t field. Later expectations
    // rely on untouched parameters holding 100 × group + number, for example P1-12 at 112 and
    // P2-52 at 252.
    PARA_CLASS s = MakeSet({64, 64, 64}, 3, 1023, static_cast<int16_t>(devType & 0xFFFF));
    // Looks each item up by group and number and stores the value through setValue.
    auto set = [&](int gp, int no, int32_t v) { s.FindByNo(gp, no)->setValue(v); };
    set(1, 0, devType == kIdentityOrvaA ? 121 : 101);  // negative CW+CCW (filter width 2 on ORVA-A)
    set(1, 1, 100 + mode);                             // CW
    set(1, 2, 200);                                    // neither limit on, hundreds digit set
    set(1, 3, devType == kIdentityOrvaA ? 12 : 1);
    set(1, 46, devType == kIdentityOrvaA ? 10050 : 2500);
    // Fills the DI/DO registers P2-10..P2-22 with both contact kinds. Even numbers get 100 +
    // number, an "a" contact code (P2-10 → 110, P2-16 → 116). Odd ones get just their number
    // (P2-11 → 11).
    for (int no = 10; no <= 22; ++no) set(2, no, no % 2 == 0 ? 100 + no : no);
    // Bit 8 of ATTR_708 gives these eight parameters their one decimal. That is why P2-52's 252
    // fills as "25.2" and "1.5" is stored as 15.
    for (int no = 52; no <= 59; ++no) s.FindByNo(2, no)->Conf.ATTR_708 |= 1u << 8;
    return s;
}

// Flattens every nValue, group by group, so that a whole set can be compared before and after a
// check.
std::vector<int32_t> Values(const PARA_CLASS& s) {
    std::vector<int32_t> v;
    for (const auto& g : s.pParAry)
        for (const PARA_ITEM& r : g) v.push_back(r.nValue);
    return v;
}

// Counts items flagged bToWrite, each bool adding 0 or 1; zero means nothing was marked.
int Marked(const PARA_CLASS& s) {
    int n = 0;
    for (const auto& g : s.pParAry)
        for (const PARA_ITEM& r : g) n += r.bToWrite;
    return n;
}

// Each row lists the five page flags WizardPagesFor gives a mode. For example, mode 8 shows every
// page but the fourth, and mode 5 shows only the first and fourth.
TEST(WizardPages, PagesPerModeAndModesPerDevice) {
    struct Row {
        int mode;
        WizardPages pages;
    } rows[] = {
        {0,  {true, true, false, false, false}},
        {1,  {true, true, false, false, true} },
        {5,  {true, false, false, true, false}},
        {8,  {true, true, true, false, true}  },
        {9,  {true, true, false, true, true}  },
        {10, {true, false, true, true, false} },
    };
    for (const Row& r : rows) EXPECT_EQ(WizardPagesFor(r.mode), r.pages) << "mode " << r.mode;
    // ORVA-A offers all eleven modes 0..10, while ORVA-B leaves out 1, 8 and 9.
    EXPECT_EQ(WizardModesFor(kIdentityOrvaA), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(WizardModesFor(kIdentityOrvaB), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 10}));
    // 108 gives mode 8, the same 100 + mode that WizardSet stores in P1-01.
    EXPECT_EQ(WizardModeOf(108), 8);
}

// The register value is the function number plus 100 for an "a" contact. Function 2 gives 102 with
// "a" and 2 without; function 0 gives 0 either way.
TEST(WizardDio, FunctionAndContactGiveTheRegisterValue) {
    struct Row {
        int function;
        bool a;
        int32_t code;
    } rows[] = {
        {2,  true,  102},
        {2,  false, 2  },
        {0,  true,  0  },
        {0,  false, 0  },
        {47, true,  147},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DioFunctionCode(r.function, r.a), r.code) << r.function << " " << r.a;
        // Function 0 encodes to 0 with either contact, so its contact can't be read back. Only
        // nonzero functions are sent round the trip.
        if (r.function != 0) {
            EXPECT_EQ(DioChoiceOf(r.code).function, r.function);
            EXPECT_EQ(DioChoiceOf(r.code).aContact, r.a);
        }
    }
    ShippedTextsHome home;
    // Entry 1 of the ORVA-B list reads "[1]:…" and entry 26 gives function 26, so an entry's index
    // matches its function number. DioFunctionOfEntry reads the number between the brackets and
    // gives nullopt when there is none.
    const auto list = DioFunctionList(kIdentityOrvaB, 0, true);
    ASSERT_EQ(list.size(), 27u);
    EXPECT_EQ(list[1], "[1]:SON servo on");
    EXPECT_EQ(DioFunctionOfEntry(list[26]), 26);
    EXPECT_EQ(DioFunctionList(kIdentityOrvaA, 2, true).size(), 46u);
    EXPECT_EQ(DioFunctionList(kIdentityOrvaA, 0, false).size(), 13u);
    EXPECT_EQ(DioFunctionOfEntry("no bracket"), std::nullopt);

    // Through the check: DI1 function 2 with an "a" contact, DI2 function 0 with an "a"
    // contact; ORVA-B has six DI rows, P2-16 and P2-17 stay as they were.
    PARA_CLASS s = WizardSet(kIdentityOrvaB, 0);
    WizardForm f = FillWizardForm(s, kIdentityOrvaB);
    f.di[0] = {2, true};
    f.di[1] = {0, true};
    // di[6] is a seventh row, past ORVA-B's six, so the check must leave P2-16 alone.
    f.di[6] = {5, true};
    // An empty report means every shown field passed and the form's values were written into s.
    EXPECT_EQ(CheckWizardForm(f, s, kIdentityOrvaB), "");
    EXPECT_EQ(s.FindByNo(2, 10)->nValue, 102);
    // DI2's function 0 stores 0 even with an "a" contact.
    EXPECT_EQ(s.FindByNo(2, 11)->nValue, 0);
    EXPECT_EQ(s.FindByNo(2, 16)->nValue, 116);
    // P2-16 keeps WizardSet's 116 and is not marked to write.
    EXPECT_FALSE(s.FindByNo(2, 16)->bToWrite);
}

// GearRatioText gives N/M to two decimals only when it lies strictly between 0.02 and 200, so 10/3
// prints "3.33". 2/100 = 0.02 and 200/1 fall on the bounds and are refused, as is any M of 0.
TEST(WizardGear, RatioTextAndRange) {
    ShippedTextsHome home;
    struct Row {
        float n, m;
        const char* text;
    } rows[] = {
        {1,     100, "Out of range!(0.02< N/M <200)"},
        {10,    3,   "3.33"                         },
        {2,     100, "Out of range!(0.02< N/M <200)"}, // 0.02 is not above 0.02
        {200,   1,   "Out of range!(0.02< N/M <200)"},
        {19999, 100, "199.99"                       },
        {1,     0,   "Out of range!(0.02< N/M <200)"},
        {0,     0,   "Out of range!(0.02< N/M <200)"},
    };
    for (const Row& r : rows) EXPECT_EQ(GearRatioText(r.n, r.m), r.text) << r.n << "/" << r.m;

    // On ORVA-A, edP144/edP145 give the first ratio, 1/100 = 0.01, which is out of range. edP260,
    // edP261 and edP262 are each taken over edP145: 10/100 → "0.10", 300/100 → "3.00" and 5/100 →
    // "0.05".
    const GearTexts a = GearRatioTexts(kIdentityOrvaA, {
                                                           {"edP144", "1"  },
                                                           {"edP145", "100"},
                                                           {"edP260", "10" },
                                                           {"edP261", "300"},
                                                           {"edP262", "5"  }
    });
    EXPECT_EQ(a.ratios,
              (std::vector<std::string>{"Out of range!(0.02< N/M <200)", "0.10", "3.00", "0.05"}));
    const GearTexts b = GearRatioTexts(kIdentityOrvaB, {
                                                           {"edP144", "10"},
                                                           {"edP145", "3" }
    });
    // ORVA-B needs edP260 as a second numerator; when it is missing, the error names the field
    // with its empty text.
    EXPECT_EQ(b.error, "Input Error!, edP260->Text=");
    const GearTexts c =
        GearRatioTexts(kIdentityOrvaB, {
                                           {"edP144", "10"},
                                           {"edP145", "3" },
                                           {"edP260", "1" }
    });
    // ORVA-B gives two ratios, both over edP145: 10/3 → "3.33" and 1/3 → "0.33".
    EXPECT_EQ(c.ratios, (std::vector<std::string>{"3.33", "0.33"}));
}

// This runs for every device and each mode it offers. Filling the form from a set and checking it
// straight back must report nothing, leave each value unchanged and still mark some parameters.
TEST(WizardCheck, FillThenCheckChangesNothingInEveryMode) {
    for (int32_t dev : {kIdentityOrvaA, kIdentityOrvaB})
        for (int mode : WizardModesFor(dev)) {
            PARA_CLASS s = WizardSet(dev, mode);
            const auto before = Values(s);
            const WizardForm f = FillWizardForm(s, dev);
            // FillWizardForm reads the mode back from P1-01, where WizardSet stored 100 + mode.
            EXPECT_EQ(f.mode, mode);
            EXPECT_EQ(CheckWizardForm(f, s, dev), "") << std::hex << dev << std::dec << mode;
            EXPECT_EQ(Values(s), before) << std::hex << dev << std::dec << " mode " << mode;
            EXPECT_GT(Marked(s), 0);
        }
}

// A report line is the parameter's name, the message and " \n". Blanks count as empty, "1x" is an
// error and 30001 exceeds the 0..30000 range. The same edit can name different parameters: edP260
// reports as P1-15 on ORVA-B and as P2-60 on ORVA-A.
TEST(WizardCheck, FieldsOfShownPagesAreCheckedAndNamed) {
    ShippedTextsHome home;
    struct Row {
        int32_t dev;
        int mode;
        const char* edit;
        const char* text;
        const char* report;  // "" = accepted
    } rows[] = {
        {kIdentityOrvaA, 0,  "edP144",  "",      "P1-44: Input is Empty! \n"    },
        {kIdentityOrvaA, 0,  "edP144",  "  ",    "P1-44: Input is Empty! \n"    },
        {kIdentityOrvaA, 0,  "edP144",  "1x",    "P1-44: Input Error! \n"       },
        {kIdentityOrvaA, 0,  "edP144",  "30001", "P1-44: Input Out of Range! \n"},
        {kIdentityOrvaB, 0,  "edP260",  "",      "P1-15: Input is Empty! \n"    },
        {kIdentityOrvaA, 0,  "edP260",  "",      "P2-60: Input is Empty! \n"    },
        {kIdentityOrvaA, 8,  "edSinS1", "",      "P1-09: Input is Empty! \n"    },
        {kIdentityOrvaA, 8,  "edP252",  "",      "P2-52: Input is Empty! \n"    },
        {kIdentityOrvaA, 7,  "edP141",  "",      "P1-41: Input is Empty! \n"    },
        // Hidden pages are not checked.
        {kIdentityOrvaA, 0,  "edSinS1", "",      ""                             },
        {kIdentityOrvaA, 0,  "edP252",  "",      ""                             },
        {kIdentityOrvaA, 2,  "edP144",  "",      ""                             },
        {kIdentityOrvaA, 10, "edP146",  "",      "P1-46: Input is Empty! \n"    },
        // The torque-limit edits only while the switch is on; P1-46 before its Y digit.
        {kIdentityOrvaA, 0,  "edTinP1", "",      ""                             },
        {kIdentityOrvaA, 0,  "edP146",  "30000", "P1-46: Input Out of Range! \n"},
    };
    // Hidden pages are skipped: mode 0 doesn't show edSinS1 or edP252, and mode 2 doesn't show
    // edP144. edTinP1 passes empty in mode 0 because WizardSet's P1-02 of 200 leaves the
    // torque-limit switch off. edP146's 30000 is refused because ORVA-A's P1-46 also carries the Y
    // digit (10050 fills as Y 1 and "50").
    for (const Row& r : rows) {
        PARA_CLASS s = WizardSet(r.dev, r.mode);
        WizardForm f = FillWizardForm(s, r.dev);
        // Only one edit differs from a freshly filled form, so the report holds that field's line
        // or nothing.
        f.edits[r.edit] = r.text;
        EXPECT_EQ(CheckWizardForm(f, s, r.dev), r.report) << r.mode << " " << r.edit;
    }
}

// Mode 6 shows both fields, and the check lists every failure in one report, each on its own line,
// with P1-44 before P1-39.
TEST(WizardCheck, EveryBadFieldIsReportedAtOnce) {
    ShippedTextsHome home;
    PARA_CLASS s = WizardSet(kIdentityOrvaA, 6);
    WizardForm f = FillWizardForm(s, kIdentityOrvaA);
    f.edits["edP144"] = "";
    f.edits["edP139"] = "abc";
    EXPECT_EQ(CheckWizardForm(f, s, kIdentityOrvaA),
              "P1-44: Input is Empty! \nP1-39: Input Error! \n");
}

// P1-02's tens digit follows the torque-limit switch while its other digits are kept. In modes 0,
// 1 and 6, 200 → 210, 201 → 211 and 211 → 201 with the switch off; in mode 8, 10 → 0 and 1 → 11.
TEST(WizardCheck, DigitsAndDecimals) {
    ShippedTextsHome home;
    struct Row {
        int mode;
        bool torqueLimit;
        int32_t p102Before;
        int32_t p102After;
    } rows[] = {
        {0, true,  200, 210},
        {1, true,  201, 211},
        {6, false, 211, 201},
        {8, false, 10,  0  },
        {8, true,  1,   11 },
    };
    // Each row turns the position filter on with "37", which must land in P1-08. edTinP1's "77"
    // reaches P1-12 only with the torque limit on; with it off, P1-12 keeps 112.
    for (const Row& r : rows) {
        PARA_CLASS s = WizardSet(kIdentityOrvaA, r.mode);
        s.FindByNo(1, 2)->setValue(r.p102Before);
        WizardForm f = FillWizardForm(s, kIdentityOrvaA);
        f.torqueLimitPosition = r.torqueLimit;
        f.edits["edTinP1"] = "77";
        f.edits["edP108"] = "37";
        f.positionFilter = true;
        ASSERT_EQ(CheckWizardForm(f, s, kIdentityOrvaA), "");
        EXPECT_EQ(s.FindByNo(1, 2)->nValue, r.p102After) << "mode " << r.mode;
        EXPECT_EQ(s.FindByNo(1, 8)->nValue, 37);
        EXPECT_EQ(s.FindByNo(1, 12)->nValue, r.torqueLimit ? 77 : 112);
    }

    // Torque page: the speed-limit switch sets the ones digit only.
    PARA_CLASS t = WizardSet(kIdentityOrvaA, 7);
    // The tens digit is set first, so the result shows the ones digit was added without clearing
    // it: 10 → 11.
    t.FindByNo(1, 2)->setValue(10);
    WizardForm ft = FillWizardForm(t, kIdentityOrvaA);
    ft.speedLimitTorque = true;
    ft.positionFilter = false;
    ASSERT_EQ(CheckWizardForm(ft, t, kIdentityOrvaA), "");
    EXPECT_EQ(t.FindByNo(1, 2)->nValue, 11);
    EXPECT_EQ(t.FindByNo(1, 8)->nValue, 0);  // filter off

    // In mode 1 on ORVA-A the form fills edP252 from 252 with one decimal. It splits P1-46's 10050
    // into Y 1 and "50", and P1-00's 121 into pulse type 101 plus filter width 2 in the tens
    // digit.
    PARA_CLASS p = WizardSet(kIdentityOrvaA, 1);
    WizardForm fp = FillWizardForm(p, kIdentityOrvaA);
    EXPECT_EQ(fp.edits["edP252"], "25.2");
    EXPECT_EQ(fp.edits["edP146"], "50");
    EXPECT_EQ(fp.p146Y, 1);
    EXPECT_EQ(fp.pulseType, 101);
    EXPECT_EQ(fp.filterWidth, 2);
    fp.edits["edP252"] = "1.5";
    fp.edits["edP253"] = "0.3";
    fp.p146Y = 0;
    fp.pulseType = 2;
    fp.filterWidth = 3;
    // Writing back, "1.5" → 15 and "0.3" → 3 in one-decimal units, and Y 0 leaves P1-46 at 50.
    // Pulse type 2 with filter width 3 gives 2 + 10 × 3 = 32 in P1-00.
    ASSERT_EQ(CheckWizardForm(fp, p, kIdentityOrvaA), "");
    EXPECT_EQ(p.FindByNo(2, 52)->nValue, 15);
    EXPECT_EQ(p.FindByNo(2, 53)->nValue, 3);
    EXPECT_EQ(p.FindByNo(1, 46)->nValue, 50);
    EXPECT_EQ(p.FindByNo(1, 0)->nValue, 32);

    // Decimal timer values are read exactly and truncated to the parameter's decimals.
    struct Timer {
        const char* text;
        int32_t stored;  // -1: refused with "Input Error!"
    };
    // Values are cut, not rounded, to one decimal: "1.57" → 15 and "2.99" → 29. Surrounding blanks
    // are trimmed ("  7 " → 70) and a bare ".5" gives 5, while the exponent and comma forms are
    // refused.
    const Timer timers[] = {
        {"1.57", 15},
        {"0.3",  3 },
        {"2.99", 29},
        {"  7 ", 70},
        {".5",   5 },
        {"1e1",  -1},
        {"1,5",  -1},
    };
    for (const Timer& timer : timers) {
        // Each timer starts from a form filled from p, which already holds the earlier rows'
        // writes; only P2-54's edit changes.
        WizardForm f = FillWizardForm(p, kIdentityOrvaA);
        f.edits["edP254"] = timer.text;
        const std::string report = CheckWizardForm(f, p, kIdentityOrvaA);
        if (timer.stored < 0) {
            EXPECT_EQ(report, "P2-54: Input Error! \n") << timer.text;
        } else {
            EXPECT_EQ(report, "") << timer.text;
            EXPECT_EQ(p.FindByNo(2, 54)->nValue, timer.stored) << timer.text;
        }
    }
}

// SetWizardField fills a form by field name. DI/DO values are a function number with an optional
// "a" or "b" contact. A field is refused when the drive lacks it or the mode's pages hide it.
TEST(WizardForm, FieldsSetByNameFollowThePagesOfTheMode) {
    ShippedTextsHome home;
    struct Row {
        int32_t dev;
        int mode;
        const char* name;
        const char* value;
        const char* error;  // empty: set
    } rows[] = {
        {kIdentityOrvaB, 0,  "DI1",              "2a",   ""                                      },
        {kIdentityOrvaB, 0,  "DO3",              "0",    ""                                      },
        {kIdentityOrvaB, 0,  "DO4",              "1a",   "DO4: no such field for this drive"     },
        {kIdentityOrvaB, 0,  "DI1",              "27",   "DI1: expected a function 0..26"        },
        {kIdentityOrvaB, 0,  "edP144",           "7",    ""                                      },
        {kIdentityOrvaB, 0,  "edTinP1",          "50",   ""                                      },
        {kIdentityOrvaB, 7,  "edTinP1",          "50",   "edTinP1: not shown in mode 7"          },
        {kIdentityOrvaB, 7,  "edP107",           "5",    ""                                      },
        {kIdentityOrvaB, 10, "speedLimitTorque", "1",    "speedLimitTorque: not shown in mode 10"},
        {kIdentityOrvaB, 2,  "edP144",           "7",    "edP144: not shown in mode 2"           },
        {kIdentityOrvaB, 0,  "filterWidth",      "1",    "filterWidth: no such field"            },
        {kIdentityOrvaA, 0,  "filterWidth",      "4",    "filterWidth: expected 0..3"            },
        {kIdentityOrvaA, 0,  "pulseType",        "3",    "pulseType: expected 0, 1, 2, 100"      },
        {kIdentityOrvaA, 0,  "pulseType",        "101",  ""                                      },
        {kIdentityOrvaA, 8,  "edP252",           "1.5",  ""                                      },
        {kIdentityOrvaA, 0,  "edP252",           "1.5",  "edP252: not shown in mode 0"           },
        {kIdentityOrvaA, 0,  "direction",        "left", "direction: expected cw or ccw"         },
    };
    for (const Row& r : rows) {
        // A default form with only its mode set, so each row is judged by device and mode.
        WizardForm f;
        f.mode = r.mode;
        const std::string e = SetWizardField(f, r.dev, r.name, r.value);
        // An empty expected error means success. Otherwise rfind(…, 0) == 0 checks only that the
        // message starts with the expected text.
        if (*r.error == 0)
            EXPECT_EQ(e, "") << r.name << " mode " << r.mode;
        else
            EXPECT_EQ(e.rfind(r.error, 0), 0u) << r.name << " mode " << r.mode << ": " << e;
    }
    WizardForm f;
    // "3b" gives function 3 with a "b" contact, which is code 3.
    EXPECT_EQ(SetWizardField(f, kIdentityOrvaB, "DI2", "3b"), "");
    EXPECT_EQ(SetWizardField(f, kIdentityOrvaB, "DI3", "4a"), "");
    // A bare number changes the function only, so DI3 goes from 4a to 5a, code 105.
    EXPECT_EQ(SetWizardField(f, kIdentityOrvaB, "DI3", "5"), "");  // the contact is kept
    EXPECT_EQ(DioFunctionCode(f.di[1].function, f.di[1].aContact), 3);
    EXPECT_EQ(DioFunctionCode(f.di[2].function, f.di[2].aContact), 105);

    // The mode list: one entry per mode offered, its number in the second and third character.
    for (int32_t dev : {kIdentityOrvaA, kIdentityOrvaB}) {
        std::vector<int> modes;
        for (const std::string& t : WizardModeListTexts(dev))
            modes.push_back(*WizardModeOfListText(t));
        EXPECT_EQ(modes, WizardModesFor(dev));
    }
    // "[1" is too short to hold both characters, so it yields no mode.
    EXPECT_EQ(WizardModeOfListText("[1"), std::nullopt);
}

// DecideWizardWrite must refuse before touching the set. The form even has an empty edP144 and a
// changed DI1, yet the report stays empty, nothing is marked and no value moves.
TEST(WizardWrite, RefusedBeforeAnythingIsMarked) {
    ShippedTextsHome home;
    WizardWriteFacts ok;
    ok.loaded = true;
    ok.connectedType = kIdentityOrvaB;
    struct Row {
        const char* what;
        WizardWriteFacts facts;
        const char* refusal;
        // DriveActivity::Count marks the rows that hold no drive activity.
        DriveActivity held = DriveActivity::Count;  // a running activity of the drive
    } rows[] = {
        {"servo on", ok, "Servo is ON now! Please set Servo off!"},
        {"scope", ok, "Scope is Running!", DriveActivity::ScopeCapture},
        {"panel", ok, "The Control Panel in Auto Gain Tuning is OPEN! Please close it first!",
         DriveActivity::ControlPanel},
        {"empty", ok, "No Parameters Opened !"},
        {"keypad", ok, "Don't support this device type !"},
        {"version", ok, "V\n\nRead the drive, or convert the parameter file first."},
    };
    // Each row copied ok when the array was built, so each row's one difference is patched in
    // here.
    rows[0].facts.check = {WriteCheck::kServoOn, "Servo is ON now! Please set Servo off!"};
    rows[3].facts.loaded = false;
    rows[4].facts.connectedType = 0x30801;
    // The version refusal shows the check's message "V", followed by advice to read the drive or
    // convert the file.
    rows[5].facts.check = {WriteCheck::kOtherVersion, "V"};
    for (const Row& r : rows) {
        std::string refusal;
        // For the scope and panel rows, the activity is begun through TheDriveOwner, and its Hold
        // is kept in scope while the decision is made.
        const DriveOwner::Hold held = r.held == DriveActivity::Count
                                          ? DriveOwner::Hold{}
                                          : TheDriveOwner().Begin(r.held, refusal);
        PARA_CLASS s = WizardSet(kIdentityOrvaB, 0);
        const auto before = Values(s);
        WizardForm f = FillWizardForm(s, kIdentityOrvaB);
        f.edits["edP144"] = "";
        f.di[0] = {2, true};
        const WizardWriteVerdict v = DecideWizardWrite(r.facts, f, s);
        EXPECT_EQ(v.refusal, r.refusal) << r.what;
        EXPECT_EQ(v.report, "") << r.what;
        EXPECT_FALSE(v.proceed());
        EXPECT_EQ(Marked(s), 0) << r.what;
        EXPECT_EQ(Values(s), before) << r.what;
    }

    // With ok facts and a valid form the write proceeds, storing DI1's 102 in P2-10 and marking
    // it.
    PARA_CLASS s = WizardSet(kIdentityOrvaB, 0);
    WizardForm f = FillWizardForm(s, kIdentityOrvaB);
    f.di[0] = {2, true};
    const WizardWriteVerdict v = DecideWizardWrite(ok, f, s);
    EXPECT_TRUE(v.proceed()) << v.refusal << v.report;
    EXPECT_EQ(s.FindByNo(2, 10)->nValue, 102);
    EXPECT_TRUE(s.FindByNo(2, 10)->bToWrite);
}

}  // namespace
}  // namespace orva::test
