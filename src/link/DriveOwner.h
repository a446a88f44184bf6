// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who holds the drive, and how everything it changed on the way is put back.
//
// Every piece of work that talks to the drive (a window's or a command's) begins its activity
// here and ends it when done. Begin refuses while a running activity rules it out, with the
// text the user is shown; the rules are one table (DriveRefusal). While it runs, an activity
// registers an undo step for each change it makes to the drive that is not the user's goal
// (forced inputs and outputs, servo on for a jog, the control panel's saved parameters, the
// tuning mode). Ending the activity runs them, newest first, whatever the way out: the
// holder's End, its destruction, or EndAll (a signal, the program closing). A step that fails
// (the line is down) stays pending; RetryPending tries it again, and the user is told what is
// left.
//
// No Qt: the windows and orva-cli share the one owner of the process. Thread-safe; steps and
// stop hooks run on the caller's thread, outside the owner's lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orva {

enum class DriveActivity : uint8_t {
    ParaRead,        // read every parameter (list editor, orva-cli params read)
    ParaWrite,       // write parameters (list editor, orva-cli params write)
    ParaCompare,     // compare the working set with the drive
    KeypadTransfer,  // copy keypad list, read, write, rename, delete
    ScopeCapture,    // the data scope's capture, every type
    FftCapture,      // the FFT analysis window's own capture
    Monitor,         // the status monitor's polling
    DioPoll,         // the DI/O diagnostic's polling
    DioForce,        // software inputs, forced outputs, forced servo on, jog of the DI/O tool
    ControlPanel,    // the gain window's control panel is open
    PrCycle,         // the control panel's two-point cycle runs
    Tuning,          // on-line auto-tuning
    WizardRead,      // the setup wizard reads the drive
    WizardWrite,     // the setup wizard writes the drive
    AlarmReset,      // the alarm tool clears the drive's alarm or history
    AnalogZero,      // analog input offset zeroing
    Count
};
inline constexpr int kDriveActivityCount = static_cast<int>(DriveActivity::Count);

// "ParaRead", ... for logs and tests.
const char* DriveActivityName(DriveActivity a);

// The text that refuses `asked` while `held` runs; empty when both may run together.
std::string DriveRefusal(DriveActivity held, DriveActivity asked);

class DriveOwner {
  public:
    using Clock = std::chrono::steady_clock;

    // One running activity, held by whoever began it; ending it (End, destruction, or the
    // owner's EndAll) runs its undo steps once. Move-only; an empty hold was refused.
    class Hold {
      public:
        Hold() = default;
        Hold(Hold&& o) noexcept;
        Hold& operator=(Hold&& o) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

        explicit operator bool() const { return owner_ != nullptr; }
        // Still running (not ended by anyone).
        bool running() const;

        // How to put back a change this activity made. Registering a name again replaces the
        // step (the change was made again); Drop forgets it (the user put it back himself).
        void Undo(const std::string& name, std::function<bool()> putBack);
        void Drop(const std::string& name);
        // Forgets every step: what was changed stays (the user asked to keep it).
        void DropAll();
        // How to stop the activity from outside (EndAll); runs before its undo steps.
        void OnStop(std::function<void()> stop);
        // Ends the activity: runs its undo steps newest first. The names of those that failed
        // (they stay pending with the owner).
        std::vector<std::string> End();

      private:
        friend class DriveOwner;
        Hold(DriveOwner* owner, uint64_t id) : owner_(owner), id_(id) {}
        DriveOwner* owner_ = nullptr;
        uint64_t id_ = 0;
    };

    // Begins `a`; an empty hold with `refusal` set when a running activity rules it out.
    Hold Begin(DriveActivity a, std::string& refusal);
    // Why `a` would be refused now; empty when it may begin.
    std::string Refusal(DriveActivity a) const;
    bool Running(DriveActivity a) const;

    // Undo steps that failed and wait for the drive, by name.
    std::vector<std::string> Pending() const;
    // Tries every pending step again; the names still pending.
    std::vector<std::string> RetryPending();
    // The same when the pause since the last attempt has passed (1 s, doubling up to 30 s
    // while the steps keep failing), or at once when `force`. True when it ran and nothing is
    // left; `report` then names what was put back.
    bool RetryPendingIfDue(bool force, std::string& report);
    // Stops and ends every running activity (newest first); the names left pending.
    std::vector<std::string> EndAll();

    // Forgets everything without running a step (tests between cases).
    void Reset();

    std::function<Clock::time_point()> now = [] { return Clock::now(); };

  private:
    struct Step {
        std::string name;
        std::function<bool()> run;
    };
    struct Entry {
        uint64_t id = 0;
        DriveActivity activity{};
        std::vector<Step> undo;
        std::function<void()> stop;
    };

    Entry* find(uint64_t id);
    std::vector<std::string> end(uint64_t id, bool stop);
    // Runs the steps newest first; failures join the pending list. The names that failed.
    std::vector<std::string> runSteps(std::vector<Step> steps);

    mutable std::recursive_mutex m_;
    uint64_t nextId_ = 1;
    std::vector<Entry> running_;
    std::vector<Step> pending_;
    Clock::duration retryPause_{};
    Clock::time_point nextRetry_{};
};

// The one owner of the process.
DriveOwner& TheDriveOwner();

// "P3-06, P4-07" from a list of names.
std::string JoinNames(const std::vector<std::string>& names);
// What the user is told of steps that could not be put back: the names, and that they are
// written back when the drive answers again.
std::string NotPutBackText(const std::vector<std::string>& names);

}  // namespace orva
