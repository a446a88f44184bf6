// The language file tool: the skeleton of step 2, step 1 on a workbook built by hand and on
// one our writer made (the last used row among the texts), the extraction's sheets (read back
// by openpyxl through orva-cli) and the three steps end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "base/IniFile.h"
#include "cli/CliArgs.h"
#include "cli/CliRun.h"
#include "office/Xlsx.h"
#include "office/Zip.h"
#include "support/TempHome.h"
#include "tools/LangTool.h"

namespace orva {
namespace {

// Languages 0-2 (2 lacks text 1 of Setting_F), a text of language 4, a key without ".", a "."
// only in a value, and a line without "=".
const char* const kSource =
    "[Main_F]\r\n"
    "Cap.0=Main\r\n"
    "Cap.1=主視窗\r\n"
    "Cap.2=主窗口\r\n"
    "12.0=Text\r\n"
    "12.1=文字\r\n"
    "12.2=文字\r\n"
    "12.4=Fourth\r\n"
    "bbOK.Cap.0=OK\r\n"
    "bbOK.Cap.1=確定\r\n"
    "bbOK.Cap.2=确定\r\n"
    "Mode=3\r\n"
    "Version=1.2\r\n"
    "Note\r\n"
    "[Setting_F]\r\n"
    "1.0=Port\r\n"
    "1.1=埠\r\n";

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(LangSkeleton, ExpandsLanguageZeroAndDropsTheOthers) {
    LangLog log;
    const LangSkeleton sk = BuildLangSkeleton(kSource, 4, log);
    EXPECT_EQ(sk.text,
              "[Main_F]\r\n"
              "Cap.0=\r\nCap.1=\r\nCap.2=\r\nCap.3=\r\n"
              "12.0=\r\n12.1=\r\n12.2=\r\n12.3=\r\n"
              "bbOK.Cap.0=\r\nbbOK.Cap.1=\r\nbbOK.Cap.2=\r\nbbOK.Cap.3=\r\n"
              "Version=1.2\r\n"
              "Note\r\n"
              "[Setting_F]\r\n"
              "1.0=\r\n1.1=\r\n1.2=\r\n1.3=\r\n");
    EXPECT_TRUE(Has(log.problems, "Write Error! UNKNOWN Lag :12.4=Fourth"));
    EXPECT_TRUE(Has(log.problems, "Write Error! UNKNOWN Lag :Mode=3"));
    EXPECT_TRUE(Has(log.problems, "Get Lag NULL :Version=1.2"));
    EXPECT_TRUE(Has(log.problems, "Command==>Note"));
    EXPECT_TRUE(Has(log.progress, "Get Section  Name OK=> [Setting_F]"));
    EXPECT_EQ(log.names, (std::vector<std::string>{"Cap.", "12.", "bbOK.Cap.", "1."}));
    EXPECT_EQ(sk.counts, (std::array<int, kLangCount>{4, 4, 3, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Has(log.problems, "iCount[4]=1"));
}

// The sheets of the extraction: one per language met, each with every section line and every
// line without a language, in the file's order.
TEST(LangExtraction, OneSheetPerLanguageWithEverySectionLine) {
    const LangExtraction x = ExtractLanguages(kSource, false);
    ASSERT_EQ(x.book.sheets.size(), 5u);
    const std::vector<std::vector<std::string>> want = {
        {"[Main_F]", "Cap.0=", "12.0=", "bbOK.Cap.0=", "Mode=3", "Version=1.2", "Note",
         "[Setting_F]", "1.0="},
        {"[Main_F]", "Cap.1=", "12.1=", "bbOK.Cap.1=", "Mode=3", "Version=1.2", "Note",
         "[Setting_F]", "1.1="},
        {"[Main_F]", "Cap.2=", "12.2=", "bbOK.Cap.2=", "Mode=3", "Version=1.2", "Note",
         "[Setting_F]"},
        {"[Main_F]", "Mode=3", "Version=1.2", "Note", "[Setting_F]"},
        {"[Main_F]", "12.4=", "Mode=3", "Version=1.2", "Note", "[Setting_F]"},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        const office::XlsxSheet& s = x.book.sheets[i];
        EXPECT_EQ(s.name, LangSheetName(static_cast<int>(i)));
        std::vector<std::string> col1;
        for (int r = 1; r <= s.lastRow(); ++r) col1.push_back(s.text(r, 1));
        EXPECT_EQ(col1, want[i]) << s.name;
        EXPECT_EQ(x.nextRow[i], static_cast<int>(want[i].size()) + 1);
    }
    EXPECT_EQ(x.book.sheets[1].text(3, 2), "文字");
    EXPECT_EQ(x.book.sheets[4].text(2, 2), "Fourth");
    EXPECT_EQ(x.unreadable, (std::vector<std::string>{"Line12:Version=1.2"}));

    // The alarm file: the language is the character before "=".
    const LangExtraction a = ExtractLanguages("[A_ALE1]\nName0=Overcurrent\nName1=過電流\n", true);
    ASSERT_EQ(a.book.sheets.size(), 3u);
    EXPECT_EQ(a.book.sheets[1].text(2, 1), "Name1=");
    EXPECT_EQ(a.book.sheets[1].text(2, 2), "過電流");
    EXPECT_EQ(a.book.sheets[2].lastRow(), 1);
}

// A workbook as another program writes it: inline strings, rows without "r", the translated
// sheet first and named " arabic ", its last used row a translation.
std::string HandBuiltWorkbook() {
    auto cell = [](const char* ref, const char* text) {
        return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    const std::string arabic =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>"
        "<row>" +
        cell("A1", "[Main_F]") +
        "</row>"
        "<row>" +
        cell("A2", "12.0=") + cell("B2", "نص") +
        "</row>"
        "<row>" +
        cell("A3", "Note") +
        "</row>"
        "<row>" +
        cell("A4", "bbOK.Cap.0=") + cell("B4", "موافق") +
        "</row>"
        "</sheetData></worksheet>";
    const std::string other =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row>" +
        cell("A1", "[Other]") + "</row><row>" + cell("A2", "1.0=") + cell("B2", "x") +
        "</row></sheetData></worksheet>";
    const std::vector<office::ZipEntry> entries = {
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\" arabic \" sheetId=\"1\" r:id=\"rId1\"/>"
         "<sheet name=\"English\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/a.xml\"/>"
         "<Relationship Id=\"rId2\" Target=\"worksheets/b.xml\"/></Relationships>"  },
        {"xl/worksheets/a.xml",        arabic                                       },
        {"xl/worksheets/b.xml",        other                                        },
    };
    std::string bytes, error;
    EXPECT_TRUE(office::BuildZip(entries, bytes, error)) << error;
    return bytes;
}

TEST(LangStep1, ReadsTheArabicSheetToItsLastRow) {
    office::XlsxBook book;
    std::string error;
    ASSERT_TRUE(office::ReadXlsx(HandBuiltWorkbook(), book, error)) << error;
    IniFile temp;
    temp.writeString("Stale", "1.3", "gone");
    LangLog log;
    EXPECT_EQ(SheetToTempIni(book, temp, log, error), 2);
    EXPECT_EQ(temp.text(), "[Main_F]\r\n12.3=نص\r\nbbOK.Cap.3=موافق\r\n");
    EXPECT_EQ(log.progress, (std::vector<std::string>{"Row Count=4", "Note", "==== End  ===="}));
}

std::string RunPython(const std::string& script, const std::filesystem::path& file) {
    std::string out;
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    return out;
}

class LangCli : public ::testing::Test {
  protected:
    int run(const std::vector<std::string>& args) {
        out_.str({});
        err_.str({});
        return cli::RunCommandLine(args, out_, err_);
    }
    test::TempHome home_;
    std::ostringstream out_, err_;
};

// orva-cli lang extract: openpyxl finds one sheet per language, each with the section lines in
// the file's order and, below each, only keys of its own language.
TEST_F(LangCli, ExtractionReadByOpenpyxl) {
    home_.write("Caption.ini", kSource);
    const auto book = home_.path("texts.xlsx");
    ASSERT_EQ(run({"lang", "extract", home_.path("Caption.ini").string(), "--xlsx", book.string()}),
              cli::kExitOk)
        << err_.str();
    EXPECT_NE(out_.str().find("sheet 繁中: 9 rows\n"), std::string::npos) << out_.str();
    EXPECT_EQ(err_.str(), "Line12:Version=1.2\n");

    const std::string dump = RunPython(XLSX_DUMP_SCRIPT, book);
    std::istringstream lines(dump);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(line, "sheets\tEnglish\t繁中\t簡中\tLanguage 3\tLanguage 4") << dump;
    std::map<std::string, std::vector<std::string>> sections;  // sheet -> its section lines
    std::map<std::string, std::string> col2;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string sheet, row, col, text;
        std::getline(f, sheet, '\t');
        std::getline(f, row, '\t');
        std::getline(f, col, '\t');
        std::getline(f, text);
        ASSERT_EQ(text.substr(0, 2), "s:") << line;
        text = text.substr(2);
        if (col == "2") col2[sheet + row] = text;
        if (col != "1") continue;
        if (text.front() == '[') sections[sheet].push_back(text);
        // A key of language L stands only in sheet L.
        const LangLine l = ClassifyLangLine(text);
        if (l.kind == LangLineKind::Text || l.kind == LangLineKind::Caption) {
            EXPECT_EQ(LangSheetName(LangNumber(l.language)), sheet) << line;
        }
    }
    ASSERT_EQ(sections.size(), 5u) << dump;
    for (const auto& [sheet, names] : sections) {
        EXPECT_EQ(names, (std::vector<std::string>{"[Main_F]", "[Setting_F]"})) << sheet;
    }
    EXPECT_EQ(col2["繁中3"], "文字");
    EXPECT_EQ(col2["English9"], "Port");
}

// The three steps: the extraction's English sheet, translated and renamed by a translator,
// becomes language 3 of the target; the translation in its last row is kept.
TEST_F(LangCli, AddsALanguageFromTheTranslatedSheet) {
    home_.write("Caption.ini", kSource);
    LangExtraction x = ExtractLanguages(kSource, false);
    office::XlsxBook translated;
    translated.sheets.push_back(x.book.sheets[0]);
    office::XlsxSheet& s = translated.sheets[0];
    s.name = "Arabic";
    for (auto& [pos, cell] : s.cells)
        if (pos.second == 2) cell.text = "AR " + cell.text;
    ASSERT_EQ(s.text(s.lastRow(), 2), "AR Port");
    std::string error;
    ASSERT_TRUE(office::WriteXlsx(home_.path("ar.xlsx"), translated, error)) << error;

    const auto target = home_.path("out/Caption.ini");
    ASSERT_EQ(run({"lang", "add-language", home_.path("ar.xlsx").string(), "--source",
                   home_.path("Caption.ini").string(), "--out", target.string(), "--temp",
                   home_.path("TMP.ini").string()}),
              cli::kExitOk)
        << err_.str();
    EXPECT_NE(out_.str().find("rows: 9\ntranslations: 4\n"), std::string::npos) << out_.str();
    EXPECT_NE(err_.str().find("Write Error! UNKNOWN Lag :12.4=Fourth\n"), std::string::npos);

    const std::string text = home_.read("out/Caption.ini");
    EXPECT_NE(text.find("12.0=Text\r\n12.1=文字\r\n12.2=文字\r\n12.3=AR Text\r\n"),
              std::string::npos)
        << text;
    IniFile t(target);
    ASSERT_TRUE(t.load());
    EXPECT_EQ(t.readString("Main_F", "Cap.3", "-"), "AR Main");
    EXPECT_EQ(t.readString("Main_F", "bbOK.Cap.3", "-"), "AR OK");
    EXPECT_EQ(t.readString("Setting_F", "1.3", "-"), "AR Port");  // the last row
    EXPECT_EQ(t.readString("Setting_F", "1.2", "-"), "");         // an empty slot
    // Nothing of the source is lost: keys step 2 leaves out come back with their texts.
    EXPECT_EQ(t.readString("Main_F", "12.4", "-"), "Fourth");
    EXPECT_EQ(t.readString("Main_F", "Mode", "-"), "3");
    IniFile temp(home_.path("TMP.ini"));
    ASSERT_TRUE(temp.load());
    EXPECT_EQ(temp.keys("Main_F"), (std::vector<std::string>{"Cap.3", "12.3", "bbOK.Cap.3"}));

    // Fewer than four languages leave no slot for the new one; a missing file fails.
    EXPECT_EQ(
        run({"lang", "add-language", home_.path("ar.xlsx").string(), "--source",
             home_.path("Caption.ini").string(), "--out", target.string(), "--languages", "3"}),
        cli::kExitUsage);
    EXPECT_EQ(run({"lang", "add-language", home_.path("none.xlsx").string(), "--source",
                   home_.path("Caption.ini").string(), "--out", target.string(), "--json"}),
              cli::kExitFailed);
    EXPECT_NE(out_.str().find("\"ok\":false"), std::string::npos);
    EXPECT_EQ(home_.read("out/Caption.ini"), text);  // untouched by the failures
}

// A legacy source (Big5, GBK and Windows-1252 lines, as the old files are) with comments,
// blank lines and blank-padded values: adding a language keeps every line and every blank.
TEST_F(LangCli, AddingALanguageKeepsCommentsBlankLinesAndBlanks) {
    const std::string source =
        "; Caption texts\r\n"
        "[Main_F]\r\n"
        "; the main window\r\n"
        "Cap.0=Main  \r\n"
        "Cap.1=\xa5\x44\xb5\xf8\xb5\xa1\r\n"
        "Cap.2=\xd6\xf7\xb4\xb0\xbf\xda\r\n"
        "13.0=\"  padded \"\r\n"
        "14.0=Caf\xe9 \r\n"
        "\r\n"
        "[Setting_F]\r\n"
        "1.0=Port\r\n"
        "\r\n";
    home_.write("Legacy.ini", source);
    office::XlsxBook book;
    office::XlsxSheet s;
    s.name = "Arabic";
    s.set(1, 1, "[Main_F]");
    s.set(2, 1, "Cap.0=");
    s.set(2, 2, "AR Main ");
    book.sheets.push_back(s);
    std::string error;
    ASSERT_TRUE(office::WriteXlsx(home_.path("ar.xlsx"), book, error)) << error;
    ASSERT_EQ(run({"lang", "add-language", home_.path("ar.xlsx").string(), "--source",
                   home_.path("Legacy.ini").string(), "--out", home_.path("New.ini").string()}),
              cli::kExitOk)
        << err_.str();
    const std::string text = home_.read("New.ini");
    EXPECT_EQ(text,
              "; Caption texts\r\n"
              "[Main_F]\r\n"
              "; the main window\r\n"
              "Cap.0=\"Main  \"\r\nCap.1=主視窗\r\nCap.2=主窗口\r\nCap.3=\"AR Main \"\r\n"
              "13.0=\"  padded \"\r\n13.1=\r\n13.2=\r\n13.3=\r\n"
              "14.0=\"Café \"\r\n14.1=\r\n14.2=\r\n14.3=\r\n"
              "\r\n"
              "[Setting_F]\r\n"
              "1.0=Port\r\n1.1=\r\n1.2=\r\n1.3=\r\n\r\n");
    // The program's reader gives every text back as it was.
    IniFile t(home_.path("New.ini"));
    ASSERT_TRUE(t.load());
    EXPECT_EQ(t.readString("Main_F", "Cap.0", "-"), "Main  ");
    EXPECT_EQ(t.readString("Main_F", "Cap.3", "-"), "AR Main ");
    EXPECT_EQ(t.readString("Main_F", "13.0", "-"), "  padded ");
    EXPECT_EQ(t.readString("Main_F", "14.0", "-"), "Café ");
    // The source is untouched.
    EXPECT_EQ(home_.read("Legacy.ini"), source);
}

// The target may not be the source: not by name, not through a link; the source stays.
TEST_F(LangCli, AddingALanguageRefusesTheSourceAsTarget) {
    home_.write("Caption.ini", kSource);
    LangExtraction x = ExtractLanguages(kSource, false);
    std::string error;
    ASSERT_TRUE(office::WriteXlsx(home_.path("ar.xlsx"), x.book, error)) << error;
    std::filesystem::create_symlink(home_.path("Caption.ini"), home_.path("link.ini"));
    const std::string dir = home_.dir().string();
    for (const std::string& out : {home_.path("Caption.ini").string(), dir + "/./Caption.ini",
                                   home_.path("link.ini").string()}) {
        EXPECT_EQ(run({"lang", "add-language", home_.path("ar.xlsx").string(), "--source",
                       home_.path("Caption.ini").string(), "--out", out}),
                  cli::kExitFailed)
            << out;
        EXPECT_NE(err_.str().find("is the source file itself"), std::string::npos) << err_.str();
        EXPECT_EQ(home_.read("Caption.ini"), kSource);
    }
    EXPECT_EQ(LangTargetRefusal(home_.path("Caption.ini"), home_.path("other.ini")), "");
}

TEST(IniQuoting, WhatTheReaderWouldTrimIsQuoted) {
    struct Case {
        const char* value;
        const char* stored;
    };
    const Case cases[] = {
        {"",          ""          },
        {"Text",      "Text"      },
        {"Text  ",    "\"Text  \""},
        {" lead",     "\" lead\"" },
        {"\"q\"",     "\"\"q\"\"" },
        {"a \"b\" c", "a \"b\" c" },
        {"\"",        "\""        },
        {"tab\t",     "\"tab\t\"" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniQuoteValue(c.value), c.stored) << c.value;
        EXPECT_EQ(IniUnquoteValue(IniQuoteValue(c.value)), c.value) << c.value;
        IniFile ini;
        ini.writeString("S", "k", c.value);
        IniFile back;
        back.parse(ini.text());
        EXPECT_EQ(back.readString("S", "k", "-"), c.value) << c.value;
    }
}

}  // namespace
}  // namespace orva
