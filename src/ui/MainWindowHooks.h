// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a window may ask of the main window, without knowing it: a message box, a status
// text, the project panel, help, and the language and device changes of the settings window.
// The shell is the only place that knows every window; the windows know only this.
//
// The main window installs itself with SetMainWindowHooks() when it is built and removes
// itself when it is destroyed; MainWindowHooks() is null before that and in tests that build
// a dialog alone, so callers check it. Everything runs on the GUI thread.
//
// The main window opens the settings window as `TSetting_F dlg(mainWidget); dlg.exec()`
// style: a resident TSetting_F(QWidget* parent) whose exec() returns QDialog::Accepted on OK,
// with setCurrentTab(int) choosing tab 0 ("Comm Port") or 1 ("Language") before exec().
// Caption walk of a window: TranslateCaptions(QWidget*) in ui/TranslateCaptions.h.
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace orva {

class MainWindowHooksIface {
  public:
    virtual ~MainWindowHooksIface() = default;

    // Caption becomes "Varne ORVA-Soft - " + typeName (the ServoTypeName of CurDevInf).
    virtual void setDeviceCaption(const QString& typeName) = 0;
    // Status bar panel 0..3 (1: caption of the window last translated, 3: "ON Line"/"OFF Line").
    virtual void setStatusPanel(int panel, const QString& text) = 0;
    // nLangSW has changed (and was saved by the caller): translate every window, re-run the
    // visible windows' activation texts (a window that sets texts when activated declares
    // `Q_INVOKABLE void refreshActivationTexts()`), set the tool-button hints again.
    virtual void languageChanged() = 0;
    // A device was confirmed in the settings window (on-line or off-line): the analog-zero
    // button and menu entry are enabled exactly for identity 0x30002, and the file menu, the
    // scope and wizard entries and buttons are enabled.
    virtual void deviceConfirmed(int32_t identityCode) = 0;
    // Off-line chosen: untick the gain/jog window's control panel when that window is open.
    virtual void releaseGainControlPanel() = 0;
    // The help window at the page of a window's help id (273 "Comm Port", 274 "Language").
    virtual void showHelp(int helpId) = 0;
    // The help window at a topic address (a parameter's page).
    virtual void showHelpAddress(const QString& address) = 0;
    // Shows or hides the project panel beside the MDI area.
    virtual void setProjectPanelVisible(bool on) = 0;
    // The main window as parent for dialogs.
    virtual QWidget* mainWidget() = 0;
};

namespace detail {
inline MainWindowHooksIface* mainWindowHooks = nullptr;
}

// Null while no main window exists.
inline MainWindowHooksIface* MainWindowHooks() {
    return detail::mainWindowHooks;
}
inline void SetMainWindowHooks(MainWindowHooksIface* hooks) {
    detail::mainWindowHooks = hooks;
}

// Every message box of the windows goes through here, so that tests read the text instead of
// blocking on a modal box. Null restores the standard box.
using MainMessageFn = std::function<void(QWidget* parent, const QString& text)>;
void SetMainMessageHook(MainMessageFn fn);
void ShowMainMessage(QWidget* parent, const QString& text);

}  // namespace orva
