// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScopeSession.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/Identify.h"
#include "link/PortArbiter.h"
#include "scope/ScpCsv.h"
#include "scope/ScpExcel.h"
#include "scope/ScpFile.h"

namespace orva {

namespace {

// How long an outside end waits for the capture thread to stop.
constexpr auto kStopWait = std::chrono::milliseconds(1500);

// Msg reads captions of the scope window's section and AllText those of section "ALL"; each
// returns `def` when no caption is found.
std::string Msg(int key, std::string_view def) {
    return MsgText(kScopeWindowSection, key, def);
}
std::string AllText(int key, std::string_view def) {
    return MsgText("ALL", key, def);
}

}  // namespace

// strtod skips leading blanks and the loop skips trailing spaces. Empty text, other trailing
// characters, inf, NaN or a magnitude above 2147483647 give nullopt; otherwise the result is the
// magnitude of the truncated value, e.g. "-12.7 " gives 12, while "12a" gives nullopt.
std::optional<int32_t> TriggerLevelOf(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    while (end && *end == ' ') ++end;
    if (end == s || !end || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return std::nullopt;
    return static_cast<int32_t>(std::fabs(std::trunc(v)));
}

// Without a caption the line is "---" plus the code, e.g. "---5". Only the error step appends the
// text of ErrMsg.
std::string TriggerStepLine(int64_t code) {
    std::string line =
        AllText(static_cast<int>(code), "---" + std::to_string(static_cast<int>(code)));
    if (code == trigstep::kError) line += ErrMsg.get();
    return line;
}

// `index` is zero-based: with the default captions, index 0 of 512 points gives "Read 1 channel
// Block 1 / 512 OK !".
std::string UploadLine(int64_t index, int points) {
    return AllText(1, "Read 1 channel Block ") + std::to_string(index + 1) + " / " +
           std::to_string(points) + " " + AllText(1110, " OK !");
}

// Overwrites the last line instead of appending, so upload progress stays on one line; whatever
// line was last is replaced.
void PutUploadLine(std::vector<std::string>& lines, int64_t index, int points) {
    if (lines.empty())
        lines.push_back(UploadLine(index, points));
    else
        lines.back() = UploadLine(index, points);
}

// ORVA-A with machine code 1 gives list item 2 and the HP type, other ORVA-A drives item 0 and
// type 1, ORVA-B item 3 and type 101. Any other drive gives item -1 and type 0.
DriveScopeChoice ScopeChoiceForDrive(int32_t identityCode, int machineCode) {
    if (identityCode == kIdentityOrvaA)
        return machineCode == 1 ? DriveScopeChoice{2, kScopeAContinueHP}
                                : DriveScopeChoice{0, kScopeAContinue};
    if (identityCode == kIdentityOrvaB) return {3, kScopeBStandard};
    return {-1, 0};
}

// Unlike ScopeChoiceForDrive, the trigger radio selects type 2 for ORVA-A. An unknown drive gives
// -1, which matches no scope type.
int ExpectedScopeType(int32_t identityCode, int machineCode, bool triggerRadio) {
    if (identityCode == kIdentityOrvaA) {
        if (triggerRadio) return kScopeATrigger;
        return machineCode == 1 ? kScopeAContinueHP : kScopeAContinue;
    }
    if (identityCode == kIdentityOrvaB) return kScopeBStandard;
    return -1;
}

// The divider is raised to at least 1. With divider 3 and base 15015: 3000/15015 gives "0.20" ms
// and 15015/3 gives 5005 Hz.
std::string SampleTimeLabel(int divider, int machineCode) {
    divider = std::max(divider, 1);
    const int base = machineCode == 4 || machineCode == 5 ? 13986 : 15015;
    const int hz = base / divider;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%2.2f", divider * 1000.0 / base);
    return MsgText(kScopeWindowSection, 28, "Sample Time:") + buf + "ms,(" + std::to_string(hz) +
           "Hz)";
}

CScopeSession::CScopeSession() {
    for (int k = 0; k < 3; ++k) CH[static_cast<size_t>(k)].nColor = kChannelColor[k];
}

// The list item and drive are recorded before SetType, because SetType computes the sample time
// from devType and machine.
bool CScopeSession::Create(int32_t identityCode, int machineCode, std::string& error) {
    const DriveScopeChoice c = ScopeChoiceForDrive(identityCode, machineCode);
    listItem = c.listItem;
    devType = static_cast<uint32_t>(identityCode);
    machine = static_cast<uint16_t>(machineCode);
    std::string why;
    if (!SetType(c.scopeType, why)) {
        error = "ScopeA Continue Error!\n" + why;
        return false;
    }
    ResetView(view, Data());
    return true;
}

// The sample time is computed before the type is stored. Types other than 101 force nScpSec to 1
// before the capacity is looked up.
bool CScopeSession::SetType(int type, std::string& error) {
    const ScopeTypeInfo* info = FindScopeType(type);
    dDSP_Data_Ts = SampleTimeMs(type, ScpInf.nCatchFreq, static_cast<int32_t>(devType), machine,
                                ScpInf.nScpMode == kScpModeHighBaud);
    listItem = info ? info->listItem : 0;
    if (type != kScopeBStandard) ScpInf.nScpSec = 1;
    ScpInf.nScopeType = static_cast<int16_t>(type);
    const int capacity = QueueCapacity(type, ScpInf.nScpSec);
    // Resizing is skipped when channel 0 already has the capacity. This relies on all three queues
    // being resized together in the loop below. An unknown type has capacity 0, so it always
    // reaches the error.
    if (CH[0].pDataQue->BufferSize() != capacity || capacity == 0) {
        if (!info) {
            error = "Setup Scope Queue size Failed : Unknown Scope Type!";
            return false;
        }
        nQueSize = capacity;
        for (CSCP_CHITEM& ch : CH) {
            // Stops at the first channel that fails, so earlier channels keep the new size.
            if (!ch.pDataQue->SetSize(capacity)) {
                error = "Setup Scope Queue size Failed : " + ErrMsg.get();
                return false;
            }
        }
    }
    nQueSize = capacity;
    axesCleared = true;
    return true;
}

ScopeStartResult CScopeSession::Start(const ScopeRunChoice& c, CScpAThread& thread,
                                      const MessageTargetPtr& target) {
    ScopeStartResult r;
    // If the drive owner refuses, Begin has filled r.message. The hold is released on every early
    // return, because it is moved into hold_ only after the thread starts.
    DriveOwner::Hold hold = TheDriveOwner().Begin(DriveActivity::ScopeCapture, r.message);
    if (!hold) return r;
    DEV_INF inf;
    bool identified = false;
    // The port is held only for identification and released before the thread starts; if it cannot
    // be acquired, `identified` stays false.
    if (AcquirePort(c.portUser)) {
        identified = IdentifyDriveInf(kIdentifyPortAsIs, inf);
        ReleasePort();
    }
    if (!identified) {
        r.message = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
        return r;
    }
    const int32_t identity = inf.identityCode();
    const int expected = ExpectedScopeType(identity, inf.nDev2, c.triggerRadio);
    const int type = ScpInf.nScopeType;
    if (expected != type) {
        r.message = Msg(35, "The coonnected device is not the same as the selected device!") +
                    "\n\n" + MsgText("Setting_F", 120, "The connected device type:") +
                    DeviceName(identity);
        return r;
    }
    devType = static_cast<uint32_t>(identity);
    machine = static_cast<uint16_t>(inf.nDev2);
    std::string error;
    // Runs SetType again with the identified drive, so the sample time and queue sizes follow the
    // drive actually connected.
    if (!SetType(type, error)) {
        r.message = error;
        return r;
    }

    // Channels.
    nRefCh = -1;
    // The first used channel becomes the reference. Every queue is cleared, including those of
    // unused channels.
    nChUsedCnt = 0;
    for (int k = 0; k < 3; ++k) {
        CSCP_CHITEM& ch = CH[static_cast<size_t>(k)];
        ch.bUsed = c.used[static_cast<size_t>(k)];
        ch.pDataQue->Clear();
        if (!ch.bUsed) continue;
        if (nRefCh < 0) nRefCh = k;
        const int entry = c.entry[static_cast<size_t>(k)];
        // Shift is taken from bEngList and only for type 101, so a channel already showing the
        // engineering list keeps it.
        SelectCatalogue(ch, type, ch.bEngList && type == kScopeBStandard);
        if (entry < 0 || entry >= ch.nItemCount) {
            r.message =
                "Channel " + std::to_string(k + 1) + ": " + Msg(65, "Select one channel item!");
            return r;
        }
        ApplyEntryAtStart(ch, entry, type, machine);
        ++nChUsedCnt;
    }
    if (nChUsedCnt == 0) {
        r.message = Msg(64, "No Variable selected on both Channel !");
        return r;
    }

    // Trigger captures take 1024 points in long-term mode, but only with a single channel.
    // Otherwise long-term is dropped and r.longTermCleared tells the caller.
    int points = 512;
    if (type == kScopeATrigger) {
        bool longTerm = c.longTerm;
        if (nChUsedCnt > 1 && longTerm) {
            longTerm = false;
            r.longTermCleared = true;
        }
        points = longTerm ? 1024 : 512;
        const auto level = TriggerLevelOf(c.levelText);
        if (!level) {
            r.message = "Trigger Level Error !\n\n" + c.levelText;
            return r;
        }
        r.levelText = std::to_string(*level);
        ScpInf.nSubFlag = longTerm ? 1 : 0;
        ScpInf.nTrigType = static_cast<int16_t>(std::clamp(c.trigChoice, 0, 2));
        ScpInf.nTrigLevel = *level;
        ScpInf.nCatchFreq = static_cast<int16_t>(std::clamp(c.divider, 1, 1023));
        ScpInf.nCatchPoints = static_cast<int16_t>(points);
        // A long-term trigger capture doubles the sample time; Load applies the same doubling from
        // nSubFlag bit 0.
        dDSP_Data_Ts =
            SampleTimeMs(type, ScpInf.nCatchFreq, identity, machine, false) * (longTerm ? 2 : 1);
        // E.g. 522 for 512 points; a trigger-data message later sets progress to this maximum.
        progressMax = points + 10;
        messages.clear();
    } else {
        ScpInf.nSubFlag = 0;
        ScpInf.nTrigType = 0;
        ScpInf.nTrigLevel = 0;
        // Only type 101 sets nScpMode here; other non-trigger types keep the mode and sample time
        // that SetType left.
        if (type == kScopeBStandard) {
            ScpInf.nScpMode = c.highBaud ? kScpModeHighBaud : kScpModeNormal;
            dDSP_Data_Ts = SampleTimeMs(type, 0, identity, machine, c.highBaud);
        }
    }
    progress = 0;
    ResetView(view, Data());
    view.History.Clear();
    axesCleared = true;

    // pCh and pQue point into CH, so the session must outlive the thread's run.
    thread.hWnd = target;
    thread.nMsgId = static_cast<int32_t>(WM_SCOPE_THREAD);
    thread.nOwner = kPortUserScopeAll;
    for (int k = 0; k < 3; ++k) {
        thread.pCh[static_cast<size_t>(k)] = &CH[static_cast<size_t>(k)];
        thread.pQue[static_cast<size_t>(k)] = CH[static_cast<size_t>(k)].pDataQue.get();
    }
    thread.nChUsed = nChUsedCnt;
    thread.nCatchFreq = ScpInf.nCatchFreq;
    thread.nTrigType = ScpInf.nTrigType;
    thread.nTrigLevel = ScpInf.nTrigLevel;
    thread.bTwoCh = true;
    thread.bFloatOut = false;
    thread.bGainPanel = false;
    thread.nScpMode = ScpInf.nScpMode;
    CatchPoints = points;
    // FindScopeType cannot return nullptr here: SetType has already failed for any unknown type.
    if (!thread.Start(FindScopeType(type)->startCmd)) {
        r.message = Msg(31, "Another Scope is running!");
        return r;
    }
    // Ended from outside (the program ends on a signal): the capture stops before the owner
    // lets anything else at the drive.
    hold.OnStop([&thread] { StopCaptureAndWait(thread); });
    hold_ = std::move(hold);
    r.started = true;
    return r;
}

void StopCaptureAndWait(CScpAThread& thread) {
    thread.Stop();
    // ScopeState is reset only when the thread reports suspended within 1500 ms.
    if (thread.waitSuspended(kStopWait)) ScopeState = 0;
}

// Stops the thread only when it belongs to the scope window's port user, and does not wait for it;
// otherwise it returns the refusal text.
std::string CScopeSession::StopOrRefuse(CScpAThread& thread) const {
    if (thread.nOwner == kPortUserScopeAll) {
        thread.Stop();
        return {};
    }
    return Msg(31, "Another Scope is running!");
}

void CScopeSession::message(const std::string& line) {
    messages.push_back(line);
}

ScopeUpdate CScopeSession::Handle(const WindowMessage& m) {
    ScopeUpdate u;
    const int64_t l = m.lParam;
    switch (m.wParam) {
        case scpmsg::kStream:
            u.stateRed = true;
            u.statusText = "Error Type:" + std::to_string(l) + "=>" + ErrMsg.get();
            break;
        case scpmsg::kNewSamples:
        case scpmsg::kPolledSamples:
            // Trigger captures show no live samples; their data arrives with the trigger-data
            // message.
            if (ScpInf.nScopeType != kScopeATrigger) {
                u.liveSamples = true;
                u.liveValue = l;
            }
            break;
        case scpmsg::kStopped:
        case scpmsg::kLoopLeft:
            ScopeState = 0;
            u.idle = true;
            u.clearAndShowAll = true;
            break;
        case scpmsg::kStreamError:
        case scpmsg::kNoPort:
            ScopeState = 0;
            u.idle = true;
            u.errorBox = ErrMsg.get();
            break;
        case scpmsg::kTriggerEvent:
            ++progress;
            u.progress = true;
            // Event 6 clears the message list and 9 ends the capture with a "Scope Terminated!"
            // line. Event 10 adds a second step and wraps progress above 110 back to 20.
            if (l == 6) {
                messages.clear();
                u.messagesChanged = true;
            } else if (l == 9) {
                u.idle = true;
                message(AllText(29, "Scope Terminated!"));
                u.messagesChanged = true;
            } else if (l == 10) {
                ++progress;
                if (progress > 110) progress = 20;
            }
            break;
        case scpmsg::kTriggerStep: {
            ++progress;
            u.progress = true;
            message(TriggerStepLine(l));
            u.messagesChanged = true;
            break;
        }
        case scpmsg::kTriggerData:
            progress = progressMax;
            u.progress = true;
            ScopeState = 0;
            u.showAll = true;
            u.idle = true;
            break;
        case scpmsg::kUpload: {
            // Progress follows the uploaded block index, and the upload line is rewritten in
            // place.
            progress = static_cast<int>(l);
            u.progress = true;
            PutUploadLine(messages, l, ScpInf.nCatchPoints);
            u.messagesChanged = true;
            break;
        }
        case scpmsg::kChannelReadFailed:
            u.stateRed = true;
            break;
        default:
            break;
    }
    // Every idle result resets ScopeState and releases the drive hold.
    if (u.idle) {
        ScopeState = 0;
        hold_ = {};
    }
    return u;
}

bool CScopeSession::ToggleScreen(std::string& error) {
    if (ScpInf.nScopeType != kScopeBStandard) return false;
    // Flips between 1 and 6; any other value becomes 6.
    ScpInf.nScpSec = ScpInf.nScpSec == 6 ? 1 : 6;
    if (!SetType(kScopeBStandard, error)) return false;
    ResetView(view, Data());
    return true;
}

bool CScopeSession::Clear() {
    // Refused while a capture runs or when nothing is shown.
    if (ScopeState != 0 || !Data().HasData()) return false;
    view.w = ViewWindow{0, 32767, nQueSize - 1, -32768};
    for (CSCP_CHITEM& ch : CH) ch.pDataQue->Clear();
    axesCleared = true;
    CalcScales(view, Data());
    return true;
}

bool CScopeSession::Load(const std::string& path, std::string& error) {
    ScpFileData d;
    int used = 0, ref = -1;
    // bUsed is cleared first, so channels absent from the file stay unused.
    for (CSCP_CHITEM& ch : CH) ch.bUsed = false;
    if (!OpenScpForWindow(path, d, ScpInf, std::span<CSCP_CHITEM, 3>(CH), used, ref)) {
        error = ErrMsg.get();
        return false;
    }
    nChUsedCnt = used;
    nRefCh = ref;
    loaded_ = d;
    devType = d.nDevID;
    machine = d.nMachine;
    const ScopeTypeInfo* info = FindScopeType(ScpInf.nScopeType);
    listItem = info ? info->listItem : -1;
    nQueSize = CH[0].pDataQue->BufferSize();
    dDSP_Data_Ts = SampleTimeMs(ScpInf.nScopeType, ScpInf.nCatchFreq, static_cast<int32_t>(devType),
                                machine, ScpInf.nScpMode == kScpModeHighBaud);
    // Matches Start: long-term trigger files (nSubFlag bit 0) double the sample time.
    if (ScpInf.nScopeType == kScopeATrigger && (ScpInf.nSubFlag & 1)) dDSP_Data_Ts *= 2;
    axesCleared = false;
    view.History.Clear();
    ResetView(view, Data());
    ShowAll(view, Data());
    // History is cleared again after ShowAll, so the view steps taken while loading leave nothing
    // to go back to.
    view.History.Clear();
    return true;
}

ScpFileData CScopeSession::Snapshot(const std::string& note) const {
    return ScpSnapshot(ScpInf, devType, machine, note, CH, nRefCh);
}

bool CScopeSession::Export(ScopeExportFormat format, const std::string& path,
                           const ScpFileData& data, const ScopePictureWriter& picture) const {
    // Scp and Excel write the given snapshot; Text and Csv read the live channels. Image needs a
    // picture writer, otherwise ErrMsg is set.
    switch (format) {
        case ScopeExportFormat::Scp:
            return SaveScpFile(path, data);
        case ScopeExportFormat::Text:
            return SaveScpText(path, CH, nRefCh);
        case ScopeExportFormat::Excel:
            return SaveScpExcel(path, data);
        case ScopeExportFormat::Csv:
            return SaveScpCsv(path, CH, Data());
        case ScopeExportFormat::Image:
            if (!picture) {
                ErrMsg = "Don't support this file format!";
                return false;
            }
            return picture(path);
    }
    return false;
}

void CScopeSession::ShowSpan(int start, int end) {
    ShowViewSpan(view, Data(), start, end);
}

std::optional<ScopeExportFormat> ScopeExportFormatOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower-cases the extension, so "Run.SCP" maps to Scp; a missing or other extension gives
    // nullopt.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".scp") return ScopeExportFormat::Scp;
    if (ext == ".txt") return ScopeExportFormat::Text;
    if (ext == ".xlsx" || ext == ".xls") return ScopeExportFormat::Excel;
    if (ext == ".csv") return ScopeExportFormat::Csv;
    if (ext == ".bmp" || ext == ".png") return ScopeExportFormat::Image;
    return std::nullopt;
}

// Returns nullptr while nRefCh is -1, as after a start or load with no used channel.
CQueue_Short* CScopeSession::RefQueue() const {
    return nRefCh >= 0 && nRefCh < 3 ? CH[static_cast<size_t>(nRefCh)].pDataQue.get() : nullptr;
}

// Builds a fresh ViewData on each call, so it always reflects the current type, capacity and
// sample time.
ViewData CScopeSession::Data() const {
    ViewData d;
    d.scopeType = ScpInf.nScopeType;
    d.capacity = nQueSize;
    d.nScpSec = ScpInf.nScpSec;
    d.sampleMs = dDSP_Data_Ts;
    d.ref = RefQueue();
    return d;
}

}  // namespace orva
