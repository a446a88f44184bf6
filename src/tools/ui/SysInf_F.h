// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// System information: the link settings in use, the drive's firmware version, drive and motor
// model, and the motor data sheet of MotorSpc.ini chosen by the drive's classes.
#include "tools/Sysinf.h"
#include "tools/ui/DriveToolWindow.h"

class QComboBox;
class QTableWidget;

namespace orva {

class TSysInf_F : public DriveToolWindow {
    Q_OBJECT
  public:
    explicit TSysInf_F(QWidget* parent = nullptr);
    ~TSysInf_F() override;

    // Activation: captions, the port grid, the drive read, the model grid and the data sheet.
    void refreshActivationTexts() override;
    void chooseType(int index);
    void chooseMotor(int index);

    QSize sizeHint() const override { return QSize(760, 620); }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    MotorSpec spec_;  // MotorSpc.ini, read when the window is made
    QTableWidget* sgPort_ = nullptr;
    QTableWidget* sgModelInf_ = nullptr;
    QTableWidget* sgMotor_ = nullptr;
    QComboBox* cbType_ = nullptr;
    QComboBox* cbMoSeries_ = nullptr;
};

}  // namespace orva
