// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Spreadsheets (.xlsx): a workbook of named sheets with text and number cells, written with
// libxlsxwriter and read back by our own small reader (zip + XML) within fixed limits.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "office/Zip.h"

namespace orva::office {

struct XlsxCell {
    std::string text;     // numbers: the number as text
    bool number = false;  // written as a number
    bool bold = false;
    int32_t fill = -1;  // background colour 0xRRGGBB, -1 none
};

struct XlsxSheet {
    std::string name;
    std::vector<double> columnWidths;               // column 1, 2, ...; 0 keeps the default
    std::map<std::pair<int, int>, XlsxCell> cells;  // (row, column), both from 1

    XlsxCell& set(int row, int col, std::string text);
    XlsxCell& setNumber(int row, int col, int64_t value);
    // The cell's text, empty when there is none.
    std::string text(int row, int col) const;
    // The last row holding a cell (0 for none).
    int lastRow() const;
};

struct XlsxBook {
    std::vector<XlsxSheet> sheets;
    // The sheet whose name matches `name` ignoring case, or nullptr.
    const XlsxSheet* find(std::string_view name) const;
};

struct XlsxLimits {
    ZipLimits zip;
    size_t maxSheets = 256;
    size_t maxSharedStrings = 1u << 20;
    size_t maxCells = 1u << 20;  // over all sheets
};

// Writes the book to `file` (through a temporary file beside it). False with `error` set.
bool WriteXlsx(const std::filesystem::path& file, const XlsxBook& book, std::string& error);
// Reads a workbook from its bytes: sheet names in workbook order and every cell's text
// (shared, inline and plain values). False with `error` set.
bool ReadXlsx(std::string_view bytes, XlsxBook& book, std::string& error,
              const XlsxLimits& limits = {});
bool ReadXlsxFile(const std::filesystem::path& file, XlsxBook& book, std::string& error,
                  const XlsxLimits& limits = {});

// "A1" style reference to (row, column); false when malformed or out of the sheet's range.
bool ParseCellRef(std::string_view ref, int& row, int& col);

}  // namespace orva::office
