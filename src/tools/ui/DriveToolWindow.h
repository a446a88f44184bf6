// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the drive tool windows share: they re-read the drive when first shown and each time
// their MDI sub-window becomes the active one (MdiActivation.h), and a message box of their own
// must not count as a new activation when it closes (a drive that does not answer would
// otherwise bring the box back at once, for ever).
#include <QWidget>

class QTableWidget;

namespace orva {

class DriveToolWindow : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    // The activation work (captions, texts, the drive read); the main window calls it again
    // after a language switch.
    Q_INVOKABLE virtual void refreshActivationTexts() = 0;

  protected:
    void showEvent(QShowEvent* e) override;
    // A message box (through the main window's message hook, so tests read it).
    void message(const QString& text);
    // While true, activations are not acted on (a long read that keeps the window alive).
    bool holdActivation_ = false;

  private:
    void activated();
    bool watching_ = false;
    bool skipActivation_ = false;
};

// Sets a cell of a read-only grid, making its item when it has none.
void SetGridCell(QTableWidget* grid, int row, int col, const QString& text);

}  // namespace orva
