/*
 * Tests the parameter model. It covers how a PARA_ITEM widens its 16-bit raw word to a 32-bit
 * value by the signed attribute bit, which marks and fields PARA_CONF derives from its attribute
 * words, and the 38-byte MDL_INF layout. It also covers the PARA_CLASS life cycle of setting group
 * counts, allocating, storing, copying, finding and freeing records. Finally, it checks
 * ChooseConfiguration, which decides where a device's configuration comes from, and the sub-type
 * rules for versions and conversions. Failing PARA_CLASS calls report through the shared ErrMsg
 * text, which the tests clear or read by prefix.
 */
#include <gtest/gtest.h>

#include "params/ParaFixtures.h"
#include "params/ParaModel.h"
#include "support/TempHome.h"

namespace orva {
namespace {

using test::Conf;
using test::MakeSet;

// The same raw word reads as negative only when kAttrSigned is set: 0xFFFF is -1 signed but 65535
// unsigned, and 0x8000 is -32768 signed but 32768 unsigned.
TEST(ParaItem, ValueLimitsAndDefaultWidenBySignedBit) {
    struct Case {
        uint16_t attr708;
        uint16_t raw;
        int32_t value;
    };
    const Case cases[] = {
        {kAttrSigned, 0xFFFF, -1    },
        {0,           0xFFFF, 65535 },
        {kAttrSigned, 0x8000, -32768},
        {0,           0x8000, 32768 },
        {kAttrSigned, 0x7FFF, 32767 },
    };
    for (const Case& c : cases) {
        // The limits, default and value are all built from one raw word, so all of them must widen
        // the same way; the last two arguments become the group and record numbers.
        PARA_ITEM it =
            PARA_ITEM::FromConf(Conf(c.raw, c.raw, c.raw, c.attr708, 0, "", "", c.raw), 1, 2);
        SCOPED_TRACE(testing::Message() << std::hex << c.attr708 << " " << c.raw);
        EXPECT_EQ(it.nValue, c.value);
        // sRaw keeps the 16-bit pattern whatever the sign bit says.
        EXPECT_EQ(it.sRaw, static_cast<int16_t>(c.raw));
        EXPECT_EQ(it.Conf.maxValue(), c.value);
        EXPECT_EQ(it.Conf.minValue(), c.value);
        EXPECT_EQ(it.Conf.defValue(), c.value);
        EXPECT_EQ(it.bToWrite, 0);
        EXPECT_EQ(it.nGp, 1);
        EXPECT_EQ(it.nNo, 2);
        // Clearing first shows that setRaw recomputes nValue rather than keeping the old value.
        it.setValue(0);
        it.setRaw(c.raw);  // setting later widens the same way
        EXPECT_EQ(it.nValue, c.value);
    }
}

// Decodes the marks from the attribute word across combinations of bits 2 to 5.
TEST(ParaConf, MarksAndAttributeFields) {
    struct Case {
        uint16_t attr708;
        bool readOnly, notWhileRunning, reboot, ram;
    };
    // bit 2 immediate, 3 non-volatile, 4 change while running, 5 read-only
    const Case cases[] = {
        {0x0000, false, true,  false, true },
        {0x0008, false, true,  true,  false},
        {0x000C, false, true,  false, false},
        {0x0018, false, false, true,  false},
        {0x001C, false, false, false, false},
        {0x0020, true,  false, false, false},
        {0x0028, true,  false, false, false},
        {0x0010, false, false, false, true },
    };
    // Read-only (bit 5) clears every other mark. Otherwise, bit 4 clear gives not-while-running,
    // bit 3 set without bit 2 gives reboot, and bit 3 clear gives RAM, so 0x0018 is reboot only
    // and 0x001C has no mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr708);
        const PARA_CONF p = Conf(0, 0, 0, c.attr708);
        EXPECT_EQ(p.markReadOnly(), c.readOnly);
        EXPECT_EQ(p.markNotWhileRunning(), c.notWhileRunning);
        EXPECT_EQ(p.markReboot(), c.reboot);
        EXPECT_EQ(p.markRam(), c.ram);
    }
    // A single configuration that turns on all five flag accessors at once, with decimals()
    // reading 10.
    const PARA_CONF p = Conf(0, 0, 0, 0x7A02, 0x2000);
    EXPECT_EQ(p.decimals(), 10);
    EXPECT_TRUE(p.isSigned());
    EXPECT_TRUE(p.noWriteAll());
    EXPECT_TRUE(p.noRange());
    EXPECT_TRUE(p.isAbsent());
    EXPECT_TRUE(p.isHex());
}

TEST(ParaConf, WordsAndTexts) {
    uint16_t w[16];
    // Word i has high byte i and low byte 'A' + i, so every word is distinct and its low byte is a
    // letter: word 5 is 0x0546, whose low byte is 'F'.
    for (int i = 0; i < 16; ++i) w[i] = static_cast<uint16_t>(0x100 * i + 0x41 + i);
    const PARA_CONF c = PARA_CONF::FromWords(w);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.word(i), w[i]);
    EXPECT_EQ(c.padsText(), "FGHIJ");  // low bytes of words 5-9
    // Words 10 to 14 give K to O in the same way.
    EXPECT_EQ(c.paunText(), "KLMNO");

    // An empty pads text is stored as a single space, while a non-empty paun text is kept as
    // given.
    PARA_ITEM empty = PARA_ITEM::FromConf(Conf(0, 0, 0, 0, 0, "", "ab"), 0, 0);
    EXPECT_STREQ(empty.szPads, " ");
    EXPECT_STREQ(empty.szPaun, "ab");
}

// The 38 bytes are a 31-byte comment, then bytes 31 to 33 with the two name characters set and
// byte 33 zero. After that come P5_00_J and P5_01_Watt as little-endian 16-bit words: -2 is FE FF
// and 0x0306 is 06 03.
TEST(MDL_INF, ThirtyEightBytesInFieldOrder) {
    MDL_INF m;
    // A 40-character comment is cut to 30 characters, leaving byte 30 as the terminating zero.
    m.setComment(std::string(40, 'c'));
    m.KpdFileName[0] = '0';
    m.KpdFileName[1] = '7';
    m.P5_00_J = -2;
    m.P5_01_Watt = 0x0306;
    const auto b = m.toBytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 31),
              std::string(30, 'c') + '\0');
    EXPECT_EQ(b[31], '0');
    EXPECT_EQ(b[32], '7');
    EXPECT_EQ(b[33], 0);
    EXPECT_EQ(b[34], 0xFE);
    EXPECT_EQ(b[35], 0xFF);
    EXPECT_EQ(b[36], 0x06);
    EXPECT_EQ(b[37], 0x03);
    // Reading the bytes back must give an equal MDL_INF.
    EXPECT_EQ(MDL_INF::FromBytes(b.data()), m);
    EXPECT_EQ(m.comment(), std::string(30, 'c'));
    auto full = b;
    full[30] = 'd';  // a file's comment may use all 31 bytes
    EXPECT_EQ(MDL_INF::FromBytes(full.data()).comment(), std::string(30, 'c') + "d");
}

// CopyClass takes the device info, group counts, capacities, flags and every record from the
// source, but leaves the destination's MdlInf as it was: 1 here, against the source's 2.
TEST(ParaClass, CopyClassCopiesLayoutAndRecordsButNotModelInfo) {
    test::TempHome home;
    PARA_CLASS src = MakeSet({3, 2, 4}, 2, 1055);
    src.bOpenFakePar = 1;
    src.MdlInf.P5_00_J = 2;
    src.pParAry[1][1].bToWrite = 1;

    // The destination starts with a different layout, one group of seven, which the copy must
    // replace.
    PARA_CLASS dst = MakeSet({7}, 1, 9);
    dst.MdlInf.P5_00_J = 1;
    ASSERT_TRUE(dst.CopyClass(src));
    EXPECT_EQ(dst.DevInf, src.DevInf);
    EXPECT_EQ(dst.nTotGpNo, 3);
    EXPECT_EQ(dst.nVisibleNo, 2);
    EXPECT_EQ(dst.nHiddenNo, 1);
    EXPECT_EQ(dst.nGpAlloc, 3);
    EXPECT_EQ(dst.bOpenFakePar, 1);
    EXPECT_EQ(dst.pGp_Cap, src.pGp_Cap);
    EXPECT_EQ(dst.MdlInf.P5_00_J, 1);
    EXPECT_EQ(dst.pParAry[2][3].nValue, 203);
    // Per-record write flags are copied too.
    EXPECT_EQ(dst.pParAry[1][1].bToWrite, 1);
    // A deep copy: changing the source leaves the copy alone.
    src.pParAry[2][3].setValue(5);
    // 203 is the value MakeSet stored there, and it stays unchanged after the source's record is
    // set to 5.
    EXPECT_EQ(dst.pParAry[2][3].nValue, 203);

    // A source whose layout does not match its group count is refused with the report.
    PARA_CLASS broken = MakeSet({1}, 1);
    // The group count claims four groups while only one is allocated, so the copy is refused.
    broken.nTotGpNo = 4;
    EXPECT_FALSE(dst.CopyClass(broken));
    EXPECT_EQ(ErrMsg.get().rfind("PARA_CLASS::CopyClass() Failed! :\n", 0), 0u) << ErrMsg.get();
}

// After DeleteAllocation the set is empty: no groups, a group limit of -1, and lookups that return
// null.
TEST(ParaClass, DeleteAllocationEmptiesTheSet) {
    PARA_CLASS s = MakeSet({3, 2}, 2);
    s.nGpLimit = 2;
    EXPECT_TRUE(s.DeleteAllocation());
    EXPECT_EQ(s.nGpAlloc, 0);
    EXPECT_EQ(s.nGpLimit, -1);
    EXPECT_TRUE(s.pParAry.empty());
    EXPECT_TRUE(s.pGp_Cap.empty());
    EXPECT_EQ(s.FindByNo(0, 0), nullptr);
    EXPECT_EQ(s.totalRecords(), 0);
}

// A set may hold at most 15 groups, and hidden groups count only when they are shown. So 10 + 6
// passes with showHidden false, giving 10 groups, but is refused with showHidden true.
TEST(ParaClass, SixteenGroupsRefusedBeforeAnyAllocation) {
    test::TempHome home;
    struct Case {
        int visible, hidden;
        bool showHidden, ok;
        int total;
    };
    const Case cases[] = {
        {15, 0, true,  true,  15},
        {10, 6, true,  false, 0 },
        {10, 6, false, true,  10},
        {16, 0, false, false, 0 },
        {9,  6, true,  true,  15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << "+" << c.hidden);
        PARA_CLASS s;
        ErrMsg.clear();
        EXPECT_EQ(s.SetGroupCounts(c.visible, c.hidden, c.showHidden), c.ok);
        // Neither success nor refusal allocates anything; only the counts are set.
        EXPECT_EQ(s.nGpAlloc, 0);
        EXPECT_TRUE(s.pGp_Cap.empty());
        if (c.ok) {
            EXPECT_EQ(s.nTotGpNo, c.total);
        } else {
            // A refusal also leaves nTotGpNo at 0.
            EXPECT_EQ(ErrMsg.get(), "Para Group No. > Limit !");
            EXPECT_EQ(s.nTotGpNo, 0);
        }
    }
}

// Records are found by their record number, not by slot: the second slot holds number 2, so
// FindByNo(0, 2) finds it, while number 1 does not exist. The calls run in this order: group
// counts, caps, group capacity, records, then FinishGroup with the stored count.
TEST(ParaClass, FindByNumberNotByIndex) {
    PARA_CLASS s;
    s.SetGroupCounts(1, 0, false);
    s.AllocateCaps();
    s.AllocateGroup(0, 3);
    s.StoreRecord(0, 0, PARA_ITEM::FromConf(Conf(9, 0, 0, 0, 0, "", "", 1), 0, 0));
    s.StoreRecord(0, 1, PARA_ITEM::FromConf(Conf(9, 0, 0, 0, 0, "", "", 2), 0, 2));
    s.FinishGroup(0, 2);
    EXPECT_EQ(s.recordCount(0), 2);
    ASSERT_NE(s.FindByNo(0, 2), nullptr);
    EXPECT_EQ(s.FindByNo(0, 2)->nValue, 2);
    EXPECT_EQ(s.FindByNo(0, 1), nullptr);
    EXPECT_EQ(s.FindByNo(1, 0), nullptr);
    EXPECT_EQ(s.FindByNo(-1, 0), nullptr);
    // FinishGroup set the size to 2, so slot 2 is refused even though AllocateGroup asked for 3.
    EXPECT_FALSE(s.StoreRecord(0, 2, PARA_ITEM{}));  // past the group's size
}

// Picks a configuration source from the device, the origin, whether the device's version is
// stored, and the optional latest older version.
TEST(ChooseConfiguration, DatabaseOlderVersionDriveOrFile) {
    test::TempHome home;
    const DEV_INF plainA{3, 1, 0, 1023};
    const DEV_INF orvaB{3, 2, 0, 1023};
    const DEV_INF aSub2{3, 1, 2, 3105};
    struct Case {
        DEV_INF dev;
        ConfigOrigin origin;
        bool exists;
        std::optional<int32_t> latest;
        ConfigSource source;
        int32_t ver;
        bool fake;
    };
    using O = ConfigOrigin;
    using S = ConfigSource;
    constexpr auto none = std::nullopt;
    // From the drive, a stored version comes from the database; otherwise the drive supplies it.
    // The exception is plain ORVA-A with sub-type 0, which falls back to the latest version marked
    // fake, or is refused when there is none. Keypad and a .par file without configuration take
    // that same fallback when the version is not stored, while a .par file with configuration is
    // read from the file.
    const Case cases[] = {
        {orvaB,  O::Drive,             true,  1001, S::Database,      1023, false},
        {orvaB,  O::Drive,             false, 1001, S::ReadFromDrive, 1023, false},
        {aSub2,  O::Drive,             false, 3100, S::ReadFromDrive, 3105, false},
        {plainA, O::Drive,             false, 1010, S::NearestOlder,  1010, true },
        {plainA, O::Drive,             false, none, S::Refused,       1023, false},
        {orvaB,  O::Keypad,            false, 1001, S::NearestOlder,  1001, true },
        {orvaB,  O::Keypad,            false, none, S::Refused,       1023, false},
        {orvaB,  O::ParFileWithConfig, false, 1001, S::ReadFromFile,  1023, false},
        {orvaB,  O::ParFileNoConfig,   false, 1001, S::NearestOlder,  1001, true },
        {orvaB,  O::ParFileNoConfig,   true,  1001, S::Database,      1023, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dev.seriesCode() << " origin "
                                        << static_cast<int>(c.origin) << " exists " << c.exists);
        const ConfigChoice r = ChooseConfiguration(c.dev, c.origin, c.exists, c.latest);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.nVer, c.ver);
        EXPECT_EQ(r.bOpenFakePar, c.fake);
        // An error message is set exactly when the choice is refused.
        EXPECT_EQ(r.error.empty(), c.source != ConfigSource::Refused);
    }
    EXPECT_EQ(ChooseConfiguration(plainA, ConfigOrigin::Drive, false, std::nullopt).error,
              "Can't Load Configuration From ORVA-A Servo!");
}

// Versions outside the ranges shown, such as 1023, 3300 and 4000, give sub-type 0.
TEST(ChooseConfiguration, OrvaASubTypeFromVersion) {
    const std::pair<int32_t, int16_t> cases[] = {
        {3000, 3},
        {3105, 2},
        {3299, 4},
        {5123, 1},
        {1023, 0},
        {3300, 0},
        {4000, 0}
    };
    for (auto [v, sub] : cases) EXPECT_EQ(OrvaASubTypeForVersion(v), sub) << v;
}

// A conversion takes the sub-type of the target version's range on the ORVA-A family and keeps
// it otherwise (an ORVA-A+ converted to 1012 stays an ORVA-A+).
TEST(ConversionTarget, SubTypeOfTheRangeOrKept) {
    const struct {
        DEV_INF from;
        int32_t version;
        int16_t sub;
    } rows[] = {
        {{3, 1, 1, 1011}, 1012, 1},
        {{3, 1, 0, 1011}, 3105, 2},
        {{3, 1, 1, 3001}, 3204, 4},
        {{3, 1, 4, 1011}, 5001, 1},
        {{3, 2, 0, 1023}, 3105, 0}, // ORVA-B: never
    };
    // ConversionTarget must take the new version and keep the identity code; only the sub-type may
    // change.
    for (const auto& r : rows) {
        const DEV_INF t = ConversionTarget(r.from, r.version);
        EXPECT_EQ(t.nDev2, r.sub) << r.version;
        EXPECT_EQ(t.nVer, r.version);
        EXPECT_EQ(t.identityCode(), r.from.identityCode());
    }
}

}  // namespace
}  // namespace orva
