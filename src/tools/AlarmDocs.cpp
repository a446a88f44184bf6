// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/AlarmDocs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace orva {

namespace {

constexpr std::array<const char*, 3> kCauseKeys{"Reason", "Check", "Handle"};
// Row 1 of a cause table is its header. Rows 2..27 map to letters 'A' + row - 2, so A..Z.
constexpr int kMaxCauseRow = 27;  // row 27 is cause Z

// Every byte up to 0x20 (space, tab, CR, LF and other controls) counts, and so does DEL. Bytes of
// 0x80 and above, as in UTF-8, are kept.
bool IsBlankOrControl(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

// A cell's text without leading and trailing blanks and control characters; a line break
// inside it becomes a blank (a value of the INI file is one line).
std::string CellText(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    std::string t(s);
    // After trimming, each inner break or tab becomes one blank, so "a\r\nb" becomes "a  b".
    for (char& c : t)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return t;
}

// Table t (1-based), row r (1-based), column c (1-based), when the document has it.
std::optional<std::string> Cell(const AlarmDocInput& d, size_t t, size_t r, size_t c) {
    // A missing table, row or column gives nullopt, which callers treat as "no cell" and not as
    // empty text.
    if (t < 1 || t > d.doc.tables.size()) return std::nullopt;
    const office::TableText& table = d.doc.tables[t - 1];
    if (r < 1 || r > table.size()) return std::nullopt;
    const auto& row = table[r - 1];
    if (c < 1 || c > row.size()) return std::nullopt;
    return CellText(row[c - 1]);
}

size_t Rows(const AlarmDocInput& d, size_t t) {
    // A table the document does not have counts as 0 rows.
    return t >= 1 && t <= d.doc.tables.size() ? d.doc.tables[t - 1].size() : 0;
}

class Writer {
  public:
    Writer(IniFile& ini, std::vector<std::string>& log) : ini_(ini), log_(log) {}
    // Writes key + lang from column `col` of the cell, when the document has that cell.
    void put(const AlarmDocInput& d, const std::string& section, const std::string& key, size_t t,
             size_t r, size_t col) {
        // A missing cell writes and logs nothing, so a value already in the INI file stays. With
        // language "1", key "Name" is written as "Name1".
        const auto text = Cell(d, t, r, col);
        if (!text) return;
        ini_.writeString(section, key + d.lang, *text);
        log_.push_back(section + " " + key + d.lang + "=" + *text);
    }

  private:
    IniFile& ini_;
    std::vector<std::string>& log_;
};

// A text as an SQL string literal.
std::string SqlText(std::string_view s) {
    std::string q = "'";
    for (char c : s) {
        // A single quote is doubled, so it's becomes 'it''s'.
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

// The single-language loader's log of one alarm table: its statements for Alarm_Info.db.
void LogTableStatements(const AlarmDocInput& d, bool f1, size_t t, size_t lastRow,
                        std::vector<std::string>& log) {
    const std::string& l = d.lang;
    // In Format1, code, name and content come from row t of index table 1; otherwise they come
    // from row 1 of table t. A missing code is written as "-1". Cause columns are added only for
    // rows within both lastRow and the table's own row count.
    const std::string code = (f1 ? Cell(d, 1, t, 1) : Cell(d, t, 1, 1)).value_or("-1");
    const std::string name = (f1 ? Cell(d, 1, t, 2) : Cell(d, t, 1, 2)).value_or("");
    const std::string content = (f1 ? Cell(d, 1, t, 3) : Cell(d, t, 1, 3)).value_or("");
    std::string update = "UPDATE Alarm_Info.db set Name" + l + "=" + SqlText(name) + ", Content" +
                         l + "=" + SqlText(content) + " ";
    std::string columns = "Code, Name" + l + ", Content" + l;
    std::string values = SqlText(code) + ", " + SqlText(name) + ", " + SqlText(content);
    for (size_t k = 2; k <= std::min(lastRow, Rows(d, t)); ++k) {
        const std::string x(1, static_cast<char>('A' + k - 2));
        for (size_t c = 0; c < kCauseKeys.size(); ++c) {
            const std::string column = kCauseKeys[c] + x + l;
            const std::string text = SqlText(Cell(d, t, k, c + 1).value_or(""));
            update += " ," + column + "=" + text;
            columns += ", " + column;
            values += ", " + text;
        }
    }
    log.push_back(update + " where code=" + SqlText(code));
    log.push_back("insert into Alarm_Info.db (" + columns + ") values(" + values + ")");
}

}  // namespace

void FillAlarmTexts(IniFile& ini, const std::vector<AlarmDocInput>& docs, AlarmDocLayout layout,
                    std::vector<std::string>& log, bool tableStatements) {
    Writer w(ini, log);
    // In Format1, table 1 is the index, and cause table t pairs with index row t. Otherwise every
    // table is a cause table whose row 1 holds code, name and content.
    const bool f1 = layout == AlarmDocLayout::Format1;
    size_t maxTables = 0;
    for (const AlarmDocInput& d : docs) maxTables = std::max(maxTables, d.doc.tables.size());

    // Format1: names and contents from the index table.
    if (f1) {
        size_t indexRows = 0;
        // The index rows run to the longest index table among the documents; a shorter document
        // simply has no cell there.
        for (const AlarmDocInput& d : docs) indexRows = std::max(indexRows, Rows(d, 1));
        for (const char* key : {"Name", "Content"}) {
            const size_t col = std::string_view(key) == "Name" ? 2 : 3;
            for (size_t r = 2; r <= indexRows; ++r)
                for (const AlarmDocInput& d : docs)
                    if (const auto code = Cell(d, 1, r, 1)) w.put(d, "ALE" + *code, key, 1, r, col);
        }
    }

    // The cause tables.
    for (size_t t = f1 ? 2 : 1; t <= maxTables; ++t) {
        size_t causeRows = 0;
        for (const AlarmDocInput& d : docs) causeRows = std::max(causeRows, Rows(d, t));
        std::vector<std::optional<std::string>> sections;  // per document; none: no table t
        for (const AlarmDocInput& d : docs) {
            if (t > d.doc.tables.size()) {
                // A document without table t gets an empty entry, so sections stays aligned by
                // index with docs.
                sections.emplace_back();
                continue;
            }
            std::string code = "-1";
            if (const auto c = f1 ? Cell(d, 1, t, 1) : Cell(d, t, 1, 1)) code = *c;
            const std::string section = "ALE" + code;
            // The header block for a table is logged once, from the first document only.
            if (tableStatements && &d == &docs.front()) {
                log.push_back("=================ALE TABLE" + std::to_string(t) + "=============");
                log.push_back("code=" + code);
                log.push_back("name=" + (f1 ? Cell(d, 1, t, 2) : Cell(d, t, 1, 2)).value_or(""));
                log.push_back("content=" + (f1 ? Cell(d, 1, t, 3) : Cell(d, t, 1, 3)).value_or(""));
            }
            log.push_back("table " + std::to_string(t) + ": " + section + " (language " + d.lang +
                          ")");
            if (!f1) {
                w.put(d, section, "Name", t, 1, 2);
                w.put(d, section, "Content", t, 1, 3);
            }
            sections.emplace_back(section);
        }
        // For example, causeRows 30 gives lastRow 27; rows 28..30 are dropped and a log line says
        // so.
        const size_t lastRow = std::min<size_t>(causeRows, kMaxCauseRow);
        if (causeRows > lastRow)
            log.push_back("table " + std::to_string(t) + ": rows after cause Z are left out");
        // The loops run by column, then row, then document, so each key is written for every
        // language before the next key.
        for (size_t c = 0; c < kCauseKeys.size(); ++c)
            for (size_t k = 2; k <= lastRow; ++k)
                for (size_t i = 0; i < docs.size(); ++i) {
                    if (!sections[i] || k > Rows(docs[i], t)) continue;
                    const std::string key =
                        kCauseKeys[c] + std::string(1, static_cast<char>('A' + k - 2));
                    w.put(docs[i], *sections[i], key, t, k, c + 1);
                }
        if (tableStatements && !docs.empty() && sections.front())
            LogTableStatements(docs.front(), f1, t, lastRow, log);
    }
}

bool LoadAlarmDocuments(const std::vector<AlarmDocFile>& files, AlarmDocLayout layout,
                        const std::filesystem::path& iniFile, std::vector<std::string>& log,
                        std::string& error, bool tableStatements) {
    std::vector<AlarmDocInput> docs;
    for (const AlarmDocFile& f : files) {
        // The language must be one or two digits; it becomes the suffix of every key written from
        // that file.
        if (f.lang.empty() || f.lang.size() > 2 ||
            !std::all_of(f.lang.begin(), f.lang.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            error = "The language of " + f.file.string() +
                    " must be a number (0 English, 1 "
                    "Traditional Chinese, 2 Simplified Chinese).";
            return false;
        }
        AlarmDocInput d;
        d.lang = f.lang;
        std::string why;
        if (!office::ReadDocxFile(f.file, d.doc, why)) {
            error = "Read Parameter Value From Word File Failed!\n" + f.file.string() + ": " + why;
            return false;
        }
        docs.push_back(std::move(d));
    }
    // Every document is read before the INI file is opened, so a failed read leaves it untouched.
    // Keys not filled keep their loaded values, and the file is saved only after all texts are
    // filled.
    IniFile ini(iniFile);
    if (!ini.load(&error)) return false;
    FillAlarmTexts(ini, docs, layout, log, tableStatements);
    return ini.save(&error);
}

}  // namespace orva
