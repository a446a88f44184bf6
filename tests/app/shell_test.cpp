// The application shell on the offscreen platform: languages, one running copy, closing,
// saving at the end, the status bar, posted messages, help, maintenance switches, tool
// windows and the settings dialog against an in-process virtual ORVA-B.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/SingleInstance.h"
#include "app/ui/AppStart.h"
#include "app/ui/Help_F.h"
#include "app/ui/MainGod_F.h"
#include "app/ui/Main_F.h"
#include "app/ui/Setting.h"
#include "app/ui/StatusBarApp.h"
#include "base/IniFile.h"
#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "scope/ScopeDiag.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "ui/RadioGroup.h"
#include "ui/TranslateCaptions.h"
#include "ui/WindowMessageTarget.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {

// The parent of the test's source folder; each Home copies resources/help from it.
const std::filesystem::path kSourceRoot =
    std::filesystem::path(QT_TESTCASE_SOURCEDIR).parent_path();

// Message boxes of the main and settings windows, captured instead of shown.
struct Messages {
    QStringList texts;
    Messages() {
        SetMainMessageHook([this](QWidget*, const QString& t) { texts << t; });
        SetSettingMessageHook([this](QWidget*, const QString& t) { texts << t; });
    }
    ~Messages() {
        SetMainMessageHook(nullptr);
        SetSettingMessageHook(nullptr);
    }
};

// A portable home with ORVA_HOME pointing at it, the files opened, settings loaded.
struct Home : test::TempHome {
    // Points ORVA_HOME at the temporary folder and writes Caption.ini and Message.ini only when
    // their texts are non-empty. It then copies the help pages in, opens the files and loads the
    // start-up settings. The variable is removed again on destruction.
    explicit Home(const std::string& caption = {}, const std::string& message = {}) {
        qputenv("ORVA_HOME", QByteArray::fromStdString(dir().string()));
        if (!caption.empty()) write("Caption.ini", caption);
        if (!message.empty()) write("Message.ini", message);
        std::filesystem::copy(kSourceRoot / "resources" / "help", dir() / "help",
                              std::filesystem::copy_options::recursive);
        open();
        LoadStartupSettings();
    }
    ~Home() { qunsetenv("ORVA_HOME"); }
};

// A window that sets texts when it is activated.
class ActivatedWindow : public QWidget {
    Q_OBJECT
  public:
    int refreshed = 0;
    // Counts calls. Q_INVOKABLE lets the shell call it by name through Qt's meta-object system.
    Q_INVOKABLE void refreshActivationTexts() { ++refreshed; }
};

// A window that takes files from File/Open.
class FileWindow : public QWidget {
    Q_OBJECT
  public:
    QStringList opened;
    // Records each path handed over, in order.
    Q_INVOKABLE void openFileByName(const QString& path) { opened.push_back(path); }
};

QAction* Action(QWidget* w, const char* name) {
    // Returns null when no action has that object name.
    return w->findChild<QAction*>(name);
}

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
  private slots:
    void languageSwitchTranslatesKeyedCaptionsOnly();
    void secondInstanceIsRefused();
    void closingRefusedWhileScopeRuns();
    void linkSettingsSavedAtTheEnd();
    void statusPanelsFollowTheBarWidth();
    void postedMessagesArriveInOrderAndStopWithTheWindow();
    void helpOpensPagesByLanguageAndDevice();
    void maintenanceSwitchesShowHiddenMenus();
    void toolWindowOpensOnceAndClearsItsFlag();
    void debugPanelTakesDebugLogLines();
    void debugPanelShowsTheScopeGrids();
    void fileOpenHandsFilesToTheirWindows();
    void firstSettingsDialogPutsTheProgramOnLine();
};

void ShellTest::languageSwitchTranslatesKeyedCaptionsOnly() {
    // Captions are keyed as name.Cap.1 under the section named by the window's object name. Main_F
    // holds the main window's keys, Test_F the test dialog's, and Message.ini the scope hint
    // 103.1.
    Home home(
        "[Main_F]\nmuFile.Cap.1=檔案\ntbScope.Cap.1=示波器\n"
        "[Test_F]\nCap.1=測試視窗\nlbKeyed.Cap.1=有鍵\ntsPage.Cap.1=頁\n"
        "rdgpLang.Cap.1=選擇語言\nrdgpLang0.Cap.1=英文\nrdgpLang1.Cap.1=繁體\n"
        "rdgpLang2.Cap.1=簡體\n",
        "[Main_F]\n103.1=示波器提示\n");
    TMain_F main;
    QDialog other;
    // Test_F is the section in which this dialog's keys are looked up.
    other.setObjectName("Test_F");
    other.setWindowTitle("Test");
    auto* layout = new QVBoxLayout(&other);
    auto* keyed = new QLabel("Keyed", &other);
    keyed->setObjectName("lbKeyed");
    // lbPlain has a name but no key, and the third label has no name, so both must keep their
    // text.
    auto* plain = new QLabel("Plain", &other);
    plain->setObjectName("lbPlain");
    auto* unnamed = new QLabel("Unnamed", &other);
    auto* tabs = new QTabWidget(&other);
    auto* page = new QWidget;
    page->setObjectName("tsPage");
    tabs->addTab(page, "Page");
    auto* group = new TRadioGroup("Language", &other);
    group->setObjectName("rdgpLang");
    // The group's title and items are keyed rdgpLang and rdgpLang0 to rdgpLang2. The first item's
    // text differs from the others in form, so only its position decides its key.
    for (const char* t : {"1.  English", "2", "3"}) group->addItem(t);
    for (QWidget* w : std::initializer_list<QWidget*>{keyed, plain, unnamed, tabs, group})
        layout->addWidget(w);
    // A dialog inside the main window keeps its own section.
    QDialog inner(&main);
    // This dialog sits inside the main window, and its label named muFile would take Main_F's 檔案
    // if it used the parent's section. It must keep its own section instead.
    inner.setObjectName("Inner_F");
    auto* innerLabel = new QLabel("muFile", &inner);
    innerLabel->setObjectName("muFile");

    // Only the shown window is expected to get its activation texts refreshed on a switch.
    ActivatedWindow shown, hidden;
    shown.setObjectName("Shown_F");
    hidden.setObjectName("Hidden_F");
    shown.show();

    // Switching to language 1 sets nLangSW, saves LangSW in ORVA_SOFT.ini, translates keyed
    // captions and checks the matching language menu item.
    main.setLanguage(1);

    QCOMPARE(nLangSW.load(), 1);
    IniFile saved(home.path("ORVA_SOFT.ini"));
    QVERIFY(saved.load());
    QCOMPARE(saved.readInteger("Global", "LangSW", -1), 1);
    QCOMPARE(main.findChild<QMenu*>("muFile")->title(), QString("檔案"));
    // muTools has no key for language 1, so it keeps its English title.
    QCOMPARE(main.findChild<QMenu*>("muTools")->title(), QString("Tools"));
    QVERIFY(Action(&main, "muTChinese")->isChecked());
    auto* scope = main.findChild<QToolButton*>("tbScope");
    QCOMPARE(scope->text(), QString("示波器"));
    QCOMPARE(scope->toolTip(), QString("示波器提示"));  // hints come from the messages
    // tbMon has no hint in Message.ini, so it keeps its English one.
    QCOMPARE(main.findChild<QToolButton*>("tbMon")->toolTip(), QString("Status Monitor"));
    QCOMPARE(other.windowTitle(), QString("測試視窗"));
    QCOMPARE(keyed->text(), QString("有鍵"));
    QCOMPARE(plain->text(), QString("Plain"));
    QCOMPARE(unnamed->text(), QString("Unnamed"));
    QCOMPARE(tabs->tabText(0), QString("頁"));
    QCOMPARE(group->title(), QString("選擇語言"));
    QCOMPARE(group->itemText(0), QString("英文"));
    QCOMPARE(group->itemText(2), QString("簡體"));
    QCOMPARE(innerLabel->text(), QString("muFile"));
    QCOMPARE(shown.refreshed, 1);
    QCOMPARE(hidden.refreshed, 0);
    // Panel 1 shows the caption of the window translated last.
    TranslateCaptions(&other);
    QCOMPARE(main.statusBarApp()->panelText(1), QString("測試視窗"));
}

void ShellTest::secondInstanceIsRefused() {
    // Message.ini holds only the language-2 text 1.2 for the refusal.
    Home home({}, "[Main_F]\n1.2=程序已经运行\n");
    Messages messages;
    SingleInstanceLock first;
    // The lock path lies directly in the home folder.
    QCOMPARE(first.acquire(InstanceLockPath()), SingleInstanceLock::Result::Acquired);
    QCOMPARE(InstanceLockPath().parent_path(), home.dir());

    SingleInstanceLock second;
    QVERIFY(!AcquireSingleInstance(second));
    QVERIFY(!second.held());
    // In language 0 the refusal shows the built-in two-language text.
    QCOMPARE(messages.texts.value(0), QString("Program already Run ! 程式已經執行,請勿重複開啟 !"));
    nLangSW = 2;
    QVERIFY(!AcquireSingleInstance(second));
    QCOMPARE(messages.texts.value(1), QString("程序已经运行"));

    // The lock ends with the first copy.
    first.release();
    // Once the first copy releases the lock, acquiring succeeds and shows no further box, so the
    // count stays at 2.
    QVERIFY(AcquireSingleInstance(second));
    QCOMPARE(messages.texts.size(), 2);
}

void ShellTest::closingRefusedWhileScopeRuns() {
    Home home;
    Messages messages;
    TMain_F main;
    main.show();
    // While ScopeState is 1, close() returns false, the window stays and the single box says why.
    // With 0 it closes.
    ScopeState = 1;
    QVERIFY(!main.close());
    QVERIFY(main.isVisible());
    QCOMPARE(messages.texts, QStringList{"Scope is Running!"});
    ScopeState = 0;
    QVERIFY(main.close());
    QVERIFY(!main.isVisible());
}

void ShellTest::linkSettingsSavedAtTheEnd() {
    Home home;
    // The file starts with a language and a port device path, and these must survive the save.
    home.write("ORVA_SOFT.ini", "[Global]\nLangSW=2\n[Ports]\nCOM3=/dev/ttyUSB0\n");
    home.open();
    LoadStartupSettings();
    {
        TMain_F main;
        // As after a write to the drive.
        ComPort = 2;
        ComStat = 7;
        ComBaud = 3;
        ComPtrtl = 6;
        AssignedStation = true;
        DevIdx = 3;
    }
    // The block's end destroyed the window. The link globals set inside the block, and DevIdx
    // under Global, must now be in the file alongside the earlier keys.
    IniFile ini(home.path("ORVA_SOFT.ini"));
    QVERIFY(ini.load());
    QCOMPARE(ini.readInteger("Comm", "Port", -1), 2);
    QCOMPARE(ini.readInteger("Comm", "Sta", -1), 7);
    QCOMPARE(ini.readInteger("Comm", "Baud", -1), 3);
    QCOMPARE(ini.readInteger("Comm", "Protocol", -1), 6);
    QCOMPARE(ini.readInteger("Comm", "AssignedStation", -1), 1);
    QCOMPARE(ini.readInteger("Global", "DevIdx", -1), 3);
    QCOMPARE(ini.readInteger("Global", "LangSW", -1), 2);
    QCOMPARE(ini.readString("Ports", "COM3", ""), std::string("/dev/ttyUSB0"));
}

void ShellTest::statusPanelsFollowTheBarWidth() {
    TStatusBar bar;
    bar.show();
    // Expected first and third panel widths for each bar width; the second stays 150 and the last
    // 80. 2000 gives 400, a fifth of the bar. At 400 the fixed panels alone need 480, so the third
    // is 0 and the sum check is skipped.
    struct Case {
        int width;
        int p0, p2;
    } cases[] = {
        {1000, 250, 520 },
        {1250, 250, 770 },
        {2000, 400, 1370},
        {400,  250, 0   }
    };
    for (const Case& c : cases) {
        bar.resize(c.width, 24);
        QCOMPARE(bar.panelWidth(0), c.p0);
        QCOMPARE(bar.panelWidth(1), 150);
        QCOMPARE(bar.panelWidth(2), c.p2);
        QCOMPARE(bar.panelWidth(3), 80);
        // The panel with "ON Line" stays on the bar.
        if (c.width >= 480) QCOMPARE(c.p0 + 150 + c.p2 + 80, c.width);
    }
    bar.setPanelText(3, "ON Line");
    QCOMPARE(bar.panelText(3), QString("ON Line"));
}

void ShellTest::postedMessagesArriveInOrderAndStopWithTheWindow() {
    // The window is owned by a unique_ptr, so the test can destroy it between posts.
    auto window = std::make_unique<QWidget>();
    std::vector<int64_t> got;
    bool onGuiThread = true;
    // The handler records each wParam and notes whether every call ran on the GUI thread.
    auto* wt = new WindowMessageTarget(window.get(), [&](const WindowMessage& m) {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        got.push_back(m.wParam);
    });
    // target is shared with the worker threads, which only post through it.
    MessageTargetPtr target = wt->target();
    std::thread worker([target] {
        for (int i = 0; i < 50; ++i) target->post(WM_AUTO_DETECT, i, 0);
    });
    worker.join();
    QVERIFY(got.empty());  // queued, not called on the worker
    // QTRY_COMPARE runs the event loop until all 50 messages have arrived; they must then read 0
    // to 49 in posting order.
    QTRY_COMPARE(got.size(), size_t(50));
    QVERIFY(onGuiThread);
    for (int i = 0; i < 50; ++i) QCOMPARE(got[size_t(i)], int64_t(i));

    // Posted, then the window goes before the loop runs: nothing arrives.
    got.clear();
    // This post is queued before the window is destroyed. It must be dropped with the window, as
    // must the 20 posted afterwards.
    target->post(WM_AUTO_DETECT, 1000, 0);
    window.reset();
    QVERIFY(target->revoked());
    std::thread late([target] {
        for (int i = 0; i < 20; ++i) target->post(WM_AUTO_DETECT, 1001, i);
    });
    late.join();
    // Gives the event loop 50 ms to deliver anything still queued.
    QTest::qWait(50);
    QVERIFY(got.empty());
}

void ShellTest::helpOpensPagesByLanguageAndDevice() {
    Home home;
    TMain_F main;
    // Topic help in language 2 opens the Simplified Chinese main page, both as the address and as
    // the local file.
    nLangSW = 2;
    main.showTopicHelp();
    QVERIFY(main.helpWindow());
    QCOMPARE(main.helpWindow()->lastAddress(), QString("ORVA_Soft_CHS.chm::/HTML/010Main.htm"));
    QVERIFY(main.helpWindow()->browser()->source().toLocalFile().endsWith("CHS/HTML/010Main.htm"));
    nLangSW = 0;
    // Device 3/2 identifies as the B family, so parameter help opens 024ParaContent_B in English.
    DEV_INF b;
    b.nDev0 = 3;
    b.nDev1 = 2;
    CurDevInf = b;
    main.showParameterHelp();
    QCOMPARE(main.helpWindow()->lastAddress(),
             QString("ORVA_Soft_ENG.chm::/HTML/024ParaContent_B.htm"));
    QVERIFY(main.helpWindow()->browser()->toPlainText().contains("ORVA-B"));
    nLangSW = 1;
    // Window id 274 maps to the language page, in language 1's file.
    main.showHelp(274);
    QCOMPARE(main.helpWindow()->lastAddress(), QString("ORVA_Soft_CHT.chm::/HTML/120Language.htm"));
    // A page not shipped is said to be missing rather than showing the previous one.
    main.showHelp(1026);
    QVERIFY(main.helpWindow()->browser()->toPlainText().contains("420StupWizard.htm"));
    // The alarm window's page, in the language chosen.
    main.showHelp(770);
    QCOMPARE(main.helpWindow()->lastAddress(), QString("ORVA_Soft_CHT.chm::/HTML/320Alarm.htm"));
    QVERIFY(main.helpWindow()->browser()->toPlainText().contains(QString::fromUtf8("警報履歷")));
}

void ShellTest::maintenanceSwitchesShowHiddenMenus() {
    Home home;
    TMain_F main;
    // Resident windows are created first, so the Burn menu exists and starts hidden.
    main.createResidentWindows();
    QMenu* burn = main.findChild<QMenu*>("muBurn");
    QVERIFY(!burn->menuAction()->isVisible());
    TMainGod_F* god = main.maintenanceDialog();
    // showMaintenanceDialog returns only after the dialog closes, so a zero-delay timer operates
    // it from inside: it ticks two switches and presses OK.
    QTimer::singleShot(0, god, [god] {
        god->box("cbBurn")->setChecked(true);
        god->box("cbDsp1k")->setChecked(true);
        god->findChild<QPushButton*>("bbOK")->click();
    });
    main.showMaintenanceDialog();
    // OK applies only the two ticked switches: hidden parameters stay off, the Burn menu shows and
    // the ORVA tool item stays hidden.
    QVERIFY(Maint.burnFunctions);
    QVERIFY(Maint.dsp1kTrigger);
    QVERIFY(!Maint.hiddenParameters);
    QVERIFY(burn->menuAction()->isVisible());
    QVERIFY(!Action(&main, "muOrvaTool")->isVisible());

    // Cancel keeps the switches; the boxes show them again on the next opening.
    QTimer::singleShot(0, god, [god] {
        // On reopening, the box shows the saved switch; unticking it and then cancelling must
        // leave Maint.burnFunctions set.
        QVERIFY(god->box("cbBurn")->isChecked());
        god->box("cbBurn")->setChecked(false);
        god->findChild<QPushButton*>("bbCancel")->click();
    });
    main.showMaintenanceDialog();
    QVERIFY(Maint.burnFunctions);
    QVERIFY(burn->menuAction()->isVisible());
}

void ShellTest::toolWindowOpensOnceAndClearsItsFlag() {
    Home home;
    TMain_F main;
    // Without a factory, the monitor's menu item and button exist but are disabled, and opening
    // the window fails.
    QVERIFY(!Action(&main, "muMon")->isEnabled());  // no window yet: present, disabled
    QVERIFY(!main.findChild<QToolButton*>("tbMon")->isEnabled());
    QVERIFY(!main.openToolWindow(ToolWindow::Monitor));
    int made = 0;
    // Installing a factory enables both, and the counter shows how many windows it has made.
    main.setToolFactory(ToolWindow::Monitor, [&made](TMain_F*) {
        ++made;
        auto* w = new QWidget;
        w->setObjectName("MonState_F");
        return w;
    });
    QVERIFY(Action(&main, "muMon")->isEnabled());
    QVERIFY(main.findChild<QToolButton*>("tbMon")->isEnabled());
    Action(&main, "muMon")->trigger();
    // A second trigger while the window is open makes no new window.
    Action(&main, "muMon")->trigger();
    QCOMPARE(made, 1);
    QVERIFY(WindowOpen.monitor);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    // Closing the sub-window clears WindowOpen.monitor, hence the wait in QTRY; the next trigger
    // then makes a fresh window.
    main.mdiArea()->subWindowList().first()->close();
    QTRY_VERIFY(!WindowOpen.monitor);
    Action(&main, "muMon")->trigger();
    QCOMPARE(made, 2);
}

void ShellTest::fileOpenHandsFilesToTheirWindows() {
    Home home;
    TMain_F main;
    FileWindow* para = nullptr;
    FileWindow* scope = nullptr;
    // The factories return FileWindows, which record the paths the shell hands to openFileByName.
    main.setToolFactory(ToolWindow::ParaList, [&para](TMain_F*) { return para = new FileWindow; });
    main.setToolFactory(ToolWindow::Scope, [&scope](TMain_F*) { return scope = new FileWindow; });
    // .PAR, .xlsx and .doc all go to the same parameter list window, made once. No scope window is
    // made until a .SCP file arrives.
    QVERIFY(main.openFileByName("/d/a.PAR"));
    QVERIFY(main.openFileByName("/d/list.xlsx"));
    QVERIFY(main.openFileByName("/d/list.doc"));
    QVERIFY(para);
    QCOMPARE(para->opened, (QStringList{"/d/a.PAR", "/d/list.xlsx", "/d/list.doc"}));
    QVERIFY(!scope);
    QVERIFY(main.openFileByName("/d/run.SCP"));
    QVERIFY(scope);
    QCOMPARE(scope->opened, QStringList{"/d/run.SCP"});
    // A text file opens nothing.
    QVERIFY(!main.openFileByName("/d/notes.txt"));
    // Only the two windows made are in the MDI area.
    QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
}

void ShellTest::debugPanelTakesDebugLogLines() {
    Home home;
    TMain_F main;
    QVERIFY(!main.projectPanelVisible());
    // Showing the debug panel also shows the project panel.
    main.toggleDebugPanel();
    QVERIFY(main.debugPanelVisible());
    QVERIFY(main.projectPanelVisible());
    // A line logged on a worker thread reaches the memo through the event loop, hence the wait.
    std::thread([] { DebugLog("line from a worker"); }).join();
    QTRY_VERIFY(main.messageMemo()->toPlainText().contains("line from a worker"));
    main.toggleDebugPanel();
    QVERIFY(!main.debugPanelVisible());
    // With the panel hidden, a line goes to LOG.ini in the home and not to the memo.
    DebugLog("line to the log file");
    QVERIFY(!main.messageMemo()->toPlainText().contains("line to the log file"));
    QVERIFY(home.read("LOG.ini").find("line to the log file") != std::string::npos);
}

// The scope window's diagnostic rows land in the debug panel's two scope grids: the view grid
// keeps the newest 500 rows, the buffer grid shows the last check only.
void ShellTest::debugPanelShowsTheScopeGrids() {
    Home home;
    {
        TMain_F main;
        auto* view = main.findChild<QTableWidget*>("sgScopeView");
        auto* buffer = main.findChild<QTableWidget*>("sgScopeBuffer");
        QVERIFY(view && buffer);
        // The view grid has one column per header field, and the first column is headed Event.
        QCOMPARE(view->columnCount(), static_cast<int>(ScopeGridHeader(ScopeGrid::View).size()));
        QCOMPARE(view->horizontalHeaderItem(0)->text(), QString("Event"));
        // After 501 rows the oldest, 0, is dropped, so the grid runs from 1 at the top to 500 at
        // row 499.
        for (int i = 0; i < 501; ++i)
            ScopeDiag(ScopeGrid::View, {
                                           {"Redraw", std::to_string(i)}
            });
        QCOMPARE(view->rowCount(), 500);
        QCOMPARE(view->item(0, 1)->text(), QString("1"));
        QCOMPARE(view->item(499, 1)->text(), QString("500"));
        const std::vector<ScopeGridRow> check{
            {"CH1", "yes"},
            {"CH2", "no" },
            {"CH3", "no" }
        };
        // Two identical checks of 3 rows leave 3 rows, because each check replaces the buffer
        // grid's rows.
        ScopeDiag(ScopeGrid::Buffer, check);
        ScopeDiag(ScopeGrid::Buffer, check);
        QCOMPARE(buffer->rowCount(), 3);
        QCOMPARE(buffer->item(1, 0)->text(), QString("CH2"));
    }
    // The main window is gone: the rows go nowhere.
    ScopeDiag(ScopeGrid::View, {{"Redraw"}});
}

void ShellTest::firstSettingsDialogPutsTheProgramOnLine() {
    Home home;
    Messages messages;
    vdrive::DriveOptions opt;
    opt.family = "B";
    // The drive is family B with default options, and every port gComm opens reaches it
    // in-process.
    auto drive = std::make_shared<vdrive::VirtualDrive>(opt);
    gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
    // DevIdx 3 is stored as the program's device index before the window is built.
    DevIdx = 3;
    {
        TMain_F main;
        main.createResidentWindows();
        main.show();
        // Operates the dialog once the start-up timer has opened it.
        QTimer driver;
        bool pressed = false;
        // Polls every 20 ms until the settings dialog is visible. Then, once only, guarded by
        // pressed, it chooses on-line and device 3 and presses OK.
        connect(&driver, &QTimer::timeout, &main, [&] {
            auto* dlg = qobject_cast<QDialog*>(main.settingsDialog());
            if (pressed || !dlg || !dlg->isVisible()) return;
            pressed = true;
            dlg->findChild<QRadioButton*>("rbOnLine")->setChecked(true);
            dlg->findChild<QComboBox*>("cbDevByUser")->setCurrentIndex(3);
            dlg->findChild<QPushButton*>("bbOK")->click();
        });
        driver.start(20);
        // The start-up timer opens the settings dialog. The wait ends within 20 s once the dialog
        // was shown, OK was pressed and the dialog has closed.
        main.startFirstSettingsTimer();
        QTRY_VERIFY_WITH_TIMEOUT(
            main.firstSettingsShown() && pressed && !main.settingsDialog()->isVisible(), 20000);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        QVERIFY(OnLine);
        // Going on-line puts the device name in the caption and ON Line on panel 3, and enables
        // the settings menu item.
        QCOMPARE(main.windowTitle(), QString("Varne ORVA-Soft - ORVA-B Servo"));
        QCOMPARE(main.statusBarApp()->panelText(3), QString("ON Line"));
        QVERIFY(Action(&main, "muSettingForm")->isEnabled());
        // The port is closed while the window still exists, and the test line is released after
        // the window is gone.
        gComm.ClosePort();
    }
    test::ReleaseTestLine();
}

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
