/*
 * Exercises the parameter list documents. A parameter set is written as a Word, Excel, .doc, .xls
 * or CR LF text list and read back, and it is also laid out as a printed report on PDF pages. Each
 * check pairs a writer with a reader, so `ReadParaDocument` or `ParseParaDocument` produce a
 * `ParaDocContent` whose header and values are compared with the source set. The xlsx, docx and
 * PDF outputs are also opened by outside tools (a Python script run through `RunCapture`, and
 * pdftoppm), so each file is judged as another reader sees it. The fixture's temporary home holds
 * every written file, and the command-line test points the tool at that home.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "office/Docx.h"
#include "office/Pdf.h"
#include "params/DocsFixtures.h"
#include "params/FileObj.h"
#include "params/ParaDocs.h"
#include "params/ParaReport.h"
#include "params/ParaSession.h"
#include "support/TempHome.h"

namespace orva {
namespace {

using test::RichSet;
using test::RunCapture;

// Splits text at LF and drops one trailing CR per line, so CR LF documents compare as bare lines.
// A final line without a newline is still returned, and empty input yields no lines.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(s);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Renders numbers the way a text list's header rows do: each is right-aligned in a 12-character
// field and followed by ", ". For example, 4098 becomes eight spaces, "4098" and ", ", which are
// the 14 characters the version test later finds and replaces.
std::string Values(const std::vector<int64_t>& v) {
    std::string s;
    for (int64_t x : v) {
        const std::string n = std::to_string(x);
        s += std::string(12 - n.size(), ' ') + n + ", ";
    }
    return s;
}

// Builds a spreadsheet cell name from a 1-based row and column, with letters in base 26 where A is
// 1 and Z is 26. For column 27, (27-1)%26 gives 'A' and c becomes 1, which gives another 'A', so
// CellName(1, 27) is "AA1".
std::string CellName(int row, int col) {
    std::string letters;
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

class ParaDocs : public ::testing::Test {
  protected:
    // Each test gets its own temporary home directory, which holds every file the test writes.
    test::TempHome home;
};

// Pins the text list layout: a title line, a blank line, the parameter rows, and a header block
// that must be the last 25 lines.
TEST_F(ParaDocs, TextLayoutOfATenGroupSet) {
    const PARA_CLASS set = RichSet(10);
    const std::string text = ParaTextDocument(set);
    // The first LF must sit right after a CR, which checks the line ending at least for the first
    // line.
    EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "lines end in CR LF";
    const std::vector<std::string> l = Lines(text);
    EXPECT_EQ(l[0], "      ORVA-B Parameter ");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2].substr(0, 12), "  [Paramter]");
    EXPECT_EQ(l[3].substr(0, 28), "     P0 - 00    Ver    1023 ");
    size_t at = 0;
    while (at < l.size() && l[at] != "     [ Header Information]-Header Information") ++at;
    ASSERT_LT(at + 24, l.size());
    EXPECT_EQ(l[at - 1], "");
    EXPECT_EQ(l[at + 1], "     " + std::string(85, '='));
    EXPECT_EQ(l[at + 2],
              "     This is the Header Information of this file, Don't change this area!   ");
    // h is used only to count the header's third-line entries at the end.
    const ParaDocHeaderLines h = MakeHeaderLines(set, ParaDocKind::Text);
    EXPECT_EQ(l[at + 5], Values({0x6740, 0x1002, 0, 0x30002, 0}));
    // The second header row's second value grows with the group count in steps of 16. With 10
    // groups, (4*10+4)/16 is 2 in integer division, giving 16*2+144 = 176; the five- and
    // three-group tests expect 160 from the same formula.
    EXPECT_EQ(l[at + 13], Values({0, 16 * ((4 * 10 + 4) / 16) + 144, 1023, 1023}));
    // Header line 3 in three lines: visible, hidden, groups 0-2; groups 3-6; groups 7-9.
    EXPECT_EQ(l[at + 21], Values({9, 1, 6, 3, 3}));
    EXPECT_EQ(l[at + 22], Values({3, 3, 3, 3}));
    EXPECT_EQ(l[at + 23], Values({3, 3, 3}));
    EXPECT_EQ(l[at + 24], "     " + std::string(85, '='));
    // Nothing may follow the closing rule of the header block.
    EXPECT_EQ(at + 25, l.size());
    // Two counts plus one per group gives 2 + 10, which the three text rows split as 5, 4 and 3.
    EXPECT_EQ(h.line3.size(), 12u);
}

// Every supported extension must survive export and read-back with the same header fields and
// values.
TEST_F(ParaDocs, EveryFormatReadsBackHeaderAndValues) {
    const PARA_CLASS set = RichSet(4);
    // The kind is taken from the extension, so the dereference below needs each name to map to a
    // kind; an unknown extension such as .PAR gives nullopt.
    for (const char* name : {"l.docx", "l.xlsx", "l.txt", "w.doc", "x.xls"}) {
        const auto file = home.path(name);
        const ParaDocKind kind = *ParaDocKindOf(file);
        ASSERT_TRUE(ExportParaDocument(file, set, kind)) << name << ": " << ErrMsg.get();
        ParaDocContent doc;
        std::string error;
        ASSERT_TRUE(ReadParaDocument(file, kind, doc, error)) << name << ": " << error;
        const ParaDocHeader& hd = doc.header;
        EXPECT_EQ(hd.formatVersion, kDocFormat) << name;
        EXPECT_EQ(hd.deviceId, 0x30002) << name;
        EXPECT_EQ(hd.cfgVer, 1023) << name;
        EXPECT_EQ(hd.paraVer, 1023) << name;
        EXPECT_EQ(hd.visible, 3) << name;
        EXPECT_EQ(hd.hidden, 1) << name;
        // Into a copy whose values were cleared: every value comes back.
        PARA_CLASS back;
        // Copying the layout and then zeroing every raw value means a matching value can only have
        // come from the document.
        ASSERT_TRUE(back.CopyClass(set));
        for (auto& g : back.pParAry)
            for (auto& it : g) it.setRaw(0);
        // counts holds one entry per group: the number of values the document supplied for that
        // group, which must equal the group's record count.
        const std::vector<int> counts = ApplyParaDocValues(back, doc.values, {});
        for (int g = 0; g < set.nTotGpNo; ++g) {
            EXPECT_EQ(counts[size_t(g)], set.recordCount(g)) << name;
            for (int i = 0; i < set.recordCount(g); ++i)
                EXPECT_EQ(back.pParAry[size_t(g)][size_t(i)].nValue,
                          set.pParAry[size_t(g)][size_t(i)].nValue)
                    << name << " P" << g << "-" << i;
        }
    }
}

// Checks value parsing against a field's configuration, and each way a document is refused
// together with its exact message.
TEST_F(ParaDocs, ValueFieldsAndRefusals) {
    const PARA_CLASS set = RichSet(1);
    const PARA_CONF& dec1 = set.pParAry[0][2].Conf;
    const PARA_CONF& plain = set.pParAry[0][0].Conf;
    // dec1's configuration scales text by 10, so "1.5" becomes 15.
    EXPECT_EQ(ParseDocValue(dec1, "1.5"), 15);
    // -0.25 scaled by 10 is -2.5, which comes out as -3, so halves round away from zero; the
    // surrounding spaces are ignored.
    EXPECT_EQ(ParseDocValue(dec1, " -0.25 "), -3);  // rounded
    // A plain field also accepts a 0x hexadecimal prefix.
    EXPECT_EQ(ParseDocValue(plain, "0x1A2B"), 0x1A2B);
    EXPECT_EQ(ParseDocValue(plain, "12"), 12);
    // Trailing characters and empty text both give nullopt rather than a partial number.
    EXPECT_EQ(ParseDocValue(plain, "12a"), std::nullopt);
    EXPECT_EQ(ParseDocValue(plain, ""), std::nullopt);

    // A second table in a Word list, another format version, a foreign file.
    office::DocxDocument two;
    // Two identical one-row tables: the reader refuses the file by its table count alone.
    two.tables.resize(2);
    two.tables[0].rows = {
        {office::DocxCell("P0 - 00"), office::DocxCell(""), office::DocxCell("1")}
    };
    two.tables[1] = two.tables[0];
    std::string error;
    ASSERT_TRUE(office::WriteDocx(home.path("two.docx"), two, error)) << error;
    ParaDocContent doc;
    EXPECT_FALSE(ReadParaDocument(home.path("two.docx"), ParaDocKind::Word, doc, error));
    EXPECT_EQ(error, "Open Parameter form Word File Failed! \nTable No. is not right!");

    std::string text = ParaTextDocument(set);
    // Finds the format version in its 12-character header field. 4099 is written into the same
    // width, so only the version changes and the parse fails on that check.
    const size_t at = text.find("        4098, ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 14, "        4099, ");
    EXPECT_FALSE(ParseParaDocument(text, ParaDocKind::Text, doc, error));
    EXPECT_EQ(error,
              "Don't support this version of the parameter file format!\nMaybe update new "
              "software can improve it! ");
    // A .xls file holding only plain text cannot be opened as a spreadsheet. Only the message's
    // fixed start is compared, using rfind at position 0.
    home.write("plain.xls", "just text");
    EXPECT_FALSE(ReadParaDocument(home.path("plain.xls"), ParaDocKind::Excel, doc, error));
    EXPECT_EQ(error.rfind("Open Parameter form Excel File Failed! \n", 0), 0u) << error;
    // none.txt is never written, so this exercises the missing-file path.
    EXPECT_FALSE(ReadParaDocument(home.path("none.txt"), ParaDocKind::Text, doc, error));
    EXPECT_EQ(error, "File not Exists !");
    // Text with no header block fails at the point of reading the version.
    EXPECT_FALSE(ParseParaDocument("no header here\r\n", ParaDocKind::Text, doc, error));
    EXPECT_EQ(error, "Read Version from Text File Error!");
    EXPECT_EQ(ParaDocKindOf("a.PAR"), std::nullopt);
}

// Exports an xlsx file and reads it back with openpyxl through python3. Every non-empty cell,
// keyed by sheet and coordinate, is compared to the rows the list builders produce.
TEST_F(ParaDocs, SpreadsheetAsAnIndependentReaderSeesIt) {
    const PARA_CLASS set = RichSet(5);
    const auto file = home.path("list.xlsx");
    ASSERT_TRUE(ExportParaDocument(file, set, ParaDocKind::Excel)) << ErrMsg.get();
    const std::string script = home.path("dump.py").string();
    home.write("dump.py",
               "import sys, openpyxl\n"
               "wb = openpyxl.load_workbook(sys.argv[1])\n"
               "for ws in wb.worksheets:\n"
               "    print('SHEET\\t' + ws.title)\n"
               "    for row in ws.iter_rows():\n"
               "        for c in row:\n"
               "            if c.value is not None:\n"
               "                print(ws.title + '\\t' + c.coordinate + '\\t' + str(c.value))\n"
               "a1 = wb.worksheets[0]['A1']\n"
               "print('STYLE\\t%s\\t%s' % (a1.font.b, a1.fill.fgColor.rgb))\n"
               "print('WIDTH\\t%s' % wb.worksheets[0].column_dimensions['H'].width)\n");
    int status = 0;
    // stderr is merged so that a Python error shows in the failure message along with the nonzero
    // status.
    const std::string out =
        RunCapture("/usr/bin/python3 " + script + " " + file.string() + " 2>&1", status);
    ASSERT_EQ(status, 0) << out;

    std::vector<std::string> sheets;
    std::map<std::string, std::string> got, want;
    for (const std::string& line : Lines(out)) {
        // Cell lines hold sheet, coordinate and value separated by tabs. The key keeps the text
        // before the second tab, so sheet and coordinate together name one cell.
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (line.rfind("SHEET\t", 0) == 0) {
            sheets.push_back(line.substr(6));
        } else if (line.rfind("STYLE\t", 0) == 0) {
            // The first sheet's A1 must be bold with that fill color, as openpyxl reports it.
            EXPECT_EQ(line, "STYLE\tTrue\tFFFFFF99");
        } else if (line.rfind("WIDTH\t", 0) == 0) {
            // Column H's width only has to contain 50, so a printed 50.0 also passes.
            EXPECT_NE(line.find("50"), std::string::npos) << line;
        } else if (t2 != std::string::npos) {
            got[line.substr(0, t2)] = line.substr(t2 + 1);
        }
    }
    // One sheet per group, named P<group>-XX, followed by the header sheet last.
    EXPECT_EQ(sheets, (std::vector<std::string>{"P0-XX", "P1-XX", "P2-XX", "P3-XX", "P4-XX",
                                                "Header Information"}));
    const ParaDocRow titles = ParaDocFieldTitles();
    for (int g = 0; g < set.nTotGpNo; ++g) {
        const std::string sheet = "P" + std::to_string(g) + "-XX\t";
        // Row 1 of each group sheet holds the eight field titles in columns A to H; records start
        // at row 2.
        for (int c = 0; c < 8; ++c) want[sheet + CellName(1, c + 1)] = titles[size_t(c)];
        int r = 2;
        for (const ParaDocRow& row : ParaDocRows(set, g)) {
            // Empty fields are left out because the script prints only cells that have a value.
            for (int c = 0; c < 8; ++c)
                if (!row[size_t(c)].empty()) want[sheet + CellName(r, c + 1)] = row[size_t(c)];
            ++r;
        }
    }
    const std::string h = "Header Information\t";
    const std::string note =
        "This is the Header Information of this file, Don't change this sheet!";
    // The header sheet carries its note twice and the set's title in column I.
    want[h + "I1"] = note;
    want[h + "I2"] = note;
    want[h + "I3"] = "ORVA-B Parameter";
    // Header rows 1 and 9 are written as decimal numbers. The 160 in row 9 follows the formula
    // traced in the text test, here for five groups.
    const std::vector<int64_t> l1{26464, 4098, 0, 0x30002, 0}, l2{0, 160, 1023, 1023};
    for (size_t i = 0; i < l1.size(); ++i)
        want[h + CellName(1, int(i) + 1)] = std::to_string(l1[i]);
    for (size_t i = 0; i < l2.size(); ++i)
        want[h + CellName(9, int(i) + 1)] = std::to_string(l2[i]);
    // Visible, hidden, then groups 0-4 at C17, E17, G17, A18, C18.
    for (const auto& [cell, v] : std::map<std::string, int>{
             {"A17", 4},
             {"B17", 1},
             {"C17", 6},
             {"E17", 3},
             {"G17", 3},
             {"A18", 3},
             {"C18", 3}
    })
        want[h + cell] = std::to_string(v);
    // Map equality also fails on any extra cell, not only on a wrong or missing one.
    EXPECT_EQ(got, want);
}

// Unzips the exported docx with Python, checks the archive, and lists each table row of
// word/document.xml as cell texts joined by '|'.
TEST_F(ParaDocs, DocumentIsAZipWhoseBodyHoldsTheTable) {
    const PARA_CLASS set = RichSet(3);
    const auto file = home.path("list.docx");
    ASSERT_TRUE(ExportParaDocument(file, set, ParaDocKind::Word)) << ErrMsg.get();
    home.write("dump.py",
               "import sys, zipfile, xml.etree.ElementTree as ET\n"
               "z = zipfile.ZipFile(sys.argv[1])\n"
               "assert z.testzip() is None\n"
               "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "root = ET.fromstring(z.read('word/document.xml'))\n"
               "print('TABLES\\t%d' % len(list(root.iter(W + 'tbl'))))\n"
               "for tr in root.iter(W + 'tr'):\n"
               "    print('|'.join(''.join(t.text or '' for t in tc.iter(W + 't')) "
               "for tc in tr.findall(W + 'tc')))\n");
    int status = 0;
    const std::string out = RunCapture(
        "/usr/bin/python3 " + home.path("dump.py").string() + " " + file.string() + " 2>&1",
        status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<std::string> rows = Lines(out);
    ASSERT_GT(rows.size(), 2u);
    // The whole list, header included, must be a single table.
    EXPECT_EQ(rows[0], "TABLES\t1");
    auto join = [](const std::vector<std::string>& cells) {
        std::string s;
        for (size_t i = 0; i < cells.size(); ++i) s += (i ? "|" : "") + cells[i];
        return s;
    };
    // The title row has eight cells, with the title in the fourth, as the seven '|' separators
    // show.
    std::vector<std::string> want = {"|||ORVA-B Parameter||||"};
    const ParaDocRow titles = ParaDocFieldTitles();
    for (int g = 0; g < set.nTotGpNo; ++g) {
        // Each group starts with a title row of field names, followed by its records.
        want.push_back(join({titles.begin(), titles.end()}));
        for (const ParaDocRow& r : ParaDocRows(set, g)) want.push_back(join({r.begin(), r.end()}));
    }
    want.push_back(
        "Header Information|||ORVA-B Parameter||||This is the Header Information of "
        "this file, Don't change this sheet!");
    // Header values fill the first columns of their row, and every row has eight cells; 196610 is
    // 0x30002.
    want.push_back("26448|4098|0|196610|0|||");
    // Seven empty rows follow each header row, putting the header values at rows 1, 9 and 17 of
    // the block, as in the spreadsheet.
    for (int i = 0; i < 7; ++i) want.push_back("|||||||");
    want.push_back("0|160|1023|1023||||");
    for (int i = 0; i < 7; ++i) want.push_back("|||||||");
    // Three groups: 2 visible and 1 hidden, then group sizes 6, 3 and 3 in every other column (C,
    // E and G).
    want.push_back("2|1|6||3||3|");
    // rows[0] is the TABLES line, so the comparison starts at the first table row.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()), want);
}

// Covers the printed report: difference rows against defaults, the compare title, and how group
// bands break across PDF pages.
TEST_F(ParaDocs, PrintListsAndPages) {
    // A set equal to its defaults prints no differences: one page, header only.
    PARA_CLASS same = test::MakeSet({4, 4}, 2);
    // Setting each value to its default leaves nothing for a differences-only report.
    for (auto& g : same.pParAry)
        for (auto& it : g) it.setValue(it.Conf.defValue());
    EXPECT_TRUE(ParaPrintRows(same, true).empty());
    // Even with no rows, the layout emits one page for the titles.
    EXPECT_EQ(LayoutParaReport(MakeReportTitles(same, true), {}).pages.size(), 1u);
    // The full list has one row per record: 4 + 4.
    EXPECT_EQ(ParaPrintRows(same, false).size(), 8u);

    const PARA_CLASS set = RichSet(2);
    const std::vector<ParaPrintRow> diff = ParaPrintRows(set, true);
    ASSERT_FALSE(diff.empty());
    EXPECT_EQ(diff[0].gp, 0);
    EXPECT_EQ(diff[0].no, 0);
    // The first record of RichSet already differs from its default, and its value is printed as
    // text.
    EXPECT_EQ(diff[0].val, "1023");
    EXPECT_EQ(MakeReportTitles(set, true).compare, "Compare Result");
    EXPECT_EQ(MakeReportTitles(set, false).compare, "");

    // A group band and its rows fill page one exactly; the second group starts page two.
    const int per = ParaReportRowsPerPage();
    const PARA_CLASS big = test::MakeSet({per - 1, 1}, 2);
    const office::PdfDocument doc =
        LayoutParaReport(MakeReportTitles(big, false), ParaPrintRows(big, false));
    ASSERT_EQ(doc.pages.size(), 2u);
    const auto pdf = home.path("report.pdf");
    std::string error;
    ASSERT_TRUE(office::WritePdf(pdf, doc, error)) << error;
    int status = 0;
    // pdftoppm writes one PNG per page at 20 dpi, so counting the PNG files checks that the
    // written PDF, not just the layout, has two pages.
    const std::string out = RunCapture(
        "pdftoppm -r 20 -png " + pdf.string() + " " + home.path("page").string() + " 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    int images = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.dir()))
        if (e.path().extension() == ".png") ++images;
    EXPECT_EQ(images, 2);
}

// Drives the command-line tool end to end: export to spreadsheet, text and PDF, import each list
// back into a .par file, and compare the shown values.
TEST_F(ParaDocs, CliExportsImportsAndPrints) {
    PARA_CLASS set = RichSet(3);
    set.nVisibleNo = 3;  // hidden groups load only with the maintenance switch
    set.nHiddenNo = 0;
    // The .par file written here is the source for every command below; it is saved with an empty
    // MDL_INF.
    ASSERT_TRUE(Save_Parameter_File(home.path("set.par"), set, MDL_INF{}, "test")) << ErrMsg.get();
    // ORVA_HOME points the tool at this test's temporary home, and the binary path comes from the
    // build directory.
    const std::string cli =
        "ORVA_HOME=" + home.dir().string() + " " + ORVA_BINARY_DIR + "/src/cli/orva-cli ";
    auto run = [&](const std::string& args, int& status) {
        return RunCapture(cli + args + " 2>&1", status);
    };
    int status = 0;
    std::string out =
        run("par export " + home.path("set.par").string() + " --xlsx " +
                home.path("l.xlsx").string() + " --txt " + home.path("l.txt").string() + " --pdf " +
                home.path("d.pdf").string() + " --diff",
            status);
    ASSERT_EQ(status, 0) << out;
    // The PDF export reports its page count in output that contains "pages)".
    EXPECT_NE(out.find("pages)"), std::string::npos) << out;
    for (const char* list : {"l.xlsx", "l.txt"}) {
        out = run(
            "par import " + home.path(list).string() + " --out " + home.path("back.par").string(),
            status);
        ASSERT_EQ(status, 0) << list << ": " << out;
        EXPECT_NE(out.find("Read from Para File OK !"), std::string::npos) << out;
        const std::string before = run("par show " + home.path("set.par").string(), status);
        const std::string after = run("par show " + home.path("back.par").string(), status);
        // The values (after the header lines) are the same.
        EXPECT_EQ(before.substr(before.find("P0-00")), after.substr(after.find("P0-00"))) << list;
    }
    // An export with only --diff and no output file must fail.
    out = run("par export " + home.path("set.par").string() + " --diff", status);
    EXPECT_NE(status, 0) << out;
    // A .par file is not a list document, so import refuses it by format; only the message is
    // checked.
    out = run("par import " + home.path("set.par").string() + " --out x.par", status);
    EXPECT_NE(out.find("Don't support this file format!"), std::string::npos) << out;
}

}  // namespace
}  // namespace orva
