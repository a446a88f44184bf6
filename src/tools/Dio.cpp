// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Dio.h"

#include <chrono>
#include <thread>

#include "base/DriveCodes.h"
#include "base/DriveIdentity.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "tools/Monstate.h"

namespace orva {

namespace {

// Message file section for this file's MsgText lookups.
constexpr const char* kSection = "DIO_F";

// A put-back: the port, the writes, a few attempts.
std::function<bool()> PutBackStep(std::function<bool(int station)> writes) {
    // ComStat is captured when the put-back is registered, so the restore writes to the station
    // that was current at forcing time even if ComStat changes later.
    const int st = ComStat;
    return [st, writes = std::move(writes)] {
        // Up to kRestoreAttempts (3) tries, 100 ms apart. A port that cannot be taken just moves
        // on to the next try; a write failure ends early only when the link reports the device
        // gone.
        for (int attempt = 0; attempt < CDioSession::kRestoreAttempts; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!AcquirePort(kPortUserDio)) continue;
            const bool ok = writes(st);
            ReleasePort();
            if (ok) return true;
            // A vanished device will not come back within the attempts.
            if (LinkDeviceGone()) break;
        }
        return false;
    };
}

uint16_t Bit(int i) {
    // Bit mask of DI/DO index i; callers pass 0-based indexes.
    return static_cast<uint16_t>(1u << i);
}

}  // namespace

DioCounts DioCountsFor(int32_t devType) {
    if (devType == kIdentityOrvaA) return {8, 5};
    if (devType == kIdentityOrvaB) return {6, 3};
    return {};
}

std::string DioFunctionSection(int32_t devType, int subType, bool di) {
    if (devType == kIdentityOrvaA)
        return subType == 2 ? (di ? "A_DI_Function_Widing" : "A_DO_Function_Widing")
                            : (di ? "A_DI_Function" : "A_DO_Function");
    if (devType == kIdentityOrvaB) return di ? "B_DI_Function" : "B_DO_Function";
    return {};
}

DioRow DioRowFor(int16_t code, int32_t devType, int subType, bool di) {
    DioRow r;
    r.present = true;
    // The double modulo keeps the function number in 0..99 even for negative codes. For example,
    // -5 gives -5 % 100 = -5, then +100 = 95. Code 123 gives function 23 as normally open; code 23
    // gives the same function as normally closed; any negative code also counts as normally
    // closed.
    const int function = ((code % 100) + 100) % 100;
    r.normallyClosed = code < 100;
    // An unknown device gives an empty section name, so the lookup falls back to "- - -".
    r.name = SysSectionText(DioFunctionSection(devType, subType, di), function, "- - -");
    if (r.normallyClosed) {
        r.name += " (B)";
        r.colour = kDioColourClosed;
        r.fontColour = kColourWhite;
    } else {
        r.colour = kDioColourOpen;
        r.fontColour = kColourBlack;
    }
    return r;
}

std::array<DioRow, kDioRows> DioRowsFor(int32_t devType, int subType,
                                        const std::array<int16_t, kDioRows>& codes) {
    const DioCounts n = DioCountsFor(devType);
    std::array<DioRow, kDioRows> rows;
    // Rows 0..7 are DI and rows 8..12 are DO; k is the index within its group. For an ORVA-B (6
    // DI, 3 DO), rows 6, 7, 11 and 12 stay unused: present false, name "---", default colours.
    for (int i = 0; i < kDioRows; ++i) {
        const bool di = i < kDioMaxDi;
        const int k = di ? i : i - kDioMaxDi;
        if (k < (di ? n.di : n.dout)) {
            rows[i] = DioRowFor(codes[i], devType, subType, di);
        } else {
            rows[i].name = "---";
        }
    }
    return rows;
}

DioStateText DioOnOff(bool on) {
    // In the window's language (the caption file's state texts).
    return on ? DioStateText{CaptionByName("DIO_F", "stOn", "ON"), kColourYellow, kColourRed}
              : DioStateText{CaptionByName("DIO_F", "stOff", "Off"), kColourNavy, kColourAqua};
}
DioStateText DioBlankState() {
    return {"- - -", kColourNavy, kColourAqua};
}
DioStateText DioErrorState() {
    return {"-=====-", kColourRed, kColourYellow};
}

bool DioOutputOn(uint16_t forcedDo, uint16_t doStatus, int i) {
    // A non-zero forced word replaces the status word entirely. For example, forcedDo 0b001 and
    // doStatus 0b110 make DO 1 (i = 1) read off.
    return ((forcedDo != 0 ? forcedDo : doStatus) & Bit(i)) != 0;
}

// --- session -------------------------------------------------------------------------------

void CDioSession::Forget() {
    devType = 0;
    devSubType = 0;
    rowsSet = false;
    firstPollDone = false;
}

CDioSession::Tick CDioSession::Poll() {
    Tick t;
    bool got = false;
    // Up to kPortAttempts (5) tries to take the port; if all fail, the poll asks to stop with the
    // port error text.
    for (int i = 0; i < kPortAttempts && !got; ++i) got = AcquirePort(kPortUserDio);
    if (!got) {
        t.code = dioerr::kPort;
        t.text = ErrMsg.get();
        t.stop = true;
        return t;
    }
    // Every failure after the port was taken releases it. Only communication failures (exchange
    // true) consult the link-loss watch. When it reports the link lost, the tick asks to stop and
    // the text becomes the device's own report in ErrMsg.
    auto fail = [&](int code, std::string text, bool exchange) {
        t.code = code;
        t.text = std::move(text);
        t.stop = exchange && watch_.lost();
        if (t.stop) t.text = ErrMsg.get();
        ReleasePort();
        return t;
    };
    const int st = ComStat;
    if (!IdentifyDrive(kIdentifyPortAsIs))
        return fail(dioerr::kIdentify,
                    SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get(), true);
    watch_.answered();
    const int32_t type = DevTypeCode;
    const int sub = DevSubType;
    // The keypad test also looks at the stored type, so leaving a keypad is reported once more.
    // The new type is stored before failing, which makes the next poll rebuild the rows.
    if (IsKeypad(type) || IsKeypad(devType)) {
        devType = type;
        devSubType = sub;
        return fail(dioerr::kKeypad, {}, false);
    }
    // Rows are rebuilt when the type or subtype changes, or after Forget. The codes are zeroed
    // first, so slots the device does not read stay 0.
    if (type != devType || sub != devSubType || !rowsSet) {
        devType = type;
        devSubType = sub;
        rowsSet = false;
        counts = DioCountsFor(type);
        codes.fill(0);
        if (!gComm.ReadRegs(st, reg::P0_00, &version, 1))
            return fail(dioerr::kVersion, ErrMsg.get(), true);
        if (counts.di > 0 && !gComm.ReadRegs(st, reg::P2_10, codes.data(), counts.di))
            return fail(dioerr::kDiCodes, ErrMsg.get(), true);
        // DO codes go after the eight DI slots, whatever the device's DI count, to match the row
        // layout of DioRowsFor.
        if (counts.dout > 0 &&
            !gComm.ReadRegs(st, reg::P2_18, codes.data() + kDioMaxDi, counts.dout))
            return fail(dioerr::kDoCodes, ErrMsg.get(), true);
        rows = DioRowsFor(type, sub, codes);
        rowsSet = true;
        t.rebuilt = true;
    }
    // One read of P4-06 and P4-07: w[0] is the forced DO word and w[1] is the DI word.
    int16_t w[2] = {};
    if (!gComm.ReadRegs(st, reg::P4_06, w, 2)) return fail(dioerr::kWords, ErrMsg.get(), true);
    int16_t status = 0, mask = 0;
    if (!gComm.ReadRegs(st, reg::P4_09, &status, 1))
        return fail(dioerr::kDoStatus, ErrMsg.get(), true);
    if (!gComm.ReadRegs(st, reg::P3_06, &mask, 1)) return fail(dioerr::kDiMask, ErrMsg.get(), true);
    // The cached words change only after all three reads succeed; any failed read leaves the
    // previous poll's values.
    ReleasePort();
    watch_.answered();
    forcedDo = static_cast<uint16_t>(w[0]);
    diWord = static_cast<uint16_t>(w[1]);
    doStatus = static_cast<uint16_t>(status);
    diMask = static_cast<uint16_t>(mask);
    firstPollDone = true;
    return t;
}

bool CDioSession::WriteWithPort(const std::function<bool()>& writes, std::string& error) {
    if (!AcquirePort(kPortUserDio)) {
        error = ErrMsg.get();
        return false;
    }
    const bool ok = writes();
    if (!ok) error = ErrMsg.get();
    ReleasePort();
    return ok;
}

bool CDioSession::SetSoftwareControl(int i, bool on,
                                     const std::function<bool(const std::string&)>& ask,
                                     std::string& error) {
    // busy stays true for the call, and the Clear guard's destructor resets it on every return
    // path.
    busy = true;
    struct Clear {
        bool& b;
        ~Clear() { b = false; }
    } clear{busy};
    if (!beginForce(error)) return false;
    uint16_t mask = diMask;
    mask = on ? static_cast<uint16_t>(mask | Bit(i)) : static_cast<uint16_t>(mask & ~Bit(i));
    // The DI put-back is registered before any write, so a failure part-way still restores P4-07
    // and P3-06.
    const int st = ComStat;
    // Registered before the first write: a write that fails half-way is put back too.
    undoInputs();
    // The DI-control code goes out before the port is taken, as the drive expects it first.
    if (!gComm.WriteReg(st, reg::P2_08, static_cast<uint16_t>(DriveCode(drivecode::kDiControl)))) {
        error = "DI write error";
        return false;
    }
    uint16_t word = diWord;
    // The question is asked only when the input is on, a poll has completed and a callback exists.
    // A "no" keeps the input's current level under software control.
    if ((word & Bit(i)) && firstPollDone && ask) {
        const std::string q =
            "DI" + std::to_string(i + 1) + " " + MsgText(kSection, 100, " is ON. Turn off?");
        if (ask(q)) word = static_cast<uint16_t>(word & ~Bit(i));
    }
    if (!WriteWithPort(
            [&] {
                // The DI word is written before the mask, so the input already has its value when
                // software takes it over.
                return gComm.WriteReg(st, reg::P4_07, word) && gComm.WriteReg(st, reg::P3_06, mask);
            },
            error))
        return false;
    // The cached word and mask change only after both writes succeed.
    diWord = word;
    diMask = mask;
    return true;
}

bool CDioSession::SwitchInput(int i, std::string& error) {
    if (!beginForce(error)) return false;
    undoInputs();
    // XOR flips only bit i, e.g. diWord 0b0101 with i = 1 gives 0b0111.
    const uint16_t word = static_cast<uint16_t>(diWord ^ Bit(i));
    if (!WriteWithPort([&] { return gComm.WriteReg(ComStat, reg::P4_07, word); }, error)) {
        error = "DI write error\n" + error;
        return false;
    }
    diWord = word;
    return true;
}

bool CDioSession::ForceOutput(int i, bool on, std::string& error) {
    const uint16_t word =
        on ? static_cast<uint16_t>(forcedDo | Bit(i)) : static_cast<uint16_t>(forcedDo & ~Bit(i));
    return WriteForcedOutputs(word, error);
}

bool CDioSession::WriteForcedOutputs(uint16_t word, std::string& error) {
    if (!beginForce(error)) return false;
    // The P4-06 put-back is registered before the write. When the written word is 0 nothing is
    // forced, so it is dropped again.
    force_.Undo("P4-06", PutBackStep([](int st) { return gComm.WriteReg(st, reg::P4_06, 0); }));
    if (!WriteWithPort([&] { return gComm.WriteReg(ComStat, reg::P4_06, word); }, error))
        return false;
    forcedDo = word;
    if (word == 0) force_.Drop("P4-06");
    return true;
}

bool CDioSession::WriteSoftwareInputs(uint16_t mask, uint16_t word, std::string& error) {
    if (!beginForce(error)) return false;
    undoInputs();
    const int st = ComStat;
    if (!WriteWithPort(
            [&] {
                return gComm.WriteReg(st, reg::P2_08,
                                      static_cast<uint16_t>(DriveCode(drivecode::kDiControl))) &&
                       gComm.WriteReg(st, reg::P4_07, word) && gComm.WriteReg(st, reg::P3_06, mask);
            },
            error))
        return false;
    diMask = mask;
    diWord = word;
    // A software-input write from the command line counts as rows set once a device is known, so
    // Close hands the inputs back.
    rowsSet = rowsSet || devType != 0;
    return true;
}

bool CDioSession::ForceServoOn(bool on, std::string& error) {
    if (!beginForce(error)) return false;
    force_.Undo("P2-30", PutBackStep([](int st) { return gComm.WriteReg(st, reg::P2_30, 0); }));
    if (!WriteWithPort([&] { return gComm.WriteReg(ComStat, reg::P2_30, on ? 1 : 0); }, error))
        return false;
    // Switching the forced servo off removes the need to put P2-30 back.
    if (!on) force_.Drop("P2-30");
    return true;
}

bool CDioSession::JogStart(bool plus, std::string& error) {
    if (!beginForce(error)) return false;
    force_.Undo("P4-05", PutBackStep([](int st) {
                    return gComm.WriteReg(st, reg::P4_05, reg::jog::kStop);
                }));
    // The direction is inverted when jogInvert is set: plus with jogInvert gives minus.
    const bool turnPlus = plus != jogInvert;
    const int st = ComStat;
    return WriteWithPort(
        [&] {
            // Both writes go to P4-05: the speed first, then the direction command.
            return gComm.WriteReg(st, reg::P4_05, static_cast<uint16_t>(jogSpeed)) &&
                   gComm.WriteReg(st, reg::P4_05, turnPlus ? reg::jog::kPlus : reg::jog::kMinus);
        },
        error);
}

bool CDioSession::JogStop(std::string& error) {
    // Stopping needs no forcing hold. The P4-05 put-back is dropped only once the stop write
    // succeeds.
    if (!WriteWithPort([&] { return gComm.WriteReg(ComStat, reg::P4_05, reg::jog::kStop); }, error))
        return false;
    force_.Drop("P4-05");
    return true;
}

bool CDioSession::SetJogSpeed(const std::string& text, std::string& error) {
    try {
        size_t used = 0;
        const std::string& s = text;
        const long v = std::stol(s, &used, 10);
        while (used < s.size() && (s[used] == ' ' || s[used] == '\t')) ++used;
        if (used != s.size()) throw std::invalid_argument(s);
        if (v < reg::jog::kSpeedMin || v > reg::jog::kSpeedMax) {
            error = MsgText(kSection, 49, "寸動速度超出極限 ! ( 1 ~ 3000 )");
            return false;
        }
        jogSpeed = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        error = text + MsgText(kSection, 50, " is Not a Correct Speed !");
        return false;
    }
}

bool CDioSession::BeginPolling(std::string& refusal) {
    refusal.clear();
    // A running poll hold is kept, so repeated activation does not ask the owner again.
    if (poll_.running()) return true;
    poll_ = TheDriveOwner().Begin(DriveActivity::DioPoll, refusal);
    return static_cast<bool>(poll_);
}

bool CDioSession::beginForce(std::string& error) {
    // The forcing hold is taken once and reused by every later write until it is ended, kept or
    // closed.
    if (force_.running()) return true;
    std::string refusal;
    force_ = TheDriveOwner().Begin(DriveActivity::DioForce, refusal);
    if (!force_) error = refusal;
    return static_cast<bool>(force_);
}

void CDioSession::undoInputs() {
    force_.Undo("P4-07, P3-06", PutBackStep([](int st) {
                    return gComm.WriteReg(st, reg::P4_07, 0) && gComm.WriteReg(st, reg::P3_06, 0);
                }));
}

void CDioSession::Keep() {
    // Every registered put-back is dropped before the hold is cleared, so nothing forced is
    // restored.
    force_.DropAll();
    force_ = {};
}

bool CDioSession::PutBack(std::string& error) {
    // End runs the registered put-backs and returns the names of those that failed; an empty list
    // means everything was restored.
    const std::vector<std::string> failed = force_.End();
    if (failed.empty()) return true;
    error = ErrMsg.get() + "\n\n" + NotPutBackText(failed);
    return false;
}

bool CDioSession::Close(std::string& error) {
    // Inputs are handed back even when untouched, but only on-line and for a known non-keypad
    // drive with rows set. A refused hold is ignored, and PutBack still runs.
    if (OnLine && rowsSet && devType != 0 && !IsKeypad(devType)) {
        std::string refusal;
        if (beginForce(refusal)) undoInputs();
    }
    const bool ok = PutBack(error);
    poll_ = {};
    // The cached words are zeroed only when every put-back succeeded; otherwise they keep showing
    // what is still forced.
    if (ok) diWord = diMask = forcedDo = 0;
    return ok;
}

}  // namespace orva
