// The window side: where a configuration comes from for a drive, a keypad or a .par file, the
// follow-ups, loading a file through commands 5 and 11, and the keypad block names.
#include <algorithm>

#include "params/KeypadNames.h"
#include "params/ParaFixtures.h"
#include "params/ThreadFixture.h"

namespace orva::test {
namespace {

// Each row gives the follow-up the window chose, the done message just received, and the command
// FollowUpCommand must return, where kParaCmdNone means nothing follows. The same follow-up can
// map differently: kFuReadDrive gives read-all after kPmConfFromDb but nothing after kPmConfRead.
TEST(ParaFollowUp, CommandAfterEachDoneMessage) {
    struct Case {
        int followUp;
        int64_t done;
        int32_t cmd;
    };
    const Case cases[] = {
        {kFuReadKeypad,          kPmConfFromDb, kParaCmdReadKeypad  },
        {kFuReadDrive,           kPmConfFromDb, kParaCmdReadAll     },
        {kFuReadPar,             kPmConfFromDb, kParaCmdReadFile    },
        {kFuConvert,             kPmConfFromDb, kParaCmdConvert     },
        {kFuConvertWrite,        kPmConfFromDb, kParaCmdConvertWrite},
        {kFuConfigOnly,          kPmConfFromDb, kParaCmdNone        },
        {kFuReadDrive,           kPmConfRead,   kParaCmdNone        },
        {kFuConfDriveThenValues, kPmConfRead,   kParaCmdReadAll     },
        {kFuConfFileThenValues,  kPmConfRead,   kParaCmdReadFile    },
        {kFuConfDriveThenValues, kPmConfFromDb, kParaCmdNone        },
    };
    // Streams the follow-up and done code on failure so the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(FollowUpCommand(c.followUp, c.done), c.cmd) << c.followUp << "/" << c.done;
}

// Pins the exact texts for a set of inputs, including those that yield the placeholder texts "--",
// "XXXX" and "XXXXX".
TEST(KeypadNames, PowerNamesAndBlockNames) {
    EXPECT_EQ(KpdPowerName(1, 4), "750W");
    EXPECT_EQ(KpdPowerName(3, 4), "600W");
    EXPECT_EQ(KpdPowerName(1, 103), "400W");
    EXPECT_EQ(KpdPowerName(4, 13), "15KW");
    for (int watt : {0, 4, 12}) EXPECT_EQ(KpdPowerName(0, watt), "--");
    EXPECT_EQ(KpdPowerName(0, 13), "XXXX");
    EXPECT_EQ(KpdDriveTypeName(1), "ORVA-B");
    EXPECT_EQ(KpdDriveTypeName(4), "XXXXX");
    EXPECT_EQ(KpdFileText(1, 1, 3, "A1"), "B#L400W - A1");
    EXPECT_EQ(KpdFileText(7, 5, 1, "00"), "XX-- - 00");

    // An empty result means the name is accepted. " 07 " passes despite its spaces, "1" fails on
    // length, and "a1" gets the numbers message while "A1" passes.
    EXPECT_EQ(CheckKpdName("A1"), "");
    EXPECT_EQ(CheckKpdName(" 07 "), "");
    EXPECT_EQ(CheckKpdName("1"), "File Name Must be two digits!");
    EXPECT_EQ(CheckKpdName("a1"), "File Name must be numbers!");
}

class ParaPlan : public ParaThreadFixture {
  protected:
    // Stores a small configuration of series `dev1` and `version`.
    void Store(int16_t dev1, int32_t version) {
        // A set of two groups, holding 3 and 2 parameters, for series dev1 at the given version.
        PARA_CLASS s = MakeSet({3, 2}, 2, version, dev1);
        ASSERT_TRUE(db.StoreConfiguration(s)) << ErrMsg.get();
    }
    // Builds .par bytes for s. Without the configuration, it clears the flag at byte 128 and cuts
    // 40 trailing bytes per record; five records drop 200 bytes.
    CFileObj FileOf(const PARA_CLASS& s, bool withConfig) {
        std::string bytes = BuildParFile(s, MDL_INF{}, "test", false);
        if (!withConfig) {
            bytes[128] = 0;  // configuration-present flag
            bytes.resize(bytes.size() - size_t(40 * s.totalRecords()));
        }
        return CFileObj::FromBytes(bytes, "x.par");
    }
};

// The database holds series 2 at 1023 and series 1 at 1008; every plan below is judged against
// only these two.
TEST_F(ParaPlan, ChoicesForDrivesKeypadsAndFiles) {
    Store(2, 1023);
    Store(1, 1008);

    // An exact stored match loads from the database and then reads the drive's values, with no
    // fake marker.
    ParaLoadPlan p = PlanDriveRead(db, DEV_INF{3, 2, 0, 1023});
    EXPECT_EQ(p.command, kParaCmdConfFromDb);
    EXPECT_EQ(p.followUp, kFuReadDrive);
    EXPECT_FALSE(p.bOpenFakePar);
    // ORVA-B of an unknown version: read its configuration first.
    p = PlanDriveRead(db, DEV_INF{3, 2, 0, 1025});
    EXPECT_EQ(p.command, kParaCmdConfFromDrive);
    EXPECT_EQ(p.followUp, kFuConfDriveThenValues);
    // A plain ORVA-A cannot hand out its configuration: the nearest older stored one.
    p = PlanDriveRead(db, DEV_INF{3, 1, 0, 1012});
    EXPECT_EQ(p.command, kParaCmdConfFromDb);
    EXPECT_TRUE(p.bOpenFakePar);
    EXPECT_EQ(p.dev.nVer, 1008);
    p = PlanDriveRead(db, DEV_INF{3, 1, 0, 1005});
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "Can't Load Configuration From ORVA-A Servo!");
    // A keypad block of a newer version.
    p = PlanKeypadRead(db, 1025);
    EXPECT_EQ(p.command, kParaCmdConfFromDb);
    EXPECT_EQ(p.followUp, kFuReadKeypad);
    EXPECT_EQ(p.dev.nVer, 1023);
    EXPECT_EQ(p.dev.identityCode(), 0x30002);
    EXPECT_TRUE(p.bOpenFakePar);

    // Three groups. The file carries its configuration, so the plan loads it from the file, and
    // nGpLimit equals the file's group count.
    PARA_CLASS v1024 = MakeSet({3, 2, 1}, 2, 1024);
    const CFileObj with = FileOf(v1024, true);
    ASSERT_TRUE(with.bOpen) << ErrMsg.get();
    p = PlanParFileOpen(db, with);
    EXPECT_EQ(p.command, kParaCmdConfFromFile);
    EXPECT_EQ(p.followUp, kFuConfFileThenValues);
    EXPECT_EQ(p.nGpLimit, 3);
    const CFileObj without = FileOf(v1024, false);
    ASSERT_TRUE(without.bOpen) << ErrMsg.get();
    // Without a configuration section, the database's nearest older version 1023 is used for the
    // 1024 file.
    p = PlanParFileOpen(db, without);
    EXPECT_EQ(p.command, kParaCmdConfFromDb);
    EXPECT_EQ(p.followUp, kFuReadPar);
    EXPECT_TRUE(p.bOpenFakePar);  // drawn in red
    EXPECT_EQ(p.dev.nVer, 1023);

    // A file of a newer format than this program writes is refused by the plan itself, so the
    // list editor, the wizard and the command line show the same text.
    std::string bytes = BuildParFile(v1024, MDL_INF{}, "test", false);
    // The plan refuses the file before any command runs: ok is false and the command is none.
    bytes[2] = 0x03;  // format version 0x1003
    home.write("newer.par", bytes);
    const CFileObj newer(home.path("newer.par"));
    ASSERT_TRUE(newer.bOpen) << ErrMsg.get();
    p = PlanParFileOpen(db, newer);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.command, kParaCmdNone);
    EXPECT_EQ(p.error,
              "Don't support this version of the parameter file format!\nMaybe update new "
              "software can improve it! ");
}

// A file carrying its configuration goes plan, ApplyPlan, then session.Run with the file name set
// on the session.
TEST_F(ParaPlan, FileWithItsConfigurationLoadsStoresAndFillsTheValues) {
    PARA_CLASS s = MakeSet({3, 2, 2}, 2, 1024);  // group 2 hidden
    // P1-01 becomes signed, so the raw 0xFFFF must come back as -1 after the load.
    s.pParAry[1][1].Conf.ATTR_708 |= kAttrSigned;
    s.pParAry[1][1].setRaw(0xFFFF);
    MDL_INF mdl;
    mdl.setComment("from file");
    mdl.P5_00_J = 2;
    home.write("in.par", BuildParFile(s, mdl, "test", false));
    const CFileObj file(home.path("in.par"));
    ASSERT_TRUE(file.bOpen) << ErrMsg.get();
    const ParaLoadPlan plan = PlanParFileOpen(db, file);
    ASSERT_EQ(plan.command, kParaCmdConfFromFile);

    PARA_CLASS set;
    ApplyPlan(set, plan);
    session.fileName = home.path("in.par").string();
    std::vector<int64_t> codes;
    session.onMessage = [&](const WindowMessage& m) { codes.push_back(m.wParam); };
    ASSERT_TRUE(session.Run(set, plan.command, plan.followUp)) << session.error;
    // Hidden groups stay out without the maintenance switch.
    EXPECT_EQ(set.nTotGpNo, 2);
    EXPECT_EQ(set.FindByNo(1, 1)->nValue, -1);
    EXPECT_EQ(set.FindByNo(0, 2)->nValue, 2);
    EXPECT_EQ(session.modelInfo.comment(), "from file");
    EXPECT_EQ(session.modelInfo.P5_00_J, 2);
    // Five value messages: one per visible record, 3 + 2.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kPmValueByNo), 5);
    EXPECT_EQ(codes.back(), kPmIdle);
    bool exists = false;
    // Loading from the file also stored the configuration, which is why the reopen below takes the
    // database path.
    ASSERT_TRUE(db.Chk_Version_Exist(exists, set.DevInf));
    EXPECT_TRUE(exists);

    // The second open finds it in the database (command 4, then 11).
    const ParaLoadPlan again = PlanParFileOpen(db, file);
    EXPECT_EQ(again.command, kParaCmdConfFromDb);
    PARA_CLASS second;
    ApplyPlan(second, again);
    ASSERT_TRUE(session.Run(second, again.command, again.followUp)) << session.error;
    EXPECT_EQ(second.FindByNo(1, 1)->nValue, -1);
}

// Both refusals come from session.Run with the configuration-from-file command directly, without a
// plan.
TEST_F(ParaPlan, ConfigurationLoadRefusesANewerFormatAndAMissingSection) {
    PARA_CLASS s = MakeSet({2}, 1, 1024);
    std::string bytes = BuildParFile(s, MDL_INF{}, "test", false);
    bytes[2] = 0x03;  // format version 0x1003
    home.write("new.par", bytes);
    PARA_CLASS set;
    set.DevInf = s.DevInf;
    session.fileName = home.path("new.par").string();
    EXPECT_FALSE(session.Run(set, kParaCmdConfFromFile, kFuNothing));
    EXPECT_EQ(session.error,
              "Don't support this version of the parameter file format!\nMaybe update new "
              "software can improve it! ");

    bytes = BuildParFile(s, MDL_INF{}, "test", false);
    // Only the flag is cleared and the section stays, yet the load is still refused.
    bytes[128] = 0;
    home.write("nocfg.par", bytes);
    session.fileName = home.path("nocfg.par").string();
    EXPECT_FALSE(session.Run(set, kParaCmdConfFromFile, kFuNothing));
    EXPECT_NE(session.error.find("This Parameter File contains NO Config Info !"),
              std::string::npos)
        << session.error;
}

}  // namespace
}  // namespace orva::test

namespace orva::test {
namespace {

TEST_F(ParaPlan, OldFormatValuesInConfigurationOrderWithTheNearestOlderConfiguration) {
    Store(2, 1023);  // groups of 3 and 2 parameters
    MDL_INF mdl;
    mdl.setComment("old");
    const auto m = mdl.toBytes();
    Bytes b;
    // A hand-built old-format file: the main header, an empty configuration header, the group
    // counts, six values, model info and padding.
    b.u16(0x231A).u16(0x1001).u32(0x30002).u16(0).zeros(118);  // main header
    b.u16(0).u16(160).zeros(124);                              // no configuration section
    // Group sizes 3, 2 and 1, so six values follow.
    b.u16(2).u16(1).u32(3).u32(2).u32(1).zeros(16);            // 2 visible + 1 hidden group
    // Values in configuration order: group 0 gets 1023, 11 and 12, group 1 gets 21 and 0xFFFF, and
    // the hidden group gets 99.
    for (uint16_t v : {1023, 11, 12, 21, 0xFFFF, 99}) b.u16(v);
    b.zeros(4);
    for (uint8_t c : m) b.u8(c);
    b.zeros(10);
    home.write("old.par", b.str());
    const CFileObj file(home.path("old.par"));
    ASSERT_TRUE(file.bOpen) << ErrMsg.get();
    // A configuration version of 0xFFFF is expected when the file has no configuration section.
    EXPECT_EQ(file.HeadInf.nCfgVer, 0xFFFF);

    // With no configuration in the file, the stored 1023 is the nearest older version, so the plan
    // is marked fake.
    const ParaLoadPlan plan = PlanParFileOpen(db, file);
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_TRUE(plan.bOpenFakePar);
    EXPECT_EQ(plan.dev.nVer, 1023);
    PARA_CLASS set;
    ApplyPlan(set, plan);
    session.fileName = home.path("old.par").string();
    std::vector<WindowMessage> msgs;
    session.onMessage = [&](const WindowMessage& w) { msgs.push_back(w); };
    ASSERT_TRUE(session.Run(set, plan.command, plan.followUp)) << session.error;
    EXPECT_EQ(set.bOpenFakePar, 1);
    EXPECT_EQ(set.FindByNo(0, 0)->nValue, 1023);
    EXPECT_EQ(set.FindByNo(0, 2)->nValue, 12);
    EXPECT_EQ(set.FindByNo(1, 0)->nValue, 21);
    // The stored configuration treats this value as unsigned, so 0xFFFF stays 65535, unlike the -1
    // of the signed case above.
    EXPECT_EQ(set.FindByNo(1, 1)->nValue, 65535);  // unsigned in this configuration
    EXPECT_EQ(session.modelInfo.comment(), "old");
    // Values by position (message 4); the hidden group beyond the set is skipped.
    const auto values = std::count_if(msgs.begin(), msgs.end(), [](const WindowMessage& w) {
        return w.wParam == kPmValueStored;
    });
    // 3 + 2 visible values are stored; the hidden group's 99 has no place in the set.
    EXPECT_EQ(values, 5);
}

}  // namespace
}  // namespace orva::test
