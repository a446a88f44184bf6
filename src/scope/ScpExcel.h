// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spreadsheet export of a capture (.xlsx, written with libxlsxwriter): a first sheet
// "Scp Header Information" that mirrors the scope file's header row by row (row r holds the
// 16 bytes at file offset 16 x (r - 1)), then one sheet "Channel<n>" per used channel with
// its samples 16 to a row (and, for scope type 1, its time entries below them). Every value
// is written as text, as the layout prints it.
#include <filesystem>
#include <string>
#include <vector>

#include "scope/ScpFile.h"

namespace orva {

// One cell of the export: 1-based row and column, its text.
struct ScpSheetCell {
    int row = 0;
    int col = 0;
    std::string text;
};
struct ScpSheet {
    std::string name;
    std::vector<ScpSheetCell> cells;
};
// The sheets and cells of the export of `d` (what SaveScpExcel writes).
std::vector<ScpSheet> ScpExcelSheets(const ScpFileData& d);
// Writes them atomically. On failure ErrMsg = "Save Scope Data as Excel File Failed!\n\n" +
// cause, and nothing is left at `path` that was not there before.
bool SaveScpExcel(const std::filesystem::path& path, const ScpFileData& d);

}  // namespace orva
