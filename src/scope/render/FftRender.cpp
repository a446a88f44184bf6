// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/render/FftRender.h"

#include <QPainter>
#include <vector>

#include "scope/render/ScopeRender.h"

namespace orva {

void DrawFftPlot(QImage& img, const FftPlot& p) {
    img.fill(Qt::black);
    QPainter g(&img);
    const QRect a = p.area;
    g.fillRect(a, p.background);
    const FftView& v = p.view;
    if (v.last <= v.first) return;
    g.setClipRect(a);
    for (size_t c = 0; c < 2; ++c) {
        if (!p.data[c]) continue;
        TracePoints t;
        for (int i = v.first; i <= v.last; ++i) {
            t.x.push_back(static_cast<int>(PlotX(i, v.first, v.last, a.left(), a.width())));
            t.y.push_back(static_cast<int>(PlotY(p.data[c][i], v.top, v.bottom, a.height())) +
                          a.top());
        }
        QPen pen(kFftChannelColors[c]);
        pen.setWidth(0);
        g.setPen(pen);
        DrawTraceColumns(g, t);
    }
    g.setClipping(false);
    QFont f = g.font();
    f.setPointSize(10);
    g.setFont(f);
    g.setPen(QColor(255, 0, 255));
    for (double x : AxisLabels(v.first * p.xUnit, (v.last - v.first) * p.xUnit, kXLabels)) {
        const int px = static_cast<int>(PlotX(x / p.xUnit, v.first, v.last, a.left(), a.width()));
        g.drawLine(px, a.bottom(), px, a.bottom() + 8);
        g.drawText(px - 10, a.bottom() + 22, QString::number(x, 'g', 6));
    }
    for (double y : AxisLabels(v.bottom, v.top - v.bottom, kYLabels)) {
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
