// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScopeView.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orva {

namespace {

// The int16 limits: every reset and Show All sets the value range to these, and the value shifts,
// double click, wheel and pan clamp to them.
constexpr int32_t kTop = 32767;
constexpr int32_t kBottom = -32768;

// Truncates toward zero, so negative values round up: Trunc(-13.5) is -13 and Trunc(13.5) is 13.
// Each zoom and pixel-to-sample conversion below goes through it.
int Trunc(double x) {
    return static_cast<int>(x);  // toward zero
}

// Wraps a slot into 0 .. capacity - 1.
int Wrap(int slot, int capacity) {
    // A capacity of zero or less gives slot 0 instead of a division by zero.
    if (capacity <= 0) return 0;
    // The C++ remainder keeps the sign of `slot`, so a negative result is lifted by one capacity:
    // Wrap(-3, 10) is -3 + 10 = 7, and Wrap(23, 10) is 3.
    slot %= capacity;
    return slot < 0 ? slot + capacity : slot;
}

// The max/min rule of the zooms: a range that is not a range gets its top 5 higher.
void KeepRange(ViewWindow& w) {
    // Keeps d_Y from dividing by a zero range after a zoom: nMin = nMax = 100 becomes nMin 100,
    // nMax 105.
    if (!(w.nMin < w.nMax)) w.nMax = w.nMax + 5;
}

// The clamping of Zoom Out (also used by a drag).
void ClampSpan(ViewWindow& w, int capacity) {
    // Widens the span by one sample on each side, within 0 .. capacity - 1. With capacity 100,
    // {start 10, end 98} becomes {9, 99}; {0, 120} stays at start 0 and is capped to end 99.
    if (w.nEnd < w.nStart) w.nStart = w.nEnd;
    if (w.nEnd <= capacity - 2) w.nEnd += 1;
    w.nEnd = std::min(w.nEnd, capacity - 1);
    if (w.nStart > 0) w.nStart -= 1;
    w.nStart = std::max(w.nStart, 0);
}

// Slot of the sample 20000 x nScpSec ms before the newest (type 1).
int ScreenStartSlot(const ViewData& d) {
    // Without a reference queue the screen starts at slot 0.
    return d.ref ? d.ref->GetPosBackByTime(d.ScreenMs()) : 0;
}

}  // namespace

// --- a span of samples --------------------------------------------------------------------

void ShowViewSpan(ScopeView& v, const ViewData& d, int start, int end) {
    // Continuous: both ends are offsets from the oldest slot, wrapped into the ring. With capacity
    // 1000 and oldest slot 900, start 0 and end 199 give nStart 900 and nEnd 99.
    if (d.scopeType == kScopeAContinue && d.ref) {
        const int oldest = d.ref->OldestSlot();
        v.w.nStart = Wrap(oldest + start, d.capacity);
        v.w.nEnd = Wrap(oldest + end, d.capacity);
        return;
    }
    // Other types use the indices as given, only capping the end at the last slot.
    v.w.nStart = start;
    v.w.nEnd = std::min(end, d.capacity - 1);
}

// --- history ------------------------------------------------------------------------------

void ViewHistory::Push(const ViewWindow& v) {
    // Writes at write_ and advances it; once kSize windows are held, each push overwrites the
    // oldest and count_ stays at kSize.
    slots_[static_cast<size_t>(write_)] = v;
    write_ = (write_ + 1) % kSize;
    count_ = std::min(count_ + 1, kSize);
}

std::optional<ViewWindow> ViewHistory::Pop() {
    // Steps write_ back to the last pushed slot, so windows come back newest first, and the next
    // push reuses that slot.
    if (count_ == 0) return std::nullopt;
    write_ = (write_ + kSize - 1) % kSize;
    --count_;
    return slots_[static_cast<size_t>(write_)];
}

void ViewHistory::Clear() {
    // Only the counters reset; old slots stay in memory but Pop and Entries cannot reach them.
    write_ = count_ = 0;
}

std::vector<std::pair<int, ViewWindow>> ViewHistory::Entries() const {
    std::vector<std::pair<int, ViewWindow>> out;
    for (int k = 0; k < count_; ++k) {
        // Newest first: k = 0 is the slot just before write_. Adding 2 * kSize keeps the left side
        // non-negative before the remainder.
        const int slot = (write_ - 1 - k + 2 * kSize) % kSize;
        out.emplace_back(slot, slots_[static_cast<size_t>(slot)]);
    }
    return out;
}

// Gives, for example, "[3] Max=32767 Min=-32768 start=0 end=999"; ParseHistoryCaption reads this
// form back.
std::string HistoryCaption(int slot, const ViewWindow& v) {
    return "[" + std::to_string(slot) + "] Max=" + std::to_string(v.nMax) +
           " Min=" + std::to_string(v.nMin) + " start=" + std::to_string(v.nStart) +
           " end=" + std::to_string(v.nEnd);
}

std::optional<ViewWindow> ParseHistoryCaption(std::string_view caption) {
    // Reads the integer after the first occurrence of `key`. A missing key, no digits, or a value
    // outside int32 makes the whole parse fail.
    auto number = [&](std::string_view key) -> std::optional<int32_t> {
        const size_t at = caption.find(key);
        if (at == std::string_view::npos) return std::nullopt;
        const std::string rest(caption.substr(at + key.size()));
        char* end = nullptr;
        const long x = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || x < INT32_MIN || x > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(x);
    };
    const auto mx = number("Max="), mn = number("Min="), s = number("start="), e = number("end=");
    if (!mx || !mn || !s || !e) return std::nullopt;
    // ViewWindow's member order is start, max, end, min. The slot number in brackets is not read.
    return ViewWindow{*s, *mx, *e, *mn};
}

// --- data and scales ----------------------------------------------------------------------

int ViewData::Count() const {
    // Zero when there is no queue or it has no buffer, so callers can test data without touching
    // the queue.
    return ref && ref->Allocated() ? ref->DataNo() : 0;
}

double ScopeView::X(double i) const {
    // Pixel column of sample index i: with left 40, nStart 100, d_X 2.5 and i = 110, the result is
    // 65.
    return rcPlot.left + (i - w.nStart) * d_X;
}

void ResetView(ScopeView& v, const ViewData& d) {
    // Full value range and span 0 .. capacity, then the scales are recomputed for it.
    v.w = ViewWindow{0, kTop, d.capacity, kBottom};
    CalcScales(v, d);
}

void CalcScales(ScopeView& v, const ViewData& d) {
    const int range = v.w.nMax - v.w.nMin;
    // Pixels per value unit. A zero range divides by 1; height 400 over the full range 65535 gives
    // about 0.0061.
    v.d_Y = static_cast<double>(v.rcPlot.height) / (range != 0 ? range : 1);
    if (d.scopeType == kScopeAContinue) {
        // Continuous: the window's duration from the queue, or the screen length when there is no
        // data or the duration is not positive. Width 800 over 20000 gives a Pix_Sec of 0.04,
        // which d_X copies.
        v.TimeInXale = d.HasData() ? d.ref->GetTimeDur(v.w.nStart, v.w.nEnd) : d.ScreenMs();
        if (!(v.TimeInXale > 0)) v.TimeInXale = d.ScreenMs();
        v.Pix_Sec = static_cast<float>(v.rcPlot.width) / v.TimeInXale;
        v.d_X = v.Pix_Sec;
    } else {
        const int span = v.w.nEnd - v.w.nStart;
        // Other types: pixels per sample step. Width 800 over span 400 gives 2, and a span of zero
        // or less uses 1.
        v.d_X = static_cast<double>(v.rcPlot.width) / (span > 0 ? span : 1);
    }
}

void FitViewToData(ScopeView& v, const ViewData& d) {
    if (d.scopeType != kScopeAContinue) {
        // The end is capped at the last sample held, and a span of exactly one step is widened to
        // two.
        v.w.nEnd = std::min(v.w.nEnd, d.Count() - 1);
        if (v.w.nEnd == v.w.nStart + 1) v.w.nEnd = v.w.nStart + 2;
    }
    CalcScales(v, d);
}

// --- commands -----------------------------------------------------------------------------

bool ShowAll(ScopeView& v, ViewData d) {
    // The current window goes onto the history first, so Previous returns to it.
    if (!d.HasData()) return false;
    v.History.Push(v.w);
    if (d.scopeType == kScopeAContinue) {
        int start = 0, end = 0;
        // Continuous: the queue picks the last screen-long window; other types show every sample,
        // 0 .. Count - 1.
        d.ref->GetLastWindow(d.ScreenMs(), start, end);
        v.w.nStart = start;
        v.w.nEnd = end;
    } else {
        v.w.nStart = 0;
        v.w.nEnd = d.Count() - 1;
    }
    v.w.nMax = kTop;
    v.w.nMin = kBottom;
    FitViewToData(v, d);
    return true;
}

bool ZoomIn(ScopeView& v, const ViewData& d) {
    if (!d.HasData()) return false;
    v.History.Push(v.w);
    const ViewWindow old = v.w;
    // Scales each bound toward zero: {start 100, end 1000, max 32767, min -32768} becomes {110,
    // 900, 29490, -29491}.
    ViewWindow n{Trunc(old.nStart * 1.1), Trunc(old.nMax * 0.9), Trunc(old.nEnd * 0.9),
                 Trunc(old.nMin * 0.9)};
    n.nStart = std::max(n.nStart, 0);
    n.nEnd = std::min(n.nEnd, d.capacity);
    // If the span has collapsed, the old span is restored when the end fell below 2; otherwise the
    // start goes two samples before the end. For example, {500, 520} scales to {550, 468} and ends
    // as {466, 468}.
    if (n.nStart >= n.nEnd) {
        if (n.nEnd < 2) {
            n.nStart = old.nStart;
            n.nEnd = old.nEnd;
        } else {
            n.nStart = n.nEnd - 2;
        }
    }
    KeepRange(n);
    v.w = n;
    CalcScales(v, d);
    return true;
}

bool ZoomOut(ScopeView& v, const ViewData& d) {
    if (!d.HasData()) return false;
    v.History.Push(v.w);
    // Zoom In's factors inverted: {start 100, end 1000} gives {90, 1100}. With capacity 1000,
    // ClampSpan then makes it {89, 999}.
    ViewWindow n{Trunc(v.w.nStart * 0.9), Trunc(v.w.nMax * 1.1), Trunc(v.w.nEnd * 1.1),
                 Trunc(v.w.nMin * 1.1)};
    ClampSpan(n, d.capacity);
    KeepRange(n);
    v.w = n;
    CalcScales(v, d);
    return true;
}

// Only restores the window from the history; no scales are recomputed here.
bool Previous(ScopeView& v) {
    const auto last = v.History.Pop();
    if (!last) return false;
    v.w = *last;
    return true;
}

ViewMove ShiftRight(ScopeView& v, const ViewData& d) {
    if (!d.HasData()) return ViewMove::Ignored;
    if (d.scopeType == kScopeAContinue) {
        // Continuous: moves back toward older slots by at most nStep, and by no more than the
        // distance back to the screen's first slot.
        const int back = std::min(Wrap(v.w.nStart - ScreenStartSlot(d), d.capacity), v.nStep);
        v.w.nStart = Wrap(v.w.nStart - back, d.capacity);
        v.w.nEnd = Wrap(v.w.nEnd - back, d.capacity);
    } else {
        const int count = d.Count();
        // Other types move forward and stop at the last sample: with count 1000, end 990 and nStep
        // 50, the step is 9 and the end becomes 999.
        if (v.w.nEnd >= count - 1) return ViewMove::OutOfBounds;
        const int step = v.w.nEnd + v.nStep < count ? v.nStep : count - 1 - v.w.nEnd;
        v.w.nStart += step;
        v.w.nEnd += step;
    }
    CalcScales(v, d);
    return ViewMove::Moved;
}

ViewMove ShiftLeft(ScopeView& v, const ViewData& d) {
    if (!d.HasData()) return ViewMove::Ignored;
    if (d.scopeType == kScopeAContinue) {
        // Continuous: moves toward the newest slot by at most nStep, and by no more than the
        // distance to it.
        const int fwd = std::min(Wrap(d.ref->GetLastPos() - v.w.nEnd, d.capacity), v.nStep);
        v.w.nStart = Wrap(v.w.nStart + fwd, d.capacity);
        v.w.nEnd = Wrap(v.w.nEnd + fwd, d.capacity);
    } else {
        if (v.w.nStart <= 0) return ViewMove::OutOfBounds;
        // Other types move back by nStep, or by what remains down to index 0.
        const int step = std::min(v.nStep, v.w.nStart);
        v.w.nStart -= step;
        v.w.nEnd -= step;
    }
    CalcScales(v, d);
    return ViewMove::Moved;
}

ViewMove ShiftUp(ScopeView& v, const ViewData& d) {
    if (!d.HasData()) return ViewMove::Ignored;
    // Lowers both bounds by nStep. If the minimum would pass -32768, only the minimum is pinned
    // there and the maximum stays, so the range grows instead: with min -32700 and nStep 100, min
    // becomes -32768.
    if (v.w.nMin < -32767) return ViewMove::OutOfBounds;
    if (v.w.nMin - v.nStep < kBottom) {
        v.w.nMin = kBottom;
    } else {
        v.w.nMax -= v.nStep;
        v.w.nMin -= v.nStep;
    }
    CalcScales(v, d);
    return ViewMove::Moved;
}

ViewMove ShiftDown(ScopeView& v, const ViewData& d) {
    if (!d.HasData()) return ViewMove::Ignored;
    // The mirror of ShiftUp: the maximum is pinned at 32767 when a full step would pass it.
    if (v.w.nMax >= kTop) return ViewMove::OutOfBounds;
    if (v.w.nMax + v.nStep >= 32768) {
        v.w.nMax = kTop;
    } else {
        v.w.nMax += v.nStep;
        v.w.nMin += v.nStep;
    }
    CalcScales(v, d);
    return ViewMove::Moved;
}

bool DoubleClick(ScopeView& v, const ViewData& d, int y) {
    if (!d.HasData()) return false;
    // The value under the click: the plot starts `top` pixels down the image.
    const int c = Trunc(v.w.nMax - (y - v.rcPlot.top) / v.d_Y);
    const int range = v.w.nMax - v.w.nMin;
    // Doubles the value range around the click: the example's range of 1000 gives max 1500 and min
    // -500.
    v.w.nMax = std::min(c + range, kTop);
    v.w.nMin = std::max(c - range, kBottom);
    if (d.scopeType == kScopeAContinue) {
        // Continuous: centres the window on the cursor, keeping the old span on each side, limited
        // by the distances to the oldest and newest slots.
        const int span = d.ref->Distance(v.w.nStart, v.w.nEnd);
        v.w.nStart = Wrap(v.nCursor - std::min(span, d.ref->DistFromTimeH(v.nCursor)), d.capacity);
        v.w.nEnd = Wrap(v.nCursor + std::min(span, d.ref->DistToLast(v.nCursor)), d.capacity);
    } else {
        // HP counts the span as an index difference; the other types ask the queue for the
        // distance. The window is then clamped to 0 .. capacity - 1.
        const int span = d.scopeType == kScopeAContinueHP ? v.w.nEnd - v.w.nStart
                                                          : d.ref->Distance(v.w.nStart, v.w.nEnd);
        v.w.nStart = std::max(v.nCursor - span, 0);
        v.w.nEnd = std::min(v.nCursor + span, d.capacity - 1);
    }
    KeepRange(v.w);
    CalcScales(v, d);
    return true;
}

DragOutcome MouseUp(ScopeView& v, const ViewData& d, int x0, int y0, int x1, int y1, bool fft) {
    DragOutcome out;
    if (!d.HasData()) return out;
    // A press without a drag only moves the mark to the cursor.
    if (!IsScopeDrag(x0, y0, x1, y1)) {
        v.nMark = v.nCursor;
        out.kind = DragOutcome::Mark;
        return out;
    }
    const int left = std::min(x0, x1) - v.rcPlot.left, right = std::max(x0, x1) - v.rcPlot.left;
    const int top = std::min(y0, y1) - v.rcPlot.top, bottom = std::max(y0, y1) - v.rcPlot.top;
    ViewWindow n = v.w;
    if (d.scopeType == kScopeAContinue) {
        // Continuous: both drag edges become slots through time, and they are applied only when at
        // least 3 samples apart.
        const int s = d.ref->GetPosByTime(v.w.nStart, left, v.Pix_Sec);
        const int e = d.ref->GetPosByTime(v.w.nStart, right, v.Pix_Sec);
        if (d.ref->Distance(s, e) >= 3) {
            n.nStart = s;
            n.nEnd = e;
        }
    } else {
        // With nStart 100, d_X 2 and the drag from pixel 20 to 60, the default lead -0.5 gives
        // start Trunc(109.5) = 109 and end Trunc(131.5) = 131. File-only scopes use a lead of +0.5
        // instead.
        const double lead = d.scopeType == kScopeFileOnly ? 0.5 : -0.5;
        n.nStart = Trunc(v.w.nStart + lead + left / v.d_X);
        n.nEnd = Trunc(v.w.nStart + 1.5 + right / v.d_X);
    }
    // The top edge of the drag becomes the new maximum and the bottom edge the new minimum.
    n.nMax = Trunc(v.w.nMax - top / v.d_Y);
    n.nMin = Trunc(v.w.nMax - bottom / v.d_Y);
    if (d.scopeType != kScopeAContinue) ClampSpan(n, d.capacity);
    KeepRange(n);
    out.view = n;
    // For the FFT, only the selected window is returned; the view and its history stay unchanged.
    if (fft) {
        out.kind = DragOutcome::FftSpan;
        return out;
    }
    v.History.Push(v.w);
    v.w = n;
    CalcScales(v, d);
    out.kind = DragOutcome::Zoom;
    return out;
}

// --- gestures -----------------------------------------------------------------------------

namespace {

// The span on each side of a point scaled by f: at least one sample more on zooming out, one
// less on zooming in, so that every notch moves.
int ScaleSide(int n, double f) {
    // Capped at 1e6 before the cast so int cannot overflow. With n = 3, f = 0.8 gives 2 and f =
    // 1.25 gives 4. With n = 1, f = 0.8 gives 0, one sample less.
    const auto scaled = static_cast<int>(std::lround(std::min(n * f, 1e6)));
    if (f > 1) return std::max(n + 1, scaled);
    return std::min(std::max(n - 1, 0), scaled);
}

}  // namespace

bool WheelZoomTime(ScopeView& v, const ViewData& d, int x, int steps) {
    if (!d.HasData() || steps == 0) return false;
    // Each forward notch multiplies by 0.8 and each backward notch by 1.25, so two forward notches
    // give 0.64.
    const double f = std::pow(steps > 0 ? 0.8 : 1.25, std::abs(steps));
    ViewWindow n = v.w;
    if (d.scopeType == kScopeAContinue) {
        const CQueue_Short& q = *d.ref;
        // The point under the mouse stays put. Each side is scaled, then limited by the samples
        // that exist before and after it.
        const int c = CursorAt(v, d, std::clamp(x, v.rcPlot.left, v.rcPlot.right()));
        const int left = std::min(ScaleSide(q.Distance(v.w.nStart, c), f), q.DistFromTimeH(c));
        const int right = std::min(ScaleSide(q.Distance(c, v.w.nEnd), f), q.DistToLast(c));
        if (left + right < 3) return false;
        n.nStart = Wrap(c - left, d.capacity);
        n.nEnd = Wrap(c + right, d.capacity);
    } else {
        const int last = d.Count() - 1;
        const int end = std::min(v.w.nEnd, last);
        // The cursor is clamped into the shown samples. If both sides together drop below 2, a
        // zoom in on a span of 2 or less is refused; otherwise the right side is padded to keep a
        // span of at least 2.
        const int c = std::clamp(CursorAt(v, d, x), v.w.nStart, end);
        int left = ScaleSide(c - v.w.nStart, f), right = ScaleSide(end - c, f);
        if (left + right < 2) {
            if (steps > 0 && end - v.w.nStart <= 2) return false;
            right = std::max(right, 2 - left);
        }
        n.nStart = std::max(c - left, 0);
        n.nEnd = std::min(c + right, last);
    }
    // A zoom that changed nothing pushes no history entry and reports false.
    if (n == v.w) return false;
    v.History.Push(v.w);
    v.w = n;
    CalcScales(v, d);
    return true;
}

bool WheelZoomValue(ScopeView& v, const ViewData& d, int y, int steps) {
    if (!d.HasData() || steps == 0) return false;
    const double f = std::pow(steps > 0 ? 0.8 : 1.25, std::abs(steps));
    const int yy = std::clamp(y, v.rcPlot.top, v.rcPlot.bottom());
    // The value under the mouse, kept inside the current range. Each side of it is scaled, then
    // clamped to the int16 limits.
    const int c = std::clamp(Trunc(v.w.nMax - (yy - v.rcPlot.top) / v.d_Y), v.w.nMin, v.w.nMax);
    ViewWindow n = v.w;
    n.nMax = std::min(c + ScaleSide(v.w.nMax - c, f), kTop);
    n.nMin = std::max(c - ScaleSide(c - v.w.nMin, f), kBottom);
    if (n.nMax - n.nMin < 2) return false;
    if (n == v.w) return false;
    v.History.Push(v.w);
    v.w = n;
    CalcScales(v, d);
    return true;
}

bool Pan(ScopeView& v, const ViewData& d, const ViewWindow& from, int dx, int dy) {
    if (!d.HasData()) return false;
    // Computed from `from` and the total offset since it, not from the current view, and no
    // history is pushed.
    ViewWindow n = from;
    // The traces follow the mouse: moving it right shows older samples.
    if (d.scopeType == kScopeAContinue) {
        const CQueue_Short& q = *d.ref;
        const int span = q.Distance(from.nStart, from.nEnd);
        // Rows move samples in proportion: with span 1000 and width 500, dx 10 moves k = -20
        // samples. The move is clamped to what exists on that side.
        int k = -static_cast<int>(
            std::lround(dx * static_cast<double>(span) / std::max(1, v.rcPlot.width)));
        k = k < 0 ? std::max(k, -q.DistFromTimeH(from.nStart))
                  : std::min(k, q.DistToLast(from.nEnd));
        n.nStart = Wrap(from.nStart + k, d.capacity);
        n.nEnd = Wrap(from.nEnd + k, d.capacity);
    } else {
        const double perPixel =
            (from.nEnd - from.nStart) / static_cast<double>(std::max(1, v.rcPlot.width));
        int k = -static_cast<int>(std::lround(dx * perPixel));
        k = std::clamp(k, -from.nStart, std::max(0, d.Count() - 1 - from.nEnd));
        n.nStart = from.nStart + k;
        n.nEnd = from.nEnd + k;
    }
    // Moving it down shows higher values.
    const double perRow =
        (from.nMax - from.nMin) / static_cast<double>(std::max(1, v.rcPlot.height));
    int m = static_cast<int>(std::lround(dy * perRow));
    // The shift is clamped so that neither bound leaves the int16 range.
    m = std::clamp(m, kBottom - from.nMin, kTop - from.nMax);
    n.nMax = from.nMax + m;
    n.nMin = from.nMin + m;
    if (n == v.w) return false;
    v.w = n;
    CalcScales(v, d);
    return true;
}

// --- cursor and readouts ------------------------------------------------------------------

int32_t CursorAt(const ScopeView& v, const ViewData& d, int x) {
    const int dx = x - v.rcPlot.left;
    // Continuous: the queue turns the pixel offset into a slot by time. File-only truncates; other
    // types round to the nearest sample by adding 0.5.
    if (d.scopeType == kScopeAContinue)
        return d.ref ? d.ref->GetPosByTime(v.w.nStart, dx, v.Pix_Sec) : 0;
    if (d.scopeType == kScopeFileOnly) return Trunc(v.w.nStart + dx / v.d_X);
    return Trunc(v.w.nStart + dx / v.d_X + 0.5);
}

int16_t ValueAtIndex(CQueue_Short& q, const ViewData& d, int32_t index) {
    const int count = q.Allocated() ? q.DataNo() : 0;
    // Continuous: the index is a ring slot and is read directly. Other types count it from the
    // oldest slot and read under the queue's lock. Out of range gives 0.
    if (d.scopeType == kScopeAContinue) return index >= 0 && index < count ? q.ValueAt(index) : 0;
    if (index < 0 || index >= count) return 0;
    std::lock_guard hold(q);
    return q.ValueAt(Wrap(q.OldestSlot() + index, q.BufferSize()));
}

double XOfSlot(const ScopeView& v, const ViewData& d, int32_t slot) {
    // Pixels from the window's first slot to `slot`, by the time between them.
    return v.rcPlot.left + (d.ref ? d.ref->GetTimeDur(v.w.nStart, slot) : 0) * v.Pix_Sec;
}

std::string FormatChannelValue(std::string_view format, double value) {
    // One conversion %[-+ 0#]*[width][.prec](f|e|g|E|G), width and precision below 64.
    auto ok = [&]() {
        // A NUL would cut the text printf sees (and strchr matches the terminator).
        if (format.find('\0') != std::string_view::npos) return false;
        // Counts the conversions; "%%" is skipped as a literal percent. "%8.3f" passes, while "%d"
        // or "%f %f" falls back to "%10.0f".
        int conversions = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') continue;
            if (i + 1 < format.size() && format[i + 1] == '%') {
                ++i;
                continue;
            }
            ++i;
            while (i < format.size() && std::strchr("-+ 0#", format[i])) ++i;
            size_t digits = 0;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                ++i, ++digits;
            // More than two digits of width or precision rejects the format.
            if (digits > 2) return false;
            if (i < format.size() && format[i] == '.') {
                ++i;
                digits = 0;
                while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                    ++i, ++digits;
                if (digits > 2) return false;
            }
            if (i >= format.size() || !std::strchr("feEgG", format[i])) return false;
            ++conversions;
        }
        return conversions == 1 && format.size() < 64;
    };
    const std::string f = ok() ? std::string(format) : std::string("%10.0f");
    char buf[256];
    // The format was checked above: one floating conversion of bounded width.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, sizeof buf, f.c_str(), value);
#pragma GCC diagnostic pop
    return buf;
}

std::string Fixed82(double v) {
    char buf[64];
    // Width 8 with two decimals: 12.5 gives "   12.50".
    std::snprintf(buf, sizeof buf, "%8.02f", v);
    return buf;
}

std::string CursorTimeText(const ScopeView& v, const ViewData& d) {
    // Continuous: the cursor's time counted from the screen start, that is the screen length minus
    // the time from the cursor to the newest slot, so 20000 - 1500 gives "18500.00".
    if (d.scopeType == kScopeAContinue)
        return Fixed82(d.ScreenMs() -
                       (d.ref ? d.ref->GetTimeDur(v.nCursor, d.ref->GetLastPos()) : 0));
    return Fixed82(SampleTimeAt(d, v.nCursor));
}

double SampleTimeAt(const ViewData& d, int32_t index) {
    // File-only captures multiply sampleMs by 1000. With sampleMs 0.5, index 40 gives 20, or 20000
    // for a file-only capture.
    return index * (d.scopeType == kScopeFileOnly ? d.sampleMs * 1000 : d.sampleMs);
}

std::string ChannelReadout(const CSCP_CHITEM& ch, double raw) {
    // The raw value is scaled by the channel's dScale, then printed with its strFormat.
    return FormatChannelValue(ch.strFormat, raw * ch.dScale);
}

double MarkInterval(const ScopeView& v, const ViewData& d) {
    if (d.scopeType == kScopeAContinue) {
        if (!d.ref) return 0;
        // The two durations up to the newest slot differ by the time from the mark to the cursor.
        // Other types use the index difference, which is negative when the cursor lies before the
        // mark.
        const int last = d.ref->GetLastPos();
        return static_cast<double>(d.ref->GetTimeDur(v.nMark, last)) -
               d.ref->GetTimeDur(v.nCursor, last);
    }
    return SampleTimeAt(d, v.nCursor - v.nMark);
}

std::optional<tools::StepMetrics> ViewStepMetrics(CQueue_Short& q, double scale, const ScopeView& v,
                                                  const ViewData& d, std::optional<double> target) {
    // At least two samples are needed before any metrics.
    if (!q.Allocated() || q.DataNo() < 2) return std::nullopt;
    std::vector<double> values;
    double periodMs = 0;
    if (d.scopeType == kScopeAContinue) {
        // Slots of the ring, perhaps wrapping; the samples' own times give the period.
        const int size = q.BufferSize();
        // Slots counted through the wrap, inclusive: with size 1000, start 990 and end 9, there
        // are Wrap(-981) + 1 = 20 values.
        const int n = Wrap(v.w.nEnd - v.w.nStart, size) + 1;
        for (int k = 0; k < n; ++k)
            values.push_back(ValueAtIndex(q, d, Wrap(v.w.nStart + k, size)) * scale);
        if (n > 1) periodMs = q.GetTimeDur(v.w.nStart, v.w.nEnd) / (n - 1);
    } else {
        const int last = std::min(v.w.nEnd, q.DataNo() - 1);
        for (int i = std::max(v.w.nStart, 0); i <= last; ++i)
            values.push_back(ValueAtIndex(q, d, i) * scale);
        periodMs = d.scopeType == kScopeFileOnly ? d.sampleMs * 1000 : d.sampleMs;
    }
    // A window with no positive sample period gives no metrics.
    if (!(periodMs > 0)) return std::nullopt;
    return tools::ComputeStepMetrics(values, periodMs, target);
}

AxisDivisions AxisDivisionsFor(const PlotRect& r) {
    constexpr int kPitch = 30;  // pixels of a division
    // One division per 30 pixels, rounded and at least 2: height 400 gives (400 + 15) / 30 = 13.
    return AxisDivisions{std::max(2, (r.height + kPitch / 2) / kPitch),
                         std::max(2, (r.width + kPitch / 2) / kPitch)};
}

ScopeAxisLabels MakeAxisLabels(const ScopeView& v, const ViewData& d, bool cleared,
                               AxisDivisions divisions) {
    ScopeAxisLabels a;
    char buf[64];
    const int nv = std::max(1, divisions.value), nt = std::max(1, divisions.time);
    for (int k = 0; k <= nv; ++k) {
        // nv + 1 values from the maximum down to the minimum: with nv 4, max 100 and min -100 they
        // are 100, 50, 0, -50 and -100.
        a.raw.push_back(v.w.nMax - k * (v.w.nMax - v.w.nMin) / static_cast<double>(nv));
        std::snprintf(buf, sizeof buf, "%12.2f", a.raw.back());
        a.value.emplace_back(buf);
    }
    // Right after a clear, the time axis shows 0 .. screen length. Continuous times are measured
    // from the screen's first slot; other types multiply indices by sampleMs.
    if (cleared) {
        a.t0 = 0;
        a.t1 = d.ScreenMs();
    } else if (d.scopeType == kScopeAContinue) {
        const int h = ScreenStartSlot(d);
        a.t0 = d.ref ? d.ref->GetTimeDur(h, v.w.nStart) : 0;
        a.t1 = d.ref ? d.ref->GetTimeDur(h, v.w.nEnd) : d.ScreenMs();
    } else {
        a.t0 = v.w.nStart * d.sampleMs;
        a.t1 = v.w.nEnd * d.sampleMs;
    }
    for (int k = 0; k <= nt; ++k) {
        // nt + 1 evenly spaced time labels from t0 to t1.
        std::snprintf(buf, sizeof buf, "%4.1f", a.t0 + k * (a.t1 - a.t0) / nt);
        a.time.emplace_back(buf);
    }
    return a;
}

}  // namespace orva
