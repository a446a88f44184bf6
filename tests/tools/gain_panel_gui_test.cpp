// The control panel box on the offscreen platform, hosted by a small test window, against the
// virtual drive in-process: opening, the monitor's displays, servo and buttons, the refusals it
// shows, the FFT button, the release from outside the window, a line pulled while open, and
// the period of the two-point cycle.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/ui/Main_F.h"
#include "base/State.h"
#include "link/DriveOwner.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "support/TestLine.h"
#include "tools/GainPanel.h"
#include "tools/GainPanelTestHost.h"
#include "tools/ShippedTexts.h"
#include "tools/ToolLink.h"
#include "tools/ui/GainPanelBox.h"
#include "vdrive/InProcessPort.h"

using namespace orva;

namespace {

// Upper bound in milliseconds for each QTRY wait on a change that the drive makes in its own time,
// such as the servo coming on, a button enabling, or the cycle ending.
constexpr int kWait = 10000;

using TestHost = test::GainPanelTestHost;

}  // namespace

// Each test builds its own TestHost and GainPanelBox over a fresh virtual drive from init, so no
// panel state or drive register carries over between tests.
class GainPanelGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::ShippedTextsHome> home;
    test::SwitchableLine line;
    // Shared with VanishingLine: setting it true makes the line act as pulled, and setting it
    // false brings the drive back without rebuilding the line.
    std::shared_ptr<std::atomic<bool>> gone;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    // Texts from the main message hook, in the order they arrived; the tests check both the index
    // of a text and the total count.
    QStringList boxes;

    // A missing control name aborts the whole run through qFatal instead of failing one check, so
    // a renamed control is caught at once.
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        if (!c) qFatal("no %s", name);
        return c;
    }

  private slots:
    void init() {
        home = std::make_unique<test::ShippedTextsHome>();
        gone = std::make_shared<std::atomic<bool>>(false);
        // The line goes through VanishingLine so a test can cut it mid-run; the 7 passed here is
        // also the drive's protocolIndex below.
        test::UseTestLine(test::VanishingLine(line.endpoint(), gone), 7);
        boxes.clear();
        // Messages are recorded instead of shown, so no modal box blocks the offscreen run.
        SetMainMessageHook([this](QWidget*, const QString& t) { boxes.push_back(t); });
        vdrive::DriveOptions o;
        o.family = "A";
        o.firmware = 1012;
        o.protocolIndex = 7;
        o.inertiaRatio = 2.5;
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        drive->setReg(reg::P5_00 + 1, 5);  // series 1, size 5: motor row 6
        // P3-06 starts at 3 so the tests can see it become 255 while the panel is open and return
        // to 3 on release.
        drive->setReg(reg::P3_06, 0x03);
        line.put(drive);
    }

    void cleanup() {
        SetMainMessageHook(nullptr);
        test::ReleaseTestLine();
        home.reset();
    }

    void opensMonitorsAndCloses() {
        TestHost host;
        GainPanelBox box(host);
        box.show();
        auto* group = child<QGroupBox>(box, "GroupBoxPanel");
        QVERIFY(!group->isVisible());
        child<QCheckBox>(box, "cbxEnabelPanel")->click();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
        QVERIFY(group->isVisible());
        QVERIFY(TheDriveOwner().Running(DriveActivity::ControlPanel));
        QVERIFY(box.ControlPanelOpen());
        QCOMPARE(host.machine, 0);
        QCOMPARE(host.motorRow, 6);
        QVERIFY(host.locked);
        QCOMPARE(drive->reg(reg::P3_06), 255);

        // monitorTick is called directly instead of waiting for a timer, so the labels are up to
        // date when they are read.
        box.monitorTick();
        QCOMPARE(child<QLabel>(box, "stAlarm")->text(), QString("No Alarm"));
        QCOMPARE(child<QLabel>(box, "stServoON")->text(), QString("Servo Off"));
        QCOMPARE(child<QLabel>(box, "stJL")->text(), QString("2.5"));
        // Servo is off and there is no alarm, so jog and alarm reset stay disabled, as in the
        // ButtonsFor row with ok true and everything else false.
        QVERIFY(!child<QPushButton>(box, "bbJogP")->isEnabled());
        QVERIFY(!child<QPushButton>(box, "bbAlmRst")->isEnabled());

        child<QPushButton>(box, "bbServoON")->click();
        // The comma expression runs one monitor tick on each retry; without it the label would
        // never change while the drive switches the servo on.
        QTRY_COMPARE_WITH_TIMEOUT((box.monitorTick(), child<QLabel>(box, "stServoON")->text()),
                                  QString("Servo ON"), kWait);
        QVERIFY(child<QPushButton>(box, "bbJogP")->isEnabled());
        QVERIFY(child<QPushButton>(box, "bbPrStart")->isEnabled());

        // Refusals the box shows.
        auto* jog = child<QLineEdit>(box, "edJogSpd");
        jog->setText("5000");
        // setText does not emit editingFinished, so the signal is sent by hand; 5000 is above the
        // 3000 limit, which gives the same text as SetJogSpeed("3001").
        emit jog->editingFinished();
        QCOMPARE(boxes.value(0), QString::fromUtf8("寸動速度超出極限 ! ( 1 ~ 3000 )"));
        child<QPushButton>(box, "bbPrStart")->click();
        QCOMPARE(boxes.value(1), QString("Position Not Teached OK !"));
        QVERIFY(!box.BothPointsTaught());
        child<QPushButton>(box, "bbFFT")->click();
        QCOMPARE(host.fftShown, 1);

        // Switching the servo off through the scope thread's call, then closing from outside.
        box.Servo(false);
        // The release comes from outside while the box is still alive; the box must still hide its
        // group, unlock the host and let P3-06 go back to 3.
        ReleaseGainControlPanel();
        QVERIFY(!TheDriveOwner().Running(DriveActivity::ControlPanel));
        QVERIFY(!group->isVisible());
        QVERIFY(!host.locked);
        QCOMPARE(drive->reg(reg::P3_06), 3);
        // Exactly the two refusals: switching the servo off and the release add no boxes.
        QCOMPARE(boxes.size(), 2);
    }

    void pulledLineIsToldAndRestoredLater() {
        TestHost host;
        GainPanelBox box(host);
        box.show();
        auto* enable = child<QCheckBox>(box, "cbxEnabelPanel");
        enable->click();
        QVERIFY(TheDriveOwner().Running(DriveActivity::ControlPanel));
        *gone = true;
        box.monitorTick();
        // A failed read shows "Error" and "--" and disables cycle start, as ButtonsFor does when
        // ok is false.
        QCOMPARE(child<QLabel>(box, "stNowRev")->text(), QString("Error"));
        QCOMPARE(child<QLabel>(box, "stJL")->text(), QString("--"));
        QVERIFY(!child<QPushButton>(box, "bbPrStart")->isEnabled());
        // Unchecking closes the panel while the line is gone, so the restore fails, the message
        // names the saved registers, and P3-06 stays at 255.
        enable->click();
        QVERIFY(!enable->isChecked());
        QVERIFY(!TheDriveOwner().Running(DriveActivity::ControlPanel));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith("Restore Mode and Parameters Failed !\nPlease Check "
                                     "Parameters manually\n"),
                 qPrintable(boxes[0]));
        QVERIFY2(boxes[0].contains("P3-06, P2-10..P2-17"), qPrintable(boxes[0]));
        QCOMPARE(drive->reg(reg::P3_06), 255);

        *gone = false;
        std::string report;
        // Called with true, the retry writes the pending copies back at once here, with no clock
        // advance.
        QVERIFY2(tools::GainPanel().RetryRestoreIfDue(true, report), report.c_str());
        QCOMPARE(drive->reg(reg::P3_06), 3);
        QVERIFY(tools::GainPanel().PendingRestore().empty());
    }

    // The cycle's period is its delay: each tick restarts the timer before it holds the
    // trigger input, so the hold does not lengthen the period.
    void cycleTicksAtItsDelay() {
        TestHost host;
        GainPanelBox box(host);
        box.show();
        child<QCheckBox>(box, "cbxEnabelPanel")->click();
        QVERIFY(TheDriveOwner().Running(DriveActivity::ControlPanel));
        child<QPushButton>(box, "bbServoON")->click();
        auto* pt1 = child<QPushButton>(box, "bbPt1");
        // Point 1 can only be taught once a monitor tick has seen the servo on and enabled the
        // button.
        QTRY_VERIFY_WITH_TIMEOUT((box.monitorTick(), pt1->isEnabled()), kWait);
        pt1->click();
        child<QPushButton>(box, "bbPt2")->click();
        auto* start = child<QPushButton>(box, "bbPrStart");
        start->click();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
        auto* timer = box.findChild<QTimer*>("tmrPr");
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        const int delay = tools::GainPanel().prDelay;
        QCOMPARE(delay, 500);  // the edit's default, above the minimum for no distance
        box.prTick();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), delay);
        const int left = timer->remainingTime();
        // With the default 500 ms delay, at most 430 ms may remain; the restart therefore came
        // before a hold of at least 70 ms inside prTick.
        QVERIFY2(left <= delay - 70, qPrintable(QString::number(left)));
        start->click();  // stop: the next tick ends the cycle
        QTRY_VERIFY_WITH_TIMEOUT(!tools::GainPanel().prRunning, kWait);
        QVERIFY(!timer->isActive());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
    }
};

QTEST_MAIN(GainPanelGuiTest)
#include "gain_panel_gui_test.moc"
