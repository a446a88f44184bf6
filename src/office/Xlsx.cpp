// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/Xlsx.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

#include "office/Xml.h"

namespace orva::office {

namespace {

// The largest sheet the format allows: 1048576 rows and 16384 columns (column XFD).
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

// Compares byte by byte through toupper, so only the letters toupper maps are matched across case.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// A path inside the archive for a relationship target of the workbook.
std::string PartOf(std::string_view target) {
    // A leading "/" makes the target a path from the archive root. Other targets are relative to
    // xl/, and any "../" drops that base: "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml", while "/xl/worksheets/sheet2.xml" gives
    // "xl/worksheets/sheet2.xml".
    if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
    std::string t(target);
    std::string base = "xl/";
    while (t.rfind("../", 0) == 0) {
        t.erase(0, 3);
        base.clear();
    }
    return base + t;
}

// The text of an <si> or <is>: its <t>, or the <t> of each run.
std::string RichText(const pugi::xml_node& n) {
    // Only direct t children and the t of direct r runs count. Runs of "a" and "b" give "ab", and
    // other children add nothing.
    std::string s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (LocalName(c) == "t") {
            s += c.text().get();
        } else if (LocalName(c) == "r") {
            if (pugi::xml_node t = Child(c, "t")) s += t.text().get();
        }
    }
    return s;
}

}  // namespace

// Creates the cell or overwrites its text and number flag, leaving the bold and fill of an
// existing cell as they were. The returned reference lets the caller set those.
XlsxCell& XlsxSheet::set(int row, int col, std::string text) {
    XlsxCell& c = cells[{row, col}];
    c.text = std::move(text);
    c.number = false;
    return c;
}

// A number is kept as decimal text, e.g. -42 as "-42", and WriteXlsx converts it back with
// std::stod.
XlsxCell& XlsxSheet::setNumber(int row, int col, int64_t value) {
    XlsxCell& c = cells[{row, col}];
    c.text = std::to_string(value);
    c.number = true;
    return c;
}

std::string XlsxSheet::text(int row, int col) const {
    auto it = cells.find({row, col});
    return it == cells.end() ? std::string() : it->second.text;
}

int XlsxSheet::lastRow() const {
    // The map orders keys by row first, so the last key holds the highest row.
    return cells.empty() ? 0 : cells.rbegin()->first.first;
}

const XlsxSheet* XlsxBook::find(std::string_view name) const {
    // Returns the first match in sheet order, so of two names equal but for case, the earlier
    // wins.
    for (const XlsxSheet& s : sheets)
        if (SameIgnoringCase(s.name, name)) return &s;
    return nullptr;
}

// Letters form a bijective base-26 column and digits form the row: "AB12" gives column 1 * 26 + 2
// = 28 and row 12, and "XFD" reaches 16384. Each step is checked against the sheet's range, so
// long inputs stop before overflowing.
bool ParseCellRef(std::string_view ref, int& row, int& col) {
    size_t i = 0;
    long c = 0, r = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (c > kMaxCols) return false;
        ++i;
    }
    // At least one letter and at least one more character must be present, and every character
    // after the letters must be a digit.
    if (i == 0 || i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(ref[i]))) return false;
        r = r * 10 + (ref[i] - '0');
        if (r > kMaxRows) return false;
    }
    // Row 0, as in "A0", is rejected.
    if (r < 1) return false;
    row = static_cast<int>(r);
    col = static_cast<int>(c);
    return true;
}

bool WriteXlsx(const std::filesystem::path& file, const XlsxBook& book, std::string& error) {
    // The process id and a counter shared by all threads make the temporary name unique per call,
    // e.g. "book.xlsx.tmp.1234.0".
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = file;
    tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    lxw_workbook* wb = workbook_new(tmp.c_str());
    if (!wb) {
        error = "Cannot create " + tmp.string() + ".";
        return false;
    }
    // One format per distinct (bold, fill) pair, made on first use and reused for every later cell
    // with the same pair.
    std::map<std::pair<bool, int32_t>, lxw_format*> formats;
    auto formatOf = [&](const XlsxCell& c) -> lxw_format* {
        // Plain cells take no format.
        if (!c.bold && c.fill < 0) return nullptr;
        lxw_format*& f = formats[{c.bold, c.fill}];
        if (!f) {
            f = workbook_add_format(wb);
            if (c.bold) format_set_bold(f);
            if (c.fill >= 0) {
                format_set_pattern(f, LXW_PATTERN_SOLID);
                format_set_bg_color(f, static_cast<lxw_color_t>(c.fill));
            }
        }
        return f;
    };
    bool ok = true;
    for (const XlsxSheet& s : book.sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
        if (!ws) {
            error = "Cannot add the sheet \"" + s.name + "\".";
            ok = false;
            break;
        }
        // columnWidths[0] is column 1, which libxlsxwriter numbers 0. A width of 0 or less keeps
        // the default.
        for (size_t c = 0; c < s.columnWidths.size(); ++c)
            if (s.columnWidths[c] > 0)
                worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                     s.columnWidths[c], nullptr);
        for (const auto& [pos, cell] : s.cells) {
            // Rows and columns are stored from 1 and written from 0, so (1, 1) becomes cell A1 at
            // (0, 0).
            const auto r = static_cast<lxw_row_t>(pos.first - 1);
            const auto c = static_cast<lxw_col_t>(pos.second - 1);
            const lxw_error e =
                cell.number ? worksheet_write_number(ws, r, c, std::stod(cell.text), formatOf(cell))
                            : worksheet_write_string(ws, r, c, cell.text.c_str(), formatOf(cell));
            if (e != LXW_NO_ERROR) {
                error = std::string("Cannot write a cell: ") + lxw_strerror(e);
                ok = false;
                break;
            }
        }
        if (!ok) break;
    }
    // Close is called on every path, after a failure too, since it also releases the workbook. Its
    // error is reported only when nothing failed before.
    const lxw_error closed = workbook_close(wb);
    if (ok && closed != LXW_NO_ERROR) {
        error = "Cannot write " + file.string() + ": " + lxw_strerror(closed);
        ok = false;
    }
    std::error_code ec;
    if (ok) {
        // The finished workbook replaces file only after every step succeeded, so a failure never
        // leaves a half-written file at that path.
        std::filesystem::rename(tmp, file, ec);
        if (ec) {
            error = "Cannot replace " + file.string() + ": " + ec.message();
            ok = false;
        }
    }
    // On failure the temporary file is removed, and any error from the removal is ignored.
    if (!ok) std::filesystem::remove(tmp, ec);
    return ok;
}

bool ReadXlsx(std::string_view bytes, XlsxBook& book, std::string& error,
              const XlsxLimits& limits) {
    // On failure, book can hold the sheets read before it.
    book.sheets.clear();
    ZipReader zip;
    if (!zip.openBytes(bytes, limits.zip)) {
        error = zip.error();
        return false;
    }
    // Reads one part and parses it; either step sets error.
    auto load = [&](const std::string& part, pugi::xml_document& doc) {
        std::string text;
        if (!zip.read(part, text)) {
            error = zip.error();
            return false;
        }
        return ParseXml(doc, text, part, error);
    };

    // Where each sheet lives.
    pugi::xml_document rels;
    // Maps each relationship id to the part it names. The workbook's sheet entries reach their
    // parts only through these ids.
    if (!load("xl/_rels/workbook.xml.rels", rels)) return false;
    std::map<std::string, std::string> targets;
    for (pugi::xml_node r : Child(rels, "Relationships").children())
        if (LocalName(r) == "Relationship")
            targets[Attr(r, "Id").value()] = PartOf(Attr(r, "Target").value());

    // Shared strings (optional).
    std::vector<std::string> shared;
    if (zip.has("xl/sharedStrings.xml")) {
        pugi::xml_document sst;
        if (!load("xl/sharedStrings.xml", sst)) return false;
        for (pugi::xml_node si : Child(sst, "sst").children()) {
            if (LocalName(si) != "si") continue;
            // The limit is checked before each push, so at most maxSharedStrings are kept.
            if (shared.size() >= limits.maxSharedStrings) {
                error = "Too many shared strings in the workbook.";
                return false;
            }
            shared.push_back(RichText(si));
        }
    }

    pugi::xml_document wbDoc;
    if (!load("xl/workbook.xml", wbDoc)) return false;
    size_t cellCount = 0;
    // Sheets are read in workbook order, and the sheet limit applies before each sheet is built.
    for (pugi::xml_node sh : Child(Child(wbDoc, "workbook"), "sheets").children()) {
        if (LocalName(sh) != "sheet") continue;
        if (book.sheets.size() >= limits.maxSheets) {
            error = "Too many sheets in the workbook.";
            return false;
        }
        XlsxSheet sheet;
        sheet.name = Attr(sh, "name").value();
        // Attr matches by local name, so the prefixed relationship id attribute is found as "id".
        auto t = targets.find(Attr(sh, "id").value());
        if (t == targets.end()) {
            error = "The sheet \"" + sheet.name + "\" has no part.";
            return false;
        }
        pugi::xml_document ws;
        if (!load(t->second, ws)) return false;
        int rowNo = 0;
        for (pugi::xml_node row : Child(Child(ws, "worksheet"), "sheetData").children()) {
            if (LocalName(row) != "row") continue;
            // A row without an r attribute follows the previous one, so three bare rows become
            // rows 1, 2 and 3.
            const int r = Attr(row, "r").as_int(rowNo + 1);
            if (r < 1 || r > kMaxRows) {
                error = "Bad row number in \"" + t->second + "\".";
                return false;
            }
            rowNo = r;
            int colNo = 0;
            for (pugi::xml_node c : row.children()) {
                if (LocalName(c) != "c") continue;
                // A cell without a reference takes the current row and the column after the
                // previous cell: after "C5", a bare cell is D5.
                int cr = rowNo, cc = colNo + 1;
                if (pugi::xml_attribute ref = Attr(c, "r");
                    ref && !ParseCellRef(ref.value(), cr, cc)) {
                    error = "Bad cell reference in \"" + t->second + "\".";
                    return false;
                }
                colNo = cc;
                // The count covers every c element of all sheets, empty ones included.
                if (++cellCount > limits.maxCells) {
                    error = "Too many cells in the workbook.";
                    return false;
                }
                // Inline strings come from is. Every other type keeps the text of v, and type "s"
                // turns that text into an index into the shared strings, so booleans, numbers and
                // formula results stay as their stored text.
                const std::string_view type = Attr(c, "t").value();
                std::string text;
                if (type == "inlineStr") {
                    text = RichText(Child(c, "is"));
                } else {
                    text = Child(c, "v").text().get();
                    if (type == "s") {
                        char* end = nullptr;
                        const unsigned long i = std::strtoul(text.c_str(), &end, 10);
                        // The index must be all digits and below the count of shared strings: with
                        // 5 shared strings, "3" gives shared[3] and "5" fails.
                        if (text.empty() || *end || i >= shared.size()) {
                            error = "Bad shared string index in \"" + t->second + "\".";
                            return false;
                        }
                        text = shared[i];
                    }
                }
                // Empty texts store no cell, and every cell read keeps number false. A second cell
                // with the same reference replaces the first.
                if (!text.empty()) sheet.cells[{cr, cc}].text = std::move(text);
            }
        }
        book.sheets.push_back(std::move(sheet));
    }
    // A workbook needs at least one sheet to count as read.
    if (book.sheets.empty()) {
        error = "The workbook has no sheet.";
        return false;
    }
    return true;
}

bool ReadXlsxFile(const std::filesystem::path& file, XlsxBook& book, std::string& error,
                  const XlsxLimits& limits) {
    std::string bytes;
    // The file is read with the zip size limit as its cap, so an oversized file fails before any
    // parsing.
    return ReadWholeFile(file, limits.zip.maxFileBytes, bytes, error) &&
           ReadXlsx(bytes, book, error, limits);
}

}  // namespace orva::office
