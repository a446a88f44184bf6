// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScopeAType.h"

#include <algorithm>

#include "base/State.h"
#include "base/Texts.h"
#include "link/PortArbiter.h"
#include "scope/ScopeSession.h"

namespace orva {

namespace {

// Looks the text up by key in the window's own section, falling back to the given English default.
std::string Msg(int key, std::string_view def) {
    return MsgText(kScopeATypeSection, key, def);
}

// FFT catalogue rows of the simple capture: "speed_d10   (rpm)" and "Iqs      (0.1 x Amp)".
constexpr int kSpeedRow = 2;
constexpr int kCurrentRow = 5;

}  // namespace

// Empty means the drive may capture: firmware 1010 or later, or the support flag set whatever the
// version. Version 1009 without the flag gives the refusal text followed by " Version:1009".
std::string FftFirmwareRefusal(int version, bool fftSupport) {
    if (version >= kFftFirstFirmware || fftSupport) return {};
    return Msg(1, "This version of Drive DON'T support FFT!") +
           " Version:" + std::to_string(version);
}

// A null panel counts as passive; active needs both the gain window and its control panel open.
bool FftActiveMode(GainPanelCalls* panel) {
    return panel && panel->IsOpen() && panel->ControlPanelOpen();
}

// Item 0 gives the speed row; every other value, not only 1, falls to the current row.
int FftCaptureEntry(int captureItem) {
    return captureItem == 0 ? kSpeedRow : kCurrentRow;
}

CScopeAType::CScopeAType() {
    CH[0].nColor = kChannelColor[0];
    CH[1].nColor = kChannelColor[1];
}

// The checks run in a fixed order, and each refusal returns with r.message set: channel choice,
// the long-term rule, the trigger level, a running panel, taught points, then the drive hold. CH
// is written only after all of them pass, so a refused Start leaves the previous channels intact.
FftStartResult CScopeAType::Start(const FftStartChoice& c, CScpAThread& thread,
                                  const MessageTargetPtr& target, GainPanelCalls* panel) {
    FftStartResult r;
    const auto catalogue = FftCatalogue();
    auto apply = [&](CSCP_CHITEM& ch, int row) {
        const CMonItem& item = catalogue[static_cast<size_t>(row)];
        ch.bUsed = true;
        ch.nIdx = static_cast<int16_t>(item.nCode);
        ch.dScale = item.dScale;
        ch.strName = item.strName;
        ch.strFormat = item.strFormat;
    };
    std::array<CSCP_CHITEM, 2> chosen;
    int used = 0;
    if (c.advanced) {
        for (size_t k = 0; k < 2; ++k) {
            if (!c.used[k]) continue;
            const int row = c.entry[k];
            // A used channel with no row chosen still holds the default -1 and is refused here,
            // naming the channel as 1 or 2.
            if (row < 0 || row >= static_cast<int>(catalogue.size())) {
                r.message =
                    "Channel " + std::to_string(k + 1) + ": " + Msg(6, "Select one channel item!");
                return r;
            }
            apply(chosen[k], row);
            ++used;
        }
    } else {
        apply(chosen[0], FftCaptureEntry(c.captureItem));
        used = 1;
    }
    if (used == 0) {
        r.message = Msg(7, "No item selected on both Channel !");
        return r;
    }
    bool longTermNow = c.longTerm;
    // Long term is kept only with a single channel; with two it is switched off and reported
    // through longTermCleared rather than refused.
    if (used > 1 && longTermNow) {
        longTermNow = false;
        r.longTermCleared = true;
    }
    // Long term captures 1024 points, which the analysis averages in pairs down to the 512 shown;
    // otherwise 512 are captured.
    const int points = longTermNow ? kFftPoints : kFftShown;
    const auto level = TriggerLevelOf(c.levelText);
    if (!level) {
        r.message = Msg(8, "Trigger Level Error !") + "\n\n" + c.levelText;
        return r;
    }
    // The parsed level is written back as text, so the edit shows the value actually sent.
    r.levelText = std::to_string(*level);
    if (panel && panel->IsOpen() && panel->PrRunning()) {
        r.message = Msg(9, "Previous Start Cmd is not Finished !") + "\n" +
                    Msg(34,
                        "You can stop it by clicking \"Stop\" button in Auto Gain Tuning in Servo "
                        "ON condition ");
        return r;
    }
    if (c.active && !(panel && panel->BothPointsTaught())) {
        r.message = MsgText("ALL", 2, "Position Not Teached OK !");
        return r;
    }
    // Any hold from an earlier capture is dropped before asking again; Begin leaves its refusal in
    // r.message when the drive cannot be had.
    hold_ = {};
    DriveOwner::Hold hold = TheDriveOwner().Begin(DriveActivity::FftCapture, r.message);
    if (!hold) return r;

    for (size_t k = 0; k < 2; ++k) {
        CH[k].bUsed = chosen[k].bUsed;
        CH[k].nIdx = chosen[k].nIdx;
        CH[k].dScale = chosen[k].dScale;
        CH[k].strName = chosen[k].strName;
        CH[k].strFormat = chosen[k].strFormat;
    }
    ErrMsg = "";
    thread.hWnd = target;
    thread.nMsgId = static_cast<int32_t>(WM_SCOPE_FFT);
    thread.nOwner = kPortUserScopeAType;
    thread.bGainPanel = c.active;
    thread.bTwoCh = c.advanced;
    thread.bFFT = true;
    thread.bFloatOut = true;
    thread.nChUsed = used;
    thread.pCh = {&CH[0], &CH[1], nullptr};
    thread.pQue = {};
    thread.nCatchFreq = kFftDivider;
    thread.nTrigType = static_cast<int16_t>(std::clamp(c.trigChoice, 0, 2));
    thread.nTrigLevel = *level;
    // Zeroed so that an unused channel's input to the analysis stays zero.
    for (auto& a : thread.pfData) a.fill(0.0f);
    CatchPoints = points;
    progress = 0;
    progressMax = points;
    // A refusal here returns before the local hold is moved into hold_, so only a started capture
    // keeps it.
    if (!thread.Start(kScpCmdFftTrigger)) {
        r.message = Msg(31, "Another Scope is running!");
        return r;
    }
    // Ended from outside (the program ends on a signal): the capture stops first.
    hold.OnStop([&thread] { StopCaptureAndWait(thread); });
    // Kept until Handle sees the capture finish or its data analysed.
    hold_ = std::move(hold);
    longTerm = longTermNow;
    running = true;
    r.started = true;
    return r;
}

// Only a capture this window started is stopped; a thread owned by another user is left running
// and refused.
std::string CScopeAType::StopOrRefuse(CScpAThread& thread) const {
    if (thread.nOwner == kPortUserScopeAType) {
        thread.Stop();
        return {};
    }
    return Msg(31, "Another Scope is running!");
}

FftUpdate CScopeAType::Handle(const WindowMessage& m, const CScpAThread& thread) {
    FftUpdate u;
    const int64_t l = m.lParam;
    switch (m.wParam) {
        case scpmsg::kTriggerEvent:
            progress = std::min(progress + 1, progressMax);
            u.progress = true;
            // Event 6 clears the message list; event 9 marks the run as ended and adds the
            // termination line.
            if (l == 6) {
                messages.clear();
                u.messagesChanged = true;
            } else if (l == 9) {
                running = false;
                u.finished = true;
                messages.push_back(MsgText("ALL", 29, "Scope Terminated!"));
                u.messagesChanged = true;
            }
            break;
        case scpmsg::kTriggerStep:
            progress = std::min(progress + 1, progressMax);
            u.progress = true;
            messages.push_back(TriggerStepLine(l));
            u.messagesChanged = true;
            // Only the error step opens a box, with the thread's ErrMsg text.
            if (l == trigstep::kError) u.errorBox = ErrMsg.get();
            break;
        case scpmsg::kUpload:
            // The upload count becomes the progress itself, clamped: 700 with progressMax 512
            // shows 512.
            progress = std::clamp(static_cast<int>(l), 0, progressMax);
            u.progress = true;
            PutUploadLine(messages, l, progressMax);
            u.messagesChanged = true;
            break;
        case scpmsg::kTriggerData:
            Analyse(thread.pfData);
            progress = progressMax;
            u.progress = true;
            u.analysed = true;
            break;
        default:
            break;
    }
    // The drive hold is released once the capture is over, by termination or by analysis.
    if (u.finished || u.analysed) hold_ = {};
    return u;
}

void CScopeAType::Analyse(const std::array<std::array<float, kFftPoints>, 2>& input) {
    RunFftAnalysis(engine_, input, longTerm, result);
    hasResult = true;
    ShowAll();
}

// Null for a channel outside 0 .. 1, an unused channel, or before the first analysis.
const float* CScopeAType::Shown(int c) const {
    if (c < 0 || c > 1 || !CH[static_cast<size_t>(c)].bUsed || !hasResult) return nullptr;
    const size_t k = static_cast<size_t>(c);
    return domain == FftDomain::Time ? result.timeData[k].data() : result.magnitude[k].data();
}

double CScopeAType::XUnit() const {
    return domain == FftDomain::Time ? FftSampleStepMs(longTerm) : kFftBinHz;
}

void CScopeAType::SetDomain(FftDomain d) {
    domain = d;
    ShowAll();
}

// Resets the view to the full 512 points; with no used channel FindRange gives the range 3 to -3.
void CScopeAType::ShowAll() {
    view.first = 0;
    view.last = kFftShown - 1;
    const bool used[2] = {Shown(0) != nullptr, Shown(1) != nullptr};
    const ValueRange r = FindRange(Shown(0), Shown(1), used, view.first, view.last);
    view.top = r.top;
    view.bottom = r.bottom;
}

bool CScopeAType::DragZoom(int x0, int y0, int x1, int y1, double left, double width,
                           double height) {
    // Passing kFftPoints as N limits the zoomed view to indices 0 .. 511, the 512 shown values.
    const auto n = DragZoomView(view, x0, y0, x1, y1, left, width, height, kFftPoints);
    if (!n) return false;
    view = *n;
    return true;
}

std::optional<tools::StepMetrics> CScopeAType::Metrics(int c, std::optional<double> target) const {
    if (domain != FftDomain::Time) return std::nullopt;
    const float* v = Shown(c);
    if (!v) return std::nullopt;
    // Copies the inclusive view span into doubles; a view of 100 .. 199 gives 100 values at the
    // shown time step.
    const std::vector<double> span(v + view.first, v + view.last + 1);
    return tools::ComputeStepMetrics(span, FftSampleStepMs(longTerm), target);
}

}  // namespace orva
