// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The gain window's control panel: the "Enable Control Panel" box and the panel group with
// servo on/off, alarm reset, jog, motion download, the two taught points, the point-to-point
// cycle, the inertia take-over and the FFT button. The rules live in CGainPanel
// (tools/GainPanel.h); this box shows them and runs the 300 ms monitor and the cycle timer.
//
// While it exists the box is the scope thread's panel (GainPanelCalls) and answers the tools'
// question whether the panel is open. The scope thread calls it through its GUI hand-over, so
// every drive exchange of the panel happens on the GUI thread, one whole exchange at a time
// beside a running capture (the link guards each exchange).
#include <QWidget>

#include "scope/Scopethread_orva.h"
#include "tools/ui/GainPanelHost.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace orva {

class GainPanelBox : public QWidget, public GainPanelCalls {
    Q_OBJECT
  public:
    GainPanelBox(GainPanelHost& host, QWidget* parent = nullptr);
    ~GainPanelBox() override;

    // Closes the panel if open (the drive's saved parameters are written back; a failure is
    // shown and retried later). True when nothing is left to restore.
    bool closePanel();
    // The check box's click: opens or closes the panel.
    void setPanelEnabled(bool on);
    // The jog speed edit shows the speed the panel jogs with (the window's activation).
    void showJogSpeed();
    // The servo and alarm boxes again in the current language.
    void refreshStateTexts();
    // One tick of each timer (tests call them directly).
    void monitorTick();
    void prTick();

    // GainPanelCalls.
    bool IsOpen() override { return true; }
    bool ControlPanelOpen() override;
    bool BothPointsTaught() override;
    void SetMonitorTimer(bool on) override;
    void Servo(bool on) override;
    void PressPrStart() override;
    bool PrRunning() override;
    int MinPrDelay() override;
    int InterCommandPause() override;

  private:
    void build();
    void showOpen(bool open);
    void showState(QLabel* label, bool on, const QString& onText, const QString& offText);
    // The two-point cycle's button: "Stop" while a cycle runs, else "Start".
    void setPrButton(bool stop);
    void applyButtons(bool jog, bool prStart, bool fft, bool alarmReset);
    void onServoButton();
    void onJogSpeedEdited();
    void onJog(bool plus, bool down);
    void onDownload();
    void onTeach(int which);
    void onPrStart();
    void onTakeOverInertia();
    void onFft();
    void message(const QString& text);

    GainPanelHost& host_;
    bool busyPanel_ = false, busyMonitor_ = false, busyPr_ = false;
    bool quiet_ = false;
    QCheckBox* cbxEnabelPanel_ = nullptr;
    QCheckBox* cbDelay_ = nullptr;
    QGroupBox* group_ = nullptr;
    QLabel *stServoON_ = nullptr, *stAlarm_ = nullptr, *stNowRev_ = nullptr, *stNowPulse_ = nullptr,
           *stRev1_ = nullptr, *stPulse1_ = nullptr, *stRev2_ = nullptr, *stPulse2_ = nullptr,
           *stJL_ = nullptr;
    QPushButton *bbServoON_ = nullptr, *bbAlmRst_ = nullptr, *bbJogP_ = nullptr, *bbJogN_ = nullptr,
                *bbDnPara_ = nullptr, *bbPt1_ = nullptr, *bbPt2_ = nullptr, *bbPrStart_ = nullptr,
                *bbExp_J_ = nullptr, *bbFFT_ = nullptr;
    QLineEdit *edJogSpd_ = nullptr, *edAcc_ = nullptr, *edDec_ = nullptr, *edSCurve_ = nullptr,
              *edPrDelay_ = nullptr, *edit1_ = nullptr;
    QTimer* tmrMonitor_ = nullptr;
    QTimer* tmrPr_ = nullptr;
    int shownAlarm_ = -2;
    int shownServo_ = -1;
    bool prShowsStop_ = false;
};

}  // namespace orva
