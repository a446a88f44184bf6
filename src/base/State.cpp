// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/State.h"

namespace orva {

// These start-up values are the same ones ResetProgramState writes back; a change to one list
// needs the same change in the other.
std::atomic<int> ComPort{0};
std::atomic<int> ComStat{1};
std::atomic<int> ComBaud{1};
std::atomic<int> ComPtrtl{0};

std::atomic<int> nLangSW{0};
std::atomic<bool> OnLine{false};
std::atomic<int> DevIdx{0};
std::atomic<int> ScopeState{0};
std::atomic<bool> ProgramEnding{false};
std::atomic<bool> AssignedStation{false};
std::atomic<bool> BlockRead{false};
std::atomic<int> S20M2{1};
std::atomic<int> ScopeShakingMode{1};

Guarded<DEV_INF> CurDevInf;
std::atomic<int32_t> DevTypeCode{0};
std::atomic<int32_t> DevSubType{0};

GuardedText ErrMsg;
// ".0000" is the link's text for no error, and ResetProgramState restores it rather than clearing.
GuardedText CommErrCode{".0000"};
GuardedText ErrCode;
std::atomic<int32_t> LastReadExc{0};

std::atomic<int> PortUser{0};
std::atomic<uint32_t> dwWaitComRslt{0};

WindowOpenFlags WindowOpen;
MaintenanceSwitches Maint;

namespace {
// A fold expression stores false into each flag passed; a flag left out of the call keeps its
// value through a reset.
template <typename... A>
void clearFlags(A&... flags) {
    (flags.store(false), ...);
}
}  // namespace

void ResetProgramState() {
    ProgramEnding = false;
    ComPort = 0;
    ComStat = 1;
    ComBaud = 1;
    ComPtrtl = 0;
    nLangSW = 0;
    OnLine = false;
    DevIdx = 0;
    ScopeState = 0;
    AssignedStation = false;
    BlockRead = false;
    S20M2 = 1;
    ScopeShakingMode = 1;
    CurDevInf = DEV_INF{};
    DevTypeCode = 0;
    DevSubType = 0;
    ErrMsg.clear();
    CommErrCode.set(".0000");
    ErrCode.clear();
    LastReadExc = 0;
    PortUser = 0;
    dwWaitComRslt = 0;
    auto& w = WindowOpen;
    // All eleven WindowOpenFlags fields and, below, all ten MaintenanceSwitches fields are listed;
    // a field added to either struct must be added here too.
    clearFlags(w.scope, w.gainJog, w.dio, w.monitor, w.analogZero, w.sysInf, w.alarm, w.paraList,
               w.paraWizard, w.confTool, w.captionTool);
    auto& m = Maint;
    clearFlags(m.hiddenParameters, m.debugScopeBuffer, m.burnFunctions, m.paraConfigTool,
               m.orvaToolSet, m.fftExtension, m.controlPanel, m.fftSupport, m.p2_30Enable,
               m.dsp1kTrigger);
}

// The string is reserved at its exact size, one extra byte for the line feed: tag "T", code ".01"
// and message "m" give "T.01\nm". The whole text goes into ErrMsg in one locked set.
void SetErrorReport(std::string_view tag, std::string_view code, std::string_view message) {
    std::string s;
    s.reserve(tag.size() + code.size() + 1 + message.size());
    s.append(tag).append(code).append("\n").append(message);
    ErrMsg.set(s);
}

}  // namespace orva
