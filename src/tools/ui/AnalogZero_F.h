// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Analog input offset zeroing of an ORVA-B drive: the speed and torque input offsets, and the
// drive's own zeroing of each.
#include "tools/Analogzero.h"
#include "tools/ui/DriveToolWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orva {

class TAnalogZero_F : public DriveToolWindow {
    Q_OBJECT
  public:
    explicit TAnalogZero_F(QWidget* parent = nullptr);
    ~TAnalogZero_F() override;

    // Activation, and after each zeroing: the offsets, and the buttons for an ORVA-B only.
    void refreshActivationTexts() override;
    void refresh();
    void zero(AnalogInput input);

    QSize sizeHint() const override { return QSize(520, 300); }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    QLineEdit* edSpeed_ = nullptr;
    QLineEdit* edTorque_ = nullptr;
    QPushButton* bbSpeed_ = nullptr;
    QPushButton* bbTorque_ = nullptr;
    QLabel* stInfo_ = nullptr;
};

}  // namespace orva
