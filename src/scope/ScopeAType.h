// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The FFT analysis window's logic without the window: the firmware check, the passive/active
// mode, Start's checks and the capture it gives the acquisition thread (command 31, float
// output), the thread's messages turned into what the window shows, the analysis, the view
// of the time or frequency domain (range, show all, drag zoom) and the step metrics of the
// shown time span.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "link/DriveOwner.h"
#include "scope/FftEngine.h"
#include "scope/ScopeCatalog.h"
#include "scope/Scopethread_orva.h"
#include "tools/StepMetrics.h"

namespace orva {

// Message section of the window's texts.
inline constexpr const char* kScopeATypeSection = "ScopeAType_F";
// Firmware version (P0-00) from which a drive captures for the FFT window.
inline constexpr int kFftFirstFirmware = 1010;
// Sampling divider of the FFT capture.
inline constexpr int16_t kFftDivider = 8;

// The refusal of a drive whose firmware is too old ("This version of Drive DON'T support
// FFT!" + " Version:" + version); empty when it may capture (or "FFT Support" is on).
std::string FftFirmwareRefusal(int version, bool fftSupport);

// Active mode: the gain window's control panel is open and takes part in the capture.
bool FftActiveMode(GainPanelCalls* panel);

// The simple capture's choice ("Capture : " item 0 speed, 1 current) as an FFT catalogue row.
int FftCaptureEntry(int captureItem);

// What the user chose in the window for Start.
struct FftStartChoice {
    bool active = false;    // the mode of the last activation
    bool advanced = false;  // "Advanced Capture Mode"
    std::array<bool, 2> used{};
    std::array<int, 2> entry{-1, -1};  // advanced: the row of each channel's list
    int captureItem = 1;               // simple capture
    bool longTerm = false;
    int trigChoice = 1;  // 0 right now, 1 rising edge, 2 falling edge
    std::string levelText = "0";
};

struct FftStartResult {
    bool started = false;
    std::string message;    // shown in a box when not started
    std::string levelText;  // the level as written back into the edit
    bool longTermCleared = false;
};

// What a thread message changed, for the window to show.
struct FftUpdate {
    bool progress = false;
    bool messagesChanged = false;
    bool finished = false;  // "Start" again, controls unlocked
    bool analysed = false;  // a new analysis to draw
    std::string errorBox;   // shown in a message box
};

enum class FftDomain { Time = 0, Frequency = 1 };

class CScopeAType {
  public:
    CScopeAType();

    // The two channels (yellow, white) of the last start.
    std::array<CSCP_CHITEM, 2> CH;
    FftDomain domain = FftDomain::Time;
    bool longTerm = false;  // of the capture shown
    FftView view{0, kFftShown - 1, 3, -3};
    FftAnalysis result;
    bool hasResult = false;
    bool running = false;
    int progress = 0;
    int progressMax = 512;
    std::vector<std::string> messages;

    // Start while the thread is idle: every check, then the thread is given the capture and
    // resumed; `target` receives its messages (id 33184). `panel` may be null.
    FftStartResult Start(const FftStartChoice& c, CScpAThread& thread,
                         const MessageTargetPtr& target, GainPanelCalls* panel);
    // Start while the thread runs: the stop request for this window's capture, else
    // "Another Scope is running!" (returned; empty when stopped).
    std::string StopOrRefuse(CScpAThread& thread) const;
    // One thread message; the capture's data are the thread's float arrays.
    FftUpdate Handle(const WindowMessage& m, const CScpAThread& thread);

    // The analysis of two 1024-sample inputs (what message 16 runs), then show all.
    void Analyse(const std::array<std::array<float, kFftPoints>, 2>& input);

    // The values of channel c in the chosen domain (512), null for an unused channel.
    const float* Shown(int c) const;
    // x label value of one index: ms per shown point or Hz per bin.
    double XUnit() const;
    void SetDomain(FftDomain d);
    // View 0 .. 511 and the range of the shown values.
    void ShowAll();
    // A drag over a plot at `left` of width x height; false for a drag of at most 2 pixels.
    bool DragZoom(int x0, int y0, int x1, int y1, double left, double width, double height);

    // Step metrics of channel c over the shown time span (nullopt in the frequency domain,
    // for an unused channel or without a step).
    std::optional<tools::StepMetrics> Metrics(int c,
                                              std::optional<double> target = std::nullopt) const;

  private:
    RealFft engine_{kFftPoints};
    // The drive while the capture runs (Start to its end or analysis).
    DriveOwner::Hold hold_;
};

}  // namespace orva
