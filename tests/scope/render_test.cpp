// The scope plot drawn by pixel columns is the polyline through every sample, pixel for
// pixel, at any view; and the live scroll draws the newest samples at the right edge.
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QtTest>
#include <cmath>
#include <random>

#include "scope/ScopeSession.h"
#include "scope/render/ScopeRender.h"

namespace orva {

class ScopeRenderTest : public QObject {
    Q_OBJECT
  private slots:
    void columnsEqualPolyline_data();
    void columnsEqualPolyline();
    void liveScrollDrawsNewestAtTheRight();
    void liveScrollAtPixelRatioTwo();
    void savesBitmaps();
    void printsVectorsToPdf();
};

namespace {

// A type-101 session with `n` samples from `gen` on channels 1 and 2 (channel 2 mirrored).
template <typename Gen>
void Fill(CScopeSession& s, int n, Gen gen) {
    std::string error;
    QVERIFY(s.Create(0x30002, 0, error));
    std::vector<int16_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        a[static_cast<size_t>(i)] = gen(i);
        b[static_cast<size_t>(i)] = static_cast<int16_t>(-a[static_cast<size_t>(i)] / 2);
    }
    for (int k = 0; k < 2; ++k) {
        CSCP_CHITEM& ch = s.CH[static_cast<size_t>(k)];
        ch.bUsed = true;
        SelectCatalogue(ch, kScopeBStandard, false);
        ApplyEntryAtStart(ch, k, kScopeBStandard, 0);
        ch.pDataQue->PutBlock(k == 0 ? a.data() : b.data(), n);
    }
    s.nRefCh = 0;
    s.nChUsedCnt = 2;
}

}  // namespace

void ScopeRenderTest::columnsEqualPolyline_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("vmax");
    QTest::addColumn<int>("vmin");
    QTest::addColumn<int>("plotWidth");
    // signal: 0 random, 1 step, 2 spike of one sample, 3 values beyond the view's range.
    const struct {
        const char* name;
        int signal, start, end, vmax, vmin, width;
    } rows[] = {
        {"random full",           0, 0,     39999, 32767, -32768, 600 },
        {"random zoom",           0, 12000, 36000, 32767, -32768, 600 },
        {"random few samples",    0, 100,   180,   20000, -20000, 600 },
        {"random wide plot",      0, 0,     39999, 32767, -32768, 1600},
        {"step",                  1, 0,     39999, 32767, -32768, 600 },
        {"step zoomed near edge", 1, 19950, 20060, 30000, -30000, 600 },
        {"spike",                 2, 0,     39999, 32767, -32768, 600 },
        {"spike zoom",            2, 20000, 30000, 32767, -32768, 600 },
        {"beyond range",          3, 0,     39999, 1000,  -1000,  600 },
        {"beyond range zoom",     3, 5500,  6100,  500,   -500,   600 },
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.signal << r.start << r.end << r.vmax << r.vmin << r.width;
}

void ScopeRenderTest::columnsEqualPolyline() {
    QFETCH(int, signal);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, vmax);
    QFETCH(int, vmin);
    QFETCH(int, plotWidth);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(-32768, 32767);
    CScopeSession s;
    Fill(s, 40000, [&](int i) -> int16_t {
        switch (signal) {
            case 0:
                return static_cast<int16_t>(any(rng));
            case 1:
                return static_cast<int16_t>(i < 20000 ? -12000 : 15000);
            case 2:
                return static_cast<int16_t>(i == 25000 ? 32000 : 100);
            default:
                return static_cast<int16_t>(std::sin(i / 300.0) * 30000);
        }
    });
    s.view.rcPlot.width = plotWidth;
    s.view.w = ViewWindow{start, vmax, end, vmin};
    const QSize size = PlotImageSize(s.view.rcPlot);
    QImage columns(size, QImage::Format_RGB32), polyline(size, QImage::Format_RGB32);
    const ScopeColors colors;
    DrawStaticPlot(polyline, s, colors, true);
    DrawStaticPlot(columns, s, colors, false);
    int differing = 0;
    QString first;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (columns.pixel(x, y) != polyline.pixel(x, y) && differing++ == 0)
                first = QString("(%1,%2) columns %3 polyline %4")
                            .arg(x)
                            .arg(y)
                            .arg(columns.pixel(x, y), 0, 16)
                            .arg(polyline.pixel(x, y), 0, 16);
    QVERIFY2(differing == 0, qPrintable(QString::number(differing) + " differ, first " + first));
    // Something was drawn: the trace colour appears in the plot.
    bool traced = false;
    for (int y = s.view.rcPlot.top; y <= s.view.rcPlot.bottom() && !traced; ++y)
        for (int x = s.view.rcPlot.left; x <= s.view.rcPlot.right(); ++x)
            if (QColor(columns.pixel(x, y)) == colors.channel[0]) traced = true;
    QVERIFY(traced);
}

void ScopeRenderTest::liveScrollDrawsNewestAtTheRight() {
    CScopeSession s;
    Fill(s, 0, [](int) -> int16_t { return 0; });
    ResetView(s.view, s.Data());
    QImage img(PlotImageSize(s.view.rcPlot), QImage::Format_RGB32);
    const ScopeColors colors;
    DrawEmptyPlot(img, s, colors);
    LiveDrawer live;
    // 600 px over 40000 samples: 2000 samples move the plot by 30 pixels.
    const std::vector<int16_t> high(2000, 16000), low(2000, -16000);
    s.CH[0].pDataQue->PutBlock(high.data(), 2000);
    live.Draw(img, s, colors, 2000);
    s.CH[0].pDataQue->PutBlock(low.data(), 2000);
    live.Draw(img, s, colors, 2000);
    const PlotRect& r = s.view.rcPlot;
    const QRgb yellow = colors.channel[0].rgb();
    // The high run now lies 30..60 px left of the right edge, the low run in the last 30.
    QCOMPARE(img.pixel(r.right() - 45, s.view.Y(16000)), yellow);
    QCOMPARE(img.pixel(r.right() - 10, s.view.Y(-16000)), yellow);
    QCOMPARE(img.pixel(r.right() - 10, s.view.Y(16000)), colors.back.rgb());
    QCOMPARE(img.pixel(r.left + 10, s.view.Y(16000)), colors.back.rgb());
}

// On a screen of pixel ratio 2 the live scroll works in device pixels: the same runs at twice
// the offsets, each trace one device pixel wide; the session's plot stays in screen pixels.
void ScopeRenderTest::liveScrollAtPixelRatioTwo() {
    CScopeSession s;
    Fill(s, 0, [](int) -> int16_t { return 0; });
    ResetView(s.view, s.Data());
    const PlotRect r = s.view.rcPlot;
    QImage img(PlotImageSize(r) * 2, QImage::Format_RGB32);
    img.setDevicePixelRatio(2);
    const ScopeColors colors;
    DrawEmptyPlot(img, s, colors);
    LiveDrawer live;
    const std::vector<int16_t> high(2000, 16000), low(2000, -16000);
    s.CH[0].pDataQue->PutBlock(high.data(), 2000);
    live.Draw(img, s, colors, 2000);
    s.CH[0].pDataQue->PutBlock(low.data(), 2000);
    live.Draw(img, s, colors, 2000);
    QCOMPARE(img.devicePixelRatio(), 2.0);
    QCOMPARE(s.view.rcPlot.width, r.width);
    QCOMPARE(s.view.rcPlot.left, r.left);
    const QRgb yellow = colors.channel[0].rgb();
    // Device rows of the trace in a device column.
    auto rows = [&](int x) {
        QList<int> out;
        for (int y = 2 * r.top; y <= 2 * r.bottom(); ++y)
            if (img.pixel(x, y) == yellow) out << y;
        return out;
    };
    const QList<int> highRows = rows(2 * (r.right() - 45)), lowRows = rows(2 * (r.right() - 10));
    QCOMPARE(highRows.size(), 1);
    QCOMPARE(lowRows.size(), 1);
    QVERIFY(std::abs(highRows[0] - 2 * s.view.Y(16000)) <= 1);
    QVERIFY(std::abs(lowRows[0] - 2 * s.view.Y(-16000)) <= 1);
    QVERIFY(rows(2 * (r.left + 10)).isEmpty());
}

void ScopeRenderTest::savesBitmaps() {
    CScopeSession s;
    Fill(s, 1000, [](int i) -> int16_t { return static_cast<int16_t>(i * 30); });
    QImage img(PlotImageSize(s.view.rcPlot), QImage::Format_RGB32);
    ShowAll(s.view, s.Data());
    DrawStaticPlot(img, s, ScopeColors{});
    QTemporaryDir dir;
    for (const char* name : {"plot.bmp", "plot.png"}) {
        const QString path = dir.filePath(name);
        QVERIFY(SavePlotImage(img, path));
        const QImage back(path);
        QCOMPARE(back.size(), img.size());
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), img);
    }
    QVERIFY(!SavePlotImage(img, dir.filePath("plot.gif")));
    QVERIFY(!SavePlotImage(img, dir.filePath("missing/folder/plot.png")));
}

// The printout is drawn, not a picture: the PDF holds the axis labels as text and no image.
void ScopeRenderTest::printsVectorsToPdf() {
    CScopeSession s;
    Fill(s, 4000,
         [](int i) -> int16_t { return static_cast<int16_t>(std::sin(i / 80.0) * 20000); });
    ShowAll(s.view, s.Data());
    const ScopeView before = s.view;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("scope.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        QPainter p(&writer);
        DrawPrintPage(p, QRect(0, 0, writer.width(), writer.height()), s, ScopeColors{});
    }
    QVERIFY(s.view.w == before.w);
    QCOMPARE(s.view.rcPlot.width, before.rcPlot.width);
    auto run = [](const QString& program, const QStringList& args) {
        QProcess tool;
        tool.start(program, args);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return QString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    };
    const QString text = run("pdftotext", {"-raw", pdf, "-"});
    QVERIFY2(!text.isEmpty(), "pdftotext found no text");
    // Eleven value divisions label both channels; the time axis ends at the last sample.
    QCOMPARE(text.count("(Ch1)"), 11);
    QCOMPARE(text.count("(Ch2)"), 11);
    QVERIFY(text.contains("(ms)"));
    QVERIFY(text.contains("(value)"));
    QVERIFY(text.contains("CH 1: "));
    // pdfimages -list prints a two-line header and one row per image.
    const QString images = run("pdfimages", {"-list", pdf});
    QCOMPARE(images.trimmed().split('\n').size(), 2);
}

}  // namespace orva

QTEST_MAIN(orva::ScopeRenderTest)
#include "render_test.moc"
