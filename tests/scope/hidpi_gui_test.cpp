// SPDX-License-Identifier: GPL-3.0-or-later
// The scope plot on a screen of device pixel ratio 2: the plot's image is drawn in the
// screen's own pixels (twice the plot widget's size, ratio 2), so that a trace is one device
// pixel wide instead of a screen pixel scaled up to two. With ORVA_HIDPI_SHOT set the window
// is also saved there as a picture to look at.
#include <QApplication>
#include <QTest>
#include <cmath>
#include <memory>

#include "base/State.h"
#include "base/Texts.h"
#include "scope/SineCapture.h"
#include "scope/ui/ScopeALL_F.h"
#include "support/TempHome.h"
#include "support/TestLine.h"

using namespace orva;

class ScopeHiDpiTest : public QObject {
    Q_OBJECT

  private slots:
    void plotDrawnInDevicePixels() {
        test::TempHome home;
        OpenSettingsFiles();
        OnLine = true;
        ScopeState = 0;
        std::shared_ptr<vdrive::VirtualDrive> drive;
        QVERIFY(test::AttachIdentified("B", 1025, drive));
        const std::string file = home.path("sine.scp").string();
        QVERIFY(test::WriteSineCapture(file, 301));
        TScopeALL_F w;
        QVERIFY(w.created());
        QVERIFY(w.openScpFile(QString::fromStdString(file)));
        w.resize(w.sizeHint());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* plot = w.findChild<QWidget*>("imgScope");
        QVERIFY(plot);
        QCOMPARE(plot->devicePixelRatioF(), 2.0);
        const PlotRect r = PlotRectFor(plot->size());
        QTRY_COMPARE(w.session().view.rcPlot.width, r.width);
        const QImage& img = w.plotImage();
        QCOMPARE(img.devicePixelRatio(), 2.0);
        QCOMPARE(img.size(), PlotImageSize(r) * 2);
        // The flat channel (5000) crosses every column of the plot in one device row.
        const QRgb flat = w.colors().channel[1].rgb();
        for (int x : {r.left + 10, r.left + r.width / 2, r.right() - 10}) {
            int rows = 0;
            for (int y = 2 * r.top; y <= 2 * r.bottom(); ++y) rows += img.pixel(2 * x, y) == flat;
            QCOMPARE(rows, 1);
        }
        // The session's mapping stays in screen pixels: the cursor over sample 150.
        const int x150 = static_cast<int>(std::lround(w.session().view.X(150)));
        w.mouseMove(QPoint(x150, r.top + r.height / 2), false);
        QCOMPARE(w.session().view.nCursor, 150);
        const QString shot = qEnvironmentVariable("ORVA_HIDPI_SHOT");
        if (!shot.isEmpty()) QVERIFY(w.grab().save(shot));
    }
};

int main(int argc, char** argv) {
    // Before the application: the offscreen screen then reports a device pixel ratio of 2.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ScopeHiDpiTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "hidpi_gui_test.moc"
