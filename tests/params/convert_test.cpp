// Version conversion: the seven cases on hand-made sets, the questions answered by the window,
// and the firmware 1.023 -> 1.025 change of the virtual ORVA-B (added parameter, signedness,
// hexadecimal display, added hidden group), with command 19 writing to the drive.
#include <algorithm>

#include "params/ParaConvert.h"
#include "params/ParaFixtures.h"
#include "params/ThreadFixture.h"

namespace orva::test {
namespace {

// Source: group 0 numbers 0-3, group 1 numbers 0, 1, 3. Values g*100 + n, defaults n.
PARA_CLASS SourceSet() {
    PARA_CLASS s = MakeSet({4, 4}, 2, 1023);
    s.pParAry[1].erase(s.pParAry[1].begin() + 2);
    s.pGp_Cap[1] = 3;
    return s;
}

// Target: group 0 numbers 0-5, group 1 numbers 0-3, a new group 2; changed attributes.
PARA_CLASS TargetSet() {
    PARA_CLASS t = MakeSet({6, 4, 1}, 3, 1025);
    t.pParAry[0][1].Conf.ATTR_708 |= kAttrNoRange;
    t.pParAry[0][2].Conf.ATTR_708 |= kAttrSigned;
    t.pParAry[0][3].Conf.MAX_V = 2;  // the old value 3 no longer fits
    t.pParAry[1][1].Conf.ATTR_709 |= kAttrHex;
    for (auto& g : t.pParAry)
        for (auto& item : g) item.setRaw(0);
    return t;
}

TEST(CvtMatch, EveryCaseInOneWalk) {
    const PARA_CLASS src = SourceSet();
    const PARA_CLASS dst = TargetSet();
    using C = CvtCase;
    struct Want {
        int g, no;
        CvtCase ask, noAsk;
    };
    const Want want[] = {
        {0, 0, C::Keep,            C::Keep           },
        {0, 1, C::NoRange,         C::Keep           }, // command 19 has no special case for it
        {0, 2, C::KindChanged,     C::KindChanged    },
        {0, 3, C::OutOfRange,      C::OutOfRange     },
        {0, 4, C::NotFound,        C::NotFound       }, // past the last source record
        {0, 5, C::SourceExhausted, C::SourceExhausted}, // and the group is used up
        {1, 0, C::Keep,            C::Keep           },
        {1, 1, C::KindChanged,     C::KindChanged    },
        {1, 2, C::NotFound,        C::NotFound       }, // a gap: the cursor stays on number 3
        {1, 3, C::Keep,            C::Keep           },
        {2, 0, C::NewGroup,        C::NewGroup       },
    };
    for (bool ask : {true, false}) {
        size_t w = 0;
        for (int g = 0; g < dst.nTotGpNo; ++g) {
            CvtMatcher m(src, g);
            for (const PARA_ITEM& t : dst.pParAry[size_t(g)]) {
                CvtCase match;
                const PARA_ITEM* s = m.Match(t.nNo, match);
                ASSERT_LT(w, std::size(want));
                const Want& x = want[w++];
                ASSERT_EQ(x.g, g);
                ASSERT_EQ(x.no, t.nNo);
                EXPECT_EQ(DecideConversion(t, s, match, ask), ask ? x.ask : x.noAsk)
                    << ParaName(g, t.nNo) << (ask ? " (14)" : " (19)");
                if (match == CvtCase::Keep) {
                    EXPECT_EQ(s->nNo, t.nNo);
                }
            }
        }
        EXPECT_EQ(w, std::size(want));
    }
}

TEST(CvtMatch, SignedOldValueAgainstUnsignedLimits) {
    // 0xFFFF of a signed parameter is -1: below an unsigned minimum of 0.
    PARA_ITEM src =
        PARA_ITEM::FromConf(Conf(100, static_cast<uint16_t>(-100), 0, kAttrSigned), 1, 0);
    src.setRaw(0xFFFF);
    PARA_ITEM dst = PARA_ITEM::FromConf(Conf(60000, 0, 0, kAttrSigned), 1, 0);
    dst.Conf.MAX_V = 100;
    dst.Conf.MIN_V = static_cast<uint16_t>(-1);
    EXPECT_EQ(DecideConversion(dst, &src, CvtCase::Keep, true), CvtCase::Keep);
    dst.Conf.MIN_V = 0;
    EXPECT_EQ(DecideConversion(dst, &src, CvtCase::Keep, true), CvtCase::OutOfRange);
}

class ConvertThread : public ParaThreadFixture {};

TEST_F(ConvertThread, Command14AsksTheWindowAndLogsEveryDefault) {
    PARA_CLASS src = SourceSet();
    PARA_CLASS dst = TargetSet();
    std::vector<std::pair<int, int>> asked;
    session.answer = [&](const PARA_ITEM& s, const PARA_ITEM& t) -> std::optional<int32_t> {
        asked.emplace_back(t.nGp, t.nNo);
        EXPECT_EQ(s.nNo, t.nNo);
        EXPECT_EQ(t.nValue, t.Conf.defValue());      // the dialog starts from the new default
        if (t.nGp == 0 && t.nNo == 3) return 1;      // a value in the new range
        if (t.nGp == 1 && t.nNo == 1) return 99999;  // out of range: the default is kept
        return std::nullopt;                         // "Default"
    };
    session.source = &src;
    ASSERT_TRUE(session.Run(dst, kParaCmdConvert, kFuNothing)) << session.error;
    EXPECT_EQ(thread.Cmd.load(), 0);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{
                         {0, 2},
                         {0, 3},
                         {1, 1}
    }));
    auto v = [&](int g, int no) { return dst.FindByNo(g, no)->nValue; };
    EXPECT_EQ(v(0, 0), 1025);  // P0-00: the target's configuration version
    EXPECT_EQ(v(0, 1), 1);     // Mapping!: default
    EXPECT_EQ(v(0, 2), 2);     // asked, default
    EXPECT_EQ(v(0, 3), 1);     // asked, entered
    EXPECT_EQ(v(0, 4), 4);
    EXPECT_EQ(v(0, 5), 5);
    EXPECT_EQ(v(1, 0), 100);  // kept
    EXPECT_EQ(v(1, 1), 1);
    EXPECT_EQ(v(1, 2), 2);
    EXPECT_EQ(v(1, 3), 103);
    EXPECT_EQ(v(2, 0), 0);
    const std::vector<std::string> expected = {
        "P0 - 01 : Mapping!",
        "       Use Default Value !",
        "P0 - 02 : New Version's Hex or Signed attribution of Config changed !",
        "       Use Default Value !",
        "P0 - 03 : Value Exceeds the range of New Version Config !",
        "       A New Value Entered !",
        "P0 - 04 : A New Parameter !(3)",
        "       Use Default Value !",
        "P0 - 05 : A New Parameter !(2)",
        "       Use Default Value !",
        "P1 - 01 : New Version's Hex or Signed attribution of Config changed !",
        "       A New Value Entered !",
        "P1 - 02 : A New Parameter !(3)",
        "       Use Default Value !",
        "P2 - 00 : A New Parameter !(1)",
        "       Use Default Value !",
    };
    EXPECT_EQ(log, expected);

    // "All use Default Value": no question reaches the dialog.
    PARA_CLASS again = TargetSet();
    asked.clear();
    session.allUseDefault = true;
    ASSERT_TRUE(session.Run(again, kParaCmdConvert, kFuNothing)) << session.error;
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(again.FindByNo(0, 3)->nValue, 3);
}

TEST_F(ConvertThread, StopEndsTheConversionQuietly) {
    PARA_CLASS src = SourceSet();
    PARA_CLASS dst = TargetSet();
    session.source = &src;
    session.onMessage = [&](const WindowMessage& m) {
        if (m.wParam == kPmCvtAsk) thread.Stop();
    };
    EXPECT_FALSE(session.Run(dst, kParaCmdConvert, kFuNothing));
    EXPECT_TRUE(session.stopped);
    EXPECT_EQ(dst.FindByNo(1, 3)->nValue, 0);  // never reached
}

TEST_F(ConvertThread, Firmware1023To1025WithTheAddedGroupAndWritingToTheDrive) {
    Maint.hiddenParameters = true;
    // Both configurations in the database; the old values from a 1.023 drive.
    Attach("B", 1025);
    PARA_CLASS scratch;
    ASSERT_TRUE(ReadDrive(scratch, 1025)) << session.error;
    Attach("B", 1023);
    drive->setReg(0x0137, 4500);  // P1-55
    drive->setReg(0x0109, 300);   // P1-09, becomes signed
    drive->setReg(0x021F, 9);     // P2-31, shown in hexadecimal in 1.025
    PARA_CLASS old;
    ASSERT_TRUE(ReadDrive(old, 1023)) << session.error;
    ASSERT_EQ(old.nTotGpNo, 6);

    // Command 14: every parameter of the added group P6 is new.
    PARA_CLASS work;
    ApplyPlan(work, PlanDriveRead(db, DEV_INF{3, 2, 0, 1025}));
    session.source = &old;
    session.allUseDefault = true;
    log.clear();
    ASSERT_TRUE(session.Run(work, kParaCmdConfFromDb, kFuConvert)) << session.error;
    ASSERT_EQ(work.nTotGpNo, 7);
    const int newInGroup6 = int(std::count_if(log.begin(), log.end(), [](const std::string& s) {
        return s.rfind("P6 - ", 0) == 0 && s.find(" : A New Parameter !(1)") != std::string::npos;
    }));
    EXPECT_EQ(newInGroup6, work.recordCount(6));
    EXPECT_GT(newInGroup6, 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "P2 - 74 : A New Parameter !(3)"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "P1 - 09 : New Version's Hex or Signed attribution of Config changed !"),
              log.end());
    EXPECT_EQ(work.FindByNo(0, 0)->nValue, 1025);
    EXPECT_EQ(work.FindByNo(1, 55)->nValue, 4500);
    EXPECT_EQ(work.FindByNo(1, 9)->nValue, 100);
    EXPECT_EQ(work.FindByNo(2, 31)->nValue, 6);

    // Command 19 against a 1.025 drive: converts and writes in one pass (the visible groups:
    // the new drive's hidden groups are not opened).
    Maint.hiddenParameters = false;
    Attach("B", 1025);
    PARA_CLASS written;
    ApplyPlan(written, PlanDriveRead(db, DEV_INF{3, 2, 0, 1025}));
    session.allUseDefault = false;
    session.answer = [](const PARA_ITEM&, const PARA_ITEM&) -> std::optional<int32_t> {
        ADD_FAILURE() << "command 19 never asks";
        return std::nullopt;
    };
    log.clear();
    ASSERT_TRUE(session.Run(written, kParaCmdConfFromDb, kFuConvertWrite)) << session.error;
    EXPECT_EQ(session.lastDone, kPmLoaded);
    EXPECT_EQ(drive->reg(0x0137), 4500);
    EXPECT_EQ(drive->reg(0x0109), 100);
    EXPECT_EQ(written.FindByNo(0, 0)->nValue, 1025);
    EXPECT_NE(std::find(log.begin(), log.end(), "P2 - 74 : A New Parameter !(3)"), log.end());
    // Read-only and no-write-all parameters are not written: no write error was logged.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& s) {
                                return s.find("Write Para Error !") != std::string::npos;
                            }),
              0);
}

}  // namespace
}  // namespace orva::test
