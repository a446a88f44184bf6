// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small PDF writer for text reports: pages of positioned text in the standard Helvetica
// fonts (no embedded fonts) and straight lines. Characters outside Latin-1 print as "?".
#include <filesystem>
#include <string>
#include <vector>

namespace orva::office {

struct PdfText {
    double x = 0, y = 0;  // points from the top left corner, y at the baseline
    std::string text;     // UTF-8
    double size = 9;
    bool bold = false;
};
struct PdfLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct PdfPage {
    std::vector<PdfText> texts;
    std::vector<PdfLine> lines;
};
struct PdfDocument {
    double width = 595.28, height = 841.89;  // A4 in points
    std::string title;
    std::vector<PdfPage> pages;
};

std::string PdfBytes(const PdfDocument& doc);
// Writes through a temporary file beside `file`. False with `error` set.
bool WritePdf(const std::filesystem::path& file, const PdfDocument& doc, std::string& error);

}  // namespace orva::office
