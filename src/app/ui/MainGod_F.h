// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hidden maintenance dialog ("God Mode Setting", Ctrl+Alt+G): the run-time maintenance
// switches (Maint, base/State.h). It asks for no password.
#include <QDialog>

class QCheckBox;

namespace orva {

class TMainGod_F : public QDialog {
    Q_OBJECT
  public:
    explicit TMainGod_F(QWidget* parent = nullptr);

    // Whether "ORVA Tool Set" is ticked now (its menu entry follows the box, also on Cancel).
    bool orvaToolTicked() const;
    QCheckBox* box(const char* objectName) const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void loadSwitches();
    void storeSwitches();
};

}  // namespace orva
