// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the communication settings window decides, without the window: the list texts, the
// checks and messages of OK, writing new link settings into the drive, and the auto-detection
// run on the background thread. The Qt window (app/ui/Setting.h) shows the results.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/MessageTarget.h"
#include "base/State.h"
#include "link/LinkTexts.h"

namespace orva {

class CORVA_COMM;
class TAppBackgroundThread;

inline constexpr std::string_view kSettingSection = "Setting_F";
inline constexpr int kSettingPortCount = 254;  // "COM1" .. "COM254"
inline constexpr int kAutoProgressMax = 55;    // 54 combinations and the first try
inline constexpr int kHelpIdCommPort = 273;
inline constexpr int kHelpIdLanguage = 274;

// Message <id> of the settings window's section.
std::string SettingMsg(int id, std::string_view def);

// The devices offered for a COM number: the path it maps to now, then the serial devices
// found on this machine (each once).
std::vector<std::string> PortDeviceChoices(int portIndex, const std::vector<std::string>& detected);

// "Assign Sataion" follows the device list: ticked exactly for entry 0.
inline bool AssignStationForDevice(int devIdx) {
    return devIdx == 0;
}
// Help id of the tab shown: 273 "Comm Port", 274 "Language".
inline int SettingHelpId(bool languageTab) {
    return languageTab ? kHelpIdLanguage : kHelpIdCommPort;
}
// OnLineText of OnLine.
std::string OnLineStatusText();
// The identity and sub-type of a device list entry, version 0 (what off-line work assumes).
std::optional<DEV_INF> DeviceOfListEntry(int devIdx);

// The controls of the window as the user left them.
struct SettingChoice {
    bool onLine = true;
    int portIndex = 0;
    std::string stationText = "1";
    int baudIndex = 1;
    int protocolIndex = 0;
    int devIdx = 0;  // -1: no entry chosen
    bool assignStation = false;
    int language = 0;
};
// What the window shows when it is activated: the link settings, language, device and
// assigned-station flag in force.
SettingChoice ChoiceFromState();

// The main window's side of OK. Every member may be empty.
struct SettingEffects {
    std::function<void(int32_t identityCode)> deviceConfirmed;
    std::function<void()> releaseGainControlPanel;
    std::function<void()> languageChanged;
    std::function<void(const std::string& typeName)> setDeviceCaption;
    std::function<void(const std::string& text)> setOnLinePanel;  // status panel 3
};

struct SettingResult {
    bool ok = false;
    std::string message;  // shown in a message box when not empty
};

// OK: goes on-line (identifying the drive and comparing it with the chosen device) or
// off-line with the chosen device. ok = the window may close. A refusal leaves OnLine false.
SettingResult ApplySettingOk(const SettingChoice& choice, const SettingEffects& effects);

// "Write to Drive": stores the station, baud index and protocol index in the drive (P3-00,
// P3-01, P3-02, each addressed to where the drive listens by then) and follows them with the
// link settings. The message is the success text or the "Write Error!" report.
SettingResult WriteLinkToDrive(const std::string& stationText, int baudIndex, int protocolIndex);

// Cancel or closing: shows ON/OFF Line, closes the port when off-line, and names an
// unidentified device as the ORVA-A family.
void SettingWindowClosed(const SettingEffects& effects);

// The auto-detection of the settings window: the button, and the messages 1000/1001/1002
// the search posts back.
class SettingAutoDetect {
  public:
    explicit SettingAutoDetect(TAppBackgroundThread& thread) : thread_(thread) {}

    enum class Press { Started, StopRequested, Refused, Ignored };
    struct PressResult {
        Press action = Press::Ignored;
        std::string message;  // refusal text
    };
    // The button. Idle: starts a search on portIndex (ComPort becomes it) with the link
    // settings in force, posting to `target`; searching: asks it to stop.
    PressResult press(bool assignStation, int portIndex, MessageTargetPtr target);

    // What the window shows after one message of the search.
    struct Update {
        std::string statusText;  // "Msg H=<w>, L=<l>"
        int progress = 0;        // 0..kAutoProgressMax
        std::optional<int> portIndex, baudIndex, protocolIndex;
        std::optional<std::string> stationText;
        bool selectDevice = false;  // set devIdx (-1: none)
        int devIdx = -1;
        bool finished = false;  // the search is over: buttons back
        std::optional<bool> writeEnabled;
        bool clearDriveTexts = false;
        std::string message;  // message box
    };
    Update handle(int64_t wParam, int64_t lParam);

    // A search has been started and its final message not yet handled.
    bool running() const { return running_; }
    int progress() const { return progress_; }
    // "Start Auto Detect" / "Stop Auto Detect".
    std::string buttonText() const;

  private:
    TAppBackgroundThread& thread_;
    bool running_ = false;
    int progress_ = 0;
};

// The timeouts window's four fields as text.
struct ComParFields {
    std::string readTotalTimeoutConstant;
    std::string readIntervalTimeout;
    std::string retryCount;
    std::string readRetryCount;
};
// "Get Current Setting": what the link uses now. The two timeouts are empty while the port
// was never set up: zeros there would mean "no limit" once "Use Manual Setting" is ticked.
ComParFields CurrentComParFields(const CORVA_COMM& comm);
// "Set Timeout": applies the two timeouts to the open port. Empty on success, else the
// conversion error of the field that is no integer (nothing is changed then).
std::string ApplyComParTimeouts(const std::string& interval, const std::string& total);
// "Set Retry Count": stores both counts. Empty on success, else the conversion error.
std::string ApplyComParRetryCounts(const std::string& retryCount,
                                   const std::string& readRetryCount);
// The conversion error of a field text that is no integer (empty when it is one).
std::string IntegerFieldError(const std::string& text);

}  // namespace orva
