// A request to end from the desktop (SIGTERM, SIGINT, SIGHUP) takes the way out of closing the
// main window: tool windows and threads stop, ORVA_SOFT.ini is saved, the lock is freed, and
// the program ends with 128 + the signal's number.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "app/SingleInstance.h"
#include "app/WorkerThreads.h"
#include "app/ui/AppStart.h"
#include "app/ui/Main_F.h"
#include "base/IniFile.h"
#include "base/Settings.h"
#include "base/State.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "params/Parathread.h"
#include "scope/ui/ScopeALL_F.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "ui/DialogHooks.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {

struct Home : test::TempHome {
    Home() {
        qputenv("ORVA_HOME", QByteArray::fromStdString(dir().string()));
        write("ORVA_SOFT.ini", "[Global]\nLangSW=2\n[Comm]\nPort=0\nSta=1\n");
    }
    ~Home() { qunsetenv("ORVA_HOME"); }

    int setting(const char* section, const char* key) const {
        IniFile ini(path("ORVA_SOFT.ini"));
        return ini.load() ? ini.readInteger(section, key, -1) : -2;
    }
};

TMain_F* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TMain_F*>(w)) return m;
    return nullptr;
}

// Runs the program with the first settings dialog open in front until `step` (asked every
// 20 ms with the main window) says it has sent its signal; the program's exit code. Should the
// signal be lost, the run still ends, with a code the tests reject.
int RunUntilSignalled(const std::function<bool(TMain_F*)>& step) {
    bool sent = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TMain_F* m = MainWindow();
        if (sent || !m || !m->firstSettingsShown() || !QApplication::activeModalWidget()) return;
        sent = step(m);
    });
    poll.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    guard.start(60000);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return RunOrvaSoft(*app, {"orva-soft", "--no-welcome"});
}

}  // namespace

class SignalsTest : public QObject {
    Q_OBJECT
  private slots:
    void signalEndsLikeClosing_data();
    void signalEndsLikeClosing();
    void signalWhileStartingEndsCleanly();
    void signalDuringACaptureStopsItAndEnds();
};

void SignalsTest::signalEndsLikeClosing_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The parameter editor open behind the modal first settings dialog, the link settings changed
// as by a write to the drive: the signal cancels the dialog, closes the editor, stops its
// thread and saves the settings in force.
void SignalsTest::signalEndsLikeClosing() {
    QFETCH(int, sig);
    Home home;
    bool sent = false;
    const int rc = RunUntilSignalled([&](TMain_F* m) {
        if (!m->openToolWindow(ToolWindow::ParaList)) return false;
        ComPort = 4;
        ComStat = 9;
        sent = true;
        ::kill(::getpid(), sig);
        return true;
    });
    QVERIFY(sent);
    QCOMPARE(rc, 128 + sig);
    QVERIFY(!WindowOpen.paraList);
    QVERIFY(!thrdPara);
    QVERIFY(!MainWindow());

    QCOMPARE(home.setting("Comm", "Port"), 4);
    QCOMPARE(home.setting("Comm", "Sta"), 9);
    QCOMPARE(home.setting("Global", "LangSW"), 2);
    SingleInstanceLock lock;
    QCOMPARE(lock.acquire(InstanceLockPath()), SingleInstanceLock::Result::Acquired);
}

// The program itself, sent SIGTERM as soon as it holds its lock (still starting, before or
// while its windows are built): a normal exit with 143 and the settings saved, never a crash.
void SignalsTest::signalWhileStartingEndsCleanly() {
    Home home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVA_HOME", QString::fromStdString(home.dir().string()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(ORVA_BINARY_DIR "/src/orva-soft", {"--no-welcome"});
    QVERIFY(p.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(InstanceLockPath()), 30000);
    QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGTERM), 0);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + SIGTERM);
    QCOMPARE(home.setting("Comm", "Sta"), 1);
    QCOMPARE(home.setting("Comm", "Protocol"), 0);
}

// A capture running on the virtual drive, the settings dialog open in front: SIGTERM stops the
// capture (no "stop the scope first" box), closes the windows, saves the settings and ends.
void SignalsTest::signalDuringACaptureStopsItAndEnds() {
    Home home;
    home.write("ORVA_SOFT.ini", "[Global]\nLangSW=0\n[Comm]\nPort=0\nSta=1\nBaud=5\nProtocol=6\n");
    vdrive::DriveOptions o;
    o.family = "B";
    o.baudIndex = 5;
    o.protocolIndex = 6;
    auto drive = test::PutDrive(o);
    QStringList boxes;
    SetParaBoxHook([&](QWidget*, const QString&, const QString& text, bool) {
        boxes << text;
        return true;
    });
    bool sent = false;
    QElapsedTimer sinceSignal;
    TScopeALL_F* scope = nullptr;
    const int rc = RunUntilSignalled([&](TMain_F* m) {
        if (!scope) {
            OnLine = true;
            DEV_INF inf;
            if (!IdentifyDriveInf(kIdentifyOpenClose, inf)) return false;
            CurDevInf = inf;
            if (!m->openToolWindow(ToolWindow::Scope)) return false;
            scope = m->findChild<TScopeALL_F*>();
            if (!scope) return false;
            scope->findChild<QComboBox*>("cbxCh1")->setCurrentIndex(1);
            scope->run();
            return false;
        }
        if (!scope->running() || ScopeState != 1) return false;
        sent = true;
        sinceSignal.start();
        ::kill(::getpid(), SIGTERM);
        return true;
    });
    qInfo("ended %lld ms after the signal", static_cast<long long>(sinceSignal.elapsed()));
    SetParaBoxHook(nullptr);
    test::ReleaseTestLine();
    QVERIFY2(sent, qPrintable(boxes.join("|")));
    QCOMPARE(rc, 128 + SIGTERM);
    QCOMPARE(ScopeState.load(), 0);
    QVERIFY(thrdScope == nullptr || thrdScope->isSuspended());
    QVERIFY(!WindowOpen.scope);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
    QCOMPARE(home.setting("Comm", "Baud"), 5);
    QCOMPARE(home.setting("Comm", "Protocol"), 6);
}

QTEST_MAIN(SignalsTest)
#include "signals_test.moc"
