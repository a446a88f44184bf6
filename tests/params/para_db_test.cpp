/*
 * Checks the SQLite-backed configuration store: ConfigDatabase::StoreConfiguration writes a
 * parameter set into table Para_Cfg, and LoadConfiguration rebuilds a PARA_CLASS from it for a
 * device and version. During a load, a ConfigLoadListener hears "sizes", then each group with its
 * count, then each stored record, and any false return cancels the load. The fixture opens the
 * database in a temporary home, and a second raw sqlite3 connection plays another program that
 * inserts, deletes or reads rows directly. Version lookup (Find_Latest_Ver, Versions, ChooseFor),
 * text padding and failure messages are covered too. So is a load racing a store on a separate
 * connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "params/ParaDb.h"
#include "params/ParaFixtures.h"
#include "support/TempHome.h"

namespace orva {
namespace {

using test::Conf;
using test::MakeSet;

// Records what a configuration load announces, and can cancel at a chosen step.
struct Recorder : ConfigLoadListener {
    // Every announcement in order, as "sizes", "group g:count" or "rec g.index".
    std::vector<std::string> steps;
    // Index of the step that answers false. -1 never matches, so the load runs through.
    int cancelAt = -1;
    bool step(std::string s) {
        steps.push_back(std::move(s));
        // Compares the index of the step just pushed: cancelAt 0 cancels at "sizes", and 3 cancels
        // at the fourth step.
        return static_cast<int>(steps.size()) - 1 != cancelAt;
    }
    bool SizesKnown() override { return step("sizes"); }
    bool GroupStarts(int g, int count) override {
        return step("group " + std::to_string(g) + ":" + std::to_string(count));
    }
    bool RecordStored(int g, int index) override {
        return step("rec " + std::to_string(g) + "." + std::to_string(index));
    }
};

class ConfigDb : public ::testing::Test {
  protected:
    // Each test gets a fresh database file under its own temporary home.
    void SetUp() override { ASSERT_TRUE(db.open(home.path("cfg.sqlite"))) << ErrMsg.get(); }

    // Adds a set with the given groups (number, V_H) and the records of each group as
    // (number, ATTR_708) pairs; rows are stored through the program's own store.
    void Store(int32_t version, const std::vector<std::vector<std::pair<int, uint16_t>>>& groups,
               int visible, int16_t dev1 = 2) {
        PARA_CLASS s;
        // Device fields in the order of the Dev0, DEV1, DEV2 and VERSION columns. dev1 selects the
        // series, 2 unless a test picks another.
        s.DevInf = DEV_INF{3, dev1, 0, version};
        s.nVisibleNo = visible;
        s.nTotGpNo = static_cast<int>(groups.size());
        s.nHiddenNo = s.nTotGpNo - visible;
        // Caps are allocated first, then each group is sized, filled and finished. The Conf has
        // MAX_V 500, MIN_V 0, DEF_V 7 and the pair's second item as ATTR_708.
        s.AllocateCaps();
        for (int g = 0; g < s.nTotGpNo; ++g) {
            const auto& recs = groups[static_cast<size_t>(g)];
            s.AllocateGroup(g, static_cast<int>(recs.size()));
            for (size_t i = 0; i < recs.size(); ++i)
                s.StoreRecord(
                    g, static_cast<int>(i),
                    PARA_ITEM::FromConf(Conf(500, 0, 7, recs[i].second), g, recs[i].first));
            s.FinishGroup(g, static_cast<int>(recs.size()));
        }
        ASSERT_TRUE(db.StoreConfiguration(s)) << ErrMsg.get();
    }

    // Runs a statement on a second connection (as another program would).
    void Exec(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(home.path("cfg.sqlite").c_str(), &raw), SQLITE_OK);
        // Waits up to five seconds on a lock held by the fixture's own connection instead of
        // failing at once.
        sqlite3_busy_timeout(raw, 5000);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(raw);
    }

    std::vector<std::string> Texts(const std::string& column) {
        std::vector<std::string> out;
        sqlite3* raw = nullptr;
        sqlite3_open(home.path("cfg.sqlite").c_str(), &raw);
        sqlite3_stmt* st = nullptr;
        // Sorted by group and number, so tests can compare the column as a fixed list.
        const std::string sql = "SELECT " + column + " FROM Para_Cfg ORDER BY PARA_GP, PARA_NO";
        sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return out;
    }

    LoadResult Load(PARA_CLASS& s, int32_t version, bool showHidden, Recorder& r,
                    int32_t limit = -1) {
        // Only the version varies; the series is fixed at 2. nGpLimit -1 leaves the group count
        // unlimited.
        s.DevInf = DEV_INF{3, 2, 0, version};
        s.nGpLimit = limit;
        return db.LoadConfiguration(s, showHidden, r);
    }

    test::TempHome home;
    ConfigDatabase db;
};

TEST_F(ConfigDb, StoredConfigurationLoadsBackInGroupAndNumberOrder) {
    PARA_CLASS src = MakeSet({3, 2}, 2, 1023);
    // Numbers out of order inside a group: the load still walks them ascending.
    std::swap(src.pParAry[0][0], src.pParAry[0][2]);
    // MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, code text and unit, set to edge values to check
    // that 16-bit fields round-trip without sign changes.
    src.pParAry[1][0].Conf = Conf(0xFFFF, 0x8000, 0xFFFE, 0x0A1E, 0x2000, "AbCdE", "mm/s");
    ASSERT_TRUE(db.StoreConfiguration(src)) << ErrMsg.get();

    PARA_CLASS s;
    Recorder r;
    // The steps show the order: one "sizes", then each group's count before its records.
    ASSERT_EQ(Load(s, 1023, false, r), LoadResult::Done) << ErrMsg.get();
    EXPECT_EQ(r.steps, (std::vector<std::string>{"sizes", "group 0:3", "rec 0.0", "rec 0.1",
                                                 "rec 0.2", "group 1:2", "rec 1.0", "rec 1.1"}));
    ASSERT_EQ(s.nTotGpNo, 2);
    EXPECT_EQ(s.pGp_Cap, (std::vector<int32_t>{3, 2}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.pParAry[0][static_cast<size_t>(i)].nNo, i);
    const PARA_ITEM& p = s.pParAry[1][0];
    EXPECT_EQ(p.Conf.MAX_V, 0xFFFF);
    EXPECT_EQ(p.Conf.MIN_V, 0x8000);
    EXPECT_EQ(p.Conf.DEF_V, 0xFFFE);
    EXPECT_EQ(p.Conf.ATTR_708, 0x0A1E);
    EXPECT_EQ(p.Conf.ATTR_709, 0x2000);
    // VAL and nValue both come back 0.
    EXPECT_EQ(p.Conf.VAL, 0);  // VAL is stored as 0: a loaded record starts at 0
    EXPECT_EQ(p.nValue, 0);
    // MAX_V 0xFFFF reads as -1 through maxValue.
    EXPECT_EQ(p.Conf.maxValue(), -1);
    EXPECT_EQ(p.Conf.padsText(), "AbCdE");
    EXPECT_EQ(p.Conf.paunText(), "mm/s ");  // first five characters of the padded text
}

TEST_F(ConfigDb, GapGroupsAreCountedOutsideAndNotLoaded) {
    // Groups 0, 1 and 3: three distinct groups, so group 3 lies outside the count.
    Exec("DELETE FROM Para_Cfg");
    // Rows for groups 0, 1 and 3. Each row is inserted with MAX_V 9, MIN_V 0, DEF_V 1, zero
    // attributes, code text "a " and unit "b  ".
    const char* rows[] = {"0,0,0", "0,1,0", "1,0,0", "3,0,0", "3,1,0"};
    for (const char* r : rows)
        Exec(std::string("INSERT INTO Para_Cfg (Dev0,DEV1,DEV2,VERSION,PARA_GP,PARA_NO,V_H,MAX_V,"
                         "MIN_V,DEF_V,ATTR_708,ATTR_709,VAL,PADS,PAUN) VALUES (3,2,0,1500,") +
             r + ",9,0,1,0,0,0,'a ','b  ')");
    PARA_CLASS s;
    Recorder rec;
    ASSERT_EQ(Load(s, 1500, true, rec), LoadResult::Done) << ErrMsg.get();
    EXPECT_EQ(s.nVisibleNo, 2);
    EXPECT_EQ(s.nTotGpNo, 2);
    // The group once while counting groups, then each of its two rows while sizing.
    EXPECT_EQ(s.nOutGpNo, 3);
    EXPECT_EQ(s.pGp_Cap, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(s.totalRecords(), 3);
}

TEST_F(ConfigDb, HiddenGroupsOnlyWithTheSwitch) {
    Store(1100,
          {
              {{0, 0}, {1, 0}},
              {{0, 0}},
              {{0, 0}, {1, 0}, {2, 0}}
    },
          2);
    struct Case {
        bool showHidden;
        int limit;
        int total, hidden;
    };
    // Columns: showHidden, group limit, expected total, expected hidden. A limit of 2 caps the
    // total while hidden still reads 1, and a limit of 0 acts like no limit.
    const Case cases[] = {
        {false, -1, 2, 0},
        {true,  -1, 3, 1},
        {true,  2,  2, 1},
        {true,  0,  3, 1}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.showHidden << " limit " << c.limit);
        PARA_CLASS s;
        Recorder r;
        ASSERT_EQ(Load(s, 1100, c.showHidden, r, c.limit), LoadResult::Done);
        EXPECT_EQ(s.nTotGpNo, c.total);
        EXPECT_EQ(s.nHiddenNo, c.hidden);
        EXPECT_EQ(s.nVisibleNo, 2);
        EXPECT_EQ(static_cast<int>(s.pParAry.size()), c.total);
    }
}

TEST_F(ConfigDb, SixteenGroupsAreRefusedBeforeAllocating) {
    // Sixteen groups are stored without complaint; only the load refuses them.
    PARA_CLASS big = MakeSet(std::vector<int>(16, 1), 16, 1800);
    ASSERT_TRUE(db.StoreConfiguration(big));
    PARA_CLASS s;
    Recorder r;
    EXPECT_EQ(Load(s, 1800, false, r), LoadResult::Failed);
    EXPECT_EQ(ErrMsg.get(), "Para Group No. > Limit !");
    // The refusal comes before "sizes" and leaves both arrays empty.
    EXPECT_TRUE(r.steps.empty());
    EXPECT_TRUE(s.pParAry.empty());
    EXPECT_TRUE(s.pGp_Cap.empty());
    // A group limit from the file being loaded keeps it within bounds.
    EXPECT_EQ(Load(s, 1800, false, r, 15), LoadResult::Done);
    EXPECT_EQ(s.nTotGpNo, 15);
}

TEST_F(ConfigDb, AbsentParameterIsSkippedAndTheNextTakesItsIndex) {
    // Records 1 and 3 carry kAttrAbsent, record 3 also signed.
    Store(1200,
          {
              {{0, 0}, {1, kAttrAbsent}, {2, 0}, {3, kAttrAbsent | kAttrSigned}}
    },
          1);
    PARA_CLASS s;
    Recorder r;
    ASSERT_EQ(Load(s, 1200, false, r), LoadResult::Done);
    // The group is announced with all four rows, but only two records are stored.
    EXPECT_EQ(r.steps, (std::vector<std::string>{"sizes", "group 0:4", "rec 0.0", "rec 0.1"}));
    ASSERT_EQ(s.recordCount(0), 2);
    EXPECT_EQ(s.pGp_Cap[0], 2);
    // Record 2 moves up to index 1 and keeps its number, so looking up number 1 finds nothing.
    EXPECT_EQ(s.pParAry[0][1].nNo, 2);
    EXPECT_EQ(s.FindByNo(0, 1), nullptr);
}

TEST_F(ConfigDb, RestoringReplacesTheOldConfigurationAndPadsTexts) {
    Store(1300,
          {
              {{0, 0}, {1, 0}, {2, 0}},
              {{0, 0}}
    },
          2);
    // Same version under dev1 1 is a separate configuration and must survive the next store.
    Store(1300, {{{0, 0}}, {{5, 0}}, {{0, 0}}}, 1, 1);  // same version, other series: kept
    // Storing version 1300 for series 2 again removes its two groups; only group 0 with number 4
    // remains.
    Store(1300, {{{4, 0}}}, 1);                         // replaces the first
    PARA_CLASS s;
    Recorder r;
    ASSERT_EQ(Load(s, 1300, true, r), LoadResult::Done);
    EXPECT_EQ(s.nTotGpNo, 1);
    ASSERT_EQ(s.recordCount(0), 1);
    EXPECT_EQ(s.pParAry[0][0].nNo, 4);
    bool exists = false;
    ASSERT_TRUE(db.Chk_Version_Exist(exists, DEV_INF{3, 1, 0, 1300}));
    EXPECT_TRUE(exists);

    Exec("DELETE FROM Para_Cfg WHERE DEV1 = 1");
    // A unit is stored with four blanks after it, a code text with one.
    PARA_CLASS u = MakeSet({2}, 1, 1300);
    u.pParAry[0][0].Conf.setPaun("Nm  ");
    u.pParAry[0][1].Conf.setPads("");
    ASSERT_TRUE(db.StoreConfiguration(u));
    // "Nm  " has four characters and gains four blanks, giving eight.
    EXPECT_EQ(Texts("PAUN"), (std::vector<std::string>{"Nm      ", "ms    "}));
    EXPECT_EQ(Texts("PADS"), (std::vector<std::string>{"Pc ", "  "}));
}

TEST_F(ConfigDb, ShortUnitComesBackBlankFilledAlsoFromOlderRows) {
    PARA_CLASS u = MakeSet({1}, 1, 1310);
    u.pParAry[0][0].Conf.setPaun("ms");
    ASSERT_TRUE(db.StoreConfiguration(u));
    // A row as earlier versions stored it: the unit with two blanks.
    Exec(
        "INSERT INTO Para_Cfg (Dev0,DEV1,DEV2,VERSION,PARA_GP,PARA_NO,V_H,MAX_V,MIN_V,DEF_V,"
        "ATTR_708,ATTR_709,VAL,PADS,PAUN) VALUES (3,2,0,1311,0,0,0,1,0,0,0,0,0,'a ','ms  ')");
    // Version 1310 holds the program's own row and 1311 the directly inserted one. Both come back
    // as a five-character unit padded with blanks.
    for (int32_t version : {1310, 1311}) {
        std::vector<ParaCfgRow> rows;
        ASSERT_TRUE(db.ReadRows(version, 2, rows));
        ASSERT_EQ(rows.size(), 1u);
        const std::array<uint16_t, 5> want{'m', 's', ' ', ' ', ' '};
        EXPECT_EQ(rows[0].conf.PAUN, want) << version;
    }
}

TEST_F(ConfigDb, TextsFromADriveNeverChangeAStatement) {
    // The last is a unit in a legacy code page (Big5 bytes), kept byte for byte.
    const char* hostile[] = {"'; DR", "');--", "\"'\\%;", "' OR ", "x'||'", "\xA4\xBD\xA4\xC0%"};
    PARA_CLASS s = MakeSet({6}, 1, 1400);
    for (size_t i = 0; i < 6; ++i) {
        s.pParAry[0][i].Conf.setPads(hostile[i]);
        s.pParAry[0][i].Conf.setPaun(hostile[5 - i]);
    }
    // Version 1401 must still exist after storing 1400, so the texts touched no other row.
    Store(1401, {{{0, 0}}}, 1);  // a neighbour that must survive
    ASSERT_TRUE(db.StoreConfiguration(s)) << ErrMsg.get();
    // A version read from a file cannot widen a query either: it is a bound number.
    PARA_CLASS back;
    Recorder r;
    ASSERT_EQ(Load(back, 1400, false, r), LoadResult::Done) << ErrMsg.get();
    ASSERT_EQ(back.recordCount(0), 6);
    for (size_t i = 0; i < 6; ++i) {
        // Every text comes back exactly as set, byte for byte.
        EXPECT_EQ(back.pParAry[0][i].Conf.padsText(), hostile[i]);
        EXPECT_EQ(back.pParAry[0][i].Conf.paunText(), hostile[5 - i]);
    }
    bool exists = false;
    ASSERT_TRUE(db.Chk_Version_Exist(exists, DEV_INF{3, 2, 0, 1401}));
    EXPECT_TRUE(exists);
    // A whole statement-shaped text (longer than a code field) also goes through a row
    // untouched when written by another tool and read by ours.
    Exec(
        "INSERT INTO Para_Cfg (Dev0,DEV1,DEV2,VERSION,PARA_GP,PARA_NO,V_H,MAX_V,MIN_V,DEF_V,"
        "ATTR_708,ATTR_709,VAL,PADS,PAUN) VALUES (3,2,0,1402,0,0,0,1,0,0,0,0,0,"
        "'x''); DROP TABLE Para_Cfg; --','u')");
    std::vector<ParaCfgRow> rows;
    ASSERT_TRUE(db.ReadRows(1402, 2, rows));
    ASSERT_EQ(rows.size(), 1u);
    // The code text read back is only its first five characters, "x'); ", and the table still
    // answers queries afterwards.
    EXPECT_EQ(rows[0].conf.padsText(), "x'); ");
    ASSERT_TRUE(db.Chk_Version_Exist(exists, DEV_INF{3, 2, 0, 1400}));
    EXPECT_TRUE(exists);
}

TEST_F(ConfigDb, LatestVersionNotAboveTheDrive) {
    // Series 2 holds 1005, 1010 and 1020, and series 1 only 1015.
    for (int32_t v : {1010, 1005, 1020}) Store(v, {{{0, 0}}}, 1);
    Store(1015, {{{0, 0}}}, 1, 1);  // other series
    struct Case {
        int32_t drive;
        bool found;
        int32_t latest;
    };
    // Find_Latest_Ver takes the highest version at or below the drive's. With none, as for 1004,
    // it returns false and leaves nLatestVer at -7.
    const Case cases[] = {
        {1012, true,  1010},
        {1010, true,  1010},
        {1100, true,  1020},
        {1004, false, -7  }
    };
    for (const Case& c : cases) {
        PARA_CLASS s;
        s.nLatestVer = -7;
        s.DevInf = DEV_INF{3, 2, 0, c.drive};
        EXPECT_EQ(db.Find_Latest_Ver(s), c.found) << c.drive;
        EXPECT_EQ(s.nLatestVer, c.latest) << c.drive;
    }
    std::vector<int32_t> versions;
    // Versions lists one series in ascending order; 1015 of series 1 is absent.
    ASSERT_TRUE(db.Versions(2, versions));
    EXPECT_EQ(versions, (std::vector<int32_t>{1005, 1010, 1020}));

    // From the keypad, 1012 has no exact row and takes the nearest older, 1010.
    const ConfigChoice older = db.ChooseFor(DEV_INF{3, 2, 0, 1012}, ConfigOrigin::Keypad);
    EXPECT_EQ(older.source, ConfigSource::NearestOlder);
    EXPECT_EQ(older.nVer, 1010);
    EXPECT_EQ(db.ChooseFor(DEV_INF{3, 2, 0, 1020}, ConfigOrigin::Drive).source,
              ConfigSource::Database);
    // From a drive, an exact version uses the database, while a newer one, 1021, is read from the
    // drive. Series 1 has nothing at or below 1000, so its choice is refused.
    EXPECT_EQ(db.ChooseFor(DEV_INF{3, 2, 0, 1021}, ConfigOrigin::Drive).source,
              ConfigSource::ReadFromDrive);
    EXPECT_EQ(db.ChooseFor(DEV_INF{3, 1, 0, 1000}, ConfigOrigin::Drive).source,
              ConfigSource::Refused);
}

TEST_F(ConfigDb, CancelledLoadStopsQuietly) {
    Store(1600,
          {
              {{0, 0}, {1, 0}},
              {{0, 0}}
    },
          2);
    // Cancels at "sizes", at "group 0:2" and at "rec 0.1". The step count proves that nothing was
    // announced after the false answer.
    for (int at : {0, 1, 3}) {
        PARA_CLASS s;
        Recorder r;
        r.cancelAt = at;
        EXPECT_EQ(Load(s, 1600, false, r), LoadResult::Cancelled);
        EXPECT_EQ(static_cast<int>(r.steps.size()), at + 1);
    }
}

TEST_F(ConfigDb, FailuresCarryTheStatement) {
    // Without the table every operation fails.
    Exec("DROP TABLE Para_Cfg");
    bool exists = true;
    EXPECT_FALSE(db.Chk_Version_Exist(exists, DEV_INF{3, 2, 0, 1}));
    const std::string e = ErrMsg.get();
    // The message starts with the method's name and carries the failing statement after "SQL=".
    EXPECT_EQ(e.rfind("CParaThread::Chk_Version_Exist() Failed! \n:", 0), 0u) << e;
    EXPECT_NE(e.find(" \nSQL=SELECT"), std::string::npos) << e;
    PARA_CLASS s = MakeSet({1}, 1);
    EXPECT_FALSE(db.StoreConfiguration(s));
    Recorder r;
    EXPECT_EQ(Load(s, 1, false, r), LoadResult::Failed);
}

TEST_F(ConfigDb, LoadSeesOneWholeConfigurationWhileAnotherConnectionStores) {
    // The window stores on its connection while the thread loads on its own: a load sees the
    // old configuration or the new one, never a mix.
    const PARA_CLASS two = MakeSet({3, 3}, 2, 1700);
    const PARA_CLASS three = MakeSet({1, 1, 1}, 3, 1700);
    ASSERT_TRUE(db.StoreConfiguration(two));
    std::atomic<bool> done{false};
    std::atomic<int> storeFailures{0};
    // The writer alternates the three-group and two-group sets, both version 1700, on its own
    // connection until 40 stores are done or the reader finishes. Any failed store is counted.
    std::thread writer([&] {
        ConfigDatabase w;
        if (!w.open(home.path("cfg.sqlite"))) {
            ++storeFailures;
            return;
        }
        for (int i = 0; i < 40 && !done; ++i)
            if (!w.StoreConfiguration(i % 2 ? two : three)) ++storeFailures;
    });
    for (int i = 0; i < 40; ++i) {
        PARA_CLASS s;
        ConfigLoadListener quiet;
        s.DevInf = two.DevInf;
        ASSERT_EQ(db.LoadConfiguration(s, true, quiet), LoadResult::Done) << ErrMsg.get();
        EXPECT_EQ(s.nOutGpNo, 0);
        // Each load must match one whole stored set, and with no stray groups nOutGpNo stays 0.
        EXPECT_TRUE(s.pGp_Cap == two.pGp_Cap || s.pGp_Cap == three.pGp_Cap)
            << testing::PrintToString(s.pGp_Cap);
    }
    done = true;
    writer.join();
    EXPECT_EQ(storeFailures, 0);
}

TEST(ConfigDbPath, DefaultsToTheProgramDatabase) {
    test::TempHome home;
    ConfigDatabase db;
    ASSERT_TRUE(db.open()) << ErrMsg.get();
    // open() with no path uses Data/ORVA_ALL.sqlite under the home directory and creates the file.
    EXPECT_EQ(db.path(), home.dir() / "Data" / "ORVA_ALL.sqlite");
    EXPECT_TRUE(std::filesystem::exists(db.path()));
}

}  // namespace
}  // namespace orva
