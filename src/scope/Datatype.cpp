// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/Datatype.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "base/State.h"
#include "base/Texts.h"

namespace orva {

using Lock = std::lock_guard<std::recursive_mutex>;

// Used only by the time-walking methods, which catch the exception, log it and return their
// fallback.
void CQueue_Short::check(int slot) const {
    if (!allocated || slot < 0 || slot >= buffer_size)
        throw std::out_of_range("slot " + std::to_string(slot) + " outside the queue of " +
                                std::to_string(buffer_size));
}

// Reports the size as 0 while unallocated, so the log does not show a stale buffer_size.
bool CQueue_Short::slotOk(int slot, const char* op) const {
    if (allocated && slot >= 0 && slot < buffer_size) return true;
    DebugLog(std::string("CQueue_Short::") + op + "() Error: slot " + std::to_string(slot) +
             " outside the queue of " + std::to_string(allocated ? buffer_size : 0));
    return false;
}

// Everything is released and zeroed before allocating, so a failed call leaves an empty,
// unallocated queue rather than the previous one. std::make_unique<T[]> value-initialises, so a
// new ring starts with zero samples, times and flags.
bool CQueue_Short::SetSize(int n) {
    Lock lock(m_);
    value.reset();
    time.reset();
    valid.reset();
    allocated = false;
    buffer_size = 0;
    Clear();
    if (n <= 0) {
        ErrMsg = "Queue size " + std::to_string(n) + " is not a positive number of samples";
        return false;
    }
    try {
        value = std::make_unique<int16_t[]>(static_cast<size_t>(n));
        time = std::make_unique<float[]>(static_cast<size_t>(n));
        valid = std::make_unique<uint8_t[]>(static_cast<size_t>(n));
    } catch (const std::exception& e) {
        value.reset();
        time.reset();
        valid.reset();
        ErrMsg = e.what();
        return false;
    }
    // Size and flag are set only after all three arrays exist, so slotOk never admits a slot of a
    // half-built queue.
    buffer_size = n;
    allocated = true;
    return true;
}

// Also resets pos, head and the window, so every cursor restarts at slot 0.
void CQueue_Short::Clear() {
    Lock lock(m_);
    data_no = tail = pos = head = win_start = win_end = 0;
}

// Copies `count` entries in at most two runs (to the end of the arrays, then from slot 0);
// copyRun(slot, srcOffset, n) copies one run.
template <typename CopyRun>
void CQueue_Short::putRuns(int count, CopyRun&& copyRun) {
    if (count <= 0) return;
    if (!allocated) {
        DebugLog("CQueue_Short::PutBlock() Error: queue not allocated");
        return;
    }
    // More than a full ring: only the newest buffer_size entries survive, so skip the rest
    // (same final contents as copying them all, without a third run).
    int skip = 0;
    // Computed before count is capped, so data_no still counts every entry offered and then
    // saturates at the capacity.
    int64_t total = static_cast<int64_t>(data_no) + count;
    // Example with buffer_size 8, tail 3 and count 20: skip = 12, tail = 15 % 8 = 7, count = 8.
    // The runs are slot 7 from src[12] (1 entry), then slots 0..6 from src[13..19]. The final tail
    // is 7, the same as (3 + 20) % 8.
    if (count > buffer_size) {
        skip = count - buffer_size;
        tail = static_cast<int32_t>((tail + static_cast<int64_t>(skip)) % buffer_size);
        count = buffer_size;
    }
    int done = 0;
    while (count > 0) {
        // A run never crosses the end of the arrays, so each memcpy stays in bounds, and at most
        // two runs are needed.
        const int n = std::min(count, buffer_size - tail);
        copyRun(tail, skip + done, n);
        tail += n;
        if (tail >= buffer_size) tail = 0;
        count -= n;
        done += n;
    }
    data_no = static_cast<int32_t>(std::min<int64_t>(total, buffer_size));
}

// Writes only the sample; the time and validity entries of that slot keep whatever they held.
void CQueue_Short::Put(int16_t v) {
    Lock lock(m_);
    if (!allocated) {
        DebugLog("CQueue_Short::Put() Error: queue not allocated");
        return;
    }
    value[tail] = v;
    if (++tail >= buffer_size) tail = 0;
    if (data_no < buffer_size) ++data_no;
}

void CQueue_Short::PutBlock(const int16_t* src, int count) {
    Lock lock(m_);
    putRuns(count, [&](int slot, int from, int n) {
        std::memcpy(&value[slot], src + from, sizeof(int16_t) * n);
    });
}

void CQueue_Short::PutBlockTimed(const int16_t* src, const float* times, int count) {
    Lock lock(m_);
    putRuns(count, [&](int slot, int from, int n) {
        std::memcpy(&value[slot], src + from, sizeof(int16_t) * n);
        std::memcpy(&time[slot], times + from, sizeof(float) * n);
    });
}

void CQueue_Short::PutBlockDt(const int16_t* src, int count, float dt) {
    Lock lock(m_);
    putRuns(count, [&](int slot, int from, int n) {
        std::memcpy(&value[slot], src + from, sizeof(int16_t) * n);
        std::fill_n(&time[slot], n, dt);
    });
}

// `pos` is not bounded by data_no, so reading past the newest sample continues into older slot
// contents around the ring.
int16_t CQueue_Short::GetNext() {
    Lock lock(m_);
    if (!slotOk(pos, "GetNext")) return 0;
    const int16_t v = value[pos];
    pos = wrapFwd(pos + 1);
    return v;
}

// Reads first, then steps back, so a run of GetPrev walks from the cursor toward older samples.
int16_t CQueue_Short::GetPrev() {
    Lock lock(m_);
    if (!slotOk(pos, "GetPrev")) return 0;
    const int16_t v = value[pos];
    pos = wrapBack(pos - 1);
    return v;
}

float CQueue_Short::GetNextTime() {
    Lock lock(m_);
    if (!slotOk(pos, "GetNextTime")) return 0;
    const float t = time[pos];
    pos = wrapFwd(pos + 1);
    return t;
}

// The out-of-ring case yields zeros and still returns true.
bool CQueue_Short::GetNextWithTime(int16_t& v, float& t) {
    Lock lock(m_);
    if (!slotOk(pos, "GetNextWithTime")) {
        v = 0;
        t = 0;
        return true;
    }
    v = value[pos];
    t = time[pos];
    pos = wrapFwd(pos + 1);
    return true;
}

bool CQueue_Short::GetNextValid(int16_t& v, uint8_t& flag) {
    Lock lock(m_);
    if (!slotOk(pos, "GetNextValid")) {
        v = 0;
        flag = 0;
        return true;
    }
    v = value[pos];
    flag = valid[pos];
    pos = wrapFwd(pos + 1);
    return true;
}

// Example: buffer_size 8, tail 2, data_no 5 gives 2 − 5 = −3, wrapped to 5. On a full ring the
// head equals tail.
int CQueue_Short::Get_head() {
    Lock lock(m_);
    head = wrapBack(tail - data_no);
    pos = head;  // a run of GetNext then reads from the oldest sample
    return head;
}

// `i` counts from the oldest sample, and only one wrap is applied, so i must stay below
// buffer_size. With head 5 and i 4, 9 − 8 gives slot 1.
int16_t CQueue_Short::GetFromHead(int i) {
    Lock lock(m_);
    pos = Get_head() + i;
    if (pos >= buffer_size) pos -= buffer_size;
    if (!slotOk(pos, "GetFromHead")) return 0;
    return value[pos];
}

// i = 0 is the newest sample. With tail 2, i = 0 reads slot 1 and i = 3 reads −2 + 8 = 6.
int16_t CQueue_Short::GetFromTail(int i) {
    Lock lock(m_);
    pos = wrapBack(tail - i - 1);
    if (!slotOk(pos, "GetFromTail")) return 0;
    return value[pos];
}

// A sample whose flag is 0 is reported as value 0, whatever the slot stores.
int CQueue_Short::GetAtValid(int i, int16_t& v, uint8_t& flag) {
    Lock lock(m_);
    pos = Get_head() + i;
    if (pos >= buffer_size) pos -= buffer_size;
    if (!slotOk(pos, "GetAtValid")) {
        v = 0;
        flag = 0;
        return 1;
    }
    flag = valid[pos];
    v = flag == 0 ? int16_t{0} : value[pos];
    return 1;
}

// On an empty queue there is no newest slot, so tail itself is returned.
int CQueue_Short::lastPosLocked() const {
    return data_no == 0 ? tail : wrapBack(tail - 1);
}

int CQueue_Short::GetLastPos() const {
    Lock lock(m_);
    return lastPosLocked();
}

// Forward distance from a to b around the ring. Example with size 8: a = 6, b = 1 gives −5 + 8 =
// 3, and a == b gives 0.
int CQueue_Short::Distance(int a, int b) const {
    Lock lock(m_);
    const int d = b - a;
    return d < 0 ? d + buffer_size : d;
}

// Sums the times of slots start up to, but not including, end, walking forward with wrap. start ==
// end yields 0, not a whole ring.
float CQueue_Short::GetTimeDur(int start, int end) const {
    Lock lock(m_);
    try {
        int n = end - start;
        if (n < 0) n += buffer_size;
        float sum = 0;
        int slot = start;
        for (int k = 0; k < n; ++k) {
            check(slot);
            sum += time[slot];
            slot = wrapFwd(slot + 1);
        }
        return sum;
    } catch (const std::exception& e) {
        DebugLog(std::string("CQueue_Short::GetTimeDur() Error:") + e.what());
        return 0;
    }
}

// Because end is excluded, the newest sample's own time entry is not part of the sum.
float CQueue_Short::GetTimeToEnd(int a) const {
    Lock lock(m_);
    return GetTimeDur(a, lastPosLocked());
}

// Returns the first slot where the truncated running sum times scale exceeds target, else the
// newest slot. With times of 2.5, scale 1 and target 5, the sums 2.5 → 2 and 5.0 → 5 do not exceed
// it, but 7.5 → 7 does, giving start + 2.
int CQueue_Short::GetPosByTime(int start, int target, float scale) const {
    Lock lock(m_);
    try {
        const int last = lastPosLocked();
        int steps = last - start;
        if (steps < 0) steps += buffer_size;
        float sum = 0;
        int slot = start;
        for (int k = 0; k < steps; ++k) {
            check(slot);
            sum += time[slot];
            if (static_cast<float>(static_cast<int>(sum)) * scale > static_cast<float>(target))
                return slot;
            slot = wrapFwd(slot + 1);
        }
        return last;
    } catch (const std::exception& e) {
        DebugLog(std::string("CQueue_Short::GetPosByTime() Error:") + e.what());
        return start;
    }
}

// Starts at the second-newest slot and sums backward until the sum exceeds span or data_no − 1
// slots are summed. With times of 1, span 2.5 and data_no 10, the sums 1, 2, 3 stop at tail − 4.
// With fewer than two samples it returns tail − 1 unwrapped.
int CQueue_Short::posBackByTimeLocked(float span) const {
    if (data_no < 2) return tail - 1;
    int slot = wrapBack(tail - 2);
    if (!slotOk(slot, "GetPosBackByTime")) return slot;
    float sum = time[slot];
    for (int count = 2; count < data_no && !(sum > span); ++count) {
        slot = wrapBack(slot - 1);
        if (!slotOk(slot, "GetPosBackByTime")) return slot;
        sum += time[slot];
    }
    return slot;
}

int CQueue_Short::GetPosBackByTime(float span) const {
    Lock lock(m_);
    return posBackByTimeLocked(span);
}

// On an empty queue the out-parameters are left untouched and only the stored window is reset.
float CQueue_Short::GetLastWindow(float span, int& start, int& end) {
    Lock lock(m_);
    if (data_no == 0) {
        win_start = win_end = tail;
        return 0;
    }
    try {
        end = lastPosLocked();
        win_end = win_start = end;
        start = end;
        float sum = 0;
        if (data_no > 1) {
            start = wrapBack(end - 1);
            check(start);
            sum = time[start];
            // The loop continues while the sum is still within span, so the window ends up just
            // longer than span, or holds at most data_no − 1 time entries.
            for (int count = 2; count < data_no && span >= sum; ++count) {
                start = wrapBack(start - 1);
                check(start);
                sum += time[start];
            }
        }
        win_start = start;
        return sum;
    } catch (const std::exception&) {
        DebugLog("CQueue_Short() Error!");
        return 0;
    }
}

// Measures from the slot about 20000 ms back. Before the ring has filled, slots have not wrapped
// and a plain absolute difference is used; once full, the forward ring distance is used.
int CQueue_Short::DistFromTimeH(int p) const {
    Lock lock(m_);
    const int h = posBackByTimeLocked(20000);
    if (data_no < buffer_size) {
        if (p < h) DebugLog("NowPos" + std::to_string(p) + " < TimeH" + std::to_string(h));
        return std::abs(p - h);
    }
    const int d = p - h;
    return d < 0 ? d + buffer_size : d;
}

// Uses the same two regimes as DistFromTimeH, measured from p forward to the newest slot.
int CQueue_Short::DistToLast(int p) const {
    Lock lock(m_);
    const int l = lastPosLocked();
    if (data_no < buffer_size) {
        if (l < p) DebugLog("LasO" + std::to_string(l) + " < iNowPos" + std::to_string(p));
        return std::abs(l - p);
    }
    const int d = l - p;
    return d < 0 ? d + buffer_size : d;
}

int CQueue_Short::Tail() const {
    Lock lock(m_);
    return tail;
}
int CQueue_Short::Pos() const {
    Lock lock(m_);
    return pos;
}
int CQueue_Short::DataNo() const {
    Lock lock(m_);
    return data_no;
}
int CQueue_Short::BufferSize() const {
    Lock lock(m_);
    return buffer_size;
}
bool CQueue_Short::Allocated() const {
    Lock lock(m_);
    return allocated;
}
// Answers 0 for an unallocated queue, where wrapBack would have no size to wrap by.
int CQueue_Short::OldestSlot() const {
    Lock lock(m_);
    return buffer_size > 0 ? wrapBack(tail - data_no) : 0;
}

// Copies slot contents regardless of data_no, at most one whole ring. Example with size 8, slot 6,
// count 5: a run of 2 (slots 6–7), then 3 (slots 0–2), returning 5.
int CQueue_Short::CopySlots(int slot, int count, int16_t* values, float* times) const {
    Lock lock(m_);
    if (!allocated || slot < 0 || slot >= buffer_size || count <= 0) return 0;
    count = std::min(count, buffer_size);
    int done = 0;
    while (done < count) {
        const int run = std::min(count - done, buffer_size - slot);
        std::memcpy(values + done, value.get() + slot, sizeof(int16_t) * static_cast<size_t>(run));
        if (times)
            std::memcpy(times + done, time.get() + slot, sizeof(float) * static_cast<size_t>(run));
        done += run;
        slot = 0;
    }
    return done;
}

int CQueue_Short::Head() const {
    Lock lock(m_);
    return head;
}
int CQueue_Short::WinStart() const {
    Lock lock(m_);
    return win_start;
}
int CQueue_Short::WinEnd() const {
    Lock lock(m_);
    return win_end;
}

// The three slot readers log and return 0 for an index outside the ring, rather than throwing.
int16_t CQueue_Short::ValueAt(int slot) const {
    Lock lock(m_);
    return slotOk(slot, "ValueAt") ? value[slot] : int16_t{0};
}
float CQueue_Short::TimeAt(int slot) const {
    Lock lock(m_);
    return slotOk(slot, "TimeAt") ? time[slot] : 0.0f;
}
uint8_t CQueue_Short::ValidAt(int slot) const {
    Lock lock(m_);
    return slotOk(slot, "ValidAt") ? valid[slot] : uint8_t{0};
}

}  // namespace orva
