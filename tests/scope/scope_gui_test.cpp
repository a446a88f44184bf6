// The scope window against the virtual drive in-process: a live ORVA-B capture, Stop, the
// static view, Show All, a drag zoom, Previous and the readouts; a trigger capture's progress;
// the Run and creation refusals; open and save. Boxes and files go through the hooks.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <random>

#include "app/WorkerThreads.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/ScopeDiag.h"
#include "scope/ScopeSession.h"
#include "scope/ScpFile.h"
#include "scope/SineCapture.h"
#include "scope/ui/ScopeALL_F.h"
#include "scope/ui/ScopeBFFT_F.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "ui/DialogHooks.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {
constexpr int kWait = 30000;
constexpr uint16_t kP2_30 = 0x021E;  // forced servo on: the motor turns
}  // namespace

class ScopeGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    QStringList boxes;
    QString chosenFile;
    bool answer = true;  // to every question

    // Attaches a drive and makes it the program's device, as the settings window does.
    // A saved trigger capture of an ORVA-A: falling edge at 350 rpm, divider 20, long term.
    QString writeTriggerFile() {
        ScpFileData d;
        d.nDevID = 0x00030001;
        d.nScopeType = kScopeATrigger;
        d.nScpSec = 1;
        d.nSubFlag = 1;   // long term
        d.nTrigType = 2;  // falling edge
        d.nTrigLevel = 350;
        d.nCatchFreq = 20;
        d.nCatchPoints = 1024;
        ScpChannel c;
        c.nCh = 1;
        c.nIdx = 0;
        c.strFormat = "%10.0f";
        c.strName = "speed";
        for (int i = 0; i < 1024; ++i) c.samples.push_back(static_cast<int16_t>(i % 100));
        d.channels.push_back(c);
        d.nDataNo = 1024;
        const std::string file = home->path("trigger.scp").string();
        if (!SaveScpFile(file, d)) return {};
        return QString::fromStdString(file);
    }

    void attach(const char* family, int firmware) {
        QVERIFY(test::AttachIdentified(family, firmware, drive));
    }

    void selectChannels(TScopeALL_F& w, int entry1, int entry2) {
        w.findChild<QComboBox*>("cbxCh1")->setCurrentIndex(entry1);
        w.findChild<QComboBox*>("cbxCh2")->setCurrentIndex(entry2);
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
        test::ReleaseTestLine();
        ScopeState = 0;
    }

    void liveCaptureStopAndNavigate() {
        attach("B", 1025);
        drive->setReg(kP2_30, 1);
        TScopeALL_F w;
        QVERIFY(w.created());
        QCOMPARE(w.session().ScpInf.nScopeType, int16_t(kScopeBStandard));
        selectChannels(w, 1, 0);
        w.run();
        QVERIFY2(w.running(), qPrintable(boxes.join("|")));
        CQueue_Short& q = *w.session().CH[0].pDataQue;
        // A few seconds of the stream (0.5 ms a sample).
        QTRY_VERIFY_WITH_TIMEOUT(q.DataNo() >= 6000, kWait);
        // The live timer has drawn: the trace colour is in the plot.
        const QRgb yellow = w.colors().channel[0].rgb();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage& img = w.plotImage();
                const PlotRect& r = w.session().view.rcPlot;
                for (int y = r.top; y <= r.bottom(); ++y)
                    if (img.pixel(r.right() - 2, y) == yellow) return true;
                return false;
            }(),
            kWait);
        w.run();  // Stop
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), kWait);
        QCOMPARE(ScopeState.load(), 0);
        const int count = q.DataNo();
        // The static view after the stop is the whole capture.
        QCOMPARE(w.session().view.w, (ViewWindow{0, 32767, count - 1, -32768}));

        // A drag zooms; Previous goes back; Show All shows everything again.
        const ViewWindow all = w.session().view.w;
        w.mouseMove(QPoint(300, 100), false);
        w.mouseDown(QPoint(300, 100));
        w.mouseMove(QPoint(420, 250), true);
        QCOMPARE(w.rubberBand(), QRect(QPoint(300, 100), QPoint(420, 250)));
        w.mouseUp(QPoint(420, 250));
        const ViewWindow zoomed = w.session().view.w;
        QVERIFY(zoomed.nStart > 0 && zoomed.nEnd < count - 1);
        QVERIFY(zoomed.nMax < 32767 && zoomed.nMin > -32768);
        w.previous();
        QCOMPARE(w.session().view.w, all);
        w.session().view.w = zoomed;
        w.showAll();
        QCOMPARE(w.session().view.w, all);

        // Cursor readouts: time and the value under the cursor.
        w.mouseMove(QPoint(420, 170), false);
        const int cursor = w.session().view.nCursor;
        QCOMPARE(w.readout("lbTime"),
                 QString::fromStdString(CursorTimeText(w.session().view, w.session().Data())));
        QVERIFY(cursor > 0 && cursor < count);
        QVERIFY(!w.readout("lbValue1").isEmpty());

        // Shift Right at the end: "Out of Boundaries", the view stays.
        boxes.clear();
        w.shiftRight();
        QCOMPARE(boxes, QStringList{"Out of Boundaries"});
        QCOMPARE(w.session().view.w, all);

        // With the FFT box a drag hands the span to the FFT dialog; the view stays.
        QStringList fftCaptions;
        SetParaDialogHook([&](QDialog* d) {
            fftCaptions << d->windowTitle();
            return int(QDialog::Accepted);
        });
        w.findChild<QCheckBox*>("cbFFT")->setChecked(true);
        w.mouseDown(QPoint(300, 100));
        w.mouseUp(QPoint(420, 250));
        QCOMPARE(w.session().view.w, all);
        QCOMPARE(fftCaptions.size(), 1);
        w.openFft(1000, 2000);
        w.openFft(1000, 2025);
        QCOMPARE(fftCaptions.mid(1), (QStringList{"FFT : 1024 Pts.", "FFT : 2048 Pts."}));
        SetParaDialogHook(nullptr);
        w.findChild<QCheckBox*>("cbFFT")->setChecked(false);

        // Save and open again.
        const QString file = QString::fromStdString(home->path("live.scp").string());
        QVERIFY(w.saveAs(file));
        TScopeALL_F other;
        QVERIFY(other.openScpFile(file));
        QCOMPARE(other.session().CH[0].pDataQue->DataNo(), count);
        QVERIFY(other.windowTitle().endsWith(" : live.scp"));
    }

    // The plot follows the window from its opening size to 1900 x 1000 and back: the plot
    // rectangle and image follow, a drag zoom over the same samples and Previous give the same
    // views at every size, and the cursor over a sample reads the same.
    void plotFollowsTheWindow() {
        attach("B", 1025);
        const QString file = QString::fromStdString(home->path("sine.scp").string());
        QVERIFY(test::WriteSineCapture(file.toStdString(), 301));
        TScopeALL_F w;
        QVERIFY(w.created());
        QVERIFY(w.openScpFile(file));
        w.resize(w.sizeHint());  // as the main window opens it on a large screen
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* plot = w.findChild<QWidget*>("imgScope");
        QVERIFY(plot);
        const auto follows = [&] {
            const PlotRect r = w.session().view.rcPlot, want = PlotRectFor(plot->size());
            return r.left == want.left && r.top == want.top && r.width == want.width &&
                   r.height == want.height &&
                   w.plotImage().deviceIndependentSize().toSize() == PlotImageSize(want);
        };
        QTRY_VERIFY(follows());
        const ViewWindow all = w.session().view.w;
        QCOMPARE(all, (ViewWindow{0, 32767, 300, -32768}));
        struct Seen {
            PlotRect rect;
            ViewWindow zoomed, back;
            int32_t cursor = -1;
            QString time, value1, value2;
            bool traceAtRight = false;
        };
        const QRgb sine = w.colors().channel[0].rgb();
        auto steps = [&] {
            Seen s;
            ScopeView& v = w.session().view;
            s.rect = v.rcPlot;
            for (int y = v.rcPlot.top; y <= v.rcPlot.bottom() && !s.traceAtRight; ++y)
                s.traceAtRight = w.plotImage().pixel(v.rcPlot.right() - 2, y) == sine;
            // The pixels nearest to samples 60 and 200 (more than a pixel a sample here).
            auto xOf = [&v](int i) { return static_cast<int>(std::lround(v.X(i))); };
            const QPoint a(xOf(60), v.rcPlot.top + v.rcPlot.height / 4);
            const QPoint b(xOf(200), v.rcPlot.top + 3 * v.rcPlot.height / 4);
            w.mouseMove(a, false);
            w.mouseDown(a);
            w.mouseMove(b, true);
            w.mouseUp(b);
            s.zoomed = v.w;
            w.previous();
            s.back = v.w;
            w.mouseMove(QPoint(xOf(150), v.rcPlot.top + v.rcPlot.height / 2), false);
            s.cursor = v.nCursor;
            s.time = w.readout("lbTime");
            s.value1 = w.readout("lbValue1");
            s.value2 = w.readout("lbValue2");
            return s;
        };
        const QSize opening = w.size();
        const Seen first = steps();
        QVERIFY(first.traceAtRight);
        QCOMPARE(first.zoomed.nStart, 58);
        QCOMPARE(first.zoomed.nEnd, 202);
        QCOMPARE(first.back, all);
        QCOMPARE(first.cursor, 150);

        w.resize(1900, 1000);
        QTRY_VERIFY(follows());
        QVERIFY(w.session().view.rcPlot.width >= first.rect.width + 800);
        QVERIFY(w.session().view.rcPlot.height >= first.rect.height + 300);
        QCOMPARE(w.session().view.w, all);  // a resize keeps the view
        // Save PNG writes what is shown, at its shown size.
        const QString png = QString::fromStdString(home->path("shown.png").string());
        QVERIFY(w.saveAs(png));
        const QImage saved(png);
        QCOMPARE(saved.size(), plot->size());
        QCOMPARE(saved.pixel(300, 300), w.plotImage().pixel(300, 300));
        const Seen large = steps();
        w.resize(opening);
        QTRY_VERIFY(follows());
        const Seen again = steps();
        QCOMPARE(again.rect.width, first.rect.width);
        QCOMPARE(again.rect.height, first.rect.height);
        for (const Seen* s : {&large, &again}) {
            QVERIFY(s->traceAtRight);
            QCOMPARE(s->zoomed.nStart, first.zoomed.nStart);
            QCOMPARE(s->zoomed.nEnd, first.zoomed.nEnd);
            // The values of the same quarters of the plot, to a pixel's worth.
            QVERIFY(std::abs(s->zoomed.nMax - first.zoomed.nMax) <= 65535 / first.rect.height);
            QVERIFY(std::abs(s->zoomed.nMin - first.zoomed.nMin) <= 65535 / first.rect.height);
            QCOMPARE(s->back, all);
            QCOMPARE(s->cursor, first.cursor);
            QCOMPARE(s->time, first.time);
            QCOMPARE(s->value1, first.value1);
            QCOMPARE(s->value2, first.value2);
        }
    }

    // Beside the buttons: a wheel notch zooms the time axis about the sample under the mouse,
    // with Ctrl the value axis, a touchpad's half notches add up; the middle button pans. Each
    // step is one entry of the history, and Previous walks back through them to the start.
    void wheelAndMiddleDrag() {
        attach("B", 1025);
        const QString file = QString::fromStdString(home->path("sine.scp").string());
        QVERIFY(test::WriteSineCapture(file.toStdString(), 301));
        TScopeALL_F w;
        QVERIFY(w.openScpFile(file));
        w.resize(1000, 640);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* plot = w.findChild<QWidget*>("imgScope");
        ScopeView& v = w.session().view;
        QTRY_COMPARE(v.rcPlot.width, PlotRectFor(plot->size()).width);
        const ViewWindow all = v.w;
        const QPoint at(static_cast<int>(std::lround(v.X(150))),
                        v.rcPlot.top + v.rcPlot.height / 2);
        auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
            QWheelEvent e(at, plot->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(plot, &e);
        };
        wheel(120, Qt::NoModifier);
        const ViewWindow timeIn = v.w;
        QVERIFY(timeIn.nEnd - timeIn.nStart < 300);
        QCOMPARE(timeIn.nMax, all.nMax);
        QCOMPARE(timeIn.nMin, all.nMin);
        QVERIFY(std::abs(CursorAt(v, w.session().Data(), at.x()) - 150) <= 1);
        wheel(120, Qt::ControlModifier);
        const ViewWindow valueIn = v.w;
        QCOMPARE(valueIn.nStart, timeIn.nStart);
        QCOMPARE(valueIn.nEnd, timeIn.nEnd);
        QVERIFY(valueIn.nMax - valueIn.nMin < all.nMax - all.nMin);
        wheel(60, Qt::NoModifier);
        QCOMPARE(v.w, valueIn);
        wheel(60, Qt::NoModifier);
        const ViewWindow halves = v.w;
        QVERIFY(halves.nEnd - halves.nStart < valueIn.nEnd - valueIn.nStart);
        // Middle drag to the right by 60 pixels in two moves: older samples, one entry.
        auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
            QMouseEvent e(type, p, plot->mapToGlobal(p), b, held, Qt::NoModifier);
            QApplication::sendEvent(plot, &e);
        };
        mouse(QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
        mouse(QEvent::MouseMove, at + QPoint(30, 0), Qt::NoButton, Qt::MiddleButton);
        mouse(QEvent::MouseMove, at + QPoint(60, -20), Qt::NoButton, Qt::MiddleButton);
        mouse(QEvent::MouseButtonRelease, at + QPoint(60, -20), Qt::MiddleButton, Qt::NoButton);
        QVERIFY(v.w.nStart < halves.nStart);
        QCOMPARE(v.w.nEnd - v.w.nStart, halves.nEnd - halves.nStart);
        QVERIFY(v.w.nMax < halves.nMax);  // up: lower values
        QCOMPARE(v.w.nMax - v.w.nMin, halves.nMax - halves.nMin);
        for (const ViewWindow& back : {halves, valueIn, timeIn, all}) {
            w.previous();
            QCOMPARE(v.w, back);
        }
        w.previous();  // nothing more
        QCOMPARE(v.w, all);
    }

    // The FFT dialog's plot takes the room the dialog is given, its traces across it.
    void fftDialogPlotFollowsTheDialog() {
        CQueue_Short q;
        QVERIFY(q.SetSize(2000));
        // Noise: every bin has something, so the spectrum crosses the whole plot.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-3000, 3000);
        std::vector<int16_t> v(1500);
        for (int16_t& x : v) x = static_cast<int16_t>(noise(rng));
        q.PutBlock(v.data(), static_cast<int>(v.size()));
        TScopeBFFT_F dlg;
        QVERIFY(dlg.Prepare(1000));
        dlg.Fill(&q, &q, 0);
        dlg.SetNames("a", "b");
        dlg.Compute();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* plot = dlg.findChild<QWidget*>("imgFFT");
        QVERIFY(plot);
        QTRY_COMPARE(dlg.image().deviceIndependentSize().toSize(), plot->size());
        const QSize first = plot->size();
        dlg.resize(1400, 900);
        QTRY_COMPARE(dlg.image().deviceIndependentSize().toSize(), plot->size());
        QVERIFY(plot->width() >= first.width() + 600);
        QVERIFY(plot->height() >= first.height() + 300);
        // Channel 2 (white) is drawn over channel 1 up to the right edge of the larger plot.
        const QImage& img = dlg.image();
        bool right = false;
        for (int x = img.width() * 3 / 4; x < img.width() - 2 && !right; ++x)
            for (int y = 0; y <= img.height() - 50 && !right; ++y)
                right = img.pixel(x, y) == qRgb(255, 255, 255);
        QVERIFY(right);
    }

    void triggerCaptureFillsItsPoints() {
        attach("A", 1012);
        drive->setServoInput(true);
        TScopeALL_F w;
        QVERIFY(w.created());
        w.chooseType(1);  // Trigger Scope
        QCOMPARE(w.session().ScpInf.nScopeType, int16_t(kScopeATrigger));
        w.findChild<QCheckBox*>("cbCh1")->setChecked(true);
        w.findChild<QCheckBox*>("cbCh2")->setChecked(false);
        selectChannels(w, 0, 0);
        w.findChild<QComboBox*>("cbxTrigger")->setCurrentIndex(0);  // right now
        w.run();
        QVERIFY2(w.running(), qPrintable(boxes.join("|")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), kWait);
        QCOMPARE(w.session().CH[0].pDataQue->DataNo(), 512);
        QCOMPARE(w.progressMaximum(), 522);
        QCOMPARE(w.progressValue(), w.progressMaximum());
        QVERIFY(!w.messageLines().isEmpty());
        QCOMPARE(w.session().view.w.nEnd, 511);
        // The Data information page measures the shown span of the chosen channel.
        w.toggleDataInformation();
        const auto want = ViewStepMetrics(*w.session().CH[0].pDataQue, w.session().CH[0].dScale,
                                          w.session().view, w.session().Data());
        QCOMPARE(w.stepMetricsText(), QString::fromStdString(tools::StepMetricsText(want)));
        w.findChild<QComboBox*>("cbxMetricsCh")->setCurrentIndex(1);  // channel 2 is off
        QCOMPARE(w.stepMetricsText(), QString("---"));
    }

    void closingDuringATriggerCaptureStopsItFirst() {
        attach("A", 1012);  // the motor stands still: a rising edge never comes
        auto* w = new TScopeALL_F;
        w->chooseType(1);
        w->findChild<QCheckBox*>("cbCh1")->setChecked(true);
        selectChannels(*w, 0, 0);
        w->findChild<QComboBox*>("cbxTrigger")->setCurrentIndex(1);
        w->findChild<QLineEdit*>("edRpm")->setText("50");
        w->run();
        QVERIFY(w->running());
        QTRY_VERIFY_WITH_TIMEOUT(w->messageLines().size() >= 2, kWait);  // waiting for it
        QCOMPARE(ScopeState.load(), 0);  // a trigger capture does not refuse closing
        QVERIFY(w->close());
        delete w;  // stops the capture and waits for the thread before the queues go
        QVERIFY(thrdScope->isSuspended());
        QCOMPARE(thrdScope->pQue[0], nullptr);
    }

    // Opening a trigger capture's file restores the trigger controls it was made with.
    void triggerFileRestoresItsTriggerControls() {
        attach("A", 1012);
        const QString file = writeTriggerFile();
        QVERIFY(!file.isEmpty());
        TScopeALL_F w;
        QVERIFY(w.findChild<QRadioButton*>("rbContinue")->isChecked());
        const QString before = w.findChild<QLabel*>("lbSampleTime")->text();
        QVERIFY(w.openScpFile(file));
        QVERIFY(w.findChild<QRadioButton*>("rbTrigger")->isChecked());
        QCOMPARE(w.findChild<QComboBox*>("cbxTrigger")->currentIndex(), 2);
        QCOMPARE(w.findChild<QLineEdit*>("edRpm")->text(), QString("350"));
        QCOMPARE(w.findChild<QSlider*>("tbDivider")->value(), 20);
        QCOMPARE(w.findChild<QLineEdit*>("edDivider")->text(), QString("20"));
        QVERIFY(w.findChild<QCheckBox*>("cbLongTerm")->isChecked());
        QCOMPARE(w.findChild<QLabel*>("lbSampleTime")->text(),
                 QString::fromStdString(SampleTimeLabel(20, CurDevInf.get().nDev2)));
        QVERIFY(w.findChild<QLabel*>("lbSampleTime")->text() != before);
        QCOMPARE(w.session().CH[0].pDataQue->DataNo(), 1024);
    }

    // Every export that writes a file asks before it overwrites one; "No" leaves it alone.
    void exportsAskBeforeTheyOverwrite() {
        attach("A", 1012);
        TScopeALL_F w;
        QVERIFY(w.openScpFile(writeTriggerFile()));
        const std::string old = "earlier file";
        for (const char* action : {"actSaveBMP", "actSaveText", "actSaveExcel"}) {
            const QString ext = action == std::string("actSaveBMP")    ? ".bmp"
                                : action == std::string("actSaveText") ? ".txt"
                                                                       : ".xlsx";
            const std::string file = home->path(std::string("out") + ext.toStdString()).string();
            home->write("out" + ext.toStdString(), old);
            chosenFile = QString::fromStdString(file);
            auto* a = w.findChild<QAction*>(action);
            QVERIFY(a);
            answer = false;
            boxes.clear();
            a->trigger();
            QCOMPARE(boxes, QStringList{"File already Existed ! Overwrite ?"});
            QCOMPARE(home->read("out" + ext.toStdString()), old);
            answer = true;
            a->trigger();
            QVERIFY2(home->read("out" + ext.toStdString()) != old, action);
        }
        // The FFT window's Save As BMP the same way.
        home->write("fft.bmp", old);
        chosenFile = QString::fromStdString(home->path("fft.bmp").string());
        QStringList seen;
        std::string kept, written;
        SetParaDialogHook([&](QDialog* d) {
            auto* fft = qobject_cast<TScopeBFFT_F*>(d);
            if (!fft) return int(QDialog::Rejected);
            answer = false;
            boxes.clear();
            fft->saveAsBmp();
            seen = boxes;
            kept = home->read("fft.bmp");
            answer = true;
            fft->saveAsBmp();
            written = home->read("fft.bmp");
            return int(QDialog::Accepted);
        });
        w.openFft(0, 511);
        SetParaDialogHook(nullptr);
        QCOMPARE(seen, QStringList{"File already Existed ! Overwrite ?"});
        QCOMPARE(kept, old);
        QVERIFY(!written.empty() && written != old);
    }

    void bitPanelsShowTheDiAndDoBits() {
        attach("B", 1025);
        // A saved ORVA-B capture with the DI status on channel 1 and the DO status on 2.
        ScpFileData d;
        d.nDevID = 0x00030002;
        d.nScopeType = kScopeBStandard;
        d.nScpSec = 1;
        for (uint16_t n : {1, 2}) {
            ScpChannel c;
            c.nCh = n;
            c.nIdx = n == 1 ? 75 : 76;
            c.strFormat = "%10.0f";
            c.strName = n == 1 ? "DI" : "DO";
            c.samples.assign(600, static_cast<int16_t>(n == 1 ? 0b100101 : 0b010));
            d.channels.push_back(c);
        }
        d.nDataNo = 600;
        const std::string file = home->path("bits.scp").string();
        QVERIFY(SaveScpFile(file, d));
        TScopeALL_F w;
        QVERIFY(w.openScpFile(QString::fromStdString(file)));
        QVERIFY(w.bitPanelShown(0) && w.bitPanelShown(1));
        QCOMPARE(w.bitPanelTitle(0), QString("DI"));
        QCOMPARE(w.bitPanelTitle(1), QString("DO"));
        QCOMPARE(w.litBits(0), 0);
        w.mouseMove(QPoint(400, 150), false);
        QCOMPARE(w.litBits(0), 0b100101);
        QCOMPARE(w.litBits(1), 0b010);
        // Another variable on channel 1: its panel goes.
        w.findChild<QComboBox*>("cbxCh1")->setCurrentIndex(0);
        QVERIFY(!w.bitPanelShown(0));
    }

    // While Data information is shown the view computations become rows of the main window's
    // scope grid; "Check SCP Buffer" (maintenance switch on) adds the checked buffers.
    void dataInformationWritesDiagnosticRows() {
        attach("B", 1025);
        ScpFileData d;
        d.nDevID = 0x00030002;
        d.nScopeType = kScopeBStandard;
        d.nScpSec = 1;
        ScpChannel c;
        c.nCh = 1;
        c.strFormat = "%10.0f";
        c.strName = "ramp";
        for (int i = 0; i < 600; ++i) c.samples.push_back(static_cast<int16_t>(i * 10));
        d.channels.push_back(c);
        d.nDataNo = 600;
        const std::string file = home->path("ramp.scp").string();
        QVERIFY(SaveScpFile(file, d));
        std::vector<ScopeGridRow> view, buffer;
        SetScopeDiagSink([&](ScopeGrid g, const std::vector<ScopeGridRow>& rows) {
            (g == ScopeGrid::View ? view : buffer) = rows;
        });
        Maint.debugScopeBuffer = true;
        {
            TScopeALL_F w;
            QVERIFY(w.openScpFile(QString::fromStdString(file)));
            QVERIFY(view.empty());  // Data information hidden
            w.toggleDataInformation();
            w.mouseMove(QPoint(400, 150), false);
            QVERIFY(!view.empty());
            QCOMPARE(view[0][0], std::string("Cursor"));
            const int cursor = std::stoi(view[0][7]);
            QVERIFY(cursor > 0 && cursor < 600);
            QCOMPARE(view[0][9], std::to_string(cursor * 10));  // CH1 at the cursor
            QCOMPARE(view[0][10], std::string("---"));
            QVERIFY(buffer.empty());
            w.findChild<QCheckBox*>("cbCheckBuffer")->setChecked(true);
            QCOMPARE(buffer.size(), size_t{3});
            QCOMPARE(buffer[0][3], std::string("600"));
            QCOMPARE(buffer[0].back(), std::string("OK"));
            buffer.clear();
            w.showAll();
            QCOMPARE(view[0][0], std::string("Redraw"));
            QCOMPARE(buffer.size(), size_t{3});
            buffer.clear();
            Maint.debugScopeBuffer = false;
            w.showAll();
            QVERIFY(buffer.empty());
        }
        SetScopeDiagSink(nullptr);
    }

    void runRefusesTheOtherFamily() {
        attach("B", 1025);
        TScopeALL_F w;
        QVERIFY(w.created());
        w.chooseType(0);  // an ORVA-A type on an ORVA-B drive
        w.findChild<QCheckBox*>("cbCh1")->setChecked(true);
        selectChannels(w, 0, 0);
        w.run();
        QVERIFY(!w.running());
        QCOMPARE(boxes.size(), 1);
        QVERIFY(
            boxes[0].startsWith("The coonnected device is not the same as the selected device!\n\n"
                                "The connected device type:"));
        QVERIFY(thrdScope->isSuspended());
    }

    void creationForAnUnknownDriveCloses() {
        DEV_INF keypad;
        keypad.nDev0 = 3;
        keypad.nDev1 = 0x800;
        CurDevInf = keypad;
        auto* w = new TScopeALL_F;
        QVERIFY(!w->created());
        QCOMPARE(boxes, QStringList{"ScopeA Continue Error!\nSetup Scope Queue size Failed : "
                                    "Unknown Scope Type!"});
        delete w;
    }

    void closingIsRefusedWhileTheScopeRuns() {
        attach("B", 1025);
        TScopeALL_F w;
        w.show();
        ScopeState = 1;
        QVERIFY(!w.close());
        QCOMPARE(boxes, QStringList{"Please Stop The Scope before Exit !"});
        ScopeState = 0;
        QVERIFY(w.close());
    }
};

QTEST_MAIN(ScopeGuiTest)
#include "scope_gui_test.moc"
