// The sample ring of one scope channel: appends, reads, time queries, and sharing between
// the appending acquisition thread and the reading GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "base/MessageTarget.h"
#include "base/State.h"
#include "base/Texts.h"
#include "scope/Datatype.h"
#include "support/TempHome.h"

namespace orva {
namespace {

std::vector<int16_t> Ramp(int from, int count) {
    std::vector<int16_t> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), static_cast<int16_t>(from));
    return v;
}

// Captures DebugLog lines for one test.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        SetDebugSink([this](const std::string& s) { lines.push_back(s); });
    }
    ~LogCapture() { SetDebugSink(nullptr); }
};

// A queue of 8 slots whose slot k holds sample 100 + k and time entry k + 1 (after a full
// block of 8, so tail = 0 and the oldest sample is in slot 0).
void FillTimed8(CQueue_Short& q) {
    ASSERT_TRUE(q.SetSize(8));
    const auto v = Ramp(100, 8);
    std::vector<float> t{1, 2, 3, 4, 5, 6, 7, 8};
    q.PutBlockTimed(v.data(), t.data(), 8);
}

TEST(QueueShort, ExactFillThenOneMoreOverwritesSlotZero) {
    CQueue_Short q;
    ASSERT_TRUE(q.SetSize(8));
    const auto v = Ramp(1, 8);
    q.PutBlock(v.data(), 8);
    EXPECT_EQ(q.Tail(), 0);
    EXPECT_EQ(q.DataNo(), 8);
    EXPECT_EQ(q.GetFromHead(0), 1);
    EXPECT_EQ(q.GetFromTail(0), 8);

    q.Put(99);
    EXPECT_EQ(q.ValueAt(0), 99);
    EXPECT_EQ(q.Tail(), 1);
    EXPECT_EQ(q.DataNo(), 8);
    EXPECT_EQ(q.GetFromHead(0), 2);  // the oldest is now the old second sample
    EXPECT_EQ(q.Pos(), 1);
    EXPECT_EQ(q.GetFromTail(0), 99);
    EXPECT_EQ(q.Pos(), 0);
}

TEST(QueueShort, BlocksSplitAtTheEndAndKeepTheNewest) {
    struct Case {
        int first;   // samples appended first
        int second;  // then one block of this many
        int tail;
        int dataNo;
        int oldest;  // value read by GetFromHead(0)
    };
    // Samples are numbered 1, 2, ... across both appends.
    const Case cases[] = {
        {5, 6,  3, 8, 4 }, // 3 slots up to the end, the remaining 3 from slot 0
        {0, 3,  3, 3, 1 }, // fits without wrap
        {6, 2,  0, 8, 1 }, // ends exactly at the end
        {3, 20, 7, 8, 16}, // longer than the ring: only the newest 8 survive
        {0, 0,  0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
        CQueue_Short q;
        ASSERT_TRUE(q.SetSize(8));
        const auto a = Ramp(1, c.first);
        const auto b = Ramp(1 + c.first, c.second);
        std::vector<float> t(b.begin(), b.end());
        q.PutBlockDt(a.data(), c.first, 0.5f);
        q.PutBlockTimed(b.data(), t.data(), c.second);
        EXPECT_EQ(q.Tail(), c.tail);
        EXPECT_EQ(q.DataNo(), c.dataNo);
        if (c.dataNo == 0) continue;
        EXPECT_EQ(q.GetFromHead(0), c.oldest);
        EXPECT_EQ(q.GetFromTail(0), c.first + c.second);
        // Every held sample in order, with its own time entry.
        for (int i = 0; i < c.dataNo; ++i) {
            const int16_t v = q.GetFromHead(i);
            EXPECT_EQ(v, c.oldest + i);
            EXPECT_FLOAT_EQ(q.TimeAt(q.Pos()), v > c.first ? float(v) : 0.5f);
        }
    }
}

TEST(QueueShort, CursorReadsWrapBothWays) {
    CQueue_Short q;
    FillTimed8(q);
    // GetPrev at 0 returns slot 0 and leaves pos at the last slot.
    EXPECT_EQ(q.GetFromHead(0), 100);
    EXPECT_EQ(q.Pos(), 0);
    EXPECT_EQ(q.GetPrev(), 100);
    EXPECT_EQ(q.Pos(), 7);
    EXPECT_EQ(q.GetNext(), 107);
    EXPECT_EQ(q.Pos(), 0);
    EXPECT_FLOAT_EQ(q.GetNextTime(), 1.0f);
    int16_t v = 0;
    float t = 0;
    EXPECT_TRUE(q.GetNextWithTime(v, t));
    EXPECT_EQ(v, 101);
    EXPECT_FLOAT_EQ(t, 2.0f);
    uint8_t flag = 9;
    EXPECT_TRUE(q.GetNextValid(v, flag));
    EXPECT_EQ(v, 102);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(q.Pos(), 3);
}

TEST(QueueShort, PositionsOfHeadTailAndLast) {
    CQueue_Short q;
    ASSERT_TRUE(q.SetSize(8));
    EXPECT_EQ(q.GetLastPos(), 0);  // empty: tail itself
    const auto v = Ramp(1, 11);
    q.PutBlock(v.data(), 11);  // tail 3, oldest in slot 3
    EXPECT_EQ(q.Get_head(), 3);
    EXPECT_EQ(q.Head(), 3);
    EXPECT_EQ(q.Pos(), 3);
    EXPECT_EQ(q.GetNext(), 4);  // a run of GetNext after Get_head starts at the oldest
    EXPECT_EQ(q.GetLastPos(), 2);
    EXPECT_EQ(q.GetFromHead(5), 9);  // slot 8 wraps to 0
    EXPECT_EQ(q.Pos(), 0);
    EXPECT_EQ(q.GetFromTail(3), 8);  // slot 2 - 3 wraps to 7
    EXPECT_EQ(q.Pos(), 7);
    EXPECT_EQ(q.Distance(6, 2), 4);
    EXPECT_EQ(q.Distance(2, 6), 4);
    EXPECT_EQ(q.Distance(3, 3), 0);
}

TEST(QueueShort, InvalidSlotReadsAsZeroWhateverIsStored) {
    CQueue_Short q;
    ASSERT_TRUE(q.SetSize(4));
    const auto v = Ramp(7, 4);
    q.PutBlock(v.data(), 4);
    int16_t value = -1;
    uint8_t flag = 1;
    EXPECT_EQ(q.GetAtValid(2, value, flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(q.ValueAt(2), 9);
    EXPECT_EQ(q.Pos(), 2);
}

TEST(QueueShort, TimeDurationsSumForwardWithWrap) {
    CQueue_Short q;
    FillTimed8(q);  // slot k has time k + 1, total 36
    struct Case {
        int start, end;
        float sum;
    };
    const Case cases[] = {
        {3, 3, 0        }, // a slot to itself
        {0, 7, 28       }, // 1 + ... + 7
        {5, 4, 36 - 5   }, // s to s - 1: all slots but slot 4
        {0, 7, 28       },
        {6, 1, 7 + 8 + 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(q.GetTimeDur(c.start, c.end), c.sum) << c.start << "->" << c.end;
    EXPECT_FLOAT_EQ(q.GetTimeToEnd(5), 6 + 7);  // slots 5 and 6; the newest (7) excluded
}

TEST(QueueShort, PositionByTimeWalksTowardTheNewest) {
    CQueue_Short q;
    FillTimed8(q);
    // Running sums from slot 2: 3, 7, 12, 18, 25 (slot 6).
    struct Case {
        int start, target;
        float scale;
        int slot;
    };
    const Case cases[] = {
        {2, 2,    1.0f, 2}, // below the first slot's time: start itself
        {2, 6,    1.0f, 3}, // 7 > 6
        {2, 12,   1.0f, 5}, // 12 does not exceed 12; 18 does
        {2, 24,   0.5f, 7}, // 25 * 0.5 = 12.5 never exceeds 24: the newest
        {2, 1000, 1.0f, 7}, // never: the newest
    };
    for (const Case& c : cases)
        EXPECT_EQ(q.GetPosByTime(c.start, c.target, c.scale), c.slot) << c.target;

    // The sum is truncated before scaling: 1.9 counts as 1.
    CQueue_Short r;
    ASSERT_TRUE(r.SetSize(4));
    const auto v = Ramp(0, 4);
    r.PutBlockDt(v.data(), 4, 1.9f);
    EXPECT_EQ(r.GetPosByTime(0, 1, 1.0f), 1);  // 1 (from 1.9) does not exceed 1; 3 (3.8) does
}

TEST(QueueShort, BackwardTimeQueriesAndTheLastWindow) {
    CQueue_Short empty;
    ASSERT_TRUE(empty.SetSize(8));
    EXPECT_EQ(empty.GetPosBackByTime(100), -1);
    int s = -5, e = -5;
    EXPECT_FLOAT_EQ(empty.GetLastWindow(100, s, e), 0);
    EXPECT_EQ(s, -5);  // untouched
    EXPECT_EQ(empty.WinStart(), 0);

    CQueue_Short one;
    ASSERT_TRUE(one.SetSize(8));
    one.Put(5);
    one.Put(6);
    one.Put(7);
    one.Clear();  // indices back to 0, contents stay
    one.Put(42);
    EXPECT_EQ(one.GetPosBackByTime(100), 0);  // fewer than 2 samples: tail - 1
    EXPECT_FLOAT_EQ(one.GetLastWindow(100, s, e), 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(one.WinStart(), 0);
    EXPECT_EQ(one.WinEnd(), 0);

    CQueue_Short q;
    FillTimed8(q);  // newest slot 7; walking back from slot 6: 7, 13, 18, 22, ...
    EXPECT_EQ(q.GetPosBackByTime(12), 5);            // 13 > 12 stops at slot 5
    EXPECT_EQ(q.GetPosBackByTime(6.5), 6);           // 7 > 6.5 at once
    EXPECT_EQ(q.GetPosBackByTime(1000), 0);          // stops when all data_no slots are visited
    EXPECT_FLOAT_EQ(q.GetLastWindow(13, s, e), 18);  // 13 >= 13 takes one more slot
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 7);
    EXPECT_EQ(q.WinStart(), 4);
    EXPECT_EQ(q.WinEnd(), 7);
    EXPECT_FLOAT_EQ(q.GetLastWindow(1000, s, e), 7 + 6 + 5 + 4 + 3 + 2 + 1);
    EXPECT_EQ(s, 0);
}

TEST(QueueShort, DistancesBeforeAndAfterTheRingFills) {
    test::TempHome home;
    LogCapture log;
    CQueue_Short q;
    ASSERT_TRUE(q.SetSize(8));
    const auto v = Ramp(0, 5);
    q.PutBlockDt(v.data(), 5, 8000.0f);  // back from slot 3: 8, 16, then 24 s > 20 s at slot 1
    EXPECT_EQ(q.GetPosBackByTime(20000), 1);
    EXPECT_EQ(q.DistFromTimeH(3), 2);
    EXPECT_EQ(q.DistFromTimeH(0), 1);
    EXPECT_EQ(q.DistToLast(1), 3);
    EXPECT_EQ(q.DistToLast(6), 2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"NowPos0 < TimeH1", "LasO4 < iNowPos6"}));

    q.PutBlockDt(v.data(), 5, 8000.0f);  // full: tail 2, newest slot 1, 20 s back = slot 6
    log.lines.clear();
    EXPECT_EQ(q.DistFromTimeH(0), 2);  // 0 - 6 + 8
    EXPECT_EQ(q.DistToLast(3), 6);     // 1 - 3 + 8
    EXPECT_TRUE(log.lines.empty());
}

TEST(QueueShort, FailuresStayInsideAndGoToTheLog) {
    test::TempHome home;
    LogCapture log;
    CQueue_Short q;
    EXPECT_FALSE(q.Allocated());
    q.Put(1);  // no arrays yet: dropped, logged
    q.PutBlock(Ramp(0, 3).data(), 3);
    EXPECT_EQ(q.DataNo(), 0);
    EXPECT_EQ(q.GetNext(), 0);
    ASSERT_GE(log.lines.size(), 3u);

    FillTimed8(q);
    log.lines.clear();
    EXPECT_FLOAT_EQ(q.GetTimeDur(9, 3), 0);  // a slot outside the ring
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("CQueue_Short::GetTimeDur() Error:", 0), 0u);
    EXPECT_EQ(q.GetPosByTime(-3, 5, 1.0f), -3);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].rfind("CQueue_Short::GetPosByTime() Error:", 0), 0u);

    ErrMsg.clear();
    EXPECT_FALSE(q.SetSize(0));
    EXPECT_FALSE(ErrMsg.get().empty());
    EXPECT_FALSE(q.Allocated());
    EXPECT_EQ(q.BufferSize(), 0);
    EXPECT_TRUE(q.SetSize(3));
    EXPECT_EQ(q.DataNo(), 0);
}

// One writer appends blocks of every size, wrapping the ring over and over, and posts the
// running total after each append as the acquisition thread does. The reader handles each
// message under the queue's lock and checks that it sees every announced sample (the newest
// is at least the announced total) and no torn slot: slot contents are (i mod 30000, time i)
// pairs, consecutive from the oldest to the newest.
TEST(QueueShortThreads, ReadersSeeEveryAnnouncedSampleAndNoTornSlot) {
    constexpr int kCapacity = 1000;
    constexpr int kTotal = 200000;
    CQueue_Short q;
    ASSERT_TRUE(q.SetSize(kCapacity));
    MessageQueue messages;
    std::atomic<bool> writerDone{false};

    std::thread writer([&] {
        std::vector<int16_t> v;
        std::vector<float> t;
        int next = 0, size = 1;
        while (next < kTotal) {
            const int n = std::min(size, kTotal - next);
            v.resize(static_cast<size_t>(n));
            t.resize(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                v[k] = static_cast<int16_t>((next + k) % 30000);
                t[k] = static_cast<float>(next + k);
            }
            if (size % 3 == 0) {
                q.PutBlockTimed(v.data(), t.data(), n);
            } else {
                for (int k = 0; k < n; ++k) {
                    // Put writes no time entry; the pair is then written as one timed block.
                    q.PutBlockTimed(&v[k], &t[k], 1);
                }
            }
            next += n;
            messages.target()->post(WM_SCOPE_THREAD, 1, next);
            size = size % 1500 + 37;  // 1 .. 1500, crossing the ring size
        }
        writerDone = true;
    });

    int64_t lastAnnounced = 0;
    int failures = 0;
    while (lastAnnounced < kTotal && failures == 0) {
        auto msg = messages.take(std::chrono::seconds(30));
        ASSERT_TRUE(msg.has_value()) << "writer stalled";
        lastAnnounced = msg->lParam;
        std::lock_guard hold(q);
        const int n = q.DataNo();
        const int newest = q.GetLastPos();
        const float newestTime = q.TimeAt(newest);
        if (newestTime < static_cast<float>(lastAnnounced - 1)) ++failures;
        if (n != std::min<int64_t>(kCapacity, static_cast<int64_t>(newestTime) + 1)) ++failures;
        float prev = -1;
        for (int i = 0; i < n; ++i) {
            const int16_t v = q.GetFromHead(i);
            const float t = q.TimeAt(q.Pos());
            if (v != static_cast<int>(t) % 30000) ++failures;
            if (i > 0 && t != prev + 1) ++failures;
            prev = t;
        }
    }
    writer.join();
    EXPECT_TRUE(writerDone);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(lastAnnounced, kTotal);
}

}  // namespace
}  // namespace orva
