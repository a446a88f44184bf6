// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language file tool: INI text read line by line on the key scheme of the text files
// ("12.1=" is text 12 in language 1, "bbOK.Cap.1=" a caption), the extraction of a file's
// texts into a workbook with one sheet per language, and the three steps that add a further
// language (number 3) from a translated sheet:
//   1. the translated sheet into a temporary INI (keys "<name>.3", "<name>.Cap.3");
//   2. an empty skeleton of the source file with a slot per language for every text;
//   3. the texts of the source, then those of the temporary INI, copied into the skeleton.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/IniFile.h"
#include "office/Xlsx.h"

namespace orva {

// Languages are single digits; the shipped files have 0..2.
inline constexpr int kLangCount = 10;
// The language the three steps add, and the number of languages of the skeleton by default.
inline constexpr int kLangAdded = 3;
inline constexpr int kLangSkeletonDefault = 4;

enum class LangLineKind { Section, Caption, Text, Other };

struct LangLine {
    LangLineKind kind = LangLineKind::Other;
    // Section: its name; caption key: the name before ".Cap."; text key: the text before the
    // first ".".
    std::string name;
    std::string language;  // keys: the text after ".Cap." or the first "." up to "=", trimmed
    std::string keyText;   // lines with "=": the line up to and including the first "="
    std::string value;     // lines with "=": the text after the first "="
    bool hasEquals = false;
};

// Classifies one line (without its line end). A section line starts with "["; a caption key
// holds ".Cap." before its "="; a text key holds a "." before its "="; anything else is Other.
LangLine ClassifyLangLine(std::string_view line);
// The language as 0..9, or -1 when it is not a single digit.
int LangNumber(std::string_view language);
// The lines of a text, without "\r\n" or "\n" ends.
std::vector<std::string> SplitLangLines(std::string_view text);

// --- Viewer -------------------------------------------------------------------------------

// A section's entries as "key=value" lines (other lines of the section as they stand).
std::vector<std::string> SectionLines(const IniFile& ini, std::string_view section);
// A section as the scratch text gathers it: "[section]" and its lines, each ending "\n".
std::string ScratchBlock(std::string_view section, const std::vector<std::string>& lines);
// The text with "\r\n" line ends, as the tool saves text files.
std::string WithCrLf(std::string_view text);

// --- Extraction ---------------------------------------------------------------------------

// The sheet name of a language: "English", "繁中", "簡中", then "Language 3" ... "Language 9".
std::string LangSheetName(int language);

struct LangExtraction {
    office::XlsxBook book;     // one sheet per language 0 .. the highest met (at least 0..2)
    std::vector<int> nextRow;  // each sheet's next row (from 1)
    std::vector<std::string> unreadable;  // "Line<n>:<line>" for lines of unreadable language
};

// Called before each line is handled (line number from 0).
using LangProgress = std::function<void(size_t n, std::string_view line)>;

// Extracts the texts of INI text (UTF-8). A key line of language L goes to sheet L (column 1
// the line up to and including "=", column 2 the text after it); a line without "." (section
// lines among them) goes whole into column 1 of every sheet, so the sheets stay aligned;
// a line whose language is unreadable is listed and written whole into every sheet. In the
// alarm-file mode the language of a line with "=" is the character before the "=" (NameL).
LangExtraction ExtractLanguages(std::string_view text, bool alarmFile,
                                const LangProgress& progress = {});
// Writes the extraction's workbook; false with `error` set.
bool SaveLangExtraction(const std::filesystem::path& file, const LangExtraction& x,
                        std::string& error);
// The report of a failed extraction: "iEr=<step>\n<line>\n\n<message>\nError at Line=> [0]=..".
std::string LangExtractionErrorText(int step, std::string_view line, std::string_view message,
                                    const std::vector<int>& nextRow, std::string_view handling);

// --- Adding a language --------------------------------------------------------------------

// The logs of the steps: progress, problems and counts, key names and sections.
struct LangLog {
    std::vector<std::string> progress;
    std::vector<std::string> problems;
    std::vector<std::string> names;
};

// The translated sheet: the one named "ARABIC" (trimmed, any case), else the last; nullptr
// for a book without sheets.
const office::XlsxSheet* TranslatedSheet(const office::XlsxBook& book);

// Step 1: the translated sheet's texts into `temp` (cleared first) as language kLangAdded, in
// the section of the last section line above them. Every used row is read, the last one too.
// Returns the number of texts written; -1 with `error` set when the book has no sheet.
int SheetToTempIni(const office::XlsxBook& book, IniFile& temp, LangLog& log, std::string& error);

// Step 2: the skeleton of `sourceText` (UTF-8) for `languages` languages: every language-0 key
// becomes `languages` empty keys (12.0= ... 12.<languages-1>=), keys of languages 1-3 are
// dropped, keys of any other language are dropped with "Write Error! UNKNOWN Lag :", other
// lines are kept. Lines end "\r\n". `counts[L]` counts the keys of language L.
struct LangSkeleton {
    std::string text;
    std::array<int, kLangCount> counts{};
};
LangSkeleton BuildLangSkeleton(std::string_view sourceText, int languages, LangLog& log);

// Step 3's texts: (section, key) -> value, in the order met; a later entry of the same key
// replaces the earlier one.
struct LangTexts {
    struct Entry {
        std::string section, key, value;
    };
    std::vector<Entry> entries;
    void set(std::string_view section, std::string_view key, std::string_view value);
    const Entry* find(std::string_view section, std::string_view key) const;
};
// The keys of INI text (UTF-8) with their values as written: a blank after the "=" and the
// line end dropped, blanks at the end of the value kept, a value in double quotes unquoted.
void ReadLangTexts(std::string_view text, LangTexts& into, LangLog& log);
// The keys of an INI file as its reader gives them.
void ReadLangTexts(const IniFile& ini, LangTexts& into, LangLog& log);
// Step 3: the target text with every key that `texts` holds set to its text; all its other
// lines (comments, blank lines, keys without a text) stay as they are. A key the target
// lacks is added at the end of its section (a section it lacks at the end). Values the INI
// reader would trim are quoted (IniQuoteValue). Lines end "\r\n". `copied` = keys written.
std::string FillLangTarget(std::string_view targetText, const LangTexts& texts, int& copied);

// Why `target` must not be written over from `source`: it is the same file (after links are
// resolved). Empty when it may.
std::string LangTargetRefusal(const std::filesystem::path& source,
                              const std::filesystem::path& target);

// The three steps over files, in memory until the target is written (once, atomically): the
// translated workbook, the source INI, the target; `temp` (optional) keeps step 1's INI.
struct AddLanguageJob {
    std::filesystem::path workbook;
    std::filesystem::path source;
    std::filesystem::path target;
    std::filesystem::path temp;
    int languages = kLangSkeletonDefault;
};
struct AddLanguageResult {
    int rows = 0;          // used rows of the translated sheet
    int translations = 0;  // texts taken from it
    LangSkeleton skeleton;
    int sourceTexts = 0;  // keys copied from the source
};
bool AddLanguage(const AddLanguageJob& job, AddLanguageResult& result, LangLog& log,
                 std::string& error);

// The largest INI file the tool reads (office::ReadWholeFile's bound).
inline constexpr size_t kLangMaxIniBytes = size_t{64} << 20;

}  // namespace orva
