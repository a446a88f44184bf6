// The compiled-in parameter tables and their parser.
#include <gtest/gtest.h>

#include "vdrive/DriveTables.h"

namespace orva::vdrive {
namespace {

// Each row gives a family and version, whether an identity triple and configuration reads are
// expected, and the identity's third element; -1 marks rows where that element is not checked.
TEST(VdriveTables, EveryFamilyHasItsFirmware) {
    struct Case {
        const char* family;
        int version;
        bool identity;
        bool config;
        int subType;
    };
    const Case cases[] = {
        {"A",  1008, false, false, -1},
        {"A",  1012, false, false, -1},
        {"A",  3203, true,  true,  4 },
        {"AW", 3150, false, true,  -1},
        {"AB", 3210, true,  true,  4 },
        {"A+", 5012, true,  true,  1 },
        {"B",  1023, true,  true,  0 },
        {"B",  1025, true,  true,  0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.version));
        const FirmwareTable* t = FindFirmware(c.family, c.version);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->identity.has_value(), c.identity);
        EXPECT_EQ(t->configReads, c.config);
        if (c.identity) {
            // The identity is dereferenced only when the row expects one, so the empty optional is
            // never touched.
            EXPECT_EQ((*t->identity)[2], c.subType);
        }
        // P0-00 is the version, read-only, and the communication group has its ranges.
        EXPECT_EQ(t->find(0x0000)->conf[kDefV], c.version);
        EXPECT_EQ(t->find(0x0300)->conf[kMaxV], 254);
        EXPECT_EQ(t->find(0x0300)->conf[kMinV], 1);
        EXPECT_EQ(t->find(0x0301)->conf[kMaxV], 5);
        EXPECT_EQ(t->find(0x0302)->conf[kMaxV], 8);
        EXPECT_LE(static_cast<int>(t->groups.size()), kMaxGroups);
    }
    // Version 0 selects the newest table of the family, and "AP" resolves to family "A+"; an
    // unknown version or family yields nullptr, not a fallback.
    EXPECT_EQ(FindFirmware("A", 0)->version, 3203);  // newest
    EXPECT_EQ(FindFirmware("AP", 0)->family, "A+");
    EXPECT_EQ(FindFirmware("B", 999), nullptr);
    EXPECT_EQ(FindFirmware("C", 0), nullptr);
    EXPECT_EQ(FindFirmware("KPA", 0)->keypadBlocks, 100);
    EXPECT_EQ((*FindFirmware("KPB", 0)->identity)[1], 0x0801);
}

// Every compiled-in table must keep the rules the parser enforces: groups numbered from 0 without
// gaps, hidden groups only after all visible ones, and limits ordered with the default between
// them.
TEST(VdriveTables, EveryRowIsConsistent) {
    for (const FirmwareTable& t : FirmwareTables()) {
        SCOPED_TRACE(t.name);
        int g = 0;
        for (const GroupDef& grp : t.groups) {
            EXPECT_EQ(grp.number, g++);
            EXPECT_EQ(grp.hidden, grp.number >= t.visibleGroups());
            for (const ParamDef& p : grp.params) {
                // Not-present slots and rows without a range carry no meaningful limits, so they
                // are skipped.
                if (p.absent() || p.noRange()) continue;
                // widen reads the 16-bit word as signed or unsigned per the row's attribute, so a
                // signed minimum of 0xE890 compares as -6000, not 59536.
                const int32_t lo = p.widen(p.conf[kMinV]), hi = p.widen(p.conf[kMaxV]);
                EXPECT_LE(lo, hi) << p.name;
                EXPECT_GE(p.widen(p.conf[kDefV]), lo) << p.name;
                EXPECT_LE(p.widen(p.conf[kDefV]), hi) << p.name;
                EXPECT_EQ(p.conf[kVal], p.conf[kDefV]);
                // Same five-character limit the parser reports for row codes.
                EXPECT_LE(p.code().size(), 5u);
            }
        }
    }
}

// Firmware 1025 differs from 1023 in one added hidden group, one added group-2 parameter, a raised
// limit, and flipped signed and hexadecimal attributes.
TEST(VdriveTables, OrvaBSizeAndFirmwareDifferences) {
    const FirmwareTable& b23 = *FindFirmware("B", 1023);
    const FirmwareTable& b25 = *FindFirmware("B", 1025);
    EXPECT_GE(b23.parameterCount(), 250);
    EXPECT_LE(b25.parameterCount(), 300);
    EXPECT_EQ(b23.visibleGroups(), 5);
    EXPECT_EQ(b23.hiddenGroups(), 1);
    // An added group.
    EXPECT_EQ(b25.hiddenGroups(), 2);
    // An added parameter.
    EXPECT_EQ(b23.find(0x024A), nullptr);
    ASSERT_NE(b25.find(0x024A), nullptr);
    // 0x024A is P2-74, so group 2 grows by exactly that row.
    EXPECT_EQ(b25.groups[2].params.size(), b23.groups[2].params.size() + 1);
    // A changed limit (P1-55).
    EXPECT_EQ(b23.find(0x0137)->conf[kMaxV], 5000);
    EXPECT_EQ(b25.find(0x0137)->conf[kMaxV], 6000);
    // A changed signed attribute (P1-09) and a changed hexadecimal one (P2-31).
    EXPECT_FALSE(b23.find(0x0109)->isSigned());
    EXPECT_TRUE(b25.find(0x0109)->isSigned());
    EXPECT_EQ(b25.find(0x0109)->widen(b25.find(0x0109)->conf[kMinV]), -6000);
    EXPECT_EQ(b23.find(0x021F)->conf[kAttr709] & attr::kHex709, 0);
    EXPECT_NE(b25.find(0x021F)->conf[kAttr709] & attr::kHex709, 0);
    // Everything else of the base is carried over unchanged.
    EXPECT_EQ(b25.find(0x0200)->conf, b23.find(0x0200)->conf);
}

// Attribute words are compared exactly, so any extra or missing bit fails; the decimal count sits
// from bit 8 upward.
TEST(VdriveTables, AttributeWordsAreExact) {
    const FirmwareTable& b = *FindFirmware("B", 1025);
    // P1-37 load inertia ratio: non-volatile, at once, while running, one decimal.
    EXPECT_EQ(b.find(0x0125)->conf[kAttr708],
              attr::kNonVolatile | attr::kImmediate | attr::kWhileRunning | 1 << 8);
    // P1-46 encoder output: takes effect after a reboot (bit 3 set, bit 2 clear).
    EXPECT_EQ(b.find(0x012E)->conf[kAttr708], attr::kNonVolatile);
    // P0-09 status: read-only, shown in hexadecimal.
    EXPECT_EQ(b.find(0x0009)->conf[kAttr708], attr::kReadOnly);
    EXPECT_EQ(b.find(0x0009)->conf[kAttr709], attr::kHex709);
    // P2-08: RAM, while running, excluded from write-all, no range.
    EXPECT_EQ(b.find(0x0208)->conf[kAttr708],
              attr::kImmediate | attr::kWhileRunning | attr::kNoWriteAll | attr::kNoRange);
    EXPECT_EQ(b.find(0x0208)->code(), "PCTL");
    EXPECT_EQ(b.find(0x0200)->unit(), "rad/s");
    // ORVA-A lacks P2-44..P2-48: present in the table as not-present slots.
    const FirmwareTable& a = *FindFirmware("A", 1008);
    // 0x022C is P2-44; find returns the slot marked absent rather than nullptr.
    EXPECT_TRUE(a.find(0x022C)->absent());
    EXPECT_EQ(a.find(0x022C)->conf[kAttr708], attr::kAbsent);
    // 0x35 is 53 entries, P6-00 through P6-52.
    EXPECT_GE(a.groups[6].params.size(), 0x35u);  // up to P6-52 (0x0634)
}

// Each broken text must fail with an error containing the expected phrase; head is a valid header
// with group 0 holding only P0-00, so each case adds a single fault.
TEST(VdriveTables, ParserRefusesBrokenTables) {
    const std::string head =
        "[firmware]\nfamily = B\nversion = 1\n[group 0 visible]\n"
        "00 VER - 0 65535 1 ro Version\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // A valid row numbered 00, used as the first row after a new group header.
    const std::string x = "00 X - 0 1 0 nv x\n";
    const std::string g1h = "[group 1 hidden]\n", g2v = "[group 2 visible]\n";
    const std::string noVersion = "[firmware]\nfamily = B\n[group 0 visible]\n00 V - 0 9 0 ro v\n";
    const Case cases[] = {
        {"gap in numbers",       head + "02 X - 0 1 0 nv x\n",       "without gaps"       },
        {"unknown attribute",    head + "01 X - 0 1 0 fast x\n",     "unknown attribute"  },
        {"long code",            head + "01 TOOLONG - 0 1 0 nv x\n", "five characters"    },
        {"default outside",      head + "01 X - 0 1 5 nv x\n",       "default outside"    },
        {"negative unsigned",    head + "01 X - -1 1 0 nv x\n",      "16-bit range"       },
        {"group gap",            head + g2v + x,                     "without gaps"       },
        {"visible after hidden", head + g1h + x + g2v + x,           "visible group after"},
        {"group 7",              head + "[group 7 visible]\n",       "outside 0..6"       },
        {"unknown base",         "[firmware]\nbase = Z-1\n",         "unknown base"       },
        {"no version",           noVersion,                          "no version"         },
    };
    for (const Case& c : cases) {
        FirmwareTable t;
        std::string err;
        EXPECT_FALSE(ParseFirmwareTable("T", c.text, {}, t, &err)) << c.what;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
    }
    FirmwareTable ok;
    std::string err;
    EXPECT_TRUE(ParseFirmwareTable("T", head + "01 X - -5 5 -1 nv,signed,dec2 x\n", {}, ok, &err))
        << err;
    // -5 is stored as its 16-bit two's complement, 0xFFFB.
    EXPECT_EQ(ok.find(0x0001)->conf[kMinV], 0xFFFB);
    // dec2 contributes 2 << 8 = 0x0200; the low bits 0x0E come from nv and signed.
    EXPECT_EQ(ok.find(0x0001)->conf[kAttr708], 0x020E);
}

}  // namespace
}  // namespace orva::vdrive
