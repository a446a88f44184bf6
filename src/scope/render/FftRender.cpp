// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/render/FftRender.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "scope/render/ScopeRender.h"

namespace orva {

namespace {

// The labels of an axis with room for `count` of them: AxisLabels for the first size's
// counts; otherwise the step is the finest of 1, 1/2, 1/5, 1/10 ... of its step that gives at
// most `count` labels over the span, and only labels inside the span are kept.
std::vector<double> LabelsFor(double start, double span, int count, int firstCount) {
    if (count == firstCount) return AxisLabels(start, span, count);
    const double coarse = LabelStep(span);
    if (coarse == 0) return {};
    double step = coarse;
    for (double f : {0.5, 0.2, 0.1, 0.05, 0.02, 0.01}) {
        if (span / (coarse * f) > count) break;
        step = coarse * f;
    }
    std::vector<double> out;
    for (double v = std::floor(start / step) * step; v <= start + span + step * 1e-9; v += step) {
        if (v < start - step * 1e-9) continue;
        out.push_back(std::fabs(v) < 1e-10 ? 0 : v);
    }
    return out;
}

}  // namespace

void DrawFftPlot(QImage& img, const FftPlot& p) {
    img.fill(Qt::black);
    QPainter g(&img);
    const QRect a = p.area;
    g.fillRect(a, p.background);
    const FftView& v = p.view;
    if (v.last <= v.first) return;
    g.setClipRect(a);
    // The traces in the image's own pixels: on a high-density screen as fine as it shows.
    const double ratio = img.devicePixelRatio();
    g.save();
    g.scale(1 / ratio, 1 / ratio);
    for (size_t c = 0; c < 2; ++c) {
        if (!p.data[c]) continue;
        TracePoints t;
        for (int i = v.first; i <= v.last; ++i) {
            t.x.push_back(
                static_cast<int>(PlotX(i, v.first, v.last, a.left() * ratio, a.width() * ratio)));
            t.y.push_back(static_cast<int>(
                PlotY(p.data[c][i], v.top, v.bottom, a.height() * ratio) + a.top() * ratio));
        }
        QPen pen(kFftChannelColors[c]);
        pen.setWidth(0);
        g.setPen(pen);
        DrawTraceColumns(g, t);
    }
    g.restore();
    g.setClipping(false);
    QFont f = g.font();
    f.setPointSize(10);
    g.setFont(f);
    g.setPen(QColor(255, 0, 255));
    // As many labels as the plot has room for: 9 across and 10 up a plot near the first size.
    auto count = [](int first, int size, int firstSize) {
        return std::abs(size - firstSize) <= firstSize / 8 ? first
                                                           : std::max(3, first * size / firstSize);
    };
    const int xLabels = count(kXLabels, a.width(), kFftLabelWidth);
    const int yLabels = count(kYLabels, a.height(), kFftLabelHeight);
    for (double x : LabelsFor(v.first * p.xUnit, (v.last - v.first) * p.xUnit, xLabels, kXLabels)) {
        const int px = static_cast<int>(PlotX(x / p.xUnit, v.first, v.last, a.left(), a.width()));
        g.drawLine(px, a.bottom(), px, a.bottom() + 8);
        g.drawText(px - 10, a.bottom() + 22, QString::number(x, 'g', 6));
    }
    for (double y : LabelsFor(v.bottom, v.top - v.bottom, yLabels, kYLabels)) {
        const int py = static_cast<int>(PlotY(y, v.top, v.bottom, a.height())) + a.top();
        if (py < a.top() || py > a.bottom()) continue;
        g.drawLine(a.left() - 5, py, a.left(), py);
        g.drawText(p.yLabelX, py - 2, QString::number(y, 'g', 3));
    }
    for (size_t c = 0; c < 2; ++c) {
        if (!p.data[c]) continue;
        g.setPen(kFftChannelColors[c]);
        g.drawText(280, a.bottom() + 36 + 12 * static_cast<int>(c),
                   "CH " + QString::number(c + 1) + " : " + p.names[c]);
    }
}

}  // namespace orva
