// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/LangTool.h"

#include <algorithm>

#include "office/Zip.h"

namespace orva {

namespace {

// Caption keys are tested for this mark before the plain "." test, so "bbOK.Cap.1" gives name
// "bbOK" and language "1", not language "Cap.1".
constexpr std::string_view kCaptionMark = ".Cap.";
constexpr const char* kCrLf = "\r\n";

// Returns a view into `s` without its leading and trailing blanks; empty or all-blank input gives
// an empty view.
std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Where a line of the extraction goes.
enum class Route { AllSheets, OneSheet, Unreadable };

// Sets `language` only for the one-sheet and unreadable routes. ExtractLanguages calls this twice
// per line, once to size the book and once to write, so both passes route alike.
Route RouteOf(std::string_view line, bool alarmFile, int& language) {
    const LangLine l = ClassifyLangLine(line);
    if (alarmFile && l.hasEquals) {
        const std::string_view keyText = l.keyText;
        // keyText ends with the "=", which is cut before trimming: "Alarm12 =x" gives key
        // "Alarm12" and language LangNumber("2"), so 2. An empty key gives -1 and an unreadable
        // line.
        const std::string_view key = Trim(keyText.substr(0, keyText.size() - 1));
        language = key.empty() ? -1 : LangNumber(key.substr(key.size() - 1));
        return language >= 0 ? Route::OneSheet : Route::Unreadable;
    }
    // The "." is sought in the whole line, value included. "a=b" goes to every sheet, while
    // "a=b.c" is an Other line that reaches the next step with language -1 and is routed as
    // unreadable. Alarm-mode lines without "=" also land here.
    if (l.kind == LangLineKind::Section || line.find('.') == std::string_view::npos)
        return Route::AllSheets;
    language = l.kind == LangLineKind::Other ? -1 : LangNumber(l.language);
    return language >= 0 ? Route::OneSheet : Route::Unreadable;
}

// Line ends inside a translated cell would split the INI line: they become spaces.
std::string OneLine(std::string text, bool& changed) {
    changed = false;
    for (char& c : text)
        if (c == '\r' || c == '\n') {
            c = ' ';
            changed = true;
        }
    return text;
}

}  // namespace

// The section test works on the trimmed line. The name lies between the "[" and the first "]", or
// runs to the end without one, so both "[Main]" and "[Main" give "Main".
LangLine ClassifyLangLine(std::string_view line) {
    LangLine l;
    const std::string_view t = Trim(line);
    if (!t.empty() && t.front() == '[') {
        l.kind = LangLineKind::Section;
        const size_t close = t.find(']');
        l.name =
            std::string(Trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
        return l;
    }
    // The "=" is sought in the untrimmed line, so keyText keeps leading blanks. A line without "="
    // stays Other with hasEquals false.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return l;
    l.hasEquals = true;
    l.keyText = std::string(line.substr(0, eq + 1));
    l.value = std::string(line.substr(eq + 1));
    const std::string_view key = line.substr(0, eq);
    // Only the key part is searched, so a "." in the value never makes a key. "12.1=Hi" is Text
    // with name "12" and language "1"; "a.b.c=x" is Text with language "b.c", which LangNumber
    // rejects.
    if (const size_t cap = key.find(kCaptionMark); cap != std::string_view::npos) {
        l.kind = LangLineKind::Caption;
        l.name = std::string(Trim(key.substr(0, cap)));
        l.language = std::string(Trim(key.substr(cap + kCaptionMark.size())));
    } else if (const size_t dot = key.find('.'); dot != std::string_view::npos) {
        l.kind = LangLineKind::Text;
        l.name = std::string(Trim(key.substr(0, dot)));
        l.language = std::string(Trim(key.substr(dot + 1)));
    }
    return l;
}

// Exactly one ASCII digit counts: "7" gives 7, while "", "10" and " 7" give -1.
int LangNumber(std::string_view language) {
    return language.size() == 1 && language[0] >= '0' && language[0] <= '9' ? language[0] - '0'
                                                                            : -1;
}

// Splits on "\n" and drops one "\r" before it. A final "\n" adds no empty line: "a\r\nb\n" gives
// {"a", "b"}, "a\n\n" gives {"a", ""}, and empty text gives no lines.
std::vector<std::string> SplitLangLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        pos = end + 1;
    }
    return lines;
}

std::vector<std::string> SectionLines(const IniFile& ini, std::string_view section) {
    std::vector<std::string> out;
    for (const std::string& key : ini.keys(section))
        out.push_back(key + "=" + ini.readString(section, key, ""));
    return out;
}

std::string ScratchBlock(std::string_view section, const std::vector<std::string>& lines) {
    std::string out = "[" + std::string(section) + "]\n";
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// A "\r" goes only before a "\n" not already preceded by one, so existing pairs are not doubled:
// "a\nb\r\n" becomes "a\r\nb\r\n".
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string LangSheetName(int language) {
    switch (language) {
        case 0:
            return "English";
        case 1:
            return "繁中";
        case 2:
            return "簡中";
        default:
            return "Language " + std::to_string(language);
    }
}

// Two passes over the same lines: the first finds the highest one-sheet language to size the book,
// and the second writes. A single "5.7=x" line makes eight sheets.
LangExtraction ExtractLanguages(std::string_view text, bool alarmFile,
                                const LangProgress& progress) {
    const std::vector<std::string> lines = SplitLangLines(text);
    // One sheet per language met, at least the three of the program.
    int sheets = 3;
    for (const std::string& line : lines) {
        int language = -1;
        if (RouteOf(line, alarmFile, language) == Route::OneSheet)
            sheets = std::max(sheets, language + 1);
    }
    LangExtraction x;
    x.nextRow.assign(static_cast<size_t>(sheets), 1);
    for (int i = 0; i < sheets; ++i) {
        office::XlsxSheet s;
        s.name = LangSheetName(i);
        s.columnWidths = {20, 60};
        x.book.sheets.push_back(std::move(s));
    }
    // Writes the line into column 1 of every sheet at that sheet's own next row and advances every
    // row; an empty line leaves its cells unset but still takes a row. One-sheet lines advance
    // only their own sheet, so row numbers of different sheets can differ.
    auto toAll = [&x](const std::string& line) {
        for (size_t i = 0; i < x.book.sheets.size(); ++i) {
            if (!line.empty()) x.book.sheets[i].set(x.nextRow[i], 1, line);
            ++x.nextRow[i];
        }
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (progress) progress(n, line);
        int language = -1;
        switch (RouteOf(line, alarmFile, language)) {
            case Route::AllSheets:
                toAll(line);
                break;
            case Route::Unreadable:
                // The number is the 0-based index, the same one given to `progress`.
                x.unreadable.push_back("Line" + std::to_string(n) + ":" + line);
                toAll(line);
                break;
            case Route::OneSheet: {
                // The first pass sized the book from these same routes, so `language` is below the
                // sheet count. `eq` is never npos because both one-sheet routes need an "=".
                // "12.1=Hi" puts "12.1=" in column 1 and "Hi" in column 2 of sheet 1; an empty
                // value leaves column 2 unset.
                const auto i = static_cast<size_t>(language);
                const size_t eq = line.find('=');
                office::XlsxSheet& s = x.book.sheets[i];
                s.set(x.nextRow[i], 1, line.substr(0, eq + 1));
                if (eq + 1 < line.size()) s.set(x.nextRow[i], 2, line.substr(eq + 1));
                ++x.nextRow[i];
                break;
            }
        }
    }
    return x;
}

// Only the workbook is written; the row counters and the unreadable list are not.
bool SaveLangExtraction(const std::filesystem::path& file, const LangExtraction& x,
                        std::string& error) {
    return office::WriteXlsx(file, x.book, error);
}

std::string LangExtractionErrorText(int step, std::string_view line, std::string_view message,
                                    const std::vector<int>& nextRow, std::string_view handling) {
    std::string s = "iEr=" + std::to_string(step) + "\n" + std::string(line) + "\n\n" +
                    std::string(message) + "\nError at Line=> ";
    for (size_t i = 0; i < nextRow.size(); ++i)
        s += (i ? ", [" : "[") + std::to_string(i) + "]=" + std::to_string(nextRow[i]);
    return s + "\n" + std::string(handling);
}

const office::XlsxSheet* TranslatedSheet(const office::XlsxBook& book) {
    for (const office::XlsxSheet& s : book.sheets) {
        std::string name(Trim(s.name));
        // Only ASCII letters are upper-cased, so " arabic" also matches.
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (name == "ARABIC") return &s;
    }
    return book.sheets.empty() ? nullptr : &book.sheets.back();
}

// The language in the sheet's key is discarded and replaced by kLangAdded. Under "[Main]", a row
// "12.1=" with "Hola" in column 2 becomes key "12.3" of section "Main" in `temp`.
int SheetToTempIni(const office::XlsxBook& book, IniFile& temp, LangLog& log, std::string& error) {
    temp.clear();
    const office::XlsxSheet* sheet = TranslatedSheet(book);
    if (!sheet) {
        error = "The workbook has no sheet.";
        return -1;
    }
    const int rows = sheet->lastRow();
    log.progress.push_back("Row Count=" + std::to_string(rows));
    const std::string suffix = std::to_string(kLangAdded);
    std::string section;
    int written = 0;
    for (int r = 1; r <= rows; ++r) {
        const std::string text = sheet->text(r, 1);
        const LangLine l = ClassifyLangLine(text);
        if (l.kind == LangLineKind::Section) {
            section = l.name;
        } else if (!l.hasEquals) {
            if (!Trim(text).empty()) log.progress.push_back(text);
        } else if (l.kind == LangLineKind::Other) {
            log.problems.push_back("Row" + std::to_string(r) + " has no language key: " + text);
        } else if (section.empty()) {
            log.problems.push_back("Row" + std::to_string(r) +
                                   " stands before any section: " + text);
        } else {
            const std::string key = l.kind == LangLineKind::Caption
                                        ? l.name + std::string(kCaptionMark) + suffix
                                        : l.name + "." + suffix;
            bool changed = false;
            temp.writeString(section, key, OneLine(sheet->text(r, 2), changed));
            if (changed)
                log.problems.push_back("Row" + std::to_string(r) +
                                       ": line ends in the text became spaces");
            // Counts rows, so two rows with the same key count twice.
            ++written;
        }
    }
    log.progress.push_back("==== End  ====");
    return written;
}

// Only language-0 keys produce slots. With `languages` 4, "12.0=Hello" becomes "12.0=", "12.1=",
// "12.2=" and "12.3=", and its base "12." is logged in `names`.
LangSkeleton BuildLangSkeleton(std::string_view sourceText, int languages, LangLog& log) {
    LangSkeleton sk;
    auto copy = [&sk](const std::string& line) { sk.text += line + kCrLf; };
    for (const std::string& line : SplitLangLines(sourceText)) {
        const LangLine l = ClassifyLangLine(line);
        if (l.kind == LangLineKind::Section) {
            copy(line);
            log.progress.push_back("Get Section  Name OK=> " + line);
            continue;
        }
        if (!l.hasEquals) {
            copy(line);
            log.problems.push_back("Command==>" + line);
            continue;
        }
        if (l.kind == LangLineKind::Other && line.find('.') != std::string::npos) {
            copy(line);  // the "." stands after the "=": no language key
            log.problems.push_back("Get Lag NULL :" + line);
            continue;
        }
        // A key line with no "." anywhere is Other too: it gets -1 and is dropped below with the
        // UNKNOWN message. LangNumber never exceeds 9, so the index stays within the kLangCount
        // counters.
        const int language = l.kind == LangLineKind::Other ? -1 : LangNumber(l.language);
        if (language >= 0) ++sk.counts[static_cast<size_t>(language)];
        if (language == 0) {
            const std::string base =
                l.kind == LangLineKind::Caption ? l.name + std::string(kCaptionMark) : l.name + ".";
            log.names.push_back(base);
            for (int j = 0; j < languages; ++j) sk.text += base + std::to_string(j) + "=" + kCrLf;
        } else if (language < 1 || language > kLangAdded) {
            log.problems.push_back("Write Error! UNKNOWN Lag :" + line);
        }
    }
    for (size_t i = 0; i < sk.counts.size(); ++i)
        log.problems.push_back("iCount[" + std::to_string(i) + "]=" + std::to_string(sk.counts[i]));
    return sk;
}

// Section and key compare without ASCII case, so "[main] 12.0" replaces "[Main] 12.0". The entry
// keeps its first spelling and place, and only its value changes.
void LangTexts::set(std::string_view section, std::string_view key, std::string_view value) {
    for (Entry& e : entries)
        if (EqualNoCaseAscii(e.section, section) && EqualNoCaseAscii(e.key, key)) {
            e.value.assign(value);
            return;
        }
    entries.push_back({std::string(section), std::string(key), std::string(value)});
}

// The pointer is into `entries` and stops being valid once set appends.
const LangTexts::Entry* LangTexts::find(std::string_view section, std::string_view key) const {
    for (const Entry& e : entries)
        if (EqualNoCaseAscii(e.section, section) && EqualNoCaseAscii(e.key, key)) return &e;
    return nullptr;
}

// Skips blank lines, ";" and "#" lines, and keys before the first header. For "12.0 =  Hi  " the
// key is "12.0" and the value "Hi  ".
void ReadLangTexts(std::string_view text, LangTexts& into, LangLog& log) {
    std::string section;
    bool inSection = false;
    for (const std::string& line : SplitLangLines(text)) {
        const std::string_view t = Trim(line);
        if (t.empty() || t.front() == ';' || t.front() == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            section = std::string(Trim(t.substr(1, t.size() - 2)));
            inSection = true;
            log.names.push_back(section);
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        const std::string_view key = Trim(std::string_view(line).substr(0, eq));
        std::string_view value = std::string_view(line).substr(eq + 1);
        // An all-blank value makes find_first_not_of return npos; the min clamps it to the size,
        // leaving the value empty.
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        const std::string_view trimmed = Trim(value);
        // The quote test looks at the trimmed value, but unquoting gets the value with its
        // trailing blanks.
        if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"')
            value = IniUnquoteValue(value);
        log.progress.push_back(std::string(key));
        into.set(section, key, value);
    }
}

// Entries read here replace those of the same section and key already in `into`, so the order of
// the two reads decides which value wins.
void ReadLangTexts(const IniFile& ini, LangTexts& into, LangLog& log) {
    for (const std::string& section : ini.sections()) {
        log.names.push_back(section);
        for (const std::string& key : ini.keys(section)) {
            log.progress.push_back(key);
            into.set(section, key, ini.readString(section, key, ""));
        }
    }
}

std::string FillLangTarget(std::string_view targetText, const LangTexts& texts, int& copied) {
    copied = 0;
    std::vector<std::string> lines = SplitLangLines(targetText);  // a blank last line kept
    std::vector<bool> used(texts.entries.size(), false);
    // Each section's name and the index after its last non-blank line.
    std::vector<std::pair<std::string, size_t>> ends;
    std::string section;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const std::string_view t = Trim(line);
        if (t.empty()) continue;
        if (t.front() == '[' && t.back() == ']') {
            section = std::string(Trim(t.substr(1, t.size() - 2)));
            inSection = true;
            ends.emplace_back(section, i + 1);
            continue;
        }
        // Comment lines extend the section because this runs before the comment test; blank lines
        // do not. Added keys therefore go before trailing blanks: for "[A]", "x=1", "", "[B]", A
        // ends at index 2.
        if (inSection) ends.back().second = i + 1;
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos || t.front() == ';' || t.front() == '#') continue;
        const std::string key(Trim(std::string_view(line).substr(0, eq)));
        // The lookup uses the current header's name, so a header that appears twice gets its
        // values in both places.
        if (const LangTexts::Entry* e = texts.find(section, key)) {
            line = line.substr(0, eq + 1) + IniQuoteValue(e->value);
            // The index is the entry's distance from the start of the const `entries`.
            used[static_cast<size_t>(e - texts.entries.data())] = true;
            ++copied;
        }
    }
    // Keys the target lacks: at the end of their section, in the order met.
    std::vector<std::vector<std::string>> added(ends.size());
    std::vector<std::string> newSections;
    std::vector<std::vector<std::string>> newLines;
    // Unused entries count in `copied` too. An entry whose section the target has (ASCII case
    // ignored) joins the first such section; otherwise it goes to a new section, created in the
    // order first met.
    for (size_t k = 0; k < texts.entries.size(); ++k) {
        if (used[k]) continue;
        const LangTexts::Entry& e = texts.entries[k];
        const std::string line = e.key + "=" + IniQuoteValue(e.value);
        ++copied;
        auto at = std::find_if(ends.begin(), ends.end(),
                               [&](const auto& s) { return EqualNoCaseAscii(s.first, e.section); });
        if (at != ends.end()) {
            added[static_cast<size_t>(at - ends.begin())].push_back(line);
            continue;
        }
        auto n = std::find_if(newSections.begin(), newSections.end(),
                              [&](const std::string& s) { return EqualNoCaseAscii(s, e.section); });
        if (n == newSections.end()) {
            newSections.push_back(e.section);
            newLines.emplace_back();
            n = newSections.end() - 1;
        }
        newLines[static_cast<size_t>(n - newSections.begin())].push_back(line);
    }
    std::string out;
    size_t next = 0;
    // Section ends increase in line order and `next` only moves forward, so each line is written
    // once.
    auto upTo = [&](size_t end) {
        for (; next < end; ++next) out += lines[next] + kCrLf;
    };
    for (size_t s = 0; s < ends.size(); ++s) {
        upTo(ends[s].second);
        for (const std::string& l : added[s]) out += l + kCrLf;
    }
    upTo(lines.size());
    for (size_t s = 0; s < newSections.size(); ++s) {
        out += "[" + newSections[s] + "]" + kCrLf;
        for (const std::string& l : newLines[s]) out += l + kCrLf;
    }
    return out;
}

std::string LangTargetRefusal(const std::filesystem::path& source,
                              const std::filesystem::path& target) {
    std::error_code ec;
    // An existing target is compared by file identity, so a link to the source counts as the
    // source; a target not yet present is compared by normalised path. Errors go to `ec` instead
    // of throwing.
    const bool same = std::filesystem::exists(target, ec)
                          ? std::filesystem::equivalent(source, target, ec)
                          : std::filesystem::weakly_canonical(source, ec) ==
                                std::filesystem::weakly_canonical(target, ec);
    if (!same) return {};
    return "The target " + target.string() +
           " is the source file itself: writing it would empty every text. Choose another "
           "target file.";
}

bool AddLanguage(const AddLanguageJob& job, AddLanguageResult& result, LangLog& log,
                 std::string& error) {
    // Allows 4..10 languages, so the skeleton always has a slot for the added language.
    if (job.languages <= kLangAdded || job.languages > kLangCount) {
        error = "The number of languages must be " + std::to_string(kLangAdded + 1) + ".." +
                std::to_string(kLangCount) + ".";
        return false;
    }
    if (std::string why = LangTargetRefusal(job.source, job.target); !why.empty()) {
        error = why;
        return false;
    }
    office::XlsxBook book;
    if (!office::ReadXlsxFile(job.workbook, book, error)) return false;
    IniFile temp(job.temp);
    result.translations = SheetToTempIni(book, temp, log, error);
    if (result.translations < 0) return false;
    // The sheet exists here because SheetToTempIni returns -1 without one.
    result.rows = TranslatedSheet(book)->lastRow();

    std::string bytes;
    if (!office::ReadWholeFile(job.source, kLangMaxIniBytes, bytes, error)) return false;
    const std::string sourceText = IniBytesToUtf8(bytes);
    result.skeleton = BuildLangSkeleton(sourceText, job.languages, log);

    LangTexts texts;
    // Source texts go in first, then the temporary INI's, whose values win on equal keys.
    // sourceTexts is taken between the two reads.
    ReadLangTexts(sourceText, texts, log);
    result.sourceTexts = static_cast<int>(texts.entries.size());
    ReadLangTexts(temp, texts, log);
    int copied = 0;
    // The skeleton, not the source, is filled, so its empty slots receive the gathered texts.
    const std::string target = FillLangTarget(result.skeleton.text, texts, copied);
    // `temp` is saved only when a path was given, and before the target, so a failed save leaves
    // the target unwritten.
    if (!job.temp.empty() && !temp.save(&error)) return false;
    return WriteFileAtomically(job.target, target, &error);
}

}  // namespace orva
