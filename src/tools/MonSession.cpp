// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/MonSession.h"

#include <algorithm>
#include <numeric>

#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "tools/Monthread.h"

namespace orva {

// Keeps references, so the thread and observer must outlive the session.
CMonSession::CMonSession(TMonThread& thread, MonSessionObserver& observer)
    : thread_(thread), observer_(observer) {}

// Sorted and deduplicated, so {5, 2, 5} becomes {2, 5}. build chooses its rows from the kept copy,
// and the thread gets the list as its filter.
void CMonSession::SetItems(std::vector<int> items) {
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    asked_ = items;
    thread_.SetItemFilter(std::move(items));
}

bool CMonSession::Start(std::string& refusal) {
    return thread_.Run(refusal);
}

void CMonSession::RequestStop() {
    if (!thread_.isSuspended()) thread_.SetReqState(MON_THREAD_STOP);
}

// A suspended thread counts as stopped at once, with no wait.
bool CMonSession::StopAndWait() {
    return thread_.isSuspended() || thread_.StopAndWait();
}

bool CMonSession::Running() const {
    return !thread_.isSuspended();
}

// Clearing the device makes the next build rebuild the rows; the asked items and the log stay.
void CMonSession::Forget() {
    built_ = false;
    devType_ = 0;
    devSubType_ = 0;
    itemCount_ = 0;
    items_.clear();
    sweep_.clear();
}

std::string CMonSession::RowName(int item) const {
    return MonItemName(item, devType_, devSubType_);
}

std::string CMonSession::MonitoredName() const {
    DEV_INF d;
    // devType_ packs two 16-bit parts: 0x00020005 gives nDev0 2 and nDev1 5.
    d.nDev0 = static_cast<int16_t>(devType_ >> 16);
    d.nDev1 = static_cast<int16_t>(devType_ & 0xFFFF);
    d.nDev2 = static_cast<int16_t>(devSubType_);
    return ServoTypeName(d);
}

std::string CMonSession::DeviceLine() {
    return CaptionByName("MonState_F", "stMonDev", "The monitored device:") + " " +
           ServoTypeName(CurDevInf.get());
}

std::string CMonSession::NoItemsText() const {
    return "The drive has " + std::to_string(itemCount_) + " items (0.." +
           std::to_string(itemCount_ - 1) + "); none was asked for.";
}

// The item count is taken even when rows are kept. With no items asked, the rows are 0..n-1;
// otherwise they are the asked items below the count, so asked {2, 5, 40} with 32 items gives {2,
// 5}. `exchanged` tells the observer that earlier rows were replaced.
void CMonSession::build(int itemCount) {
    const int32_t type = thread_.nDevType;
    const int sub = thread_.nDevSubType;
    itemCount_ = std::max(0, itemCount);
    // The same device keeps its rows (a stop and run, a re-identification).
    if (built_ && type == devType_ && sub == devSubType_) return;
    const bool exchanged = built_;
    devType_ = type;
    devSubType_ = sub;
    items_.clear();
    if (asked_.empty()) {
        items_.resize(static_cast<size_t>(itemCount_));
        std::iota(items_.begin(), items_.end(), 0);
    } else {
        for (int i : asked_)
            if (i < itemCount_) items_.push_back(i);
    }
    sweep_.assign(items_.size(), std::nullopt);
    built_ = true;
    if (log_.isOpen()) log_.restart(items_, devType_, devSubType_);
    observer_.MonRowsBuilt(exchanged);
}

bool CMonSession::Handle(const WindowMessage& wm) {
    // Other message ids return true untouched; only an unknown monitor kind returns false.
    if (wm.id != WM_MON_THREAD) return true;
    const MonMessage m = DecodeMonMessage(wm);
    switch (m.kind) {
        case kMonValue:
        case kMonError: {
            // Values arriving before the rows exist, or for items outside them, are dropped.
            if (!built_) return true;
            const auto it = std::find(items_.begin(), items_.end(), m.index);
            if (it == items_.end()) return true;
            const size_t k = static_cast<size_t>(it - items_.begin());
            std::optional<int16_t> raw;
            if (m.kind == kMonValue) raw = static_cast<int16_t>(m.value);
            sweep_[k] = raw;
            observer_.MonValue(m.index, raw ? MonValueText(m.index, *raw, devType_) : kMonBlank,
                               raw);
            // A sweep ends when the last row's item arrives. Rows with no value, or with an error,
            // since the previous sweep are passed as empty.
            if (k + 1 == items_.size()) {
                const std::vector<std::optional<int16_t>> done = sweep_;
                sweep_.assign(items_.size(), std::nullopt);
                observer_.MonSweep(done);
            }
            return true;
        }
        case kMonInit:
            // Running is reported even when initialisation failed; code 0 carries the item count
            // in `value`.
            observer_.MonRunning(true, {});
            if (m.code == 0)
                build(m.value);
            else
                observer_.MonInitFailed(wm.text);
            return true;
        case kMonStopped:
            // Discards a partial sweep so the next one starts clean.
            if (built_) sweep_.assign(items_.size(), std::nullopt);
            observer_.MonRunning(false, wm.text);
            return true;
        default:
            DebugLog("Unknown:" + std::to_string(m.kind) + ", Idx=" + std::to_string(m.index) +
                     ", Val=" + std::to_string(m.value));
            return false;
    }
}

bool CMonSession::StartLog(const std::filesystem::path& file, std::string& error) {
    std::string ignored;
    // Any open log is closed first and its error ignored. Columns come from the current rows,
    // which are empty before the first build.
    StopLog(ignored);
    return log_.open(file, items_, devType_, devSubType_, error);
}

bool CMonSession::StopLog(std::string& error) {
    return log_.close(error);
}

void CMonSession::LogRow(double seconds, const std::vector<std::optional<int16_t>>& values) {
    if (!log_.isOpen()) return;
    // values[k] belongs to items_[k]. Empty values are skipped, and one row is flushed per call.
    for (size_t k = 0; k < values.size() && k < items_.size(); ++k)
        if (values[k]) log_.value(seconds, items_[k], *values[k]);
    log_.flushRow();
}

}  // namespace orva
