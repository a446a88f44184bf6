// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/DriveOwner.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/State.h"
#include "base/Texts.h"

namespace orva {

namespace {

using A = DriveActivity;

// Undo steps that fail are retried after a pause that starts here and doubles on each failed
// retry, capped at kLongestRetryPause: 1, 2, 4, 8, 16, 30, 30 s.
constexpr auto kFirstRetryPause = std::chrono::seconds(1);
constexpr auto kLongestRetryPause = std::chrono::seconds(30);

// The refusals, by who refuses. Pairs not listed run together (a running scope capture and
// the control panel's cycle that excites it, say).
enum class Text : uint8_t {
    // None is the only value Render turns into an empty string, and callers read an empty refusal
    // as "may run together".
    None,
    ScopeRunning,    // every port user while a capture runs
    AnotherScope,    // a second capture
    PanelOpen,       // tools that poll or write while the panel drives the motor
    PanelOpenScope,  // the scope's own wording of the same
    MonitorRunning,  // the panel while the monitor polls
    DioForcing,      // motion while the DI/O tool forces inputs or outputs
    TuningRunning,   // writes and motion while auto-tuning runs
    ParametersBusy,  // the panel while the parameter thread reads or writes
};

// Both capture kinds count as a scope, so either one refuses the other with AnotherScope.
bool IsScope(A a) {
    return a == A::ScopeCapture || a == A::FftCapture;
}

// These activities refuse nothing but the control panel, through the check after Rule's switch.
bool IsParameterWork(A a) {
    return a == A::ParaRead || a == A::ParaWrite || a == A::ParaCompare || a == A::WizardRead ||
           a == A::WizardWrite;
}

// The held activity decides, so the rules need not be symmetric. With ControlPanel held,
// ScopeCapture is refused but FftCapture, ParaCompare and KeypadTransfer fall to the default and
// run.
Text Rule(A held, A asked) {
    if (IsScope(held)) {
        if (IsScope(asked)) return Text::AnotherScope;
        // The cycle that excites an active-mode capture runs beside it without the port.
        return asked == A::PrCycle ? Text::None : Text::ScopeRunning;
    }
    switch (held) {
        case A::ControlPanel:
            switch (asked) {
                case A::ScopeCapture:
                    return Text::PanelOpenScope;
                case A::Monitor:
                case A::DioPoll:
                case A::DioForce:
                case A::Tuning:
                case A::ParaRead:
                case A::ParaWrite:
                case A::WizardRead:
                case A::WizardWrite:
                case A::AnalogZero:
                    return Text::PanelOpen;
                default:
                    return Text::None;
            }
        case A::Monitor:
            // A running monitor refuses only the control panel.
            return asked == A::ControlPanel ? Text::MonitorRunning : Text::None;
        case A::DioForce:
            return asked == A::ControlPanel || asked == A::Tuning ? Text::DioForcing : Text::None;
        case A::Tuning:
            return asked == A::ControlPanel || asked == A::DioForce || asked == A::ParaWrite ||
                           asked == A::WizardWrite
                       ? Text::TuningRunning
                       : Text::None;
        default:
            break;
    }
    // Reached by held activities without a case above (ParaRead, KeypadTransfer, AlarmReset, ...).
    // For example, with ParaWrite held and ControlPanel asked, this gives ParametersBusy.
    if (IsParameterWork(held) && asked == A::ControlPanel) return Text::ParametersBusy;
    return Text::None;
}

// Each refusal maps to exactly one message.
std::string Render(Text t) {
    switch (t) {
        case Text::None:
            return {};
        case Text::ScopeRunning:
            return SysText(1, "Scope is Running!");
        case Text::AnotherScope:
            return MsgText("ScopeALL_F", 31, "Another Scope is running!");
        case Text::PanelOpen:
            return MsgText("MonState_F", 35,
                           "The Control Panel in Auto Gain Tuning is OPEN! Please close it first!");
        case Text::PanelOpenScope:
            return MsgText("ScopeALL_F", 29,
                           "The Control Panel in Auto Gain Tuning is open, please close it and "
                           "then run Scope!");
        case Text::MonitorRunning:
            return MsgText("Gain_Jog_F", 22, "Status Monitor is running, please close it first!");
        case Text::DioForcing:
            return MsgText("ALL", 1201,
                           "The DI/O Diagnostic is forcing inputs or outputs, please close it "
                           "first!");
        case Text::TuningRunning:
            return MsgText("ALL", 1202, "On-line tuning is running, please wait until it ends!");
        case Text::ParametersBusy:
            return MsgText("ALL", 1203,
                           "Parameters are being read or written, please wait until it ends!");
    }
    return {};
}

}  // namespace

const char* DriveActivityName(DriveActivity a) {
    // The names are in the enum's order, indexed by its underlying value, so Count or any
    // out-of-range value gives "?".
    static constexpr std::array<const char*, kDriveActivityCount> kNames = {
        "ParaRead",   "ParaWrite",   "ParaCompare", "KeypadTransfer", "ScopeCapture", "FftCapture",
        "Monitor",    "DioPoll",     "DioForce",    "ControlPanel",   "PrCycle",      "Tuning",
        "WizardRead", "WizardWrite", "AlarmReset",  "AnalogZero"};
    const auto i = static_cast<size_t>(a);
    return i < kNames.size() ? kNames[i] : "?";
}

std::string DriveRefusal(DriveActivity held, DriveActivity asked) {
    return Render(Rule(held, asked));
}

// A separator goes only between names: {"P3-06", "P4-07"} gives "P3-06, P4-07", and an empty list
// gives "". A leading empty name leaves s empty, so the next name gets no separator.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

std::string NotPutBackText(const std::vector<std::string>& names) {
    return MsgText("ALL", 1206, "Not put back (check the drive):") + " " + JoinNames(names) + "\n" +
           MsgText("ALL", 1207, "They are written back as soon as the drive answers again.");
}

// --- Hold -----------------------------------------------------------------------------------

DriveOwner::Hold::Hold(Hold&& o) noexcept
    : owner_(std::exchange(o.owner_, nullptr)), id_(std::exchange(o.id_, 0)) {}

// The hold this object had is ended first, which runs its undo steps, before it takes the other's.
// Self-assignment does nothing.
DriveOwner::Hold& DriveOwner::Hold::operator=(Hold&& o) noexcept {
    if (this != &o) {
        End();
        owner_ = std::exchange(o.owner_, nullptr);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

// Destruction ends the activity too. A moved-from or refused hold has no owner, so nothing
// happens.
DriveOwner::Hold::~Hold() {
    End();
}

// This can be false while the hold still converts to true, after EndAll has ended the entry behind
// it.
bool DriveOwner::Hold::running() const {
    if (!owner_) return false;
    std::lock_guard lock(owner_->m_);
    return owner_->find(id_) != nullptr;
}

// The old step with this name is erased and the new one appended, so it counts as the newest.
// Undo("A"), Undo("B"), Undo("A") leaves [B, A], and ending runs A first. After the activity has
// ended this does nothing.
void DriveOwner::Hold::Undo(const std::string& name, std::function<bool()> putBack) {
    if (!owner_) return;
    std::lock_guard lock(owner_->m_);
    Entry* e = owner_->find(id_);
    if (!e) return;
    auto it =
        std::find_if(e->undo.begin(), e->undo.end(), [&](const Step& s) { return s.name == name; });
    if (it != e->undo.end()) e->undo.erase(it);
    e->undo.push_back({name, std::move(putBack)});
}

void DriveOwner::Hold::Drop(const std::string& name) {
    if (!owner_) return;
    std::lock_guard lock(owner_->m_);
    if (Entry* e = owner_->find(id_))
        std::erase_if(e->undo, [&](const Step& s) { return s.name == name; });
}

void DriveOwner::Hold::DropAll() {
    if (!owner_) return;
    std::lock_guard lock(owner_->m_);
    if (Entry* e = owner_->find(id_)) e->undo.clear();
}

// Only EndAll ends with stop set, so the hook never runs from End or the destructor. A second call
// replaces the hook.
void DriveOwner::Hold::OnStop(std::function<void()> stop) {
    if (!owner_) return;
    std::lock_guard lock(owner_->m_);
    if (Entry* e = owner_->find(id_)) e->stop = std::move(stop);
}

// owner_ and id_ are cleared before calling end, so a later End or the destructor does nothing. If
// EndAll already ended the entry, end finds none and returns no names.
std::vector<std::string> DriveOwner::Hold::End() {
    if (!owner_) return {};
    DriveOwner* o = std::exchange(owner_, nullptr);
    return o->end(std::exchange(id_, 0), false);
}

// --- Owner ----------------------------------------------------------------------------------

DriveOwner::Entry* DriveOwner::find(uint64_t id) {
    // The returned pointer is valid only while m_ is held and running_ is unchanged.
    auto it =
        std::find_if(running_.begin(), running_.end(), [id](const Entry& e) { return e.id == id; });
    return it == running_.end() ? nullptr : &*it;
}

// A capture flagged by ScopeState is named first, then listed scopes, then the rest, so a
// capture's message wins. The mutex is recursive because Begin calls this while holding it.
std::string DriveOwner::Refusal(DriveActivity a) const {
    // A running capture is named first, whoever started it (the thread's own state counts).
    if (ScopeState.load() == 1)
        if (std::string r = DriveRefusal(A::ScopeCapture, a); !r.empty()) return r;
    std::lock_guard lock(m_);
    for (const bool scopes : {true, false})
        for (const Entry& e : running_) {
            if (IsScope(e.activity) != scopes) continue;
            if (std::string r = DriveRefusal(e.activity, a); !r.empty()) return r;
        }
    return {};
}

// The check and the insertion happen under one lock, so two callers cannot both pass Refusal. Ids
// start at 1, and a refused hold keeps id 0.
DriveOwner::Hold DriveOwner::Begin(DriveActivity a, std::string& refusal) {
    std::lock_guard lock(m_);
    refusal = Refusal(a);
    if (!refusal.empty()) return {};
    const uint64_t id = nextId_++;
    running_.push_back({id, a, {}, {}});
    return Hold(this, id);
}

bool DriveOwner::Running(DriveActivity a) const {
    std::lock_guard lock(m_);
    return std::any_of(running_.begin(), running_.end(),
                       [a](const Entry& e) { return e.activity == a; });
}

// The stop hook runs outside the lock. It may call End on its own hold, which re-enters here with
// stop false and removes the entry; the second lookup then finds nothing and returns. It may also
// wait for another thread that needs m_.
std::vector<std::string> DriveOwner::end(uint64_t id, bool stop) {
    if (stop) {
        // Stopped while still listed: its stop may end the hold itself (then nothing is left
        // to do here) or wait for work that asks the owner.
        std::function<void()> s;
        {
            std::lock_guard lock(m_);
            Entry* e = find(id);
            if (!e) return {};
            s = e->stop;
        }
        if (s) s();
    }
    std::vector<Step> steps;
    {
        // The entry is removed before its steps run, and they run unlocked, so a step may block on
        // the drive or use the owner.
        std::lock_guard lock(m_);
        Entry* e = find(id);
        if (!e) return {};
        steps = std::move(e->undo);
        std::erase_if(running_, [id](const Entry& x) { return x.id == id; });
    }
    return runSteps(std::move(steps));
}

// Reverse iteration runs the newest first. A step with no function counts as failed. For [A, B, C]
// with B failing: C, then B (kept), then A, giving failed {B}.
std::vector<std::string> DriveOwner::runSteps(std::vector<Step> steps) {
    std::vector<std::string> failed;
    std::vector<Step> left;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->run && it->run()) continue;
        failed.push_back(it->name);
        left.push_back(std::move(*it));
    }
    if (!left.empty()) {
        std::lock_guard lock(m_);
        // Kept in the order they were made, so that a retry puts them back newest first too.
        std::reverse(left.begin(), left.end());
        for (Step& s : left) pending_.push_back(std::move(s));
        // The pause starts only if none is running, so a new failure does not push back a retry
        // already scheduled.
        if (retryPause_ == Clock::duration{}) {
            retryPause_ = kFirstRetryPause;
            nextRetry_ = now() + retryPause_;
        }
    }
    return failed;
}

std::vector<std::string> DriveOwner::Pending() const {
    std::lock_guard lock(m_);
    std::vector<std::string> names;
    for (const Step& s : pending_) names.push_back(s.name);
    return names;
}

// The whole list is taken and the pause cleared, so runSteps restarts it at 1 s if anything still
// fails. Steps queued by other threads meanwhile land after the re-failed ones.
std::vector<std::string> DriveOwner::RetryPending() {
    std::vector<Step> steps;
    {
        std::lock_guard lock(m_);
        steps.swap(pending_);
        retryPause_ = {};
    }
    runSteps(std::move(steps));
    return Pending();
}

// Returns false with report untouched when nothing is pending or the retry is not yet due. The
// pause is saved before RetryPending clears it.
bool DriveOwner::RetryPendingIfDue(bool force, std::string& report) {
    std::vector<std::string> before;
    Clock::duration pause{};
    {
        std::lock_guard lock(m_);
        if (pending_.empty()) return false;
        if (!force && now() < nextRetry_) return false;
        for (const Step& s : pending_) before.push_back(s.name);
        pause = retryPause_;
    }
    const std::vector<std::string> left = RetryPending();
    if (left.empty()) {
        report = MsgText("ALL", 1204, "Put back:") + " " + JoinNames(before);
        return true;
    }
    std::lock_guard lock(m_);
    // The 1 s pause that runSteps just set is overwritten from the saved one: 4 s becomes 8 s, and
    // 20 s becomes 40 s, capped to 30 s.
    retryPause_ = std::min<Clock::duration>(std::max<Clock::duration>(pause * 2, kFirstRetryPause),
                                            kLongestRetryPause);
    nextRetry_ = now() + retryPause_;
    report = MsgText("ALL", 1205, "Not put back yet:") + " " + JoinNames(left);
    return false;
}

// Begin appends, so back() is the newest activity. The lock is dropped between iterations so stop
// hooks and steps may use the owner. Activities begun by a hook meanwhile are ended as well. The
// per-entry failures are dropped in favour of the whole pending list.
std::vector<std::string> DriveOwner::EndAll() {
    for (;;) {
        uint64_t id = 0;
        {
            std::lock_guard lock(m_);
            if (running_.empty()) break;
            id = running_.back().id;
        }
        end(id, true);
    }
    return Pending();
}

// No step or stop hook runs. Existing holds keep their owner but find no entry, so their End does
// nothing. nextId_ keeps counting.
void DriveOwner::Reset() {
    std::lock_guard lock(m_);
    running_.clear();
    pending_.clear();
    retryPause_ = {};
    nextRetry_ = {};
}

DriveOwner& TheDriveOwner() {
    // A function-local static is built on the first call, and C++ makes that initialization
    // thread-safe.
    static DriveOwner owner;
    return owner;
}

}  // namespace orva
