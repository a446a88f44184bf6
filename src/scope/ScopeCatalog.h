// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The variables a drive can sample, per scope type, and the capture and channel settings the
// scope window, the acquisition thread and the scope file share.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scope/Datatype.h"

namespace orva {

// One catalogue entry. Scope catalogues fill the *Scp fields and dScale; the FFT catalogue
// fills nCode, strName, strFormat and dScale.
struct CMonItem {
    int32_t nCode = 0;
    std::string strName;
    std::string strFormat;
    int32_t nCodeScp = 0;
    double dScale = 1.0;
    std::string strFormatScp;
    std::string strNameScp;

    CMonItem() = default;
    // Full scope entry.
    CMonItem(int32_t code, double scale, std::string_view format, std::string_view name)
        : nCodeScp(code), dScale(scale), strFormatScp(format), strNameScp(name) {}
    // Short scope entry: scale 1, format "%10.0f".
    CMonItem(int32_t code, std::string_view name)
        : nCodeScp(code), dScale(1.0), strFormatScp("%10.0f"), strNameScp(name) {}
};

// FFT catalogue entry (nCode/strName/strFormat).
CMonItem FftItem(int32_t code, double scale, std::string_view name);

// Catalogue names; each is also the SysMessage.ini section of its captions.
inline constexpr std::string_view kSecAContinue = "A Scope Continue";
inline constexpr std::string_view kSecATrigger = "A Scope Trigger";
inline constexpr std::string_view kSecAContinueHP = "A Scope ContinueHP";
inline constexpr std::string_view kSecBContinue = "B Scope Continue";

std::span<const CMonItem> ACatalogueContinue();    // types 1 and 4, 15 entries
std::span<const CMonItem> ACatalogueTrigger();     // type 2, 13 entries
std::span<const CMonItem> ACatalogueContinueHP();  // type 3, 21 entries
std::span<const CMonItem> BCatalogueContinue();    // type 101, 18 entries
std::span<const CMonItem> EngineeringList();       // type 101 with Shift, 75 entries
std::span<const CMonItem> FftCatalogue();          // FFT window, 19 entries

// Scope types.
inline constexpr int kScopeAContinue = 1;
inline constexpr int kScopeATrigger = 2;
inline constexpr int kScopeAContinueHP = 3;
inline constexpr int kScopeFileOnly = 4;
inline constexpr int kScopeBStandard = 101;

struct ScopeTypeInfo {
    int nScopeType;
    std::string_view section;  // catalogue name
    int listItem;              // item of the scope-type list, -1 for none
    int startCmd;              // command to the acquisition thread, 0 for none
};
// The row of a scope type; nullptr for an unknown type.
const ScopeTypeInfo* FindScopeType(int nScopeType);
// The scope type of an item of the window's scope-type list (0..3); 0 for another index.
int ScopeTypeOfListItem(int item);
// Design-time texts of the four scope-type list items.
std::span<const std::string_view> ScopeTypeListItems();
// Queue capacity per channel; 0 for an unknown type.
int QueueCapacity(int nScopeType, int nScpSec);
// Sample time in ms. Type 1 gets its time from the stream (0 here). Type 2 depends on the
// divider and the connected drive (identity code and machine code nDev2).
double SampleTimeMs(int nScopeType, int nCatchFreq, int32_t identityCode, int machineCode,
                    bool highBaud);

// Capture settings, saved in the scope file's sub-header.
struct CSCP_INF {
    int16_t nSubFlag = 0;
    int16_t nScpSec = 1;
    int16_t nScopeType = 1;
    int16_t nTrigType = 0;
    int32_t nTrigLevel = 0;
    int16_t nCatchFreq = 1;
    int16_t nCatchPoints = 512;
    int16_t nScpMode = 0;  // ORVA-B: 262, or 263 with "High Baud rate"; low byte = baud index
    int16_t nScpReserved = 1;
};
inline constexpr int16_t kScpModeNormal = 262;
inline constexpr int16_t kScpModeHighBaud = 263;

// Trace colours, as Windows colour values 0x00BBGGRR.
inline constexpr uint32_t kChannelColor[3] = {0x00FFFF, 0xFFFFFF, 0x00FF00};

// One channel of the scope window (the controls and the marker bitmap belong to the window).
struct CSCP_CHITEM {
    bool bUsed = false;
    bool bEngList = false;
    bool bAssigned = false;
    int16_t nAssignAddr = 0;
    int16_t nIdx = 0;
    double dScale = 1.0;
    std::string strName;
    std::string strFormat;
    uint32_t nColor = 0;
    std::unique_ptr<CQueue_Short> pDataQue = std::make_unique<CQueue_Short>();
    int32_t nItemCount = 0;
    const CMonItem* catalogue = nullptr;
    std::string strSection;

    std::span<const CMonItem> items() const { return {catalogue, size_t(nItemCount)}; }
};

// Chooses the catalogue a channel list shows for a scope type: without Shift by the type
// (type 4 uses "A Scope Continue"); with Shift type 101 gets the engineering list (empty
// section), other types an empty list. Sets bEngList, catalogue, nItemCount, strSection.
void SelectCatalogue(CSCP_CHITEM& ch, int nScopeType, bool shiftHeld);

// Caption of a catalogue entry: SysMessage.ini, section = catalogue name, key = code and
// language ("8.1"), default = the built-in name.
std::string CatalogueCaption(std::string_view section, int code, std::string_view def);
// Captions of every entry of the channel's current catalogue.
std::vector<std::string> CatalogueCaptions(const CSCP_CHITEM& ch);
// Index of the entry whose code is `code`, -1 when absent.
int FindCatalogueEntry(const CSCP_CHITEM& ch, int code);

// The user chose entry `index` of the list. With the engineering list, entry 0 is "Assign
// Address ...": `enteredAddr` is the number typed into the input box (none when cancelled).
void ChooseEntry(CSCP_CHITEM& ch, int index, std::optional<int16_t> enteredAddr);
inline constexpr std::string_view kAssignTitle = "Enter Assigned Address";
inline constexpr std::string_view kAssignPrompt = "Value";

// Bit panel a choice shows on channel 1 or 2 of type 101: none, "DI" (six boxes) or "DO"
// (boxes 1 to 3).
enum class BitPanel { None, DI, DO };
// `channel` is 1..3; the engineering list never shows a panel.
BitPanel BitPanelFor(int nScopeType, int channel, bool engList, int entryIndex);

// Copies entry `index` of the channel's catalogue into nIdx, dScale, strName and strFormat at
// the start of a capture, then applies the trigger-type scale replacements.
void ApplyEntryAtStart(CSCP_CHITEM& ch, int index, int nScopeType, int machineCode);
// The trigger-type replacements: true when (machine code, variable code) replaces scale (and
// perhaps format); `format` is left alone when only the scale changes.
bool TriggerScaleReplacement(int machineCode, int code, double& scale, std::string& format);

}  // namespace orva
