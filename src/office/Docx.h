// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Word-processor documents (.docx) made of tables: a writer of WordprocessingML tables in a
// zip, and a reader that returns the text of every table's cells within fixed limits.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "office/Zip.h"

namespace orva::office {

struct DocxRun {
    std::string text;
    bool breakBefore = false;  // a line break before the text
    std::string color;         // "FF0000"; empty: automatic
};

struct DocxCell {
    std::vector<DocxRun> runs;
    bool bold = false;
    bool center = false;
    std::string shade;  // background "E0E0E0"; empty: none

    DocxCell() = default;
    DocxCell(std::string text) { runs.push_back({std::move(text), false, {}}); }
    std::string plainText() const;
};

struct DocxTable {
    std::vector<int> widthsPt;  // preferred column widths in points
    std::vector<std::vector<DocxCell>> rows;
};

struct DocxDocument {
    int fontSizePt = 10;
    int marginLeftPt = 60, marginRightPt = 60, marginTopPt = 50, marginBottomPt = 50;
    std::vector<DocxTable> tables;
};

// Writes the document to `file` (through a temporary file beside it). False with `error` set.
bool WriteDocx(const std::filesystem::path& file, const DocxDocument& doc, std::string& error);

// The text of a document's tables: tables, rows, cells. A cell's paragraphs are joined by
// "\n", line breaks become "\n".
using TableText = std::vector<std::vector<std::string>>;
struct DocxText {
    std::vector<TableText> tables;  // the tables of the body, in order
    size_t tableCount = 0;          // every table in the document, nested ones included
};

struct DocxLimits {
    ZipLimits zip;
    size_t maxCells = 1u << 20;
};

bool ReadDocx(std::string_view bytes, DocxText& out, std::string& error,
              const DocxLimits& limits = {});
bool ReadDocxFile(const std::filesystem::path& file, DocxText& out, std::string& error,
                  const DocxLimits& limits = {});

}  // namespace orva::office
