// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingLogic.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/MainShell.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/LinkTables.h"
#include "link/LinkTexts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/Thdbackground.h"

namespace orva {

namespace {

// Both ends are inclusive. GoOnLine and WriteLinkToDrive check the station against these bounds
// before touching the link.
constexpr int kMinStation = 1;
constexpr int kMaxStation = 254;

// Blocks the calling thread. It gives the pauses between closing and reopening the port and
// between the identify steps.
void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns an empty view for empty or all-whitespace input. Otherwise it returns the span from the
// first to the last non-whitespace character, e.g. " 12\r\n" becomes "12".
std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The station box as a trimmed integer.
std::optional<int> StationOf(const std::string& text) {
    // FieldToInt's error text is dropped here. Callers only need to know that the text is no
    // integer, and they show their own message.
    int value = 0;
    std::string error;
    if (!FieldToInt(std::string(Trim(text)), value, error)) return std::nullopt;
    return value;
}

// Shared by both station checks so that the same text appears for a station outside 1..254.
std::string StationRangeText() {
    return SettingMsg(1, "Station no. must be within range(1,254)");
}

// SettingEffects members may be empty, so each optional callback runs only when set.
void Call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

// Every message of the settings window comes from section "Setting_F", with def as fallback.
std::string SettingMsg(int id, std::string_view def) {
    return MsgText(kSettingSection, id, def);
}

// The current mapping comes first. Each detected device is added only if it is not yet listed, so
// duplicates in `detected` and a repeat of the current path collapse to one entry.
std::vector<std::string> PortDeviceChoices(int portIndex,
                                           const std::vector<std::string>& detected) {
    std::vector<std::string> choices{ComDevicePath(portIndex)};
    for (const std::string& d : detected)
        if (std::find(choices.begin(), choices.end(), d) == choices.end()) choices.push_back(d);
    return choices;
}

std::string OnLineStatusText() {
    return OnLineText(OnLine);
}

// An unknown index gives nullopt. Otherwise identityCode splits into its high 16 bits for nDev0
// and its low 16 bits for nDev1, e.g. 0x00020001 gives nDev0 2 and nDev1 1. The sub-type becomes
// nDev2.
std::optional<DEV_INF> DeviceOfListEntry(int devIdx) {
    const DeviceListEntry* e = DeviceListItem(devIdx);
    if (!e) return std::nullopt;
    DEV_INF d;
    d.nDev0 = static_cast<int16_t>(static_cast<uint32_t>(e->identityCode) >> 16);
    d.nDev1 = static_cast<int16_t>(e->identityCode & 0xFFFF);
    d.nDev2 = static_cast<int16_t>(e->subType);
    d.nVer = 0;
    return d;
}

// Clamps each stored index into the window's ranges, so a bad saved value still selects an entry:
// ComPort 300 shows as 253 and language 5 as 2. devIdx and the assigned-station flag are copied
// unchecked.
SettingChoice ChoiceFromState() {
    SettingChoice c;
    c.onLine = OnLine;
    c.portIndex = std::clamp(ComPort.load(), 0, kSettingPortCount - 1);
    c.stationText = std::to_string(ComStat.load());
    c.baudIndex = std::clamp(ComBaud.load(), 0, kSettingsBaudCount - 1);
    c.protocolIndex = std::clamp(ComPtrtl.load(), 0, kSettingsProtocolCount - 1);
    c.devIdx = DevIdx;
    c.assignStation = AssignedStation;
    c.language = std::clamp(nLangSW.load(), 0, 2);
    return c;
}

namespace {

// Goes on-line with the controls' settings; the refusal text, or empty.
std::string GoOnLine(const SettingChoice& choice, const DEV_INF& chosen) {
    // Validation comes before any shared state changes, so a bad or out-of-range station leaves
    // the link settings as they were.
    const std::optional<int> station = StationOf(choice.stationText);
    if (!station) return SettingMsg(6, "Station number must be an interger");
    if (*station < kMinStation || *station > kMaxStation) return StationRangeText();

    // The link settings are stored before the open, so they keep the chosen values even when the
    // open or the identify fails.
    ComPort = choice.portIndex;
    ComStat = *station;
    ComBaud = choice.baudIndex;
    ComPtrtl = choice.protocolIndex;

    if (gComm.bOpened) gComm.ClosePort();
    Wait(5);
    if (!gComm.OpenPort(ComPort, ComBaud, ComPtrtl))
        // The link's report says why (missing device, access rights, busy).
        return SysText(102, "Can't connect Device!") + "\n\n" + ErrMsg.get();

    DEV_INF connected;
    // CurDevInf takes whatever the identify left in `connected`, even when it failed.
    const bool identified = IdentifyDriveInf(kIdentifyPortAsIs, connected);
    CurDevInf = connected;
    if (!identified) {
        gComm.ClosePort();
        return SysText(103, "Connecting Device Failed!");
    }
    // Only the series codes are compared, not nVer. On a mismatch the port is closed and both type
    // names are reported.
    if (connected.seriesCode() != chosen.seriesCode()) {
        gComm.ClosePort();
        return SettingMsg(118,
                          "The selected device type is NOT the same as the connected device "
                          "type!") +
               "\n\n" + SettingMsg(119, "The selected device type:") + ServoTypeName(chosen) +
               " \n" + SettingMsg(120, "The connected device type:") + ServoTypeName(connected);
    }
    // This is the only place where OnLine becomes true. ApplySettingOk cleared it first, so every
    // refusal above leaves it false.
    OnLine = true;
    return {};
}

}  // namespace

SettingResult ApplySettingOk(const SettingChoice& choice, const SettingEffects& effects) {
    try {
        // Clearing OnLine and saving the language come before anything that can fail, so a refused
        // OK still keeps the new language.
        OnLine = false;
        nLangSW = choice.language;
        SaveLanguage();

        // The device entry is checked before going on-line, so an invalid devIdx never opens the
        // port.
        const std::optional<DEV_INF> chosen = DeviceOfListEntry(choice.devIdx);
        if (!chosen) return {false, SettingMsg(15, "Don't support this type of Drive!")};

        if (choice.onLine) {
            const std::string refusal = GoOnLine(choice, *chosen);
            if (!refusal.empty()) return {false, refusal};
        } else {
            // Off-line: the chosen device becomes current. The gain panel is released before the
            // port is closed, with 20 ms in between.
            CurDevInf = *chosen;
            Call(effects.releaseGainControlPanel);
            Wait(20);
            gComm.ClosePort();
        }

        // DevIdx and AssignedStation change only after the on-line or off-line step succeeded.
        DevIdx = choice.devIdx;
        AssignedStation = choice.assignStation;

        // One copy of CurDevInf feeds both the identity callback and the caption, so both describe
        // the same device.
        const DEV_INF dev = CurDevInf;
        if (effects.deviceConfirmed) effects.deviceConfirmed(dev.identityCode());
        Call(effects.languageChanged);
        if (effects.setDeviceCaption) effects.setDeviceCaption(ServoTypeName(dev));
        if (effects.setOnLinePanel) effects.setOnLinePanel(OnLineStatusText());
        return {true, {}};
    } catch (const std::exception& e) {
        // Any exception clears the device type and sub-type and reports e.what() followed by the
        // link's error text.
        DevTypeCode = 0;
        DevSubType = 0;
        return {false, std::string(e.what()) + "\n" + ErrMsg.get()};
    }
}

SettingResult WriteLinkToDrive(const std::string& stationText, int baudIndex, int protocolIndex) {
    // The scope check comes first, so nothing is opened or written while the scope runs.
    if (ScopeState == 1) return {false, SysText(1, "Scope is Running!")};
    const std::optional<int> station = StationOf(stationText);
    if (!station || *station < kMinStation || *station > kMaxStation)
        return {false, StationRangeText()};

    // On-line, other windows' threads may use the port: take it for the whole change.
    // Off-line nobody else can hold it (every acquisition is refused then).
    bool acquired = false;
    // Reads ErrMsg before closing, so the report keeps the link's error. It releases the port only
    // when it was acquired here.
    auto fail = [&] {
        const std::string report = "Write Error!\n" + ErrMsg.get();
        if (acquired) ReleasePort();
        gComm.ClosePort();
        return SettingResult{false, report};
    };
    if (OnLine) {
        if (!AcquirePort(kPortUserSettingForm)) return fail();
        acquired = true;
    }
    // Each write goes through a fresh open with the link settings in force at that moment.
    auto reopen = [] {
        if (gComm.bOpened) gComm.ClosePort();
        return gComm.OpenPort(ComPort, ComBaud, ComPtrtl);
    };

    // ComStat and ComBaud are updated after each successful write, so the next write reaches the
    // drive where it now listens. Example: station 1 to 5 and baud 1 to 3. P3-00 goes to station 1
    // at baud 1, P3-01 to station 5 at baud 1, and P3-02 to station 5 at baud 3.
    if (!reopen()) return fail();
    if (!gComm.WriteReg(ComStat, reg::P3_00, static_cast<uint16_t>(*station))) return fail();
    ComStat = *station;
    if (!reopen()) return fail();
    if (!gComm.WriteReg(ComStat, reg::P3_01, static_cast<uint16_t>(baudIndex))) return fail();
    ComBaud = baudIndex;
    if (!reopen()) return fail();
    if (!gComm.WriteReg(ComStat, reg::P3_02, static_cast<uint16_t>(protocolIndex))) return fail();
    // The port is released only after the last write. A failed write goes through fail instead,
    // which also releases it.
    if (acquired) ReleasePort();
    ComPtrtl = protocolIndex;
    // The port was set up for the old protocol; the next user opens it with the new one.
    gComm.ClosePort();
    return {true, SettingMsg(3, "Set Com Port Satation, Baud Rate, Protocol Successfully!")};
}

void SettingWindowClosed(const SettingEffects& effects) {
    // The panel text is refreshed first. The port is closed only when off-line, so an on-line link
    // stays open for the other windows.
    if (effects.setOnLinePanel) effects.setOnLinePanel(OnLineStatusText());
    if (!OnLine) gComm.ClosePort();
    DEV_INF dev = CurDevInf;
    // Both nDev1 and nDev2 are 0, which counts as unidentified. kIdentityOrvaA is split as in
    // DeviceOfListEntry, while nDev2 and nVer keep their values.
    if (dev.nDev1 == 0 && dev.nDev2 == 0) {
        dev.nDev0 = static_cast<int16_t>(kIdentityOrvaA >> 16);
        dev.nDev1 = static_cast<int16_t>(kIdentityOrvaA & 0xFFFF);
        CurDevInf = dev;
    }
}

// --- Auto-detection ---

SettingAutoDetect::PressResult SettingAutoDetect::press(bool assignStation, int portIndex,
                                                        MessageTargetPtr target) {
    // If a search is requested, the press asks it to stop. Any other state that is not idle
    // ignores the press, and only the idle state can start a search.
    const int state = thread_.nState;
    if (state == TAppBackgroundThread::kStateRequested) {
        TAppBackgroundThread::RequestStop();
        return {Press::StopRequested, {}};
    }
    if (state != TAppBackgroundThread::kStateIdle) return {Press::Ignored, {}};

    DetectTarget record;
    record.msgId = WM_AUTO_DETECT;
    record.target = std::move(target);
    record.assignedStation = assignStation;
    // The scope check comes after the state check, so a stop request still works while the scope
    // runs.
    if (ScopeState == 1) return {Press::Refused, SysText(1, "Scope is Running!")};

    // The port is closed and progress reset before the start. running_ is set before
    // StartAutoDetect and cleared again when the start is refused.
    if (gComm.bOpened) gComm.ClosePort();
    progress_ = 0;
    ComPort = portIndex;
    running_ = true;
    if (!thread_.StartAutoDetect(record)) {
        running_ = false;
        return {Press::Refused, SettingMsg(17, "Stop Auto Detect")};
    }
    return {Press::Started, {}};
}

std::string SettingAutoDetect::buttonText() const {
    return running_ ? SettingMsg(5, "Stop Auto Detect") : SettingMsg(4, "Start Auto Detect");
}

SettingAutoDetect::Update SettingAutoDetect::handle(int64_t wParam, int64_t lParam) {
    Update u;
    // statusText is set for every message. Unknown wParam values change nothing else and report
    // progress unchanged.
    u.statusText = "Msg H=" + std::to_string(wParam) + ", L=" + std::to_string(lParam);
    if (wParam == kDetectProbing) {
        // lParam packs the port in bits 16..31, the baud index in bits 8..15 and the protocol in
        // bits 0..7. Example: 0x00030201 gives port 3, baud 2, protocol 1.
        u.portIndex = static_cast<int>((lParam >> 16) & 0xFFFF);
        u.baudIndex = static_cast<int>((lParam >> 8) & 0xFF);
        u.protocolIndex = static_cast<int>(lParam & 0xFF);
        // One step per probe, capped at kAutoProgressMax so extra probes cannot overrun the bar.
        progress_ = std::min(progress_ + 1, kAutoProgressMax);
    } else if (wParam == kDetectFound) {
        progress_ = kAutoProgressMax;
        if (gComm.bOpened) gComm.ClosePort();
        Wait(5);
        // Reopens with ComPort, ComBaud and ComPtrtl as they stand, and shows those same values in
        // the controls.
        if (!gComm.OpenPort(ComPort, ComBaud, ComPtrtl)) {
            u.message = "InitCom Error:  ComBaud=" + std::to_string(ComBaud.load()) +
                        ", protocol=" + std::to_string(ComPtrtl.load()) + "\n" + ErrMsg.get();
        } else {
            u.stationText = std::to_string(ComStat.load());
            u.baudIndex = ComBaud.load();
            u.protocolIndex = ComPtrtl.load();
            Wait(5);
            DEV_INF inf;
            // The identify result is not checked: inf is taken either way, and devIdx is -1 when
            // no list entry matches it.
            IdentifyDriveInf(kIdentifyPortAsIs, inf);
            CurDevInf = inf;
            u.selectDevice = true;
            u.devIdx = DeviceListIndexFor(inf).value_or(-1);
            // The port is closed again after identifying. The user confirms the choice with OK,
            // which opens it anew.
            gComm.ClosePort();
            u.writeEnabled = true;
            u.message = SettingMsg(0, "Auto Detection Success !");
        }
        // Also after a failed open: the buttons must come back, or the window cannot close.
        running_ = false;
        u.finished = true;
    } else if (wParam == kDetectFailed) {
        // On failure, ErrMsg is shown, writing is disabled and the drive texts are cleared.
        progress_ = kAutoProgressMax;
        u.writeEnabled = false;
        u.clearDriveTexts = true;
        u.message = ErrMsg.get();
        running_ = false;
        u.finished = true;
    }
    u.progress = progress_;
    return u;
}

// --- Timeouts window ---

ComParFields CurrentComParFields(const CORVA_COMM& comm) {
    ComParFields f;
    const CommTimeouts t = comm.CurrentTimeouts();
    // Timeouts equal to a default-constructed CommTimeouts count as never set up, so both timeout
    // fields stay empty.
    if (t != CommTimeouts{}) {
        f.readTotalTimeoutConstant = std::to_string(t.ReadTotalTimeoutConstant);
        f.readIntervalTimeout = std::to_string(t.ReadIntervalTimeout);
    }
    f.retryCount = std::to_string(comm.GetRetryCount());
    f.readRetryCount = std::to_string(comm.GetReadRetryCount());
    return f;
}

std::string IntegerFieldError(const std::string& text) {
    int v = 0;
    std::string error;
    // Empty when the text converts, else FieldToInt's error for it.
    return FieldToInt(text, v, error) ? std::string{} : error;
}

std::string ApplyComParTimeouts(const std::string& interval, const std::string& total) {
    int i = 0, t = 0;
    std::string error;
    // Evaluation stops at the first failure, so a bad interval leaves total unparsed and reports
    // the interval's error. Nothing is applied unless both convert.
    if (!FieldToInt(interval, i, error) || !FieldToInt(total, t, error)) return error;
    gComm.SetReadTimeouts(static_cast<uint32_t>(i), static_cast<uint32_t>(t));
    return {};
}

std::string ApplyComParRetryCounts(const std::string& retryCount,
                                   const std::string& readRetryCount) {
    int r = 0, rr = 0;
    std::string error;
    // Both counts are parsed before either is stored, so a bad second field leaves the first count
    // unchanged.
    if (!FieldToInt(retryCount, r, error) || !FieldToInt(readRetryCount, rr, error)) return error;
    gComm.SetRetryCount(static_cast<uint32_t>(r));
    gComm.SetReadRetryCount(rr);
    return {};
}

}  // namespace orva
