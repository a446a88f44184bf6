// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window decides, kept apart from the window so tests can pin it down: its
// captions and hints, the status-bar layout, the closing rule, the file-open choice, the
// support page and the flashing programs, and the debug panel's dumps.
#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Texts.h"

namespace orva {

inline constexpr std::string_view kAppVersion = "V3.02.16";
inline constexpr std::string_view kAppBuild = "309.1110.01";

// "Varne ORVA-Soft - " + the device's type name.
std::string DeviceCaption(std::string_view typeName);
// "ON Line" / "OFF Line" for status panel 3, in the current language.
std::string OnLineText(bool onLine);

// Widths of the status panels 0..3 for a bar of the given width: panel 0 the larger of 250
// and a fifth of the bar, 1 150, 3 80, and 2 the rest (never below 0).
std::array<int, 4> StatusPanelWidths(int barWidth);

// Whether the main window may close now; when not, `refusal` gets the text to show
// ("Scope is Running!" while the scope acquisition runs).
bool MainWindowMayClose(std::string* refusal);

// A tool button's hint: message id of section "Main_F" and the English text.
struct ToolHint {
    std::string_view button;  // objectName of the tool button
    int msgId;
    std::string_view def;
};
std::span<const ToolHint> ToolHints();
// The hint text in the current language.
std::string ToolHintText(const ToolHint& hint);

// File/Open: what a chosen file opens, by its extension in any case: a .par file or a Word or
// Excel parameter list (.docx, .doc, .xlsx, .xls) the parameter list window, a .scp file the
// scope window; anything else (a .txt too) nothing.
enum class OpenFileKind { None, Parameter, ParameterList, Scope };
OpenFileKind FileKindOf(const std::filesystem::path& file);
// The file dialog's filter list (Qt's ";;" form of "All files (*.*)|*.*|Parameter ...").
std::string OpenFileFilter();

// The maker's support page: settings key Global/SupportUrlCHT for language 1, else
// Global/SupportUrl, each with a built-in default.
std::string SupportUrl(int lang);

// A flashing program from the settings (Global/DspFlashApp or Global/KeypadFlashApp): a
// name without a folder is looked for in the program's folder. The value is a program path,
// never a command line: it is started directly, without a shell.
std::filesystem::path FlashProgram(bool keypad, const std::filesystem::path& programDir);

// Debug panel dumps.
std::vector<std::string> LinkSettingsDump();  // ComPort=.., ..., WAIT_TIMEOUT=258
std::vector<std::string> PortLineDump();      // the port's line settings (Show Com DCB Inf.)
std::string RetryTimeoutsDump();              // nREAD_RETRY_CNT=.., Interval=.., Constant=..

}  // namespace orva
