// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaDocs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/DriveIdentity.h"
#include "base/IniFile.h"
#include "base/Texts.h"
#include "office/Docx.h"
#include "office/Xlsx.h"
#include "params/ParaListLogic.h"
#include "params/Parathread.h"

namespace orva {

namespace {

constexpr const char* kCrLf = "\r\n";
// Written at column 9 of row 1 on the spreadsheet's header sheet and into the last cell of the
// document's header title row; the text document writes its own wording ("this area") instead.
constexpr const char* kHeaderSheetNote =
    "This is the Header Information of this file, Don't change this sheet!";
// Excel's colour 36 of the standard palette (light yellow), behind the field titles.
constexpr int32_t kTitleFill = 0xFFFF99;
constexpr const char* kWordTitleShade = "E0E0E0";
// Rows of the header lines below the first one.
constexpr int kLine2Offset = 8;
constexpr int kLine3Offset = 16;

// Trims both ends. The cast to unsigned char keeps std::isspace defined for bytes above 127.
std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Upper-cases byte by byte with std::toupper. Used for extension and title comparisons, so ".Xlsx"
// and "Header information" still match.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// "%<width>s": right-aligned, never cut.
std::string RightAlign(const std::string& s, size_t width) {
    // For example, "42" at width 5 gives "   42". A string as long as or longer than `width` is
    // returned whole.
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string HeaderInfoText() {
    return ParaListText(190, "Header Information");
}

// "ORVA-A Parameter", "ORVA-B Parameter" or `other`.
std::string SeriesTitle(int32_t deviceId, const char* other) {
    if (deviceId == kIdentityOrvaA) return "ORVA-A Parameter";
    if (deviceId == kIdentityOrvaB) return "ORVA-B Parameter";
    return other;
}

int32_t DeviceIdOf(const PARA_CLASS& set) {
    return set.DevInf.identityCode();
}

// The cell of group k's count in header line 3, relative to the line's row (0) and column 1.
void GroupCountCell(int k, int& rowOffset, int& col) {
    // Worked cells: k = 0, 1, 2 give row 0 and columns 3, 5, 7 (columns 1 and 2 hold the visible
    // and hidden counts). k = 3 gives row 1, column 1, and k = 4 gives row 1, column 3. So each
    // further row holds four counts, in columns 1, 3, 5 and 7.
    rowOffset = (k + 1) / 4;
    col = (2 * k + 3) % 8;
}

// Used in error texts. The trailing "" covers a value outside the three enumerators.
const char* KindName(ParaDocKind kind) {
    switch (kind) {
        case ParaDocKind::Word:
            return "Word";
        case ParaDocKind::Excel:
            return "Excel";
        case ParaDocKind::Text:
            return "Text";
    }
    return "";
}

// "P<g> - <nn>": the group digits after "P", the number digits after "-" (blanks allowed
// around the "-"). `len` = characters used.
bool ParseCode(std::string_view s, int& g, int& no, size_t& len) {
    // Examples: "P3-012" gives g = 3, no = 12, len = 6. "p12 - 5" gives g = 12, no = 5, len = 7.
    // "P123-4" fails, because the group stops after two digits and '3' is neither blank nor '-'.
    // "P1-2345" fails, because the fourth number digit is not whitespace.
    size_t i = 0;
    if (s.empty() || (s[0] != 'P' && s[0] != 'p')) return false;
    ++i;
    // Reads at most `maxDigits` digits from the shared index `i`. It reports false when not even
    // one digit is found.
    auto digits = [&](int& out, size_t maxDigits) {
        const size_t start = i;
        long v = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) &&
               i - start < maxDigits)
            v = v * 10 + (s[i++] - '0');
        out = static_cast<int>(v);
        return i > start;
    };
    if (!digits(g, 2)) return false;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '-') return false;
    ++i;
    while (i < s.size() && s[i] == ' ') ++i;
    if (!digits(no, 3)) return false;
    // A code must end the text or be followed by whitespace, so "P1-2x" is not taken as P1-02.
    if (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) return false;
    // `len` includes any blanks around the '-', which TextValueField relies on to skip past the
    // code.
    len = i;
    return true;
}

// First tries a plain base-10 integer that must use the whole trimmed text, with no range error.
// Otherwise it takes a floating value, rounded half away from zero and limited to the int32
// magnitude. For example, "26464.0" gives 26464 and "2.5" gives 3. Empty or blank text gives
// nullopt.
std::optional<long long> ToInt(std::string_view text) {
    const std::string s(TrimSpace(text));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll only sets errno on failure, so it is cleared first to tell a range error from a
    // leftover value.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == 0 && *end == '\0') return v;
    // A spreadsheet may hold a whole number as "26464.0".
    const double d = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(d) || std::fabs(d) > 2147483647.0) return std::nullopt;
    return static_cast<long long>(std::llround(d));
}

// A version field of a first-format file: a number with decimals times 1000.
std::optional<int32_t> VersionTimes1000(std::string_view text) {
    const std::string s(TrimSpace(text));
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // An empty string parses to 0 with `end` at its terminator, so the explicit empty check is
    // what refuses it.
    if (s.empty() || *end != '\0' || !std::isfinite(d) || std::fabs(d) > 1e6) return std::nullopt;
    return static_cast<int32_t>(std::lround(d * 1000));
}

// Picks the message by comparing with kDocFormat: a newer format asks for newer software, anything
// else is just unsupported. It returns false so callers can return its result directly.
bool Unsupported(int32_t version, std::string& error) {
    if (version > kDocFormat)
        error =
            "Don't support this version of the parameter file format!\nMaybe update new "
            "software can improve it! ";
    else
        error = "Don't support this version of file format!";
    return false;
}

// The header of a grid (spreadsheet sheet or document table): line 1 in row `r1`, line 2 in
// r1 + 8, line 3 in r1 + 16. `p000` gives the value and default fields of P0-00 for the
// first format.
bool HeaderFromGrid(const std::function<std::string(int row, int col)>& cell, int r1,
                    const std::function<bool(std::string&, std::string&)>& p000, ParaDocHeader& h,
                    std::string& error) {
    auto num = [&](int row, int col, int32_t& out) {
        const auto v = ToInt(cell(row, col));
        if (!v) return false;
        out = static_cast<int32_t>(*v);
        return true;
    };
    if (!num(r1, 1, h.fileCode) || !num(r1, 2, h.formatVersion)) return false;
    if (h.formatVersion == kDocFormatOld) {
        std::string value, def;
        if (!num(r1, 3, h.deviceId) || !num(r1, 4, h.machine) ||
            !num(r1 + kLine3Offset, 1, h.visible) || !num(r1 + kLine3Offset, 2, h.hidden) ||
            !p000(value, def))
            return false;
        const auto pv = VersionTimes1000(value), cv = VersionTimes1000(def);
        if (!pv || !cv) return false;
        h.paraVer = *pv;
        h.cfgVer = *cv;
        return true;
    }
    if (h.formatVersion != kDocFormat) return Unsupported(h.formatVersion, error);
    return num(r1, 3, h.mainFlag) && num(r1, 4, h.deviceId) && num(r1, 5, h.machine) &&
           num(r1 + kLine2Offset, 3, h.cfgVer) && num(r1 + kLine2Offset, 4, h.paraVer) &&
           num(r1 + kLine3Offset, 1, h.visible) && num(r1 + kLine3Offset, 2, h.hidden);
}

// --- Text ------------------------------------------------------------------------------------

std::vector<std::string_view> SplitLines(std::string_view bytes) {
    // Splits on LF and drops one trailing CR per line. Because the loop runs while start <= size,
    // text ending in a newline yields a final empty line and empty input yields one empty line.
    // For example, "a\r\nb\n" gives "a", "b", "".
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view l = bytes.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        start = end + 1;
    }
    return lines;
}

// Empty fields are dropped, so "1, ,2" gives {"1","2"}. This also removes the empty field after
// the trailing ", " that HeaderLineText writes. Indices therefore count only non-empty values.
std::vector<std::string> CommaValues(std::string_view line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(',', start);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view v = TrimSpace(line.substr(start, end - start));
        if (!v.empty()) out.emplace_back(v);
        start = end + 1;
    }
    return out;
}

// The value field of a text parameter line (trimmed, starting with its code of `len`
// characters): after the code, one blank, the code text in six characters and one blank.
std::string TextValueField(std::string_view trimmed, size_t len) {
    // Skipping len + 7 passes the blank after the code and the six-character code-text field.
    // TrimSpace then removes the blank and the right-alignment padding before the value. For
    // example, "P0-01 xxxxxx    123 ..." gives "123". A line too short to reach the value gives
    // "".
    if (trimmed.size() <= len + 7) return {};
    std::string_view rest = TrimSpace(trimmed.substr(len + 7));
    const size_t end = rest.find_first_of(" \t");
    return std::string(rest.substr(0, end));
}

bool ParseText(std::string_view bytes, ParaDocContent& out, std::string& error) {
    const std::vector<std::string_view> lines = SplitLines(bytes);
    size_t at = lines.size();
    for (size_t i = 0; i < lines.size() && at == lines.size(); ++i)
        if (TrimSpace(lines[i]).rfind("[ Header Information]", 0) == 0) at = i;
    for (size_t i = 0; i < lines.size() && at == lines.size(); ++i)
        if (lines[i].find("Header Information") != std::string_view::npos) at = i;
    const std::string readErr = "Read Version from Text File Error!";
    // This also covers "no header found", where `at` stays equal to the line count.
    if (at + 5 >= lines.size()) {
        error = readErr;
        return false;
    }
    ParaDocHeader& h = out.header;
    auto num = [&](const std::vector<std::string>& v, size_t i, int32_t& dst) {
        if (i >= v.size()) return false;
        const auto n = ToInt(v[i]);
        if (!n) return false;
        dst = static_cast<int32_t>(*n);
        return true;
    };
    const std::vector<std::string> l1 = CommaValues(lines[at + 5]);
    if (!num(l1, 0, h.fileCode) || !num(l1, 1, h.formatVersion)) {
        error = readErr;
        return false;
    }
    // Values are taken from every line whose trimmed text starts with an upper-case 'P' and parses
    // as a code, wherever it sits in the file.
    for (std::string_view l : lines) {
        const std::string_view t = TrimSpace(l);
        int g = 0, no = 0;
        size_t len = 0;
        if (!t.empty() && t[0] == 'P' && ParseCode(t, g, no, len))
            out.values.push_back({g, no, TextValueField(t, len)});
    }
    bool ok = false;
    // The old layout keeps the versions in fixed nine-character fields at columns 20 and 55 of the
    // untrimmed P0-00 line. The line-1 and line-3 fields must read first (`ok`), or the loop finds
    // nothing.
    if (h.formatVersion == kDocFormatOld) {
        // The versions come from the P0-00 line's value and default fields.
        const std::vector<std::string> l3 =
            at + 21 < lines.size() ? CommaValues(lines[at + 21]) : std::vector<std::string>{};
        ok = num(l1, 2, h.deviceId) && num(l1, 3, h.machine) && num(l3, 0, h.visible) &&
             num(l3, 1, h.hidden);
        for (std::string_view l : lines) {
            const std::string_view t = TrimSpace(l);
            int g = 0, no = 0;
            size_t len = 0;
            if (!ok || t.empty() || !ParseCode(t, g, no, len) || g != 0 || no != 0) continue;
            const auto pv = l.size() > 20 ? VersionTimes1000(l.substr(20, 9)) : std::nullopt;
            const auto cv = l.size() > 55 ? VersionTimes1000(l.substr(55, 9)) : std::nullopt;
            // An unreadable P0-00 version stops the search. `ok` is then reset below, and the read
            // error is reported.
            if (!pv || !cv) break;
            h.paraVer = *pv;
            h.cfgVer = *cv;
            error.clear();
            return true;
        }
        ok = false;
    } else if (h.formatVersion == kDocFormat) {
        const std::vector<std::string> l2 =
            at + 13 < lines.size() ? CommaValues(lines[at + 13]) : std::vector<std::string>{};
        const std::vector<std::string> l3 =
            at + 21 < lines.size() ? CommaValues(lines[at + 21]) : std::vector<std::string>{};
        ok = num(l1, 2, h.mainFlag) && num(l1, 3, h.deviceId) && num(l1, 4, h.machine) &&
             num(l2, 2, h.cfgVer) && num(l2, 3, h.paraVer) && num(l3, 0, h.visible) &&
             num(l3, 1, h.hidden);
    } else {
        return Unsupported(h.formatVersion, error);
    }
    if (!ok) error = readErr;
    return ok;
}

// --- Spreadsheet ------------------------------------------------------------------------------

bool ParseExcel(std::string_view bytes, ParaDocContent& out, std::string& error) {
    // The header sheet is found by name; every other sheet is scanned for parameter rows. Row 1 of
    // each sheet holds the field titles, so the scan starts at row 2. Column 1 is the code and
    // column 3 the value, matching WriteExcel.
    office::XlsxBook book;
    if (!office::ReadXlsx(bytes, book, error)) return false;
    const office::XlsxSheet* head = book.find("HEADER INFORMATION");
    if (!head) {
        error = "Read Version from Excel File Error!";
        return false;
    }
    for (const office::XlsxSheet& s : book.sheets) {
        if (&s == head) continue;
        for (int r = 2; r <= s.lastRow(); ++r) {
            const std::string code(TrimSpace(s.text(r, 1)));
            int g = 0, no = 0;
            size_t len = 0;
            if (code.empty() || code == "Parameter" || !ParseCode(code, g, no, len)) continue;
            out.values.push_back({g, no, std::string(TrimSpace(s.text(r, 3)))});
        }
    }
    // Called only by HeaderFromGrid for the old format. It takes the first P0-00 row across the
    // parameter sheets, value from column 3 and default from column 7.
    auto p000 = [&](std::string& value, std::string& def) {
        for (const office::XlsxSheet& s : book.sheets) {
            if (&s == head) continue;
            for (int r = 2; r <= s.lastRow(); ++r) {
                int g = 0, no = 0;
                size_t len = 0;
                if (ParseCode(TrimSpace(s.text(r, 1)), g, no, len) && g == 0 && no == 0) {
                    value = s.text(r, 3);
                    def = s.text(r, 7);
                    return true;
                }
            }
        }
        return false;
    };
    if (!HeaderFromGrid([&](int r, int c) { return head->text(r, c); }, 1, p000, out.header,
                        error)) {
        // A message already set by Unsupported is kept. Otherwise the generic read error is given.
        if (error.empty()) error = "Read Version from Excel File Error!";
        return false;
    }
    return true;
}

// --- Document ---------------------------------------------------------------------------------

bool ParseWord(std::string_view bytes, ParaDocContent& out, std::string& error) {
    office::DocxText doc;
    if (!office::ReadDocx(bytes, doc, error)) return false;
    // The document must hold exactly one table, as WriteWord produces.
    if (doc.tableCount != 1 || doc.tables.size() != 1) {
        error = "Table No. is not right!";
        return false;
    }
    const office::TableText& t = doc.tables[0];
    // 1-based column access that yields an empty string outside the table, so HeaderFromGrid can
    // probe any cell.
    auto cell = [&](int row, int col) -> std::string {
        if (row < 0 || static_cast<size_t>(row) >= t.size()) return {};
        const auto& r = t[static_cast<size_t>(row)];
        return col >= 1 && static_cast<size_t>(col) <= r.size() ? r[static_cast<size_t>(col - 1)]
                                                                : std::string();
    };
    int title = -1;
    for (size_t r = 0; r < t.size(); ++r) {
        const std::string first(TrimSpace(cell(static_cast<int>(r), 1)));
        if (title < 0 && Upper(first) == "HEADER INFORMATION") title = static_cast<int>(r);
        // Cheap filter: only cells containing '-' can hold a parameter code.
        if (first.find('-') == std::string::npos) continue;
        int g = 0, no = 0;
        size_t len = 0;
        if (ParseCode(first, g, no, len))
            out.values.push_back({g, no, std::string(TrimSpace(cell(static_cast<int>(r), 3)))});
    }
    auto p000 = [&](std::string& value, std::string& def) {
        for (size_t r = 0; r < t.size(); ++r) {
            int g = 0, no = 0;
            size_t len = 0;
            if (ParseCode(TrimSpace(cell(static_cast<int>(r), 1)), g, no, len) && g == 0 &&
                no == 0) {
                value = cell(static_cast<int>(r), 3);
                def = cell(static_cast<int>(r), 7);
                return true;
            }
        }
        return false;
    };
    if (title < 0 || !HeaderFromGrid(cell, title + 1, p000, out.header, error)) {
        if (error.empty()) error = "Read Version from Word File Error!";
        return false;
    }
    return true;
}

// --- Writers ----------------------------------------------------------------------------------

std::string HeaderLineText(const std::vector<int64_t>& v) {
    // Each value is right-aligned in 12 characters and followed by ", ". For example, {5, 2} gives
    // "           5,            2, ".
    std::string s;
    for (int64_t x : v) s += RightAlign(std::to_string(x), 12) + ", ";
    return s;
}

bool WriteText(const std::filesystem::path& file, const PARA_CLASS& set, std::string& error) {
    return WriteFileAtomically(file, ParaTextDocument(set), &error);
}

bool WriteExcel(const std::filesystem::path& file, const PARA_CLASS& set, std::string& error) {
    office::XlsxBook book;
    const ParaDocRow titles = ParaDocFieldTitles();
    for (int g = 0; g < set.nTotGpNo; ++g) {
        office::XlsxSheet s;
        s.name = "P" + std::to_string(g) + "-XX";
        s.columnWidths = {10, 8, 8, 8, 8, 8, 8, 50};
        for (int c = 0; c < 8; ++c) {
            office::XlsxCell& cell = s.set(1, c + 1, titles[static_cast<size_t>(c)]);
            cell.bold = true;
            cell.fill = kTitleFill;
        }
        int r = 2;
        for (const ParaDocRow& row : ParaDocRows(set, g)) {
            for (int c = 0; c < 8; ++c) s.set(r, c + 1, row[static_cast<size_t>(c)]);
            ++r;
        }
        book.sheets.push_back(std::move(s));
    }
    office::XlsxSheet h;
    h.name = "Header Information";
    h.set(1, 9, kHeaderSheetNote);
    h.set(2, 9, ParaListText(188, kHeaderSheetNote));
    h.set(3, 9, SeriesTitle(DeviceIdOf(set), "Unknown Type"));
    const ParaDocHeaderLines lines = MakeHeaderLines(set, ParaDocKind::Excel);
    for (size_t i = 0; i < lines.line1.size(); ++i)
        h.setNumber(1, static_cast<int>(i) + 1, lines.line1[i]);
    for (size_t i = 0; i < lines.line2.size(); ++i)
        h.setNumber(1 + kLine2Offset, static_cast<int>(i) + 1, lines.line2[i]);
    // line3[0] and line3[1] are the visible and hidden counts. The per-group counts start at index
    // 2, hence the k − 2 below.
    h.setNumber(1 + kLine3Offset, 1, lines.line3[0]);
    h.setNumber(1 + kLine3Offset, 2, lines.line3[1]);
    for (size_t k = 2; k < lines.line3.size(); ++k) {
        int ro = 0, col = 0;
        GroupCountCell(static_cast<int>(k) - 2, ro, col);
        h.setNumber(1 + kLine3Offset + ro, col, lines.line3[k]);
    }
    book.sheets.push_back(std::move(h));
    return office::WriteXlsx(file, book, error);
}

office::DocxCell TitleCell(std::string text) {
    office::DocxCell c(std::move(text));
    c.bold = true;
    c.center = true;
    c.shade = kWordTitleShade;
    return c;
}

// Builds one table: a row with the series title in column 4; then, per group, a title row followed
// by its parameter rows; then the header title row; then the header lines from the next row on,
// using the same offsets as the spreadsheet.
bool WriteWord(const std::filesystem::path& file, const PARA_CLASS& set, std::string& error) {
    office::DocxDocument doc;
    office::DocxTable t;
    t.widthsPt = {30, 40, 40, 35, 45, 45, 45, 200};
    auto emptyRow = [] { return std::vector<office::DocxCell>(8); };
    auto row = emptyRow();
    row[3] = office::DocxCell(SeriesTitle(DeviceIdOf(set), "Unknown Type Parameter"));
    t.rows.push_back(row);
    const ParaDocRow titles = ParaDocFieldTitles();
    for (int g = 0; g < set.nTotGpNo; ++g) {
        auto tr = emptyRow();
        for (size_t c = 0; c < 8; ++c) tr[c] = TitleCell(titles[c]);
        t.rows.push_back(tr);
        for (const ParaDocRow& r : ParaDocRows(set, g)) {
            auto pr = emptyRow();
            for (size_t c = 0; c < 8; ++c) pr[c] = office::DocxCell(r[c]);
            t.rows.push_back(pr);
        }
    }
    auto head = emptyRow();
    for (auto& c : head) c = TitleCell("");
    head[0] = TitleCell(HeaderInfoText());
    head[3] = TitleCell(SeriesTitle(DeviceIdOf(set), "Unknown Type"));
    head[7] = TitleCell(kHeaderSheetNote);
    head[7].runs.push_back({ParaListText(189, ""), true, "FF0000"});
    t.rows.push_back(head);
    const size_t line1 = t.rows.size();
    const ParaDocHeaderLines lines = MakeHeaderLines(set, ParaDocKind::Word);
    // line3 holds the visible and hidden counts before the per-group counts.
    const int groups = static_cast<int>(lines.line3.size()) - 2;
    int ro = 0, col = 0;
    if (groups > 0) GroupCountCell(groups - 1, ro, col);
    // Pads the table with empty eight-cell rows up to the row of the last group count, so `put`
    // can index rows directly. For example, 10 groups: GroupCountCell(9) gives ro = 2, so the
    // table gets line1 + 19 rows.
    t.rows.resize(line1 + kLine3Offset + static_cast<size_t>(ro) + 1, emptyRow());
    // `c` is 1-based, like the grid columns HeaderFromGrid reads.
    auto put = [&](size_t r, int c, int64_t v) {
        t.rows[r][static_cast<size_t>(c - 1)] = office::DocxCell(std::to_string(v));
    };
    for (size_t i = 0; i < lines.line1.size(); ++i)
        put(line1, static_cast<int>(i) + 1, lines.line1[i]);
    for (size_t i = 0; i < lines.line2.size(); ++i)
        put(line1 + kLine2Offset, static_cast<int>(i) + 1, lines.line2[i]);
    put(line1 + kLine3Offset, 1, lines.line3[0]);
    put(line1 + kLine3Offset, 2, lines.line3[1]);
    for (int k = 0; k < groups; ++k) {
        GroupCountCell(k, ro, col);
        put(line1 + kLine3Offset + static_cast<size_t>(ro), col,
            lines.line3[static_cast<size_t>(k) + 2]);
    }
    doc.tables.push_back(std::move(t));
    return office::WriteDocx(file, doc, error);
}

}  // namespace

// The extension is compared upper-cased, so ".Txt" matches. A file without a known extension gives
// nullopt.
std::optional<ParaDocKind> ParaDocKindOf(const std::filesystem::path& file) {
    const std::string ext = Upper(file.extension().string());
    if (ext == ".DOCX" || ext == ".DOC") return ParaDocKind::Word;
    if (ext == ".XLSX" || ext == ".XLS") return ParaDocKind::Excel;
    if (ext == ".TXT") return ParaDocKind::Text;
    return std::nullopt;
}

ParaDocHeaderLines MakeHeaderLines(const PARA_CLASS& set, ParaDocKind kind) {
    const int32_t code = kind == ParaDocKind::Word    ? kDocCodeWord
                         : kind == ParaDocKind::Excel ? kDocCodeExcel
                                                      : kDocCodeText;
    ParaDocHeaderLines h;
    h.line1 = {code, kDocFormat, 0, DeviceIdOf(set), set.DevInf.nDev2};
    h.line2 = {0, 16 * ((4 * set.nTotGpNo + 4) / 16) + 144, set.DevInf.nVer, set.nParaVer};
    h.line3 = {set.nVisibleNo, set.nHiddenNo};
    // One count per group, so line3 has nTotGpNo + 2 entries.
    for (int g = 0; g < set.nTotGpNo; ++g) h.line3.push_back(set.recordCount(g));
    return h;
}

ParaDocRow ParaDocFieldTitles() {
    return {ParaListText(85, "Paramter"), ParaListText(13, "   Code"),
            ParaListText(14, "   Value"), ParaListText(15, "   Unit"),
            ParaListText(16, "   Min"),   ParaListText(17, "   Max"),
            ParaListText(18, " Default"), ParaListText(19, "   Description")};
}

std::vector<ParaDocRow> ParaDocRows(const PARA_CLASS& set, int group) {
    std::vector<ParaDocRow> rows;
    const DEV_INF& d = set.DevInf;
    for (int i = 0; i < set.recordCount(group); ++i) {
        // A copy, because `set` is const and makeTexts fills the item's text fields.
        PARA_ITEM it = set.pParAry[static_cast<size_t>(group)][static_cast<size_t>(i)];
        it.makeTexts();
        rows.push_back({ParaCodeCell(group, it.nNo), it.szPads, FormatParaValue(it.Conf, it.nValue),
                        it.szPaun, ParaMinCell(it.Conf), ParaMaxCell(it.Conf),
                        ParaDefaultCell(it.Conf),
                        ParaDescription(d.identityCode(), d.nDev2, group, it.nNo, "")});
    }
    return rows;
}

// The header block's position is fixed relative to its title line (+5, +13, +21). ParseText reads
// by those offsets, so the lines between must not change in number.
std::string ParaTextDocument(const PARA_CLASS& set) {
    std::string s;
    const int32_t id = DeviceIdOf(set);
    s += id == kIdentityOrvaA   ? "      ORVA-A Parameter "
         : id == kIdentityOrvaB ? "      ORVA-B Parameter "
                                : "Unknown Type";
    s += kCrLf;
    const ParaDocRow titles = ParaDocFieldTitles();
    // Field widths; every field after the first is preceded by one blank, and a row's
    // description is not padded.
    static constexpr size_t kWidth[8] = {12, 6, 7, 6, 8, 8, 10, 10};
    for (int g = 0; g < set.nTotGpNo; ++g) {
        s += kCrLf;
        for (size_t f = 0; f < 8; ++f)
            s += (f ? " " : "") + RightAlign("[" + titles[f] + "]", kWidth[f]);
        s += kCrLf;
        for (const ParaDocRow& row : ParaDocRows(set, g)) {
            // The first seven cells are right-aligned. The description follows one blank,
            // unpadded.
            for (size_t f = 0; f < 7; ++f) s += (f ? " " : "") + RightAlign(row[f], kWidth[f]);
            s += " " + row[7] + kCrLf;
        }
    }
    for (int i = 0; i < 4; ++i) s += kCrLf;
    const std::string equals(85, '='), dashes(85, '-');
    s += "     [ Header Information]-" + HeaderInfoText() + kCrLf;
    s += "     " + equals + kCrLf;
    s += "     This is the Header Information of this file, Don't change this area!   ";
    s += kCrLf;
    s += "     " + ParaListText(189, "") + kCrLf;
    s += "     " + dashes + kCrLf;
    const ParaDocHeaderLines h = MakeHeaderLines(set, ParaDocKind::Text);
    auto eight = [&] {
        for (int i = 0; i < 8; ++i) s += kCrLf;
    };
    s += HeaderLineText(h.line1);
    eight();
    s += HeaderLineText(h.line2);
    eight();
    // Visible, hidden and three counts on the first line, then four counts a line; the last
    // (possibly empty) line is ended too.
    for (size_t i = 0; i < h.line3.size(); ++i) {
        s += RightAlign(std::to_string(h.line3[i]), 12) + ", ";
        // Breaks after indices 4, 8, 12, …, mirroring GroupCountCell. With 10 groups (12 entries):
        // indices 0–4, then 5–8, then 9–11 on the last line.
        if (i == 4 || (i > 4 && (i - 4) % 4 == 0)) s += kCrLf;
    }
    s += kCrLf;  // the last line, possibly empty
    s += "     " + equals + kCrLf;
    return s;
}

// On failure ErrMsg gets a kind-specific title plus the writer's cause. For a kind outside the
// three, nothing is written and false is returned with ErrMsg untouched.
bool ExportParaDocument(const std::filesystem::path& file, const PARA_CLASS& set,
                        ParaDocKind kind) {
    std::string cause;
    bool ok = false;
    switch (kind) {
        case ParaDocKind::Text:
            ok = WriteText(file, set, cause);
            if (!ok) ErrMsg = "Save Parameter as Text File Failed!\n\n" + cause;
            break;
        case ParaDocKind::Excel:
            ok = WriteExcel(file, set, cause);
            if (!ok) ErrMsg = "Save Parameter as Excel File Failed!\n\n" + cause;
            break;
        case ParaDocKind::Word:
            ok = WriteWord(file, set, cause);
            if (!ok) ErrMsg = "Save Parameter as Word File Failded!\n\n" + cause;
            break;
    }
    return ok;
}

bool ParseParaDocument(std::string_view bytes, ParaDocKind kind, ParaDocContent& out,
                       std::string& error) {
    // Resetting `out` drops values from an earlier parse. Clearing `error` lets the parsers' "keep
    // a set message, else give the generic one" checks work.
    out = {};
    error.clear();
    switch (kind) {
        case ParaDocKind::Text:
            return ParseText(bytes, out, error);
        case ParaDocKind::Excel:
            return ParseExcel(bytes, out, error);
        case ParaDocKind::Word:
            return ParseWord(bytes, out, error);
    }
    return false;
}

bool ReadParaDocument(const std::filesystem::path& file, ParaDocKind kind, ParaDocContent& out,
                      std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        error = ParaListText(29, "File not Exists !");
        return false;
    }
    std::string bytes, cause;
    // The read is capped at the default ZipLimits file size. A read or parse failure is wrapped
    // with the document kind.
    if (!office::ReadWholeFile(file, office::ZipLimits{}.maxFileBytes, bytes, cause) ||
        !ParseParaDocument(bytes, kind, out, cause)) {
        error = std::string("Open Parameter form ") + KindName(kind) + " File Failed! \n" + cause;
        return false;
    }
    return true;
}

// The header's device id is split into its high and low 16 bits. For example, 131077 gives nDev0 =
// 2 and nDev1 = 5. The configuration version comes from cfgVer.
ParaLoadPlan PlanParaDocOpen(ConfigDatabase& db, const ParaDocHeader& h, ParaDocKind kind) {
    ParaLoadPlan p;
    DEV_INF dev;
    dev.nDev0 = static_cast<int16_t>(h.deviceId >> 16);
    dev.nDev1 = static_cast<int16_t>(h.deviceId & 0xFFFF);
    dev.nDev2 = static_cast<int16_t>(h.machine);
    dev.nVer = h.cfgVer;
    const ConfigChoice c = db.ChooseFor(dev, ConfigOrigin::ParFileNoConfig);
    p.dev = dev;
    // A list carries no configuration: it comes from the database.
    if (c.source != ConfigSource::Database && c.source != ConfigSource::NearestOlder) {
        p.error = c.error.empty() ? ErrMsg.get() : c.error;
        return p;
    }
    p.ok = true;
    p.command = kParaCmdConfFromDb;
    p.followUp = kind == ParaDocKind::Word    ? kFuReadWord
                 : kind == ParaDocKind::Excel ? kFuReadExcel
                                              : kFuReadText;
    // When only an older version exists, that version is loaded and the plan is flagged with
    // bOpenFakePar.
    if (c.source == ConfigSource::NearestOlder) {
        p.dev.nVer = c.nVer;
        p.bOpenFakePar = true;
    }
    // The group limit is the header's visible plus hidden counts.
    p.nGpLimit = h.visible + h.hidden;
    return p;
}

// "0x…" and "-0x…" go to ParseParaEntry on a copy of the configuration with the hex attribute
// forced on. Text with a '.' is scaled by 10^decimals and rounded: for example, "1.5" with one
// decimal gives 15. Anything else goes through ToInt.
std::optional<long long> ParseDocValue(const PARA_CONF& conf, std::string_view text) {
    const std::string s(TrimSpace(text));
    if (s.empty()) return std::nullopt;
    const std::string u = Upper(s);
    if (u.rfind("0X", 0) == 0 || u.rfind("-0X", 0) == 0) {
        PARA_CONF hex = conf;
        hex.ATTR_709 |= kAttrHex;
        return ParseParaEntry(hex, s);
    }
    if (s.find('.') != std::string::npos) {
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        if (*end != '\0' || !std::isfinite(d)) return std::nullopt;
        const double scaled = std::round(d * std::pow(10.0, conf.decimals()));
        if (std::fabs(scaled) > 1e12) return std::nullopt;
        return static_cast<long long>(scaled);
    }
    return ToInt(s);
}

std::vector<int> ApplyParaDocValues(PARA_CLASS& set, const std::vector<ParaDocValue>& values,
                                    const std::function<bool(int g, int no)>& stored) {
    // One counter per group. A negative group total gives an empty vector.
    std::vector<int> counts(static_cast<size_t>(std::max(set.nTotGpNo, 0)), 0);
    for (const ParaDocValue& v : values) {
        // Out-of-range groups, unknown numbers and unparsable values are skipped without being
        // counted.
        if (v.group < 0 || v.group >= set.nTotGpNo) continue;
        PARA_ITEM* it = set.FindByNo(v.group, v.number);
        if (!it) continue;
        const auto n = ParseDocValue(it->Conf, v.value);
        if (!n) continue;
        // Only the low 16 bits are kept. For example, −1 is stored as 65535.
        it->setRaw(static_cast<uint16_t>(static_cast<uint64_t>(*n) & 0xFFFF));
        ++counts[static_cast<size_t>(v.group)];
        // `stored` is called after each applied value. Its returning false stops the loop, and the
        // counts so far are returned.
        if (stored && !stored(v.group, v.number)) break;
    }
    return counts;
}

// A command other than the Word and spreadsheet ones is treated as text. A missing target set, an
// unreadable file or a parse failure sets ErrMsg and posts a failure.
void RunParaDocImport(CParaThread& t, int32_t cmd) {
    const ParaDocKind kind = cmd == kParaCmdReadWord    ? ParaDocKind::Word
                             : cmd == kParaCmdReadExcel ? ParaDocKind::Excel
                                                        : ParaDocKind::Text;
    const std::string name = KindName(kind);
    ParaDocContent doc;
    std::string cause;
    std::string bytes;
    PARA_CLASS* set = t.pTarget;
    if (!set ||
        !office::ReadWholeFile(t.fileName, office::ZipLimits{}.maxFileBytes, bytes, cause) ||
        !ParseParaDocument(bytes, kind, doc, cause)) {
        if (!set) cause = "No target set.";
        const std::string head = kind == ParaDocKind::Text
                                     ? "Read Parameter Value From Text File Failed!\n"
                                     : "Read Parameter Value From " + name + " File Failed!\n";
        ErrMsg = head + cause + "\nLoad_Para_from_" + name + "File() Error!";
        t.PostFailure(kFailShow);
        return;
    }
    // Each applied value is posted by group and number, and the loop continues only while the
    // command is still running.
    const std::vector<int> counts = ApplyParaDocValues(*set, doc.values, [&](int g, int no) {
        t.Post(kPmValueByNo, PackGroup(g, no));
        return t.Running(cmd);
    });
    // A stopped command posts nothing further.
    if (!t.Running(cmd)) return;
    // Message 1 carries how many parameters of the set the document did not give.
    int64_t missing = 0;
    // Clamped at 0 per group, because a document naming a parameter twice is counted twice.
    for (int g = 0; g < set->nTotGpNo; ++g)
        missing += std::max(0, set->recordCount(g) - counts[static_cast<size_t>(g)]);
    t.Post(kPmLoaded, missing);
}

}  // namespace orva
