// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/AppStart.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/MainShell.h"
#include "app/SingleInstance.h"
#include "app/WorkerThreads.h"
#include "app/ui/FirstPaint.h"
#include "app/ui/Main_F.h"
#include "app/ui/QtTranslations.h"
#include "app/ui/Setting.h"
#include "app/ui/Welcome_F.h"
#include "base/Settings.h"
#include "base/TerminationSignals.h"
#include "base/Texts.h"
#include "params/ui/ParaList_F.h"
#include "scope/ui/ScopeALL_F.h"
#include "tools/Monthread.h"
#include "tools/ui/Alarm_f.h"
#include "tools/ui/AnalogZero_F.h"
#include "tools/ui/DIO_F.h"
#include "tools/ui/Gain_Jog_F.h"
#include "tools/ui/MonState_F.h"
#include "tools/ui/ORVA_Tools_F.h"
#include "tools/ui/ParaConfgTool_F.h"
#include "tools/ui/ParaWizard_F.h"
#include "tools/ui/SysInf_F.h"
#include "ui/DialogHooks.h"
#include "ui/Icons.h"

namespace orva {

bool AcquireSingleInstance(SingleInstanceLock& lock) {
    switch (lock.acquire(InstanceLockPath())) {
        case SingleInstanceLock::Result::Acquired:
            return true;
        case SingleInstanceLock::Result::AlreadyRunning:
            ShowMainMessage(nullptr,
                            QString::fromStdString(MsgText(
                                "Main_F", 1, "Program already Run ! 程式已經執行,請勿重複開啟 !")));
            return false;
        case SingleInstanceLock::Result::Error:
            ShowMainMessage(nullptr, QString("Create Mutex Error !\n") +
                                         QString::fromStdString(lock.errorText()));
            return false;
    }
    return false;
}

void RegisterToolWindows(TMain_F& main) {
    main.setToolFactory(ToolWindow::ParaList, [](TMain_F*) -> QWidget* { return new TParaList_F; });
    main.setToolFactory(ToolWindow::ParaWizard,
                        [](TMain_F*) -> QWidget* { return new TParaWizard_F; });
    main.setToolFactory(ToolWindow::Alarm, [](TMain_F*) -> QWidget* { return new TAlarm_f; });
    main.setToolFactory(ToolWindow::SysInf, [](TMain_F*) -> QWidget* { return new TSysInf_F; });
    main.setToolFactory(ToolWindow::AnalogZero,
                        [](TMain_F*) -> QWidget* { return new TAnalogZero_F; });
    main.setToolFactory(ToolWindow::Monitor,
                        [](TMain_F*) -> QWidget* { return new TMonState_F(*thrdMon); });
    main.setToolFactory(ToolWindow::Dio, [](TMain_F*) -> QWidget* { return new TDIO_F; });
    // Maintenance: the configuration database tool.
    main.setToolFactory(ToolWindow::ConfTool,
                        [](TMain_F*) -> QWidget* { return new TParaConfgTool_F; });
    main.setToolFactory(ToolWindow::GainJog, [](TMain_F*) -> QWidget* { return new TGain_Jog_F; });
    // The data scope; File > Open hands .scp files to it (TMain_F::openFileByName).
    main.setToolFactory(ToolWindow::Scope, [](TMain_F*) -> QWidget* { return new TScopeALL_F; });
    // The language file tool, shown by the maintenance switch "ORVA Tool Set".
    main.setToolFactory(ToolWindow::CaptionTool,
                        [](TMain_F*) -> QWidget* { return new TORVA_Tools_F; });
}

int RunOrvaSoft(QApplication& app, const QStringList& args) {
    // A request to end (SIGTERM, SIGINT, SIGHUP) takes the way out of closing the main window;
    // one that comes while the program is still starting ends it as soon as it stands.
    QPointer<TMain_F> main;
    int endSignal = 0;
    std::unique_ptr<QSocketNotifier> endNotifier;
    if (const int fd = InstallTerminationSignals(); fd >= 0) {
        endNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(endNotifier.get(), &QSocketNotifier::activated, &app, [&] {
            while (const int sig = TakeTerminationSignal()) {
                if (endSignal) continue;
                endSignal = sig;
                RestoreDefaultTerminationSignals();
                DebugLog("Ending on signal " + std::to_string(sig));
                if (main)
                    main->endOnSignal(sig);
                else
                    QApplication::exit(128 + sig);  // ends the welcome or a message box
            }
        });
    }

    // --report-first-dialog: "first dialog shown: <name>" on standard output once the first
    // dialog has been drawn, for start-up measurements (bench/app_startup_bench.cpp).
    if (args.contains("--report-first-dialog"))
        AfterFirstPaint(
            &app, [](QWidget* w) { return w->isWindow() && qobject_cast<QDialog*>(w); },
            [](QWidget* w) {
                std::printf("first dialog shown: %s\n", w->objectName().toUtf8().constData());
                std::fflush(stdout);
            });

    // No display name: the platform would append it to every caption, and the main window's
    // caption must read exactly "Varne ORVA-Soft - <device>".
    app.setApplicationName("orva-soft");
    app.setWindowIcon(AppIcon());

    // The texts first: every message below is looked up in the language of the settings.
    if (!OpenSettingsFiles()) ShowMainMessage(nullptr, QString::fromStdString(ErrMsg.get()));
    LoadStartupSettings();
    ApplyQtTranslations(nLangSW);

    // A second copy ends here, before any window shows.
    SingleInstanceLock lock;
    if (!AcquireSingleInstance(lock)) return 1;

    if (!args.contains("--no-welcome")) ShowWelcome(1000);

    main = new TMain_F();
    // The worker threads live as long as the main window, created suspended.
    CreateWorkerThreads();
    RegisterToolWindows(*main);
    main->createResidentWindows();
    if (args.contains("--on-line")) main->settingWindow()->setOfferOnLineFirst(true);
    if (QScreen* s = QGuiApplication::primaryScreen()) main->setGeometry(s->availableGeometry());
    main->showMaximized();
    main->startFirstSettingsTimer();

    const qsizetype grab = args.indexOf("--grab");
    if (grab >= 0 && grab + 1 < args.size()) {
        const QString& file = args[grab + 1];
        QTimer::singleShot(2500, &app, [file] {
            QScreen* s = QGuiApplication::primaryScreen();
            const bool ok = s && s->grabWindow(0).save(file, "PNG");
            DebugLog(std::string("Screen picture ") + (ok ? "saved to " : "failed: ") +
                     file.toStdString());
            QApplication::exit(ok ? 0 : 1);
        });
    }

    // The shell's convention: 128 + the signal's number after an end on request.
    const int rc = endSignal ? 128 + endSignal : app.exec();
    // The main window saves the settings when it is destroyed (its tool windows go with it).
    delete main.data();
    FreeWorkerThreads();
    ReleaseSettingsFiles();
    return rc;
}

}  // namespace orva
