// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Main_F.h"

#include <signal.h>

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app/Help.h"
#include "app/MainShell.h"
#include "app/WorkerThreads.h"
#include "app/ui/About_F.h"
#include "app/ui/Compar.h"
#include "app/ui/FirstPaint.h"
#include "app/ui/Help_F.h"
#include "app/ui/MainGod_F.h"
#include "app/ui/Pictures.h"
#include "app/ui/QtTranslations.h"
#include "app/ui/Setting.h"
#include "app/ui/StatusBarApp.h"
#include "base/DriveIdentity.h"
#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveOwner.h"
#include "link/ModbusFrames.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/Thdbackground.h"
#include "params/Parathread.h"
#include "scope/ScopeDiag.h"
#include "scope/Scopethread_orva.h"
#include "tools/GainPanel.h"
#include "tools/Monthread.h"
#include "tools/ToolLink.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {

// The MDI area with the background picture.
class TBackgroundMdi : public QMdiArea {
  public:
    using QMdiArea::QMdiArea;

  protected:
    // Paints the plain background and a centred logo two thirds of the viewport width, capped at
    // 720, with a 3:1 aspect. For example, a 900 px wide viewport gives a 600x200 logo. Below 182
    // px of width w is at most 120, and the logo is skipped.
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        const QRect r = viewport()->rect();
        p.fillRect(r, QColor(232, 236, 242));
        const int w = std::min(r.width() * 2 / 3, 720);
        const int h = w / 3;
        if (w > 120) DrawLogo(p, QRect(r.center().x() - w / 2, r.center().y() - h / 2, w, h), true);
    }
};

// Links a tool window to the object names of its menu action and tool button, and to its open flag
// in WindowOpenFlags through a pointer to member.
struct ToolEntry {
    ToolWindow tool;
    const char* action;
    const char* button;  // may be null
    std::atomic<bool> WindowOpenFlags::* flag;
};
// ConfTool and CaptionTool have no tool button; they are reached only through their menu entries,
// which the maintenance switches show.
constexpr ToolEntry kTools[] = {
    {ToolWindow::Scope,       "muScope",       "tbScope",      &WindowOpenFlags::scope      },
    {ToolWindow::GainJog,     "muGain",        "tbGain",       &WindowOpenFlags::gainJog    },
    {ToolWindow::Dio,         "muDIO",         "tbDIO",        &WindowOpenFlags::dio        },
    {ToolWindow::Monitor,     "muMon",         "tbMon",        &WindowOpenFlags::monitor    },
    {ToolWindow::AnalogZero,  "muAnalog",      "tbAnalog",     &WindowOpenFlags::analogZero },
    {ToolWindow::SysInf,      "muModelInf",    "tbSysInf",     &WindowOpenFlags::sysInf     },
    {ToolWindow::Alarm,       "muAlarmInf",    "tbAlarm",      &WindowOpenFlags::alarm      },
    {ToolWindow::ParaList,    "muParaList",    "tbPara",       &WindowOpenFlags::paraList   },
    {ToolWindow::ParaWizard,  "muParaWizard",  "tbParaWizard", &WindowOpenFlags::paraWizard },
    {ToolWindow::ConfTool,    "muParaCfgTool", nullptr,        &WindowOpenFlags::confTool   },
    {ToolWindow::CaptionTool, "muOrvaTool",    nullptr,        &WindowOpenFlags::captionTool},
};

// Linear search over kTools. A tool that is not in the table falls back to the first entry
// (Scope).
const ToolEntry& EntryOf(ToolWindow t) {
    for (const ToolEntry& e : kTools)
        if (e.tool == t) return e;
    return kTools[0];
}

// Runs fn on the GUI thread for a main window that may be gone by then.
void PostToMain(const QPointer<TMain_F>& w, std::function<void(TMain_F*)> fn) {
    // Without an application object there is no event loop to post to, so the call is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // On the GUI thread fn runs at once; from any other thread it is queued to the application's
    // thread. In both cases the QPointer is checked at the moment fn would run, so a window
    // destroyed in between is skipped.
    if (QThread::currentThread() == app->thread()) {
        if (w) fn(w);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [w, fn = std::move(fn)] {
            if (w) fn(w);
        },
        Qt::QueuedConnection);
}

}  // namespace

TMain_F::TMain_F(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Main_F");
    setWindowTitle(Q(kAppTitle));
    try {
        // The MDI area comes first because buildMenus connects the Cascade entry to mdi_.
        mdi_ = new TBackgroundMdi(this);
        mdi_->setObjectName("mdiArea");
        statusBar_ = new TStatusBar(this);
        setStatusBar(statusBar_);
        // Menus before tool bars: each tool button looks up its action in actions_ by name. The
        // project panel creates memo_ and debugTabs_, which the sinks below use.
        buildMenus();
        buildToolBars();
        buildProjectPanel();

        auto* central = new QWidget(this);
        auto* h = new QHBoxLayout(central);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        h->addWidget(projectPanel_);
        h->addWidget(mdi_, 1);
        setCentralWidget(central);
        connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { showActiveWindowCaption(); });

        // Status text may come from worker threads. It is copied into a QString at once and
        // applied on the GUI thread through PostToMain.
        SetStatusSink([w = QPointer<TMain_F>(this)](int panel, const std::string& text) {
            PostToMain(w, [panel, t = QString::fromStdString(text)](TMain_F* m) {
                m->setStatusPanel(panel, t);
            });
        });
        // Messages go to the memo. While the debug panel is shown, its Message tab (where the memo
        // then sits) is brought to the front.
        SetMessagePanelSink([w = QPointer<TMain_F>(this)](const std::string& text) {
            PostToMain(w, [t = QString::fromStdString(text)](TMain_F* m) {
                m->appendMemo(t);
                if (m->debugTabs_->isVisible()) m->debugTabs_->setCurrentWidget(m->messagePage_);
            });
        });
        // Registers this window for code that reaches the main window through the hooks; the
        // destructor clears it only while it is still this window.
        SetMainWindowHooks(this);

        // Captions in the language of the settings file, then the hints.
        TranslateCaptions(this);
        setToolHints();
        // Ticks the language entry that matches nLangSW, clamped to the three entries 0..2.
        langGroup_->actions().value(std::clamp(nLangSW.load(), 0, 2))->setChecked(true);

        // The background thread is created here but handed to the settings dialog only later, in
        // createResidentWindows.
        bgThread_ = std::make_unique<TAppBackgroundThread>();

        // The project panel starts hidden.
        setProjectPanelVisible(false);
        // No factories are registered yet, so every tool entry and every file entry starts
        // disabled.
        updateToolActions();
        startUndoRetryTimer();
    } catch (const std::exception& e) {
        // The rest of the start-up steps are skipped; the program goes on.
        ShowMainMessage(this, QString("@0-0-0:\nMain Form init fail!(1)\n") + e.what());
    } catch (...) {
        ShowMainMessage(this, QString("@0-0-0\nMain Form init fail!(2)\n"));
    }
}

TMain_F::~TMain_F() {
    // The MDI area goes with the widgets below and activates nothing on its way out: no slot
    // of this (by then destroyed) window may run.
    disconnect(mdi_, nullptr, this, nullptr);
    // Each hook and sink set in the constructor or by the debug panel captures this window;
    // clearing them stops later calls from reaching it.
    gComm.SetTraceHook(nullptr);
    SetDebugSink(nullptr);
    SetScopeDiagSink(nullptr);
    SetStatusSink(nullptr);
    SetMessagePanelSink(nullptr);
    // Cleared only when the hooks still point at this window, so a hook registered by another
    // window is left in place.
    if (MainWindowHooks() == this) SetMainWindowHooks(nullptr);
    // The link settings in force at the end, also when a write to the drive changed them.
    if (!SaveSettingsOnExit()) DebugLog("Saving ORVA_SOFT.ini failed: " + ErrMsg.get());
    // The resident dialogs go before the thread they may use.
    delete setting_.data();
    // The resident dialogs are deleted by hand here, before bgThread_ is reset, rather than being
    // left to the parent's automatic child deletion that would come later.
    delete comPar_.data();
    // RequestStop is issued before the thread object is destroyed, so the thread is asked to end
    // before reset tears it down.
    if (bgThread_) {
        TAppBackgroundThread::RequestStop();
        bgThread_.reset();
    }
}

// Every menu entry is recorded in actions_ under its object name, and all later lookups (tool bar,
// kTools, updateToolActions) go through that name. A name added twice leaves only the last action
// in the map.
QAction* TMain_F::addAction(QMenu* menu, const char* name, const char* text) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(name);
    menu->addAction(a);
    actions_[name] = a;
    return a;
}

void TMain_F::buildMenus() {
    QMenuBar* bar = menuBar();
    auto menu = [&](const char* name, const char* title) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(name);
        return m;
    };

    // Open is hidden but still works: the Ctrl+O shortcut below checks the action's enabled state,
    // and filter 0 preselects the first filter.
    QMenu* file = menu("muFile", "File");
    QAction* open = addAction(file, "muOpen", "Open");
    open->setVisible(false);
    connect(open, &QAction::triggered, this, [this] { openFileDialog(0); });
    // A hidden entry takes no shortcut, so Ctrl+O is the window's own.
    connect(new QShortcut(QKeySequence("Ctrl+O"), this), &QShortcut::activated, this, [this, open] {
        if (open->isEnabled()) openFileDialog(0);
    });
    // Filters 1 and 2 preselect the parameter and scope file filters in the same dialog.
    connect(addAction(file, "muOpenPara", "Open Parameter File"), &QAction::triggered, this,
            [this] { openFileDialog(1); });
    connect(addAction(file, "muOpenScope", "Open Scope File"), &QAction::triggered, this,
            [this] { openFileDialog(2); });
    file->addSeparator();
    // Exit closes the program as its window's close button does (with the same refusals).
    QAction* exit = addAction(file, "muExit", "Exit");
    // The platform's standard Quit shortcut.
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* setting = menu("muSetting", "Setting");
    connect(addAction(setting, "muSettingForm", "Setting Form"), &QAction::triggered, this,
            [this] { openSettingsDialog(); });
    // Hidden entries that open the settings dialog at tab 0 or tab 1; captions are re-applied
    // afterwards in case the language was changed in the dialog.
    QAction* comm = addAction(setting, "muComm", "Comm");
    comm->setVisible(false);
    connect(comm, &QAction::triggered, this, [this] {
        openSettingsDialog(0);
        languageChanged();
    });
    QAction* langSet = addAction(setting, "muLangSet", "Language Set");
    langSet->setVisible(false);
    connect(langSet, &QAction::triggered, this, [this] {
        openSettingsDialog(1);
        languageChanged();
    });
    QMenu* lang = setting->addMenu("Language");
    lang->setObjectName("muLanguage");
    // QActionGroup is exclusive by default, so exactly one language stays ticked. Index i is the
    // value stored in nLangSW (0 English, 1 Traditional, 2 Simplified Chinese).
    langGroup_ = new QActionGroup(this);
    const char* langs[][2] = {
        {"muEnglish",  "English"            },
        {"muTChinese", "Traditional Chinese"},
        {"muSChinese", "Simplified Chinese" }
    };
    for (int i = 0; i < 3; ++i) {
        QAction* a = addAction(lang, langs[i][0], langs[i][1]);
        a->setCheckable(true);
        langGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { setLanguage(i); });
    }
    QAction* comPar = addAction(setting, "muComPar", "COM Parameter Setting");
    comPar->setVisible(false);
    connect(comPar, &QAction::triggered, this, [this] {
        // comPar_ is null until createResidentWindows runs; the cast also skips anything that is
        // not a dialog.
        if (auto* d = qobject_cast<QDialog*>(comPar_.data())) d->exec();
    });

    QMenu* tools = menu("muTools", "Tools");
    // These tool actions get their handlers in the kTools loop at the end of buildMenus.
    addAction(tools, "muScope", "Data Scope");
    addAction(tools, "muGain", "Gain / Jog");
    addAction(tools, "muDIO", "DI/O Diagnostic");
    addAction(tools, "muMon", "Status Monitor");
    addAction(tools, "muAnalog", "Analog input offset zeroing");
    addAction(tools, "muServoTuning", "Servo Tuning")->setVisible(false);

    QMenu* system = menu("muSystem", "System");
    addAction(system, "muModelInf", "Model Information");
    addAction(system, "muAlarmInf", "Alarm Information");

    QMenu* para = menu("muParameter", "Parameter");
    addAction(para, "muParaList", "Parameter List");
    addAction(para, "muParaWizard", "Parameter Wizard");
    addAction(para, "muParaCfgTool", "Para. Cfg. Tool")->setVisible(false);
    addAction(para, "muOrvaTool", "ORVA Tool")->setVisible(false);

    // Hidden until the maintenance switch for burn functions turns it on
    // (applyMaintenanceSwitches).
    burnMenu_ = menu("muBurn", "Burn");
    connect(addAction(burnMenu_, "muBurnDsp", "DSP Firmware Flash"), &QAction::triggered, this,
            [this] { startFlashProgram(false); });
    connect(addAction(burnMenu_, "muBurnKeypad", "Keypad Flash"), &QAction::triggered, this,
            [this] { startFlashProgram(true); });
    burnMenu_->menuAction()->setVisible(false);

    QMenu* window = menu("muWindow", "Window");
    QAction* project = addAction(window, "muProject", "Project");
    // Checkable so that it mirrors the panel; setProjectPanelVisible keeps the tick in step when
    // the panel is closed by its own button.
    project->setCheckable(true);
    connect(project, &QAction::triggered, this, [this](bool on) { setProjectPanelVisible(on); });
    window->addSeparator();
    connect(addAction(window, "muCascade", "Cascade"), &QAction::triggered, mdi_,
            &QMdiArea::cascadeSubWindows);
    // QMdiArea tiles in a grid; horizontal and vertical tiling stack the windows themselves.
    auto tile = [this](bool horizontal) {
        // Each window gets an equal strip of the viewport, left or top edge at r * i / n. With 3
        // windows in a 600 px tall area, horizontal tiling puts them at y = 0, 200 and 400, each
        // 200 px high. Minimized or maximized windows are restored first so that the new geometry
        // applies to a normal frame.
        const auto list = mdi_->subWindowList();
        if (list.isEmpty()) return;
        const QRect r = mdi_->viewport()->rect();
        const int n = static_cast<int>(list.size());
        for (int i = 0; i < n; ++i) {
            QMdiSubWindow* s = list[i];
            if (s->isMinimized() || s->isMaximized()) s->showNormal();
            if (horizontal)
                s->setGeometry(0, r.height() * i / n, r.width(), r.height() / n);
            else
                s->setGeometry(r.width() * i / n, 0, r.width() / n, r.height());
        }
    };
    connect(addAction(window, "muTileH", "Tile Horizontally"), &QAction::triggered, this,
            [tile] { tile(true); });
    connect(addAction(window, "muTileV", "Tile Vertically"), &QAction::triggered, this,
            [tile] { tile(false); });
    connect(addAction(window, "muMinimizeAll", "Minimize All"), &QAction::triggered, this, [this] {
        for (QMdiSubWindow* s : mdi_->subWindowList()) s->showMinimized();
    });
    window->addSeparator();
    // This group holds only the per-window entries, so listOpenWindows can remove exactly those
    // and leave the fixed entries alone.
    openWindows_ = new QActionGroup(this);
    // The window list is rebuilt each time the menu opens, so it always matches the current
    // subwindows.
    connect(window, &QMenu::aboutToShow, this, [this, window] { listOpenWindows(window); });

    QMenu* help = menu("muHelp", "Help");
    connect(addAction(help, "muTopic", "Topic"), &QAction::triggered, this,
            &TMain_F::showTopicHelp);
    connect(addAction(help, "muParaHelp", "Parameter "), &QAction::triggered, this,
            &TMain_F::showParameterHelp);
    connect(addAction(help, "muSupport", "Support"), &QAction::triggered, this,
            &TMain_F::openSupportPage);
    connect(addAction(help, "muAbout", "About"), &QAction::triggered, this, [this] {
        // about_ is null until createResidentWindows runs. The status caption is refreshed
        // afterwards for whichever subwindow is active once the modal dialog closes.
        if (about_) about_->exec();
        showActiveWindowCaption();
    });

    // Every kTools action name must already be in actions_ at this point; the map lookup would
    // otherwise give a null sender.
    for (const ToolEntry& e : kTools) {
        connect(actions_[e.action], &QAction::triggered, this,
                [this, t = e.tool] { openToolWindow(t); });
    }

    // Keyboard only.
    auto* god = new QShortcut(QKeySequence("Ctrl+Alt+G"), this);
    // These shortcuts have no menu entry, so the keyboard is the only way to reach the maintenance
    // dialog and the debug panel.
    connect(god, &QShortcut::activated, this, &TMain_F::showMaintenanceDialog);
    auto* dbg = new QShortcut(QKeySequence("Ctrl+Alt+I"), this);
    connect(dbg, &QShortcut::activated, this, &TMain_F::toggleDebugPanel);
}

QToolButton* TMain_F::addToolButton(QWidget* bar, const char* name, const char* text,
                                    QAction* action, const char* icon) {
    // The icon is not loaded here; the button is queued in pendingIcons_ and gets its icon in
    // loadToolIcons, after the first settings dialog has been painted.
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(text));
    pendingIcons_.push_back({b, action, icon});
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(56);
    // Clicks trigger the menu action, so button and menu share one handler. The enabled state is
    // copied once now and again on every change of the action.
    connect(b, &QToolButton::clicked, action, &QAction::trigger);
    // The button follows its menu entry's availability.
    connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    b->setEnabled(action->isEnabled());
    // The cast relies on bar being a tool bar; both callers pass the result of addToolBar.
    static_cast<QToolBar*>(bar)->addWidget(b);
    return b;
}

// Needs the actions from buildMenus: each button is bound to the entry looked up by name.
void TMain_F::buildToolBars() {
    auto* main = addToolBar("Tools");
    main->setObjectName("tbarMain");
    main->setMovable(false);
    addToolButton(main, "tbSetting", "Setting", actions_["muSettingForm"], "settings");
    addToolButton(main, "tbScope", "Scope", actions_["muScope"], "scope");
    addToolButton(main, "tbGain", "Gain", actions_["muGain"], "gain");
    addToolButton(main, "tbDIO", "DIO", actions_["muDIO"], "dio");
    addToolButton(main, "tbMon", "Mon", actions_["muMon"], "monitor");
    addToolButton(main, "tbAnalog", "Analog", actions_["muAnalog"], "analog-zero");
    addToolButton(main, "tbSysInf", "SysInf", actions_["muModelInf"], "sysinfo");
    addToolButton(main, "tbAlarm", "Alarm", actions_["muAlarmInf"], "alarm");
    addToolButton(main, "tbPara", "Para", actions_["muParaList"], "para-list");
    addToolButton(main, "tbParaWizard", "Para Wizard", actions_["muParaWizard"], "para-wizard");
    addToolButton(main, "tbTopic", "Topic", actions_["muTopic"], "help");
    addToolButton(main, "tbParaHelp", "ParaHelp", actions_["muParaHelp"], "para-help");
    addToolButton(main, "tbAbout", "About", actions_["muAbout"], "about");
    auto* win = addToolBar("Window");
    win->setObjectName("tbarWindow");
    win->setMovable(false);
    addToolButton(win, "tbCascade", "Cascade", actions_["muCascade"], "cascade");
    addToolButton(win, "tbTileH", "Tile Horizontally", actions_["muTileH"], "tile-horizontal");
    addToolButton(win, "tbTileV", "Tile Vertically", actions_["muTileV"], "tile-vertical");
}

void TMain_F::loadToolIcons() {
    // A menu action that has no icon of its own takes its button's icon, so both show the same
    // picture. The list is cleared afterwards, so a second call changes nothing.
    for (const PendingIcon& p : pendingIcons_) {
        p.button->setIcon(ToolIcon(p.icon));
        if (p.action->icon().isNull()) p.action->setIcon(p.button->icon());
    }
    pendingIcons_.clear();
}

void TMain_F::buildProjectPanel() {
    projectPanel_ = new QWidget(this);
    projectPanel_->setObjectName("pnlProject");
    auto* v = new QVBoxLayout(projectPanel_);
    v->setContentsMargins(2, 2, 2, 2);
    auto* header = new QHBoxLayout();
    projectTitle_ = new QLabel("Project", projectPanel_);
    projectTitle_->setObjectName("lbProjectTitle");
    projectWidthButton_ = new QToolButton(projectPanel_);
    projectWidthButton_->setText("<");
    // Toggles between 300 px with the title and body shown, and a 30 px strip with only the header
    // buttons; the arrow on the button points the way the next click goes.
    connect(projectWidthButton_, &QToolButton::clicked, this, [this] {
        projectWide_ = !projectWide_;
        projectPanel_->setFixedWidth(projectWide_ ? 300 : 30);
        projectWidthButton_->setText(projectWide_ ? "<" : ">");
        projectTitle_->setVisible(projectWide_);
        projectBody_->setVisible(projectWide_);
    });
    auto* closeButton = new QToolButton(projectPanel_);
    closeButton->setText("x");
    connect(closeButton, &QToolButton::clicked, this, [this] { setProjectPanelVisible(false); });
    header->addWidget(projectTitle_, 1);
    header->addWidget(projectWidthButton_);
    header->addWidget(closeButton);
    v->addLayout(header);

    projectBody_ = new QWidget(projectPanel_);
    auto* body = new QVBoxLayout(projectBody_);
    body->setContentsMargins(0, 0, 0, 0);
    memo_ = new QPlainTextEdit(projectBody_);
    memo_->setObjectName("memoMsg");
    memo_->setReadOnly(true);
    // With the cap reached, the oldest lines are dropped as new ones are appended.
    memo_->setMaximumBlockCount(5000);
    body->addWidget(memo_);

    debugTabs_ = new QTabWidget(projectBody_);
    debugTabs_->setObjectName("pcDebug");
    auto* inf = new QWidget();
    inf->setObjectName("tsInf");
    buildDebugPanel(inf);
    debugTabs_->addTab(inf, "Inf");
    auto* scopePage = new QWidget();
    scopePage->setObjectName("tsScope");
    buildScopeGrids(scopePage);
    debugTabs_->addTab(scopePage, "Scope");
    // The Message page starts with an empty layout; toggleDebugPanel moves the memo into it while
    // the debug panel is shown and back out when it is hidden.
    messagePage_ = new QWidget();
    messagePage_->setObjectName("tsMessage");
    new QVBoxLayout(messagePage_);
    debugTabs_->addTab(messagePage_, "Message");
    connect(debugTabs_, &QTabWidget::currentChanged, this, [this](int i) {
        // The title follows the chosen tab only while the tabs are shown; otherwise it keeps the
        // project caption.
        if (debugTabs_->isVisible()) projectTitle_->setText(debugTabs_->tabText(i));
    });
    debugTabs_->hide();
    body->addWidget(debugTabs_, 1);
    v->addWidget(projectBody_, 1);
    // The panel starts 300 px wide, the wide state of the width button.
    projectPanel_->setFixedWidth(300);
}

void TMain_F::buildDebugPanel(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);

    auto* timerBox = new QCheckBox("Enable Timer", content);
    timerBox->setObjectName("cbEnableTimer");
    // Ticking the box refreshes at once and then every 500 ms until it is unticked.
    debugTimer_ = new QTimer(this);
    debugTimer_->setInterval(500);
    connect(debugTimer_, &QTimer::timeout, this, &TMain_F::refreshDebugPanel);
    connect(timerBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            refreshDebugPanel();
            debugTimer_->start();
        } else {
            debugTimer_->stop();
        }
    });
    v->addWidget(timerBox);

    // Every frame on the line, for bug reports; only while the panel is shown.
    traceBox_ = new QCheckBox("Trace frames", content);
    traceBox_->setObjectName("cbTrace");
    // Installs a hook on the link that logs each frame with TX or RX and decodes it as RTU or
    // ASCII. Unticking removes the hook; toggleDebugPanel unticks the box when the panel is
    // hidden.
    connect(traceBox_, &QCheckBox::toggled, this, [](bool on) {
        if (!on) {
            gComm.SetTraceHook(nullptr);
            return;
        }
        gComm.SetTraceHook([](const FrameTrace& f) {
            DebugLog(
                std::string(f.direction == FrameDirection::Sent ? "TX " : "RX ") +
                modbus::FrameText(f.rtu ? modbus::Framing::Rtu : modbus::Framing::Ascii, f.bytes));
        });
    });
    v->addWidget(traceBox_);

    auto* grid = new QGridLayout();
    // These names are the keys that refreshDebugPanel uses to find each box in debugFlags_, so the
    // two lists must match.
    const char* flags[] = {"Scope",       "GainJog",  "DIO",        "Monitor",    "AnalogZero",
                           "SysInf",      "Alarm",    "ParaList",   "ParaWizard", "ConfTool",
                           "CaptionTool", "BgThread", "ParaThread", "MonThread",  "ScopeThread"};
    int i = 0;
    for (const char* f : flags) {
        auto* cb = new QCheckBox(f, content);
        // Indicators only: the boxes take no clicks and no focus. They fill two columns, row i / 2
        // and column i % 2; for example ConfTool, at index 9, goes to row 4, column 1.
        cb->setAttribute(Qt::WA_TransparentForMouseEvents);
        cb->setFocusPolicy(Qt::NoFocus);
        debugFlags_[f] = cb;
        grid->addWidget(cb, i / 2, i % 2);
        ++i;
    }
    v->addLayout(grid);
    debugPortOwner_ = new QLabel(content);
    debugPortOwner_->setObjectName("lbPortOwner");
    v->addWidget(debugPortOwner_);

    auto button = [&](const char* name, const char* text, auto fn) {
        auto* b = new QPushButton(text, content);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, fn);
        v->addWidget(b);
    };
    button("bbClear", "Clear", [this] { memo_->clear(); });
    // Frees the port whatever holds it, then refreshes the panel so that the owner label shows the
    // result.
    button("bbFreeCom", "Free COM port", [this] {
        ForceReleasePort();
        refreshDebugPanel();
    });
    button("bbLinkDump", "Link Settings", [this] {
        // Each dump line becomes its own memo line.
        for (const std::string& s : LinkSettingsDump()) appendMemo(QString::fromStdString(s));
    });
    button("bbComDcb", "Show Com DCB Inf.", [this] {
        for (const std::string& s : PortLineDump()) appendMemo(QString::fromStdString(s));
    });
    button("bbRetry", "Retry / Timeouts",
           [this] { appendMemo(QString::fromStdString(RetryTimeoutsDump())); });
    button("bbThreads", "Worker Threads", [this] {
        for (const std::string& s : WorkerThreadsDump()) appendMemo(QString::fromStdString(s));
    });
    v->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

void TMain_F::buildScopeGrids(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto grid = [page, v](const char* name, ScopeGrid which) {
        const ScopeGridRow& header = ScopeGridHeader(which);
        // The column count comes from the header returned for that grid.
        auto* t = new QTableWidget(0, static_cast<int>(header.size()), page);
        t->setObjectName(name);
        QStringList titles;
        for (const std::string& h : header) titles << QString::fromStdString(h);
        t->setHorizontalHeaderLabels(titles);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->setDefaultSectionSize(16);
        t->horizontalHeader()->setDefaultSectionSize(56);
        v->addWidget(t, 1);
        return t;
    };
    QTableWidget* view = grid("sgScopeView", ScopeGrid::View);
    QTableWidget* buffer = grid("sgScopeBuffer", ScopeGrid::Buffer);
    auto* clear = new QPushButton("Clear", page);
    clear->setObjectName("bbClearScopeGrids");
    connect(clear, &QPushButton::clicked, this, [view, buffer] {
        view->setRowCount(0);
        buffer->setRowCount(0);
    });
    v->addWidget(clear);
    // The scope window's diagnostic rows (GUI thread); the view grid keeps the newest 500.
    SetScopeDiagSink([view = QPointer<QTableWidget>(view), buffer = QPointer<QTableWidget>(buffer)](
                         ScopeGrid which, const std::vector<ScopeGridRow>& rows) {
        // Buffer rows replace the whole table, while View rows are appended. Cells past the
        // table's column count are dropped. A grid destroyed before the rows arrive is skipped
        // through the QPointer.
        QTableWidget* t = which == ScopeGrid::View ? view.data() : buffer.data();
        if (!t) return;
        if (which == ScopeGrid::Buffer) t->setRowCount(0);
        for (const ScopeGridRow& row : rows) {
            const int r = t->rowCount();
            t->insertRow(r);
            for (size_t c = 0; c < row.size() && static_cast<int>(c) < t->columnCount(); ++c)
                t->setItem(r, static_cast<int>(c),
                           new QTableWidgetItem(QString::fromStdString(row[c])));
        }
        constexpr int kKeep = 500;
        // Rows are removed from the top until 500 remain; for example, 480 existing rows plus 30
        // new ones give 510 rows, and the first 10 are dropped.
        if (t->rowCount() > kKeep) {
            const int drop = t->rowCount() - kKeep;
            for (int i = 0; i < drop; ++i) t->removeRow(0);
        }
        t->scrollToBottom();
    });
}

void TMain_F::refreshDebugPanel() {
    // Open flags are read from the shared WindowOpen atomics. A worker thread counts as running
    // when it exists and is not suspended.
    const std::pair<const char*, bool> states[] = {
        {"Scope",       WindowOpen.scope                      },
        {"GainJog",     WindowOpen.gainJog                    },
        {"DIO",         WindowOpen.dio                        },
        {"Monitor",     WindowOpen.monitor                    },
        {"AnalogZero",  WindowOpen.analogZero                 },
        {"SysInf",      WindowOpen.sysInf                     },
        {"Alarm",       WindowOpen.alarm                      },
        {"ParaList",    WindowOpen.paraList                   },
        {"ParaWizard",  WindowOpen.paraWizard                 },
        {"ConfTool",    WindowOpen.confTool                   },
        {"CaptionTool", WindowOpen.captionTool                },
        {"BgThread",    bgThread_ && !bgThread_->isSuspended()},
        {"ParaThread",  thrdPara && !thrdPara->isSuspended()  },
        {"MonThread",   thrdMon && !thrdMon->isSuspended()    },
        {"ScopeThread", thrdScope && !thrdScope->isSuspended()},
    };
    for (const auto& [name, on] : states) debugFlags_[name]->setChecked(on);
    // Shows who holds the port, by name and number, together with the last result of waiting for
    // the port.
    debugPortOwner_->setText(QString("PortUser=%1 (%2)\ndwWaitComRslt=%3")
                                 .arg(QString::fromStdString(PortUserName()))
                                 .arg(PortUser.load())
                                 .arg(dwWaitComRslt.load()));
}

void TMain_F::appendMemo(const QString& line) {
    memo_->appendPlainText(line);
}

bool TMain_F::debugPanelVisible() const {
    // isHidden reports the tabs' own state even while the whole project panel is hidden, where
    // isVisible would be false.
    return !debugTabs_->isHidden();
}
bool TMain_F::projectPanelVisible() const {
    return !projectPanel_->isHidden();
}

void TMain_F::toggleDebugPanel() {
    QVBoxLayout* body = static_cast<QVBoxLayout*>(projectBody_->layout());
    // Showing the panel opens the project panel, moves the memo into the Message tab (addWidget
    // takes it out of the body layout) and starts the debug sink. Hiding it reverses each of these
    // steps and also switches frame tracing off.
    if (!debugPanelVisible()) {
        setProjectPanelVisible(true);
        messagePage_->layout()->addWidget(memo_);
        debugTabs_->show();
        debugTabs_->setCurrentIndex(0);
        projectTitle_->setText(debugTabs_->tabText(0));
        refreshDebugPanel();
        SetDebugSink([w = QPointer<TMain_F>(this)](const std::string& text) {
            PostToMain(w, [t = QString::fromStdString(text)](TMain_F* m) { m->appendMemo(t); });
        });
    } else {
        traceBox_->setChecked(false);
        SetDebugSink(nullptr);
        debugTabs_->hide();
        // Back at index 0, above the tabs, where buildProjectPanel placed it.
        body->insertWidget(0, memo_);
        projectTitle_->setText(actions_["muProject"]->text());
    }
}

void TMain_F::setProjectPanelVisible(bool on) {
    projectPanel_->setVisible(on);
    // Keeps the Window/Project tick in step however the panel was shown or closed.
    actions_["muProject"]->setChecked(on);
}

void TMain_F::updateToolActions() {
    for (const ToolEntry& e : kTools) {
        // A tool is available only once a factory is registered for it. Scope and ParaWizard also
        // need a confirmed drive, and AnalogZero needs a drive for which deviceConfirmed allowed
        // it. The tool buttons follow through their actions' changed signal.
        bool on = factories_.count(e.tool) != 0;
        if (e.tool == ToolWindow::Scope || e.tool == ToolWindow::ParaWizard)
            on = on && deviceConfirmed_;
        if (e.tool == ToolWindow::AnalogZero) on = on && analogAllowed_;
        actions_[e.action]->setEnabled(on);
    }
    // File/Open hands files to the parameter list and the scope window.
    const bool fileOk = deviceConfirmed_ && (factories_.count(ToolWindow::ParaList) ||
                                             factories_.count(ToolWindow::Scope));
    // All three file entries need a confirmed drive and a factory for either the parameter list or
    // the scope window.
    for (const char* a : {"muOpen", "muOpenPara", "muOpenScope"}) actions_[a]->setEnabled(fileOk);
    // COM parameter setting becomes available only once createResidentWindows has made its dialog.
    actions_["muComPar"]->setEnabled(comPar_ != nullptr);
}

void TMain_F::setToolFactory(ToolWindow tool, ToolFactory factory) {
    // An empty factory unregisters the tool; its actions are recomputed either way.
    if (factory)
        factories_[tool] = std::move(factory);
    else
        factories_.erase(tool);
    updateToolActions();
}

void TMain_F::listOpenWindows(QMenu* window) {
    // The previous window entries are taken out of the menu and deleted, so entries are not added
    // twice on each opening.
    for (QAction* a : openWindows_->actions()) {
        window->removeAction(a);
        delete a;
    }
    const QList<QMdiSubWindow*> list = mdi_->subWindowList();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QMdiSubWindow* s = list[i];
        const QString title = s->widget() ? s->widget()->windowTitle() : s->windowTitle();
        // Numbered from 1 with an ampersand mnemonic; the second window, for example, shows as "2
        // title" and is reached with the key 2. The active window's entry is ticked.
        QAction* a = window->addAction(QString("&%1 %2").arg(i + 1).arg(title));
        a->setObjectName(QString("muOpenWindow%1").arg(i + 1));
        a->setCheckable(true);
        a->setChecked(s == mdi_->activeSubWindow());
        openWindows_->addAction(a);
        connect(a, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(s)] {
            // The subwindow may have closed after the menu was built; the QPointer then yields
            // null and the entry does nothing.
            if (!sub) return;
            if (sub->isMinimized()) sub->showNormal();
            mdi_->setActiveSubWindow(sub);
        });
    }
}

void TMain_F::showActiveWindowCaption() {
    const QMdiSubWindow* s = mdi_->activeSubWindow();
    // Panel 1 shows the title of the active subwindow's content, or nothing when no subwindow is
    // active.
    statusBar_->setPanelText(1, s && s->widget() ? s->widget()->windowTitle() : QString());
}

QMdiSubWindow* TMain_F::findToolSubWindow(ToolWindow tool) const {
    auto it = toolWindows_.find(tool);
    // Null when no window is recorded for the tool, or when the stored pointer no longer yields a
    // window.
    return it == toolWindows_.end() ? nullptr : it->second.data();
}

void TMain_F::openFileDialog(int filter) {
    const QStringList filters = QString::fromStdString(OpenFileFilter()).split(";;");
    // The filter string holds the filters joined with ";;", and the index picks the one
    // preselected in the dialog; an index out of range selects none.
    QString selected = filters.value(filter);
    const QString path = QFileDialog::getOpenFileName(this, {}, {}, filters.join(";;"), &selected);
    if (!path.isEmpty()) openFileByName(path);
}

bool TMain_F::openFileByName(const QString& path) {
    ToolWindow tool = ToolWindow::ParaList;
    // Parameter and parameter-list files go to the parameter list window, scope files go to the
    // scope window, and unknown kinds are refused.
    switch (FileKindOf(path.toStdString())) {
        case OpenFileKind::Parameter:
        case OpenFileKind::ParameterList:
            break;
        case OpenFileKind::Scope:
            tool = ToolWindow::Scope;
            break;
        case OpenFileKind::None:
            return false;
    }
    QWidget* w = openToolWindow(tool);
    if (!w) return false;
    // Calls the window's openFileByName by name, so the window must expose it as an invokable
    // method taking a QString; if it does not, the call fails and the failure is logged.
    if (!QMetaObject::invokeMethod(w, "openFileByName", Q_ARG(QString, path))) {
        DebugLog("File/Open: the window cannot open " + path.toStdString());
        return false;
    }
    return true;
}

QWidget* TMain_F::openToolWindow(ToolWindow tool) {
    const ToolEntry& entry = EntryOf(tool);
    QMdiSubWindow* existing = findToolSubWindow(tool);
    // An open window is brought back and activated instead of being created a second time. The
    // flag and the recorded subwindow must both be set.
    if ((WindowOpen.*(entry.flag)).load() && existing) {
        existing->showNormal();
        mdi_->setActiveSubWindow(existing);
        existing->raise();
        return existing->widget();
    }
    auto f = factories_.find(tool);
    if (f == factories_.end()) return nullptr;
    // The factory makes the window with this window as the argument; a null result means no
    // window.
    QWidget* w = f->second(this);
    if (!w) return nullptr;
    // Both the content and its frame are deleted on close, which fires the destroyed handler
    // below.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Where the window placed itself (10, 10 for most) is where its frame goes, at a size that
    // fits the frame's area as far as the window's own minimum allows.
    const QPoint place = w->pos();
    QMdiSubWindow* sub = mdi_->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->move(place);
    const QSize room = mdi_->viewport()->size() - QSize(place.x(), place.y());
    // The size is the frame's preferred size cut to the room left right of and below the position,
    // but never below its minimum. For example, in an 800x600 viewport at (10, 10) the room is
    // 790x590, so a 900x400 hint becomes 790x400.
    sub->resize(sub->sizeHint().boundedTo(room).expandedTo(sub->minimumSizeHint()));
    toolWindows_[tool] = sub;
    (WindowOpen.*(entry.flag)).store(true);
    // The window clears its flag when it closes; a window that forgets still does not leave
    // the flag pointing at nothing.
    connect(w, &QObject::destroyed, this, [flag = entry.flag] { (WindowOpen.*flag).store(false); });
    // Captions are translated before the window is first shown, so it appears in the current
    // language.
    TranslateCaptions(w);
    w->show();
    return w;
}

void TMain_F::createResidentWindows() {
    // Each resident dialog is made once and reused; the settings dialog gets the background thread
    // created in the constructor. residentReady_ releases the first-settings timer, and the tool
    // actions are recomputed because comPar_ now exists.
    setting_ = new TSetting_F(this, bgThread_.get());
    god_ = new TMainGod_F(this);
    about_ = new TORVA_A_About_F(this);
    comPar_ = new TComPar_F(this);
    residentReady_ = true;
    updateToolActions();
}

TSetting_F* TMain_F::settingWindow() const {
    return qobject_cast<TSetting_F*>(setting_.data());
}

void TMain_F::startUndoRetryTimer() {
    // The owner keeps the pause between attempts; each tick only asks whether one is due.
    undoRetryTimer_ = new QTimer(this);
    // Polls once a second; retryPendingUndo itself skips the tick while offline or while
    // ScopeState is not 0.
    undoRetryTimer_->setInterval(1000);
    connect(undoRetryTimer_, &QTimer::timeout, this, [this] { retryPendingUndo(false); });
    undoRetryTimer_->start();
}

void TMain_F::startFirstSettingsTimer() {
    firstSettingsTimer_ = new QTimer(this);
    // Polls every 100 ms until createResidentWindows has set residentReady_.
    firstSettingsTimer_->setInterval(100);
    connect(firstSettingsTimer_, &QTimer::timeout, this, &TMain_F::onFirstSettingsTick);
    firstSettingsTimer_->start();
    // The first look as soon as the message loop runs: with the resident windows made, the
    // dialog need not wait a whole interval.
    QTimer::singleShot(0, this, &TMain_F::onFirstSettingsTick);
}

void TMain_F::onFirstSettingsTick() {
    // Runs once: firstSettingsShown_ keeps the zero-delay shot and the timer from both opening the
    // dialog.
    if (!residentReady_ || firstSettingsShown_) return;
    firstSettingsTimer_->stop();
    firstSettingsShown_ = true;
    // The tool-bar icons are drawn once the dialog is on the screen, not before it.
    if (QWidget* dlg = settingWindow())
        AfterFirstPaint(
            dlg, [dlg](QWidget* w) { return w == dlg; }, [this](QWidget*) { loadToolIcons(); });
    else
        loadToolIcons();
    // The modal dialog opens only after the icon loading has been arranged, so exec does not block
    // that setup.
    openSettingsDialog();
}

void TMain_F::openSettingsDialog(int tab) {
    TSetting_F* dlg = settingWindow();
    if (!dlg) return;
    // A negative tab leaves the dialog on whatever tab it last showed.
    if (tab >= 0) dlg->setCurrentTab(tab);
    dlg->exec();
}

void TMain_F::setLanguage(int lang) {
    // Clamped to the three languages, so 5 becomes 2 and -1 becomes 0, then saved; a failed save
    // is only logged.
    nLangSW = std::clamp(lang, 0, 2);
    if (!SaveLanguage()) DebugLog("Saving LangSW failed");
    languageChanged();
}

void TMain_F::languageChanged() {
    // Applies Qt's translations, re-ticks the language entry, then re-captions this window, every
    // named top-level window other than tooltips and popups, and every MDI child.
    ApplyQtTranslations(nLangSW);
    if (QAction* a = langGroup_->actions().value(std::clamp(nLangSW.load(), 0, 2)))
        a->setChecked(true);
    TranslateCaptions(this);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || w->objectName().isEmpty()) continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::ToolTip || type == Qt::Popup) continue;
        TranslateCaptions(w);
    }
    for (QMdiSubWindow* s : mdi_->subWindowList())
        if (s->widget()) TranslateCaptions(s->widget());
    // Visible windows rebuild the texts they set when activated.
    auto reactivate = [](QWidget* w) {
        // Only windows that are shown and declare refreshActivationTexts() are called, by name
        // through the meta-object system.
        if (w && w->isVisible() && w->metaObject()->indexOfMethod("refreshActivationTexts()") >= 0)
            QMetaObject::invokeMethod(w, "refreshActivationTexts");
    };
    for (QWidget* w : QApplication::topLevelWidgets()) reactivate(w);
    for (QMdiSubWindow* s : mdi_->subWindowList()) reactivate(s->widget());
    setToolHints();
    showActiveWindowCaption();
    // Panel 3 is rewritten only when it already shows the on-line text; an empty panel stays
    // empty.
    if (!statusBar_->panelText(3).isEmpty())
        statusBar_->setPanelText(3, QString::fromStdString(OnLineText(OnLine)));
}

void TMain_F::setToolHints() {
    for (const ToolHint& h : ToolHints()) {
        // Buttons are found by object name; a hint for a button that does not exist is skipped.
        // The status tip reaches panel 0 through event().
        auto* b = findChild<QToolButton*>(Q(h.button));
        if (!b) continue;
        const QString text = QString::fromStdString(ToolHintText(h));
        b->setToolTip(text);
        b->setStatusTip(text);
    }
}

void TMain_F::setDeviceCaption(const QString& typeName) {
    setWindowTitle(QString::fromStdString(DeviceCaption(typeName.toStdString())));
}

void TMain_F::setStatusPanel(int panel, const QString& text) {
    statusBar_->setPanelText(panel, text);
}

void TMain_F::deviceConfirmed(int32_t identityCode) {
    deviceConfirmed_ = true;
    // Analog zeroing is allowed only for the drive identity kIdentityOrvaB.
    analogAllowed_ = identityCode == kIdentityOrvaB;
    updateToolActions();
    // The drive answers again: what could not be put back goes now.
    if (OnLine) retryPendingUndo(true);
}

void TMain_F::releaseGainControlPanel() {
    ReleaseGainControlPanel();
}

void TMain_F::retryPendingUndo(bool now) {
    // Timer ticks (now false) are skipped while offline or while ScopeState is not 0; now = true
    // skips this check entirely.
    if (!now && (!OnLine || ScopeState != 0)) return;
    std::string report;
    // When RetryPendingIfDue returns true its report is shown to the user; otherwise any report is
    // only logged.
    if (TheDriveOwner().RetryPendingIfDue(now, report))
        ShowMainMessage(this, QString::fromStdString(report));
    else if (!report.empty())
        DebugLog(report);
}

void TMain_F::closeEvent(QCloseEvent* e) {
    std::string refusal;
    // A refusal keeps the window open and tells the user why; the event is ignored so nothing
    // closes.
    if (!MainWindowMayClose(&refusal)) {
        ShowMainMessage(this, QString::fromStdString(refusal));
        e->ignore();
        return;
    }
    ReleaseGainControlPanel();
    // The DIO, Gain/Jog and Monitor windows are closed before EndAll.
    for (ToolWindow t : {ToolWindow::Dio, ToolWindow::GainJog, ToolWindow::Monitor})
        if (QMdiSubWindow* s = findToolSubWindow(t)) s->close();
    // Whatever still holds the drive ends; one last attempt for what has not been put back,
    // and the user hears what is left.
    TheDriveOwner().EndAll();
    if (!TheDriveOwner().Pending().empty())
        if (const std::vector<std::string> left = TheDriveOwner().RetryPending(); !left.empty())
            ShowMainMessage(this, QString::fromStdString(NotPutBackText(left)));
    if (help_) help_->close();
    e->accept();
    // Ends the event loop; accepting the event alone would only close this window.
    QApplication::quit();
}

void TMain_F::endOnSignal(int sig) {
    // Set first, so that code checking it knows the program is ending before anything below runs.
    ProgramEnding = true;
    // Every activity stops and puts back what it changed on the drive (a capture, the panel,
    // forcing, tuning), whatever dialog is open; nothing is asked.
    TheDriveOwner().EndAll();
    if (const std::vector<std::string> left = TheDriveOwner().Pending(); !left.empty())
        DebugLog(NotPutBackText(left));
    // Dialogs first, so that each one's exec() returns as if cancelled.
    for (int i = 0; i < 16; ++i) {
        // Nested modal dialogs close one at a time, innermost first, at most 16 levels. A modal
        // that is still active after being rejected or closed is hidden so that the next pass
        // reaches the one beneath it.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal) modal->hide();
    }
    mdi_->closeAllSubWindows();
    if (help_) help_->close();
    // Exit code 128 plus the signal number, the shell's convention; SIGTERM (15), for example,
    // ends with 143.
    QApplication::exit(128 + sig);
}

bool TMain_F::event(QEvent* e) {
    // Hints go to panel 0.
    if (e->type() == QEvent::StatusTip) {
        // Every status tip, from menus as well as tool buttons, goes to panel 0 and is consumed
        // here, so the default status bar handling is skipped.
        statusBar_->setPanelText(0, static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

}  // namespace orva
