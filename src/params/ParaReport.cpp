// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaReport.h"

#include "base/Texts.h"
#include "link/DriveNames.h"
#include "params/ParaListLogic.h"
#include "params/ParaSession.h"

namespace orva {

namespace {

// Coordinates grow down the page: titles at kTop + 10, column headers at kTop + 34, rows from
// kFirstRowY, and the page footer below kBottom.
constexpr double kLeft = 40, kRight = 555;
constexpr double kTop = 40, kBottom = 800;
constexpr double kRowH = 12;
constexpr double kFirstRowY = kTop + 52;  // below the title and the column headers
constexpr double kFont = 8;
constexpr size_t kDescChars = 62;
// Column starts: P code, code text, value, default, unit, description.
constexpr double kCol[6] = {kLeft, 90, 140, 205, 270, 315};

// Expects n of at least 3. A longer text keeps n - 3 bytes plus "...", backing off over UTF-8
// continuation bytes (10xxxxxx) so a character is dropped whole; a 70-character ASCII description
// becomes 59 characters and "...".
std::string Clip(const std::string& s, size_t n) {
    if (s.size() <= n) return s;
    size_t cut = n - 3;
    // Never cut inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut) + "...";
}

std::string GroupBand(int g) {
    return "P " + std::to_string(g) + " - XX";
}

// Empty headings are skipped, so column 0 has none, and the compare title only appears when
// MakeReportTitles set it for a differences-only report.
void PageHeader(office::PdfPage& p, const ParaReportTitles& t) {
    p.texts.push_back({kLeft, kTop + 10, t.device, 11, true});
    p.texts.push_back({250, kTop + 10, t.title, 14, true});
    if (!t.compare.empty()) p.texts.push_back({430, kTop + 10, t.compare, 11, true});
    const double y = kTop + 34;
    const std::string heads[6] = {"", t.code, t.value, t.def, t.unit, t.description};
    for (int c = 0; c < 6; ++c)
        if (!heads[c].empty()) p.texts.push_back({kCol[c], y, heads[c], 9, true});
    p.lines.push_back({kLeft, y + 4, kRight, y + 4});
}

}  // namespace

// Each record is copied, so makeTexts refreshes the code and unit fields without changing the set;
// with diffOnly a record whose value equals its widened default is left out. Rows follow group
// order, then record order.
std::vector<ParaPrintRow> ParaPrintRows(const PARA_CLASS& set, bool diffOnly) {
    std::vector<ParaPrintRow> rows;
    const DEV_INF& d = set.DevInf;
    for (int g = 0; g < set.nTotGpNo; ++g) {
        for (int i = 0; i < set.recordCount(g); ++i) {
            PARA_ITEM it = set.pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
            if (diffOnly && it.nValue == it.Conf.defValue()) continue;
            it.makeTexts();
            rows.push_back({g, it.nNo, FormatParaValue(it.Conf, it.nValue), it.szPads, it.szPaun,
                            ParaDescription(d.identityCode(), d.nDev2, g, it.nNo, ""),
                            ParaDefaultCell(it.Conf)});
        }
    }
    return rows;
}

ParaReportTitles MakeReportTitles(const PARA_CLASS& set, bool diffOnly) {
    ParaReportTitles t;
    t.device = DeviceNameText(set.DevInf.identityCode(), set.DevInf.nDev2);
    t.title = ParaListText(212, "Parameter");
    t.code = ParaListText(213, "Code");
    t.value = ParaListText(214, "Value");
    t.def = ParaListText(215, "Default");
    t.unit = ParaListText(216, "Unit");
    t.description = ParaListText(217, "Description");
    if (diffOnly) t.compare = ParaListText(218, "Compare Result");
    return t;
}

// (800 - 92) / 12 = 59 rows, truncated toward zero.
int ParaReportRowsPerPage() {
    return static_cast<int>((kBottom - kFirstRowY) / kRowH);
}

office::PdfDocument LayoutParaReport(const ParaReportTitles& titles,
                                     const std::vector<ParaPrintRow>& rows) {
    office::PdfDocument doc;
    doc.title = titles.title;
    const int perPage = ParaReportRowsPerPage();
    auto newPage = [&] {
        doc.pages.emplace_back();
        PageHeader(doc.pages.back(), titles);
    };
    newPage();
    int line = 0;
    int group = -1;
    // Opens a new page with its header when the current page already holds perPage rows, then
    // draws at the next row's y.
    auto place = [&](auto&& draw) {
        if (line == perPage) {
            newPage();
            line = 0;
        }
        draw(kFirstRowY + line * kRowH);
        ++line;
    };
    for (const ParaPrintRow& r : rows) {
        if (r.gp != group) {
            group = r.gp;
            // A band never ends a page: it goes with its first row.
            if (line == perPage - 1) line = perPage;
            place([&](double y) {
                doc.pages.back().texts.push_back({kLeft, y, GroupBand(r.gp), 9, true});
            });
        }
        place([&](double y) {
            auto& t = doc.pages.back().texts;
            const std::string cells[6] = {ParaCodeCell(r.gp, r.no), r.pads, r.val, r.defv, r.paun,
                                          Clip(r.desp, kDescChars)};
            for (int c = 0; c < 6; ++c) t.push_back({kCol[c], y, cells[c], kFont, false});
        });
    }
    // Footers are added after the layout so the total page count is known, as in "Page 2 / 3".
    const size_t n = doc.pages.size();
    for (size_t i = 0; i < n; ++i)
        doc.pages[i].texts.push_back({kRight - 60, kBottom + 24,
                                      "Page " + std::to_string(i + 1) + " / " + std::to_string(n),
                                      kFont, false});
    return doc;
}

}  // namespace orva
