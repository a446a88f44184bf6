// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printed parameter report: the rows it lists (every parameter, or only those whose value
// differs from the default) and its pages (header, group bands, columns, page numbers), laid
// out once for the printer, the preview and PDF files.
#include <string>
#include <vector>

#include "office/Pdf.h"
#include "params/ParaModel.h"

namespace orva {

struct ParaPrintRow {
    int gp = 0, no = 0;
    std::string val, pads, paun, desp, defv;
};
// Rows in group and number order; `diffOnly`: only values that differ from their default.
std::vector<ParaPrintRow> ParaPrintRows(const PARA_CLASS& set, bool diffOnly);

struct ParaReportTitles {
    std::string device;  // the device name
    std::string title;   // "Parameter"
    std::string code, value, def, unit, description;
    std::string compare;  // "Compare Result" for the print of differences, else empty
};
ParaReportTitles MakeReportTitles(const PARA_CLASS& set, bool diffOnly);

// The pages (A4 portrait, points). An empty list gives one page with the header only.
office::PdfDocument LayoutParaReport(const ParaReportTitles& titles,
                                     const std::vector<ParaPrintRow>& rows);
// Rows that fit on one page below the header.
int ParaReportRowsPerPage();

}  // namespace orva
