#include "app/ui/AppStart.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "app/MainShell.h"
#include "app/SingleInstance.h"
#include "app/ui/Main_F.h"
#include "app/ui/Pictures.h"
#include "app/ui/Setting.h"
#include "app/ui/Welcome_F.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "params/Parathread.h"
#include "params/ui/ParaList_F.h"
#include "params/ui/ParaUiHooks.h"
#include "scope/ui/ScopeALL_F.h"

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

int RunOrvaSoft(QApplication& app, const QStringList& args) {
    // No display name: the platform would append it to every caption, and the main window's
    // caption must read exactly "Varne ORVA-Soft - <device>".
    app.setApplicationName("orva-soft");
    app.setWindowIcon(ToolIcon("OS", QColor(30, 70, 130)));

    // The texts first: every message below is looked up in the language of the settings.
    if (!OpenSettingsFiles()) ShowMainMessage(nullptr, QString::fromStdString(ErrMsg.get()));
    LoadStartupSettings();

    // A second copy ends here, before any window shows.
    SingleInstanceLock lock;
    if (!AcquireSingleInstance(lock)) return 1;

    if (!args.contains("--no-welcome")) ShowWelcome(1000);

    auto* main = new TMain_F();
    // The parameter thread lives as long as the main window; the list editor is its tool.
    if (!thrdPara) thrdPara = std::make_unique<CParaThread>();
    main->setToolFactory(ToolWindow::ParaList,
                         [](TMain_F*) -> QWidget* { return new TParaList_F; });
    if (auto* openPara = main->findChild<QAction*>("muOpenPara"))
        QObject::connect(openPara, &QAction::triggered, main, [main] {
            if (auto* w = qobject_cast<TParaList_F*>(main->openToolWindow(ToolWindow::ParaList)))
                w->openFile();
        });
    // The data scope; File > Open hands .scp files to it and .par files to the list editor.
    main->setToolFactory(ToolWindow::Scope, [](TMain_F*) -> QWidget* { return new TScopeALL_F; });
    auto openScope = [main](const QString& path) {
        auto* w = qobject_cast<TScopeALL_F*>(main->openToolWindow(ToolWindow::Scope));
        if (!w) return;
        if (path.isEmpty())
            w->openFile();
        else
            OpenScopeFileInWindow(w, path);
    };
    if (auto* a = main->findChild<QAction*>("muOpenScope"))
        QObject::connect(a, &QAction::triggered, main, [openScope] { openScope({}); });
    if (auto* a = main->findChild<QAction*>("muOpen"))
        QObject::connect(a, &QAction::triggered, main, [main, openScope] {
            const QString path = ParaChooseFile(
                main, "Open",
                "ORVA files (*.par *.scp);;Parameter file (*.par);;Scope file (*.scp)", false);
            switch (FileKindOf(path.toStdString())) {
                case OpenFileKind::Scope:
                    openScope(path);
                    break;
                case OpenFileKind::Parameter:
                    if (auto* w =
                            qobject_cast<TParaList_F*>(main->openToolWindow(ToolWindow::ParaList)))
                        w->openParFile(path);
                    break;
                case OpenFileKind::None:
                    break;
            }
        });
    main->createResidentWindows();
    if (args.contains("--on-line")) main->settingWindow()->setOfferOnLineFirst(true);
    if (QScreen* s = QGuiApplication::primaryScreen()) main->setGeometry(s->availableGeometry());
    main->showMaximized();
    main->startFirstSettingsTimer();

    const qsizetype grab = args.indexOf("--grab");
    if (grab >= 0 && grab + 1 < args.size()) {
        const QString file = args[grab + 1];
        QTimer::singleShot(2500, &app, [file] {
            QScreen* s = QGuiApplication::primaryScreen();
            const bool ok = s && s->grabWindow(0).save(file, "PNG");
            DebugLog(std::string("Screen picture ") + (ok ? "saved to " : "failed: ") +
                     file.toStdString());
            QApplication::exit(ok ? 0 : 1);
        });
    }

    const int rc = app.exec();
    // The main window saves the settings when it is destroyed.
    delete main;
    thrdPara.reset();
    thrdScope.reset();
    ReleaseSettingsFiles();
    return rc;
}

}  // namespace orva
