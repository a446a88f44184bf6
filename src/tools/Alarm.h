// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Alarm information: which AlarmInf.ini section names an alarm of a drive series, the present
// alarm and the last five, the ORVA-B alarm reset, and the ORVA-A+ encoder error table. The
// alarm window and orva-cli both use this; the drive functions take the port as the alarm
// window (user 770) and leave their report in ErrMsg.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/IniFile.h"

namespace orva {

// The alarm window's section of the message file.
inline constexpr std::string_view kAlarmMsgSection = "Alarm_f";

// The series list of the alarm window (entries 0..5, texts 200..205 of Setting_F).
enum AlarmSeries : int {
    kAlarmSeriesA = 0,
    kAlarmSeriesAPlus = 1,
    kAlarmSeriesAB = 2,
    kAlarmSeriesB = 3,
    kAlarmSeriesKeypadA = 4,
    kAlarmSeriesKeypadB = 5,
};
inline constexpr int kAlarmSeriesCount = 6;

// Section prefix for code `code` (compared as text, as typed or read) of a series; empty for
// an index outside the list.
std::string AlarmSectionPrefix(int series, std::string_view code);
// Prefix + code: "AP_ALE24", "A_ALE07".
std::string AlarmSectionName(int series, std::string_view code);
// The series of a connected drive (ORVA-A sub-types 0, 1, 4 and ORVA-B); none for others.
std::optional<int> AlarmSeriesOfDrive(int32_t identityCode, int subType);

// How the history names its codes: the ORVA-A family uses A_ALE for every code.
struct AlarmHistorySeries {
    std::string prefix;        // empty for a device without alarm texts
    std::optional<int> entry;  // the series list entry shown
};
AlarmHistorySeries AlarmHistorySeriesOf(int32_t identityCode, int subType);

// Rows A..E of an alarm's table, columns reason, check, handle.
inline constexpr int kAlarmCauseRows = 5;
struct AlarmText {
    std::string name;
    std::string content;
    std::array<std::array<std::string, 3>, kAlarmCauseRows> causes;
    bool empty() const;
};
// Keys NameL, ContentL, ReasonXL, CheckXL, HandleXL of the section; missing keys are empty.
AlarmText AlarmTextOf(const IniFile& ini, std::string_view section, int lang);

// The alarm texts file in force (a user copy before the shipped one).
std::filesystem::path AlarmInfPath();
// The picture of an ORVA-B alarm with a positive code ("icons/A<code>.jpg" below the share
// folder); empty for other series and codes. Whether it exists is for the reader to find.
std::filesystem::path AlarmPicturePath(int series, std::string_view code);

// --- The drive ---

struct PresentAlarm {
    int32_t identityCode = -1;
    int subType = -1;
    std::optional<int> series;
    int code = 0;
};
// Identifies the drive and reads P0-01. False with ErrMsg (a failed identification reads
// "Connecting Device Failed!\n\n" + why).
bool ReadPresentAlarm(PresentAlarm& out);

struct AlarmHistory {
    AlarmHistorySeries series;
    // P4-00..P4-04, most recent first; a read that failed leaves its row empty.
    std::array<std::optional<int>, 5> codes;
};
bool ReadAlarmHistory(AlarmHistory& out);

// The ORVA-B alarm reset. Only alarms that a reset input clears are reset: DI6 becomes a
// software alarm-reset input for one pulse, and its function, the software mask and the
// software input word are put back afterwards.
enum class AlarmResetOutcome {
    Failed,       // ErrMsg says why (communication)
    NotOrvaB,     // text 32
    NoAlarm,      // text 1
    SourceFirst,  // text 3: clears by itself once its cause is gone
    RebootFirst,  // text 4
    EepromError,  // text 5
    Pulsed,       // the reset sequence ran
};
struct AlarmResetResult {
    AlarmResetOutcome outcome = AlarmResetOutcome::Failed;
    int code = 0;      // the alarm read before the reset
    std::string text;  // the message to show (empty after the pulse)
};
// The waits between the steps of the pulse (10 ms each on a drive).
AlarmResetResult ResetAlarmOrvaB(
    std::chrono::milliseconds stepWait = std::chrono::milliseconds(10));
// What the reset does for code `code` of an ORVA-B drive, without the drive.
AlarmResetOutcome AlarmResetRule(int code);

// --- ORVA-A+ encoder error table: 12 groups of 16 items ---
inline constexpr int kEncGroups = 12;
inline constexpr int kEncItems = 16;
// "Coffset", "Coffset1", ... "enc_warn : enc_err".
std::string_view EncoderItemName(int item);
// The window's text ids of the item descriptions, in item order.
int EncoderItemTextId(int item);
// Row title of group n (1..12): text 299 "Group %02d Error" with the number put in. Only a
// %d field (with an optional 0 flag and width) takes it; any other % stays as it is.
std::string EncoderGroupTitle(int group);
std::string FormatGroupNumber(std::string_view format, int n);

struct EncoderReadTiming {
    std::chrono::milliseconds afterSelect{20};  // item and sample time written, value not yet
    std::chrono::milliseconds afterRead{50};
};
enum class EncoderReadResult { Done, Stopped, NotAPlus, Failed };
// Reads every item of every group. `onValue` gets each value as it arrives and returns false
// to stop the read (the port is then given back and Stopped returned). NotAPlus is refused
// before anything is written (ErrMsg holds text 286); Failed leaves the error text in ErrMsg.
EncoderReadResult ReadEncoderErrors(
    const std::function<bool(int group, int item, int16_t v)>& onValue,
    EncoderReadTiming timing = {});

}  // namespace orva
