// The alarm, system information and analog zeroing windows against the virtual drive
// in-process, with the shipped texts. Message boxes go through the main window's hook.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/ui/Main_F.h"
#include "base/Paths.h"
#include "base/State.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "tools/ui/Alarm_f.h"
#include "tools/ui/AnalogZero_F.h"
#include "tools/ui/SysInf_F.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

// QtTest runs each private slot as a test, with init before it and cleanup after it.
class AlarmGuiTest : public QObject {
    Q_OBJECT

  private:
    // A new home for each test, opened in init and removed in cleanup.
    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    // Texts of the message boxes, taken through the main window's hook instead of shown. An empty
    // list proves that no error appeared.
    QStringList boxes;

    // Puts a drive of `family` on the line with alarm code `alarm`; 0 means no alarm.
    void attach(const char* family, int alarm = 0) {
        vdrive::DriveOptions o;
        o.family = family;
        o.alarm = alarm;
        drive = test::PutDrive(o);
    }
    // An unset item reads as an empty string, so empty cells compare without null checks.
    static QString cell(QTableWidget* t, int row, int col) {
        auto* item = t->item(row, col);
        return item ? item->text() : QString();
    }

  private slots:
    // The link globals are set afresh each time, since some tests move ComStat to 9, where nobody
    // answers.
    void init() {
        home = std::make_unique<test::TempHome>();
        SetPaths(AppPaths{home->dir(), home->dir(),
                          std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft"});
        QVERIFY(home->open());
        OnLine = true;
        ComPtrtl = 0;
        ComBaud = 1;
        ComStat = 1;
        boxes.clear();
        SetMainMessageHook([this](QWidget*, const QString& text) { boxes << text; });
    }
    // Unhooks the message boxes before the line and the home go away.
    void cleanup() {
        SetMainMessageHook({});
        test::ReleaseTestLine();
        home.reset();
    }

    void presentAlarmShowsNameAndCauses() {
        attach("B", 5);
        TAlarm_f w;
        // Called directly as on activation: it reads the drive and fills the labels and grids.
        w.refreshActivationTexts();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
        auto* grid = w.findChild<QTableWidget*>("sgAlarm");
        QVERIFY(grid);
        QCOMPARE(w.findChild<QLabel*>("stCode")->text(), QString("5"));
        QCOMPARE(w.findChild<QLabel*>("stName")->text(), QString("Regeneration error"));
        QCOMPARE(w.findChild<QLabel*>("stSource")->text(), QString("Present alarm of the drive"));
        QVERIFY(w.findChild<QLabel*>("stCont")->text().contains("braking energy"));
        QCOMPARE(cell(grid, 0, 0), QString("A"));
        QCOMPARE(cell(grid, 0, 1), QString("Regenerative resistor missing, open or too small"));
        QVERIFY(cell(grid, 0, 2).startsWith("Measure the resistor"));
        QVERIFY(cell(grid, 0, 3).startsWith("Fit a suitable resistor"));
        QCOMPARE(cell(grid, 1, 1), QString());
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("Alarm Reason"));
        // The series box follows the drive that was read: index 3 for this B drive.
        QCOMPARE(w.findChild<QComboBox*>("cbType")->currentIndex(), 3);

        // In Traditional Chinese.
        nLangSW = 1;
        w.refreshActivationTexts();
        QCOMPARE(w.findChild<QLabel*>("stName")->text(), QString::fromUtf8("回生異常"));
        nLangSW = 0;

        // The history page: the alarm is the most recent of the five.
        auto* pages = w.findChild<QTabWidget*>("PageControl1");
        // Opening the history page fills its grid, with the newest record in row 0.
        pages->setCurrentIndex(1);
        auto* history = w.findChild<QTableWidget*>("sgALMhistory");
        QCOMPARE(cell(history, 0, 1), QString("5"));
        QCOMPARE(cell(history, 0, 2), QString("Regeneration error"));
        // Empty history slots show code 0 and no name.
        QCOMPARE(cell(history, 1, 1), QString("0"));
        QCOMPARE(cell(history, 1, 2), QString());
        pages->setCurrentIndex(0);

        // A look-up without the drive: the code as typed, for the series chosen.
        drive->clearAlarm();
        // Changing the series and the edit text starts the lookup at once; no click is needed.
        w.findChild<QComboBox*>("cbType")->setCurrentIndex(1);  // ORVA-A+
        auto* edit = w.findChild<QLineEdit*>("Edit1");
        edit->setText("24");
        QCOMPARE(w.findChild<QLabel*>("stName")->text(),
                 QString("High-resolution encoder communication error"));
        QCOMPARE(w.findChild<QLabel*>("stCode")->text(), QString("---"));
        QCOMPARE(w.findChild<QLabel*>("stSource")->text(),
                 QString("Looked up in the alarm list (not read from the drive)"));
        edit->setText("07");  // no section A_ALE07: empty texts
        QCOMPARE(w.findChild<QLabel*>("stName")->text(), QString());
        // The cause grid is emptied with the name.
        QCOMPARE(cell(grid, 0, 1), QString());
        QVERIFY(boxes.isEmpty());

        // The drive without an alarm: code 0 reads as no alarm.
        w.findChild<QPushButton*>("bbShow")->click();
        // Pressing Show reads the drive again and returns to the present-alarm view.
        QCOMPARE(w.findChild<QLabel*>("stCode")->text(), QString("0"));
        QCOMPARE(w.findChild<QLabel*>("stName")->text(), QString("No Alarm"));
        QCOMPARE(w.findChild<QLabel*>("stSource")->text(), QString("Present alarm of the drive"));
    }

    // As an MDI child the window reads the drive each time its sub-window becomes active.
    void mdiActivationReadsTheDriveAgain() {
        attach("B", 5);
        QMdiArea area;
        area.resize(900, 700);
        auto* w = new TAlarm_f;
        // A second sub-window lets activation move away from the alarm window and back.
        QMdiSubWindow* alarmSub = area.addSubWindow(w);
        QMdiSubWindow* otherSub = area.addSubWindow(new QWidget);
        area.show();
        QApplication::setActiveWindow(&area);
        // Sub-window activation only fires once the area itself is the active window.
        QVERIFY(QTest::qWaitForWindowActive(&area));
        auto* name = w->findChild<QLabel*>("stName");
        area.setActiveSubWindow(alarmSub);
        // QTRY waits for the read that activation starts.
        QTRY_COMPARE(name->text(), QString("Regeneration error"));
        area.setActiveSubWindow(otherSub);
        // While the other sub-window is active, the raised alarm must not appear: the drive is
        // read only on activation.
        drive->raiseAlarm(6);
        QCOMPARE(name->text(), QString("Regeneration error"));
        area.setActiveSubWindow(alarmSub);
        QTRY_COMPARE(name->text(), QString("Overload"));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
    }

    void encoderTableRefusedOnOrvaB() {
        attach("B");
        TAlarm_f w;
        w.toggleEncoderRead();
        // The refusal may come after a read of the drive, so the box is awaited for up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10000);
        QCOMPARE(boxes[0], QString("Only Support ORVA-A+ Type"));
        auto* grid = w.findChild<QTableWidget*>("sgEncErr");
        // The grid keeps its fixed titles even when refused: column titles in row 0, Group 01 to
        // Group 12 in rows 2 to 13, and empty data cells.
        QCOMPARE(cell(grid, 0, 1), QString("Coffset"));
        QCOMPARE(cell(grid, 0, 16), QString("enc_warn : enc_err"));
        QCOMPARE(cell(grid, 2, 0), QString("Group 01 Error"));
        QCOMPARE(cell(grid, 13, 0), QString("Group 12 Error"));
        QCOMPARE(cell(grid, 2, 1), QString());
    }

    // The A+ table fills item by item while the window stays alive (the read runs in the
    // window's timer and lets events through); a second press stops it, and closing the
    // window during a read stops it and then closes. The presses come as events during the
    // read, as a user's would.
    void encoderTableOfOrvaAPlusStopsOnRequest() {
        // An A+ drive with alarm 24, whose encoder records the read fills.
        attach("A+", 24);
        TAlarm_f w;
        w.show();
        auto* grid = w.findChild<QTableWidget*>("sgEncErr");
        auto* timer = w.findChild<QTimer*>("Timer1");
        auto* button = w.findChild<QPushButton*>("bbShowEncErr");
        // Acts once, as soon as `ready` holds, from inside the running read.
        auto once = [&](std::function<bool()> ready, std::function<void()> act) {
            // A 5 ms timer owned by the window. It fires during the read because the read lets
            // events through, and it stops itself before acting so that `act` runs once.
            auto* poll = new QTimer(&w);
            connect(poll, &QTimer::timeout, poll, [poll, ready, act] {
                if (!ready()) return;
                poll->stop();
                act();
            });
            poll->start(5);
        };
        QString first;
        once([&] { return !cell(grid, 2, 2).isEmpty(); },
             [&] {
                 first = cell(grid, 2, 1);
                 button->click();
             });
        // This click starts the read; the second click, from `once`, comes as soon as row 2 has
        // data.
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!first.isEmpty() && !timer->isActive(), 20000);
        QCOMPARE(first, QString("2051"));  // Coffset of the newest record
        // A stopped read gives the port back: no user holds it.
        QCOMPARE(PortUser.load(), kPortUserNone);
        // The last cell still empty shows that the read stopped before the end.
        QVERIFY(cell(grid, 13, 16).isEmpty());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));

        // Starts true so the check can see that close() returned false during the read, with the
        // window closing itself once the read had stopped.
        bool closed = true;
        once([&] { return !cell(grid, 2, 1).isEmpty(); }, [&] { closed = w.close(); });
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!closed && !w.isVisible(), 20000);
        QCOMPARE(PortUser.load(), kPortUserNone);
        QVERIFY(cell(grid, 13, 16).isEmpty());
    }

    void failedReadShowsTheErrorAndEmptyGrids() {
        attach("B", 5);
        // With one retry the failure comes quickly and shows exactly one box.
        ComStat = 9;  // nobody answers there
        gComm.SetRetryCount(1);
        TAlarm_f w;
        w.showPresentAlarm();
        QCOMPARE(boxes.size(), 1);
        // The box starts with the failure line and a blank line, followed by the detail.
        QVERIFY(boxes[0].startsWith("Connecting Device Failed!\n\n"));
        QCOMPARE(w.findChild<QLabel*>("stName")->text(), QString());
        // After a failed read the code label shows "---" and the name stays empty.
        QCOMPARE(w.findChild<QLabel*>("stCode")->text(), QString("---"));
    }

    void systemInformationOfAnOrvaB() {
        attach("B");
        TSysInf_F w;
        w.refreshActivationTexts();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
        auto* port = w.findChild<QTableWidget*>("sgPort");
        QCOMPARE(cell(port, 0, 1), QString("COM1"));
        // The status row is empty while the drive answers; without a drive it reads
        // "Un-connected".
        QCOMPARE(cell(port, 4, 1), QString());
        auto* model = w.findChild<QTableWidget*>("sgModelInf");
        QCOMPARE(cell(model, 0, 1), QString("1.025"));
        QCOMPARE(cell(model, 2, 1), QString("400W (F60) - L"));
        QCOMPARE(w.findChild<QComboBox*>("cbType")->currentText(), QString("ORVA-B"));
        // The motor list selects the drive's motor at index 2 and fills the sheet for it.
        QCOMPARE(w.findChild<QComboBox*>("cbMoSeries")->currentIndex(), 2);
        auto* sheet = w.findChild<QTableWidget*>("sgMotor");
        QCOMPARE(cell(sheet, 0, 0), QString("Rated power (W)"));
        QCOMPARE(cell(sheet, 0, 1), QString("400"));
        // Another type by hand: its motor list, and no sheet until a motor is chosen.
        w.findChild<QComboBox*>("cbType")->setCurrentIndex(0);
        // Type index 0 offers its own list of 12 motors.
        QCOMPARE(w.findChild<QComboBox*>("cbMoSeries")->count(), 12);
    }

    void systemInformationWithoutADrive() {
        attach("B");
        ComStat = 9;
        TSysInf_F w;
        w.refreshActivationTexts();
        // Only the connection failure is shown, in a single box.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(cell(w.findChild<QTableWidget*>("sgPort"), 4, 1), QString("Un-connected"));
        // The three model rows show dashes when there is no drive.
        for (int r = 0; r < 3; ++r)
            QCOMPARE(cell(w.findChild<QTableWidget*>("sgModelInf"), r, 1), QString("----"));
    }

    void analogZeroingOnOrvaBAndOrvaA() {
        vdrive::DriveOptions o;
        o.family = "B";
        o.analogOffsetsMv = std::pair{42, -17};
        // Set on `drive` directly, because `attach` takes no offsets.
        drive = test::PutDrive(o);
        TAnalogZero_F w;
        w.refreshActivationTexts();
        auto* speed = w.findChild<QLineEdit*>("edSpeed");
        // The edits show the offsets read from the drive, in mV.
        QCOMPARE(speed->text(), QString("42"));
        QCOMPARE(w.findChild<QLineEdit*>("edTorque")->text(), QString("-17"));
        QVERIFY(w.findChild<QPushButton*>("bbSpeed")->isEnabled());
        // Zeroing speed leaves the torque offset as it was.
        w.findChild<QPushButton*>("bbSpeed")->click();
        QCOMPARE(w.findChild<QLabel*>("stInfo")->text(), QString("Speed Zeroing Success!"));
        QCOMPARE(speed->text(), QString("0"));
        QCOMPARE(w.findChild<QLineEdit*>("edTorque")->text(), QString("-17"));

        // An A drive replaces the B; on refresh the window disables the buttons for any series but
        // B.
        attach("A");
        w.refreshActivationTexts();
        QVERIFY(!w.findChild<QPushButton*>("bbSpeed")->isEnabled());
        // Called directly, past the disabled button, to reach the series check, which fails and
        // shows a box.
        w.zero(AnalogInput::Torque);
        QCOMPARE(w.findChild<QLabel*>("stInfo")->text(), QString("Torque Zeroing Fail!"));
        QCOMPARE(boxes.last(), QString("Not ORVA-B Series! Can't work!"));
    }
};

// Creates the application and runs the slots. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(AlarmGuiTest)
#include "alarm_gui_test.moc"
