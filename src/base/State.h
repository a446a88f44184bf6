// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Program-wide state shared by the windows, the link and the worker threads.
//
// Values that cross threads are atomics. The error texts are strings written by whichever
// thread ran the last exchange; they are guarded, because an unguarded string written from
// two threads is a crash, not just a stale value.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace orva {

// Identity of a drive or keypad: product code, series, sub-type, and firmware version
// (read from P0-00; 0 while off-line).
struct DEV_INF {
    int16_t nDev0 = 0;
    int16_t nDev1 = 0;
    int16_t nDev2 = 0;
    int32_t nVer = 0;

    // nDev0 * 65536 + nDev1: one of the identity codes of base/DriveIdentity.h.
    int32_t identityCode() const {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(nDev0)) << 16) |
                                    static_cast<uint16_t>(nDev1));
    }
    // nDev1 * 65536 + nDev2.
    int32_t seriesCode() const {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(nDev1)) << 16) |
                                    static_cast<uint16_t>(nDev2));
    }
    bool operator==(const DEV_INF&) const = default;
};

// A text written and read from several threads.
class GuardedText {
  public:
    GuardedText() = default;
    explicit GuardedText(std::string_view v) : s_(v) {}
    std::string get() const {
        std::lock_guard lock(m_);
        return s_;
    }
    void set(std::string_view v) {
        std::lock_guard lock(m_);
        s_.assign(v);
    }
    void append(std::string_view v) {
        std::lock_guard lock(m_);
        s_.append(v);
    }
    void clear() { set({}); }
    operator std::string() const { return get(); }
    GuardedText& operator=(std::string_view v) {
        set(v);
        return *this;
    }
    GuardedText& operator+=(std::string_view v) {
        append(v);
        return *this;
    }

  private:
    mutable std::mutex m_;
    std::string s_;
};

// A small record read and written whole from several threads.
template <typename T>
class Guarded {
  public:
    T get() const {
        std::lock_guard lock(m_);
        return v_;
    }
    void set(const T& v) {
        std::lock_guard lock(m_);
        v_ = v;
    }
    operator T() const { return get(); }
    Guarded& operator=(const T& v) {
        set(v);
        return *this;
    }

  private:
    mutable std::mutex m_;
    T v_{};
};

// --- Link settings (saved in "ORVA_SOFT.ini", section Comm) ---
extern std::atomic<int> ComPort;   // 0-based COM index; COM number = index + 1
extern std::atomic<int> ComStat;   // station 1..254
extern std::atomic<int> ComBaud;   // baud index
extern std::atomic<int> ComPtrtl;  // protocol index; 6 and above are RTU

// --- Program ---
extern std::atomic<int> nLangSW;  // 0 English, 1 traditional Chinese, 2 simplified Chinese
extern std::atomic<bool> OnLine;
extern std::atomic<int> DevIdx;      // device chosen in the settings window's list
extern std::atomic<int> ScopeState;  // 1 while the scope acquisition runs
// The program ends on a signal: windows close without asking or refusing.
extern std::atomic<bool> ProgramEnding;
extern std::atomic<bool> AssignedStation;
// [Comm] BlockRead: read-all asks for runs of present parameters, up to 10 words a frame,
// instead of one register at a time (off: drives are addressed exactly as before).
extern std::atomic<bool> BlockRead;
extern std::atomic<int> S20M2;
extern std::atomic<int> ScopeShakingMode;

// --- Identity of the connected (or, off-line, the chosen) device ---
extern Guarded<DEV_INF> CurDevInf;
extern std::atomic<int32_t> DevTypeCode;  // nDev0 * 65536 + nDev1 as read by ReadDevCode
extern std::atomic<int32_t> DevSubType;   // nDev2; -1 after a failed identity read

// --- Last error report ---
extern GuardedText ErrMsg;                // tag, code text, line feed, message
extern GuardedText CommErrCode;           // the link's code text, ".0000" for none
extern GuardedText ErrCode;               // the worker threads' code texts
extern std::atomic<int32_t> LastReadExc;  // exception code of the last refused read

// --- Port ownership ---
extern std::atomic<int> PortUser;            // id of the current owner, 0 for none
extern std::atomic<uint32_t> dwWaitComRslt;  // result of the last wait for the port

// --- Window-open flags, one per tool window ---
struct WindowOpenFlags {
    std::atomic<bool> scope{false};
    std::atomic<bool> gainJog{false};
    std::atomic<bool> dio{false};
    std::atomic<bool> monitor{false};
    std::atomic<bool> analogZero{false};
    std::atomic<bool> sysInf{false};
    std::atomic<bool> alarm{false};
    std::atomic<bool> paraList{false};
    std::atomic<bool> paraWizard{false};
    std::atomic<bool> confTool{false};
    std::atomic<bool> captionTool{false};
};
extern WindowOpenFlags WindowOpen;

// --- Maintenance switches (run time only, set in the maintenance dialog) ---
struct MaintenanceSwitches {
    std::atomic<bool> hiddenParameters{false};  // "Enable Hidden Parameters"
    std::atomic<bool> debugScopeBuffer{false};  // "Enable Debug Scope Buffer"
    std::atomic<bool> burnFunctions{false};     // "Enable Burn Functions"
    std::atomic<bool> paraConfigTool{false};    // "Para. Config. Tool"
    std::atomic<bool> orvaToolSet{false};       // "ORVA Tool Set"
    std::atomic<bool> fftExtension{false};      // "Open FFT Extention Item"
    std::atomic<bool> controlPanel{false};      // "Control Panel"
    std::atomic<bool> fftSupport{false};        // "FFT Support"
    std::atomic<bool> p2_30Enable{false};       // "P2-30 = 5 Enable"
    std::atomic<bool> dsp1kTrigger{false};      // "DSP 1K Trigger "
};
extern MaintenanceSwitches Maint;

// Puts every value above back to its start-up value (tests use it between cases).
void ResetProgramState();

// Sets ErrMsg to tag + code + "\n" + message, the report format of every failing operation.
void SetErrorReport(std::string_view tag, std::string_view code, std::string_view message);

}  // namespace orva
