// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Alarm.h"

#include <thread>

#include "base/DriveCodes.h"
#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveOwner.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

namespace orva {

namespace {

// These letters name the five cause rows. A key is the cause word, then the row letter, then the
// language: row 1 in language 1 gives "ReasonB1".
constexpr std::string_view kRowLetters = "ABCDE";
constexpr std::array<std::string_view, 3> kCauseKeys{"Reason", "Check", "Handle"};

// Item i of the encoder table is named here, and kEncItemTextIds holds its text id at the same
// index.
constexpr std::array<std::string_view, kEncItems> kEncItemNames{
    "Coffset", "Coffset1",        "POSCNT",       "rbuf0",
    "CF : SF", "Pulse1 : Pulse0", "CRC : Pulse2", "Sin",
    "Cos",     "angle",           "Quad",         "Quad_c",
    "Cal_st",  "Modes_flag",      "W15",          "enc_warn : enc_err"};
constexpr std::array<int, kEncItems> kEncItemTextIds{301, 302, 303, 304, 305, 306, 307, 308,
                                                     309, 311, 321, 312, 313, 314, 315, 316};

// DI6 as a software alarm-reset input: its function code and its bit in P3-06 and P4-07.
constexpr uint16_t kDiFunctionAlarmReset = 102;
// This is 1 << 5, which is 32 (0x20).
constexpr uint16_t kDi6Bit = 1u << 5;
// The encoder diagnosis: items start at 48, the sample time written with each item.
constexpr int kEncItemBase = 48;
constexpr uint16_t kEncSampleTime = 250;

std::string AlarmMsg(int id, std::string_view def) {
    return MsgText(kAlarmMsgSection, id, def);
}

// Identifies the drive while the caller holds the port; ErrMsg gets the window's text.
bool IdentifyHeld() {
    // On failure, the identification's own reason stays in ErrMsg, after the connection header and
    // a blank line.
    if (IdentifyDrive(kIdentifyPortAsIs)) return true;
    ErrMsg = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
    return false;
}

// The port of the alarm window for one operation; given back on every way out.
class AlarmPort {
  public:
    // AcquirePort may refuse the port. held_ records whether it was taken, so the destructor
    // releases only a port this object holds.
    AlarmPort() : held_(AcquirePort(kPortUserAlarm)) {}
    ~AlarmPort() {
        if (held_) ReleasePort();
    }
    AlarmPort(const AlarmPort&) = delete;
    AlarmPort& operator=(const AlarmPort&) = delete;
    bool held() const { return held_; }

  private:
    bool held_;
};

// These single-register helpers always go through ComStat and return whether the transfer
// succeeded.
bool ReadOne(uint16_t address, int16_t& v) {
    return gComm.ReadRegs(ComStat, address, &v, 1);
}

bool WriteOne(uint16_t address, uint16_t v) {
    return gComm.WriteReg(ComStat, address, v);
}

}  // namespace

// The A+ and AB series use their own prefix only for the listed codes. Codes are compared as text,
// so "04" does not match "4" and falls back to A_ALE.
std::string AlarmSectionPrefix(int series, std::string_view code) {
    switch (series) {
        case kAlarmSeriesA:
            return "A_ALE";
        case kAlarmSeriesAPlus:
            return (code == "4" || code == "24" || code == "25") ? "AP_ALE" : "A_ALE";
        case kAlarmSeriesAB:
            return (code == "4" || code == "30") ? "AB_ALE" : "A_ALE";
        case kAlarmSeriesB:
            return "B_ALE";
        case kAlarmSeriesKeypadA:
        case kAlarmSeriesKeypadB:
            return "B_Keypad";
        default:
            return {};
    }
}

// Series AB with code "30" gives "AB_ALE30". A series outside the list gives just the code.
std::string AlarmSectionName(int series, std::string_view code) {
    return AlarmSectionPrefix(series, code) + std::string(code);
}

// ORVA-A sub-types other than 0, 1 and 4, and every other identity, give no series.
std::optional<int> AlarmSeriesOfDrive(int32_t identityCode, int subType) {
    if (identityCode == kIdentityOrvaB) return kAlarmSeriesB;
    if (identityCode != kIdentityOrvaA) return std::nullopt;
    switch (subType) {
        case 0:
            return kAlarmSeriesA;
        case 1:
            return kAlarmSeriesAPlus;
        case 4:
            return kAlarmSeriesAB;
        default:
            return std::nullopt;
    }
}

// Every ORVA-A sub-type gets the A_ALE prefix and a list entry. Sub-types other than 1 and 4 show
// as kAlarmSeriesA. Drives of other identities get an empty prefix and no entry.
AlarmHistorySeries AlarmHistorySeriesOf(int32_t identityCode, int subType) {
    if (identityCode == kIdentityOrvaA)
        return {"A_ALE", subType == 1   ? kAlarmSeriesAPlus
                         : subType == 4 ? kAlarmSeriesAB
                                        : kAlarmSeriesA};
    if (identityCode == kIdentityOrvaB) return {"B_ALE", kAlarmSeriesB};
    return {};
}

bool AlarmText::empty() const {
    if (!name.empty() || !content.empty()) return false;
    for (const auto& row : causes)
        for (const std::string& cell : row)
            if (!cell.empty()) return false;
    return true;
}

// Language 2 reads keys such as "Name2" and "Content2". causes[r][c] holds cause column c (reason,
// check, handle) of row r.
AlarmText AlarmTextOf(const IniFile& ini, std::string_view section, int lang) {
    const std::string l = std::to_string(lang);
    AlarmText t;
    t.name = ini.readString(section, "Name" + l, "");
    t.content = ini.readString(section, "Content" + l, "");
    for (int r = 0; r < kAlarmCauseRows; ++r)
        for (size_t c = 0; c < kCauseKeys.size(); ++c)
            t.causes[static_cast<size_t>(r)][c] = ini.readString(
                section, std::string(kCauseKeys[c]) + kRowLetters[static_cast<size_t>(r)] + l, "");
    return t;
}

std::filesystem::path AlarmInfPath() {
    return Paths().resource("AlarmInf.ini");
}

std::filesystem::path AlarmPicturePath(int series, std::string_view code) {
    if (series != kAlarmSeriesB) return {};
    // A positive number, as the code reads: "05" names A05.jpg, "0" and "x" name nothing.
    int n = 0;
    for (char ch : code) {
        // The limit on n stops the loop before the multiply can overflow. Any non-digit character
        // gives an empty path.
        if (ch < '0' || ch > '9' || n > 100000) return {};
        n = n * 10 + (ch - '0');
    }
    if (code.empty() || n <= 0) return {};
    // The picture name uses the code text as given, so "05" gives A05.jpg and not A5.jpg.
    return Paths().resource("icons") / ("A" + std::string(code) + ".jpg");
}

// The port is taken first, then the drive is identified, then P0-01 is read. out changes only once
// all three have succeeded, and its identity and sub-type are those the identification left in
// DevTypeCode and DevSubType.
bool ReadPresentAlarm(PresentAlarm& out) {
    AlarmPort port;
    if (!port.held()) return false;
    if (!IdentifyHeld()) return false;
    int16_t code = 0;
    if (!ReadOne(reg::P0_01, code)) return false;
    out.identityCode = DevTypeCode;
    out.subType = DevSubType;
    out.series = AlarmSeriesOfDrive(out.identityCode, out.subType);
    out.code = code;
    return true;
}

// This returns true even when some or all history reads fail. Each failed row is reset to empty,
// and the successful rows keep their values.
bool ReadAlarmHistory(AlarmHistory& out) {
    AlarmPort port;
    if (!port.held()) return false;
    if (!IdentifyHeld()) return false;
    out.series = AlarmHistorySeriesOf(DevTypeCode, DevSubType);
    for (size_t n = 0; n < out.codes.size(); ++n) {
        int16_t v = 0;
        if (ReadOne(static_cast<uint16_t>(reg::P4_00 + n), v))
            out.codes[n] = v;
        else
            out.codes[n].reset();
    }
    return true;
}

// Code 0 means no alarm. Any code not listed here, for example 1, is treated as one that a reset
// pulse clears.
AlarmResetOutcome AlarmResetRule(int code) {
    switch (code) {
        case 0:
            return AlarmResetOutcome::NoAlarm;
        case 2:
        case 3:
        case 10:
        case 13:
        case 14:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20:
            return AlarmResetOutcome::SourceFirst;
        case 4:
        case 11:
            return AlarmResetOutcome::RebootFirst;
        case 17:
            return AlarmResetOutcome::EepromError;
        default:
            return AlarmResetOutcome::Pulsed;
    }
}

// The steps run in order: the drive-owner hold, the port, the identity check, then the alarm code.
// A refused hold copies its reason into ErrMsg. The other failures before the pulse leave whatever
// the failing call wrote, and all of them return outcome Failed.
AlarmResetResult ResetAlarmOrvaB(std::chrono::milliseconds stepWait) {
    AlarmResetResult r;
    std::string refusal;
    DriveOwner::Hold hold = TheDriveOwner().Begin(DriveActivity::AlarmReset, refusal);
    if (!hold) {
        ErrMsg = refusal;
        return r;
    }
    AlarmPort port;
    if (!port.held()) return r;
    int32_t identity = 0;
    if (!gComm.ReadDevCode(ComStat, identity)) return r;
    if (identity != kIdentityOrvaB) {
        r.outcome = AlarmResetOutcome::NotOrvaB;
        r.text = AlarmMsg(32, "The Driver connected is not ORV-B type !");
        return r;
    }
    int16_t code = 0;
    if (!ReadOne(reg::P0_01, code)) return r;
    r.code = code;
    r.outcome = AlarmResetRule(code);
    switch (r.outcome) {
        case AlarmResetOutcome::NoAlarm:
            r.text = AlarmMsg(1, "No Alarm! Not Need to Reset!");
            return r;
        case AlarmResetOutcome::SourceFirst:
            r.text = AlarmMsg(3,
                              "Alarm Reset can't clean this alram until to eliminate the error "
                              "source, then this alarm information would automatically disappear!");
            return r;
        case AlarmResetOutcome::RebootFirst:
            r.text = AlarmMsg(4,
                              "It must to reboot the Drive again to clean error message after "
                              "eliminating error source!");
            return r;
        case AlarmResetOutcome::EepromError:
            r.text = AlarmMsg(5,
                              "Alarm reset can't clean this error message because this may be "
                              "inner hardware EEPROM error!");
            return r;
        default:
            break;
    }

    // The pulse. P2-10..P2-15 are read first as a check of the line.
    r.outcome = AlarmResetOutcome::Failed;
    int16_t di[6] = {};
    int16_t word = 0, mask = 0;
    if (!gComm.ReadRegs(ComStat, reg::P2_10, di, 6)) return r;
    // di[5] is P2-15, the current function of DI6. It is written back as the last step.
    const auto di6 = static_cast<uint16_t>(di[5]);
    if (!ReadOne(reg::P4_07, word) || !ReadOne(reg::P3_06, mask)) return r;
    const auto savedWord = static_cast<uint16_t>(word);
    const auto savedMask = static_cast<uint16_t>(mask);

    auto wait = [&] { std::this_thread::sleep_for(stepWait); };
    // A step that fails stops the pulse; what was changed is put back (and retried when the
    // line is down), so that DI6 does not stay a software reset input.
    hold.Undo("P4-07, P3-06, P2-15", [savedWord, savedMask, di6] {
        const std::string why = ErrMsg.get();
        AlarmPort p;
        const bool ok = p.held() && WriteOne(reg::P4_07, savedWord) &&
                        WriteOne(reg::P3_06, savedMask) && WriteOne(reg::P2_15, di6);
        ErrMsg = why;
        return ok;
    });
    // fail() ends the hold with the undo still registered and returns r with outcome Failed.
    auto fail = [&] {
        hold.End();
        return r;
    };
    // The function is set first, then the DI6 mask bit, then the DI6 word bit is cleared, so the
    // input gives an off-to-on edge. For example, savedWord 0x0003 stays 0x0003 here and becomes
    // 0x0023 for the pulse.
    if (!WriteOne(reg::P2_15, kDiFunctionAlarmReset)) return fail();
    if (!WriteOne(reg::P3_06, savedMask | kDi6Bit)) return fail();
    if (!WriteOne(reg::P4_07, savedWord & ~kDi6Bit)) return fail();
    wait();
    const auto pulse = static_cast<uint16_t>(savedWord | kDi6Bit);
    if (!WriteOne(reg::P4_07, pulse)) return fail();
    DebugLog("P4_07=" + std::to_string(pulse));
    wait();
    // The changes are put back in reverse order: the word, then the mask, then DI6's function.
    if (!WriteOne(reg::P4_07, savedWord)) return fail();
    wait();
    if (!WriteOne(reg::P3_06, savedMask)) return fail();
    wait();
    if (!WriteOne(reg::P2_15, di6)) return fail();
    // The undo is dropped only after every restoring write has succeeded.
    hold.DropAll();
    r.outcome = AlarmResetOutcome::Pulsed;
    return r;
}

std::string_view EncoderItemName(int item) {
    // An item outside 0..15 gives an empty name, and EncoderItemTextId gives 0 for it.
    if (item < 0 || item >= kEncItems) return {};
    return kEncItemNames[static_cast<size_t>(item)];
}

int EncoderItemTextId(int item) {
    if (item < 0 || item >= kEncItems) return 0;
    return kEncItemTextIds[static_cast<size_t>(item)];
}

// "Group %02d Error" with 3 gives "Group 03 Error". "%5d" with 42 gives "   42". Reading of width
// digits stops once the width reaches 100.
std::string FormatGroupNumber(std::string_view format, int n) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        const bool zero = j < format.size() && format[j] == '0';
        if (zero) ++j;
        int width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100)
            width = width * 10 + (format[j++] - '0');
        if (j < format.size() && format[j] == 'd') {
            std::string digits = std::to_string(n);
            if (static_cast<int>(digits.size()) < width)
                digits.insert(0, static_cast<size_t>(width) - digits.size(), zero ? '0' : ' ');
            out += digits;
            i = j;
        } else {
            // A % that is not followed by an optional 0, digits and d is copied alone. The
            // characters after it are copied by the next iterations.
            out += '%';
        }
    }
    return out;
}

std::string EncoderGroupTitle(int group) {
    return FormatGroupNumber(AlarmMsg(299, "Group %02d Error"), group);
}

EncoderReadResult ReadEncoderErrors(const std::function<bool(int, int, int16_t)>& onValue,
                                    EncoderReadTiming timing) {
    AlarmPort port;
    if (!port.held()) return EncoderReadResult::Failed;
    DEV_INF inf;
    if (!IdentifyDriveInf(kIdentifyAcquire, inf)) {
        ErrMsg = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
        return EncoderReadResult::Failed;
    }
    // Only ORVA-A with nDev2 equal to 1 passes, and nothing has been written to the drive before
    // this check.
    if (inf.identityCode() != kIdentityOrvaA || inf.nDev2 != 1) {
        ErrMsg = AlarmMsg(286, "Only Support ORVA-A+ Type");
        return EncoderReadResult::NotAPlus;
    }
    auto failed = [] {
        ErrMsg = AlarmMsg(287, "Read Failed!") + " : \n\n" + ErrMsg.get();
        return EncoderReadResult::Failed;
    };
    // Both factory access codes are written in turn to P2-08 before any P6 register is used. If
    // either write fails, the result is Failed.
    const auto f1 = static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess1));
    const auto f2 = static_cast<uint16_t>(DriveCode(drivecode::kFactoryAccess2));
    if (!gComm.WriteRegs(ComStat, reg::P2_08, &f1, 1) ||
        !gComm.WriteRegs(ComStat, reg::P2_08, &f2, 1))
        return failed();
    for (int g = 0; g < kEncGroups; ++g) {
        for (int i = 0; i < kEncItems; ++i) {
            // The selector is 16 * group + item + 48, so group 2, item 5 selects 85. The sample
            // time is written again for every item.
            if (!WriteOne(reg::P6_48, static_cast<uint16_t>(kEncItems * g + i + kEncItemBase)) ||
                !WriteOne(reg::P6_50, kEncSampleTime))
                return failed();
            std::this_thread::sleep_for(timing.afterSelect);
            int16_t v = 0;
            if (!ReadOne(reg::P6_52, v)) return failed();
            // When the callback stops the read, the port is given back by the AlarmPort destructor
            // on return.
            if (!onValue(g, i, v)) return EncoderReadResult::Stopped;
            std::this_thread::sleep_for(timing.afterRead);
        }
    }
    return EncoderReadResult::Done;
}

}  // namespace orva
