// The scope catalogues, the scope-type table and the channel choices.
#include <gtest/gtest.h>

#include <string>

#include "base/State.h"
#include "base/Texts.h"
#include "scope/ScopeCatalog.h"
#include "support/TempHome.h"

namespace orva {
namespace {

// Each probe names a catalogue, its expected length, one row in it and the code, scale, format and
// name that row must hold, so a table that gained, lost or reordered rows fails at the first probe
// that touches it.
TEST(ScopeCatalogue, TablesHaveTheirRowsInOrder) {
    struct Probe {
        std::span<const CMonItem> items;
        size_t size;
        size_t row;
        int code;
        double scale;
        const char* format;
        const char* name;
    };
    const auto AC = ACatalogueContinue(), AT = ACatalogueTrigger(), AH = ACatalogueContinueHP(),
               BC = BCatalogueContinue(), EL = EngineeringList();
    // Two speed rows of the trigger catalogue share this scale; dScale is compared with EXPECT_EQ,
    // so the catalogue must hold the same double bit for bit.
    const double rpm = 0.29841577035832173;
    const char *f0 = "%10.0f", *f1 = "%10.1f", *f3 = "%8.3f";
    const Probe probes[] = {
        {AC, 15, 0,  2,   1,         f0, "Motor feedback pulse number (absolute value)"},
        {AC, 15, 14, 16,  0.1,       f1, "Ratio of load inertia to Motor inertia"      },
        {AT, 13, 6,  0,   rpm,       f1, "Motor speed [rpm]"                           },
        {AT, 13, 7,  7,   rpm,       f1, "Analog speed  command [r/min]"               },
        {AT, 13, 12, 15,  0.03125,   f0, "Main circuit voltage [Volt]"                 },
        {AH, 21, 16, 93,  0.1,       f1, "motor_jl_div_j0          "                   },
        {AH, 21, 20, 77,  1,         f0, "break_resistor_energy+0"                     },
        {BC, 18, 10, 3,   0.0045105, f3, "Motor current [A rms]"                       },
        {BC, 18, 15, 75,  1,         f0, "#_C_debug_DI_Status"                         },
        {BC, 18, 17, 77,  1,         f0, "Z pulse "                                    },
        {EL, 75, 0,  255, 1,         f0, "Assign Address ..."                          },
        {EL, 75, 2,  2,   1,         f0, "#spd_cmd "                                   },
        {EL, 75, 48, 48,  1,         f0, "pulse_cmd_mach_pulse_xn"                     },
        {EL, 75, 74, 74,  1,         f0, "#motor_protect_temper"                       },
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // ASSERT_EQ ends the whole test on a wrong length, before p.items is indexed with p.row,
        // so a short table never reads past its span.
        ASSERT_EQ(p.items.size(), p.size);
        const CMonItem& m = p.items[p.row];
        EXPECT_EQ(m.nCodeScp, p.code);
        EXPECT_EQ(m.dScale, p.scale);
        EXPECT_EQ(m.strFormatScp, p.format);
        EXPECT_EQ(m.strNameScp, p.name);
    }
    // Engineering rows 1 .. 74 carry their row number as code.
    for (size_t i = 1; i < EngineeringList().size(); ++i)
        EXPECT_EQ(EngineeringList()[i].nCodeScp, static_cast<int>(i));

    // The FFT list is checked through the fields without the Scp suffix, and all 19 rows must use
    // the same "%10.0f" format.
    const auto fft = FftCatalogue();
    ASSERT_EQ(fft.size(), 19u);
    EXPECT_EQ(fft[5].nCode, 2);
    EXPECT_EQ(fft[5].dScale, 0.0451068129330254);
    EXPECT_EQ(fft[5].strName, "Iqs      (0.1 x Amp)");
    EXPECT_EQ(fft[18].nCode, 63);
    EXPECT_EQ(fft[18].strName, "iq_cmd_zero_offset");
    for (const CMonItem& m : fft) EXPECT_EQ(m.strFormat, "%10.0f");
}

TEST(ScopeCatalogue, ScopeTypesSizeQueuesAndTimeSamples) {
    struct Case {
        int type, scpSec, capacity, listItem, cmd;
        std::string_view section;
    };
    // Capacity grows with the seconds, as type 101 shows: 40000 at 1 s and 240000 at 6 s. Type 4
    // has no list item (-1) and start command 0, yet it shares its section with type 1.
    const Case cases[] = {
        {1,   1, 4000,   0,  33, "A Scope Continue"  },
        {2,   1, 4000,   1,  36, "A Scope Trigger"   },
        {3,   1, 50000,  2,  37, "A Scope ContinueHP"},
        {4,   1, 2500,   -1, 0,  "A Scope Continue"  },
        {101, 1, 40000,  3,  39, "B Scope Continue"  },
        {101, 6, 240000, 3,  39, "B Scope Continue"  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(QueueCapacity(c.type, c.scpSec), c.capacity);
        const ScopeTypeInfo* t = FindScopeType(c.type);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->listItem, c.listItem);
        EXPECT_EQ(t->startCmd, c.cmd);
        EXPECT_EQ(t->section, c.section);
        // Only types with a list item can be checked for the way back from item to type.
        if (c.listItem >= 0) {
            EXPECT_EQ(ScopeTypeOfListItem(c.listItem), c.type);
        }
    }
    // An unknown type gives no table entry and a queue capacity of 0, not an error.
    EXPECT_EQ(FindScopeType(5), nullptr);
    EXPECT_EQ(QueueCapacity(5, 1), 0);
    ASSERT_EQ(ScopeTypeListItems().size(), 4u);
    EXPECT_EQ(ScopeTypeListItems()[0], "ORVA-A / ORVA-AB  Continue Scope");
    EXPECT_EQ(ScopeTypeListItems()[3], "ORVA-B  Standard Scope");

    // 15000 / 15015 is about 0.999 ms a sample. With 0x30001 the fourth argument 4 or 5 switches
    // the divisor to 13986, but with 0x30002 the same 4 leaves it at 15015.
    EXPECT_DOUBLE_EQ(SampleTimeMs(2, 15, 0x30001, 0, false), 15000.0 / 15015);
    EXPECT_DOUBLE_EQ(SampleTimeMs(2, 15, 0x30001, 4, false), 15000.0 / 13986);
    EXPECT_DOUBLE_EQ(SampleTimeMs(2, 15, 0x30001, 5, false), 15000.0 / 13986);
    EXPECT_DOUBLE_EQ(SampleTimeMs(2, 15, 0x30002, 4, false), 15000.0 / 15015);  // not A family
    EXPECT_DOUBLE_EQ(SampleTimeMs(3, 1, 0x30001, 1, false), 0.4);
    EXPECT_DOUBLE_EQ(SampleTimeMs(4, 1, 0, 0, false), 8.0);
    EXPECT_DOUBLE_EQ(SampleTimeMs(101, 1, 0x30002, 0, false), 0.5);
    // DOUBLE_EQ allows only a few ulps, so the function must return this rounded value, not an
    // exact sixth.
    EXPECT_DOUBLE_EQ(SampleTimeMs(101, 1, 0x30002, 0, true), 0.16666667);

    // A default-constructed CSCP_INF starts with these values, 512 catch points among them.
    const CSCP_INF inf;
    EXPECT_EQ(inf.nScpSec, 1);
    EXPECT_EQ(inf.nScopeType, 1);
    EXPECT_EQ(inf.nCatchFreq, 1);
    EXPECT_EQ(inf.nCatchPoints, 512);
    EXPECT_EQ(inf.nScpReserved, 1);
}

TEST(ScopeCatalogue, ListsByTypeAndShift) {
    struct Case {
        int type;
        bool shift;
        int count;
        std::string_view section;
    };
    // The shift flag picks the 75-row engineering list with an empty section for type 101; for
    // types 1, 3 and 4 it gives an empty list, while bEngList still follows the flag.
    const Case cases[] = {
        {1,   false, 15, "A Scope Continue"  },
        {2,   false, 13, "A Scope Trigger"   },
        {3,   false, 21, "A Scope ContinueHP"},
        {4,   false, 15, "A Scope Continue"  },
        {101, false, 18, "B Scope Continue"  },
        {101, true,  75, ""                  },
        {1,   true,  0,  ""                  },
        {3,   true,  0,  ""                  },
        {4,   true,  0,  ""                  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.shift ? " shift" : ""));
        CSCP_CHITEM ch;
        SelectCatalogue(ch, c.type, c.shift);
        EXPECT_EQ(ch.bEngList, c.shift);
        EXPECT_EQ(ch.nItemCount, c.count);
        // The item span and nItemCount must agree for every case.
        EXPECT_EQ(ch.items().size(), static_cast<size_t>(c.count));
        EXPECT_EQ(ch.strSection, c.section);
    }
    CSCP_CHITEM eng;
    SelectCatalogue(eng, 101, true);
    EXPECT_EQ(eng.items()[0].strNameScp, "Assign Address ...");
}

TEST(ScopeCatalogue, CaptionsComeFromTheLanguageFileWithBuiltInDefaults) {
    test::TempHome home;
    // The keys pair a code with a language number: 1.1 is code 1 in language 1 and 1.0 is code 1
    // in language 0. The lines end in CR LF.
    home.write("SysMessage.ini",
               "[B Scope Continue]\r\n1.1=Speed in language one\r\n1.0=Speed (English file)\r\n");
    ASSERT_TRUE(home.open());
    // nLangSW is shared state; it chooses which key CatalogueCaptions reads, so it is set before
    // each call and left at 0.
    nLangSW = 1;
    CSCP_CHITEM b;
    SelectCatalogue(b, 101, false);
    auto captions = CatalogueCaptions(b);
    ASSERT_EQ(captions.size(), 18u);
    EXPECT_EQ(captions[6], "Speed in language one");  // row 6 has code 1
    // Row 0 has no key in the file and keeps its built-in caption.
    EXPECT_EQ(captions[0], "Feedback pulse [pulse]");
    nLangSW = 0;
    EXPECT_EQ(CatalogueCaptions(b)[6], "Speed (English file)");

    // No section for this catalogue: the built-in names.
    CSCP_CHITEM a;
    SelectCatalogue(a, 2, false);
    EXPECT_EQ(CatalogueCaptions(a)[10], "Current command [A]");
    // FindCatalogueEntry maps a code to its row: code 3 is row 10, and a code missing from the
    // list gives -1.
    EXPECT_EQ(FindCatalogueEntry(a, 3), 10);
    EXPECT_EQ(FindCatalogueEntry(a, 99), -1);
}

TEST(ScopeCatalogue, AssignedAddressIsKeptAsNextDefault) {
    CSCP_CHITEM ch;
    SelectCatalogue(ch, 101, true);
    // Entry 0 of the engineering list with a value from the input box marks the channel as
    // assigned and stores that address.
    ChooseEntry(ch, 0, int16_t{0x1234});
    EXPECT_TRUE(ch.bAssigned);
    EXPECT_EQ(ch.nAssignAddr, 0x1234);
    // Choosing another row clears the flag but keeps the address, so the next assignment can offer
    // it again.
    ChooseEntry(ch, 5, std::nullopt);
    EXPECT_FALSE(ch.bAssigned);
    EXPECT_EQ(ch.nAssignAddr, 0x1234);
    ChooseEntry(ch, 0, std::nullopt);  // input box cancelled
    EXPECT_FALSE(ch.bAssigned);

    CSCP_CHITEM plain;
    SelectCatalogue(plain, 101, false);
    // The normal list has no assign entry, so its entry 0 ignores the given value.
    ChooseEntry(plain, 0, int16_t{7});  // entry 0 of the normal list is a variable
    EXPECT_FALSE(plain.bAssigned);

    // A bit panel comes back here only for type 101 with the shift off: DI for 1 with 15 and DO
    // for 2 with 16. The value 3, the engineering list or type 1 give None.
    EXPECT_EQ(BitPanelFor(101, 1, false, 15), BitPanel::DI);
    EXPECT_EQ(BitPanelFor(101, 2, false, 16), BitPanel::DO);
    EXPECT_EQ(BitPanelFor(101, 3, false, 15), BitPanel::None);
    EXPECT_EQ(BitPanelFor(101, 1, true, 15), BitPanel::None);
    EXPECT_EQ(BitPanelFor(1, 1, false, 15), BitPanel::None);
}

TEST(ScopeCatalogue, TriggerCaptureReplacesScalesByMachineCode) {
    struct Case {
        int type, machine;
        int row;  // of the trigger catalogue (or the type's catalogue)
        double scale;
        std::string_view format;
    };
    // For type 2 with machine 1, codes 3, 2 and 16 take a new scale and the "%10.0f" format. Code
    // 49 changes its scale only, and its value differs between machines 1 and 4. Machine 0, and
    // machine 4 on row 10, keep the catalogue's values.
    const Case cases[] = {
        {2, 1, 10, 0.016276041666666668, "%10.0f"}, // "Current command [A]", code 3
        {2, 1, 11, 0.016276041666666668, "%10.0f"}, // code 2
        {2, 1, 9,  0.016276041666666668, "%10.0f"}, // code 16
        {2, 1, 5,  0.234609375,          "%10.1f"}, // code 49: scale only
        {2, 4, 5,  0.02731640625,        "%10.1f"},
        {2, 0, 10, 0.00451068129330254,  "%10.1f"}, // plain A: the catalogue's
        {2, 4, 10, 0.00451068129330254,  "%10.1f"},
        {3, 4, 5,  0.234609375,          "%10.0f"}, // not a trigger capture: no replacement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.machine) + "/" +
                     std::to_string(c.row));
        CSCP_CHITEM ch;
        SelectCatalogue(ch, c.type, false);
        ApplyEntryAtStart(ch, c.row, c.type, c.machine);
        // The code and name always come from the chosen row; only the scale and format depend on
        // the type and machine.
        EXPECT_EQ(ch.nIdx, ch.items()[static_cast<size_t>(c.row)].nCodeScp);
        EXPECT_EQ(ch.strName, ch.items()[static_cast<size_t>(c.row)].strNameScp);
        EXPECT_EQ(ch.dScale, c.scale);
        EXPECT_EQ(ch.strFormat, c.format);
    }
}

}  // namespace
}  // namespace orva
