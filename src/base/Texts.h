// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings and language files, and every text lookup of the program.
//
// Five files are loaded once at start-up: "Caption.ini", "Message.ini", "ORVA_SOFT.ini",
// "SysMessage.ini" and "LOG.ini". Each translatable key ends in "." and the language index
// (key 12.1 is text 12 in traditional Chinese). Every lookup carries the English text built
// into the program as its default, so a missing file, section or key never fails a lookup.
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/IniFile.h"
#include "base/State.h"

namespace orva {

// The program's name, in every window title and message box.
inline constexpr std::string_view kAppTitle = "Varne ORVA-Soft";

// Loads the five files from Paths(). On failure ErrMsg holds the "@0-1-0" report and false
// is returned; the lookups then fall back to their defaults.
bool OpenSettingsFiles();
// Forgets the five files (lookups fall back to defaults until they are opened again).
void ReleaseSettingsFiles();

IniFile& CaptionIni();
IniFile& MessageIni();
IniFile& SettingsIni();
IniFile& SysMessageIni();
IniFile& LogIni();

// "<id>.<language>" for the current nLangSW.
std::string LangKey(int id);
std::string LangKey(std::string_view name);

// Message.ini, section = a window's name ("Main_F") or a fixed section ("CORVA_COMM").
std::string MsgText(std::string_view section, int id, std::string_view def);
// SysMessage.ini, section "Global value".
std::string SysText(int id, std::string_view def);
// SysMessage.ini, a given section.
std::string SysSectionText(std::string_view section, int id, std::string_view def);
// Caption.ini by id.
std::string CaptionText(std::string_view section, int id, std::string_view def);
// Caption.ini by name: key "Cap.<L>" when the name is "Cap", else "<name>.Cap.<L>".
std::string CaptionByName(std::string_view section, std::string_view name, std::string_view def);
// The tooltip of a control the window shows without a caption ("name.Hint.L"); empty when the
// caption file has none.
std::string CaptionHint(std::string_view section, std::string_view name);

// The SysMessage.ini section holding the descriptions of a device's parameters; empty when
// the identity has none.
std::string ParaDescriptionSection(int32_t identityCode, int subType, int group, int number);
// Key "P<g>-<nn>.<L>" in that section; an empty text for an identity without descriptions.
std::string ParaDescription(int32_t identityCode, int subType, int group, int number,
                            std::string_view def);

// Where DebugLog lines go while the debug panel is visible, and where the parameter windows'
// message-panel lines and status-bar texts go. Each sink may be empty.
using TextSink = std::function<void(const std::string&)>;
using StatusSink = std::function<void(int panel, const std::string&)>;
void SetDebugSink(TextSink sink);
void SetMessagePanelSink(TextSink sink);
void SetStatusSink(StatusSink sink);

// To the debug panel when one is shown; otherwise LOG.ini, section = today's date
// ("YYYY-MM-DD"), key = the time ("HH:MM:SS"), saved at once. A second line in the same
// second replaces the first.
void DebugLog(std::string_view text);
// The LOG.ini half of DebugLog, at a given time (DebugLog passes the current time).
void DebugLogAt(std::string_view text, std::time_t when);
// A line on the main window's message panel (ignored without a sink).
void MessagePanelLine(std::string_view text);
// Sets a panel of the main window's status bar.
void StatusText(int panel, std::string_view text);

// Thrown by the number-entry checks; what() is the text to show.
class EntryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Trims and converts an entry field's text. Bounds are inclusive. A value outside them throws
// "<text>Data Can't be Greater than  <max> !" (or Less / min); a text that is no number throws
// "<text> Not Correct Integer Number !" and stores that text in ErrMsg as well.
int CheckIntText(std::string_view text, int maximum, int minimum);
double CheckFloatText(std::string_view text, double maximum, double minimum);
// The platform's default real-to-text conversion used in those messages.
std::string FloatToText(double v);

}  // namespace orva
