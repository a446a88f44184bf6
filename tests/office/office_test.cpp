/*
 * Exercises the office helpers through their public calls: the zip builder and reader with their
 * size and count limits, an xlsx write and read round trip, the xlsx reader's fixed error messages
 * for damaged or oversized input, docx table round trips with nested-table counting, and the
 * escaping in generated PDF bytes. The Zip and Workbook helpers build archives in memory, which
 * the readers take as bytes, so these tests need no files on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "office/Docx.h"
#include "office/Pdf.h"
#include "office/Xlsx.h"
#include "office/Zip.h"
#include "support/TempHome.h"

namespace orva::office {
namespace {

// A build failure records a non-fatal expectation with the builder's message, and the function
// still returns whatever `bytes` holds.
std::string Zip(const std::vector<ZipEntry>& entries) {
    std::string bytes, error;
    EXPECT_TRUE(BuildZip(entries, bytes, error)) << error;
    return bytes;
}

// A minimal workbook of our own making around one sheet's XML.
std::string Workbook(const std::string& sheetXml, const std::string& sharedXml = {}) {
    // The workbook names sheet S1 with r:id rId1. The relationships part maps rId1 to
    // worksheets/sheet1.xml, relative to xl/. The shared-strings part is added only when one is
    // given.
    std::vector<ZipEntry> e = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/>"
         "</sheets></workbook>"                },
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
         "</Relationships>"                    },
        {"xl/worksheets/sheet1.xml",   sheetXml}
    };
    if (!sharedXml.empty()) e.push_back({"xl/sharedStrings.xml", sharedXml});
    return Zip(e);
}

TEST(OfficeZip, EntriesRoundTripAndLimitsHold) {
    // The entry is 1 << 20 = 1,048,576 bytes, well above the 64 KiB limit set below.
    const std::string big(1 << 20, 'a');  // deflates to almost nothing
    const std::string bytes = Zip({
        {"a.txt", "hello"},
        {"big",   big    }
    });
    ZipReader z;
    ASSERT_TRUE(z.openBytes(bytes)) << z.error();
    EXPECT_EQ(z.names(), (std::vector<std::string>{"a.txt", "big"}));
    std::string out;
    ASSERT_TRUE(z.read("a.txt", out));
    EXPECT_EQ(out, "hello");
    EXPECT_FALSE(z.read("missing", out));
    EXPECT_NE(z.error().find("Missing part"), std::string::npos);

    // An entry inflating past the limit fails with a message instead of growing.
    ZipLimits small;
    // The limit is 64 * 1024 = 65,536 bytes, so reading the 1 MiB entry must fail and leave `out`
    // empty.
    small.maxEntryBytes = 64 * 1024;
    ASSERT_TRUE(z.openBytes(bytes, small));
    EXPECT_FALSE(z.read("big", out));
    EXPECT_NE(z.error().find("too large"), std::string::npos);
    EXPECT_TRUE(out.empty());
    small.maxEntries = 1;
    // Two entries against a limit of one: the archive is refused already at open, not at read.
    EXPECT_FALSE(z.openBytes(bytes, small));
    EXPECT_NE(z.error().find("too many entries"), std::string::npos);

    // Not a zip, a cut zip, a flipped byte in the compressed data.
    for (const std::string& bad : {std::string("plain text"), bytes.substr(0, bytes.size() / 2)})
        EXPECT_FALSE(z.openBytes(bad)) << bad.size();
    std::string flipped = bytes;
    // The byte is changed by xor with 0x55. Either the open rejects the archive, or reading a.txt
    // must not yield the original text.
    flipped[40] = static_cast<char>(flipped[40] ^ 0x55);
    if (z.openBytes(flipped)) {
        EXPECT_FALSE(z.read("a.txt", out) && out == "hello");
    }
}

// Cells are addressed as (row, column), as the matching text() calls show. The number 26464 comes
// back as its text, and the sheet lookup by name ignores letter case.
TEST(OfficeXlsx, WrittenBookReadsBackCellForCell) {
    test::TempHome home;
    XlsxBook book;
    XlsxSheet s;
    s.name = "P0-XX";
    s.columnWidths = {10, 8};
    s.set(1, 1, "Paramter").bold = true;
    s.set(2, 1, "P0 - 00");
    s.set(2, 3, "1.5");
    s.setNumber(17, 8, 26464);
    book.sheets.push_back(s);
    // The second sheet is built from an aggregate of name and two empty members, then filled
    // through set().
    book.sheets.push_back({"Header Information", {}, {}});
    book.sheets.back().set(1, 9, "note & <text>");
    const auto file = home.path("b.xlsx");
    std::string error;
    ASSERT_TRUE(WriteXlsx(file, book, error)) << error;
    XlsxBook back;
    ASSERT_TRUE(ReadXlsxFile(file, back, error)) << error;
    ASSERT_EQ(back.sheets.size(), 2u);
    EXPECT_EQ(back.sheets[0].name, "P0-XX");
    EXPECT_EQ(back.sheets[0].text(1, 1), "Paramter");
    EXPECT_EQ(back.sheets[0].text(2, 3), "1.5");
    EXPECT_EQ(back.sheets[0].text(17, 8), "26464");
    EXPECT_EQ(back.sheets[0].lastRow(), 17);
    ASSERT_NE(back.find("HEADER INFORMATION"), nullptr);
    EXPECT_EQ(back.find("header information")->text(1, 9), "note & <text>");
}

TEST(OfficeXlsx, HostileWorkbooksFailWithAMessage) {
    const std::string sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"
        "</worksheet>";
    // A huge shared-string table (its count claims more than the limit and holds more).
    std::string sst = "<sst count=\"4000000000\" uniqueCount=\"4000000000\">";
    // There are 2000 entries against a limit of 1000, so the table fails both by its claimed count
    // and by its real size.
    for (int i = 0; i < 2000; ++i) sst += "<si><t>x</t></si>";
    sst += "</sst>";
    XlsxLimits lim;
    lim.maxSharedStrings = 1000;
    XlsxBook book;
    std::string error;
    EXPECT_FALSE(ReadXlsx(Workbook(sheet, sst), book, error, lim));
    EXPECT_EQ(error, "Too many shared strings in the workbook.");

    // An entity bomb is never expanded: the text keeps the reference, memory stays small.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
        "<sst><si><t>&lol3;</t></si></sst>";
    ASSERT_TRUE(ReadXlsx(Workbook(sheet, bomb), book, error)) << error;
    // Expanded, lol2 would be 30 characters and lol3 would be 300, so a cell of at most 16 bytes
    // shows that nothing was expanded.
    EXPECT_LE(book.sheets[0].text(1, 1).size(), 16u);

    // A null `error` means no exact message is expected, only one containing "Damaged XML".
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"index past the table", Workbook(sheet, "<sst></sst>"),
         "Bad shared string index in \"xl/worksheets/sheet1.xml\"."},
        {"bad reference",
         Workbook("<worksheet><sheetData><row><c r=\"A0\"><v>1</v></c></row></sheetData>"
                  "</worksheet>"),
         "Bad cell reference in \"xl/worksheets/sheet1.xml\"."},
        {"broken XML", Workbook("<worksheet><sheetData><row>"), nullptr},
        {"no workbook", Zip({{"x", "y"}}), "Missing part \"xl/_rels/workbook.xml.rels\"."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadXlsx(c.bytes, book, error)) << c.what;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        } else {
            EXPECT_NE(error.find("Damaged XML"), std::string::npos) << c.what << ": " << error;
        }
    }
    int row = 0, col = 0;
    // A is 1 and B is 2, so AB is 1 * 26 + 2 = 28. XFE is one column past the spreadsheet maximum
    // of 16384, and 1048577 is one row past 1048576.
    EXPECT_TRUE(ParseCellRef("AB12", row, col));
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 28);
    EXPECT_FALSE(ParseCellRef("XFE1", row, col));
    EXPECT_FALSE(ParseCellRef("A1048577", row, col));
}

TEST(OfficeDocx, TablesRoundTripAndNestedTablesCount) {
    test::TempHome home;
    DocxDocument doc;
    DocxTable t;
    t.widthsPt = {30, 40};
    DocxCell head("Header Information");
    head.bold = true;
    head.shade = "E0E0E0";
    DocxCell note("note");
    // The cell's added run is read back after its first text, joined by a newline, as the check
    // below shows.
    note.runs.push_back({"red", true, "FF0000"});
    t.rows = {
        {head,                note             },
        {DocxCell("P0 - 00"), DocxCell("a<b&c")}
    };
    doc.tables = {t, t};
    std::string error;
    ASSERT_TRUE(WriteDocx(home.path("d.docx"), doc, error)) << error;
    DocxText text;
    ASSERT_TRUE(ReadDocxFile(home.path("d.docx"), text, error)) << error;
    EXPECT_EQ(text.tableCount, 2u);
    ASSERT_EQ(text.tables.size(), 2u);
    EXPECT_EQ(text.tables[0][0][1], "note\nred");
    EXPECT_EQ(text.tables[1][1][1], "a<b&c");

    // A table nested in a cell counts, its text stays out of the outer cell.
    const std::string nested =
        "<w:document xmlns:w=\"w\"><w:body><w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r>"
        "</w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "</w:tc></w:tr></w:tbl></w:body></w:document>";
    // The nested table raises tableCount to 2, but only the outer table is listed. Its cell holds
    // "A" without the inner "B".
    ASSERT_TRUE(ReadDocx(Zip({
                             {"word/document.xml", nested}
    }),
                         text, error))
        << error;
    EXPECT_EQ(text.tableCount, 2u);
    ASSERT_EQ(text.tables.size(), 1u);
    EXPECT_EQ(text.tables[0][0][0], "A");

    DocxLimits lim;
    // The written file holds two 2 by 2 tables, which is 8 cells, so a limit of 3 makes the read
    // fail.
    lim.maxCells = 3;
    EXPECT_FALSE(ReadDocxFile(home.path("d.docx"), text, error, lim));
    EXPECT_EQ(error, "Too many table cells in the document.");
    EXPECT_FALSE(ReadDocx(Zip({
                              {"word/other.xml", "<x/>"}
    }),
                          text, error));
    EXPECT_EQ(error, "Missing part \"word/document.xml\".");
}

TEST(OfficePdf, PagesAndEscapedText) {
    PdfDocument doc;
    doc.pages.resize(2);
    // Page 0 gets a single text: parentheses and a backslash that need escaping, then a two-byte
    // and a three-byte UTF-8 sequence.
    doc.pages[0].texts.push_back({10, 20, "a (b) \\ \xC3\xA9 \xE4\xB8\xAD", 9, true});
    const std::string pdf = PdfBytes(doc);
    EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    // The parentheses and the backslash come out escaped. The two-byte sequence becomes the single
    // byte 0xE9, and the three-byte one becomes '?'.
    EXPECT_NE(pdf.find("(a \\(b\\) \\\\ \xE9 ?) Tj"), std::string::npos);
}

}  // namespace
}  // namespace orva::office
