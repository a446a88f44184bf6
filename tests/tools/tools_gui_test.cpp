// The status monitor and DI/O diagnostic windows against the virtual drive in-process: rows,
// Run/Stop, the CSV log, the refusal while the control panel is open, the inputs handed back on
// close, and a device that vanishes while they poll.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/ui/Main_F.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "support/TestLine.h"
#include "tools/Monthread.h"
#include "tools/ShippedTexts.h"
#include "tools/ToolLink.h"
#include "tools/ui/DIO_F.h"
#include "tools/ui/MonState_F.h"
#include "vdrive/InProcessPort.h"

using namespace orva;

namespace {
// Timeout in milliseconds for each QTRY_*_WITH_TIMEOUT wait. A check that meets its condition
// early returns at once, so 20 s only bounds a failing wait.
constexpr int kWait = 20000;
}

// Qt Test calls init before and cleanup after every private slot, so each test gets a fresh
// shipped-texts home, a fresh ORVA-B drive on the line, a new monitor thread, reset hooks and a
// cleared list of boxes.
class ToolsGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::ShippedTextsHome> home;
    test::SwitchableLine line;
    // Shared with the VanishingLine built in init. The tests set it to true and then expect the
    // "has gone away" report.
    std::shared_ptr<std::atomic<bool>> gone;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    std::unique_ptr<TMonThread> thread;
    // Every text sent to the main message hook is collected here instead of being shown. The tests
    // count these texts and read them.
    QStringList boxes;

    // Builds a virtual drive of the given family and firmware and puts it on the switchable line.
    // Reassigning `drive` drops this object's reference to the previous drive.
    void attach(const char* family, int firmware) {
        vdrive::DriveOptions o;
        o.family = family;
        o.firmware = firmware;
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        line.put(drive);
    }

  private slots:
    void init() {
        home = std::make_unique<test::ShippedTextsHome>();
        gone = std::make_shared<std::atomic<bool>>(false);
        line.silent = false;
        // The flag is reset to false before the line is installed, so every test starts with a
        // device that answers.
        test::UseTestLine(test::VanishingLine(line.endpoint(), gone), 0);
        boxes.clear();
        SetMainMessageHook([this](QWidget*, const QString& t) { boxes.push_back(t); });
        // Answers yes to every DIO question, so closing the DIO window goes ahead without a
        // dialog.
        SetDioQuestionHook([](QWidget*, const QString&) { return true; });
        thread = std::make_unique<TMonThread>();
        attach("B", 1025);
    }

    void cleanup() {
        // The thread is stopped and joined before it is destroyed. The drive owner is then reset
        // so the next test starts with no activity holding the drive. The hooks and the test line
        // are cleared before the texts home is removed.
        thread->StopAndWait();
        thread.reset();
        TheDriveOwner().Reset();
        SetMainMessageHook(nullptr);
        SetDioQuestionHook(nullptr);
        test::ReleaseTestLine();
        home.reset();
    }

    void monitorRowsRunAndStop() {
        // As in the monitor thread test: speed command 1 is set to 700 and the servo is forced on,
        // so row 8 reads 700.
        drive->setReg(0x0109, 700);
        drive->setReg(0x021E, 1);
        TMonState_F w(*thread);
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(w.rowCount(), 27, kWait);
        QCOMPARE(w.rowName(6), QString("6 : Motor speed"));
        QVERIFY(w.deviceLine().startsWith("The monitored device:"));
        QTRY_COMPARE_WITH_TIMEOUT(w.valueText(8), QString("700"), kWait);
        // The row's raw value is shown in tenths, which is why the expected text is "1.0".
        QTRY_COMPARE_WITH_TIMEOUT(w.valueText(14), QString("1.0"), kWait);  // tenths
        auto* stop = w.findChild<QPushButton*>("bbStop");
        QVERIFY(stop);
        stop->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.runCaption(), QString("Run"), kWait);
        for (int i = 0; i < w.rowCount(); ++i) QCOMPARE(w.valueText(i), QString("-  -  -"));
        QVERIFY(thread->isSuspended());
        // The same button toggles: after the first click the caption reads Run and every row is
        // blank, and this second click starts the monitor again.
        stop->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.runCaption(), QString("Stop"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(w.valueText(8), QString("700"), kWait);
        QCOMPARE(w.rebuilds(), 1);  // the same drive never rebuilds the rows
    }

    void monitorLogsToCsv() {
        const auto file = home->path("mon.csv");
        {
            TMonState_F w(*thread);
            w.show();
            QTRY_COMPARE_WITH_TIMEOUT(w.rowCount(), 27, kWait);
            QString error;
            QVERIFY2(w.startLog(QString::fromStdString(file.string()), &error), qPrintable(error));
            // Two full sweeps.
            QTest::qWait(3000);
            w.close();
        }
        std::ifstream in(file);
        std::string header, row;
        QVERIFY(std::getline(in, header));
        QVERIFY(header.starts_with("time_s,0 : Feedback position (pulses) [pulse],"));
        QVERIFY(std::getline(in, row));
        // 27 commas means 28 fields: the time column plus one value for each of the 27 rows.
        QCOMPARE(std::count(row.begin(), row.end(), ','), 27L);
    }

    void monitorRefusedWhileControlPanelOpen() {
        std::string refusal;
        // The panel hold lives until the end of the test, so the window's activation is refused.
        // The refused window closes itself, and WA_DeleteOnClose deletes it, which is why the
        // QPointer becomes null.
        const DriveOwner::Hold panel = TheDriveOwner().Begin(DriveActivity::ControlPanel, refusal);
        auto* w = new TMonState_F(*thread);
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TMonState_F> p(w);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(p.isNull(), kWait);
        QCOMPARE(boxes.size(), 1);
        QVERIFY(
            boxes[0].startsWith("Monitor Form OnActivate Error: \nThe Control Panel in Auto "
                                "Gain Tuning is OPEN!"));
        QVERIFY(thread->isSuspended());
    }

    void monitorEndsWhenTheDeviceVanishes() {
        TMonState_F w(*thread);
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(w.rowCount(), 27, kWait);
        // Waits until row 3 has shown a value, so polling is known to be running before the device
        // is removed.
        QTRY_VERIFY_WITH_TIMEOUT(w.valueText(3) != "-----", kWait);
        *gone = true;
        QTRY_COMPARE_WITH_TIMEOUT(w.runCaption(), QString("Run"), kWait);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("has gone away"), qPrintable(boxes[0]));
    }

    void dioRowsAndInputsHandedBackOnClose() {
        drive->setInputs(0b1);
        auto* w = new TDIO_F;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TDIO_F> p(w);
        w->show();
        // Input bit 0 was set, so DI1 (row 0) reads ON. Row 6 and output row kDioMaxDi + 3 have no
        // function and are disabled.
        QTRY_COMPARE_WITH_TIMEOUT(w->functionText(0), QString("SON servo on"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(w->stateText(0), QString("ON"), kWait);
        QCOMPARE(w->functionText(6), QString("---"));
        QVERIFY(!w->rowEnabled(6));
        QVERIFY(!w->rowEnabled(kDioMaxDi + 3));
        // DI3 under software control, then switched on.
        w->findChild<QCheckBox*>("ckDI3")->click();
        // Ticking DI3's box puts it under software control, which shows as bit 2 (0b100) of
        // register 0x0306.
        QTRY_COMPARE_WITH_TIMEOUT(drive->reg(0x0306), uint16_t(0b100), kWait);
        auto* sw = w->findChild<QPushButton*>("bbDI3");
        QTRY_VERIFY_WITH_TIMEOUT(sw->isEnabled(), kWait);
        sw->click();
        QTRY_COMPARE_WITH_TIMEOUT(w->stateText(2), QString("ON"), kWait);
        // A forced output.
        w->findChild<QPushButton*>("sbDO3")->click();
        // Output rows start at kDioMaxDi, so DO3 is row kDioMaxDi + 2.
        QTRY_COMPARE_WITH_TIMEOUT(w->stateText(kDioMaxDi + 2), QString("ON"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(w->stateText(kDioMaxDi + 0), QString("Off"), kWait);
        w->close();
        QTRY_VERIFY_WITH_TIMEOUT(p.isNull(), kWait);
        QCOMPARE(drive->reg(0x0306), uint16_t(0));
        // The software word was cleared too: DI3 under software control again reads off.
        drive->setReg(0x0306, 0b100);
        // With DI3 under software control again but the software word cleared, register 0x0407
        // holds only the physical input bit 0.
        QCOMPARE(drive->reg(0x0407), uint16_t(0b001));
        QVERIFY(!WindowOpen.dio);
    }

    void dioStopsWhenTheDeviceVanishes() {
        TDIO_F w;
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(w.functionText(0), QString("SON servo on"), kWait);
        QVERIFY(w.polling());
        *gone = true;
        QTRY_VERIFY_WITH_TIMEOUT(!w.polling(), kWait);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith("DIO tmr1Timer() Error at ier=") &&
                     boxes[0].contains("has gone away"),
                 qPrintable(boxes[0]));
        // Once polling stops, the state column is blanked.
        QCOMPARE(w.stateText(0), QString("- - -"));
    }
};

// QTEST_MAIN supplies main(). Because the Q_OBJECT class is declared in this .cpp file, the
// generated moc file has to be included here.
QTEST_MAIN(ToolsGuiTest)
#include "tools_gui_test.moc"
