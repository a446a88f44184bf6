// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/render/ScopeRender.h"

#include <QFont>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QSaveFile>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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
            const QColor& background, int pad) {
    p.setPen(color);
    p.setBackground(background);
    p.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics fm(p.font(), p.device());
    p.drawText(QRect(x, y, fm.horizontalAdvance(text) + pad, fm.height()),
               Qt::AlignLeft | Qt::AlignTop, text);
    p.setBackgroundMode(Qt::TransparentMode);
}

// Screen pixels as device pixels, `unit` of them each.
int Scaled(int px, double unit) {
    return static_cast<int>(std::lround(px * unit));
}

// VCL point sizes at 96 dpi, times the device pixels of one screen pixel.
QFont SizedFont(int points, double unit) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(std::max(1, Scaled(points + points / 3, unit)));
    return f;
}

// How a plot is drawn: offsets and fonts are in screen pixels times `unit` (1 for the
// window's image, its device pixel ratio on a high-density screen, the printer's pixels per
// screen pixel on paper), with the axes' divisions and lines for paper or for a screen.
struct PlotStyle {
    double unit = 1;
    AxisDivisions divisions;
    bool paper = false;
    bool polyline = false;
};

// The axes, their labels and the channel captions.
void DrawAxes(QPainter& p, CScopeSession& s, const ScopeColors& c, const PlotStyle& style) {
    const double unit = style.unit;
    const ScopeView& v = s.view;
    const PlotRect& r = v.rcPlot;
    const AxisDivisions n = style.divisions;
    const ScopeAxisLabels a = MakeAxisLabels(v, s.Data(), s.axesCleared, n);
    auto u = [unit](int px) { return Scaled(px, unit); };
    const int pad = u(2);
    // On a screen one device pixel, on paper a screen pixel's width.
    const QPen black = style.paper ? QPen(Qt::black, unit) : TracePen(Qt::black);
    // Value axis.
    p.setFont(SizedFont(7, unit));
    for (int k = 0; k <= n.value; ++k) {
        const int y = r.top + static_cast<int>(static_cast<int64_t>(k) * r.height / n.value);
        p.setPen(black);
        p.drawLine(r.left - u(20), y, r.left, y);
        TextAt(p, u(20), y - u(2), QString::fromStdString(a.value[static_cast<size_t>(k)]),
               Qt::black, c.margin, pad);
        int m = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const CSCP_CHITEM& item = s.CH[static_cast<size_t>(ch)];
            if (!item.bUsed) continue;
            const QString text = "(Ch" + QString::number(ch + 1) + ")" +
                                 QString::fromStdString(FormatChannelValue(
                                     item.strFormat, a.raw[static_cast<size_t>(k)] * item.dScale));
            TextAt(p, u(30), y - u(2) + u(9) * m, text, c.channel[static_cast<size_t>(ch)],
                   c.margin, pad);
            ++m;
        }
    }
    // Time axis.
    p.setFont(SizedFont(8, unit));
    for (int k = 0; k <= n.time; ++k) {
        const int x = r.left + static_cast<int>(static_cast<int64_t>(k) * r.width / n.time);
        p.setPen(black);
        p.drawLine(x, r.bottom(), x, r.bottom() + u(5));
        TextAt(p, x - u(10), r.bottom() + u(5) + (k % 2 ? u(12) : 0),
               QString::fromStdString(a.time[static_cast<size_t>(k)]), QColor(0, 128, 0), c.margin,
               pad);
    }
    TextAt(p, r.right(), r.bottom() + u(25), QStringLiteral("(ms)"), Qt::blue, c.margin, pad);
    // Channel captions.
    const auto captions = ChannelCaptions(s);
    int line = 0;
    for (int ch = 0; ch < 3; ++ch) {
        if (captions[static_cast<size_t>(ch)].isEmpty()) continue;
        TextAt(p, r.left + u(25), r.bottom() + u(30) + u(12) * line,
               captions[static_cast<size_t>(ch)], c.channel[static_cast<size_t>(ch)], c.margin,
               pad);
        ++line;
    }
}

void PaintStaticPlot(QPainter& p, const QSize& size, CScopeSession& s, const ScopeColors& c,
                     const PlotStyle& style) {
    const ViewData d = s.Data();
    if (!d.HasData()) {
        ClearPlot(p, size, s.view.rcPlot, c);
        DrawAxes(p, s, c, style);
        return;
    }
    s.axesCleared = false;
    FitViewToData(s.view, d);
    ClearPlot(p, size, s.view.rcPlot, c);
    const PlotRect& r = s.view.rcPlot;
    // The plot keeps traces that leave the value range inside it.
    p.setClipRect(QRect(r.left, r.top, r.width + 1, r.height + 1));
    for (int k = 0; k < 3; ++k) {
        const CSCP_CHITEM& ch = s.CH[static_cast<size_t>(k)];
        if (!ch.bUsed || !ch.pDataQue->Allocated()) continue;
        // On paper a line of half a screen pixel, scaled with the page (also in a preview);
        // on a screen one device pixel.
        const QPen pen = style.paper ? QPen(c.channel[static_cast<size_t>(k)], style.unit / 2)
                                     : TracePen(c.channel[static_cast<size_t>(k)]);
        p.setPen(pen);
        if (style.polyline)
            DrawTracePolyline(p, ViewTrace(*ch.pDataQue, s.view, d));
        else
            DrawViewColumns(p, *ch.pDataQue, s.view, d);
    }
    p.setClipping(false);
    DrawAxes(p, s, c, style);
}

// While it lives an image with a device pixel ratio is drawn on in its own pixels: its ratio
// is 1 and the session's plot rectangle and scales are those of the device pixels. Both are
// put back when it goes; the view window itself is left as the drawing adjusted it.
class DevicePixels {
  public:
    DevicePixels(QImage& img, CScopeSession& s)
        : img_(img), s_(s), ratio_(img.devicePixelRatio()), rect_(s.view.rcPlot) {
        if (ratio_ == 1) return;
        img_.setDevicePixelRatio(1);
        auto u = [this](int px) { return Scaled(px, ratio_); };
        PlotRect& r = s_.view.rcPlot;
        r.left = u(rect_.left);
        r.top = u(rect_.top);
        r.width = u(rect_.width);
        r.height = u(rect_.height);
        CalcScales(s_.view, s_.Data());
    }
    ~DevicePixels() {
        if (ratio_ == 1) return;
        s_.view.rcPlot = rect_;
        CalcScales(s_.view, s_.Data());
        img_.setDevicePixelRatio(ratio_);
    }
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;
    // The style of a screen image: the divisions follow the plot's size.
    PlotStyle Style(bool polyline = false) const {
        return PlotStyle{ratio_, AxisDivisionsFor(rect_), false, polyline};
    }

  private:
    QImage& img_;
    CScopeSession& s_;
    double ratio_;
    PlotRect rect_;
};

}  // namespace

void ClearPlot(QPainter& p, const QSize& size, const PlotRect& r, const ScopeColors& c) {
    // Each pixel once: the margin around the plot, then the plot.
    const QRect plot(r.left, r.top, r.width + 1, r.height + 1);
    for (const QRect& m : QRegion(QRect(QPoint(0, 0), size)).subtracted(plot))
        p.fillRect(m, c.margin);
    p.fillRect(plot, c.back);
}

QColor WinColor(uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QSize PlotImageSize(const PlotRect& r) {
    return QSize(r.right() + 60, r.bottom() + 80);
}

PlotRect PlotRectFor(const QSize& size) {
    PlotRect r;
    const QSize margins = PlotImageSize(PlotRect{0, 0, 0, 0}) + QSize(r.left, r.top);
    r.width = std::max(kMinPlotWidth, size.width() - margins.width());
    r.height = std::max(kMinPlotHeight, size.height() - margins.height());
    return r;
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

namespace {

// Smallest and largest of n >= 1 samples, eight at a time where the processor has SSE2.
void MinMax(const int16_t* v, int n, int16_t& lo, int16_t& hi) {
    int k = 0;
    lo = hi = v[0];
#if defined(__SSE2__)
    if (n >= 8) {
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        __m128i h = l;
        for (k = 8; k + 8 <= n; k += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
            l = _mm_min_epi16(l, x);
            h = _mm_max_epi16(h, x);
        }
        alignas(16) std::array<int16_t, 8> ls{}, hs{};
        _mm_store_si128(reinterpret_cast<__m128i*>(ls.data()), l);
        _mm_store_si128(reinterpret_cast<__m128i*>(hs.data()), h);
        lo = *std::min_element(ls.begin(), ls.end());
        hi = *std::max_element(hs.begin(), hs.end());
    }
#endif
    for (; k < n; ++k) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
    }
}

// Vertical segments written straight into the scanlines: where the painter draws into a
// 32-bit image with an opaque one-pixel cosmetic pen, no transformation and at most a
// rectangular clip, these are the pixels QPainter would set, without its per-pixel blending
// (the column-wise reads of which dominate a wide plot's redraw).
class DirectColumns {
  public:
    explicit DirectColumns(QPainter& p) {
        QPaintDevice* dev = p.device();
        if (!dev || dev->devType() != QInternal::Image) return;
        auto* img = static_cast<QImage*>(dev);
        const QImage::Format f = img->format();
        if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
            f != QImage::Format_ARGB32_Premultiplied)
            return;
        const QPen& pen = p.pen();
        if (pen.width() != 0 || pen.style() != Qt::SolidLine || pen.capStyle() == Qt::FlatCap ||
            pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255)
            return;
        if (p.testRenderHint(QPainter::Antialiasing) || p.opacity() < 1 ||
            p.compositionMode() != QPainter::CompositionMode_SourceOver ||
            !p.deviceTransform().isIdentity())
            return;
        clip_ = img->rect();
        if (p.hasClipping()) {
            const QRegion r = p.clipRegion();
            if (r.rectCount() != 1) return;
            clip_ &= r.boundingRect();
        }
        bits_ = img->bits();
        stride_ = img->bytesPerLine();
        color_ = pen.color().rgba();
    }
    bool usable() const { return bits_ != nullptr; }
    // Pixels (x, top) .. (x, bottom), both ends included, top <= bottom.
    void Segment(int x, int top, int bottom) const {
        if (x < clip_.left() || x > clip_.right()) return;
        top = std::max(top, clip_.top());
        bottom = std::min(bottom, clip_.bottom());
        // Locals and 32-bit stores: a byte pointer's stores could alias the members, which
        // the loop would then read again for every pixel.
        const qsizetype step = stride_ / static_cast<qsizetype>(sizeof(QRgb));
        const QRgb color = color_;
        QRgb* px = reinterpret_cast<QRgb*>(bits_ + static_cast<qsizetype>(top) * stride_) + x;
        for (int n = bottom - top + 1; n > 0; --n, px += step) *px = color;
    }

  private:
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    QRect clip_;
    QRgb color_ = 0;
};

// One pixel column of a trace: its x, the extremes of its samples and its first and last.
struct Column {
    int x;
    int16_t lo, hi, first, last;
};

}  // namespace

void DrawViewColumns(QPainter& p, const CQueue_Short& q, const ScopeView& v, const ViewData& d) {
    if (d.scopeType == kScopeAContinue) {
        DrawTraceColumns(p, ViewTrace(q, v, d));
        return;
    }
    // The samples of the view in one locked copy; the buffers are reused between redraws.
    thread_local std::vector<int16_t> vals;
    thread_local std::vector<Column> cols;
    thread_local std::vector<QLine> lines;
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
    cols.clear();
    int i = 0;
    int col = xAt(0);
    while (i < got) {
        int j = std::max(i + 1, static_cast<int>(std::ceil((col + 1 - x0) / dx)) - 1);
        j = std::min(j, got);
        while (j < got && xAt(j) == col) ++j;
        while (j - 1 > i && xAt(j - 1) != col) --j;
        Column c{col, 0, 0, pv[i], pv[j - 1]};
        MinMax(pv + i, j - i, c.lo, c.hi);
        cols.push_back(c);
        if (j >= got) break;
        col = xAt(j);
        i = j;
    }
    // Each column's segment, then the joins; a join between neighbouring columns whose pixels
    // both segments already cover adds nothing. All in one call.
    lines.clear();
    const DirectColumns direct(p);
    auto covers = [&v](const Column& c, int top, int bottom) {
        const int ctop = v.Y(c.hi), cbottom = v.Y(c.lo);
        return ctop != cbottom && ctop <= top && bottom <= cbottom;
    };
    for (size_t k = 0; k < cols.size(); ++k) {
        const Column& c = cols[k];
        const int top = v.Y(c.hi), bottom = v.Y(c.lo);
        if (top != bottom) {
            if (direct.usable())
                direct.Segment(c.x, top, bottom);
            else
                lines.emplace_back(c.x, top, c.x, bottom);
        }
        if (k + 1 == cols.size()) break;
        const Column& n = cols[k + 1];
        const int ya = v.Y(c.last), yb = v.Y(n.first);
        const int jtop = std::min(ya, yb), jbottom = std::max(ya, yb);
        if (n.x == c.x + 1 && covers(c, jtop, jbottom) && covers(n, jtop, jbottom)) continue;
        lines.emplace_back(c.x, ya, n.x, yb);
    }
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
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
    const DevicePixels device(img, s);
    QPainter p(&img);
    ClearPlot(p, img.size(), s.view.rcPlot, c);
    DrawAxes(p, s, c, device.Style());
}

void DrawStaticPlot(QImage& img, CScopeSession& s, const ScopeColors& c, bool polyline) {
    const DevicePixels device(img, s);
    QPainter p(&img);
    PaintStaticPlot(p, img.size(), s, c, device.Style(polyline));
}

QImage RenderPlotImage(CScopeSession& s, const ScopeColors& c, const QSize& size, double ratio) {
    const PlotRect keep = s.view.rcPlot;
    s.view.rcPlot = PlotRectFor(size);
    const QSize logical = PlotImageSize(s.view.rcPlot);
    QImage img(logical * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    DrawStaticPlot(img, s, c);
    s.view.rcPlot = keep;
    CalcScales(s.view, s.Data());
    return img;
}

void DrawPrintPage(QPainter& p, const QRect& page, CScopeSession& s, const ScopeColors& c) {
    // The window's plot image scaled to the page's width: its offsets and fonts grow by
    // `unit`, while the traces are drawn at the device's own resolution.
    // The layout of the 600 x 300 plot, whatever size the window shows it at.
    const ScopeView keep = s.view;
    const PlotRect screen;
    const double unit = page.width() / static_cast<double>(PlotImageSize(screen).width());
    auto u = [unit](int px) { return Scaled(px, unit); };
    p.save();
    p.translate(page.topLeft());
    const QFont legendFont = SizedFont(10, unit);
    const int line = QFontMetrics(legendFont, p.device()).height();
    // Below the plot the units line and one legend line a channel.
    PlotRect& r = s.view.rcPlot;
    r.left = u(screen.left);
    r.top = u(screen.top);
    r.width = std::max(u(100), page.width() - r.left - u(60));
    r.height = std::clamp(u(screen.height), u(50), page.height() - r.top - u(80) - 5 * line);
    const QSize plot(page.width(), r.bottom() + u(80));
    PaintStaticPlot(p, plot, s, c, PlotStyle{unit, AxisDivisions{}, true, false});
    p.setFont(legendFont);
    p.setPen(Qt::black);
    int y = plot.height();
    p.drawText(QRect(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("(ms)   (value)"));
    for (int k = 0; k < 3; ++k) {
        const CSCP_CHITEM& ch = s.CH[static_cast<size_t>(k)];
        if (!ch.bUsed) continue;
        y += line;
        p.drawText(QRect(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignTop,
                   "CH " + QString::number(k + 1) + ": " + QString::fromStdString(ch.strName));
    }
    s.view = keep;
    p.restore();
}

void LiveDrawer::Reset() {
    fraction_ = 0;
}

void LiveDrawer::Draw(QImage& img, CScopeSession& s, const ScopeColors& c, int newSamples) {
    const ViewData d = s.Data();
    if (!d.HasData()) return;
    const DevicePixels device(img, s);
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
