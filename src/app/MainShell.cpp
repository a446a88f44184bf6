// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainShell.h"

#include <algorithm>
#include <cctype>

#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

namespace orva {

namespace {

// Sixteen tool buttons, found by object name. Each has its message id in section "Main_F" and the
// English fallback that ToolHintText passes to MsgText.
constexpr std::array<ToolHint, 16> kToolHints{
    {
     {"tbSetting", 102, "Main Form or Tool Bar"},
     {"tbScope", 103, "Scope"},
     {"tbGain", 104, "Servo Tuning "},
     {"tbDIO", 105, "DIO Diagnostic / Jog"},
     {"tbMon", 106, "Status Monitor"},
     {"tbAlarm", 107, "Alarm"},
     {"tbPara", 108, "Parameter"},
     {"tbParaWizard", 109, "Setup Wizard"},
     {"tbTopic", 110, "User Manual"},
     {"tbParaHelp", 111, "Parameter Manual"},
     {"tbAbout", 112, "About ORV-B SW"},
     {"tbAnalog", 113, "Analog Zero"},
     {"tbSysInf", 114, "System Information"},
     {"tbCascade", 120, "Cascade"},
     {"tbTileH", 121, "Tile Horizontally"},
     {"tbTileV", 122, "Tile Vertically"},
     }
};

// Fallbacks that SupportUrl passes to readString when the settings lack the key. The second one is
// used only for language 1.
constexpr std::string_view kDefaultSupportUrl = "https://www.varne.example/support/orva-soft/";
constexpr std::string_view kDefaultSupportUrlCht =
    "https://www.varne.example/zh-tw/support/orva-soft/";

}  // namespace

// Joins kAppTitle, " - " and the type name, with nothing trimmed or checked.
std::string DeviceCaption(std::string_view typeName) {
    return std::string(kAppTitle) + " - " + std::string(typeName);
}

// Reads the stOnLine or stOffLine caption of section "Main_F", with the English text as fallback.
std::string OnLineText(bool onLine) {
    return onLine ? CaptionByName("Main_F", "stOnLine", "ON Line")
                  : CaptionByName("Main_F", "stOffLine", "OFF Line");
}

// Example: a 1000-pixel bar gives 250, 150, 520, 80, and a 2000-pixel bar gives 400, 150, 1370,
// 80. Below 480 pixels panel 2 becomes 0, and the fixed panels then add up to more than the bar.
std::array<int, 4> StatusPanelWidths(int barWidth) {
    // Panel 2 takes what the others leave. (Taken as the bar less 480 it would push panel 3
    // off the bar once panel 0 grows past 250 on a bar wider than 1250 pixels.)
    const int p0 = std::max(250, barWidth / 5);
    return {p0, 150, std::max(0, barWidth - p0 - 150 - 80), 80};
}

// Only ScopeState 1 blocks closing. `refusal` may be null when the caller needs only the answer,
// and it is left untouched when closing is allowed.
bool MainWindowMayClose(std::string* refusal) {
    if (ScopeState.load() == 1) {
        if (refusal) *refusal = SysText(1, "Scope is Running!");
        return false;
    }
    return true;
}

// A view of the static table, so it stays valid for the whole run.
std::span<const ToolHint> ToolHints() {
    return kToolHints;
}

// Looks the text up by the hint's message id in "Main_F", falling back to the English text.
std::string ToolHintText(const ToolHint& hint) {
    return MsgText("Main_F", hint.msgId, hint.def);
}

// extension() takes the part from the last dot, so "list.backup.XLSX" lowercases to ".xlsx". A
// name with no dot, or a bare ".par" (a dot-file without an extension), gives None.
OpenFileKind FileKindOf(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".par") return OpenFileKind::Parameter;
    if (ext == ".scp") return OpenFileKind::Scope;
    if (ext == ".docx" || ext == ".doc" || ext == ".xlsx" || ext == ".xls")
        return OpenFileKind::ParameterList;
    return OpenFileKind::None;
}

// Qt separates filter entries with ";;". "*.*" in the first entry matches any name that contains a
// dot.
std::string OpenFileFilter() {
    return "All files (*.*);;Parameter File (*.par);;Scope Data File (*.scp)";
}

// Language 1 reads its own key. Languages 0, 2 and any other value share Global/SupportUrl.
std::string SupportUrl(int lang) {
    if (lang == 1)
        return SettingsIni().readString("Global", "SupportUrlCHT", kDefaultSupportUrlCht);
    return SettingsIni().readString("Global", "SupportUrl", kDefaultSupportUrl);
}

// An empty setting gives an empty path, so there is nothing to start. A value with a folder part,
// such as "tools/flash", is returned as is, relative or absolute. A bare name such as
// "orva-dsp-flash" is joined to programDir.
std::filesystem::path FlashProgram(bool keypad, const std::filesystem::path& programDir) {
    const std::string value =
        keypad ? SettingsIni().readString("Global", "KeypadFlashApp", "orva-keypad-flash")
               : SettingsIni().readString("Global", "DspFlashApp", "orva-dsp-flash");
    if (value.empty()) return {};
    std::filesystem::path p(value);
    if (p.has_parent_path()) return p;
    return programDir / p;
}

// Each shared value is loaded on its own, so values changed by another thread meanwhile may come
// from different moments. The three WAIT_ lines are constants.
std::vector<std::string> LinkSettingsDump() {
    return {
        "ComPort=" + std::to_string(ComPort.load()),
        "ComStat=" + std::to_string(ComStat.load()),
        "ComBaud=" + std::to_string(ComBaud.load()),
        "ComPtrtl=" + std::to_string(ComPtrtl.load()),
        "nLangSW=" + std::to_string(nLangSW.load()),
        "WAIT_ABANDONED=" + std::to_string(kWaitAbandoned),
        "WAIT_OBJECT_0=" + std::to_string(kWaitObject0),
        "WAIT_TIMEOUT=" + std::to_string(kWaitTimeout),
    };
}

// Reads the line settings once. Any parity other than Even or Odd, mark or space included, shows
// as "None".
std::vector<std::string> PortLineDump() {
    const LineSettings line = gComm.CurrentLine();
    const char* parity = line.parity == Parity::Even  ? "Even"
                         : line.parity == Parity::Odd ? "Odd"
                                                      : "None";
    return {
        "Opened=" + std::string(gComm.bOpened.load() ? "1" : "0"),
        "BaudRate=" + std::to_string(line.baudRate),
        "ByteSize=" + std::to_string(line.dataBits),
        std::string("Parity=") + parity,
        "StopBits=" + std::to_string(line.stopBits),
        "RTU=" + std::string(gComm.bRTU.load() ? "1" : "0"),
    };
}

// Two lines joined by "\n": the three retry counters first, then the read interval and total
// constant timeouts.
std::string RetryTimeoutsDump() {
    const CommTimeouts t = gComm.CurrentTimeouts();
    return "nREAD_RETRY_CNT=" + std::to_string(gComm.nREAD_RETRY_CNT.load()) +
           ", nRetry=" + std::to_string(gComm.nRetry.load()) +
           ", nRetry_Count=" + std::to_string(gComm.nRetry_Count.load()) + "\n" +
           "Interval=" + std::to_string(t.ReadIntervalTimeout) +
           ", Constant=" + std::to_string(t.ReadTotalTimeoutConstant);
}

}  // namespace orva
