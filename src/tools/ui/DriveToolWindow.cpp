#include "tools/ui/DriveToolWindow.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTimer>

#include "app/ui/Main_F.h"

namespace orva {

namespace {
// How long after our own message box an activation is taken for the box closing.
constexpr int kMessageEchoMs = 500;
}  // namespace

void DriveToolWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (inMdi_) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        inMdi_ = true;
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if (!(before & Qt::WindowActive) && (now & Qt::WindowActive)) activated();
                });
        if (sub->isActiveWindow() && sub->windowState() & Qt::WindowActive) activated();
    }
}

void DriveToolWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // An MDI child follows its sub-window instead (the main window's activation is not its).
    if (e->type() == QEvent::ActivationChange && !inMdi_ && isActiveWindow()) activated();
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
