// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the parameter list editor decides and shows, without a window: cell texts, the entry
// check of a value, write-all marks, compare decisions, the keypad extended name, the model
// dialog's motor table, help topics and the version texts of the conversion dialogs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/State.h"
#include "params/ParaModel.h"

namespace orva {

// Texts of the editor's own language section.
std::string ParaListText(int id, std::string_view def);

// --- Cells ---
// Column 0 header: "V%6.3f" of nVer * 0.001.
std::string ParaVersionHeader(int32_t nVer);
// Column 0: "P%d - %02d".
std::string ParaCodeCell(int group, int number);
// A group tab: "  P %d - XX  ".
std::string ParaTabCaption(int tab);
// Limits and default: "0x %04hX" for hexadecimal parameters, value / 10^d with d decimals,
// else the integer; the raw word is widened by the signed bit first.
std::string FormatParaLimit(const PARA_CONF& conf, uint16_t raw);
// Columns 10-12; "*" for min and max when the parameter has no range.
std::string ParaMinCell(const PARA_CONF& conf);
std::string ParaMaxCell(const PARA_CONF& conf);
std::string ParaDefaultCell(const PARA_CONF& conf);

// Saved-state text: "No Saved !" without a file name, else the name.
std::string SavedStateText(std::string_view fileName);

// --- Entering a value ---
// An entry field's text without leading blanks and trailing blanks and line ends.
std::string_view Trim(std::string_view s);
// The whole trimmed text as a decimal integer / a finite real number; nothing otherwise.
std::optional<long long> ScanInt(std::string_view text);
std::optional<double> ScanReal(std::string_view text);
// A decimal text ("[+-]digits[.digits]") times 10^decimals, exactly and truncated toward zero
// ("1.57" with one decimal is 15, "0.3" is 3, "-1.57" is -15); nothing for any other text
// or a number beyond 15 significant digits.
std::optional<long long> ScaledDecimal(std::string_view text, int decimals);
struct ParaEntryResult {
    bool ok = false;
    int32_t value = 0;  // the number to store (widened)
    std::string error;  // the text to show when refused
};
// The number an entry stands for, in the editor's form: hexadecimal with "%x" rules, with d
// decimals a real number times 10^d rounded, else an integer; nullopt when it is none.
std::optional<long long> ParseParaEntry(const PARA_CONF& conf, std::string_view text);
// Parses and checks an entry for a writable parameter: hexadecimal with "%x" rules, with d
// decimals as a real number times 10^d rounded, else an integer ("Input Error!"); then the
// limits ("Value Exceeds Min or Max Limit !\n\nMax Value is : 2000").
ParaEntryResult CheckParaEntry(const PARA_CONF& conf, std::string_view text);

// The conversion dialog's entry, in the same form as the editor's (so the proposed default is
// accepted); "Value Exceeds Min Limit !" / "Value Exceeds Max Limit !" texts.
ParaEntryResult CheckCvtUserEntry(const PARA_CONF& conf, std::string_view text);

// --- Writing ---
// State marks of column 7.
inline constexpr char kMarkWrite = '*';
inline constexpr char kMarkSkip = '/';
inline constexpr char kMarkReread = 'R';
inline constexpr char kMarkCompare = 'C';
// "Write All Parameters": bToWrite = present, writable and not excluded from a write-all;
// returns the mark of each record ('*' or '/'), group by group.
std::vector<std::vector<char>> MarkWriteAll(PARA_CLASS& set);
// True when the word read from the drive (0x0625 on ORVA-A, 0x0009 on ORVA-B) says the servo
// is on.
constexpr bool ServoIsOn(uint16_t status) {
    return (status & 0x0002) != 0;
}
// The register holding P3-00..P3-02 written (message 9): 0 station, 1 baud, 2 protocol.
struct CommParamChange {
    int which = 0;
    int value = 0;
};
CommParamChange DecodeCommParam(int64_t lParam);
// "Comm Parameter has been changed !\n\nChange PC setting for matching Drv ?"
std::string CommParamQuestion();

// Version texts of a write (the lines, then the question) and of the compare stop.
std::string WriteVersionText(int32_t workspaceVer, int32_t driveVer);
std::string WriteVersionQuestion(int32_t workspaceVer, int32_t driveVer);
std::string CompareVersionStop(int32_t workspaceVer, int32_t driveVer);
// "Config of Target Version is NOT Existed ! \n\nPress Config to Load ..."
std::string TargetVersionMissingText();
// The device mismatch text (names already resolved).
std::string DeviceMismatchText(std::string_view workspaceName, std::string_view driveName);

// --- Compare ---
// Column 7 mark of a difference: '#', '$' or '@' for kinds 0, 1, 2.
char CompareMark(int kind);
// The value a record is compared with: kind 1 the drive's value, else the default.
int32_t CompareOther(int kind, const PARA_ITEM& item, const PARA_ITEM& fromDrive);
// "P%d - %02d = " + "%8s" + " <==> " + "%8s".
std::string CompareLogLine(const PARA_ITEM& item, int32_t other);

// --- Keypad ---
// The two-character extended name of a keypad A write: empty when accepted, else
// "Extended File Name Must be 2 characters!".
std::string CheckExtendedName(std::string_view text);
// Keypad B names its blocks "0" + ('1' + block).
std::string KeypadBBlockName(int block);

// --- Model information ---
// The motor list of the model dialog (11 entries, the last "<Unknown>").
const std::vector<std::string>& ModelEntries();
// Entry from J * 100 + watt: up to 106 watt, 204..206 watt + 3, else the last entry.
int ModelEntryOf(int j, int watt);
// J and watt of an entry (0..9).
void ModelJWattOf(int entry, int16_t& j, int16_t& watt);
// The fixed letters shown before the keypad name ("BL00" + entry + "-"; "BM00" + (entry-3) +
// "-"; "Unknown").
std::string ModelNamePrefix(int entry);
// The model's name for the compare log ("400 W L", "<Unknown>").
std::string ModelName(int j, int watt);
// The model lines a compare logs: the working set's model, the same as the drive's or not
// (then the drive's too, and "Model Compared Not Equal !"), and a blank line. The model is
// named for the working set's family as System Information names the drive's model, so both
// windows call the same drive the same.
std::vector<std::string> ModelCompareLines(const DEV_INF& workspace, const MDL_INF& mine,
                                           const MDL_INF& drive);

// --- Help ---
// "ORVA_Soft_ENG.chm::/HTML/B_P1-05.htm" for a parameter of a device in a language.
std::string ParaHelpTopic(const DEV_INF& dev, int group, int number, int lang);

// --- Version lists ---
// "%7.3f" of v * 0.001.
std::string VersionListText(int32_t v);
// Back to the version: the decimal point removed, the digits read as an integer.
std::optional<int32_t> VersionFromListText(std::string_view text);
// The series name beside the list: "ORVA-A", "ORVA-B" or "Unknow Type".
std::string SeriesName(int32_t identityCode);

}  // namespace orva
