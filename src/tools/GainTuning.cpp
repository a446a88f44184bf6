// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/GainTuning.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "base/DriveCodes.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/LinkTexts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

namespace orva::tools {

namespace {

// The sub-type numbers that GainMachineOf tells apart under the ORVA-A identity; any other
// sub-type of that identity maps to -1.
constexpr int kSubTypeA = 0;
constexpr int kSubTypeAPlus = 1;
constexpr int kSubTypeAB = 4;
// A device type that would be list entry 6, which the list does not have.
constexpr int32_t kIdentityNoEntry = 0x30004;
constexpr int kKeypadA = 4;
constexpr int kKeypadB = 5;
// After switching the drive to manual tuning, before looking again.
constexpr auto kModeSettle = std::chrono::milliseconds(200);

// The download's write order. The range check and the read-back comparison walk it too, each
// skipping P1-37 when the machine has no inertia ratio. The slots P2-01, P2-03 and P2-05 are read
// by an upload but are not in this table.
constexpr DownloadItem kOrder[] = {
    {kSlotP1_37, "P1-37"},
    {kSlotP2_00, "P2-00"},
    {kSlotP2_02, "P2-02"},
    {kSlotP2_04, "P2-04"},
    {kSlotP2_06, "P2-06"},
    {kSlotP2_23, "P2-23"},
    {kSlotP2_24, "P2-24"},
    {kSlotP2_25, "P2-25"},
    {kSlotP2_26, "P2-26"},
};

// Indexed by GainSlot, so the entries must follow the enum's order.
constexpr std::string_view kSlotNames[kGainSlots] = {
    "P2-00", "P2-01", "P2-02", "P2-03", "P2-04", "P2-05",
    "P2-06", "P2-23", "P2-24", "P2-25", "P2-26", "P1-37",
};

constexpr uint16_t kSlotAddress[kGainSlots] = {
    reg::P2_00, reg::P2_00 + 1, reg::P2_02, reg::P2_02 + 1, reg::P2_04, reg::P2_04 + 1,
    reg::P2_06, reg::P2_23,     reg::P2_24, reg::P2_25,     reg::P2_26, reg::P1_37,
};

// Hz for each P2-31 index 0..15; TuningBandwidthHz guards the index.
constexpr int kBandwidthHz[kTuningBandwidths] = {10, 15, 20,  25,  30,  35,  45,  55,
                                                 65, 80, 100, 120, 145, 170, 205, 250};

std::string Msg(int id, std::string_view def) {
    return MsgText(kGainSection, id, def);
}

// Holds the port from a successful take to the end of the scope.
class PortHold {
  public:
    // Records the result of the take, so release() only gives back a port that was really taken.
    bool take(int user) { return held_ = AcquirePort(user); }
    // Safe to call twice: DownloadGains releases early, and the destructor then does nothing.
    void release() {
        if (held_) ReleasePort();
        held_ = false;
    }
    ~PortHold() { release(); }
    PortHold() = default;
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

  private:
    bool held_ = false;
};

// False when the exchange fails; callers then show ErrMsg, which holds the link's report.
bool Read(uint16_t address, int16_t* v, int count = 1) {
    return gComm.ReadRegs(ComStat, address, v, count);
}

// The cast keeps the low 16 bits, so a negative value is sent as its two's complement, e.g. -1
// goes out as 0xFFFF.
bool Write(uint16_t address, int v) {
    return gComm.WriteReg(ComStat, address, static_cast<uint16_t>(v));
}

std::string ConnectFailed() {
    return SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
}

// The gain registers of a drive as the upload reads them; P1-37 only when asked.
bool ReadGainRegisters(bool withInertia, GainValues& v) {
    // P1-37 is read first, and the first failure ends the whole read. The seven-register block
    // fills slots P2_00..P2_06 because they are contiguous in GainSlot, and the four-register
    // block fills P2_23..P2_26 the same way.
    if (withInertia && !Read(reg::P1_37, &v[kSlotP1_37])) return false;
    return Read(reg::P2_00, &v[kSlotP2_00], 7) && Read(reg::P2_23, &v[kSlotP2_23], 4);
}

// An entry's text without its surrounding blanks.
std::string Trimmed(std::string_view text) {
    // Only spaces are stripped, e.g. "  12 " gives "12". An all-blank text gives an empty string,
    // which both number parsers refuse.
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of(' ') - b + 1));
}

// Strict whole-text integer.
std::optional<long> WholeNumber(std::string_view text) {
    const std::string t = Trimmed(text);
    char* end = nullptr;
    errno = 0;
    // errno is cleared first so that an out-of-range value (ERANGE) is caught. The end pointer
    // must reach the end of the text, so "12a" is refused while "+5" is accepted.
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || errno != 0 || end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

std::optional<double> RealNumber(std::string_view text) {
    const std::string t = Trimmed(text);
    char* end = nullptr;
    // Overflow returns an infinity, and "nan" parses as NaN; isfinite refuses both. A partial
    // parse is refused as in WholeNumber.
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The tuning mode written to P2-32 with the bandwidth assigned by P2-31: step 3 of a start
// and of "Write Now". False with `error` set.
bool WriteTuningMode(int mode, std::string& error) {
    // P2-32 is read before the mode is checked, so a link failure is reported ahead of a missing
    // mode choice.
    int16_t p2_32 = 0;
    if (!Read(reg::P2_32, &p2_32)) {
        error = ErrMsg.get();
        return false;
    }
    if (mode != 1 && mode != 2) {
        error = Msg(15, "must select P232");
        return false;
    }
    // Keeps the upper digits and replaces the last one with the mode, e.g. P2-32 = 20 with mode 1
    // writes 21.
    if (!Write(reg::P2_32, p2_32 / 10 * 10 + mode)) {
        error = ErrMsg.get();
        return false;
    }
    return true;
}

bool WriteTuningBlock(const TuningSettings& s) {
    // P2-44..P2-46 hold turns, frequency x10 and time in seconds, written as one three-register
    // request.
    const uint16_t block[3] = {static_cast<uint16_t>(s.turns), static_cast<uint16_t>(s.freqX10),
                               static_cast<uint16_t>(s.timeS)};
    return gComm.WriteRegs(ComStat, reg::P2_44, block, 3);
}

}  // namespace

std::span<const DownloadItem> DownloadOrder() {
    return kOrder;
}

std::string_view GainSlotName(GainSlot slot) {
    return kSlotNames[slot];
}

// Only the ORVA-A identity looks at the sub-type; the other identities map one to one.
int GainMachineOf(int32_t identityCode, int subType) {
    switch (identityCode) {
        case kIdentityOrvaA:
            if (subType == kSubTypeA) return kGainOrvaA;
            if (subType == kSubTypeAPlus) return kGainOrvaAPlus;
            if (subType == kSubTypeAB) return kGainOrvaAB;
            return -1;
        case kIdentityOrvaB:
            return kGainOrvaB;
        case kIdentityKeypadA:
            return kKeypadA;
        case kIdentityKeypadB:
            return kKeypadB;
        default:
            return -1;
    }
}

int ConnectedGainMachine() {
    const DEV_INF dev = CurDevInf.get();
    // Uses CurDevInf, which also holds the device chosen off-line. The range check turns the
    // keypads and unknown devices into -1.
    const int m = GainMachineOf(dev.identityCode(), dev.nDev2);
    return m >= kGainOrvaA && m <= kGainOrvaB ? m : -1;
}

std::array<int, kGainSlots> GainsOverDrive(const std::array<std::optional<int>, kGainSlots>& given,
                                           const GainValues& drive) {
    std::array<int, kGainSlots> v{};
    // A given value wins over the drive's, e.g. only P2-04 given = 300 yields 300 there and the
    // drive's values in every other slot.
    for (size_t i = 0; i < v.size(); ++i) v[i] = given[i].value_or(drive[i]);
    return v;
}

std::optional<GainUpload> UploadGains(std::string& error) {
    // Identification takes the port itself, so the port is taken only afterwards.
    if (!IdentifyDrive(kIdentifyAcquire)) {
        error = ConnectFailed();
        return std::nullopt;
    }
    GainUpload u;
    u.machine = GainMachineOf(DevTypeCode, DevSubType);
    if (u.machine < kGainOrvaA || u.machine > kGainOrvaB) {
        error = MsgText("Setting_F", 15, "Don't support this type of Drive!");
        return std::nullopt;
    }
    PortHold port;
    // Short-circuit: registers are read only once the port is held. Both failures show the link's
    // report.
    if (!port.take(kPortUserGainJog) || !ReadGainRegisters(HasInertiaRatio(u.machine), u.values)) {
        error = ErrMsg.get();
        return std::nullopt;
    }
    return u;
}

int BandwidthOfP2_04(int p2_04) {
    // The constant is 1/6.28; truncation drops the fraction, e.g. 628 gives 100 and 700 gives 111
    // (111.46).
    return static_cast<int>(std::trunc(p2_04 * 0.1592356687898089));
}

DownloadReport DownloadGains(int machine, const std::array<int, kGainSlots>& values,
                             const DownloadQuestions& ask) {
    DownloadReport r;
    // Returns a copy of r marked Failed with the abort prefix. The identification and device
    // refusals above return r directly, keeping the default Failed outcome without that prefix.
    const auto abort = [&r](const std::string& why) {
        r.outcome = DownloadOutcome::Failed;
        r.error = Msg(1, "Download Abort !") + "\n\n" + why;
        return r;
    };
    if (!IdentifyDrive(kIdentifyAcquire)) {
        r.error = ConnectFailed();
        return r;
    }
    const int32_t identity = DevTypeCode;
    // This identity maps to 6 rather than -1, so it passes the unsupported-device refusal and,
    // unless the selection is 6, gets the mismatch text naming the connected device.
    const int connected = identity == kIdentityNoEntry ? 6 : GainMachineOf(identity, DevSubType);
    if (connected < 0 || connected == kKeypadA || connected == kKeypadB) {
        r.error = MsgText("Setting_F", 15, "Don't support this type of Drive!");
        return r;
    }
    if (connected != machine) {
        const std::vector<std::string> names = DeviceListTexts();
        // An empty name when the selection is outside the device list.
        const std::string selected =
            machine >= 0 && machine < static_cast<int>(names.size()) ? names[machine] : "";
        r.error = Msg(32, "The device is not the same! Can NOT download!") + "\n\n" +
                  Msg(33, "The current device :") + selected + "\n" +
                  MsgText("Setting_F", 120, "The connected device type:") +
                  DeviceNameText(identity, DevSubType);
        return r;
    }
    const bool inertia = HasInertiaRatio(machine);
    // A value the register cannot hold would be cut to 16 bits and land as another value.
    for (const DownloadItem& item : kOrder) {
        if (item.slot == kSlotP1_37 && !inertia) continue;
        const int v = values[item.slot];
        if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
            return abort(std::string(item.name) + " = " + std::to_string(v) +
                         " does not fit a drive register (-32768..32767); nothing was written.");
    }
    // The confirmation comes after all checks. A No ends with outcome Cancelled and nothing
    // written.
    if (ask.confirm && !ask.confirm()) {
        r.outcome = DownloadOutcome::Cancelled;
        return r;
    }
    PortHold port;
    if (!port.take(kPortUserGainJog)) return abort(ErrMsg.get());
    int16_t mode = 0;
    if (!Read(reg::P2_32, &mode)) return abort(ErrMsg.get());
    // Loops until P2-32's last digit is 0. Each pass asks again, clears the digit (e.g. 21 becomes
    // 20), waits 200 ms and re-reads, so a drive that keeps a nonzero digit is asked about
    // repeatedly.
    while (mode % 10 != 0) {
        if (ask.switchToManual && !ask.switchToManual())
            return abort(Msg(16, "Set Manual to download values!"));
        if (!Write(reg::P2_32, mode / 10 * 10)) return abort(ErrMsg.get());
        std::this_thread::sleep_for(kModeSettle);
        if (!Read(reg::P2_32, &mode)) return abort(ErrMsg.get());
    }
    for (const DownloadItem& item : kOrder) {
        if (item.slot == kSlotP1_37 && !inertia) continue;
        // A failed write aborts, leaving the earlier registers in the list already written.
        if (!Write(kSlotAddress[item.slot], values[item.slot])) return abort(ErrMsg.get());
    }
    // readBack is set before the comparison, so a verify failure still returns the drive's values
    // for the window.
    if (!ReadGainRegisters(inertia, r.values)) return abort(ErrMsg.get());
    r.readBack = true;
    port.release();
    std::string report;
    for (const DownloadItem& item : kOrder) {
        if (item.slot == kSlotP1_37 && !inertia) continue;
        // The values passed the range check, so the cast to int16_t is exact and matches what was
        // written.
        if (r.values[item.slot] != static_cast<int16_t>(values[item.slot]))
            report += std::string(item.name) + " " + Msg(0, "Data Verify Error !");
    }
    if (!report.empty()) return abort(report);
    r.outcome = DownloadOutcome::Done;
    return r;
}

int TuningBandwidthHz(int index) {
    // Any index outside 0..15 gives 0 Hz.
    return index >= 0 && index < kTuningBandwidths ? kBandwidthHz[index] : 0;
}

std::string TuningBandwidthText(int index) {
    // "B.W." in the current language, as the gain window's label says it.
    const std::string bw = CaptionByName("Gain_Jog_F", "lbBWIn", "B.W.");
    char digit[8];
    // The index is printed in hex, e.g. 10 gives "A" and 15 gives "F".
    std::snprintf(digit, sizeof digit, "%X", index);
    return std::string(digit) + " --> " + bw + " = " + std::to_string(TuningBandwidthHz(index)) +
           " Hz";
}

std::optional<TuningPage> ReadTuningPage(std::string& error) {
    if (!IdentifyDrive(kIdentifyAcquire)) {
        error = ConnectFailed();
        return std::nullopt;
    }
    // Only the identity is checked here; ORVA-B has no sub-type case in GainMachineOf.
    if (DevTypeCode != kIdentityOrvaB) {
        error = Msg(28, "Not ORVA-B Drive, Can't Read !");
        return std::nullopt;
    }
    PortHold port;
    int16_t one[3] = {}, block[3] = {};
    // The reads stop at the first failure; the last fills turns, frequency and time from
    // P2-44..P2-46.
    if (!port.take(kPortUserGain) || !Read(reg::P2_31, &one[0]) || !Read(reg::P2_32, &one[1]) ||
        !Read(reg::P2_47, &one[2]) || !Read(reg::P2_44, block, 3)) {
        error = ErrMsg.get();
        return std::nullopt;
    }
    TuningPage p;
    p.bwIndex = one[0];
    p.p2_32 = one[1];
    p.p2_47 = one[2];
    p.turns = block[0];
    p.freqX10 = block[1];
    p.timeS = block[2];
    return p;
}

bool ReadTuningBandwidth(int& bwIndex, int& p2_32, std::string& error) {
    PortHold port;
    int16_t v[2] = {};
    if (!port.take(kPortUserGain) || !Read(reg::P2_31, &v[0]) || !Read(reg::P2_32, &v[1])) {
        error = ErrMsg.get();
        return false;
    }
    bwIndex = v[0];
    p2_32 = v[1];
    return true;
}

TuningSettings CheckTuningSettings(std::string_view turns, std::string_view freq,
                                   std::string_view time) {
    // refuse always throws, so each later dereference (*n, *t) is reached only with a value in
    // range.
    const auto refuse = [](int id, std::string_view name, std::string_view range) {
        throw EntryError(Msg(10, "Parameter setting Error, Please check the range of Values !") +
                         "\n\n" + Msg(id, name) + std::string(range));
    };
    TuningSettings s;
    const auto n = WholeNumber(turns);
    if (!n || *n < 1 || *n > 3) refuse(18, "Motor Rotation Number", " : 1~3");
    s.turns = static_cast<int>(*n);
    const auto f = RealNumber(freq);
    // The frequency is truncated to tenths, e.g. "2.57" gives 25 and "0.05" gives 0 (refused). The
    // accepted range 1..100 therefore means 0.1 to 10.0 Hz.
    const double f10 = f ? std::trunc(*f * 10) : 0;
    if (!f || f10 < 1 || f10 > 100) refuse(19, "Motor Rotation Frequency", " : 1~10");
    s.freqX10 = static_cast<int>(f10);
    const auto t = WholeNumber(time);
    if (!t || *t < 1 || *t > 60) refuse(20, "Motor Rotation Time", " : 1~60");
    s.timeS = static_cast<int>(*t);
    return s;
}

namespace {
std::optional<TuningSettings> CheckedSettings(const TuningRequest& r, std::string& error) {
    try {
        // Turns the throw into nullopt, with the shown text placed in `error`.
        return CheckTuningSettings(r.turns, r.freq, r.time);
    } catch (const EntryError& e) {
        error = e.what();
        return std::nullopt;
    }
}
}  // namespace

bool WriteTuningSettings(const TuningRequest& r, std::string& error) {
    const auto s = CheckedSettings(r, error);
    if (!s) return false;
    PortHold port;
    int16_t p2_47 = 0;
    if (!port.take(kPortUserGain) || !Read(reg::P2_47, &p2_47)) {
        error = ErrMsg.get();
        return false;
    }
    // The last digit of P2-47 is kept, so "Write Now" never starts a run. A tens digit of 1 marks
    // the bandwidth as assigned, e.g. P2-47 = 0 becomes 10 with assignBandwidth, or stays 0
    // without it.
    int control = p2_47 % 10;
    if (r.assignBandwidth) {
        control += 10;
        if (!WriteTuningMode(r.mode, error)) return false;
    }
    // Writes the block, then P2-31, the tuning enable code at P2-08 and P2-47, stopping at the
    // first failure.
    if (!WriteTuningBlock(*s) || !Write(reg::P2_31, r.bwIndex) ||
        !Write(reg::P2_08, DriveCode(drivecode::kTuningEnable)) || !Write(reg::P2_47, control)) {
        error = ErrMsg.get();
        return false;
    }
    return true;
}

bool CAutoTuning::start(const TuningRequest& r, const std::function<bool()>& confirm,
                        std::string& error) {
    error.clear();
    // A second start while running returns false with `error` left empty.
    if (running_) return false;
    // When the owner refuses, `error` carries its text.
    DriveOwner::Hold hold = TheDriveOwner().Begin(DriveActivity::Tuning, error);
    if (!hold) return false;
    // Every entry is checked before the question that precedes motion.
    const auto s = CheckedSettings(r, error);
    if (!s) return false;
    PortHold port;
    if (!port.take(kPortUserGain)) {
        error = ErrMsg.get();
        return false;
    }
    // A No returns false with the error cleared at entry; the port and the hold are given up as
    // the function returns.
    if (confirm && !confirm()) return false;
    // The last digit 1 starts the run; the start value 11 also marks the bandwidth as assigned.
    int start = 1;
    if (r.assignBandwidth) {
        if (!WriteTuningMode(r.mode, error)) return false;
        start = 11;
        if (!Write(reg::P2_31, r.bwIndex)) {
            error = ErrMsg.get();
            return false;
        }
    }
    int16_t p2_47 = 0;
    if (!Read(reg::P2_47, &p2_47)) {
        error = ErrMsg.get();
        return false;
    }
    // A nonzero last digit means a run is still going on the drive.
    if (p2_47 % 10 != 0) {
        error = Msg(17, "Error : Previous Tuning not Finished !");
        return false;
    }
    // Registered before any start write. Its work takes the port itself and writes start/10*10 (10
    // or 0), clearing only the last digit.
    hold.Undo(Msg(124, "tuning start (P2-47)"), [start] {
        PortHold p;
        return p.take(kPortUserGain) && Write(reg::P2_47, start / 10 * 10);
    });
    if (!WriteTuningBlock(*s) || !Write(reg::P2_08, DriveCode(drivecode::kTuningEnable)) ||
        !Write(reg::P2_47, start)) {
        error = ErrMsg.get();
        return false;
    }
    // The hold becomes the member only once every write has succeeded.
    hold_ = std::move(hold);
    startValue_ = start;
    running_ = true;
    // E.g. timeS 7: time-out 10500 ms, time left 8000 ms (odd seconds add one), progressMax
    // 8000/250 = 32.
    timeOutMs_ = static_cast<int>(std::trunc(s->timeS * 1.5 * 1000));
    timeLeftMs_ = s->timeS * 1000 + (s->timeS % 2 != 0 ? 1000 : 0);
    progressMax_ = timeLeftMs_ / kTuningTickMs;
    progress_ = 0;
    return true;
}

void CAutoTuning::finish(bool putBack) {
    // With putBack false, DropAll discards the undo because the drive has already cleared P2-47;
    // otherwise the hold is given up with its undo still in place.
    running_ = false;
    if (!putBack) hold_.DropAll();
    hold_ = {};
}

void CAutoTuning::stop() {
    if (!running_) return;
    // Filling the bar and keeping the undo lets the hold clear P2-47's last digit.
    progress_ = progressMax_;
    finish(true);
}

CAutoTuning::Outcome CAutoTuning::tick(std::string& error) {
    if (!running_) return Outcome::Idle;
    // A tick that arrives while another is in progress only reports Running.
    if (busy_) return Outcome::Running;
    busy_ = true;
    // Clears busy_ on every return path.
    struct Unbusy {
        bool& b;
        ~Unbusy() { b = false; }
    } unbusy{busy_};
    if (progress_ < progressMax_) ++progress_;
    PortHold port;
    // Checked before polling. With timeS 10 (15000 ms), 60 Running ticks pass and the 61st times
    // out.
    if (timeOutMs_ <= 0) {
        // P2-47 = 0 whatever the drive answers; a write the line keeps from the drive is the
        // owner's to retry.
        const bool written = port.take(kPortUserGain) && Write(reg::P2_47, 0);
        // When the write reached the drive the undo is dropped; otherwise it stays for the owner
        // to retry.
        finish(!written);
        return Outcome::TimeOut;
    }
    if (!port.take(kPortUserGain)) {
        error = ErrMsg.get();
        finish(true);
        return Outcome::PortError;
    }
    int16_t p2_47 = 0;
    // A failed read counts as still running, so a silent drive ends only by time-out. A last digit
    // of 0 means the drive finished on its own, so the undo is dropped.
    if (Read(reg::P2_47, &p2_47) && p2_47 % 10 == 0) {
        progress_ = progressMax_;
        finish(false);
        return Outcome::Complete;
    }
    timeOutMs_ -= kTuningTickMs;
    timeLeftMs_ -= kTuningTickMs;
    return Outcome::Running;
}

}  // namespace orva::tools
