// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter tables of the virtual drive's firmware versions, read from the text files in
// data/ (compiled into the library). One table per firmware: its identity behaviour, its
// groups (visible first, then hidden) and, for each parameter, the 16-word configuration
// block the drive hands out with function 0xF0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::vdrive {

// Attribute bits of the configuration block (word 3 ATTR_708, word 4 ATTR_709).
namespace attr {
inline constexpr uint16_t kSigned = 1u << 1;
inline constexpr uint16_t kImmediate = 1u << 2;
inline constexpr uint16_t kNonVolatile = 1u << 3;
inline constexpr uint16_t kWhileRunning = 1u << 4;
inline constexpr uint16_t kReadOnly = 1u << 5;
inline constexpr int kDecimalsShift = 8;
inline constexpr uint16_t kDecimalsMask = 0x0F00;
inline constexpr uint16_t kAbsent = 1u << 12;
inline constexpr uint16_t kNoWriteAll = 1u << 13;
inline constexpr uint16_t kNoRange = 1u << 14;
inline constexpr uint16_t kHex709 = 1u << 13;
}  // namespace attr

// Word indices of the configuration block.
enum ConfWord : int {
    kMaxV = 0,
    kMinV = 1,
    kDefV = 2,
    kAttr708 = 3,
    kAttr709 = 4,
    kPads = 5,   // 5..9
    kPaun = 10,  // 10..14
    kVal = 15,
};

struct ParamDef {
    std::array<uint16_t, 16> conf{};  // kVal holds the default here
    std::string name;

    uint16_t attr708() const { return conf[kAttr708]; }
    bool absent() const { return (attr708() & attr::kAbsent) != 0; }
    bool isSigned() const { return (attr708() & attr::kSigned) != 0; }
    bool readOnly() const { return (attr708() & attr::kReadOnly) != 0; }
    bool whileRunning() const { return (attr708() & attr::kWhileRunning) != 0; }
    bool nonVolatile() const { return (attr708() & attr::kNonVolatile) != 0; }
    bool noRange() const { return (attr708() & attr::kNoRange) != 0; }
    // A raw word widened as the attribute says (sign- or zero-extended).
    int32_t widen(uint16_t raw) const {
        return isSigned() ? static_cast<int32_t>(static_cast<int16_t>(raw)) : raw;
    }
    std::string code() const;  // PADS as text
    std::string unit() const;  // PAUN as text
};

struct GroupDef {
    int number = 0;
    bool hidden = false;
    std::vector<ParamDef> params;  // index = parameter number
};

struct FirmwareTable {
    std::string name;                                 // file name without extension, e.g. "B-1025"
    std::string family;                               // A, A+, AB, AW, B, KPA, KPB
    int version = 0;                                  // value of P0-00
    std::optional<std::array<uint16_t, 3>> identity;  // words of 0x67; none: not supported
    bool configReads = false;                         // 0xF0 and 0x0701..0x0703
    uint16_t statusRegister = 0;                      // servo status word (bit 1 servo on); 0: none
    int keypadBlocks = 0;          // a copy keypad with that many blocks; 0: a drive
    std::string description;       // first comment line of the file (after the licence)
    std::vector<GroupDef> groups;  // visible first, numbered 0..n-1

    bool isKeypad() const { return keypadBlocks > 0; }
    int visibleGroups() const;
    int hiddenGroups() const;
    int parameterCount() const;  // present parameters of all groups
    // The definition at a register address, or nullptr (no such group or number).
    const ParamDef* find(uint16_t address) const;
};

// The highest group number a table may use: 0x0700 and up are the drive's own registers.
inline constexpr int kMaxGroups = 7;

// Parses the text of one table. A table that names a base ("base = B-1023") starts as a copy
// of the table `findBase` returns for that name and overlays its own rows. False with *error
// (naming the line) when the text is not a valid table.
bool ParseFirmwareTable(std::string_view name, std::string_view text,
                        const std::function<const FirmwareTable*(std::string_view)>& findBase,
                        FirmwareTable& out, std::string* error);

// Every compiled-in table, parsed once. A table that does not parse is a build fault: the
// first call throws std::runtime_error naming it (the unit tests parse them all).
const std::vector<FirmwareTable>& FirmwareTables();

// The table of a family ("A+" is also accepted as "AP") and firmware version; version 0 gives
// the family's highest version. nullptr when there is none.
const FirmwareTable* FindFirmware(std::string_view family, int version);

struct EmbeddedTable {
    const char* name;
    const char* text;
    std::size_t size;
};
extern const EmbeddedTable kEmbeddedTables[];
extern const std::size_t kEmbeddedTableCount;

}  // namespace orva::vdrive
