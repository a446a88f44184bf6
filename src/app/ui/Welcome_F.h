// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The welcome window: borderless, centred, the program's picture, shown for a moment at launch.
#include <QWidget>

namespace orva {

class TWelcome_F : public QWidget {
    Q_OBJECT
  public:
    explicit TWelcome_F(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
};

// Shows the welcome window, paints it at once, keeps it for `ms` milliseconds, destroys it.
void ShowWelcome(int ms);

}  // namespace orva
