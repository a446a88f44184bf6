// The configurations shipped with the program: their text matches what the virtual drives
// hand out, the build turns it into a database, and a drive or keypad that cannot supply a
// configuration is read with it on a fresh install while the user's own rows still win.
//
// ORVA_REGENERATE_SHIPPED=1 ./build/tests/params_shipped_test --gtest_filter='*MatchesVirtual*'
// rewrites resources/configurations/ from the virtual drive's tables (after a table changed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "link/Identify.h"
#include "params/ThreadFixture.h"
#include "vdrive/DriveTables.h"

namespace orva::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTextDir = fs::path(ORVA_SOURCE_DIR) / "resources" / "configurations";
const fs::path kBuiltDb = fs::path(ORVA_BINARY_DIR) / "share/orva-soft/Data/Shipped_Cfg.sqlite";

struct Series {
    int dev1;
    const char* file;
    const char* title;
};
constexpr Series kSeries[] = {
    {1, "ORVA-A.sql", "ORVA-A family (DEV1 1: plain ORVA-A, ORVA-A+, AB board, winding drive)"},
    {2, "ORVA-B.sql", "ORVA-B (DEV1 2; also the configurations of copy keypad blocks)"        },
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The statements of a shipped text: its lines without comments and blank lines.
std::string Statements(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (!line.empty() && line.rfind("--", 0) != 0) out += line + "\n";
    return out;
}

// The configuration a virtual drive's table describes, as the configuration read gives it.
PARA_CLASS SetFromTable(const vdrive::FirmwareTable& t, const DEV_INF& dev) {
    PARA_CLASS set;
    set.DevInf = dev;
    set.nVisibleNo = t.visibleGroups();
    set.nHiddenNo = t.hiddenGroups();
    set.nTotGpNo = set.nVisibleNo + set.nHiddenNo;
    set.AllocateCaps();
    for (int g = 0; g < set.nTotGpNo; ++g) {
        const auto& params = t.groups[size_t(g)].params;
        set.AllocateGroup(g, static_cast<int>(params.size()));
        int stored = 0;
        for (size_t no = 0; no < params.size(); ++no) {
            uint16_t words[PARA_CONF::kWords];
            for (int w = 0; w < PARA_CONF::kWords; ++w) words[w] = params[no].conf[size_t(w)];
            const PARA_CONF conf = PARA_CONF::FromWords(words);
            if (conf.isAbsent()) continue;
            set.StoreRecord(g, stored++, PARA_ITEM::FromConf(conf, g, static_cast<int>(no)));
        }
        set.FinishGroup(g, stored);
    }
    return set;
}

class ShippedConfigs : public ParaThreadFixture {
  protected:
    // Identifies the virtual drive as the program does.
    DEV_INF Identify(const std::string& family, int firmware) {
        Attach(family, firmware);
        DEV_INF dev;
        EXPECT_TRUE(IdentifyDriveInf(kIdentifyOpenClose, dev))
            << family << firmware << ": " << ErrMsg.get();
        return dev;
    }

    // The program's own database in the home folder, with the built shipped configurations
    // beside it; the thread opens the same pair.
    void UseBuiltShipped() {
        ASSERT_TRUE(fs::exists(kBuiltDb)) << kBuiltDb;
        fs::create_directories(Paths().shippedDatabase().parent_path());
        fs::copy_file(kBuiltDb, Paths().shippedDatabase(), fs::copy_options::overwrite_existing);
        ASSERT_TRUE(db.open()) << ErrMsg.get();
        ASSERT_TRUE(db.hasShipped());
        thread.databasePath.clear();
    }
};

TEST_F(ShippedConfigs, TextMatchesVirtualDrives) {
    for (const auto& t : vdrive::FirmwareTables()) {
        if (t.isKeypad()) continue;
        const DEV_INF dev = Identify(t.family, t.version);
        ASSERT_TRUE(db.StoreConfiguration(SetFromTable(t, dev))) << ErrMsg.get();
    }
    const bool regenerate = std::getenv("ORVA_REGENERATE_SHIPPED") != nullptr;
    for (const Series& s : kSeries) {
        std::string dump;
        ASSERT_TRUE(db.DumpConfigurations(s.dev1, std::nullopt, dump)) << ErrMsg.get();
        ASSERT_FALSE(dump.empty()) << s.file;
        if (regenerate) {
            std::ofstream out(kTextDir / s.file, std::ios::binary | std::ios::trunc);
            out << "-- Configurations shipped with ORVA-Soft: " << s.title << ".\n"
                << "-- One row per parameter: Dev0, DEV1, DEV2, VERSION, PARA_GP, PARA_NO, V_H,\n"
                << "-- MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, VAL, PADS, PAUN (README: Layout).\n"
                << dump;
            ASSERT_TRUE(out.good());
        }
        EXPECT_EQ(Statements(ReadText(kTextDir / s.file)), dump)
            << s.file << " differs from the virtual drive's tables (see the comment at the top)";
    }
}

TEST_F(ShippedConfigs, PlainOrvaAAndKeypadReadOnAFreshInstall) {
    const DEV_INF plainA = Identify("A", 1012);
    ASSERT_EQ(plainA.seriesCode(), kSeriesPlainOrvaA);
    UseBuiltShipped();
    {
        // Without the shipped rows there is nothing to take (the user's database is empty).
        ConfigDatabase own;
        ASSERT_TRUE(own.open(Paths().database()));
        EXPECT_FALSE(PlanDriveRead(own, plainA).ok);
    }
    const ParaLoadPlan plan = PlanDriveRead(db, plainA);
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_FALSE(plan.bOpenFakePar);  // the drive's own version is shipped
    PARA_CLASS set;
    ApplyPlan(set, plan);
    ASSERT_TRUE(session.Run(set, plan.command, plan.followUp)) << session.error;
    EXPECT_EQ(set.nParaVer, 1012);
    EXPECT_GT(set.totalRecords(), 100);
    // Nothing was copied into the user's rows.
    std::vector<int32_t> own;
    ASSERT_TRUE(db.OwnVersions(1, own));
    EXPECT_TRUE(own.empty());

    // A keypad block of an ORVA-B 1024 takes the nearest older shipped version.
    const ParaLoadPlan kpd = PlanKeypadRead(db, 1024);
    ASSERT_TRUE(kpd.ok) << kpd.error;
    EXPECT_TRUE(kpd.bOpenFakePar);
    EXPECT_EQ(kpd.dev.nVer, 1023);
}

TEST_F(ShippedConfigs, UserRowsAndDriveReadsWinOverShippedOnes) {
    UseBuiltShipped();
    // An ORVA-B drive supplies its configuration: it is read from the drive, not shipped.
    const DEV_INF b = Identify("B", 1025);
    ParaLoadPlan plan = PlanDriveRead(db, b);
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_EQ(plan.command, kParaCmdConfFromDrive);

    // A user's row of a shipped plain ORVA-A version is the one loaded.
    const DEV_INF plainA = Identify("A", 1008);
    std::vector<ParaCfgRow> rows;
    ASSERT_TRUE(db.ReadRows(1008, 1, rows));
    ASSERT_FALSE(rows.empty());
    PARA_CLASS mine;
    mine.DevInf = plainA;
    mine.nVisibleNo = mine.nTotGpNo = 1;
    mine.AllocateCaps();
    mine.AllocateGroup(0, 1);
    PARA_CONF c = rows[0].conf;
    c.MAX_V = 4321;
    mine.StoreRecord(0, 0, PARA_ITEM::FromConf(c, 0, rows[0].no));
    mine.FinishGroup(0, 1);
    ASSERT_TRUE(db.StoreConfiguration(mine)) << ErrMsg.get();
    ASSERT_TRUE(db.ReadRows(1008, 1, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].conf.MAX_V, 4321);
    // The versions offered by hand are the union of both.
    std::vector<int32_t> versions;
    ASSERT_TRUE(db.Versions(1, versions));
    EXPECT_EQ(versions, (std::vector<int32_t>{1008, 1012, 3150, 3203, 3210, 5012}));
}

TEST(ShippedDatabaseBuild, RefusesAnythingButParaCfgInserts) {
    TempHome home;
    const std::string good =
        "INSERT INTO Para_Cfg VALUES(3,2,0,1023,0,0,0,9,0,1,40,0,0,'A ','B    ');";
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"DROP TABLE Para_Cfg;",                                                                   "not an INSERT"},
        {"INSERT INTO Para_Cfg VALUES(1,2);",                                                      "values"       },
        {"INSERT INTO Para_Cfg VALUES(3,2,0,1,0,0,0,9,0,1,40,0,0,'A','B'); DELETE FROM Para_Cfg;",
         "more than one"                                                                                          },
        {"INSERT INTO Para_Cfg VALUES((SELECT name FROM "
         "sqlite_master),2,0,1,0,0,0,9,0,1,40,0,0,'A','B');",                             "prohibited"   },
    };
    const fs::path out = home.path("out.sqlite");
    for (const Case& c : cases) {
        const fs::path text = home.path("bad.sql");
        std::ofstream(text) << "-- comment\n\n" << good << "\n" << c.text << "\n";
        std::string error;
        EXPECT_FALSE(BuildShippedDatabase({text}, out, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("bad.sql:4"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(out));
    }
    const fs::path text = home.path("good.sql");
    std::ofstream(text) << good << "\n";
    std::string error;
    ASSERT_TRUE(BuildShippedDatabase({text}, out, error)) << error;
    ConfigDatabase shipped;
    ASSERT_TRUE(shipped.open(home.path("user.sqlite")));
    ASSERT_TRUE(shipped.useShipped(out)) << ErrMsg.get();
    std::vector<ParaCfgRow> rows;
    ASSERT_TRUE(shipped.ReadRows(1023, 2, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].conf.MAX_V, 9);
}

}  // namespace
}  // namespace orva::test
