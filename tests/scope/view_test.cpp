// The scope view's navigation, mapping, labels and readouts, on filled queues.
#include <gtest/gtest.h>

#include <vector>

#include "base/State.h"
#include "scope/ScopeDiag.h"
#include "scope/ScopeSession.h"
#include "scope/ScopeView.h"

namespace orva {
namespace {

// Builds a queue holding `count` samples whose values run 0..999 and repeat, each with a time
// entry of 10, then points the view data at that queue and resets the view. Every test builds a
// fresh one, so no view or history state carries over from one row to the next.
struct Fixture {
    CQueue_Short q;
    ViewData d;
    ScopeView v;
    Fixture(int type, int capacity, int count, int nScpSec = 1) {
        EXPECT_TRUE(q.SetSize(capacity));
        for (int i = 0; i < count; ++i) {
            // With 1000 samples each value equals its index, so a readout such as
            // ValueAtIndex(400) == 400 can be checked directly against the sample position.
            const int16_t s = static_cast<int16_t>(i % 1000);
            // The time entry per sample is 10 ms; the type-1 span checks rely on it, for example
            // 2000 samples times 10 ms gives the 20 s screen.
            const float t = 10.0f;
            // Samples are queued one at a time, so a count above the capacity wraps the ring, and
            // the span cases use that.
            q.PutBlockTimed(&s, &t, 1);
        }
        d.scopeType = type;
        d.capacity = capacity;
        d.nScpSec = nScpSec;
        d.sampleMs = 0.5;
        d.ref = &q;
        // ResetView runs only after every field of `d` is set, because the view is derived from
        // the type, the capacity and the queue.
        ResetView(v, d);
    }
    // The arguments come in the order start, end, max, min, while ViewWindow stores them as
    // {start, max, end, min}. CalcScales is run afterwards so that X, Y and CursorAt follow the
    // new window.
    void View(int s, int e, int mx = 32767, int mn = -32768) {
        v.w = ViewWindow{s, mx, e, mn};
        CalcScales(v, d);
    }
};

// Worked case: zooming in from samples 0..10 over the full raw range gives 0..9 and 29490/-29491,
// which is about nine tenths of the value range. Because each row uses a fresh fixture, a history
// count of 1 shows that one zoom pushes exactly one entry.
TEST(ScopeView, ZoomInAndOut) {
    struct Row {
        ViewWindow before;
        bool in;
        ViewWindow after;
    };
    const Row rows[] = {
        {{0, 32767, 10, -32768}, true,  {0, 29490, 9, -29491}},
        {{0, 32767, 1, -32768},  true,  {0, 29490, 1, -29491}}, // (0, 1) kept
        {{100, 1000, 110, 900},  true,  {97, 900, 99, 810}   }, // start >= end: end - 2
        {{0, 3, 10, 1},          true,  {0, 2, 9, 0}         },
        {{0, 1, 10, 1},          true,  {0, 5, 9, 0}         }, // a range that is not one gets +5
        {{10, 100, 100, -100},   false, {8, 110, 111, -110}  },
        {{0, 100, 990, -100},    false, {0, 110, 999, -110}  }, // end at most capacity - 1
    };
    for (const Row& r : rows) {
        Fixture f(kScopeBStandard, 1000, 1000);
        f.View(r.before.nStart, r.before.nEnd, r.before.nMax, r.before.nMin);
        // The call must report a change; the rows only check the resulting window after that.
        ASSERT_TRUE(r.in ? ZoomIn(f.v, f.d) : ZoomOut(f.v, f.d));
        EXPECT_EQ(f.v.w, r.after) << r.before.nStart << ".." << r.before.nEnd;
        EXPECT_EQ(f.v.History.Count(), 1);
    }
}

// Worked steps: right from 100..200 moves to 300..400, and from 700..900 it is held at 799..999.
// Up from 1000/-1000 moves to 800/-1200. When up runs into the floor, only nMin is clamped to
// -32768 and nMax stays at 1000.
TEST(ScopeView, ShiftsAndBoundaries) {
    struct Row {
        const char* what;
        ViewWindow before;
        // The four shift functions share one signature, so each row can name the one it calls.
        ViewMove (*op)(ScopeView&, const ViewData&);
        ViewMove result;
        ViewWindow after;
    };
    const Row rows[] = {
        {"right at the end",
         {800, 1000, 999, -1000},
         ShiftRight,                                            ViewMove::OutOfBounds,
         {800, 1000, 999, -1000}                                                                           },
        {"right by a step",
         {100, 1000, 200, -1000},
         ShiftRight,                                            ViewMove::Moved,
         {300, 1000, 400, -1000}                                                                           },
        {"right to the end",
         {700, 1000, 900, -1000},
         ShiftRight,                                            ViewMove::Moved,
         {799, 1000, 999, -1000}                                                                           },
        {"left at the start",
         {0, 1000, 100, -1000},
         ShiftLeft,                                             ViewMove::OutOfBounds,
         {0, 1000, 100, -1000}                                                                             },
        {"left to the start",
         {50, 1000, 150, -1000},
         ShiftLeft,                                             ViewMove::Moved,
         {0, 1000, 100, -1000}                                                                             },
        {"up from -32700",
         {0, 1000, 100, -32700},
         ShiftUp,                                               ViewMove::Moved,
         {0, 1000, 100, -32768}                                                                            },
        {"up at the bottom",
         {0, 1000, 100, -32768},
         ShiftUp,                                               ViewMove::OutOfBounds,
         {0, 1000, 100, -32768}                                                                            },
        {"up by a step",      {0, 1000, 100, -1000}, ShiftUp,   ViewMove::Moved,       {0, 800, 100, -1200}},
        {"down to the top",   {0, 32700, 100, 0},    ShiftDown, ViewMove::Moved,       {0, 32767, 100, 0}  },
        {"down at the top",
         {0, 32767, 100, 0},
         ShiftDown,                                             ViewMove::OutOfBounds,
         {0, 32767, 100, 0}                                                                                },
    };
    for (const Row& r : rows) {
        Fixture f(kScopeBStandard, 1000, 1000);
        f.View(r.before.nStart, r.before.nEnd, r.before.nMax, r.before.nMin);
        EXPECT_EQ(r.op(f.v, f.d), r.result) << r.what;
        EXPECT_EQ(f.v.w, r.after) << r.what;
    }
    // With no samples at all, the result is Ignored rather than OutOfBounds.
    Fixture empty(kScopeBStandard, 1000, 0);
    EXPECT_EQ(ShiftRight(empty.v, empty.d), ViewMove::Ignored);
}

// Twenty-one pushes leave 20 entries, newest first, and the first one pushed is dropped. Previous
// then restores those 20 windows in order, newest first, and returns false once the history is
// used up.
TEST(ScopeView, HistoryKeepsTwentyNewestFirst) {
    Fixture f(kScopeBStandard, 1000, 1000);
    EXPECT_FALSE(Previous(f.v));  // empty history: nothing
    for (int i = 0; i < 21; ++i) f.v.History.Push(ViewWindow{i, 100, i + 10, -100});
    EXPECT_EQ(f.v.History.Count(), 20);
    const auto entries = f.v.History.Entries();
    EXPECT_EQ(entries.front().second.nStart, 20);
    EXPECT_EQ(entries.back().second.nStart, 1);  // the first pushed was dropped
    // The caption starts with the entry's index in square brackets, then gives the window's
    // limits. ParseHistoryCaption reads the same text back into a window.
    EXPECT_EQ(HistoryCaption(entries.front().first, entries.front().second),
              "[0] Max=100 Min=-100 start=20 end=30");
    EXPECT_EQ(ParseHistoryCaption("[0] Max=100 Min=-100 start=20 end=30"),
              (ViewWindow{20, 100, 30, -100}));
    // A caption whose fields do not parse gives no window.
    EXPECT_FALSE(ParseHistoryCaption("[0] Max=x"));
    ASSERT_TRUE(Previous(f.v));
    EXPECT_EQ(f.v.w.nStart, 20);
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(Previous(f.v));
    EXPECT_EQ(f.v.w.nStart, 1);
    EXPECT_FALSE(Previous(f.v));
}

// ShowAll on 600 samples gives 0..599 and the full raw range. DoubleClick doubles the span about
// the cursor: cursor 150 with a width of 100 gives 50..250, and the values 1000/-1000 become
// 2000/-2000.
TEST(ScopeView, ShowAllAndDoubleClick) {
    Fixture f(kScopeBStandard, 1000, 600);
    f.View(10, 20, 100, -100);
    ASSERT_TRUE(ShowAll(f.v, f.d));
    EXPECT_EQ(f.v.w, (ViewWindow{0, 32767, 599, -32768}));

    f.View(100, 200, 1000, -1000);
    f.v.nCursor = 150;
    // Clicked at the middle of the plot: value 0.
    ASSERT_TRUE(DoubleClick(f.v, f.d, f.v.rcPlot.top + 150));
    EXPECT_EQ(f.v.w, (ViewWindow{50, 2000, 250, -2000}));
    EXPECT_EQ(f.v.History.Count(), 1);  // only Show All pushed

    // Type 1: the last 20 s, or 120 s with the long screen; 10 ms per sample.
    for (int sec : {1, 6}) {
        // 15000 samples at 10 ms each cover 150 s, more than either screen. One screen unit shows
        // the last 20 s, which is 2000 samples; six units show 120 s, which is 12000 samples.
        Fixture t(kScopeAContinue, 20000, 15000, sec);
        ASSERT_TRUE(ShowAll(t.v, t.d));
        // GetTimeDur adds up the time entries between the two positions, so the span is checked in
        // milliseconds rather than in slots.
        const float span = t.q.GetTimeDur(t.v.w.nStart, t.v.w.nEnd);
        EXPECT_NEAR(span, sec == 1 ? 20000 : 120000, 20) << sec;
        EXPECT_EQ(t.v.w.nEnd, t.q.GetLastPos());
    }
}

TEST(ScopeView, WheelZoomsAboutTheSampleUnderTheMouse) {
    Fixture f(kScopeBStandard, 1000, 1000);
    f.View(0, 999);
    // The plot is 600 pixels wide, so 300 pixels from its left edge falls in the middle of samples
    // 0..999, at sample 500.
    const int x = f.v.rcPlot.left + 300;
    ASSERT_EQ(CursorAt(f.v, f.d, x), 500);
    // In: 4/5 of each side; the sample stays under the mouse. Out again: back to the whole.
    ASSERT_TRUE(WheelZoomTime(f.v, f.d, x, 1));
    // Trace: the 500 samples left of sample 500 become 400, which puts the start at 100; the 499
    // to its right become about 399, which puts the end at 899.
    EXPECT_EQ(f.v.w, (ViewWindow{100, 32767, 899, -32768}));
    EXPECT_EQ(CursorAt(f.v, f.d, x), 500);
    ASSERT_TRUE(WheelZoomTime(f.v, f.d, x, -1));
    EXPECT_EQ(f.v.w, (ViewWindow{0, 32767, 999, -32768}));
    EXPECT_EQ(f.v.History.Count(), 2);
    // Out of the whole data: nothing moves, nothing is pushed.
    EXPECT_FALSE(WheelZoomTime(f.v, f.d, x, -3));
    EXPECT_EQ(f.v.History.Count(), 2);
    // In as far as it goes: three samples at least, then no more steps.
    int steps = 0;
    while (WheelZoomTime(f.v, f.d, x, 1) && steps < 100) ++steps;
    EXPECT_LT(steps, 100);
    EXPECT_EQ(f.v.w.nEnd - f.v.w.nStart, 2);
    EXPECT_NEAR(f.v.w.nStart + 1, 500, 3);
    // Previous walks back through every step.
    for (int k = 0; k < std::min(steps, ViewHistory::kSize - 2); ++k) ASSERT_TRUE(Previous(f.v));

    // The value axis about the value under the mouse, within the raw range.
    f.View(0, 999, 1000, -1000);
    const int middle = f.v.rcPlot.top + 150;  // value 0
    ASSERT_TRUE(WheelZoomValue(f.v, f.d, middle, 1));
    // The value axis also zooms in to four fifths about the value under the mouse: 1000/-1000
    // around 0 becomes 800/-800.
    EXPECT_EQ(f.v.w, (ViewWindow{0, 800, 999, -800}));
    // Forty steps out are clamped to the raw int16 range. One more step out then fails, because
    // there is nothing left to show.
    ASSERT_TRUE(WheelZoomValue(f.v, f.d, middle, -40));
    EXPECT_EQ(f.v.w.nMax, 32767);
    EXPECT_EQ(f.v.w.nMin, -32768);
    EXPECT_FALSE(WheelZoomValue(f.v, f.d, middle, -1));

    // Type 1: slots of the ring, within the last screen and the newest sample.
    Fixture t(kScopeAContinue, 20000, 15000);
    ASSERT_TRUE(ShowAll(t.v, t.d));
    const ViewWindow all = t.v.w;
    const int tx = t.v.rcPlot.left + 150;
    const int slot = CursorAt(t.v, t.d, tx);
    ASSERT_TRUE(WheelZoomTime(t.v, t.d, tx, 2));
    EXPECT_NEAR(t.q.Distance(t.v.w.nStart, t.v.w.nEnd), 0.64 * t.q.Distance(all.nStart, all.nEnd),
                2);
    EXPECT_NEAR(CursorAt(t.v, t.d, tx), slot, 2);
    ASSERT_TRUE(WheelZoomTime(t.v, t.d, tx, -10));
    EXPECT_EQ(t.v.w.nEnd, all.nEnd);
    EXPECT_NEAR(t.v.w.nStart, all.nStart, 1);

    // With an empty queue, neither wheel axis moves and nothing is pushed to the history.
    Fixture empty(kScopeBStandard, 1000, 0);
    EXPECT_FALSE(WheelZoomTime(empty.v, empty.d, x, 1));
    EXPECT_FALSE(WheelZoomValue(empty.v, empty.d, middle, 1));
    EXPECT_EQ(empty.v.History.Count(), 0);
}

TEST(ScopeView, PanFollowsTheMouseWithinTheData) {
    struct Row {
        int dx, dy;
        ViewWindow want;
    };
    // From (100 .. 199, 1000 .. -1000) on the 600 x 300 plot: 0.165 samples and 6.67 values a
    // pixel; right shows older samples, down higher values.
    const Row rows[] = {
        {60,    0,      {90, 1000, 189, -1000}    },
        {-60,   0,      {110, 1000, 209, -1000}   },
        {6000,  0,      {0, 1000, 99, -1000}      },
        {-6000, 0,      {900, 1000, 999, -1000}   },
        {0,     30,     {100, 1200, 199, -800}    },
        {0,     -30,    {100, 800, 199, -1200}    },
        {0,     100000, {100, 32767, 199, 30767}  },
        {0,     -99999, {100, -30768, 199, -32768}},
    };
    // Pan measures the drag from `from`, the window where the drag began, not from the current
    // window. A drag of 60 pixels × 0.165 ≈ 10 samples gives 90..189, and 30 pixels × 6.67 gives
    // 200 values.
    for (const Row& r : rows) {
        Fixture f(kScopeBStandard, 1000, 1000);
        f.View(100, 199, 1000, -1000);
        const ViewWindow from = f.v.w;
        ASSERT_TRUE(Pan(f.v, f.d, from, r.dx, r.dy)) << r.dx << "," << r.dy;
        EXPECT_EQ(f.v.w, r.want) << r.dx << "," << r.dy;
        EXPECT_EQ(f.v.History.Count(), 0);  // the window pushes the view a drag started from
    }
    Fixture f(kScopeBStandard, 1000, 1000);
    f.View(0, 999);
    // When every sample is already shown, a horizontal drag has nowhere to go and reports no
    // change.
    EXPECT_FALSE(Pan(f.v, f.d, f.v.w, 50, 0));  // all shown: nothing to move to
}

TEST(ScopeView, AxisDivisionsFollowThePlotSize) {
    // A default PlotRect gets 10 value divisions and 20 time divisions. Larger plots get more, and
    // an inverted rect still gets 2 value divisions.
    EXPECT_EQ(AxisDivisionsFor(PlotRect{}).value, 10);
    EXPECT_EQ(AxisDivisionsFor(PlotRect{}).time, 20);
    EXPECT_EQ(AxisDivisionsFor(PlotRect{120, 20, 1720, 900}).time, 57);
    EXPECT_EQ(AxisDivisionsFor(PlotRect{120, 20, 1720, 900}).value, 30);
    EXPECT_EQ(AxisDivisionsFor(PlotRect{120, 20, 10, 10}).value, 2);
    Fixture f(kScopeBStandard, 1000, 1000);
    f.View(0, 800, 1000, -1000);
    // Four value divisions give 5 labels in steps of 500. Eight time divisions give 9 labels over
    // 800 samples at 0.5 ms, so label 1 is 100 samples = 50.0 and label 8 is 400.0.
    const ScopeAxisLabels a = MakeAxisLabels(f.v, f.d, false, AxisDivisions{4, 8});
    EXPECT_EQ(a.value, (std::vector<std::string>{"     1000.00", "      500.00", "        0.00",
                                                 "     -500.00", "    -1000.00"}));
    ASSERT_EQ(a.time.size(), 9u);
    EXPECT_EQ(a.time[1], "50.0");
    EXPECT_EQ(a.time[8], "400.0");
}

TEST(ScopeView, DragZoomsOrMarks) {
    Fixture f(kScopeBStandard, 1000, 1000);
    // Mapping 600 samples onto 600 pixels and 600 values onto 300 pixels makes the arithmetic in
    // the zoom case exact.
    f.View(0, 600, 300, -300);  // 1 pixel per sample, 2 values per pixel
    f.v.nCursor = 42;
    // A 10 by 10 pixel drag counts as a click: the mark moves to the cursor and the window stays
    // as it was.
    DragOutcome o = MouseUp(f.v, f.d, 200, 100, 210, 110, false);
    EXPECT_EQ(o.kind, DragOutcome::Mark);
    EXPECT_EQ(f.v.nMark, 42);
    EXPECT_EQ(f.v.w, (ViewWindow{0, 300, 600, -300}));

    // The FFT flag hands the dragged span back to the caller instead of zooming, so nothing is
    // pushed to the history.
    o = MouseUp(f.v, f.d, 220, 120, 320, 220, true);  // FFT box: span handed over
    EXPECT_EQ(o.kind, DragOutcome::FftSpan);
    EXPECT_EQ(f.v.History.Count(), 0);

    o = MouseUp(f.v, f.d, 320, 220, 220, 120, false);  // either direction
    ASSERT_EQ(o.kind, DragOutcome::Zoom);
    // start int(0 - 0.5 + 100) = 99 -> 98 after the clamping, end int(1.5 + 200) + 1 = 202;
    // max int(300 - 100 * 2) = 100, min int(300 - 200 * 2) = -100.
    EXPECT_EQ(f.v.w, (ViewWindow{98, 100, 202, -100}));
    EXPECT_EQ(f.v.History.Count(), 1);
}

TEST(ScopeView, MappingCursorAndReadouts) {
    Fixture f(kScopeBStandard, 1000, 1000);
    f.View(100, 700, 1000, -1000);
    // The plot starts at top 20 and is 300 pixels high, so 1000 maps to 20, -1000 to 320 and 0 to
    // the middle at 170.
    EXPECT_EQ(f.v.Y(1000), 20);
    EXPECT_EQ(f.v.Y(-1000), 320);
    EXPECT_EQ(f.v.Y(0), 170);
    // The left edge is at 120 and there is one pixel per sample: 120 + (400 - 100) = 420. CursorAt
    // reverses that mapping.
    EXPECT_DOUBLE_EQ(f.v.X(400), 420);
    EXPECT_EQ(CursorAt(f.v, f.d, 420), 400);
    f.v.nCursor = 400;
    f.v.nMark = 300;
    // Cursor time is counted from sample 0, not from the window start: 400 × 0.5 ms = 200.00.
    EXPECT_EQ(CursorTimeText(f.v, f.d), "  200.00");
    // (400 - 300) samples × 0.5 ms = 50.0 between the mark and the cursor.
    EXPECT_DOUBLE_EQ(MarkInterval(f.v, f.d), 50.0);
    EXPECT_EQ(ValueAtIndex(f.q, f.d, 400), 400);
    // An index beyond the queue reads as 0.
    EXPECT_EQ(ValueAtIndex(f.q, f.d, 5000), 0);

    const ScopeAxisLabels a = MakeAxisLabels(f.v, f.d, false);
    EXPECT_EQ(a.value[0], "     1000.00");
    EXPECT_EQ(a.value[10], "    -1000.00");
    EXPECT_EQ(a.time[0], "50.0");
    EXPECT_EQ(a.time[20], "350.0");
    // The flag changes the time scale that the labels use; without it, the labels run from sample
    // 100 × 0.5 = 50.0 to 700 × 0.5 = 350.0.
    EXPECT_EQ(MakeAxisLabels(f.v, f.d, true).time[20], "20000.0");
}

TEST(ScopeView, ChannelFormatsFromFilesAreChecked) {
    // Formats taken from files are accepted only as a single floating conversion, optionally
    // followed by text. Anything else falls back to a 10-wide format with no decimals, so 1.5
    // prints as 2.
    EXPECT_EQ(FormatChannelValue("%10.0f", 12.4), "        12");
    EXPECT_EQ(FormatChannelValue("%6.2f rpm", 1.5), "  1.50 rpm");
    EXPECT_EQ(FormatChannelValue("%s%s%n", 1.5), "         2");  // refused: default format
    EXPECT_EQ(FormatChannelValue("%999999.0f", 1), "         1");
    EXPECT_EQ(FormatChannelValue("%d", 1), "         1");
    // The explicit length of 3 keeps the embedded NUL, which would otherwise end the string early.
    EXPECT_EQ(FormatChannelValue(std::string("%\0f", 3), 1), "         1");  // NUL inside
}

TEST(ScopeSession, TypesForDrivesAndQueues) {
    std::string error;
    CScopeSession a;
    // Create takes the drive's code and a list choice. 0x30001 with choice 1 gives the
    // high-precision continuous type and list item 2.
    ASSERT_TRUE(a.Create(0x30001, 1, error)) << error;
    EXPECT_EQ(a.ScpInf.nScopeType, kScopeAContinueHP);
    EXPECT_EQ(a.listItem, 2);
    CScopeSession b;
    ASSERT_TRUE(b.Create(0x30002, 0, error));
    EXPECT_EQ(b.ScpInf.nScopeType, kScopeBStandard);
    EXPECT_EQ(b.nQueSize, 40000);

    CScopeSession unknown;
    // An unknown code fails, and the error text names both the scope type and the queue setup.
    EXPECT_FALSE(unknown.Create(0x30800, 0, error));
    EXPECT_EQ(error, "ScopeA Continue Error!\nSetup Scope Queue size Failed : Unknown Scope Type!");

    // 20/120 s on type 101 empties the queues.
    const int16_t s[3] = {1, 2, 3};
    b.CH[0].pDataQue->PutBlock(s, 3);
    b.nRefCh = 0;
    // Toggling the screen sets nScpSec to 6 and multiplies the queue size by six, 40000 to 240000,
    // and it empties the queues. Toggling again restores 40000.
    ASSERT_TRUE(b.ToggleScreen(error));
    EXPECT_EQ(b.ScpInf.nScpSec, 6);
    EXPECT_EQ(b.nQueSize, 240000);
    EXPECT_EQ(b.CH[0].pDataQue->DataNo(), 0);
    ASSERT_TRUE(b.ToggleScreen(error));
    EXPECT_EQ(b.nQueSize, 40000);

    // The boolean argument selects the trigger type for a family; an unknown code gives -1.
    EXPECT_EQ(ExpectedScopeType(0x30001, 0, true), kScopeATrigger);
    EXPECT_EQ(ExpectedScopeType(0x30001, 1, false), kScopeAContinueHP);
    EXPECT_EQ(ExpectedScopeType(0x30002, 0, false), kScopeBStandard);
    EXPECT_EQ(ExpectedScopeType(0x30800, 0, false), -1);
}

// A span of samples counted from the oldest: a continuous capture whose ring has wrapped is
// unwrapped; the other types take the slots, the end at most the last slot.
TEST(ScopeView, SpanOfSamplesFromTheOldest) {
    struct Case {
        int type, capacity, count, start, end;
        int wantStart, wantEnd;
    };
    // Worked case: 130 samples in 100 slots leave the oldest in slot 30. Span 60..80 therefore
    // becomes slots 90..110, and 110 wraps to 10.
    const Case cases[] = {
        {kScopeAContinue, 100, 50,  10, 20,  10, 20}, // not wrapped: the slots themselves
        {kScopeAContinue, 100, 130, 10, 20,  40, 50}, // oldest sample in slot 30
        {kScopeAContinue, 100, 130, 60, 80,  90, 10}, // the span crosses the ring's end
        {kScopeBStandard, 100, 130, 10, 200, 10, 99}, // the end stops at the last slot
        {kScopeATrigger,  100, 50,  0,  40,  0,  40},
    };
    for (const Case& c : cases) {
        Fixture f(c.type, c.capacity, c.count);
        ShowViewSpan(f.v, f.d, c.start, c.end);
        EXPECT_EQ(f.v.w.nStart, c.wantStart) << c.type << " " << c.count << " " << c.start;
        EXPECT_EQ(f.v.w.nEnd, c.wantEnd) << c.type << " " << c.count << " " << c.start;
    }
}

TEST(ScopeSession, ExportFormatsByTheFileName) {
    // The extension is matched without regard to case and after any directory part; only the last
    // extension counts, and a name with no dot gives no format.
    const std::pair<const char*, std::optional<ScopeExportFormat>> cases[] = {
        {"a.scp",     ScopeExportFormat::Scp  },
        {"dir/A.SCP", ScopeExportFormat::Scp  },
        {"a.txt",     ScopeExportFormat::Text },
        {"a.xlsx",    ScopeExportFormat::Excel},
        {"a.xls",     ScopeExportFormat::Excel},
        {"a.bmp",     ScopeExportFormat::Image},
        {"a.PNG",     ScopeExportFormat::Image},
        {"a.csv.doc", std::nullopt            },
        {"a",         std::nullopt            },
        {"scp",       std::nullopt            },
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(ScopeExportFormatOf(name), want) << name;
}

// The rows the window writes into the main window's scope grids, and the buffer check.
TEST(ScopeDiag, ViewRowsAndBufferChecks) {
    std::string error;
    CScopeSession s;
    ASSERT_TRUE(s.Create(0x30002, 0, error)) << error;
    const int16_t a[3] = {5, -7, 9}, b[2] = {1, 2};
    s.CH[0].pDataQue->PutBlock(a, 3);
    s.CH[1].pDataQue->PutBlock(b, 2);
    s.CH[0].bUsed = s.CH[1].bUsed = true;
    s.nRefCh = 0;
    ShowAll(s.view, s.Data());
    s.view.nCursor = 1;

    std::vector<ScopeGridRow> got;
    ScopeGrid gotGrid = ScopeGrid::Buffer;
    // A row sent before any sink is set is dropped; the sink receives the grid together with its
    // rows, and setting it to nullptr detaches it again.
    ScopeDiag(ScopeGrid::View, {{"before the sink"}});  // nowhere to go: dropped
    SetScopeDiagSink([&](ScopeGrid g, const std::vector<ScopeGridRow>& rows) {
        gotGrid = g;
        got = rows;
    });
    ScopeDiag(ScopeGrid::View, {ViewDiagRow("Cursor", s, 57)});
    SetScopeDiagSink(nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(gotGrid, ScopeGrid::View);
    // The first five fields are the label, the window 0..2 after ShowAll on three samples, and the
    // full raw range.
    const ScopeGridRow want{"Cursor", "0", "2", "32767", "-32768"};
    EXPECT_EQ(ScopeGridRow(got[0].begin(), got[0].begin() + 5), want);
    EXPECT_EQ(got[0].size(), ScopeGridHeader(ScopeGrid::View).size());
    EXPECT_EQ(got[0][7], "1");   // nCursor
    EXPECT_EQ(got[0][8], "57");  // marker x
    // The last three fields are each channel's value at cursor 1: -7 for CH1, 2 for CH2, and "---"
    // for a channel with no data.
    EXPECT_EQ(ScopeGridRow(got[0].end() - 3, got[0].end()), (ScopeGridRow{"-7", "2", "---"}));

    // Channel 2 is one sample short of the reference channel.
    std::vector<ScopeGridRow> rows = BufferCheckRows(s);
    ASSERT_EQ(rows.size(), 3u);
    for (const ScopeGridRow& r : rows)
        EXPECT_EQ(r.size(), ScopeGridHeader(ScopeGrid::Buffer).size());
    // CH1 holds 3 of its 40000 slots, values 5, -7 and 9, which gives the smallest value -7 and
    // the largest 9.
    EXPECT_EQ(ScopeGridRow(rows[0].begin(), rows[0].begin() + 10),
              (ScopeGridRow{"CH1", "yes", "40000", "3", "0", "3", "5", "9", "-7", "9"}));
    EXPECT_EQ(rows[0].back(), "OK");
    // Each channel's count is compared with the reference channel's. Queuing one more sample in
    // CH2 makes the counts match, and the row turns OK.
    EXPECT_EQ(rows[1].back(), "count differs from CH1 (3)");
    EXPECT_EQ(rows[2][1], "no");
    EXPECT_EQ(rows[2].back(), "OK");  // unused and empty
    s.CH[1].pDataQue->Put(3);
    EXPECT_EQ(BufferCheckRows(s)[1].back(), "OK");
    // A used channel without a buffer.
    s.CH[2].bUsed = true;
    // A used channel whose queue was never given a size is reported as having no buffer.
    s.CH[2].pDataQue = std::make_unique<CQueue_Short>();
    EXPECT_EQ(BufferCheckRows(s)[2].back(), "no buffer");

    // Type 1 adds the time span of its entries and refuses a broken one.
    CScopeSession t;
    ASSERT_TRUE(t.Create(0x30001, 0, error)) << error;
    // The time entries add up: 10 + 2.5 + 5 = 17.50. In the second block the -1 is the fourth
    // entry overall, so entries are counted from 1.
    const float good[3] = {10, 2.5f, 5}, bad[3] = {10, -1, 5};
    t.CH[0].bUsed = true;
    t.nRefCh = 0;
    t.CH[0].pDataQue->PutBlockTimed(a, good, 3);
    rows = BufferCheckRows(t);
    EXPECT_EQ(rows[0][10], "17.50");
    EXPECT_EQ(rows[0].back(), "OK");
    t.CH[0].pDataQue->PutBlockTimed(a, bad, 3);
    EXPECT_EQ(BufferCheckRows(t)[0].back(), "time entry 4 is -1");
}

TEST(ScopeSession, ThreadMessagesBecomeWhatTheWindowShows) {
    CScopeSession s;
    std::string error;
    ASSERT_TRUE(s.Create(0x30001, 0, error));
    s.ScpInf.nScopeType = kScopeATrigger;
    s.ScpInf.nCatchPoints = 512;
    s.progressMax = 522;
    // ScopeState is a shared atomic that Handle reads and resets, so each case sets it before
    // sending its message.
    ScopeState = 0;
    EXPECT_FALSE(s.Handle({WM_SCOPE_THREAD, 1, 10, {}}).liveSamples);  // nothing for type 2
    // Message 17 with value 4 adds the text "Block 5 / 512", which shows the value plus one out of
    // nCatchPoints. A second 17 only updates the progress to its value and adds no message.
    s.Handle({WM_SCOPE_THREAD, 17, 4, {}});
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages.back(), "Read 1 channel Block 5 / 512  OK !");
    s.Handle({WM_SCOPE_THREAD, 17, 5, {}});
    EXPECT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.progress, 5);
    // Message 16 ends the read: it asks for Show All and idle, and fills the progress to
    // progressMax.
    const ScopeUpdate done = s.Handle({WM_SCOPE_THREAD, 16, 0, {}});
    EXPECT_TRUE(done.showAll);
    EXPECT_TRUE(done.idle);
    EXPECT_EQ(s.progress, s.progressMax);

    s.ScpInf.nScopeType = kScopeBStandard;
    // For the standard type, message 1 carries a live sample, whose value comes back as liveValue.
    const ScopeUpdate live = s.Handle({WM_SCOPE_THREAD, 1, 50, {}});
    EXPECT_TRUE(live.liveSamples);
    EXPECT_EQ(live.liveValue, 50);
    ScopeState = 1;
    // Message 10 while ScopeState is 1 clears the view, shows everything and sets ScopeState back
    // to 0.
    EXPECT_TRUE(s.Handle({WM_SCOPE_THREAD, 10, 0, {}}).clearAndShowAll);
    EXPECT_EQ(ScopeState.load(), 0);
    EXPECT_TRUE(s.Handle({WM_SCOPE_THREAD, 34, 0, {}}).stateRed);
}

}  // namespace
}  // namespace orva
