// AlarmInf.ini filled from word-processor documents: both layouts, a short index table, a
// language with fewer tables and rows, and a document built by hand as another writer would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "office/Docx.h"
#include "office/Zip.h"
#include "support/TempHome.h"
#include "tools/AlarmDocs.h"

namespace orva {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each string becomes one cell, so a row may have fewer cells than the three 100 pt columns
// declared.
office::DocxTable Table(const Rows& rows) {
    office::DocxTable t;
    t.widthsPt = {100, 100, 100};
    for (const auto& r : rows) {
        std::vector<office::DocxCell> cells;
        for (const std::string& c : r) cells.emplace_back(c);
        t.rows.push_back(std::move(cells));
    }
    return t;
}

// Builds documents in a temporary home and reads back the AlarmInf.ini that the loader writes
// there.
class AlarmDocs : public ::testing::Test {
  protected:
    // Writes one table per entry of `tables`. A failed write is recorded but the path is still
    // returned, so the load that follows reports the real trouble.
    std::filesystem::path Doc(const std::string& name, const std::vector<Rows>& tables) {
        office::DocxDocument d;
        for (const Rows& t : tables) d.tables.push_back(Table(t));
        const auto file = home.path(name);
        std::string why;
        EXPECT_TRUE(office::WriteDocx(file, d, why)) << why;
        return file;
    }
    std::string Key(const std::string& section, const std::string& key) {
        IniFile ini(home.path("AlarmInf.ini"));
        EXPECT_TRUE(ini.load());
        return ini.valueExists(section, key) ? ini.readString(section, key, "") : "<none>";
    }
    test::TempHome home;
    // Receives the lines the loader logs; `error` receives its failure message.
    std::vector<std::string> log;
    std::string error;
};

// In Format1 the first table is the index (with a header row), and each later table, also headed,
// holds the causes of the index row in the same order. The language digit ends every key.
TEST_F(AlarmDocs, Format1WithAShortIndexAndALanguageWithFewerRows) {
    // English: the index names two alarms but there are three cause tables.
    const auto en = Doc("en.docx", {
                                       {{"Code", "Name", "Content"},
                                        {"01", "Overcurrent", "Current too high"},
                                        {"02", "Overvoltage", "Bus too high"}},
                                       {{"Reason", "Check", "Handle"},
                                        {"Short", "Wiring", "Repair"},
                                        {"Gain", "Tuning", "Lower gain"}},
                                       {{"Reason", "Check", "Handle"}, {"Mains", "Meter", "Fix"}},
                                       {{"Reason", "Check", "Handle"}, {"Stray", "Look", "Ask"}}
    });
    // Chinese: one cause row fewer in table 2, and no tables 3 and 4.
    const auto zh = Doc("zh.docx", {
                                       {{"Code", "Name", "Content"},
                                        {"01", "過電流", "電流過高"},
                                        {"02", "過電壓", "電壓過高"}},
                                       {{"Reason", "Check", "Handle"}, {"短路", "配線", "修理"}}
    });
    // A language that is not loaded is left alone: its Name2 written beforehand must survive.
    IniFile before(home.path("AlarmInf.ini"));
    before.writeString("ALE01", "Name2", "kept");
    ASSERT_TRUE(before.save());

    // Each pair is a document and its language digit: the English texts become keys ending in 0,
    // the Chinese ones keys ending in 1.
    ASSERT_TRUE(LoadAlarmDocuments(
        {
            {en, "0"},
            {zh, "1"}
    },
        AlarmDocLayout::Format1, home.path("AlarmInf.ini"), log, error))
        << error;
    EXPECT_EQ(Key("ALE01", "Name0"), "Overcurrent");
    EXPECT_EQ(Key("ALE01", "Name1"), "過電流");
    EXPECT_EQ(Key("ALE01", "Name2"), "kept");
    EXPECT_EQ(Key("ALE02", "Content1"), "電壓過高");
    // The cause rows after the header are lettered in order: Short is row A and Gain is row B,
    // hence HandleB0 = "Lower gain".
    EXPECT_EQ(Key("ALE01", "ReasonA0"), "Short");
    EXPECT_EQ(Key("ALE01", "HandleB0"), "Lower gain");
    EXPECT_EQ(Key("ALE01", "CheckA1"), "配線");
    // The Chinese table 2 has a single cause row, so no ReasonB1 is written rather than an empty
    // one.
    EXPECT_EQ(Key("ALE01", "ReasonB1"), "<none>");  // the shorter language is skipped there
    // Cause table 3 belongs to the second index row, ALE02. Chinese has no table 3, so ALE02 gets
    // no ReasonA1.
    EXPECT_EQ(Key("ALE02", "ReasonA0"), "Mains");
    EXPECT_EQ(Key("ALE02", "ReasonA1"), "<none>");
    // Table 4 has no index row: filed under code -1.
    EXPECT_EQ(Key("ALE-1", "ReasonA0"), "Stray");
    // Section ALE-1 gets causes but no name, since no index row supplies one.
    EXPECT_EQ(Key("ALE-1", "HandleA0"), "Ask");
    EXPECT_EQ(Key("ALE-1", "Name0"), "<none>");
}

// In Format2 each table begins with a code, name and content row, and its following rows are the
// causes, all in one table.
TEST_F(AlarmDocs, Format2FromADocumentBuiltByHand) {
    // Cells as another word processor writes them: blanks and a tab around the text, two
    // paragraphs in one cell, a table of two rows only and a row of two cells.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t xml:space=\"preserve\">  12 </w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:tab/><w:t>Encoder</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>Line one</w:t></w:r></w:p><w:p><w:r><w:t>line two</w:t></w:r></w:p>"
        "</w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>Cable</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>Plug</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p/>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>13</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>Fan</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>Hot</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "</w:body></w:document>";
    // The smallest package: the content types part declares word/document.xml as the main
    // document.
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
        "PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const auto file = home.path("hand.docx");
    // The two parts are zipped directly instead of through WriteDocx, so the reader meets XML it
    // did not write itself.
    ASSERT_TRUE(
        office::WriteZipFile(file,
                             {
                                 {"[Content_Types].xml", types},
                                 {"word/document.xml",   body }
    },
                             error))
        << error;
    ASSERT_TRUE(LoadAlarmDocuments(
        {
            {file, "2"}
    },
        AlarmDocLayout::Format2, home.path("AlarmInf.ini"), log, error))
        << error;
    // The blanks around "12" are trimmed away and the tab before "Encoder" is dropped.
    EXPECT_EQ(Key("ALE12", "Name2"), "Encoder");
    // Two paragraphs of one cell are joined with a single space.
    EXPECT_EQ(Key("ALE12", "Content2"), "Line one line two");
    EXPECT_EQ(Key("ALE12", "ReasonA2"), "Cable");
    EXPECT_EQ(Key("ALE12", "CheckA2"), "Plug");
    // A cause row of two cells writes Reason and Check only; no Handle key appears, not even an
    // empty one.
    EXPECT_EQ(Key("ALE12", "HandleA2"), "<none>");
    // A table with only its code row still gives name and content.
    EXPECT_EQ(Key("ALE13", "Content2"), "Hot");

    // A document that cannot be read writes nothing; a language that is no number is refused.
    home.write("bad.docx", "not a zip");
    // A snapshot of the file, to prove below that the failing calls write nothing.
    const std::string before = home.read("AlarmInf.ini");
    // The first document is valid, but the second is not a zip, so the whole load fails. None of
    // the valid document's texts are written either, and the error names the bad file.
    EXPECT_FALSE(LoadAlarmDocuments(
        {
            {file,                  "0"},
            {home.path("bad.docx"), "1"}
    },
        AlarmDocLayout::Format2, home.path("AlarmInf.ini"), log, error));
    EXPECT_NE(error.find("bad.docx"), std::string::npos) << error;
    // A language that is not a number is refused before anything is written.
    EXPECT_FALSE(LoadAlarmDocuments(
        {
            {file, "x"}
    },
        AlarmDocLayout::Format2, home.path("AlarmInf.ini"), log, error));
    EXPECT_EQ(home.read("AlarmInf.ini"), before);
}

// The single-language loader logs each table and the statements for Alarm_Info.db (only
// logged: texts quoted for SQL, also one with a quote in it).
TEST_F(AlarmDocs, SingleLanguageLogsTablesAndStatements) {
    // The tables have no header rows: their first row is the code row, and "It's hot" carries a
    // quote for the SQL check.
    const auto file = Doc("one.docx", {
                                          {{"7", "Over-load", "It's hot"}, {"Fan", "Air", "Clean"}},
                                          {{"8", "Under", "Low"}},
    });
    // The trailing true selects the single-language loader, which also logs each table and the SQL
    // statements.
    ASSERT_TRUE(LoadAlarmDocuments(
        {
            {file, "1"}
    },
        AlarmDocLayout::Format2, home.path("AlarmInf.ini"), log, error, true))
        << error;
    // Gives the index of the first log line equal to `line`, or log.size() when there is none; so
    // a check that an index is less than the size means the line was found.
    auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    const auto t1 = at("=================ALE TABLE1=============");
    const auto t2 = at("=================ALE TABLE2=============");
    ASSERT_LT(t1, t2);
    ASSERT_LT(t2, static_cast<long>(log.size()));
    // The three lines right after a table marker are the code, name and content of that table's
    // first row.
    EXPECT_EQ(log[size_t(t1) + 1], "code=7");
    EXPECT_EQ(log[size_t(t1) + 2], "name=Over-load");
    EXPECT_EQ(log[size_t(t1) + 3], "content=It's hot");
    // The quote inside the text is doubled for SQL. The UPDATE comes before the table 2 marker,
    // and its INSERT is the very next line.
    const auto update =
        at("UPDATE Alarm_Info.db set Name1='Over-load', Content1='It''s hot'  ,ReasonA1='Fan' "
           ",CheckA1='Air' ,HandleA1='Clean' where code='7'");
    EXPECT_LT(update, t2);
    EXPECT_EQ(log[size_t(update) + 1],
              "insert into Alarm_Info.db (Code, Name1, Content1, ReasonA1, CheckA1, HandleA1) "
              "values('7', 'Over-load', 'It''s hot', 'Fan', 'Air', 'Clean')");
    // Table 8 has no cause rows, so its UPDATE carries only the name and content.
    EXPECT_LT(at("UPDATE Alarm_Info.db set Name1='Under', Content1='Low'  where code='8'"),
              static_cast<long>(log.size()));
    // The single-language loader writes AlarmInf.ini as well.
    EXPECT_EQ(Key("ALE7", "ReasonA1"), "Fan");
    // The loader for several languages logs no statements.
    log.clear();
    // Without the flag the loader logs no table marker, so `at` finds nothing and returns the
    // size.
    ASSERT_TRUE(LoadAlarmDocuments(
        {
            {file, "1"}
    },
        AlarmDocLayout::Format2, home.path("AlarmInf.ini"), log, error));
    EXPECT_EQ(at("=================ALE TABLE1============="), static_cast<long>(log.size()));
}

}  // namespace
}  // namespace orva
