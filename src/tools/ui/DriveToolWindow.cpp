#include "tools/ui/DriveToolWindow.h"

#include <QEvent>
#include <QTableWidget>

#include "app/ui/Main_F.h"

namespace orva {

void DriveToolWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isActiveWindow() || holdActivation_) return;
    if (skipActivation_) {
        skipActivation_ = false;
        return;
    }
    refreshActivationTexts();
}

void DriveToolWindow::message(const QString& text) {
    skipActivation_ = true;
    ShowMainMessage(this, text);
    // A hook that shows no box leaves the window active: then there is nothing to skip.
    if (isActiveWindow()) skipActivation_ = false;
}

void SetGridCell(QTableWidget* grid, int row, int col, const QString& text) {
    auto* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, col, item);
    }
    item->setText(text);
}

}  // namespace orva
