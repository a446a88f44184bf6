// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope window's logic without the window, shared by the window and orva-cli: the scope
// type and its queues, the checks and set-up of Run, the thread's messages turned into what
// the window shows, Stop, the 20/120-second switch and Clear, and the view over the queues.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "base/State.h"
#include "link/DriveOwner.h"
#include "scope/ScopeCatalog.h"
#include "scope/ScopeView.h"
#include "scope/Scopethread_orva.h"
#include "scope/ScpFile.h"

namespace orva {

// The scope type and list item the window starts with for the connected drive.
struct DriveScopeChoice {
    int listItem = -1;
    int scopeType = 0;
};
DriveScopeChoice ScopeChoiceForDrive(int32_t identityCode, int machineCode);
// The type Run expects for the connected drive and the radio choice; -1 for another drive.
int ExpectedScopeType(int32_t identityCode, int machineCode, bool triggerRadio);

// What the user chose in the window (or on the command line) for Run.
struct ScopeRunChoice {
    bool triggerRadio = false;
    std::array<bool, 3> used{};
    std::array<int, 3> entry{-1, -1, -1};  // entry of each channel's list, -1 for none
    bool highBaud = false;
    bool longTerm = false;
    int trigChoice = 0;  // 0 right now, 1 rising edge, 2 falling edge
    std::string levelText = "0";
    int divider = 8;
    int portUser = 518;  // owner while identifying
};

// The outcome of Run for the window.
struct ScopeStartResult {
    bool started = false;
    std::string message;    // shown in a box when not started
    std::string levelText;  // the level as written back into the edit (type 2)
    bool longTermCleared = false;
};

// The formats a capture is written as: the scope file, the text export, the spreadsheet, the
// CSV for analysis tools, a picture of the plot (.bmp or .png by the name).
enum class ScopeExportFormat { Scp, Text, Excel, Csv, Image };
// The format a file name asks for by its extension (.scp, .txt, .xlsx or .xls, .csv, .bmp or
// .png, any case); nullopt for another.
std::optional<ScopeExportFormat> ScopeExportFormatOf(const std::string& path);
// Draws the session's plot into a picture file; false with ErrMsg set. The core draws no
// pictures: the window saves what it shows, the command line renders one.
using ScopePictureWriter = std::function<bool(const std::string& path)>;

// What a thread message changed, for the window to show.
struct ScopeUpdate {
    bool liveSamples = false;  // new samples to draw (1 or 18)
    int64_t liveValue = 0;     // their lParam
    bool idle = false;         // restore the idle controls
    bool clearAndShowAll = false;
    bool showAll = false;
    bool stateRed = false;
    bool progress = false;
    std::string errorBox;    // shown in a message box
    std::string statusText;  // status panel 1
    bool messagesChanged = false;
};

class CScopeSession {
  public:
    CScopeSession();

    CSCP_INF ScpInf;
    std::array<CSCP_CHITEM, 3> CH;
    int nRefCh = -1;
    int nChUsedCnt = 0;
    int nQueSize = 0;
    double dDSP_Data_Ts = 0.5;
    int listItem = -1;
    // The drive of the last start or loaded file (written into saved files).
    uint32_t devType = 0;
    uint16_t machine = 0;
    ScopeView view;
    bool axesCleared = true;  // the time axis shows 0 .. 20 s since a clear or type change

    // Trigger-capture progress and message lines.
    int progress = 0;
    int progressMax = 0;
    std::vector<std::string> messages;

    // Creation for the connected drive: the type and its queues, the initial view. False
    // with "ScopeA Continue Error!\n" + the failure (the window shows it and closes).
    bool Create(int32_t identityCode, int machineCode, std::string& error);
    // Sets the type, its sample time and list item, and re-sizes the queues when their
    // capacity differs. False with "Setup Scope Queue size Failed : " + cause.
    bool SetType(int type, std::string& error);
    // The list item -> type (clearing first is the caller's).
    static int TypeOfItem(int item) { return ScopeTypeOfListItem(item); }

    // Run while the thread is idle: every check (the drive's owner first), then the thread is
    // given its work and resumed. `target` receives the thread's messages (id 33183). The
    // capture holds the drive until the thread reports it idle; ending it from outside stops
    // the thread.
    ScopeStartResult Start(const ScopeRunChoice& c, CScpAThread& thread,
                           const MessageTargetPtr& target);
    // Run while it runs: Stop for this owner, "Another Scope is running!" for another.
    // Returns the text to show (empty when stopped).
    std::string StopOrRefuse(CScpAThread& thread) const;
    // One thread message.
    ScopeUpdate Handle(const WindowMessage& m);

    // 20/120 s on type 101: nScpSec 1 <-> 6, queues re-sized (emptied).
    bool ToggleScreen(std::string& error);
    // Clear: only with ScopeState 0 and data; empties the queues, resets the view.
    bool Clear();
    // Load a file's capture into the session (the window's Open after its checks).
    bool Load(const std::string& path, std::string& error);
    // The file of the last good Load as it was read (header, note, samples).
    const ScpFileData& Loaded() const { return loaded_; }
    // The capture in the session as a file's data, with `note`.
    ScpFileData Snapshot(const std::string& note) const;
    // Writes `data` (the scope file and the spreadsheet) or the session's channels (the text
    // export) or a picture (through `picture`) to `path`. False with ErrMsg set.
    bool Export(ScopeExportFormat format, const std::string& path, const ScpFileData& data,
                const ScopePictureWriter& picture) const;
    // Shows samples start .. end of the capture, counted from its oldest sample (a continuous
    // capture's ring is unwrapped; otherwise the end stops at the queue's last slot).
    void ShowSpan(int start, int end);

    ViewData Data() const;
    CQueue_Short* RefQueue() const;

    // The capture holds the drive (between a good Start and the thread's idle message).
    bool capturing() const { return hold_.running(); }

  private:
    void message(const std::string& line);
    DriveOwner::Hold hold_;
    ScpFileData loaded_;
};

// Stops a capture from outside (the program ends) and waits for the thread at most 1.5 s;
// ScopeState is 0 once it has stopped.
void StopCaptureAndWait(CScpAThread& thread);

// The trigger level of an rpm edit: |integer part| of the text; nullopt for a text that is not
// a number.
std::optional<int32_t> TriggerLevelOf(const std::string& text);

// Message lines of a trigger capture, shared by the scope and FFT windows: a step's status
// text (an error step also carries ErrMsg), and the upload line "Read 1 channel Block " +
// (index + 1) + " / " + points + " OK !".
std::string TriggerStepLine(int64_t code);
std::string UploadLine(int64_t index, int points);
// The upload line replaces the last message line (or starts the list).
void PutUploadLine(std::vector<std::string>& lines, int64_t index, int points);

// The sample time label: "Sample Time:" + "%2.2f" ms + "ms,(" + Hz + "Hz)".
std::string SampleTimeLabel(int divider, int machineCode);

}  // namespace orva
