// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parameter lists for office tools: a word-processor document (.docx), a spreadsheet (.xlsx)
// and a fixed-layout text file (.txt) of a whole set, each with a "Header Information" block
// (identity and group layout) that the import reads first; the import of the values back.
//
// Readers also accept files named .doc / .xls whose content is ours, and refuse anything
// else with a message; they work within the office readers' limits.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/ParaDb.h"
#include "params/ParaModel.h"
#include "params/ParaSession.h"

namespace orva {

enum class ParaDocKind { Word, Excel, Text };

// By extension in any case: .docx/.doc Word, .xlsx/.xls Excel, .txt Text.
std::optional<ParaDocKind> ParaDocKindOf(const std::filesystem::path& file);

// File codes of the header's first value.
inline constexpr int32_t kDocCodeWord = 0x6750;
inline constexpr int32_t kDocCodeExcel = 0x6760;
inline constexpr int32_t kDocCodeText = 0x6740;
inline constexpr int32_t kDocFormatOld = 0x1001;
inline constexpr int32_t kDocFormat = 0x1002;

// The three header lines of a set.
struct ParaDocHeaderLines {
    std::vector<int64_t> line1, line2, line3;  // line 3: visible, hidden, group counts
};
ParaDocHeaderLines MakeHeaderLines(const PARA_CLASS& set, ParaDocKind kind);

// The eight fields of a parameter row as the list editor shows them, and their titles.
using ParaDocRow = std::array<std::string, 8>;
ParaDocRow ParaDocFieldTitles();
std::vector<ParaDocRow> ParaDocRows(const PARA_CLASS& set, int group);

// Writes the set as `kind`; false with ErrMsg set to the format's failure text.
bool ExportParaDocument(const std::filesystem::path& file, const PARA_CLASS& set, ParaDocKind kind);
// The text file's bytes.
std::string ParaTextDocument(const PARA_CLASS& set);

// What an import reads from a document.
struct ParaDocHeader {
    int32_t fileCode = 0, formatVersion = 0, mainFlag = 0, deviceId = 0, machine = 0;
    int32_t cfgVer = 0, paraVer = 0, visible = 0, hidden = 0;
};
struct ParaDocValue {
    int group = 0;
    int number = 0;
    std::string value;  // the value field, trimmed
};
struct ParaDocContent {
    ParaDocHeader header;
    std::vector<ParaDocValue> values;  // in document order
};

// Reads a document's bytes: the header, then the parameter rows. False with `error` set to
// the cause (the Word reader: "Table No. is not right!" when it holds more than one table).
bool ParseParaDocument(std::string_view bytes, ParaDocKind kind, ParaDocContent& out,
                       std::string& error);
// Reads the file; false with `error` = "Open Parameter form <kind> File Failed! \n" + cause
// (or "File not Exists !").
bool ReadParaDocument(const std::filesystem::path& file, ParaDocKind kind, ParaDocContent& out,
                      std::string& error);

// How to load a set from a document's header (the configuration from the database, the
// nearest older one when its own version is not stored); the follow-up reads the values.
ParaLoadPlan PlanParaDocOpen(ConfigDatabase& db, const ParaDocHeader& header, ParaDocKind kind);

// A value field as a number for a parameter: "0x.." hexadecimal, with "." a real number
// times 10^d rounded, else an integer.
std::optional<long long> ParseDocValue(const PARA_CONF& conf, std::string_view text);

// Stores the values into `set` (codes without a record are skipped); `stored` is told each
// (group, number). Returns the count of values stored per group of the set.
std::vector<int> ApplyParaDocValues(PARA_CLASS& set, const std::vector<ParaDocValue>& values,
                                    const std::function<bool(int g, int no)>& stored);

// The thread's commands 16-18 (Word, Excel, text values into the target set).
void RunParaDocImport(class CParaThread& t, int32_t cmd);

}  // namespace orva
