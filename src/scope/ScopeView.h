// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope window's view without the window: the view state, its history, every navigation
// command (show all, zoom, previous, shifts, double-click, drag), the mapping between samples
// and pixels, the axis labels and the cursor and relative readouts. All of it works on the
// channel queues through the reference channel, whose data count bounds every view.
//
// Indices: for every scope type but 1 a view index counts samples from the oldest one in the
// queue. Type 1 (polled, each sample with its time entry) uses the queue's slots directly,
// and its views may wrap around the ring.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scope/Datatype.h"
#include "scope/ScopeCatalog.h"
#include "tools/StepMetrics.h"

namespace orva {

// Plot rectangle inside the plot image.
struct PlotRect {
    int left = 120;
    int top = 20;
    int width = 600;
    int height = 300;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
};

// One view: first and last sample shown, raw values at the top and bottom of the plot.
struct ViewWindow {
    int32_t nStart = 0;
    int32_t nMax = 32767;
    int32_t nEnd = 0;
    int32_t nMin = -32768;
    bool operator==(const ViewWindow&) const = default;
};

// Ring of the last 20 views; the oldest is dropped when a 21st is pushed.
class ViewHistory {
  public:
    static constexpr int kSize = 20;
    void Push(const ViewWindow& v);
    // The last pushed view, removed; nullopt when empty.
    std::optional<ViewWindow> Pop();
    void Clear();
    int Count() const { return count_; }
    // The stored views, newest first, with their slot numbers.
    std::vector<std::pair<int, ViewWindow>> Entries() const;

  private:
    std::array<ViewWindow, kSize> slots_{};
    int write_ = 0;
    int count_ = 0;
};

// Caption of a history entry: "[slot] Max=.. Min=.. start=.. end=..".
std::string HistoryCaption(int slot, const ViewWindow& v);
// The four numbers of such a caption; nullopt when it is not one.
std::optional<ViewWindow> ParseHistoryCaption(std::string_view caption);

// What a view command works on: the scope type, the queue capacity and screen length, the
// sample time and the reference channel's queue (null when there is no reference channel).
struct ViewData {
    int scopeType = kScopeAContinue;
    int capacity = 0;
    int nScpSec = 1;
    double sampleMs = 1;  // dDSP_Data_Ts
    CQueue_Short* ref = nullptr;
    // Samples in the reference queue (0 without one).
    int Count() const;
    // The view commands and the mouse work only with data.
    bool HasData() const { return Count() > 0; }
    // Type 1: ms of the screen (20000 x nScpSec).
    float ScreenMs() const { return 20000.0f * static_cast<float>(nScpSec); }
};

struct ScopeView {
    ViewWindow w;
    PlotRect rcPlot;
    double d_X = 1;
    double d_Y = 300.0 / 65535.0;
    float Pix_Sec = 0.03f;
    float TimeInXale = 20000;
    int32_t nStep = 200;
    ViewHistory History;
    int32_t nCursor = 0;
    int32_t nMark = 0;

    // y of a raw value: int((nMax - v) * d_Y + top) (inline: the redraw maps every column).
    int Y(double v) const { return static_cast<int>((w.nMax - v) * d_Y + rcPlot.top); }
    // x of an index for types other than 1: left + (i - nStart) * d_X.
    double X(double i) const;
};

// Result of a command that can refuse with "Out of Boundaries".
enum class ViewMove { Moved, OutOfBounds, Ignored };
inline constexpr std::string_view kOutOfBoundaries = "Out of Boundaries";

// Resets to (0, capacity, 32767, -32768) as a start or a type change does.
void ResetView(ScopeView& v, const ViewData& d);
// Recomputes d_Y, d_X (and for type 1 TimeInXale and Pix_Sec).
void CalcScales(ScopeView& v, const ViewData& d);
// The static redraw's adjustment of the view to the data (types other than 1: end at most
// the last sample; a view of two samples becomes three), then the scales.
void FitViewToData(ScopeView& v, const ViewData& d);

// Shows samples start .. end counted from the oldest: a continuous capture (type 1) unwraps its
// ring from the oldest slot; the other types take the slots as they are, the end at most the
// last slot.
void ShowViewSpan(ScopeView& v, const ViewData& d, int start, int end);

// The commands; each returns false (and changes nothing) without data. The caller also
// refuses them while ScopeState != 0.
bool ShowAll(ScopeView& v, ViewData d);
bool ZoomIn(ScopeView& v, const ViewData& d);
bool ZoomOut(ScopeView& v, const ViewData& d);
bool Previous(ScopeView& v);
ViewMove ShiftLeft(ScopeView& v, const ViewData& d);
ViewMove ShiftRight(ScopeView& v, const ViewData& d);
ViewMove ShiftUp(ScopeView& v, const ViewData& d);
ViewMove ShiftDown(ScopeView& v, const ViewData& d);
// Double-click at image height `y` (the cursor is v.nCursor): twice the span around the
// cursor and twice the value range around the clicked value. Not pushed to the history.
bool DoubleClick(ScopeView& v, const ViewData& d, int y);

// The plot gestures beside the buttons. Each returns false (and pushes nothing) without data
// or when the view would not change.
// Wheel over the time axis: `steps` notches about the sample under image x, each one in
// showing 4/5 of the span (at least 3 samples), each one out 5/4 of it (within the data).
// Pushed to the history, one entry a call.
bool WheelZoomTime(ScopeView& v, const ViewData& d, int x, int steps);
// The same on the value axis about the value under image y, within -32768 .. 32767.
bool WheelZoomValue(ScopeView& v, const ViewData& d, int y, int steps);
// A pan drag: `from` is the view at the press (the caller pushes it to the history once, at
// the first move), dx and dy the pixels the mouse has moved since: the traces follow the
// mouse within the data and the value range.
bool Pan(ScopeView& v, const ViewData& d, const ViewWindow& from, int dx, int dy);

// Mouse up after a press at `from`: a rectangle wider or taller than 12 pixels is a drag.
struct DragOutcome {
    enum Kind { None, Mark, Zoom, FftSpan } kind = None;
    ViewWindow view;  // Zoom: the new view; FftSpan: start/end of the span
};
inline bool IsScopeDrag(int x0, int y0, int x1, int y1) {
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int dy = y1 > y0 ? y1 - y0 : y0 - y1;
    return dx > 12 || dy > 12;
}
DragOutcome MouseUp(ScopeView& v, const ViewData& d, int x0, int y0, int x1, int y1, bool fft);

// Sample index under image x inside the plot.
int32_t CursorAt(const ScopeView& v, const ViewData& d, int x);
// Raw value of a channel's queue at a view index (type 1: slot), 0 outside the data.
int16_t ValueAtIndex(CQueue_Short& q, const ViewData& d, int32_t index);
// x of a type-1 slot: left + GetTimeDur(nStart, slot) * Pix_Sec.
double XOfSlot(const ScopeView& v, const ViewData& d, int32_t slot);

// A channel value printed with the channel's format. Formats come from files too, so only
// one floating conversion (%[flags][width][.prec]f|e|g) with text around it is honoured; any
// other format prints with "%10.0f".
std::string FormatChannelValue(std::string_view format, double value);
// The readout of a raw sample of a channel: the value in the unit the window shows (raw x
// scale), printed with the channel's format.
std::string ChannelReadout(const CSCP_CHITEM& ch, double raw);
// "%8.02f" readouts.
std::string Fixed82(double v);
// Time in ms of a view index from the first sample, for every type but 1 (whose samples carry
// their own time steps).
double SampleTimeAt(const ViewData& d, int32_t index);
// Time readout of the cursor.
std::string CursorTimeText(const ScopeView& v, const ViewData& d);
// Interval between mark and cursor in ms.
double MarkInterval(const ScopeView& v, const ViewData& d);

// Step metrics of one channel over the shown span (nStart .. nEnd): values in the channel's
// units (raw x scale), times in ms. nullopt without two samples or without a step.
std::optional<tools::StepMetrics> ViewStepMetrics(CQueue_Short& q, double scale, const ScopeView& v,
                                                  const ViewData& d,
                                                  std::optional<double> target = std::nullopt);

// How many divisions each axis has: 10 on the value axis and 20 on the time axis for the
// 600 x 300 plot (and the printout), about one every 30 pixels on a plot of another size.
struct AxisDivisions {
    int value = 10;
    int time = 20;
};
AxisDivisions AxisDivisionsFor(const PlotRect& r);

// The axis label texts of the current view (also printed).
struct ScopeAxisLabels {
    std::vector<std::string> value;  // "%12.2f" of the raw values, top to bottom (value + 1)
    std::vector<double> raw;         // those values
    std::vector<std::string> time;   // "%4.1f", left to right (time + 1)
    double t0 = 0, t1 = 0;           // time span of the view (ms)
};
// `cleared`: after a clear or a type change, when the span is 0 .. 20000 x nScpSec.
ScopeAxisLabels MakeAxisLabels(const ScopeView& v, const ViewData& d, bool cleared,
                               AxisDivisions divisions = {});

}  // namespace orva
