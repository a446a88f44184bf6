// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/StatusBarApp.h"

#include <QLabel>
#include <QResizeEvent>

#include "app/MainShell.h"

namespace orva {

// Creates one sunken, plain-text label per slot of panels_ as children of the bar. They are never
// added to the bar's layout. The bar's height then follows the first label, and all labels are
// placed once at the current width.
TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName("StatusBarApp");
    setSizeGripEnabled(false);
    for (size_t i = 0; i < panels_.size(); ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QString("pnlStatus%1").arg(i));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setTextFormat(Qt::PlainText);
        // Placed by hand: in the bar's layout their widths would widen the window they size
        // themselves from.
        panels_[i] = l;
    }
    // Leaves room for the inset above and below each panel that layoutPanels applies, which places
    // labels at y = 1 with height h - 2.
    setMinimumHeight(panels_[0]->sizeHint().height() + 4);
    layoutPanels(width());
}

void TStatusBar::setPanelText(int panel, const QString& text) {
    // Panel numbers outside 0..3 are ignored here; panelText returns an empty string and
    // panelWidth returns 0 for them.
    if (panel >= 0 && panel < static_cast<int>(panels_.size()))
        panels_[static_cast<size_t>(panel)]->setText(text);
}

QString TStatusBar::panelText(int panel) const {
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) return {};
    return panels_[static_cast<size_t>(panel)]->text();
}

int TStatusBar::panelWidth(int panel) const {
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) return 0;
    return panels_[static_cast<size_t>(panel)]->width();
}

void TStatusBar::resizeEvent(QResizeEvent* e) {
    // The panels are repositioned from the event's new width before the base handler runs.
    layoutPanels(e->size().width());
    QStatusBar::resizeEvent(e);
}

void TStatusBar::layoutPanels(int barWidth) {
    // StatusPanelWidths must give at least one width per panel. Panels sit edge to edge from x =
    // 0: widths 200, 150, 100, 80 give left edges 0, 200, 350, 450.
    const auto widths = StatusPanelWidths(barWidth);
    int x = 0;
    // Before the bar is first laid out its height can be below the minimum, so the larger of the
    // two is used.
    const int h = std::max(height(), minimumHeight());
    for (size_t i = 0; i < panels_.size(); ++i) {
        panels_[i]->setGeometry(x, 1, widths[i], h - 2);
        x += widths[i];
    }
}

}  // namespace orva
