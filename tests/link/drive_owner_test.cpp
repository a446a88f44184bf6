// SPDX-License-Identifier: GPL-3.0-or-later
// The drive's owner: which activity refuses which, and the undo of every activity on every
// way it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/State.h"
#include "link/DriveOwner.h"

namespace orva {
namespace {

using A = DriveActivity;

// The refusal texts the owner must produce, compared character for character with what Refusal
// returns and what Begin writes into its out-parameter.
constexpr const char* kScope = "Scope is Running!";
constexpr const char* kOtherScope = "Another Scope is running!";
constexpr const char* kPanel =
    "The Control Panel in Auto Gain Tuning is OPEN! Please close it first!";
constexpr const char* kPanelScope =
    "The Control Panel in Auto Gain Tuning is open, please close it and then run Scope!";
constexpr const char* kMonitor = "Status Monitor is running, please close it first!";
constexpr const char* kDio =
    "The DI/O Diagnostic is forcing inputs or outputs, please close it first!";
constexpr const char* kTuning = "On-line tuning is running, please wait until it ends!";
constexpr const char* kParams = "Parameters are being read or written, please wait until it ends!";

// Every refusal: (held, asked) -> text. Every pair not listed runs together.
std::map<std::pair<A, A>, std::string> Refusals() {
    std::map<std::pair<A, A>, std::string> m;
    // Walks every asked activity by index below kDriveActivityCount, so DriveActivity values are
    // taken to run from 0 without gaps.
    for (int i = 0; i < kDriveActivityCount; ++i) {
        const auto asked = static_cast<A>(i);
        // A running capture refuses every other user of the port, but the cycle that excites
        // the FFT capture.
        for (A scope : {A::ScopeCapture, A::FftCapture}) {
            // A held capture gives another capture kOtherScope and every other activity kScope,
            // except PrCycle, which gets no entry and so runs; for example, held FftCapture and
            // asked Monitor maps to kScope.
            if (asked == A::ScopeCapture || asked == A::FftCapture)
                m[{scope, asked}] = kOtherScope;
            else if (asked != A::PrCycle)
                m[{scope, asked}] = kScope;
        }
    }
    for (A asked : {A::Monitor, A::DioPoll, A::DioForce, A::Tuning, A::ParaRead, A::ParaWrite,
                    A::WizardRead, A::WizardWrite, A::AnalogZero})
        m[{A::ControlPanel, asked}] = kPanel;
    // A scope asked for while the panel is held gets its own wording, not kPanel.
    m[{A::ControlPanel, A::ScopeCapture}] = kPanelScope;
    m[{A::Monitor, A::ControlPanel}] = kMonitor;
    m[{A::DioForce, A::ControlPanel}] = kDio;
    m[{A::DioForce, A::Tuning}] = kDio;
    for (A asked : {A::ControlPanel, A::DioForce, A::ParaWrite, A::WizardWrite})
        m[{A::Tuning, asked}] = kTuning;
    // Parameter traffic, including a compare, refuses only the control panel; the reverse pair,
    // ParaCompare under a held panel, is not listed and so runs.
    for (A held : {A::ParaRead, A::ParaWrite, A::ParaCompare, A::WizardRead, A::WizardWrite})
        m[{held, A::ControlPanel}] = kParams;
    return m;
}

class DriveOwnerTest : public ::testing::Test {
  protected:
    // The owner's clock is replaced by the fixture's `now`, so the retry pauses in the tests move
    // only when a test advances it.
    void SetUp() override {
        ResetProgramState();
        owner.now = [this] { return now; };
    }
    DriveOwner owner;
    // Value-initialised to the clock's epoch; only the tests move it forward.
    DriveOwner::Clock::time_point now{};
};

TEST_F(DriveOwnerTest, EveryPairOfActivities) {
    const auto refusals = Refusals();
    // Both holds are locals of the inner loop, so they end before the next pair and each pair
    // starts from an owner with nothing running.
    for (int h = 0; h < kDriveActivityCount; ++h) {
        for (int a = 0; a < kDriveActivityCount; ++a) {
            const auto held = static_cast<A>(h), asked = static_cast<A>(a);
            SCOPED_TRACE(std::string(DriveActivityName(held)) + " then " +
                         DriveActivityName(asked));
            const auto it = refusals.find({held, asked});
            const std::string expected = it == refusals.end() ? "" : it->second;
            std::string refusal;
            DriveOwner::Hold first = owner.Begin(held, refusal);
            ASSERT_TRUE(first);
            // Refusal only asks and must agree with what Begin then reports; an empty text means
            // the second activity was granted and its hold tests true.
            EXPECT_EQ(owner.Refusal(asked), expected);
            DriveOwner::Hold second = owner.Begin(asked, refusal);
            EXPECT_EQ(refusal, expected);
            EXPECT_EQ(static_cast<bool>(second), expected.empty());
        }
    }
    // Once every hold of the loop has gone out of scope, no capture may be left running.
    EXPECT_FALSE(owner.Running(A::ScopeCapture));
}

TEST_F(DriveOwnerTest, ACaptureOfTheThreadItselfRefusesAndTheScopeIsNamedFirst) {
    std::string refusal;
    DriveOwner::Hold panel = owner.Begin(A::ControlPanel, refusal);
    EXPECT_EQ(owner.Refusal(A::ParaRead), kPanel);
    // The global capture state alone, with no hold behind it, must be named before the held panel,
    // and PrCycle must still be let through.
    ScopeState = 1;  // a capture started without a hold (the thread's own state)
    EXPECT_EQ(owner.Refusal(A::ParaRead), kScope);
    EXPECT_EQ(owner.Refusal(A::PrCycle), "");
    ScopeState = 0;
}

TEST_F(DriveOwnerTest, UndoStepsRunNewestFirstOnceWhateverTheEnding) {
    std::vector<std::string> ran;
    // step builds an undo that records its name in `ran` and reports success.
    auto step = [&ran](std::string name) {
        return [&ran, name] {
            ran.push_back(name);
            return true;
        };
    };
    enum class End { Hold, Destroyed, EndAll, Moved };
    // The four endings: an explicit End, the destructor at the block's close, the owner's EndAll,
    // and move-assigning a new hold over the old one.
    for (End end : {End::Hold, End::Destroyed, End::EndAll, End::Moved}) {
        ran.clear();
        std::string refusal;
        {
            DriveOwner::Hold h = owner.Begin(A::DioForce, refusal);
            h.Undo("inputs", step("inputs 1"));
            h.Undo("outputs", step("outputs"));
            h.Undo("servo", step("servo"));
            h.Drop("servo");                     // the user switched it off himself
            // Registering the same key again replaces the earlier step and makes it the newest, so
            // the expected order is "inputs 2" then "outputs".
            h.Undo("inputs", step("inputs 2"));  // made again: replaces the first, now newest
            bool stopped = false;
            h.OnStop([&] {
                stopped = true;
                EXPECT_TRUE(ran.empty());  // the stop comes before the undo
            });
            switch (end) {
                case End::Hold:
                    // End returns the steps that could not be put back; here all succeed, and the
                    // stop callback is not expected on this path.
                    EXPECT_TRUE(h.End().empty());
                    EXPECT_FALSE(stopped);
                    break;
                case End::Destroyed:
                    break;
                case End::EndAll:
                    // EndAll calls the stop callback and ends the hold; when h is later destroyed,
                    // the undo must not run a second time.
                    EXPECT_TRUE(owner.EndAll().empty());
                    EXPECT_TRUE(stopped);
                    EXPECT_FALSE(h.running());
                    break;
                case End::Moved:
                    // Move-assignment ends DioForce at once; the Monitor hold then ends at the
                    // block's close with no undo steps.
                    h = owner.Begin(A::Monitor, refusal);  // the old activity ends
                    break;
            }
        }
        EXPECT_EQ(ran, (std::vector<std::string>{"inputs 2", "outputs"}));
        EXPECT_FALSE(owner.Running(A::DioForce));
    }
}

TEST_F(DriveOwnerTest, AStepTheLineKeptBackIsRetriedWithGrowingPauses) {
    bool lineUp = false;
    int attempts = 0;
    std::string refusal;
    DriveOwner::Hold h = owner.Begin(A::ControlPanel, refusal);
    // The first step fails until `lineUp` is set; "jog", registered later, runs first and
    // succeeds.
    h.Undo("saved parameters", [&] {
        ++attempts;
        return lineUp;
    });
    h.Undo("jog", [] { return true; });
    EXPECT_EQ(h.End(), std::vector<std::string>{"saved parameters"});
    EXPECT_EQ(owner.Pending(), std::vector<std::string>{"saved parameters"});
    EXPECT_FALSE(owner.Running(A::ControlPanel));

    std::string report;
    // The first attempt was made inside End, so attempts is 1, and nothing is retried before the
    // first pause has passed.
    EXPECT_FALSE(owner.RetryPendingIfDue(false, report));  // not due yet
    EXPECT_EQ(attempts, 1);
    // 1 s, then 2 s, then 4 s between attempts while the line stays down.
    for (int pause : {1, 2, 4}) {
        // Stopping 1 ms short must not retry; the last millisecond gives exactly one attempt, at 1
        // s, 3 s and 7 s after End.
        now += std::chrono::seconds(pause) - std::chrono::milliseconds(1);
        EXPECT_FALSE(owner.RetryPendingIfDue(false, report));
        const int before = attempts;
        now += std::chrono::milliseconds(1);
        EXPECT_FALSE(owner.RetryPendingIfDue(false, report));
        EXPECT_EQ(attempts, before + 1);
        EXPECT_EQ(report, "Not put back yet: saved parameters");
    }
    lineUp = true;
    // With the first argument true, the retry runs even though the next 8 s pause has not passed.
    EXPECT_TRUE(owner.RetryPendingIfDue(true, report));  // the drive answers again: at once
    EXPECT_EQ(report, "Put back: saved parameters");
    EXPECT_TRUE(owner.Pending().empty());
    EXPECT_FALSE(owner.RetryPendingIfDue(true, report));  // nothing left to do
}

TEST_F(DriveOwnerTest, KeptChangesAreNotPutBack) {
    bool ran = false;
    std::string refusal;
    DriveOwner::Hold h = owner.Begin(A::DioForce, refusal);
    // The step would record that it ran and report success; DropAll discards it, so End runs
    // nothing.
    h.Undo("outputs", [&] { return ran = true; });
    h.DropAll();
    h.End();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orva
