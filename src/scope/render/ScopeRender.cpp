#include "scope/render/ScopeRender.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/State.h"
#include "base/Texts.h"

namespace orva {

namespace {

QPen TracePen(const QColor& c) {
    QPen pen(c);
    pen.setWidth(0);  // cosmetic, one pixel
    pen.setCosmetic(true);
    return pen;
}

// Text with an opaque background at the top-left corner (x, y).
void TextAt(QPainter& p, int x, int y, const QString& text, const QColor& color,
            const QColor& background) {
    p.setPen(color);
    p.setBackground(background);
    p.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics fm(p.font());
    p.drawText(QRect(x, y, fm.horizontalAdvance(text) + 2, fm.height()),
               Qt::AlignLeft | Qt::AlignTop, text);
    p.setBackgroundMode(Qt::TransparentMode);
}

QFont SizedFont(int points) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(points + points / 3);  // VCL point sizes at 96 dpi
    return f;
}

void DrawAxes(QPainter& p, CScopeSession& s, const ScopeColors& c) {
    const ScopeView& v = s.view;
    const PlotRect& r = v.rcPlot;
    const ScopeAxisLabels a = MakeAxisLabels(v, s.Data(), s.axesCleared);
    // Value axis.
    p.setFont(SizedFont(7));
    for (int k = 0; k <= 10; ++k) {
        const int y = r.top + k * r.height / 10;
        p.setPen(Qt::black);
        p.drawLine(r.left - 20, y, r.left, y);
        TextAt(p, 20, y - 2, QString::fromStdString(a.value[static_cast<size_t>(k)]), Qt::black,
               c.margin);
        int m = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const CSCP_CHITEM& item = s.CH[static_cast<size_t>(ch)];
            if (!item.bUsed) continue;
            const QString text = "(Ch" + QString::number(ch + 1) + ")" +
                                 QString::fromStdString(FormatChannelValue(
                                     item.strFormat, a.raw[static_cast<size_t>(k)] * item.dScale));
            TextAt(p, 30, y - 2 + 9 * m, text, c.channel[static_cast<size_t>(ch)], c.margin);
            ++m;
        }
    }
    // Time axis.
    p.setFont(SizedFont(8));
    for (int k = 0; k <= 20; ++k) {
        const int x = r.left + k * r.width / 20;
        p.setPen(Qt::black);
        p.drawLine(x, r.bottom(), x, r.bottom() + 5);
        TextAt(p, x - 10, r.bottom() + 5 + (k % 2 ? 12 : 0),
               QString::fromStdString(a.time[static_cast<size_t>(k)]), QColor(0, 128, 0), c.margin);
    }
    TextAt(p, r.right(), r.bottom() + 25, QStringLiteral("(ms)"), Qt::blue, c.margin);
    // Channel captions.
    const auto captions = ChannelCaptions(s);
    int line = 0;
    for (int ch = 0; ch < 3; ++ch) {
        if (captions[static_cast<size_t>(ch)].isEmpty()) continue;
        TextAt(p, r.left + 25, r.bottom() + 30 + 12 * line, captions[static_cast<size_t>(ch)],
               c.channel[static_cast<size_t>(ch)], c.margin);
        ++line;
    }
}

void ClearImage(QImage& img, const PlotRect& r, const ScopeColors& c) {
    img.fill(c.margin);
    QPainter p(&img);
    p.fillRect(QRect(r.left, r.top, r.width + 1, r.height + 1), c.back);
}

}  // namespace

QColor WinColor(uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QSize PlotImageSize(const PlotRect& r) {
    return QSize(r.right() + 60, r.bottom() + 80);
}

TracePoints ViewTrace(const CQueue_Short& q, const ScopeView& v, const ViewData& d) {
    TracePoints t;
    std::lock_guard hold(q);
    const int count = q.Allocated() ? q.DataNo() : 0;
    if (count == 0) return t;
    const double left = v.rcPlot.left;
    if (d.scopeType == kScopeAContinue) {
        const int n = q.Distance(v.w.nStart, v.w.nEnd) + 1;
        std::vector<int16_t> vals(static_cast<size_t>(n));
        std::vector<float> times(static_cast<size_t>(n));
        const int got = q.CopySlots(v.w.nStart, n, vals.data(), times.data());
        t.x.resize(static_cast<size_t>(got));
        t.y.resize(static_cast<size_t>(got));
        double sum = 0;
        for (int i = 0; i < got; ++i) {
            t.x[static_cast<size_t>(i)] = static_cast<int>(left + sum * v.Pix_Sec);
            t.y[static_cast<size_t>(i)] = v.Y(vals[static_cast<size_t>(i)]);
            sum += times[static_cast<size_t>(i)];
        }
        return t;
    }
    const int first = std::max(v.w.nStart, 0);
    const int last = std::min(v.w.nEnd, count - 1);
    if (last < first) return t;
    const int n = last - first + 1;
    std::vector<int16_t> vals(static_cast<size_t>(n));
    const int slot = (q.OldestSlot() + first) % q.BufferSize();
    const int got = q.CopySlots(slot, n, vals.data(), nullptr);
    t.x.resize(static_cast<size_t>(got));
    t.y.resize(static_cast<size_t>(got));
    const double x0 = v.X(first);
    // y(v) = int((nMax - v) * d_Y + top) for every value, once per possible value would be
    // faster still; the multiply is cheap next to the copy.
    for (int i = 0; i < got; ++i) {
        t.x[static_cast<size_t>(i)] = static_cast<int>(x0 + i * v.d_X);
        t.y[static_cast<size_t>(i)] = v.Y(vals[static_cast<size_t>(i)]);
    }
    return t;
}

void DrawTraceColumns(QPainter& p, const TracePoints& t) {
    const size_t n = t.x.size();
    if (n < 2) return;
    int col = t.x[0], lo = t.y[0], hi = t.y[0], last = t.y[0];
    for (size_t i = 1; i < n; ++i) {
        const int x = t.x[i], y = t.y[i];
        if (x == col) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            last = y;
            continue;
        }
        if (lo != hi) p.drawLine(col, lo, col, hi);
        p.drawLine(col, last, x, y);
        col = x;
        lo = hi = last = y;
    }
    if (lo != hi) p.drawLine(col, lo, col, hi);
}

void DrawTracePolyline(QPainter& p, const TracePoints& t) {
    for (size_t i = 1; i < t.x.size(); ++i) p.drawLine(t.x[i - 1], t.y[i - 1], t.x[i], t.y[i]);
}

void DrawViewColumns(QPainter& p, const CQueue_Short& q, const ScopeView& v, const ViewData& d) {
    if (d.scopeType == kScopeAContinue) {
        DrawTraceColumns(p, ViewTrace(q, v, d));
        return;
    }
    // The samples of the view in one locked copy; the buffer is reused between redraws.
    thread_local std::vector<int16_t> vals;
    int got = 0;
    {
        std::lock_guard hold(q);
        const int count = q.Allocated() ? q.DataNo() : 0;
        const int first = std::max(v.w.nStart, 0);
        const int last = std::min(v.w.nEnd, count - 1);
        if (last <= first) return;
        vals.resize(static_cast<size_t>(last - first) + 1);
        got = q.CopySlots((q.OldestSlot() + first) % q.BufferSize(), last - first + 1, vals.data(),
                          nullptr);
    }
    if (got < 2) return;
    // As DrawTraceColumns over ViewTrace, with x computed the same way, but the extremes of a
    // column found on the raw values: y falls as the value rises, so only they need mapping.
    const double x0 = v.X(std::max(v.w.nStart, 0));
    const double dx = v.d_X;
    const int16_t* pv = vals.data();
    auto xAt = [x0, dx](int i) { return static_cast<int>(x0 + i * dx); };
    // Column by column: x never falls as i rises, so each column is one run of samples,
    // found from the estimate of its end and checked with the same expression.
    int i = 0;
    int col = xAt(0);
    while (i < got) {
        int j = std::max(i + 1, static_cast<int>(std::ceil((col + 1 - x0) / dx)) - 1);
        j = std::min(j, got);
        while (j < got && xAt(j) == col) ++j;
        while (j - 1 > i && xAt(j - 1) != col) --j;
        int16_t hi = pv[i], lo = pv[i];
        for (int k = i + 1; k < j; ++k) {
            hi = std::max(hi, pv[k]);
            lo = std::min(lo, pv[k]);
        }
        if (hi != lo) {
            const int top = v.Y(hi), bottom = v.Y(lo);
            if (top != bottom) p.drawLine(col, top, col, bottom);
        }
        if (j >= got) break;
        const int next = xAt(j);
        p.drawLine(col, v.Y(pv[j - 1]), next, v.Y(pv[j]));
        col = next;
        i = j;
    }
}

std::array<QString, 3> ChannelCaptions(const CScopeSession& s) {
    std::array<QString, 3> out;
    for (int k = 0; k < 3; ++k) {
        const CSCP_CHITEM& ch = s.CH[static_cast<size_t>(k)];
        if (!ch.bUsed) continue;
        const std::string caption = ch.strSection.empty()
                                        ? ch.strName
                                        : CatalogueCaption(ch.strSection, ch.nIdx, ch.strName);
        out[static_cast<size_t>(k)] =
            "CH" + QString::number(k + 1) + " : " + QString::fromStdString(caption);
    }
    return out;
}

void DrawEmptyPlot(QImage& img, CScopeSession& s, const ScopeColors& c) {
    ClearImage(img, s.view.rcPlot, c);
    QPainter p(&img);
    DrawAxes(p, s, c);
}

void DrawStaticPlot(QImage& img, CScopeSession& s, const ScopeColors& c, bool polyline) {
    const ViewData d = s.Data();
    if (!d.HasData()) {
        DrawEmptyPlot(img, s, c);
        return;
    }
    s.axesCleared = false;
    FitViewToData(s.view, d);
    ClearImage(img, s.view.rcPlot, c);
    QPainter p(&img);
    const PlotRect& r = s.view.rcPlot;
    // The plot keeps traces that leave the value range inside it.
    p.setClipRect(QRect(r.left, r.top, r.width + 1, r.height + 1));
    for (int k = 0; k < 3; ++k) {
        const CSCP_CHITEM& ch = s.CH[static_cast<size_t>(k)];
        if (!ch.bUsed || !ch.pDataQue->Allocated()) continue;
        p.setPen(TracePen(c.channel[static_cast<size_t>(k)]));
        if (polyline)
            DrawTracePolyline(p, ViewTrace(*ch.pDataQue, s.view, d));
        else
            DrawViewColumns(p, *ch.pDataQue, s.view, d);
    }
    p.setClipping(false);
    DrawAxes(p, s, c);
}

void LiveDrawer::Reset() {
    fraction_ = 0;
}

void LiveDrawer::Draw(QImage& img, CScopeSession& s, const ScopeColors& c, int newSamples) {
    const ViewData d = s.Data();
    if (!d.HasData()) return;
    ScopeView& v = s.view;
    const PlotRect& r = v.rcPlot;
    if (d.scopeType == kScopeAContinue) {
        // Each block brings its own time step: the last screen is drawn again.
        ScopeView live = v;
        int start = 0, end = 0;
        d.ref->GetLastWindow(d.ScreenMs(), start, end);
        live.w.nStart = start;
        live.w.nEnd = end;
        CalcScales(live, d);
        QPainter p(&img);
        p.fillRect(QRect(r.left, r.top, r.width + 1, r.height + 1), c.back);
        p.setClipRect(QRect(r.left, r.top, r.width + 1, r.height + 1));
        for (int k = 0; k < 3; ++k) {
            const CSCP_CHITEM& ch = s.CH[static_cast<size_t>(k)];
            if (!ch.bUsed) continue;
            p.setPen(TracePen(c.channel[static_cast<size_t>(k)]));
            DrawTraceColumns(p, ViewTrace(*ch.pDataQue, live, d));
        }
        return;
    }
    const double exact = newSamples * v.d_X + fraction_;
    const int shift = std::min(static_cast<int>(exact), r.width);
    fraction_ = shift < r.width ? exact - shift : 0;
    if (shift <= 0) return;
    // Scroll: the plot from left + shift .. right moves to left .. right - shift.
    const int bpp = img.depth() / 8;
    for (int y = r.top; y <= r.bottom(); ++y) {
        uchar* line = img.scanLine(y);
        std::memmove(line + r.left * bpp, line + (r.left + shift) * bpp,
                     static_cast<size_t>(r.width + 1 - shift) * static_cast<size_t>(bpp));
    }
    QPainter p(&img);
    const QRect strip(r.right() - shift + 1, r.top, shift, r.height + 1);
    p.fillRect(strip, c.back);
    p.setClipRect(QRect(r.right() - shift, r.top, shift + 1, r.height + 1));
    // The newest samples that reach into the strip, newest at the right edge.
    const int count = d.Count();
    const int m = std::min(count, static_cast<int>((shift + 2) / std::max(v.d_X, 1e-9)) + 2);
    for (int k = 0; k < 3; ++k) {
        const CSCP_CHITEM& ch = s.CH[static_cast<size_t>(k)];
        if (!ch.bUsed) continue;
        std::vector<int16_t> vals(static_cast<size_t>(m));
        const CQueue_Short& q = *ch.pDataQue;
        int got = 0;
        {
            std::lock_guard hold(q);
            const int n = std::min(m, q.DataNo());
            const int slot = ((q.Tail() - n) % q.BufferSize() + q.BufferSize()) % q.BufferSize();
            got = q.CopySlots(slot, n, vals.data(), nullptr);
        }
        TracePoints t;
        t.x.resize(static_cast<size_t>(got));
        t.y.resize(static_cast<size_t>(got));
        for (int i = 0; i < got; ++i) {
            t.x[static_cast<size_t>(i)] = static_cast<int>(r.right() - (got - 1 - i) * v.d_X);
            t.y[static_cast<size_t>(i)] = v.Y(vals[static_cast<size_t>(i)]);
        }
        p.setPen(TracePen(c.channel[static_cast<size_t>(k)]));
        DrawTraceColumns(p, t);
    }
}

bool SavePlotImage(const QImage& img, const QString& path) {
    const QString lower = path.toLower();
    const char* format = lower.endsWith(".bmp") ? "BMP" : lower.endsWith(".png") ? "PNG" : nullptr;
    if (!format) {
        ErrMsg = MsgText("ScopeALL_F", 84, "Don't support this file format!");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, format) || !file.commit()) {
        ErrMsg = "Can't Open for writing file !\n" + path.toStdString() + "\n" +
                 file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace orva
