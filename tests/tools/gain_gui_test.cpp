// The gain tuning window on the offscreen platform against the in-process virtual drive: the
// off-line computation fills the edits, upload shows the drive's gains, a download that reads
// back differently is reported, and an ORVA-B tuning runs from the on-line page to its end.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "app/SettingLogic.h"
#include "app/ui/Main_F.h"
#include "base/State.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/ui/ScopeALL_F.h"
#include "support/TestLine.h"
#include "tools/GainPanel.h"
#include "tools/ShippedTexts.h"
#include "tools/ui/Gain_Jog_F.h"
#include "ui/DialogHooks.h"
#include "vdrive/InProcessPort.h"

using namespace orva;

class GainGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::ShippedTextsHome> home;
    test::SwitchableLine line;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    QStringList boxes;
    QStringList questions;

    void attach(const char* family, std::vector<uint16_t> ignoreWrites = {}) {
        vdrive::DriveOptions o;
        o.family = family;
        o.ignoreWrites = std::move(ignoreWrites);
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        line.put(drive);
    }
    template <typename T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        if (!c) qFatal("no control %s", name);
        return c;
    }
    static QString text(QWidget& w, const char* name) {
        if (auto* e = w.findChild<QLineEdit*>(name)) return e->text();
        return child<QLabel>(w, name)->text();
    }

  private slots:
    void init() {
        home = std::make_unique<test::ShippedTextsHome>();
        test::UseTestLine(vdrive::InProcessPortFactory(line.endpoint()), 0);
        boxes.clear();
        questions.clear();
        SetMainMessageHook([this](QWidget*, const QString& t) { boxes.push_back(t); });
        SetGainQuestionHook([this](QWidget*, const QString& t) {
            questions.push_back(t);
            return true;
        });
        DevTypeCode = 0x30001;
        DevSubType = 0;
        CurDevInf = DEV_INF{3, 1, 0, 0};  // ORVA-A
    }

    void cleanup() {
        SetMainMessageHook(nullptr);
        SetGainQuestionHook(nullptr);
        SetParaBoxHook(nullptr);
        test::ReleaseTestLine();
        home.reset();
    }

    void menuAndScopeEntryOpenTheWindowOnce() {
        attach("A");
        TMain_F main;
        main.setToolFactory(ToolWindow::GainJog,
                            [](TMain_F*) -> QWidget* { return new TGain_Jog_F; });
        auto* gain = main.findChild<QAction*>("muGain");
        QVERIFY(gain && gain->isEnabled());
        gain->trigger();
        gain->trigger();
        QVERIFY(WindowOpen.gainJog);
        QCOMPARE(main.findChildren<TGain_Jog_F*>().size(), 1);
        main.mdiArea()->closeAllSubWindows();
        QTRY_VERIFY(!WindowOpen.gainJog);
        CurDevInf = DEV_INF{3, 1, 0, 3203};
        SetParaBoxHook([this](QWidget*, const QString&, const QString& t, bool) {
            boxes.push_back(t);
            return true;
        });
        TScopeALL_F scope;
        auto* servoTuning = scope.findChild<QAction*>("muServoTuning");
        QVERIFY(servoTuning && servoTuning->isEnabled());
        servoTuning->trigger();
        QVERIFY(WindowOpen.gainJog);
        QTRY_COMPARE(main.findChildren<TGain_Jog_F*>().size(), 1);
        main.mdiArea()->closeAllSubWindows();
        QTRY_VERIFY(!WindowOpen.gainJog);
    }

    void computeFillsTheCalculationColumn() {
        attach("A");
        TGain_Jog_F w;
        QCOMPARE(w.machineTypeIndex(), 0);
        child<QComboBox>(w, "cbMotorType")->setCurrentIndex(2);  // "400 W (L)"
        child<QLineEdit>(w, "edBW")->setText("100");
        child<QLineEdit>(w, "edJ_Ratio")->setText("4");
        QTest::mouseClick(child<QPushButton>(w, "bbCompute"), Qt::LeftButton);
        QCOMPARE(child<QPushButton>(w, "bbCompute")->text(), QString("Compute"));
        QCOMPARE(text(w, "st_r_max"), QString("381"));
        QCOMPARE(text(w, "edP2_00"), QString("157"));
        QCOMPARE(text(w, "edP2_02"), QString("5000"));
        QCOMPARE(text(w, "edP2_04"), QString("3140"));
        QCOMPARE(text(w, "edP2_06"), QString("100"));
        QCOMPARE(text(w, "edP2_25"), QString("2"));
        QCOMPARE(text(w, "edP2_26"), QString("73"));
        QCOMPARE(text(w, "edP1_37"), QString("----"));
        QVERIFY(boxes.isEmpty());
        // The content's width scrolls sideways: room for the control panel on the ORVA-A family
        // only (machine types 0..2).
        QCOMPARE(child<QWidget>(w, "content")->minimumWidth(), 810);
        child<QComboBox>(w, "cbMacType")->setCurrentIndex(3);
        QCOMPARE(child<QWidget>(w, "content")->minimumWidth(), 540);
        child<QComboBox>(w, "cbMacType")->setCurrentIndex(0);
        // Out of range: the text of the shared check, nothing changed.
        child<QLineEdit>(w, "edBW")->setText("651");
        w.compute();
        QCOMPARE(boxes.value(0), QString("651Data Can't be Greater than  650 !"));
        QCOMPARE(text(w, "edP2_00"), QString("157"));
    }

    // Compute then "=>>": the gains the computation does not set (P2-23, P2-24) keep the
    // drive's values; nothing fails on their empty edits.
    void downloadAfterComputeKeepsTheGainsItDoesNotSet() {
        attach("B");
        drive->setReg(reg::P2_23, 600);  // notch filter 600 Hz
        drive->setReg(reg::P2_24, 7);
        TGain_Jog_F w;
        child<QComboBox>(w, "cbMacType")->setCurrentIndex(3);
        child<QLineEdit>(w, "edBW")->setText("100");
        child<QLineEdit>(w, "edJ_Ratio")->setText("4");
        w.compute();
        QCOMPARE(text(w, "edP2_23"), QString());
        QCOMPARE(text(w, "edP2_04"), QString("628"));
        w.download();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        QCOMPARE(drive->reg(reg::P2_04), 628);
        QCOMPARE(drive->reg(reg::P2_23), 600);
        QCOMPARE(drive->reg(reg::P2_24), 7);
        // Text that is not a number is still refused before anything is sent.
        child<QLineEdit>(w, "edP2_23")->setText("12a");
        w.download();
        QCOMPARE(boxes.value(0), QString("'12a' is not a valid integer value (P2-23)"));
    }

    void uploadShowsTheDriveAndDownloadReportsTheReadBack() {
        attach("B", {reg::P2_04});
        drive->setReg(reg::P2_04, 942);
        drive->setReg(reg::P1_37, 25);
        TGain_Jog_F w;
        w.upload();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        QCOMPARE(w.machineTypeIndex(), 3);
        QCOMPARE(text(w, "stC2_04"), QString("942"));
        QCOMPARE(text(w, "stC2_23"), QString("1000"));
        QCOMPARE(text(w, "stC1_37"), QString("25"));
        QCOMPARE(text(w, "stBW"), QString("150"));
        w.import();
        QCOMPARE(text(w, "edP2_04"), QString("942"));
        child<QLineEdit>(w, "edP2_04")->setText("628");
        child<QLineEdit>(w, "edP2_00")->setText("157");
        w.download();
        QCOMPARE(questions.value(0), QString("Download to Drive?"));
        QCOMPARE(boxes.value(0), QString("Download Abort !\n\nP2-04 Data Verify Error !"));
        QCOMPARE(text(w, "stC2_00"), QString("157"));
        QCOMPARE(text(w, "stC2_04"), QString("942"));
    }

    // Put on-line as the settings window does (OK with On-Line and the device entry), the window
    // starts on the connected drive's machine type, shows what that type offers, and keeps the
    // type the user chose when it is activated again. The identity left behind by an earlier
    // drive (ORVA-A here) does not count.
    void machineTypeFollowsTheConnectedDrive_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("devIdx");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("onLinePage");
        QTest::newRow("ORVA-A+") << "A+" << 1 << 1 << "ORVA-A+  AC Servo Drive" << true << false;
        QTest::newRow("ORVA-AB") << "AB" << 2 << 2 << "ORVA-AB  AC Servo Drive" << true << false;
        QTest::newRow("ORVA-B") << "B" << 3 << 3 << "ORVA-B  AC Servo Drive" << false << true;
        QTest::newRow("keypad A") << "KPA" << 4 << -1 << "" << false << false;
    }
    void machineTypeFollowsTheConnectedDrive() {
        QFETCH(QString, family);
        QFETCH(int, devIdx);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(bool, panel);
        QFETCH(bool, onLinePage);
        attach(family.toUtf8().constData());
        SettingChoice c;
        c.devIdx = devIdx;
        const SettingResult r = ApplySettingOk(c, {});
        QVERIFY2(r.ok, r.message.c_str());
        QVERIFY(OnLine);
        TGain_Jog_F w;
        w.show();  // the activation refills the list
        auto* type = child<QComboBox>(w, "cbMacType");
        QCOMPARE(type->count(), 6);
        QCOMPARE(type->currentIndex(), index);
        QCOMPARE(type->currentText(), name);
        QCOMPARE(child<QCheckBox>(w, "cbxEnabelPanel")->isVisible(), panel);
        QCOMPARE(child<QTabWidget>(w, "pgctlMethod")->isTabVisible(1), onLinePage);
        QCOMPARE(child<QComboBox>(w, "cbMotorType")->isEnabled(), false);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        // The user's choice stays over a new activation.
        type->setCurrentIndex(0);
        w.refreshActivationTexts();
        QCOMPARE(type->currentIndex(), 0);
        // The activation shows the speed the panel jogs with in the jog speed edit.
        QCOMPARE(child<QLineEdit>(w, "edJogSpd")->text(),
                 QString::number(tools::GainPanel().jogSpeed));
        QVERIFY(child<QComboBox>(w, "cbMotorType")->isEnabled());
        QVERIFY(child<QCheckBox>(w, "cbxEnabelPanel")->isVisible());
        QVERIFY(!child<QTabWidget>(w, "pgctlMethod")->isTabVisible(1));
        w.close();
        gComm.ClosePort();
        OnLine = false;
    }

    void onLineTuningRunsToItsEnd() {
        attach("B");
        DevTypeCode = 0x30002;
        CurDevInf = DEV_INF{3, 2, 0, 0};
        TGain_Jog_F w;
        w.show();
        auto* pages = child<QTabWidget>(w, "pgctlMethod");
        QVERIFY(pages->isTabVisible(1));
        pages->setCurrentIndex(1);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        QCOMPARE(text(w, "edTime"), QString("5"));
        auto* compute = child<QPushButton>(w, "bbCompute");
        QCOMPARE(compute->text(), QString("Start Tuning"));
        child<QLineEdit>(w, "edTime")->setText("1");
        child<QLineEdit>(w, "edTurn")->setText("1");
        QTest::mouseClick(compute, Qt::LeftButton);
        QCOMPARE(questions.value(0), QString("Motor will Run,Are you Ready ?"));
        QVERIFY(w.tuning());
        QCOMPARE(compute->text(), QString("Stop Tuning"));
        QVERIFY(!pages->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w.tuning(), 10000);
        QCOMPARE(boxes.value(0), QString("Auto Tuning Complete !"));
        QCOMPARE(compute->text(), QString("Start Tuning"));
        QVERIFY(pages->isEnabled());
        // The upload after the run shows what the drive found (inertia ratio 1.0: 150 Hz).
        QCOMPARE(text(w, "stC2_00"), QString("235"));
        QCOMPARE(text(w, "stC1_37"), QString("10"));
        w.close();
    }
};

QTEST_MAIN(GainGuiTest)
#include "gain_gui_test.moc"
