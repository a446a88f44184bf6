// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope plot drawn into a QImage (Qt Gui only, no widgets), for the window, the printout,
// the bitmap exports of orva-cli and the tests.
//
// A trace is drawn as the polyline through every sample of the view, but where a pixel column
// holds more than one sample only the column's minimum-to-maximum segment and the joins
// between columns are drawn: the same pixels, and the cost follows the plot width instead of
// the sample count.
#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <vector>

#include "scope/ScopeSession.h"

class QPainter;

namespace orva {

// A Windows colour value 0x00BBGGRR.
QColor WinColor(uint32_t bgr);

struct ScopeColors {
    QColor back = QColor(0, 0, 128);        // clBack: navy
    QColor margin = QColor(192, 192, 192);  // the paIMGclr swatch
    std::array<QColor, 3> channel{WinColor(kChannelColor[0]), WinColor(kChannelColor[1]),
                                  WinColor(kChannelColor[2])};
};

// Image size for a plot rectangle: room for the value labels on the left, the time labels
// and three channel captions below. The default rectangle gives 780 x 400.
QSize PlotImageSize(const PlotRect& r);
// The plot rectangle of an image of `size` (the inverse of PlotImageSize), at least
// kMinPlotWidth x kMinPlotHeight.
inline constexpr int kMinPlotWidth = 60;
inline constexpr int kMinPlotHeight = 40;
PlotRect PlotRectFor(const QSize& size);

// Margin and plot background of the area (0, 0, size): what every redraw starts from.
void ClearPlot(QPainter& p, const QSize& size, const PlotRect& r, const ScopeColors& c);

// The pixels of one channel's view: integer x and y of each sample, oldest first.
struct TracePoints {
    std::vector<int> x;
    std::vector<int> y;
};
TracePoints ViewTrace(const CQueue_Short& q, const ScopeView& v, const ViewData& d);

// The trace by columns (min/max and joins) and, for comparison, the polyline through every
// sample drawn as one line per pair of samples.
void DrawTraceColumns(QPainter& p, const TracePoints& t);
void DrawTracePolyline(QPainter& p, const TracePoints& t);

// One channel's view drawn by columns straight from its queue (what the static redraw uses).
void DrawViewColumns(QPainter& p, const CQueue_Short& q, const ScopeView& v, const ViewData& d);

// Channel captions as the window shows them ("CH" + n + " : " + caption).
std::array<QString, 3> ChannelCaptions(const CScopeSession& s);

// The static redraw: margin and plot background, every used channel's trace of the view,
// the channel captions and both axes. `polyline` draws the traces the slow way (tests and
// the benchmark only). Nothing but the empty plot and axes without data.
//
// The session's plot rectangle is in the image's device-independent pixels; an image with a
// device pixel ratio (a high-density screen) is drawn in its own pixels: traces one device
// pixel wide, texts and offsets scaled by the ratio. So are DrawEmptyPlot and LiveDrawer.
void DrawStaticPlot(QImage& img, CScopeSession& s, const ScopeColors& c, bool polyline = false);
// An image of `size` device-independent pixels at `ratio` with the session's plot rectangle
// set to fill it, drawn as DrawStaticPlot does (the bitmap exports of any size).
QImage RenderPlotImage(CScopeSession& s, const ScopeColors& c, const QSize& size, double ratio = 1);
// The printout on any painter (a printer, a PDF writer), drawn as vectors at the device's
// resolution: the window's plot scaled to the width of `page`, with its 20 time and 10 value
// divisions and the value labels of each used channel, then the units "(ms)" and "(value)"
// and a legend line "CH n: name" per used channel. The session's view is left as it was.
void DrawPrintPage(QPainter& p, const QRect& page, CScopeSession& s, const ScopeColors& c);
// Empty plot with the axes of a cleared view (start, clear, type change).
void DrawEmptyPlot(QImage& img, CScopeSession& s, const ScopeColors& c);

// Live drawing: scrolls the plot left by the pixels of the new samples and draws only them.
// Keeps the fraction of a pixel that a block did not fill for the next one.
class LiveDrawer {
  public:
    void Reset();
    // `newSamples` arrived since the last call (types 101 and 3; type 1 passes the samples
    // and their elapsed ms). Returns the readout value of each used channel.
    void Draw(QImage& img, CScopeSession& s, const ScopeColors& c, int newSamples);

  private:
    double fraction_ = 0;
};

// The plot image as a file: ".bmp" or ".png" by the name. False with ErrMsg set.
bool SavePlotImage(const QImage& img, const QString& path);

}  // namespace orva
