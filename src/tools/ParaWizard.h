// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter setup wizard's rules without a window: which pages a control mode shows, how
// each field maps to a parameter (or to some digits of one), the DI/DO rows, the electronic
// gear text, and the check of every shown field against the configuration limits before
// anything is written. The wizard window and the command line share them.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/ParaModel.h"
#include "params/ParaSession.h"

namespace orva {

class CParaThread;

inline constexpr int kWizardModes = 11;

// Pages of the wizard.
struct WizardPages {
    bool general = true;
    bool position = false;
    bool speed = false;
    bool torque = false;
    bool pr = false;
    bool operator==(const WizardPages&) const = default;
};
// The pages a control mode (0..10) shows; an unknown mode shows the general page only.
WizardPages WizardPagesFor(int mode);
// The control modes offered for a device, in list order (ORVA-B has no Pr modes 1, 8, 9).
std::vector<int> WizardModesFor(int32_t devType);
// The mode list: caption texts 80..90 of section ALL, one per mode offered; the two
// characters after the first one of an entry are its mode number ("[08]Pr/S: ...").
std::vector<std::string> WizardModeListTexts(int32_t devType);
std::optional<int> WizardModeOfListText(std::string_view entry);
// The control mode held by P1-01.
constexpr int WizardModeOf(int32_t p101) {
    return ((p101 % 100) + 100) % 100;
}

// --- DI/DO rows ---
// The P2-1x / P2-18..P2-22 value of a row: 0 for no function, else the function + 100 for an
// "a" (normally open) contact, the function alone for a "b" contact.
int32_t DioFunctionCode(int function, bool aContact);
struct DioChoice {
    int function = 0;
    bool aContact = false;
};
DioChoice DioChoiceOf(int32_t code);
// Functions a row offers: ORVA-A 48 DI / 13 DO (46 / 13 for sub-type 2), ORVA-B 27 / 11.
int DioFunctionCount(int32_t devType, int subType, bool di);
// The row's list: "[" + n + "]:" + name of function n, n = 0 .. count - 1.
std::vector<std::string> DioFunctionList(int32_t devType, int subType, bool di);
// The function number of a list entry (the text between "[" and "]").
std::optional<int> DioFunctionOfEntry(std::string_view entry);

// --- Electronic gear ---
// N / M in 32-bit floating point is accepted when above 0.02 and below 200.
bool GearRatioInRange(float numerator, float denominator);
// The text beside a numerator: the ratio "%0.2f", or text 310 "Out of range!" +
// "(0.02< N/M <200)".
std::string GearRatioText(float numerator, float denominator);
// The texts beside the numerators edP144, edP260 and (ORVA-A) edP261, edP262 from the edit
// texts; a text that is not a number gives one text, "Input Error!, edP260->Text=" + edP260.
struct GearTexts {
    std::vector<std::string> ratios;  // one per numerator shown
    std::string error;
};
GearTexts GearRatioTexts(int32_t devType, const std::map<std::string, std::string>& edits);

// --- The form ---
// Everything the user can set, by the window's control names. Edit texts are held by edit
// name ("edP144", "edTinP1", ...); switches and lists by meaning.
struct WizardForm {
    int mode = 0;
    std::map<std::string, std::string> edits;
    std::array<DioChoice, 8> di{};
    std::array<DioChoice, 5> dout{};
    bool cw = false;               // P1-01 direction
    bool encoderNegative = false;  // P1-03 OA/OB output (ORVA-B: the whole value)
    int monitorPolarity = 0;       // P1-03 ORVA-A 0..3
    int p146Y = 0;                 // P1-46 ORVA-A range switch
    int pulseType = 0;             // P1-00: 0, 1, 2, 100, 101, 102
    int filterWidth = 0;           // P1-00 ORVA-A 0..3
    bool positionFilter = false;   // P1-08 used
    bool speedFilter = false;      // P1-06 used
    bool torqueFilter = false;     // P1-07 used
    bool sCurve = false;           // P1-34..P1-36 used (P1-36 not 0)
    bool torqueLimitPosition = false;
    bool torqueLimitSpeed = false;
    bool speedLimitTorque = false;
};

// The edit names of the device's fields and the parameter each one edits.
struct WizardField {
    std::string edit;
    int gp;
    int no;
};
const std::vector<WizardField>& WizardFieldsFor(int32_t devType);

// Where a field or switch sits: its page in `mode`, or nothing when that mode hides it (the
// page is not shown, or the panel holding it is hidden). The torque filter and scale (edP107,
// edP141, torqueFilter) sit on the position page in modes 0, 1, 6, 8, on the speed page in
// modes 2, 4 and on the torque page otherwise. Unknown names give nothing.
enum class WizardPage { General, Position, Speed, Torque, Pr };
std::optional<WizardPage> WizardFieldPage(std::string_view name, int mode);

// The switches and lists of the form by name, for scripted use (orva-cli wizard apply):
// DI1..DI8 / DO1..DO5 ("N", "Na" or "Nb": function N with an a or b contact; without a
// letter the contact is kept), direction (cw|ccw), pulseType (0 1 2 100 101 102), and the
// numbers filterWidth (0..3, ORVA-A), encoderNegative, monitorPolarity (0..3, ORVA-A),
// p146Y (ORVA-A), positionFilter, speedFilter, torqueFilter, sCurve, torqueLimitPosition,
// torqueLimitSpeed, speedLimitTorque (0|1).
const std::vector<std::string>& WizardSwitchNames();
// Sets one field (an edit name of WizardFieldsFor) or switch of `form` for `mode`, which the
// form must already hold. Returns why it cannot be set (unknown name, a field the mode does
// not show, a DI/DO row the drive lacks, a bad switch value); empty when it was set. Edit
// texts are checked later, by CheckWizardForm, like typed ones.
std::string SetWizardField(WizardForm& form, int32_t devType, std::string_view name,
                           std::string_view value);

// The form filled from a set: every field of a parameter the set holds, the switches from
// the values (filters on when not 0, limits from the P1-02 digits), mode from P1-01.
WizardForm FillWizardForm(const PARA_CLASS& set, int32_t devType);

// "(" + minimum + "~" + maximum + ")" of a record, as shown beside its field.
std::string WizardRangeLabel(const PARA_CONF& conf);

// Checks every shown page of the form and stores the values into the set, marking each
// stored record for writing (all marks are cleared first). Returns the error report: one
// line per bad field ("P1-44: Input is Empty! \n"); empty when everything may be written.
std::string CheckWizardForm(const WizardForm& form, PARA_CLASS& set, int32_t devType);

// --- Writing ---
// What is known when the user asks to write, in the order it is learnt.
struct WizardWriteFacts {
    bool loaded = false;
    int32_t connectedType = 0;  // identity code of the connected drive
    // The checks every write to a drive makes (servo off, same device, same version).
    WriteCheck check;
};
struct WizardWriteVerdict {
    std::string refusal;  // shown, nothing is sent
    std::string report;   // the check's error report, shown, nothing is sent
    bool proceed() const { return refusal.empty() && report.empty(); }
};
// The write's refusals (the drive's owner: scope, control panel; nothing loaded; keypad,
// unknown device; the write check: servo on, another device, another version) and then the
// check of the form. Nothing is checked or marked for writing when the write is refused.
WizardWriteVerdict DecideWizardWrite(const WizardWriteFacts& facts, const WizardForm& form,
                                     PARA_CLASS& set);
// The refusals known before the drive is asked (the drive's owner, nothing loaded); empty
// when none applies.
std::string WizardWriteStartRefusal(bool loaded);
// The same decision against the identified drive: the write check runs through the thread
// (CheckBeforeWrite) for an ORVA-A or ORVA-B drive, then DecideWizardWrite.
WizardWriteVerdict DecideWizardWriteOnDrive(CParaThread& thread, WizardWriteFacts facts,
                                            const DEV_INF& drive, const WizardForm& form,
                                            PARA_CLASS& set);

}  // namespace orva
