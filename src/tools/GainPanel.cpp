// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/GainPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "base/DriveCodes.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/LinkTexts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "tools/GainCompute.h"
#include "tools/ToolLink.h"

namespace orva::tools {

namespace {

// Runs the gain control panel through one static CGainPanel. Open takes the drive from the drive
// owner and checks the type, firmware and P1-33. It then runs SetupSteps, which save drive
// registers into the saved*_ arrays and mark their groups in pending_ before writing the panel's
// values. The undo registered on the hold calls restorePending to write those groups back; failed
// groups stay pending and RetryRestoreIfDue retries them with a growing pause. While open, Monitor
// polls the drive, and servo, alarm reset and the PR cycle act through diWord written to P4-07.
constexpr int kMinCycleFloor = 300;
constexpr int kTriggerHoldMs = 70;
constexpr auto kFirstRetryPause = std::chrono::seconds(1);
constexpr auto kLongestRetryPause = std::chrono::seconds(30);

// What the set-up writes.
constexpr uint16_t kAllInputsSoftware = 255;
// Zero entries keep that input's current function on the drive; only the non-zero entries are
// written during set-up.
constexpr std::array<uint16_t, 8> kPanelInputFunctions{101, 108, 111, 112, 102, 0, 0, 121};
// Acceleration, deceleration and S-curve, written to P1-34..P1-36 during set-up.
constexpr std::array<uint16_t, 3> kPanelMotion{200, 200, 20};
constexpr std::array<uint16_t, 2> kPanelMoveSpeeds{200, 200};
constexpr std::array<uint16_t, 3> kPanelStatusItems{1, 0, 14};
constexpr uint16_t kPanelP2_30 = 5;
constexpr int kPositionMode = 1;

std::string Text(int id, std::string_view def) {
    return MsgText(kGainSection, id, def);
}

bool Read(uint16_t address, int16_t* values, int count) {
    return gComm.ReadRegs(ComStat, address, values, count);
}

bool Write(uint16_t address, uint16_t value) {
    return gComm.WriteReg(ComStat, address, value);
}

// Sends signed values as their unsigned 16-bit bit patterns, so -1 goes out as 65535.
template <size_t N>
bool WriteBlock(uint16_t address, const std::array<int16_t, N>& v) {
    std::array<uint16_t, N> w{};
    std::transform(v.begin(), v.end(), w.begin(),
                   [](int16_t x) { return static_cast<uint16_t>(x); });
    return gComm.WriteRegs(ComStat, address, w.data(), static_cast<int>(N));
}

template <size_t N>
bool WriteBlock(uint16_t address, const std::array<uint16_t, N>& v) {
    return gComm.WriteRegs(ComStat, address, v.data(), static_cast<int>(N));
}

// Holds the port as the gain window for one scope; `held` is false when it was refused.
struct PortHold {
    // With take false nothing is acquired and held stays false, which StartPr uses while the scope
    // runs; the destructor releases only what it acquired.
    explicit PortHold(bool take) : held(take && AcquirePort(kPortUserGainJog)) {}
    ~PortHold() {
        if (held) ReleasePort();
    }
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;
    bool held;
};

// Only the last two decimal digits of P1-01 hold the mode: 101 counts as position mode 1 and is
// left alone, while 2 or 102 would be changed.
bool ModeChanged(int16_t p1_01) {
    return p1_01 % 100 != kPositionMode;
}

// The two mode-change codes go to P2-08 in this order before any P1-01 write; both set-up and
// restore use them.
bool WriteModeChangeCodes() {
    return Write(reg::P2_08, static_cast<uint16_t>(DriveCode(drivecode::kModeChange1))) &&
           Write(reg::P2_08, static_cast<uint16_t>(DriveCode(drivecode::kModeChange2)));
}

}  // namespace

// Estimates the shortest time one PR move needs. ta and td grow with acc, dec and speed, g is the
// count covered while ramping, and h is the distance scaled by the gear ratio. If the ramps alone
// do not cover h, the remainder at rate f is added with a 1.4 margin; otherwise the ramps get 1.2.
// Then 300 is added. Speed 200, acc and dec 200, ratio 1, distance 10000: ta = td = 13.33, f =
// 33.33, g = 444, result (26.67 + 9556 / 33.33) * 1.4 + 300 = 738.
int MinPrCycleMs(int moveSpeed, int acc, int dec, double gearRatio, int32_t distance) {
    const double v = moveSpeed;
    const double ta = acc * v * (1.0 / 3000.0);
    const double td = dec * v * (1.0 / 3000.0);
    const double f = v * 10000.0 * (1.0 / 60000.0);
    const auto g = static_cast<int64_t>((ta + td) * f * 0.5);
    const auto h = static_cast<int64_t>(std::abs(static_cast<double>(distance)) * gearRatio);
    if (g < h) return static_cast<int>((ta + td + static_cast<double>(h - g) / f) * 1.4 + 300);
    return static_cast<int>((ta + td) * 1.2 + 300);
}

// Converts each point to one count, rev * 10000 + pulse divided by the gear ratio, and splits it
// into a high and a low word. Division truncates toward zero, so both halves keep the sign: 20500
// gives 2 and 500, and -12500 gives -1 and -2500. distance is point 1 minus point 2 in the same
// units.
PrPositions SplitPrPositions(PanelPosition p1, PanelPosition p2, double gearRatio) {
    const auto units = [gearRatio](PanelPosition p) {
        return static_cast<int32_t>((static_cast<double>(p.rev) * 10000.0 + p.pulse) / gearRatio);
    };
    const int32_t a = units(p1), b = units(p2);
    PrPositions r;
    r.words = {a / 10000, a % 10000, b / 10000, b % 10000};
    r.distance = a - b;
    return r;
}

// Maps the drive's series and size to a motor-table row: series 1 size 5 gives row 6, and series 2
// size 4 gives row 8. Any other series, or a size outside the tables, gives nullopt.
std::optional<int> MotorRowFromDrive(int series, int size) {
    static constexpr std::array<int, 8> kSeries1{0, 1, 2, 3, 4, 6, 7, 5};
    static constexpr std::array<int, 4> kSeries2{8, 10, 11, 9};  // sizes 4..7
    if (series == 1 && size >= 0 && size <= 7) return kSeries1[static_cast<size_t>(size)];
    if (series == 2 && size >= 4 && size <= 7) return kSeries2[static_cast<size_t>(size - 4)];
    return std::nullopt;
}

// The raw value is in tenths, so 123 prints as 12.3.
std::string InertiaText(int16_t raw) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", raw * 0.1);
    return buf;
}

// Returns 300 divided by ratio plus one, truncated; a ratio of 2 gives 100.
int BandwidthForInertia(double ratio) {
    return static_cast<int>(300.0 / (ratio + 1.0));
}

// Jog needs a successful read, the servo on and no PR cycle running. PR start needs only the first
// two. FFT is blocked only by a running cycle, and alarm reset follows the alarm flag alone.
PanelButtons ButtonsFor(bool readOk, bool servoOn, bool prRunning, bool alarmPresent) {
    PanelButtons b;
    b.jog = readOk && servoOn && !prRunning;
    b.prStart = readOk && servoOn;
    b.fft = !prRunning;
    b.alarmReset = alarmPresent;
    return b;
}

// These are the names shown in restore reports; Count has no name and gives an empty string.
std::string SavedGroupName(SavedGroup g) {
    switch (g) {
        case SavedGroup::P3_06:
            return "P3-06";
        case SavedGroup::P2_10:
            return "P2-10..P2-17";
        case SavedGroup::P1_01:
            return "P1-01";
        case SavedGroup::P1_15:
            return "P1-15..P1-18";
        case SavedGroup::P1_34:
            return "P1-34..P1-36";
        case SavedGroup::P2_36:
            return "P2-36..P2-37";
        case SavedGroup::P0_06:
            return "P0-06..P0-08";
        case SavedGroup::Count:
            break;
    }
    return {};
}

// One panel serves the whole program; the set-up lambdas and callbacks capture this, which stays
// valid because the object is static.
CGainPanel& GainPanel() {
    static CGainPanel panel;
    return panel;
}

// A zero or negative interCommandPause sends the commands back to back.
void CGainPanel::pause() const {
    if (interCommandPause > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(interCommandPause));
}

// Changes to the servo, alarm-reset, position-select and trigger bits reach the drive only through
// this write of the whole diWord to P4-07.
bool CGainPanel::writeDi() {
    return Write(reg::P4_07, diWord);
}

// True while any group saved during set-up still waits to be written back.
bool CGainPanel::parametersSaved() const {
    return std::any_of(pending_.begin(), pending_.end(), [](bool p) { return p; });
}

// The steps run in this order. Each saving step marks its group right after the read succeeds and
// before writing, so a failed write later in the same step is still restored. Factory access comes
// before the P1-01 mode change, and the P2-30 step relies on firmware_ read earlier in Open.
std::vector<PanelStep> CGainPanel::SetupSteps() {
    const auto mark = [this](SavedGroup g) { pending_[static_cast<size_t>(g)] = true; };
    return {
        {"identify the drive", [] { return IdentifyDrive(kIdentifyPortAsIs); }},
        {"P2-30 = 5",
         [this] {
             // P2-30 is written only on firmware newer than kPanelP2_30Firmware or with the
             // maintenance switch; otherwise the step passes without writing.
             return !(firmware_ > kPanelP2_30Firmware || Maint.p2_30Enable) ||
                    Write(reg::P2_30, kPanelP2_30);
         }},
        {"inputs from P4-07 (P3-06)",
         [this, mark] {
             if (!Read(reg::P3_06, savedP3_06_.data(), 1)) return false;
             mark(SavedGroup::P3_06);
             // diWord and P4-07 are cleared before P3-06 is set to kAllInputsSoftware, so the
             // panel starts from an all-clear input word.
             diWord = 0;
             return writeDi() && Write(reg::P3_06, kAllInputsSoftware);
         }},
        {"input functions (P2-10..P2-17)",
         [this, mark] {
             if (!Read(reg::P2_10, savedP2_10_.data(), 8)) return false;
             mark(SavedGroup::P2_10);
             std::array<uint16_t, 8> f{};
             // Entries whose panel function is zero keep the saved drive value in f and are not
             // written.
             for (size_t i = 0; i < f.size(); ++i)
                 f[i] = kPanelInputFunctions[i] ? kPanelInputFunctions[i]
                                                : static_cast<uint16_t>(savedP2_10_[i]);
             for (size_t i = 0; i < f.size(); ++i)
                 if (kPanelInputFunctions[i] && !Write(static_cast<uint16_t>(reg::P2_10 + i), f[i]))
                     return false;
             return true;
         }},
        {"factory access (P2-08)",
         [] {
             return Write(reg::P2_08,
                          static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess1))) &&
                    Write(reg::P2_08, static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess2)));
         }},
        {"internal position mode (P1-01)",
         [this, mark] {
             if (!Read(reg::P1_01, savedP1_01_.data(), 1)) return false;
             mark(SavedGroup::P1_01);
             // If the drive is already in position mode, no codes are written, and restoreGroup
             // then skips P1-01 as well.
             if (!ModeChanged(savedP1_01_[0])) return true;
             return WriteModeChangeCodes() && Write(reg::P1_01, kPositionMode);
         }},
        {"clear and reset the inputs (P4-07)",
         [] {
             // Writes kEighth, then kAlarmReset, then 0 to P4-07 in turn.
             return Write(reg::P4_07, diword::kEighth) && Write(reg::P4_07, diword::kAlarmReset) &&
                    Write(reg::P4_07, 0);
         }},
        {"positions (P1-15..P1-18)",
         [this, mark] {
             // Only saved here; StartPr later writes the taught points into P1-15..P1-18.
             if (!Read(reg::P1_15, savedP1_15_.data(), 4)) return false;
             mark(SavedGroup::P1_15);
             return true;
         }},
        {"acceleration, deceleration, S-curve (P1-34..P1-36)",
         [this, mark] {
             if (!Read(reg::P1_34, savedP1_34_.data(), 3)) return false;
             mark(SavedGroup::P1_34);
             return WriteBlock(reg::P1_34, kPanelMotion);
         }},
        {"move speeds (P2-36, P2-37)",
         [this, mark] {
             if (!Read(reg::P2_36, savedP2_36_.data(), 2)) return false;
             mark(SavedGroup::P2_36);
             return WriteBlock(reg::P2_36, kPanelMoveSpeeds);
         }},
        {"status registers (P0-06..P0-08)",
         [this, mark] {
             if (!Read(reg::P0_06, savedP0_06_.data(), 3)) return false;
             mark(SavedGroup::P0_06);
             return WriteBlock(reg::P0_06, kPanelStatusItems);
         }},
        {"motor model (P5-00, P5-01)",
         [this] {
             // Read only, not saved; Open turns these into a motor row for an ORVA-A.
             std::array<int16_t, 2> m{};
             if (!Read(reg::P5_00, m.data(), 2)) return false;
             motorSeries_ = m[0];
             motorSize_ = m[1];
             return true;
         }},
    };
}

CGainPanel::OpenResult CGainPanel::Open() {
    OpenResult r;
    // Each failure drops hold_ by assigning an empty hold and tags the text with a stage: 0 before
    // the port is taken, 1 reading the firmware, 2 for the version and P1-33 checks, 3 for set-up.
    const auto fail = [&r, this](const std::string& text, int step) {
        r.error = text + "\nAt Step" + std::to_string(step);
        hold_ = {};
        return r;
    };
    if (parametersSaved()) {
        // A restore from an earlier panel has not got through yet: the copies it holds are the
        // drive's own settings and must not be replaced by the panel's.
        std::string report;
        // Forced, so it runs even off-line or before its due time; Open continues only if this
        // retry writes every pending group back.
        if (!RetryRestoreIfDue(true, report)) return fail(report, 0);
    }
    std::string refusal;
    hold_ = TheDriveOwner().Begin(DriveActivity::ControlPanel, refusal);
    if (!hold_) return fail(refusal, 0);
    // When the drive owner stops the activity, the panel closes itself.
    hold_.OnStop([this] { (void)Close(); });
    // The undo counts as done once restorePending reports no failed group; the weak_ptr to alive_
    // makes it succeed without writing if the panel object is gone.
    hold_.Undo(Text(123, "the control panel's saved parameters"),
               [this, alive = std::weak_ptr<int>(alive_)] {
                   return alive.expired() || restorePending().empty();
               });
    if (!IdentifyDrive(kIdentifyAcquire))
        return fail(SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get(), 0);
    subType_ = DevSubType;
    // Only sub-types 0, 1 and 4 are accepted, mapping to ORVA-A, ORVA-A+ and ORVA-AB.
    if (DevTypeCode != kIdentityOrvaA || (subType_ != 0 && subType_ != 1 && subType_ != 4))
        return fail(Text(30, "The connected device is not") + "  \"" +
                        DeviceListTexts()[kGainOrvaA] + "\"\n" + Text(31, "Can NOT enable it!"),
                    0);
    r.machine = subType_ == 0 ? kGainOrvaA : subType_ == 1 ? kGainOrvaAPlus : kGainOrvaAB;
    {
        // The port is held only for these checks and released at the closing brace, then taken
        // again for set-up.
        PortHold port(true);
        if (!port.held) return fail(ErrMsg.get(), 1);
        int16_t version = 0;
        if (!Read(reg::P0_00, &version, 1)) return fail(ErrMsg.get(), 1);
        firmware_ = static_cast<uint16_t>(version);
        // Firmware below kPanelFirstFirmware is refused unless the maintenance switch enables the
        // panel.
        if (firmware_ < kPanelFirstFirmware && !Maint.controlPanel)
            return fail("Version " + std::to_string(firmware_) + ":" +
                            Text(4, "This version doesn't support Control Panel !"),
                        2);
        int16_t style = 0;
        if (!Read(reg::P1_33, &style, 1)) return fail(ErrMsg.get(), 2);
        if (style != 0)
            return fail(Text(23,
                             "It's required that P1-33 must be 0(Absolute position command) "
                             "to enable Gain Control Panel!"),
                        2);
    }
    // These match kPanelMotion and kPanelMoveSpeeds written during set-up, so MinPrCycleMs sees
    // the drive's values until DownloadMotion changes them.
    acc = 200;
    dec = 200;
    sCurve = 20;
    moveSpeed = 200;
    {
        PortHold port(true);
        if (!port.held) return fail(ErrMsg.get(), 3);
        for (const PanelStep& step : SetupSteps()) {
            if (step.run()) continue;
            // ErrMsg is copied before hold_.End(), whose restore work may overwrite it.
            const std::string why = ErrMsg.get();
            // What the set-up changed so far goes back at once.
            std::string text = why;
            // A non-empty result from End is taken as a failed restore: the text lists the groups
            // still pending, and a retry is scheduled one second on.
            if (!hold_.End().empty()) {
                text += "\n\n" + restoreFailureText(PendingRestore());
                scheduleRetry(kFirstRetryPause);
            }
            return fail(text, 3);
        }
    }
    // Only an ORVA-A takes its motor row from the drive; an undefined model leaves motorRow unset
    // and adds a notice.
    if (subType_ == 0) {
        if (const std::optional<int> row = MotorRowFromDrive(motorSeries_, motorSize_))
            r.motorRow = *row;
        else
            r.notice = "Model Read from Drv is Not Defined !!!";
    }
    // Panel state starts fresh; pointsChanged forces the first StartPr to write the positions, and
    // alarmCode -1 makes the first Monitor tick report an alarm change.
    controlPanelClosed = false;
    pointsChanged = true;
    cycleStopped = false;
    servoOn = false;
    alarmPresent = false;
    alarmCode = -1;
    r.ok = true;
    return r;
}

// Writes one saved group back; P1-01 goes back only when set-up changed the mode, using the same
// mode-change codes.
bool CGainPanel::restoreGroup(SavedGroup g) {
    switch (g) {
        case SavedGroup::P3_06:
            return Write(reg::P3_06, static_cast<uint16_t>(savedP3_06_[0]));
        case SavedGroup::P2_10:
            return WriteBlock(reg::P2_10, savedP2_10_);
        case SavedGroup::P1_01:
            return !ModeChanged(savedP1_01_[0]) ||
                   (WriteModeChangeCodes() &&
                    Write(reg::P1_01, static_cast<uint16_t>(savedP1_01_[0])));
        case SavedGroup::P1_15:
            return WriteBlock(reg::P1_15, savedP1_15_);
        case SavedGroup::P1_34:
            return WriteBlock(reg::P1_34, savedP1_34_);
        case SavedGroup::P2_36:
            return WriteBlock(reg::P2_36, savedP2_36_);
        case SavedGroup::P0_06:
            return WriteBlock(reg::P0_06, savedP0_06_);
        case SavedGroup::Count:
            break;
    }
    return true;
}

std::vector<std::string> CGainPanel::restorePending() {
    std::vector<std::string> failed;
    if (!parametersSaved()) return failed;
    PortHold port(true);
    // Without the port nothing is written, and every pending group is reported as failed and kept
    // for the next attempt.
    if (!port.held) {
        for (size_t i = 0; i < pending_.size(); ++i)
            if (pending_[i]) failed.push_back(SavedGroupName(static_cast<SavedGroup>(i)));
        return failed;
    }
    // The input functions cannot change while the servo is on: the panel's servo input goes
    // off first (the drive's own servo-on input, if on, keeps the servo on).
    diWord = static_cast<uint16_t>(diWord & ~diword::kServoOn);
    (void)writeDi();
    std::string firstError;
    bool lost = false;
    // Groups are tried in enum order, and each success clears its pending flag.
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (!pending_[i]) continue;
        const auto g = static_cast<SavedGroup>(i);
        // Once the drive is gone or silent the other groups wait for the next attempt.
        if (!lost && restoreGroup(g)) {
            pending_[i] = false;
            continue;
        }
        // Only the first error is kept, since later failures overwrite ErrMsg; it is put back at
        // the end so callers report the first cause.
        if (firstError.empty()) firstError = ErrMsg.get();
        // Once lost, the remaining groups are listed as failed without another transfer.
        lost = lost || LinkDeviceGone() || LinkNoAnswer();
        failed.push_back(SavedGroupName(g));
    }
    // These two writes are attempted only while the link still answered.
    if (!lost) {
        // Locks the factory access again (results not checked).
        (void)Write(reg::P2_08, 0);
        (void)Write(reg::P2_08, static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess2)));
    }
    if (!firstError.empty()) ErrMsg = firstError;
    return failed;
}

// Joins the failed group names with commas, as in P3-06, P1-01, after the failure texts and the
// current ErrMsg.
std::string CGainPanel::restoreFailureText(const std::vector<std::string>& failed) const {
    std::string names;
    for (const std::string& n : failed) names += (names.empty() ? "" : ", ") + n;
    return Text(2, "Restore Mode and Parameters Failed !") + "\n" +
           Text(3, "Please Check Parameters manually") + "\n" + ErrMsg.get() + "\n" +
           Text(119, "Not restored:") + " " + names + "\n" +
           Text(120, "They are written back as soon as the drive answers again.");
}

// retryPause_ is kept so that RetryRestoreIfDue can double it.
void CGainPanel::scheduleRetry(Clock::duration pause) {
    retryPause_ = pause;
    nextRetry_ = now() + pause;
}

CGainPanel::CloseResult CGainPanel::Close() {
    CloseResult r;
    prCommand = false;
    prRunning = false;
    prHold_ = {};
    if (!hold_.End().empty()) {
        r.ok = false;
        r.error = restoreFailureText(PendingRestore());
        scheduleRetry(kFirstRetryPause);
    }
    controlPanelClosed = true;
    servoOn = false;
    point1Taught = false;
    point2Taught = false;
    return r;
}

std::vector<std::string> CGainPanel::PendingRestore() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i]) names.push_back(SavedGroupName(static_cast<SavedGroup>(i)));
    return names;
}

// Acts only while the panel is closed and groups are pending; unless forced, it also waits for
// nextRetry_, an on-line link and ScopeState 0. After each failure the pause doubles within 1 to
// 30 seconds: 1, 2, 4, 8, 16, 30, 30.
bool CGainPanel::RetryRestoreIfDue(bool force, std::string& report) {
    report.clear();
    if (!parametersSaved() || !controlPanelClosed) return false;
    if (!force && (now() < nextRetry_ || !OnLine || ScopeState != 0)) return false;
    const std::vector<std::string> failed = restorePending();
    if (failed.empty()) {
        report = Text(121, "The control panel's saved parameters have been written back.");
        return true;
    }
    report = restoreFailureText(failed);
    scheduleRetry(std::min<Clock::duration>(
        std::max<Clock::duration>(retryPause_ * 2, kFirstRetryPause), kLongestRetryPause));
    return false;
}

// Reads the alarm from P0-01, the status from P6-37 and three values from P0-06..P0-08. If any
// read fails, the previous state is kept, and the buttons are computed with readOk false, which
// disables jog and PR start.
CGainPanel::MonitorTick CGainPanel::Monitor() {
    MonitorTick t;
    int16_t alarm = 0, status = 0;
    std::array<int16_t, 3> values{};
    // Since the panel opened, the status registers report revolutions, pulses and inertia.
    t.ok = Read(reg::P0_01, &alarm, 1) && Read(reg::P6_37, &status, 1) &&
           Read(reg::P0_06, values.data(), 3);
    if (t.ok) {
        t.alarmChanged = alarm != alarmCode;
        alarmCode = alarm;
        alarmPresent = alarm != 0;
        // Bit value 2 of the status word is taken as the servo-on state.
        const bool on = (static_cast<uint16_t>(status) & 2) != 0;
        t.servoChanged = on != servoOn;
        servoOn = on;
        current = {values[0], values[1]};
        inertiaRaw = values[2];
    }
    t.buttons = ButtonsFor(t.ok, servoOn, prRunning, alarmPresent);
    return t;
}

// Turning the servo off is refused while a PR cycle runs; turning it on is not.
bool CGainPanel::Servo(bool on, std::string& error) {
    if (!on && prRunning) {
        error = Text(24, "PR. Mode is Running, please close it then Servo Off!");
        return false;
    }
    return SwitchServo(on, error);
}

bool CGainPanel::SwitchServo(bool on, std::string& error) {
    const uint16_t before = diWord;
    // If the write fails, diWord returns to its old value so it keeps matching what the drive last
    // accepted.
    diWord = on ? static_cast<uint16_t>(diWord | diword::kServoOn)
                : static_cast<uint16_t>(diWord & ~diword::kServoOn);
    if (writeDi()) return true;
    diWord = before;
    error = "Turn Servo On/Off :" + std::to_string(on ? 1 : 0) + " Error: \n" + ErrMsg.get();
    return false;
}

// Clears the servo bit first, then sets and clears the alarm-reset bit as a pulse; every write
// result is ignored.
void CGainPanel::AlarmReset() {
    diWord = static_cast<uint16_t>(diWord & ~diword::kServoOn);
    (void)writeDi();
    diWord = static_cast<uint16_t>(diWord | diword::kAlarmReset);
    (void)writeDi();
    diWord = static_cast<uint16_t>(diWord & ~diword::kAlarmReset);
    (void)writeDi();
}

// Accepts a base-10 integer with leading whitespace, which stol skips, and trailing spaces or
// tabs: " 100 " gives 100, while "100x" or an empty text is rejected. A value outside
// kSpeedMin..kSpeedMax gets the range message, and stol's out-of-range exception lands in the same
// catch.
bool CGainPanel::SetJogSpeed(const std::string& text, std::string& error) {
    try {
        size_t used = 0;
        const long v = std::stol(text, &used, 10);
        while (used < text.size() && (text[used] == ' ' || text[used] == '\t')) ++used;
        if (used != text.size()) throw std::invalid_argument(text);
        if (v < reg::jog::kSpeedMin || v > reg::jog::kSpeedMax) {
            error = Text(49, "寸動速度超出極限 ! ( 1 ~ 3000 )");
            return false;
        }
        jogSpeed = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        error = text + Text(50, " is Not a Correct Speed !");
        return false;
    }
}

bool CGainPanel::JogStart(bool plus, std::string& error) {
    // A jog whose button is never released (the window goes) stops with the panel.
    hold_.Undo("P4-05", [] {
        PortHold p(true);
        return p.held && Write(reg::P4_05, reg::jog::kStop);
    });
    PortHold port(true);
    // Speed and direction both go to P4-05, speed first.
    if (port.held && Write(reg::P4_05, static_cast<uint16_t>(jogSpeed)) &&
        Write(reg::P4_05, plus ? reg::jog::kPlus : reg::jog::kMinus))
        return true;
    error = ErrMsg.get();
    return false;
}

bool CGainPanel::JogStop(std::string& error) {
    PortHold port(true);
    if (port.held && Write(reg::P4_05, reg::jog::kStop)) {
        hold_.Drop("P4-05");
        return true;
    }
    error = ErrMsg.get();
    return false;
}

bool CGainPanel::DownloadMotion(int16_t accMs, int16_t decMs, int16_t sCurveMs, int16_t speed,
                                std::string& error) {
    PortHold port(true);
    int16_t version = 0;
    // Reads the firmware again for the P2-30 rule. The local fields change only when every write
    // succeeds, so MinPrCycleMs never sees values the drive did not take.
    const bool ok = port.held && Read(reg::P0_00, &version, 1) &&
                    (!(static_cast<uint16_t>(version) > kPanelP2_30Firmware || Maint.p2_30Enable) ||
                     Write(reg::P2_30, kPanelP2_30)) &&
                    WriteBlock(reg::P1_34, std::array<int16_t, 3>{accMs, decMs, sCurveMs}) &&
                    WriteBlock(reg::P2_36, std::array<int16_t, 2>{speed, speed});
    if (!ok) {
        error = ErrMsg.get();
        return false;
    }
    acc = accMs;
    dec = decMs;
    sCurve = sCurveMs;
    moveSpeed = speed;
    return true;
}

bool CGainPanel::BothPointsTaught() const {
    // Both points count only if taught on the drive that is current now; TeachPoint clears them
    // when the drive changes.
    return point1Taught && point2Taught && taughtOn_ == CurDevInf.get();
}

void CGainPanel::TeachPoint(int which) {
    const DEV_INF drive = CurDevInf.get();
    if (!(drive == taughtOn_)) {
        point1Taught = false;
        point2Taught = false;
        taughtOn_ = drive;
    }
    // Any value other than 1 teaches point 2.
    if (which == 1) {
        point1 = current;
        point1Taught = true;
    } else {
        point2 = current;
        point2Taught = true;
    }
    pointsChanged = true;
}

CGainPanel::PrStartResult CGainPanel::StartPr(bool scopeRunning, int delayFromEdit) {
    PrStartResult r;
    if (!BothPointsTaught()) {
        r.error = MsgText("ALL", 2, "Position Not Teached OK !");
        return r;
    }
    const auto failed = [&r] {
        // Its own number: 17 of this section is the tuning text "Error : Previous Tuning not
        // Finished !".
        r.error = Text(122, "Pr Mode Running Error:") + "\n" + ErrMsg.get();
        return r;
    };
    {
        // While the scope runs, no port hold is taken here and the reads go ahead without one;
        // otherwise a refused port fails the start.
        PortHold port(!scopeRunning);
        if (!scopeRunning && !port.held) return failed();
        int16_t version = 0;
        if (!Read(reg::P0_00, &version, 1)) return failed();
        pause();
        if (static_cast<uint16_t>(version) > kPanelP2_30Firmware || Maint.p2_30Enable) {
            if (!Write(reg::P2_30, kPanelP2_30)) return failed();
            pause();
        }
        std::array<int16_t, 2> gear{};
        if (!Read(reg::P1_44, gear.data(), 2)) return failed();
        pause();
        // The ratio is gear[0] over gear[1], so 16 and 10 give 1.6; a zero divisor or a
        // non-positive ratio falls back to 1.0.
        gearRatio_ = gear[1] != 0 ? static_cast<double>(gear[0]) / gear[1] : 1.0;
        if (gearRatio_ <= 0) gearRatio_ = 1.0;
        // Positions and distance_ are rewritten only after teaching; otherwise the last written
        // distance_ stays in use.
        if (pointsChanged) {
            const PrPositions p = SplitPrPositions(point1, point2, gearRatio_);
            std::array<int16_t, 4> words{};
            // Each word is narrowed to 16 bits; the low words from SplitPrPositions stay within
            // plus or minus 9999.
            std::transform(p.words.begin(), p.words.end(), words.begin(),
                           [](int32_t w) { return static_cast<int16_t>(w); });
            if (!WriteBlock(reg::P1_15, words)) return failed();
            distance_ = p.distance;
            pause();
            pointsChanged = false;
        }
    }
    // The minimum is never below 300, and a requested delay below it is raised, with delayRaised
    // telling the caller.
    minPrDelay = std::max(kMinCycleFloor, MinPrCycleMs(moveSpeed, acc, dec, gearRatio_, distance_));
    prDelay = delayFromEdit;
    if (prDelay < minPrDelay) {
        prDelay = minPrDelay;
        r.delayRaised = true;
    }
    std::string refusal;
    // A refused PR-cycle hold fails the start after the positions were already written.
    prHold_ = TheDriveOwner().Begin(DriveActivity::PrCycle, refusal);
    if (!prHold_) {
        r.error = refusal;
        return r;
    }
    // If the drive owner stops the cycle, the flags are cleared just as PrTick would clear them.
    prHold_.OnStop([this] {
        prCommand = false;
        prRunning = false;
        cycleStopped = true;
    });
    prCommand = true;
    prRunning = true;
    cycleStopped = false;
    r.ok = true;
    return r;
}

void CGainPanel::RequestPrStop() {
    prCommand = false;
}

// Called once per cycle step, it returns false and drops prHold_ once the cycle has ended through
// an alarm, a stop request or an earlier write failure. Each running call flips position select,
// so successive triggers alternate between the two points, and it holds the trigger for 70 ms.
bool CGainPanel::PrTick() {
    if (alarmPresent) prCommand = false;
    if (!prCommand) {
        prRunning = false;
        cycleStopped = true;
        prHold_ = {};
        return false;
    }
    diWord = static_cast<uint16_t>(diWord ^ diword::kPositionSelect);
    diWord = static_cast<uint16_t>(diWord | diword::kTrigger);
    (void)writeDi();
    std::this_thread::sleep_for(std::chrono::milliseconds(kTriggerHoldMs));
    diWord = static_cast<uint16_t>(diWord & ~diword::kTrigger);
    // Only the trigger-release write is checked; its failure ends the cycle on the next call.
    if (!writeDi()) prCommand = false;
    return true;
}

// P2-30 is set to 0 before the inertia value from the last Monitor tick is written to P1-37.
bool CGainPanel::WriteInertia(std::string& error) {
    PortHold port(true);
    if (port.held && Write(reg::P2_30, 0) && Write(reg::P1_37, static_cast<uint16_t>(inertiaRaw)))
        return true;
    error = ErrMsg.get();
    return false;
}

}  // namespace orva::tools
