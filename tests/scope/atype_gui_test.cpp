// The FFT analysis window against the virtual ORVA-A drive in-process: the firmware check,
// the passive "Right now" capture of 512 points with its time and frequency views, Stop and
// the close refusal while a capture waits, the active-mode refusal with one taught point and
// the calls an active capture makes into the gain window's panel, and a whole active capture
// with the gain window's real panel moving the motor between two taught points. Boxes and
// files go through the hooks.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "app/WorkerThreads.h"
#include "app/ui/Main_F.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveOwner.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/ScopeSession.h"
#include "scope/ui/ScopeALL_F.h"
#include "scope/ui/ScopeAType_F.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "tools/GainPanel.h"
#include "tools/GainPanelTestHost.h"
#include "tools/ToolLink.h"
#include "tools/ui/GainPanelBox.h"
#include "ui/DialogHooks.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {
constexpr int kWait = 30000;
// A long-term capture uploads 1024 samples one exchange pair each.
constexpr int kUploadWait = 180000;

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

template <class T>
T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    if (!c) qFatal("no %s", name);
    return c;
}

int32_t Pulses(const tools::PanelPosition& p) {
    return p.rev * 10000 + p.pulse;
}

// Reads the panel's monitor until the motor stands still: two readings 100 ms apart agree.
bool WaitUntilStill(GainPanelBox& box, const tools::CGainPanel& p) {
    QElapsedTimer clock;
    clock.start();
    int32_t last = INT32_MIN;
    while (clock.elapsed() < kWait) {
        box.monitorTick();
        if (Pulses(p.current) == last) return true;
        last = Pulses(p.current);
        QTest::qWait(100);
    }
    return false;
}

// |DFT| of `x` at bin k, summed directly (no FFT).
double DftMagnitude(const float* x, int n, int k) {
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) *
               std::polar(1.0, -2.0 * std::numbers::pi * k * i / static_cast<double>(n));
    return std::abs(sum);
}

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

    void attach(int firmware) { QVERIFY(test::AttachIdentified("A", firmware, drive)); }

    // Shows the box, opens its panel and switches the servo on; false when either did not
    // happen (the boxes say why).
    bool openPanelWithServoOn(GainPanelBox& box) {
        box.show();
        Child<QCheckBox>(box, "cbxEnabelPanel")->click();
        if (!TheDriveOwner().Running(DriveActivity::ControlPanel)) return false;
        Child<QPushButton>(box, "bbServoON")->click();
        auto* jogPlus = Child<QPushButton>(box, "bbJogP");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWait) {
            box.monitorTick();
            if (tools::GainPanel().servoOn && jogPlus->isEnabled()) return true;
            QTest::qWait(50);
        }
        return false;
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
        SetMainMessageHook([this](QWidget*, const QString& text) { boxes.push_back(text); });
    }
    void cleanup() {
        if (thrdScope) {
            thrdScope->Stop();
            thrdScope->waitSuspended(std::chrono::seconds(30));
        }
        test::ReleaseTestLine();
        Maint.fftSupport = false;
        SetMainMessageHook(nullptr);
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

    // The taught points belong to one opening of the panel: with the gain window closed and
    // opened again, PR Start and the FFT window's active mode refuse instead of moving the
    // motor towards the old points. With the panel open the scope does not run.
    void pointsAreForgottenWithThePanelAndTheScopeWaitsForIt() {
        attach(1012);
        drive->setReg(reg::P5_00 + 1, 5);  // a motor the panel knows
        tools::CGainPanel& p = tools::GainPanel();
        test::GainPanelTestHost host;
        {
            GainPanelBox box(host);
            QVERIFY2(openPanelWithServoOn(box), qPrintable(boxes.join("|")));
            Child<QPushButton>(box, "bbPt1")->click();
            Child<QPushButton>(box, "bbPt2")->click();
            QVERIFY(box.BothPointsTaught());

            TScopeALL_F scope;
            QVERIFY(scope.created());
            scope.run();
            QCOMPARE(boxes, QStringList{"The Control Panel in Auto Gain Tuning is open, please "
                                        "close it and then run Scope!"});
            QVERIFY(!scope.running());
            boxes.clear();
        }  // the gain window closes: the panel closes and puts the drive back
        QVERIFY(!TheDriveOwner().Running(DriveActivity::ControlPanel));
        QCOMPARE(drive->reg(reg::P3_06), 0);

        GainPanelBox box(host);
        QVERIFY2(openPanelWithServoOn(box), qPrintable(boxes.join("|")));
        QVERIFY(!box.BothPointsTaught());
        box.PressPrStart();
        QCOMPARE(boxes, QStringList{"Position Not Teached OK !"});
        QVERIFY(!p.prRunning);
        boxes.clear();
        TScopeAType_F w(nullptr, &box);
        QVERIFY(w.activate());
        QVERIFY(w.activeMode());
        w.startStop();
        QVERIFY(!w.running());
        QCOMPARE(boxes, QStringList{"Position Not Teached OK !"});
        Child<QCheckBox>(box, "cbxEnabelPanel")->click();
        QVERIFY(!TheDriveOwner().Running(DriveActivity::ControlPanel));
    }

    // The gain window's real panel on the drive: servo on, a point taught, a slow jog, the
    // other point taught, the move parameters downloaded. A long-term speed capture from the
    // window in active mode then holds both legs of the panel's cycle (first back to point 2,
    // then out to point 1) one cycle delay apart, and the spectrum's largest peak lies at the
    // cycle's frequency.
    void activeCaptureRecordsThePanelCycle() {
        attach(1012);
        drive->setReg(reg::P5_00 + 1, 5);  // a motor the panel knows
        tools::CGainPanel& p = tools::GainPanel();
        test::GainPanelTestHost host;
        GainPanelBox box(host);
        QVERIFY2(openPanelWithServoOn(box), qPrintable(boxes.join("|")));
        auto* jogPlus = Child<QPushButton>(box, "bbJogP");

        // Point 2 where the motor stands, point 1 about half a turn further on.
        auto* speed = Child<QLineEdit>(box, "edJogSpd");
        speed->setText("60");
        emit speed->editingFinished();
        Child<QPushButton>(box, "bbPt2")->click();
        const int32_t start = Pulses(p.point2);
        QTest::mousePress(jogPlus, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT((box.monitorTick(), Pulses(p.current) - start >= 4000), kWait);
        QTest::mouseRelease(jogPlus, Qt::LeftButton);
        QVERIFY(WaitUntilStill(box, p));
        Child<QPushButton>(box, "bbPt1")->click();
        const int32_t distance = Pulses(p.point1) - start;
        QVERIFY2(distance >= 4000 && distance < 20000, qPrintable(QString::number(distance)));

        // Moves at 1500 r/min with 30 ms ramps (to 3000 r/min); the download sets the cycle
        // delay to 0 so that the cycle runs at its computed minimum.
        constexpr int kMoveRpm = 1500;
        constexpr int kRampMs = 30;
        speed->setText(QString::number(kMoveRpm));
        Child<QLineEdit>(box, "edAcc")->setText(QString::number(kRampMs));
        Child<QLineEdit>(box, "edDec")->setText(QString::number(kRampMs));
        Child<QPushButton>(box, "bbDnPara")->click();
        QCOMPARE(Child<QLineEdit>(box, "edPrDelay")->text(), QString("0"));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));

        TScopeAType_F w(nullptr, &box);
        QVERIFY(w.activate());
        QCOMPARE(w.windowTitle(), QString("FFT Active Mode(Enable Gain Control Panel)"));
        QCOMPARE(Child<QComboBox>(w, "cbxTrigger")->currentIndex(), 0);  // right now
        Child<QComboBox>(w, "cbxCapture")->setCurrentIndex(0);           // speed
        Child<QCheckBox>(w, "cbLongTerm")->setChecked(true);             // 1024 points
        w.startStop();
        QVERIFY2(w.running(), qPrintable(boxes.join("|")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), kUploadWait);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
        QVERIFY(w.core().hasResult);
        QCOMPARE(w.progressValue(), 1024);
        // The capture stopped the cycle and switched the servo off.
        QTRY_VERIFY_WITH_TIMEOUT((box.monitorTick(), !p.prRunning && !p.servoOn), kWait);

        // The cycle's delay: the panel's minimum for the taught distance and the moves.
        const int delayMs = p.prDelay;
        QCOMPARE(delayMs, std::max(300, tools::MinPrCycleMs(kMoveRpm, kRampMs, kRampMs,
                                                            p.gearRatio(), p.distance())));
        QCOMPARE(std::abs(p.distance()), distance);

        // The motion: the captured speed carries the motor the taught distance back and then
        // out again; the second leg starts one cycle delay after the first (each leg taken
        // where it first passes half its peak).
        const FftAnalysis& a = w.core().result;
        const float* v = a.timeData[0].data();
        const float* vEnd = v + kFftShown;
        const double stepMs = FftSampleStepMs(true);
        double backPulses = 0, outPulses = 0;  // r/min x ms -> pulses
        for (const float* s = v; s != vEnd; ++s)
            (*s < 0 ? backPulses : outPulses) += *s * stepMs / 60000.0 * 10000.0;
        const float top = *std::max_element(v, vEnd);
        const float bottom = *std::min_element(v, vEnd);
        const QString travel = QString("%1 .. %2 r/min, %3 and %4 pulses for %5")
                                   .arg(bottom)
                                   .arg(top)
                                   .arg(backPulses)
                                   .arg(outPulses)
                                   .arg(distance);
        // (Each leg may overshoot its point and take that back on the next one.)
        const auto travelled = [distance](double pulses) {
            return pulses > 0.75 * distance && pulses < 1.6 * distance;
        };
        QVERIFY2(travelled(-backPulses) && travelled(outPulses), qPrintable(travel));
        const float* back = std::find_if(v, vEnd, [&](float s) { return s < bottom / 2; });
        const float* out = std::find_if(back, vEnd, [&](float s) { return s > top / 2; });
        QVERIFY(out != vEnd);
        const double halfPeriodMs = static_cast<double>(out - back) * stepMs;
        QVERIFY2(halfPeriodMs > 0.95 * delayMs - 5 && halfPeriodMs < delayMs + 50,
                 qPrintable(QString("%1 ms apart, delay %2 ms").arg(halfPeriodMs).arg(delayMs)));

        // The spectrum is the recorded motion's, bin by bin: twice the directly summed
        // transform of the 512 shown (pair-averaged) points, which share the bin width.
        const float* mag = a.magnitude[0].data();
        const int peak = static_cast<int>(std::max_element(mag + 1, mag + kFftShown) - mag);
        for (int k = 1; k <= 10; ++k)
            QVERIFY2(std::abs(mag[k] - 2 * DftMagnitude(v, kFftShown, k)) < 0.05 * mag[peak],
                     qPrintable(QString("bin %1").arg(k)));
        // Its largest peak lies at the cycle's frequency: one leg each delay, so a full cycle
        // in twice the delay.
        const double cycleHz = 1000.0 / (2.0 * delayMs);
        const int expected = std::max(1, static_cast<int>(std::lround(cycleHz / kFftBinHz)));
        QVERIFY2(std::abs(peak - expected) <= 1,
                 qPrintable(QString("peak at bin %1 (%2 Hz), cycle %3 Hz (bin %4)")
                                .arg(peak)
                                .arg(peak * kFftBinHz)
                                .arg(cycleHz)
                                .arg(expected)));
        qInfo(
            "cycle delay %d ms (%.3f Hz, bin %d); legs %.1f ms apart; %s; peak bin %d "
            "(%.3f Hz)",
            delayMs, cycleHz, expected, halfPeriodMs, qPrintable(travel), peak, peak * kFftBinHz);
    }
};

QTEST_MAIN(ScopeATypeGuiTest)
#include "atype_gui_test.moc"
