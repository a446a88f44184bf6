// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CQueue_Short: the fixed-capacity ring of one scope channel. Each slot holds a 16-bit sample,
// a float time entry in ms and a validity byte.
//
// Sharing between the acquisition thread and the GUI thread:
// - Every operation takes the queue's own (re-entrant) mutex for its whole duration, so a
//   block append is one step for a reader: a reader never sees a slot whose sample, time and
//   flag come from different appends, nor `tail` and `data_no` out of step with the slots.
// - The acquisition thread appends first and posts its "new samples" message after the append
//   has returned. The mutex release/acquire orders the append before any later read, so a
//   reader that handles the message sees every sample it announced (and perhaps newer ones).
// - A reader that needs several calls to agree (head, then a run of GetNext) holds the queue
//   as a lock for the sequence: `std::lock_guard hold(queue);`. Appends wait meanwhile; keep
//   such sections short (one redraw), because the writer's stream keeps arriving.
// - `pos` is a single cursor; the GUI thread is the only thread that reads by cursor.
// - SetSize is for times when no capture runs (capacity is fixed while capturing).
//
// Failures inside the queue never reach the caller: an index outside the ring or an
// unallocated queue is written to DebugLog and the operation yields 0 (or does nothing).
#include <cstdint>
#include <memory>
#include <mutex>

namespace orva {

class CQueue_Short {
  public:
    CQueue_Short() = default;
    ~CQueue_Short() = default;
    CQueue_Short(const CQueue_Short&) = delete;
    CQueue_Short& operator=(const CQueue_Short&) = delete;

    // Lockable, so that a reader can hold the queue across several calls.
    void lock() const { m_.lock(); }
    void unlock() const { m_.unlock(); }
    bool try_lock() const { return m_.try_lock(); }

    // Frees the arrays, allocates n slots, clears. On allocation failure: ErrMsg holds the
    // failure text, the queue is left without arrays and false is returned.
    bool SetSize(int n);
    // Indices and counts to 0; slot contents stay.
    void Clear();

    void Put(int16_t v);
    void PutBlock(const int16_t* src, int count);
    void PutBlockTimed(const int16_t* src, const float* times, int count);
    void PutBlockDt(const int16_t* src, int count, float dt);

    int16_t GetNext();
    int16_t GetPrev();
    float GetNextTime();
    bool GetNextWithTime(int16_t& v, float& t);
    bool GetNextValid(int16_t& v, uint8_t& flag);

    // Also leaves `pos` at the head, as every read by position leaves it at its slot.
    int Get_head();
    int16_t GetFromHead(int i);
    int16_t GetFromTail(int i);
    int GetAtValid(int i, int16_t& v, uint8_t& flag);
    int GetLastPos() const;
    int Distance(int a, int b) const;

    float GetTimeDur(int start, int end) const;
    float GetTimeToEnd(int a) const;
    int GetPosByTime(int start, int target, float scale) const;
    int GetPosBackByTime(float span) const;
    float GetLastWindow(float span, int& start, int& end);
    int DistFromTimeH(int p) const;
    int DistToLast(int p) const;

    // Plain reads of the fields (each under the lock).
    int Tail() const;
    int Pos() const;
    int DataNo() const;
    int BufferSize() const;
    bool Allocated() const;
    int Head() const;
    int WinStart() const;
    int WinEnd() const;
    // Slot of the oldest sample (tail - data_no, wrapped), without moving `pos`.
    int OldestSlot() const;
    // Copies up to `count` entries from `slot` on (wrapping) into `values` (and `times` when
    // not null) in one locked step, without moving `pos`; returns the number copied.
    int CopySlots(int slot, int count, int16_t* values, float* times) const;
    // Stored entries of one slot, without moving `pos`; 0 for an index outside the ring.
    int16_t ValueAt(int slot) const;
    float TimeAt(int slot) const;
    uint8_t ValidAt(int slot) const;

  private:
    template <typename CopyRun>
    void putRuns(int count, CopyRun&& copyRun);
    // Throws std::out_of_range for an index outside the allocated ring.
    void check(int slot) const;
    // Logs and answers false for an index outside the ring (the non-throwing operations).
    bool slotOk(int slot, const char* op) const;
    int wrapBack(int i) const { return i < 0 ? i + buffer_size : i; }
    int wrapFwd(int i) const { return i >= buffer_size ? i - buffer_size : i; }
    int lastPosLocked() const;
    int posBackByTimeLocked(float span) const;

    mutable std::recursive_mutex m_;
    int32_t tail = 0;
    int32_t pos = 0;
    int32_t data_no = 0;
    int32_t buffer_size = 0;
    bool allocated = false;
    std::unique_ptr<int16_t[]> value;
    std::unique_ptr<float[]> time;
    std::unique_ptr<uint8_t[]> valid;
    int32_t head = 0;
    int32_t win_start = 0;
    int32_t win_end = 0;
};

}  // namespace orva
