// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The communication settings window: on-line/off-line, port (and the device each COM number
// maps to), station, baud, protocol, device, auto-detection, writing new link settings into
// the drive, and the language. The decisions live in app/SettingLogic.h; this class shows
// them.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "app/SettingLogic.h"
#include "base/MessageTarget.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace orva {

class TAppBackgroundThread;
class TRadioGroup;
class WindowMessageTarget;

// Every message box of the settings and timeouts windows goes through here, so that tests
// read the text instead of blocking on a modal box. Null restores the standard box.
using SettingMessageFn = std::function<void(QWidget* parent, const QString& text)>;
void SetSettingMessageHook(SettingMessageFn fn);
void ShowSettingMessage(QWidget* parent, const QString& text);

class TSetting_F : public QDialog {
    Q_OBJECT
  public:
    // The search runs on `thread` (the program's background thread); without one the window
    // keeps a thread of its own.
    explicit TSetting_F(QWidget* parent = nullptr, TAppBackgroundThread* thread = nullptr);
    ~TSetting_F() override;

    // 0 "Comm Port", 1 "Language".
    void setCurrentTab(int tab);
    // After a language switch: the texts activation sets (device list, detect button).
    Q_INVOKABLE void refreshActivationTexts();

    // The first showing offers On-Line even though the program starts off-line (the program's
    // --on-line option: a ready set-up such as the demo folder goes on-line with one OK).
    void setOfferOnLineFirst(bool on) { offerOnLineFirst_ = on; }

    // The detected serial devices offered for a COM number (tests replace the scan).
    void setDeviceScan(std::function<std::vector<std::string>()> scan);

    // Where the search's messages arrive (tests may post to it).
    const MessageTargetPtr& messageTarget() const;
    const SettingAutoDetect& autoDetect() const { return detect_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    void reject() override;

  private:
    void buildControls();
    void activate();
    void rebuildDeviceList();
    void refreshPortDevices();
    void onModeToggled();
    void onDeviceChanged(int idx);
    void onAssignToggled(bool on);
    void onLanguageChosen(int idx);
    void onPortDeviceChosen();
    void onAutoDetect();
    void onWindowMessage(const WindowMessage& m);
    void onWriteToDrive();
    void onOk();
    void onHelp();
    void setDetectRunning(bool running);
    void setDriveTexts(const QString& ver, const QString& drv, const QString& motor);
    SettingChoice choice() const;
    SettingEffects effects();
    void message(const std::string& text);

    TAppBackgroundThread* thread_;
    std::unique_ptr<TAppBackgroundThread> ownThread_;
    SettingAutoDetect detect_;
    WindowMessageTarget* msgTarget_ = nullptr;
    std::function<std::vector<std::string>()> deviceScan_;
    bool firstShow_ = true;
    bool offerOnLineFirst_ = false;
    bool detectButtonsEnabled_ = true;

    QTabWidget* pages_ = nullptr;
    QWidget* tsComm_ = nullptr;
    QWidget* tsLanguage_ = nullptr;
    QWidget* tsModel_ = nullptr;
    QRadioButton* rbOnLine_ = nullptr;
    QRadioButton* rbOffLine_ = nullptr;
    QGroupBox* gbPort_ = nullptr;
    QGroupBox* gbSetting_ = nullptr;
    QGridLayout* portGrid_ = nullptr;
    QGridLayout* settingGrid_ = nullptr;
    QComboBox* cbxPort_ = nullptr;
    QComboBox* cbxPortDevice_ = nullptr;
    QPushButton* bbAutoDetc_ = nullptr;
    QProgressBar* pbAuto_ = nullptr;
    QCheckBox* cbAssignSta_ = nullptr;
    QLabel* lbStation_ = nullptr;
    QComboBox* cbxStation_ = nullptr;
    QComboBox* cbxBaud_ = nullptr;
    QComboBox* cbxProtocol_ = nullptr;
    QPushButton* bbWriteCom_ = nullptr;
    QComboBox* cbDevByUser_ = nullptr;
    TRadioGroup* rdgpLang_ = nullptr;
    QLabel* stVer_ = nullptr;
    QLabel* stDrv_ = nullptr;
    QLabel* stMotor_ = nullptr;
    QPushButton* bbOK_ = nullptr;
    QPushButton* bbCancel_ = nullptr;
    QPushButton* BitBtn1_ = nullptr;
    QLabel* statusPanel0_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
};

}  // namespace orva
