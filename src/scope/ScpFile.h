// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope data file (.scp) and the text export.
//
// Written: code 0x6630, version 0x1001. Read: codes 0x6527 .. 0x6630 in the old (0x6528),
// current (version 0x1001) and sectioned (version 0x1002) layouts. Every number is
// little-endian and read or written field by field; every read is checked against the bytes
// that are there. The common 128-byte main header is read here directly (code, version,
// device type, machine code); only those four fields are needed. Files are opened through the
// file container CFileObj, which hands scope headers to the reader here.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/FileObj.h"
#include "scope/ScopeCatalog.h"

namespace orva {

// File codes from the container (params/FileObj.h), by their roles here.
inline constexpr uint16_t kScpCodeOld = kScpCode6528;
inline constexpr uint16_t kScpCodeUnfinished = kScpCode6527;
inline constexpr uint16_t kScpCode = kScpCode6630;
inline constexpr uint16_t kScpVersion = 0x1001;
inline constexpr uint16_t kScpVersionSectioned = 0x1002;

// Section of the scope window's texts in Message.ini.
inline constexpr std::string_view kScopeWindowSection = "ScopeALL_F";

struct ScpChannel {
    uint16_t nCh = 0;    // CH_N, 1 .. 3
    uint32_t nIdx = 0;   // variable code (16 bits in the file except in the sectioned layout)
    uint32_t nFlag = 0;  // bit 0 bAssigned, bit 1 bEngList
    double dScale = 1.0;
    std::string strFormat;
    std::string strName;
    std::vector<int16_t> samples;
    std::vector<float> times;  // scope type 1 only
};

struct ScpFileData {
    // Main header.
    uint16_t fCode = 0;
    uint16_t fVer = 0;
    uint32_t nDevID = 0;
    uint16_t nMachine = 0;
    // Sub-header.
    uint16_t nSubFlag = 0;
    uint16_t nSubLen = 0;
    uint16_t nChNo = 0;
    uint16_t nTrigType = 0;
    int32_t nTrigLevel = 0;
    uint32_t nDataNo = 0;
    uint16_t nCatchFreq = 0;
    uint16_t nCatchPoints = 0;
    uint16_t nScpSec = 0;     // absent in the old layout (0)
    uint16_t nScopeType = 0;  // absent in the old layout (0)
    std::string note;
    std::vector<ScpChannel> channels;
    bool hasSamples = false;  // false for the old layout, which carries none
};

// Padding after a text of length L (with its 2-byte length word): 16 - ((L + 2) mod 16).
constexpr int TextPadding(int len) {
    return 16 - ((len + 2) % 16);
}
// Padding after `bytes` bytes of samples or time entries: 16 - (bytes mod 16), 1 .. 16.
constexpr int DataPadding(int64_t bytes) {
    return 16 - static_cast<int>(bytes % 16);
}
// The sub-header total length S of the current layout.
int64_t ScpSubHeaderLength(size_t noteLen, std::span<const ScpChannel> channels);

// What a save writes, taken from the window's state: the used channels in channel order,
// Data No from the reference channel's queue (0 for refChannel < 0), each channel's samples
// from the oldest on (and their time entries for type 1).
ScpFileData ScpSnapshot(const CSCP_INF& inf, uint32_t devType, uint16_t machine,
                        std::string_view note, std::span<const CSCP_CHITEM> channels,
                        int refChannel);

// The bytes of the file (code 0x6630, version 0x1001). False with the step's text in
// `stepError` when a field does not fit its slot.
bool EncodeScp(const ScpFileData& d, std::string& out, std::string& stepError);

// Saves atomically. Type 4: ErrMsg "Don't support Scope Type=4!" and nothing is written. Any
// other failure: ErrMsg = "Save Scope Data File II Error  !" + "\n\n" + step text.
bool SaveScpFile(const std::filesystem::path& path, const ScpFileData& d);

// The scope header reader over a whole file in memory (from offset 0). False with the
// failure text in `cause`; codes 0x6527 and unreadable versions fail with an empty cause.
bool DecodeScp(std::string_view bytes, ScpFileData& d, std::string& cause);

// Opens a scope file through the file container (CFileObj): the file must exist and end in
// ".scp" (any case). On failure ErrMsg = "Open Scope File of SCP Format Failed!\n" + cause +
// "\nForm:" + name.
bool LoadScpFile(const std::filesystem::path& path, ScpFileData& d);
// Gives the file container its reader of scope headers (done on first use of this unit; a
// program that opens scope files only through CFileObj calls it once at start).
void RegisterScpHeaderReader();

// The scope window's check of a file it has read: code 0x6630 with device type ORVA-A or
// ORVA-B (and a scope type it can show, with a screen length it can size).
bool ScpAcceptedByWindow(const ScpFileData& d);

// The window's open, without the widgets: missing file, wrong extension, read failure and
// refusal each leave their text in ErrMsg and return false. On success `inf`, the three
// channels (queues re-sized for the type and filled, catalogue chosen), nChUsed and the
// reference channel (index of the first record) are set.
bool OpenScpForWindow(const std::filesystem::path& path, ScpFileData& d, CSCP_INF& inf,
                      std::span<CSCP_CHITEM, 3> channels, int& nChUsed, int& refChannel);
// The restoring half of OpenScpForWindow for data already read and accepted.
bool ApplyScpToChannels(const ScpFileData& d, CSCP_INF& inf, std::span<CSCP_CHITEM, 3> channels,
                        int& nChUsed, int& refChannel);

// Save, open and print of the scope window are refused while a capture runs (ScopeState != 0).
bool ScopeFileActionsAllowed();

// The four lines the window writes to its information memo after a load.
std::vector<std::string> ScpLoadInfoLines(const ScpFileData& d);

// The text export (CR LF lines): "CH<n>:<caption>" per used channel, two empty lines, the
// heading, then the raw samples "%10d" of every used channel from the oldest on.
std::string ScpTextExport(std::span<const CSCP_CHITEM> channels, int refChannel);
// Writes it atomically; ErrMsg = "Save Scope Data Failed! : " + cause on failure.
bool SaveScpText(const std::filesystem::path& path, std::span<const CSCP_CHITEM> channels,
                 int refChannel);

}  // namespace orva
