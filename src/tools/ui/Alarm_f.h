// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The alarm window: the drive's present alarm with name, description, picture and the table of
// causes, checks and remedies from AlarmInf.ini; the last five alarms; a look-up of any code of
// any series without a drive; and the ORVA-A+ encoder error table.
#include <memory>

#include "base/IniFile.h"
#include "tools/ui/DriveToolWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace orva {

class TAlarm_f : public DriveToolWindow {
    Q_OBJECT
  public:
    explicit TAlarm_f(QWidget* parent = nullptr);
    ~TAlarm_f() override;

    // What activation does: captions, grids, the series list, and the page shown re-read.
    void refreshActivationTexts() override;
    // bbShow: the present alarm (page 0) or the history (page 1) from the drive.
    void refreshPage();
    void showPresentAlarm();
    void showHistory();
    // Edit1 / cbType: the typed code of the selected series, without the drive.
    void lookUp();
    // bbShowEncErr: start the encoder table read, or ask a running one to stop.
    void toggleEncoderRead();
    // btAlarmReset (hidden, as on the drive maker's form).
    void resetAlarm();

    QSize sizeHint() const override { return QSize(860, 520); }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void buildGrids();
    void fillSeriesList();
    void clearAlarm();
    void clearGrids();
    // `fromDrive`: the drive's present alarm, else a code looked up in the list.
    void showAlarm(const QString& code, int series, bool fromDrive = false);
    void readEncoderTable();

    std::unique_ptr<IniFile> ini_;  // AlarmInf.ini, read when the window is made
    QComboBox* cbType_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QTableWidget* sgAlarm_ = nullptr;
    QTableWidget* sgHistory_ = nullptr;
    QTableWidget* sgEncErr_ = nullptr;
    QLabel* stCode_ = nullptr;
    QLabel* stName_ = nullptr;
    QLabel* stSource_ = nullptr;
    QLabel* stCont_ = nullptr;
    QLabel* imgAlarm_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* timer1_ = nullptr;
    bool encRunRequest_ = false;
    bool encRunning_ = false;
    bool closePending_ = false;
};

}  // namespace orva
