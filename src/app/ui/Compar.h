// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hidden COM timeouts window: shows the link's read timeouts and retry counts, lets a
// maintainer override them ("Use Manual Setting", then every OpenPort and ConfigurePort takes
// the fields), apply timeouts to the open port and store the retry counts.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orva {

class TComPar_F : public QDialog {
    Q_OBJECT
  public:
    explicit TComPar_F(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void getCurrentSetting();
    void onManualToggled(bool on);
    void pushManualSetting();
    void onSetTimeout();
    void onSetRetryCount();

    QCheckBox* cbManual_ = nullptr;
    QLineEdit* edReadInterval_ = nullptr;
    QLineEdit* edReadTotal_ = nullptr;
    QLineEdit* edRetryCount_ = nullptr;
    QLineEdit* edReadRetryCount_ = nullptr;
    QPushButton* bbSetTimeout_ = nullptr;
    QPushButton* bbSetRetry_ = nullptr;
    QPushButton* bbGetCurrent_ = nullptr;
    QPushButton* bbClose_ = nullptr;
};

}  // namespace orva
