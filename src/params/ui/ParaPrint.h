// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter report on paper: the pages laid out by the core, painted on a printer (a PDF
// file being one) and shown in the print preview, from which the print dialog prints.
#include <QString>

#include "office/Pdf.h"

class QPrinter;
class QWidget;

namespace orva {

// Paints every page on `printer` (A4, full page). False when the printer cannot be painted.
bool RenderParaReport(QPrinter& printer, const office::PdfDocument& doc);
// The preview window titled `title`; its print button opens the print dialog (printers and
// PDF files). Runs through ParaExec.
void PreviewParaReport(QWidget* parent, const office::PdfDocument& doc, const QString& title,
                       const QString& setupTitle);

}  // namespace orva
