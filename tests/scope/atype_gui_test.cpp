// The FFT analysis window against the virtual ORVA-A drive in-process: the firmware check,
// the passive "Right now" capture of 512 points with its time and frequency views, Stop and
// the close refusal while a capture waits, the active-mode refusal with one taught point and
// the calls an active capture makes into the gain window's panel. Boxes and files go through
// the hooks.
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <memory>

#include "app/WorkerThreads.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/ui/ParaUiHooks.h"
#include "scope/ScopeSession.h"
#include "scope/ui/ScopeAType_F.h"
#include "support/TempHome.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {
constexpr int kWait = 30000;

// The gain window's panel: answers as told and records the calls, with the thread they
// arrived on. Servo on/off moves the virtual drive's servo input like the real panel's
// software input word does.
struct PanelDouble : GainPanelCalls {
    std::shared_ptr<vdrive::VirtualDrive> drive;
    bool taught = true;
    QStringList calls;
    bool allOnGuiThread = true;

    void note(const QString& c) {
        calls << c;
        if (QThread::currentThread() != qApp->thread()) allOnGuiThread = false;
    }
    bool IsOpen() override { return true; }
    bool ControlPanelOpen() override { return true; }
    bool BothPointsTaught() override { return taught; }
    void SetMonitorTimer(bool on) override { note(on ? "monitor on" : "monitor off"); }
    void Servo(bool on) override {
        note(on ? "servo on" : "servo off");
        drive->setServoInput(on);
    }
    void PressPrStart() override { note("PR start"); }
    bool PrRunning() override { return false; }
    int MinPrDelay() override { return 300; }
    int InterCommandPause() override { return 30; }
};

bool HasColour(const QImage& img, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) == colour) return true;
    return false;
}
}  // namespace

class ScopeATypeGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    QStringList boxes;
    QString chosenFile;
    bool answer = true;

    void attach(int firmware) {
        vdrive::DriveOptions o;
        o.family = "A";
        o.firmware = firmware;
        o.baudIndex = 5;
        o.protocolIndex = 6;
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        gComm.ClosePort();
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
        ComPort = 0;
        ComBaud = 5;
        ComPtrtl = 6;
        ComStat = 1;
        DEV_INF inf;
        QVERIFY(IdentifyDriveInf(kIdentifyOpenClose, inf));
        CurDevInf = inf;
    }

  private slots:
    void init() {
        home = std::make_unique<test::TempHome>();
        OpenSettingsFiles();
        OnLine = true;
        ScopeState = 0;
        gComm.SetRetryCount(1);
        boxes.clear();
        answer = true;
        SetParaBoxHook([this](QWidget*, const QString&, const QString& text, bool question) {
            boxes.push_back(text);
            return question ? answer : true;
        });
        SetParaFileHook([this](QWidget*, const QString&, bool) { return chosenFile; });
    }
    void cleanup() {
        if (thrdScope) {
            thrdScope->Stop();
            thrdScope->waitSuspended(std::chrono::seconds(30));
        }
        ForceReleasePort();
        gComm.ClosePort();
        gComm.SetPortFactory(DefaultSerialPortFactory());
        Maint.fftSupport = false;
    }

    void oldFirmwareIsRefusedUnlessFftSupportIsOn() {
        attach(1008);
        TScopeAType_F w;
        QVERIFY(!w.activate());
        QCOMPARE(boxes, QStringList{"This version of Drive DON'T support FFT! Version:1008"});
        QVERIFY(w.messageLines().isEmpty());  // the activation stopped there
        Maint.fftSupport = true;
        QVERIFY(w.activate());
        QCOMPARE(w.windowTitle(), QString("FFT Passive Mode(Disable Gain Control Panel)"));
    }

    void passiveRightNowCaptureShowsTimeAndSpectrum() {
        attach(1012);
        drive->setServoInput(true);
        TScopeAType_F w;
        QVERIFY(w.activate());
        QVERIFY(!w.activeMode());
        QCOMPARE(w.findChild<QComboBox*>("cbxTrigger")->currentIndex(), 1);
        QCOMPARE(w.messageLines(), QStringList{"Press Start to Begin FFT Analysis !"});
        QCOMPARE(w.palette().color(QPalette::Window), QColor(199, 219, 193));
        w.findChild<QComboBox*>("cbxCapture")->setCurrentIndex(0);  // speed
        w.findChild<QComboBox*>("cbxTrigger")->setCurrentIndex(0);  // right now
        w.startStop();
        QVERIFY2(w.running(), qPrintable(boxes.join("|")));
        QVERIFY(!w.findChild<QComboBox*>("cbxDomain")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), kWait);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
        QVERIFY(w.core().hasResult);
        QCOMPARE(w.progressMaximum(), 512);
        QCOMPARE(w.progressValue(), 512);
        QCOMPARE(w.messageLines().last(), QString("Scope Terminated!"));
        QVERIFY(w.findChild<QComboBox*>("cbxDomain")->isEnabled());
        // 512 points captured, the rest of the transform input zero.
        const auto& in = thrdScope->pfData[0];
        QVERIFY(std::any_of(in.begin(), in.begin() + 512, [](float v) { return v != 0; }));
        QVERIFY(std::all_of(in.begin() + 512, in.end(), [](float v) { return v == 0; }));
        // Time view: navy plot, the yellow trace, its step metrics line.
        const QRect a = w.plotArea();
        QCOMPARE(QColor(w.plotImage().pixel(a.left() + 1, a.top() + 1)).name(), QString("#000080"));
        QVERIFY(HasColour(w.plotImage(), a, qRgb(255, 255, 0)));
        QVERIFY(w.metricsText().startsWith("CH 1 : "));
        // Frequency view: teal plot, the spectrum drawn, no metrics.
        w.setDomain(FftDomain::Frequency);
        QVERIFY(HasColour(w.plotImage(), a, qRgb(255, 255, 0)));
        QVERIFY(HasColour(w.plotImage(), a, qRgb(0, 128, 128)));
        QVERIFY(w.metricsText().isEmpty());
        // A drag zooms the spectrum, a double-click shows all of it.
        w.mouseDownAt(a.topLeft() + QPoint(100, 10));
        w.mouseUpAt(a.topLeft() + QPoint(300, 200));
        QVERIFY(w.core().view.first > 0 && w.core().view.last < 511);
        w.doubleClickAt();
        QCOMPARE(w.core().view.last, 511);

        // Save to file: ".BMP" added; an existing file asks first.
        chosenFile = QString::fromStdString(home->path("fft").string());
        w.saveToFile();
        QVERIFY(QFileInfo::exists(chosenFile + ".BMP"));
        QVERIFY(boxes.isEmpty());
        chosenFile += ".BMP";
        answer = false;
        const auto before = QFileInfo(chosenFile).lastModified();
        w.saveToFile();
        QCOMPARE(boxes, QStringList{"File Existed,Overwrite it ?"});
        QCOMPARE(QFileInfo(chosenFile).lastModified(), before);
    }

    void stopAndCloseRefusedWhileACaptureWaits() {
        attach(1012);  // the motor stands still: a rising edge never comes
        TScopeAType_F w;
        QVERIFY(w.activate());
        w.findChild<QLineEdit*>("edRpm")->setText("-50.9");
        w.startStop();
        QVERIFY(w.running());
        QCOMPARE(w.findChild<QLineEdit*>("edRpm")->text(), QString("50"));
        QTRY_VERIFY_WITH_TIMEOUT(w.messageLines().size() >= 3, kWait);  // waiting for it
        QVERIFY(!w.close());
        QCOMPARE(boxes, QStringList{"Can't Close window while FFT process running !"});
        w.startStop();  // Stop
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), kWait);
        QVERIFY(!w.core().hasResult);
        // Stopped by the user: its status line, no error box, the thread's text in ErrMsg.
        QVERIFY(w.messageLines().contains(QString::fromStdString(TriggerStepLine(1105))));
        QCOMPARE(w.messageLines().last(), QString("Scope Terminated!"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(QString::fromStdString(ErrMsg.get()), QString("Error : Skip waiting Trigger ..."));
        QVERIFY(w.close());
    }

    void activeModeNeedsBothPointsAndDrivesThePanel() {
        attach(1012);
        PanelDouble panel;
        panel.drive = drive;
        panel.taught = false;
        {
            TScopeAType_F w(nullptr, &panel);
            QVERIFY(w.activate());
            QVERIFY(w.activeMode());
            QCOMPARE(w.windowTitle(), QString("FFT Active Mode(Enable Gain Control Panel)"));
            QCOMPARE(w.findChild<QComboBox*>("cbxTrigger")->currentIndex(), 0);
            w.startStop();
            QVERIFY(!w.running());
            QCOMPARE(boxes, QStringList{"Position Not Teached OK !"});
            QVERIFY(panel.calls.isEmpty());

            boxes.clear();
            panel.taught = true;
            w.startStop();
            QVERIFY2(w.running(), qPrintable(boxes.join("|")));
            QTRY_VERIFY_WITH_TIMEOUT(!w.running(), kWait);
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
            QVERIFY(w.core().hasResult);
            // Servo off comes once the motion time is over, during the upload and at its end.
            const QStringList start{"monitor off", "servo on", "PR start", "PR start"};
            QCOMPARE(panel.calls.mid(0, 4), start);
            QCOMPARE(panel.calls.last(), QString("monitor on"));
            const QStringList middle = panel.calls.mid(4, panel.calls.size() - 5);
            QVERIFY(!middle.isEmpty());
            QCOMPARE(middle.count("servo off"), middle.size());
            QVERIFY(!drive->servoOn());
            QVERIFY(panel.allOnGuiThread);
            QVERIFY(thrdScope->pGainPanel == &panel);
        }
        // The window gives the thread back what it held.
        QVERIFY(thrdScope->pGainPanel == nullptr);
        QVERIFY(!thrdScope->guiInvoke);
    }
};

QTEST_MAIN(ScopeATypeGuiTest)
#include "atype_gui_test.moc"
