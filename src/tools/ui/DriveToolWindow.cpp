// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/DriveToolWindow.h"

#include <QEvent>
#include <QTableWidget>
#include <QTimer>

#include "ui/MainWindowHooks.h"
#include "ui/MdiActivation.h"

namespace orva {

namespace {
// How long after our own message box an activation is taken for the box closing.
constexpr int kMessageEchoMs = 500;
}  // namespace

void DriveToolWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (watching_) return;
    watching_ = true;
    WatchMdiActivation(this, [this](bool active) {
        if (active) activated();
    });
}

void DriveToolWindow::activated() {
    if (holdActivation_) return;
    if (skipActivation_) {
        skipActivation_ = false;
        return;
    }
    refreshActivationTexts();
}

void DriveToolWindow::message(const QString& text) {
    skipActivation_ = true;
    ShowMainMessage(this, text);
    // Only an activation that follows the box at once is the box closing.
    QTimer::singleShot(kMessageEchoMs, this, [this] { skipActivation_ = false; });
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
