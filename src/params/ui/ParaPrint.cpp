// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ui/ParaPrint.h"

#include <QFont>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "ui/DialogHooks.h"

namespace orva {

// Page items are in points, so each coordinate is scaled by k. At 600 dpi, k = 600 / 72 ≈ 8.33,
// and a text at x = 72 lands one inch in, at pixel 600. Full-page mode puts the origin at the
// paper corner, not at the printable margin.
bool RenderParaReport(QPrinter& printer, const office::PdfDocument& doc) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    QPainter p;
    if (!p.begin(&printer)) return false;
    const double k = printer.resolution() / 72.0;  // points to device pixels
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        // The first page is already open after begin(), so a new page is requested only between
        // pages.
        if (i > 0 && !printer.newPage()) return false;
        const office::PdfPage& page = doc.pages[i];
        p.setPen(QPen(Qt::black, 0.5 * k));
        for (const office::PdfLine& l : page.lines)
            p.drawLine(QPointF(l.x1 * k, l.y1 * k), QPointF(l.x2 * k, l.y2 * k));
        for (const office::PdfText& t : page.texts) {
            // Size and weight vary per text entry, so the font is rebuilt for each one.
            QFont f("Helvetica");
            f.setPointSizeF(t.size);
            f.setBold(t.bold);
            p.setFont(f);
            p.drawText(QPointF(t.x * k, t.y * k), QString::fromStdString(t.text));
        }
    }
    return p.end();
}

void PreviewParaReport(QWidget* parent, const office::PdfDocument& doc, const QString& title,
                       const QString& setupTitle) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(setupTitle);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName("ParaPrintPreview");
    dlg.setWindowTitle(title);
    // The preview emits paintRequested whenever it needs the pages, including when it prints. The
    // lambda repaints from `doc` by reference, and the success flag is dropped.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&doc](QPrinter* pr) { RenderParaReport(*pr, doc); });
    ParaExec(&dlg);
}

}  // namespace orva
