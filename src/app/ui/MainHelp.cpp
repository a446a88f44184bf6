// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's help, support page, flashing programs and maintenance switches.
#include <signal.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <filesystem>

#include "app/Help.h"
#include "app/MainShell.h"
#include "app/ui/Help_F.h"
#include "app/ui/MainGod_F.h"
#include "app/ui/Main_F.h"
#include "base/State.h"
#include "base/Texts.h"
#include "ui/MainWindowHooks.h"

namespace orva {

// Builds the help address from the help file for the current language (nLangSW) and the page that
// HelpPageForId maps the id to, then hands it to showHelpAddress.
void TMain_F::showHelp(int helpId) {
    const std::string file = HelpFileName(nLangSW);
    showHelpAddress(QString::fromStdString(HelpAddress(file, HelpPageForId(helpId))));
}

// Same help file for the current language, opened at the fixed topic page kHelpTopicPage.
void TMain_F::showTopicHelp() {
    showHelpAddress(QString::fromStdString(HelpAddress(HelpFileName(nLangSW), kHelpTopicPage)));
}

// The page is chosen by the series code of a snapshot of the connected drive's information, so the
// help matches the drive's series rather than a fixed page.
void TMain_F::showParameterHelp() {
    const DEV_INF dev = CurDevInf.get();
    showHelpAddress(
        QString::fromStdString(HelpAddress(HelpFileName(nLangSW), ParaHelpPage(dev.seriesCode()))));
}

// The help window is made on first use and kept in help_ for every later call; show, raise and
// activate bring it to the front even when it is already open behind other windows.
void TMain_F::showHelpAddress(const QString& address) {
    if (!help_) help_ = new THelp_F(this);
    help_->showAddress(address);
    help_->show();
    help_->raise();
    help_->activateWindow();
}

// Opens the support address for the current language in the system's default browser; an invalid
// address or a refused open both end in the same message.
void TMain_F::openSupportPage() {
    const QUrl url(QString::fromStdString(SupportUrl(nLangSW)));
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        ShowMainMessage(this, "CreateProcess failed.");
}

void TMain_F::startFlashProgram(bool keypad) {
    // One pid slot per flash program: index 1 for the keypad tool, 0 for the DSP tool. Signal 0
    // sends nothing and only tests whether the process still exists, so a copy we started earlier
    // is not started twice.
    qint64& pid = flashPid_[keypad ? 1 : 0];
    // Already running (started by us): do not start a second copy.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) {
        DebugLog("Flash program already running, pid " + std::to_string(pid));
        return;
    }
    const std::filesystem::path program =
        FlashProgram(keypad, QCoreApplication::applicationDirPath().toStdString());
    const QString path = QString::fromStdString(program.string());
    // Cleared first so that a failed start leaves no old pid behind; startDetached writes the new
    // pid only on success. The program runs with its own folder as the working directory.
    pid = 0;
    if (program.empty() || !QFileInfo(path).isExecutable() ||
        !QProcess::startDetached(path, {}, QFileInfo(path).absolutePath(), &pid)) {
        ShowMainMessage(
            this, keypad
                      ? QString::fromStdString(MsgText("Main_F", 3, "Open KeyPad Flash APP Err!"))
                      : QString::fromStdString(MsgText("Main_F", 2, "Open DSP Flash APP Err!")));
    }
}

// god_ stays null until createResidentWindows runs. The switches are applied after exec returns,
// whether the dialog was accepted or cancelled.
void TMain_F::showMaintenanceDialog() {
    if (!god_) return;
    god_->exec();
    applyMaintenanceSwitches(god_->orvaToolTicked());
}

// The burn menu and the configuration tool follow the Maint flags, while the ORVA tool entry
// follows the dialog's tick box. Turning a switch on also opens its tool window; turning it off
// only hides the entry.
void TMain_F::applyMaintenanceSwitches(bool orvaToolTicked) {
    burnMenu_->menuAction()->setVisible(Maint.burnFunctions);
    actions_["muParaCfgTool"]->setVisible(Maint.paraConfigTool);
    if (Maint.paraConfigTool) openToolWindow(ToolWindow::ConfTool);
    actions_["muOrvaTool"]->setVisible(orvaToolTicked);
    if (orvaToolTicked) openToolWindow(ToolWindow::CaptionTool);
}

}  // namespace orva
