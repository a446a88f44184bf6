// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's status bar: four panels (0 hints, 1 the caption of the window last
// translated, 2 free, 3 "ON Line"/"OFF Line"), laid out again on every resize.
#include <QStatusBar>
#include <array>

class QLabel;

namespace orva {

class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    int panelWidth(int panel) const;

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void layoutPanels(int barWidth);
    std::array<QLabel*, 4> panels_{};
};

}  // namespace orva
