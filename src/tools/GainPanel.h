// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The gain window's control panel without a window: it turns an ORVA-A family drive into a
// test bench (software inputs from P4-07, internal position mode, position and inertia in the
// status registers), switches the servo, resets alarms, jogs, teaches two points and runs the
// two-point cycle, and writes every parameter it changed back when it closes.
//
// The panel is program-level state (one gain window at a time; the FFT capture reads it):
// GainPanel() is that one instance. It lives on the GUI thread. Its direct exchanges (monitor,
// servo, alarm reset, cycle ticks) go to gComm without taking the port, as each gComm
// exchange holds the link's own guard: a running scope capture and the panel interleave whole
// request/reply exchanges, never bytes. Everything that opens or reconfigures the port takes
// it (user 522) first.
//
// Restoring: the saved copies are written back on every way the panel ends. A group that
// could not be written stays pending (its copy is kept); RetryRestoreIfDue() tries again with
// a growing pause (1 s doubling up to 30 s) and at once after a good identification.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/State.h"
#include "link/DriveOwner.h"

namespace orva::tools {

// The firmware that first carries the panel, and the one above which P2-30 = 5 is written.
inline constexpr int kPanelFirstFirmware = 1010;
inline constexpr int kPanelP2_30Firmware = 1011;

// Bits of the DI word (P4-07).
namespace diword {
inline constexpr uint16_t kServoOn = 1 << 0;
inline constexpr uint16_t kTrigger = 1 << 1;
inline constexpr uint16_t kPositionSelect = 1 << 2;
inline constexpr uint16_t kAlarmReset = 1 << 4;
inline constexpr uint16_t kEighth = 1 << 7;
}  // namespace diword

struct PanelPosition {
    int32_t rev = 0;
    int32_t pulse = 0;
};

// The cycle's minimum period in ms (at least 300 is applied by the caller): move speed in
// r/min, acceleration and deceleration times in ms, gear ratio P1-44/P1-45 and the distance
// between the points in command units.
int MinPrCycleMs(int moveSpeed, int acc, int dec, double gearRatio, int32_t distance);

// The two points in command units split for P1-15..P1-18 (revolutions, pulses each; division
// and remainder truncate toward zero), and the distance p1 - p2.
struct PrPositions {
    std::array<int32_t, 4> words{};
    int32_t distance = 0;
};
PrPositions SplitPrPositions(PanelPosition p1, PanelPosition p2, double gearRatio);

// The motor list row of an ORVA-A motor from P5-00 (series) and P5-01 (size); nullopt when
// the combination is not defined.
std::optional<int> MotorRowFromDrive(int series, int size);

// Inertia take-over: the shown inertia ratio (raw P0-08 x 0.1) and the bandwidth
// trunc(300 / (ratio + 1)).
std::string InertiaText(int16_t raw);
int BandwidthForInertia(double ratio);

// Which buttons the monitor enables.
struct PanelButtons {
    bool jog = false;  // Jog +, Jog -, Pt. 1, Pt. 2
    bool prStart = false;
    bool fft = false;
    bool alarmReset = false;
};
PanelButtons ButtonsFor(bool readOk, bool servoOn, bool prRunning, bool alarmPresent);

// The groups the panel saves, in the order they are written back.
enum class SavedGroup : int { P3_06, P2_10, P1_01, P1_15, P1_34, P2_36, P0_06, Count };
// "P3-06", "P2-10..P2-17", ...
std::string SavedGroupName(SavedGroup g);

// One step of the set-up: what it does (for the log and the error text) and the work.
struct PanelStep {
    std::string what;
    std::function<bool()> run;
};

class CGainPanel {
  public:
    using Clock = std::chrono::steady_clock;

    // --- Program-level state ---
    uint16_t diWord = 0;
    int jogSpeed = 100;
    int16_t acc = 200, dec = 200, sCurve = 20, moveSpeed = 200;
    PanelPosition point1, point2, current;
    bool point1Taught = false, point2Taught = false;
    bool pointsChanged = false;
    bool prRunning = false;
    bool prCommand = false;
    int prDelay = 500;
    int minPrDelay = 300;
    int interCommandPause = 0;
    // Read by other threads through GainControlPanelOpen().
    std::atomic<bool> controlPanelClosed{true};
    int16_t inertiaRaw = 0;
    int alarmCode = 0;
    bool alarmPresent = false;
    bool servoOn = false;
    // Set when a cycle has been stopped (enables the inertia take-over).
    bool cycleStopped = false;

    // --- Opening and closing ---
    struct OpenResult {
        bool ok = false;
        std::string error;   // the whole text to show (with "\nAt Step" n)
        int machine = -1;    // the machine-type entry of the connected drive
        int motorRow = -1;   // ORVA-A sub-type 0: the motor list row, -1 when not looked up
        std::string notice;  // shown after a good opening (an undefined motor model)
    };
    // Refused while the drive's owner rules the panel out (the status monitor polls, ...).
    OpenResult Open();
    // The set-up sequence (port held throughout), as a table; exposed for tests and the log.
    std::vector<PanelStep> SetupSteps();

    struct CloseResult {
        bool ok = true;
        std::string error;  // the text to show when a restore failed
    };
    // Stops the cycle, writes back what was saved; controlPanelClosed afterwards whatever the
    // outcome (pending groups are retried).
    CloseResult Close();
    bool parametersSaved() const;
    // Groups still to be written back, by name.
    std::vector<std::string> PendingRestore() const;
    // Tries the pending groups again when the pause has passed (or `now` is forced); true when
    // it ran and everything is restored. `report` gets the text to show for that attempt.
    bool RetryRestoreIfDue(bool force, std::string& report);

    // --- While open ---
    struct MonitorTick {
        bool ok = false;
        bool alarmChanged = false;
        bool servoChanged = false;
        PanelButtons buttons;
    };
    MonitorTick Monitor();
    // The servo button: on/off (bit 0 of the DI word), switching off refused while the PR
    // cycle runs; false with the text to show.
    bool Servo(bool on, std::string& error);
    // The switch itself, without the button's refusal: the scope capture that drives the
    // cycle requests its stop first and switches the servo off while the cycle waits for its
    // last tick.
    bool SwitchServo(bool on, std::string& error);
    void AlarmReset();
    bool SetJogSpeed(const std::string& text, std::string& error);
    bool JogStart(bool plus, std::string& error);
    bool JogStop(std::string& error);
    bool DownloadMotion(int16_t accMs, int16_t decMs, int16_t sCurveMs, int16_t speed,
                        std::string& error);
    // Points are taught on one drive, for one opening of the panel: closing the panel forgets
    // them, and a drive other than the one they were taught on has none.
    void TeachPoint(int which);
    bool BothPointsTaught() const;
    // PR start while not running: checks, gear ratio, positions, delay. `scopeRunning`: the
    // scope thread is running (the port is then not taken). `delayText` is the delay edit.
    struct PrStartResult {
        bool ok = false;
        std::string error;
        bool delayRaised = false;
    };
    PrStartResult StartPr(bool scopeRunning, int delayFromEdit);
    void RequestPrStop();
    // One cycle tick; returns false when the cycle has ended (timer to stop).
    bool PrTick();
    // Inertia take-over after the gain computation: P2-30 = 0, P1-37 = raw estimate.
    bool WriteInertia(std::string& error);

    double gearRatio() const { return gearRatio_; }
    int32_t distance() const { return distance_; }

    // Test hooks: the pause before retries and the clock.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

  private:
    bool writeDi();
    void pause() const;
    bool restoreGroup(SavedGroup g);
    // Writes back every pending group; the names that failed.
    std::vector<std::string> restorePending();
    std::string restoreFailureText(const std::vector<std::string>& failed) const;
    void scheduleRetry(Clock::duration pause);

    std::array<int16_t, 1> savedP3_06_{};
    std::array<int16_t, 8> savedP2_10_{};
    std::array<int16_t, 1> savedP1_01_{};
    std::array<int16_t, 4> savedP1_15_{};
    std::array<int16_t, 3> savedP1_34_{};
    std::array<int16_t, 2> savedP2_36_{};
    std::array<int16_t, 3> savedP0_06_{};
    std::array<bool, static_cast<size_t>(SavedGroup::Count)> pending_{};
    // The panel and its cycle as activities of the drive; the panel's undo writes the saved
    // groups back.
    DriveOwner::Hold hold_;
    DriveOwner::Hold prHold_;
    // A restore left pending with the owner does nothing once this panel is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    DEV_INF taughtOn_;

    int firmware_ = 0;
    int subType_ = -1;
    double gearRatio_ = 1.0;
    int32_t distance_ = 0;
    int16_t motorSeries_ = 0, motorSize_ = 0;
    Clock::duration retryPause_{};
    Clock::time_point nextRetry_{};
};

// The one panel of the program.
CGainPanel& GainPanel();

}  // namespace orva::tools
