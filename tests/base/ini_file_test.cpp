/*
 * Tests IniFile on text given to parse() or on files in a temporary home: case-blind lookup,
 * defaults, repeated sections and keys, writes, loading a missing file, saving, and decoding of
 * legacy bytes, plus IsValidUtf8. Tests check what reads return, the section and key lists, the
 * saved bytes, and which entries remain in the folder after a save.
 */
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "support/TempHome.h"

namespace orva {
namespace {

TEST(IniFile, LookupIgnoresCaseOfSectionsAndKeysAndKeepsOrder) {
    IniFile ini;
    // CRLF and LF lines, spaces around '=', a blank line and a second "[comm]" in one text;
    // sections() still lists "Comm" once, spelled as first seen.
    ini.parse("[Comm]\r\nPort = 3\r\nSta=5\r\n\r\n[Global]\nLangSW=2\n[comm]\nBaud=4\n");
    EXPECT_EQ(ini.readInteger("COMM", "port", 0), 3);
    EXPECT_EQ(ini.readInteger("comm", "STA", 0), 5);
    EXPECT_EQ(ini.readInteger("Comm", "Baud", 0), 4);  // a repeated section joins the first
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Comm", "Global"}));
    EXPECT_EQ(ini.keys("comm"), (std::vector<std::string>{"Port", "Sta", "Baud"}));
}

TEST(IniFile, MissingSectionKeyOrNumberGivesTheDefault) {
    IniFile ini;
    // "0x1F" read as 31 shows a hex prefix is taken; "abc" is no number, so the default 9 comes
    // back.
    ini.parse("[A]\nx=abc\ny=\nz=0x1F\nw=-7\n");
    EXPECT_EQ(ini.readString("B", "x", "def"), "def");
    EXPECT_EQ(ini.readString("A", "q", "def"), "def");
    EXPECT_EQ(ini.readString("A", "y", "def"), "");  // present but empty is not missing
    EXPECT_EQ(ini.readInteger("A", "x", 9), 9);
    EXPECT_EQ(ini.readInteger("A", "z", 0), 31);
    EXPECT_EQ(ini.readInteger("A", "w", 0), -7);
}

TEST(IniFile, FirstOfRepeatedKeysWinsAndWritesReplaceIt) {
    IniFile ini;
    ini.parse("[A]\nk=1\nk=2\n");
    EXPECT_EQ(ini.readString("A", "K", ""), "1");
    // Section "a" and key "K" match the first k=1, so the write replaces it rather than adding a
    // key.
    ini.writeString("a", "K", "3");
    EXPECT_EQ(ini.readString("A", "k", ""), "3");
}

TEST(IniFile, MissingFileLoadsEmpty) {
    test::TempHome home;
    IniFile ini(home.path("none.ini"));
    EXPECT_TRUE(ini.load());
    EXPECT_TRUE(ini.sections().empty());
}

TEST(IniFile, SaveRoundTripsCommentsAndLeavesNoTemporaryFile) {
    test::TempHome home;
    // A BOM and a comment before any section go in; the expected text drops both, keeps the
    // comment inside [Comm], ends lines with CRLF and puts a blank line before [New].
    home.write("s.ini", "\xEF\xBB\xBF; settings\n[Comm]\n; the port\nPort=1\n");
    IniFile ini(home.path("s.ini"));
    ASSERT_TRUE(ini.load());
    ini.writeInteger("Comm", "Port", 7);
    ini.writeString("New", "Key", "v");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(home.read("s.ini"), "[Comm]\r\n; the port\r\nPort=7\r\n\r\n[New]\r\nKey=v\r\n");
    size_t files = 0;
    // Exactly one regular file means only s.ini is left.
    for (auto& e : std::filesystem::directory_iterator(home.dir())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST(IniFile, FailedSaveKeepsWhatWasThereAndLeavesNoTemporaryFile) {
    test::TempHome home;
    // The final rename cannot replace a folder (this fails for root as well).
    std::filesystem::create_directory(home.path("s.ini"));
    // A file inside makes the folder non-empty, and reading it back afterwards shows the failed
    // save left it alone.
    home.write("s.ini/keep", "x");
    IniFile ini(home.path("s.ini"));
    ini.writeString("A", "k", "new");
    std::string error;
    EXPECT_FALSE(ini.save(&error));
    EXPECT_NE(error.find("s.ini"), std::string::npos);
    EXPECT_EQ(home.read("s.ini/keep"), "x");
    size_t entries = 0;
    // Counts entries of any kind; one means only the s.ini folder remains.
    for (auto& e : std::filesystem::directory_iterator(home.dir())) entries += !e.path().empty();
    EXPECT_EQ(entries, 1u);
}

TEST(IniFile, LegacyFileIsDecodedByTheKeysLanguage) {
    // Not UTF-8 as a whole: .1 keys are Big5, .2 keys GBK, others Windows-1252.
    IniFile ini;
    // One text mixes three legacy encodings chosen by key suffix, plus a plain ASCII value that
    // must pass unchanged.
    ini.parse(std::string("[Main_F]\r\n1.1=\xB5\x7B\xA6\xA1\r\n1.2=\xB3\xCC\xD0\xF2\r\n") +
              "1.0=caf\xE9\r\nName=plain\r\n");
    EXPECT_EQ(ini.readString("Main_F", "1.1", ""), "程式");
    EXPECT_EQ(ini.readString("Main_F", "1.2", ""), "程序");
    EXPECT_EQ(ini.readString("Main_F", "1.0", ""), "café");
    EXPECT_EQ(ini.readString("Main_F", "Name", ""), "plain");
}

TEST(IniFile, Utf8FileIsTakenAsItIs) {
    IniFile ini;
    ini.parse("[Main_F]\n1.1=程式已經執行\n");
    EXPECT_EQ(ini.readString("Main_F", "1.1", ""), "程式已經執行");
}

TEST(Utf8, RejectsMalformedSequences) {
    EXPECT_TRUE(IsValidUtf8("abc 程式 €"));
    // Each malformed string is checked on its own and streamed into the message, so one wrongly
    // accepted is shown.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xE7\xA8", "\x80", "\xFF"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace orva
