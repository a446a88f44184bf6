// The configuration database tool's work on a database: free statements, copies, the
// write-all exclusion, attribute searches, statistics, comparison and the spreadsheet export
// (read back by openpyxl).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "office/Xlsx.h"
#include "params/DocsFixtures.h"
#include "params/ParaCfgTool.h"
#include "params/ParaDb.h"
#include "support/TempHome.h"

namespace orva {
namespace {

// home is declared before db, so the temporary folder exists before the tool connection is built;
// SetUp then opens the database twice, first through ConfigDatabase and then by the ORVA_ALL
// alias.
class CfgTool : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigDatabase schema;  // the program's table
        // This ConfigDatabase is only a local: opening it lays down the program's Para_Cfg table
        // in the file, and it goes out of scope at the end of SetUp, leaving db as the connection
        // every test uses.
        ASSERT_TRUE(schema.open(Paths().database())) << ErrMsg.get();
        ASSERT_TRUE(db.openAlias("ORVA_ALL", error)) << error;
    }
    // Adds a row (DEV1, VERSION, PARA_GP, PARA_NO, MAX_V, ATTR_708, PADS).
    void Row(int dev1, int version, int gp, int no, int maxV, int attr, const char* pads = "x") {
        // Row fixes every other column: Dev0 3, DEV2 0, V_H 0, MIN_V -1, DEF_V 1000, ATTR_709 0,
        // VAL 0, PAUN 'rpm'. These constants reappear in the exports, for example as Min
        // 0xFFFF(-1) and Default 0x03E8(1000). pads is pasted between quotes as it stands, so it
        // must hold no single quote.
        SqlResult r;
        // A failing ASSERT here returns only from Row, not from the calling test.
        ASSERT_TRUE(db.execute(
            "INSERT INTO Para_Cfg (Dev0, DEV1, DEV2, VERSION, PARA_GP, PARA_NO, "
            "V_H, MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, VAL, PADS, PAUN) "
            "VALUES (3, " +
                std::to_string(dev1) + ", 0, " + std::to_string(version) + ", " +
                std::to_string(gp) + ", " + std::to_string(no) + ", 0, " + std::to_string(maxV) +
                ", -1, 1000, " + std::to_string(attr) + ", 0, 0, '" + pads + "', 'rpm')",
            r, error))
            << error;
    }
    // Query uses EXPECT, since a fatal assertion cannot return from a value-returning function.
    // Every cell comes back as text, so numbers compare as strings such as "10".
    std::vector<std::vector<std::string>> Query(const std::string& sql) {
        SqlResult r;
        EXPECT_TRUE(db.execute(sql, r, error)) << error;
        return r.rows;
    }

    test::TempHome home;
    CfgToolDb db;
    std::string error;
};

TEST_F(CfgTool, AFailingStatementLeavesNothingApplied) {
    Row(1, 1009, 0, 0, 10, 0);
    SqlResult r;
    // The first statement of the text succeeds, the second fails: neither takes effect.
    EXPECT_FALSE(db.execute("UPDATE Para_Cfg SET MAX_V = 99; UPDATE Nowhere SET x = 1", r, error));
    EXPECT_NE(error.find("no such table: Nowhere"), std::string::npos) << error;
    EXPECT_EQ(Query("SELECT MAX_V FROM Para_Cfg")[0][0], "10");
    // A statement that would end the tool's own transaction is refused, nothing applied.
    EXPECT_FALSE(db.execute("UPDATE Para_Cfg SET MAX_V = 98; COMMIT", r, error));
    EXPECT_NE(error.find("transaction of its own"), std::string::npos) << error;
    EXPECT_EQ(Query("SELECT MAX_V FROM Para_Cfg")[0][0], "10");
    // Garbage is an error, not a crash; the connection stays usable.
    EXPECT_FALSE(db.execute("selec ''' from", r, error));
    // After the garbage text, the connection still runs a mixed text. The result carries the
    // columns and rows of the last statement, and changes counts the one row the UPDATE touched.
    ASSERT_TRUE(
        db.execute("UPDATE Para_Cfg SET MAX_V = 11; SELECT MAX_V, PADS FROM Para_Cfg", r, error))
        << error;
    EXPECT_EQ(r.columns, (std::vector<std::string>{"MAX_V", "PADS"}));
    EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{
                          {"11", "x"}
    }));
    EXPECT_EQ(r.changes, 1);
}

TEST_F(CfgTool, CopyOntoAnExistingVersionDeletesNothing) {
    Row(1, 1009, 0, 0, 10, 0, "src0");
    Row(1, 1009, 0, 1, 11, 0, "src1");
    Row(1, 1009, 1, 0, 12, 0, "src2");
    Row(1, 1022, 0, 1, 77, 0, "old1");  // the target version has P0-01 already
    Row(1, 1022, 5, 5, 55, 0, "only");  // and a parameter the source lacks
    // out is reused by every copy below, so each check reads the counts of the copy just made.
    CfgCopyOutcome out;
    ASSERT_TRUE(CopyConfiguration(db, "Para_Cfg", db, "Para_Cfg",
                                  CfgCopySpec{1009, 1022, {}, {}, {}, {}}, out, error))
        << error;
    // Three source rows exist at 1009. P0-01 already exists at 1022, so it is kept with MAX_V 77
    // and PADS old1, and the other two are inserted. P5-05, which the source lacks, survives.
    EXPECT_EQ(out.found, 3);
    EXPECT_EQ(out.inserted, 2);
    EXPECT_EQ(out.kept, 1);
    EXPECT_EQ(Query("SELECT PARA_GP, PARA_NO, MAX_V, PADS FROM Para_Cfg WHERE VERSION = 1022 "
                    "ORDER BY PARA_GP, PARA_NO"),
              (std::vector<std::vector<std::string>>{
                  {"0", "0", "10", "src0"},
                  {"0", "1", "77", "old1"},
                  {"1", "0", "12", "src2"},
                  {"5", "5", "55", "only"}
    }));
    // The copy only adds, so the source version keeps its three rows.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Para_Cfg WHERE VERSION = 1009")[0][0], "3");

    // Under a new identity: only the rows of the given series, with DEV1 and DEV2 replaced.
    Row(2, 1009, 0, 0, 20, 0, "B");
    // Here 2, 0 pick the series and 7, 3 are written as DEV1 and DEV2. The one DEV1 2 row reaches
    // 1030, while the three series-1 rows stay out.
    ASSERT_TRUE(CopyConfiguration(db, "Para_Cfg", db, "Para_Cfg",
                                  CfgCopySpec{1009, 1030, 2, 0, 7, 3}, out, error))
        << error;
    EXPECT_EQ(Query("SELECT DEV1, DEV2, VERSION, MAX_V, PADS FROM Para_Cfg WHERE VERSION = 1030"),
              (std::vector<std::vector<std::string>>{
                  {"7", "3", "1030", "20", "B"}
    }));

    // Into a second database file that has the table.
    CfgToolDb second;
    ConfigDatabase schema;
    // The schema connection is opened on the ORVAA alias path first, so the second file holds
    // Para_Cfg before the tool connects to it.
    ASSERT_TRUE(schema.open(CfgAliasPath("ORVAA"))) << ErrMsg.get();
    ASSERT_TRUE(second.openAlias("ORVAA", error)) << error;
    ASSERT_TRUE(CopyConfiguration(db, "Para_Cfg", second, "Para_Cfg",
                                  CfgCopySpec{1009, 1100, {}, {}, {}, {}}, out, error))
        << error;
    // Four rows, not three: with the series fields empty, every 1009 row is copied, including the
    // DEV1 2 row added above, and the new file holds none of them yet.
    EXPECT_EQ(out.inserted, 4);
    // An unknown table is an error.
    EXPECT_FALSE(CopyConfiguration(db, "Nope", db, "Para_Cfg", CfgCopySpec{}, out, error));
}

TEST_F(CfgTool, StartSetsBit13OfHiddenGroupsOfTheSeries) {
    Row(1, 1009, 5, 0, 0, 0x2010);         // already set: unchanged
    Row(1, 1024, 6, 3, 0, 0x0018);         // gains the bit
    Row(1, 1009, 6, 4, 0, -32768 + 0x18);  // bit 15 set: stays a signed word
    Row(1, 1009, 4, 0, 0, 0x0018);         // group 4: untouched
    Row(2, 1009, 5, 0, 0, 0x0018);         // another series: untouched
    int changed = 0;
    // The call names series 1 with DEV2 0. Groups 5 and 6 are changed across versions 1009 and
    // 1024 alike, while group 4 and series 2 are left alone.
    ASSERT_TRUE(ExcludeHiddenFromWriteAll(db, 1, 0, changed, error)) << error;
    // The count is 3 although one row already had the bit: it counts the matching rows of the
    // series, not only those whose value moved.
    EXPECT_EQ(changed, 3);
    // 0x0018 is 24, and adding 0x2000 (8192) gives 8216. -32768 + 24 is -32744, and adding 8192
    // gives -24552, still negative because bit 15 stays set.
    EXPECT_EQ(Query("SELECT DEV1, PARA_GP, PARA_NO, ATTR_708 FROM Para_Cfg ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{
                  {"1", "5", "0", "8208"  },
                  {"1", "6", "3", "8216"  },
                  {"1", "6", "4", "-24552"},
                  {"1", "4", "0", "24"    },
                  {"2", "5", "0", "24"    }
    }));
}

TEST_F(CfgTool, SearchStatisticsAndComparison) {
    Row(1, 1022, 0, 0, 1, 0x2000);
    Row(1, 1022, 0, 1, 2, 0x0018);
    Row(1, 1022, 2, 0, 3, -1);  // every bit
    Row(1, 1009, 2, 0, 3, 0);
    // The text check pins index 10 of the attribute list to the bit-13 item, so a reordered list
    // fails here rather than in the searches.
    const AttrItem& bit13 = AttrItems()[10];
    ASSERT_STREQ(bit13.text, "P708 bit13=write all enabled");
    SqlResult hits;
    int total = 0;
    // total counts every row of version 1022, which is 3. The hits are the rows with bit 13 set:
    // the 0x2000 row and the -1 row.
    ASSERT_TRUE(FindByAttribute(db, "Para_Cfg", 1022, bit13, false, hits, total, error)) << error;
    EXPECT_EQ(total, 3);
    ASSERT_EQ(hits.rows.size(), 2u);
    // With the flag true the search takes rows where the bit is clear, leaving only P0-01 with
    // 0x0018.
    ASSERT_TRUE(FindByAttribute(db, "Para_Cfg", 1022, bit13, true, hits, total, error)) << error;
    ASSERT_EQ(hits.rows.size(), 1u);
    EXPECT_EQ(hits.rows[0][5], "1");  // PARA_NO of P0-01

    std::vector<VersionGroupCounts> stats;
    // There is one entry per version in ascending order, with nine counts for groups 0 to 8.
    // Version 1009 has one row in group 2; 1022 has two in group 0 and one in group 2.
    ASSERT_TRUE(GroupStatistics(db, "Para_Cfg", stats, error)) << error;
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].version, 1009);
    EXPECT_EQ(stats[0].counts, (std::array<int, 9>{0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(stats[1].counts, (std::array<int, 9>{2, 0, 1, 0, 0, 0, 0, 0, 0}));

    // The same version in a copy with one MAX_V changed.
    ASSERT_TRUE(
        db.execute("CREATE TABLE Other AS SELECT * FROM Para_Cfg; UPDATE Other SET "
                   "MAX_V = 9 WHERE PARA_NO = 1",
                   hits, error))
        << error;
    CfgCompareOutcome cmp;
    // The comparison covers version 1022 and the MAX_V column. Only P0-01 was changed in Other,
    // since the other rows have PARA_NO 0.
    ASSERT_TRUE(CompareTables(db, "Para_Cfg", db, "Other", 1022, "MAX_V", cmp, error)) << error;
    EXPECT_EQ(cmp.countA, 3);
    ASSERT_EQ(cmp.differing.rows.size(), 1u);
    // Index 7 is MAX_V in the table's column order, and the row shows table A's value 2, not
    // Other's 9.
    EXPECT_EQ(cmp.differing.rows[0][7], "2");
}

TEST_F(CfgTool, SpreadsheetOfEveryVersionAsOpenpyxlReadsIt) {
    // HexWithSigned prints four hex digits, then the value read as a signed 16-bit word, so -1 and
    // 65535 give the same text.
    EXPECT_EQ(HexWithSigned(-1), "0xFFFF(-1)");
    EXPECT_EQ(HexWithSigned(65535), "0xFFFF(-1)");
    EXPECT_EQ(HexWithSigned(1000), "0x03E8(1000)");
    Row(1, 1009, 1, 2, -1, 0x2018, "SpD");
    Row(1, 1022, 0, 0, 1000, 0, "Ver");
    Row(2, 1200, 0, 0, 5, 0, "B");
    const auto file = home.path("all.xlsx");
    std::vector<std::string> log;
    // Only series 1 is exported, so the DEV1 2 row at 1200 gets no sheet. The log names each
    // exported version in order.
    ASSERT_TRUE(ExportVersionsToXlsx(db, 1, file, log, error)) << error;
    EXPECT_EQ(log, (std::vector<std::string>{"pVer[0]=1009", "pVer[1]=1022"}));
    // The script prints the sheet names, then every row prefixed with its sheet title, then the
    // bold flag and fill colour of the E1 header cell.
    home.write(
        "dump.py",
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "print('|'.join(wb.sheetnames))\n"
        "for ws in wb.worksheets:\n"
        "    for row in ws.iter_rows(values_only=True):\n"
        "        print(ws.title + ':' + '|'.join('' if v is None else str(v) for v in row))\n"
        "h = wb.worksheets[0]['E1']\n"
        "print('%s %s' % (h.font.b, h.fill.fgColor.rgb))\n");
    int status = 0;
    // The shell folds stderr into the captured text, so a Python failure appears in the assertion
    // message.
    const std::string out = test::RunCapture(
        "/usr/bin/python3 " + home.path("dump.py").string() + " " + file.string() + " 2>&1",
        status);
    ASSERT_EQ(status, 0) << out;
    // Take the row P1-2: MAX_V -1 reads 0xFFFF(-1), and Min and Default come from Row's fixed -1
    // and 1000. Attr708 0x2018 is 8216, and abbr and unit are the PADS and PAUN texts.
    EXPECT_EQ(out,
              "Ver1009|Ver1022\n"
              "Ver1009:Paramter|Max|Min|Default|Attr708|Attr709|Val|abbr|unit\n"
              "Ver1009:P1-2|0xFFFF(-1)|0xFFFF(-1)|0x03E8(1000)|0x2018(8216)|0x0000(0)|"
              "0x0000(0)|SpD|rpm\n"
              "Ver1022:Paramter|Max|Min|Default|Attr708|Attr709|Val|abbr|unit\n"
              "Ver1022:P0-0|0x03E8(1000)|0xFFFF(-1)|0x03E8(1000)|0x0000(0)|0x0000(0)|0x0000(0)|"
              "Ver|rpm\n"
              "True FFFFFF99\n");
    // Nothing to export is said, and no file is made.
    EXPECT_FALSE(ExportVersionsToXlsx(db, 9, home.path("none.xlsx"), log, error));
    EXPECT_FALSE(std::filesystem::exists(home.path("none.xlsx")));
}

TEST_F(CfgTool, CliRunsStatementsAndExports) {
    Row(1, 1009, 0, 0, 1000, 0);
    // ORVA_HOME points the program at this test's home folder, so the CLI works on the same
    // database the fixture fills and db later sees its backups.
    const std::string cli =
        "ORVA_HOME=" + home.dir().string() + " " + ORVA_BINARY_DIR + "/src/cli/orva-cli ";
    int status = 0;
    // The second statement names an unknown column, so the run ends with a nonzero status and the
    // database's message in the output.
    std::string out = test::RunCapture(
        cli + "db sql \"UPDATE Para_Cfg SET MAX_V = 1; SELECT missing FROM Para_Cfg\" 2>&1",
        status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("no such column: missing"), std::string::npos) << out;
    // --json comes before the command. The reply is one JSON line with the column names, every
    // cell as a string, and changes 0 for a plain query.
    out = test::RunCapture(cli + "--json db sql \"SELECT VERSION, MAX_V FROM Para_Cfg\"", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "{\"ok\":true,\"command\":\"db sql\",\"columns\":[\"VERSION\",\"MAX_V\"],"
              "\"rows\":[[\"1009\",\"1000\"]],\"changes\":0}\n");
    out =
        test::RunCapture(cli + "db export-xlsx " + home.path("v.xlsx").string() + " 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    office::XlsxBook book;
    ASSERT_TRUE(office::ReadXlsxFile(home.path("v.xlsx"), book, error)) << error;
    ASSERT_EQ(book.sheets.size(), 1u);
    // text counts rows and columns from 1, so (2, 2) is the Max cell of P0-0, holding MAX_V 1000.
    EXPECT_EQ(book.sheets[0].text(2, 2), "0x03E8(1000)");
}

TEST_F(CfgTool, EveryChangeKeepsABackupThatRestoresTheRows) {
    Row(1, 1009, 0, 0, 1000, 0);
    Row(2, 1023, 1, 5, 300, 8, "abc");
    const auto before = Query("SELECT * FROM Para_Cfg ORDER BY rowid");
    // made is a baseline rather than zero, because earlier work on the database may already have
    // left copies.
    const size_t made = db.backups().size();
    // A query changes nothing and makes no copy.
    Query("SELECT * FROM Para_Cfg");
    EXPECT_EQ(db.backups().size(), made);
    SqlResult r;
    // The DELETE removes both rows and leaves exactly one new copy, holding the rows as they were
    // before.
    ASSERT_TRUE(db.execute("DELETE FROM Para_Cfg", r, error)) << error;
    EXPECT_EQ(r.changes, 2);
    ASSERT_EQ(db.backups().size(), made + 1);
    const std::string copy = db.lastBackup();
    EXPECT_EQ(db.backups().back(), copy);
    EXPECT_TRUE(Query("SELECT * FROM Para_Cfg").empty());
    std::string undo;
    // restore puts in undo the name of a copy of the state it replaces, here the emptied table.
    ASSERT_TRUE(db.restore(copy, undo, error)) << error;
    EXPECT_EQ(Query("SELECT * FROM Para_Cfg ORDER BY rowid"), before);
    // The emptied state was kept too, so the restore can be undone.
    ASSERT_TRUE(db.restore(undo, undo, error)) << error;
    EXPECT_TRUE(Query("SELECT * FROM Para_Cfg").empty());
    // A name that is no backup of this database is refused.
    for (const char* bad : {"../ORVA_ALL.sqlite", "nothing.sqlite", ""}) {
        EXPECT_FALSE(db.restore(bad, undo, error)) << bad;
        EXPECT_NE(error.find("There is no backup"), std::string::npos) << error;
    }
    // Only the newest ten stay.
    for (int i = 0; i < 12; ++i) Query("UPDATE Para_Cfg SET MAX_V = " + std::to_string(i));
    const auto kept = db.backups();
    EXPECT_EQ(kept.size(), kBackupsKept);
    EXPECT_EQ(kept.back(), db.lastBackup());
    // The names sort in the order they were made, so the last one is the newest, lastBackup.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

TEST_F(CfgTool, NoBackupNoChange) {
    Row(1, 1009, 0, 0, 1000, 0);
    // The backups folder cannot be made: a file stands in its place.
    std::filesystem::remove_all(db.backupDir());
    std::ofstream(db.backupDir()) << "in the way";
    SqlResult r;
    EXPECT_FALSE(db.execute("DELETE FROM Para_Cfg", r, error));
    EXPECT_NE(error.find("No backup of the database could be made"), std::string::npos) << error;
    // The grid edit of rowid 1 is refused for the same reason as the DELETE.
    EXPECT_FALSE(db.updateCell("Para_Cfg", 1, "MAX_V", "5", error));
    std::filesystem::remove(db.backupDir());
    // Neither refused change reached the table: MAX_V still reads the 1000 that Row stored.
    EXPECT_EQ(Query("SELECT MAX_V FROM Para_Cfg"),
              (std::vector<std::vector<std::string>>{{"1000"}}));
}

TEST_F(CfgTool, GridEditsCheckTheColumnType) {
    Row(1, 1009, 0, 0, 1000, 0);
    struct Case {
        const char* column;
        const char* value;
        bool stored;
        const char* reads;  // typeof(column) || ':' || column afterwards
    };
    // MAX_V accepts only an optional minus sign and digits, so a decimal point or a trailing space
    // is refused, and an empty text stores NULL. PADS keeps what is typed as text, digits
    // included.
    const Case cases[] = {
        {"MAX_V", "abc", false, "integer:1000"},
        {"MAX_V", "1.5", false, "integer:1000"},
        {"MAX_V", "12 ", false, "integer:1000"},
        {"MAX_V", "-12", true,  "integer:-12" },
        {"MAX_V", "",    true,  "null:"       },
        {"PADS",  "123", true,  "text:123"    },
        {"PADS",  "a b", true,  "text:a b"    },
        {"Nope",  "1",   false, ""            },
    };
    for (const Case& c : cases) {
        const size_t before = db.backups().size();
        const bool ok = db.updateCell("Para_Cfg", 1, c.column, c.value, error);
        EXPECT_EQ(ok, c.stored) << c.column << "=" << c.value << ": " << error;
        // A refusal makes no copy and says what to type.
        EXPECT_EQ(db.backups().size(), before + (ok ? 1 : 0)) << c.column << "=" << c.value;
        if (!ok && std::string(c.column) == "MAX_V") {
            EXPECT_NE(error.find("holds whole numbers"), std::string::npos) << error;
        }
        // An empty reads text skips the query, which would fail on the unknown column Nope.
        if (*c.reads) {
            EXPECT_EQ(Query(std::string("SELECT typeof(") + c.column + ") || ':' || ifnull(" +
                            c.column + ", '') FROM Para_Cfg")[0][0],
                      c.reads)
                << c.column << "=" << c.value;
        }
    }
}

TEST_F(CfgTool, CliDeleteBackupsAndRestoreGiveEveryRowBack) {
    Row(1, 1009, 0, 0, 1000, 0);
    Row(2, 1023, 0, 1, -5, 2, "a b");
    const std::string cli =
        "ORVA_HOME=" + home.dir().string() + " " + ORVA_BINARY_DIR + "/src/cli/orva-cli ";
    int status = 0;
    // The lambda exports through the CLI and joins the first three rows and nine columns of every
    // sheet into one string, so two exports compare as a whole.
    auto sheets = [&](const char* name) {
        const std::string out =
            test::RunCapture(cli + "db export-xlsx " + home.path(name).string() + " 2>&1", status);
        EXPECT_EQ(status, 0) << out;
        office::XlsxBook book;
        EXPECT_TRUE(office::ReadXlsxFile(home.path(name), book, error)) << error;
        std::string all;
        for (const auto& sh : book.sheets)
            for (int row = 1; row <= 3; ++row)
                for (int col = 1; col <= 9; ++col) all += sh.text(row, col) + "|";
        return all;
    };
    const std::string before = sheets("before.xlsx");
    std::string out = test::RunCapture(cli + "db sql \"DELETE FROM Para_Cfg\" 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "changes: 2\n");
    out = test::RunCapture(cli + "--json db backups", status);
    ASSERT_EQ(status, 0) << out;
    const auto names = db.backups();
    ASSERT_FALSE(names.empty());
    // The JSON list ends with the newest name, found just before the closing bracket.
    EXPECT_NE(out.find("\"" + names.back() + "\"]"), std::string::npos) << out;
    // restore takes the bare backup name as the list shows it.
    out = test::RunCapture(cli + "db restore " + names.back() + " 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("restored: " + names.back()), std::string::npos) << out;
    EXPECT_EQ(sheets("after.xlsx"), before);
    // An unknown name fails with the same message the library call gives.
    out = test::RunCapture(cli + "db restore nosuch.sqlite 2>&1", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("There is no backup"), std::string::npos) << out;

    // db delete keeps a copy first, too.
    const size_t copies = db.backups().size();
    // db delete leaves exactly one new copy and prints its name after "backup:".
    out = test::RunCapture(cli + "db delete --series 1 --version 1009 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(db.backups().size(), copies + 1);
    EXPECT_NE(out.find("backup: " + db.backups().back()), std::string::npos) << out;
    out = test::RunCapture(cli + "db restore " + db.backups().back() + " 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    // Restoring that copy brings the export back to its state before either deletion.
    EXPECT_EQ(sheets("again.xlsx"), before);
}

}  // namespace
}  // namespace orva
