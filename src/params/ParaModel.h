// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter set of one drive: configuration blocks, parameter records, the whole set with
// its group layout, and the choice of where a drive's configuration comes from.
//
// A configuration block is the drive's 16-word description of one parameter; the same 16
// words travel through the drive's configuration read, the configuration section of a .par
// file and one database row. Only the attribute bits named below are interpreted; every other
// bit is carried unchanged.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/State.h"

namespace orva {

// Most groups a set can hold (visible + hidden).
inline constexpr int kMaxParaGroups = 15;

// Attribute bits of ATTR_708.
inline constexpr uint16_t kAttrSigned = 1u << 1;
inline constexpr uint16_t kAttrImmediate = 1u << 2;
inline constexpr uint16_t kAttrNonVolatile = 1u << 3;
inline constexpr uint16_t kAttrRunChange = 1u << 4;
inline constexpr uint16_t kAttrReadOnly = 1u << 5;
inline constexpr uint16_t kAttrAbsent = 1u << 12;
inline constexpr uint16_t kAttrNoWriteAll = 1u << 13;
inline constexpr uint16_t kAttrNoRange = 1u << 14;
// Attribute bit of ATTR_709.
inline constexpr uint16_t kAttrHex = 1u << 13;

// Widens a drive word: sign-extended when `isSigned`, zero-extended otherwise.
constexpr int32_t WidenWord(uint16_t raw, bool isSigned) {
    return isSigned ? static_cast<int32_t>(static_cast<int16_t>(raw)) : static_cast<int32_t>(raw);
}

struct PARA_CONF {
    uint16_t MAX_V = 0;
    uint16_t MIN_V = 0;
    uint16_t DEF_V = 0;
    uint16_t ATTR_708 = 0;
    uint16_t ATTR_709 = 0;
    std::array<uint16_t, 5> PADS{};  // one character per word, low byte used
    std::array<uint16_t, 5> PAUN{};
    uint16_t VAL = 0;

    static constexpr int kWords = 16;
    // Word i in the order the drive, the file and the database use.
    uint16_t word(int i) const;
    void setWord(int i, uint16_t v);
    static PARA_CONF FromWords(const uint16_t (&w)[kWords]);

    bool isSigned() const { return (ATTR_708 & kAttrSigned) != 0; }
    bool isAbsent() const { return (ATTR_708 & kAttrAbsent) != 0; }
    bool isReadOnly() const { return (ATTR_708 & kAttrReadOnly) != 0; }
    bool isHex() const { return (ATTR_709 & kAttrHex) != 0; }
    bool noWriteAll() const { return (ATTR_708 & kAttrNoWriteAll) != 0; }
    bool noRange() const { return (ATTR_708 & kAttrNoRange) != 0; }
    int decimals() const { return (ATTR_708 >> 8) & 0x0F; }

    // The editor's marks.
    bool markReadOnly() const { return isReadOnly(); }
    bool markNotWhileRunning() const { return (ATTR_708 & (kAttrRunChange | kAttrReadOnly)) == 0; }
    bool markReboot() const {
        return (ATTR_708 & (kAttrNonVolatile | kAttrImmediate | kAttrReadOnly)) == kAttrNonVolatile;
    }
    bool markRam() const { return (ATTR_708 & (kAttrNonVolatile | kAttrReadOnly)) == 0; }

    int32_t maxValue() const { return WidenWord(MAX_V, isSigned()); }
    int32_t minValue() const { return WidenWord(MIN_V, isSigned()); }
    int32_t defValue() const { return WidenWord(DEF_V, isSigned()); }

    // The code and unit texts from the low bytes, up to the first NUL (at most 5 characters).
    std::string padsText() const;
    std::string paunText() const;
    // Stores up to 5 characters of a text into PADS / PAUN, the rest zero.
    void setPads(std::string_view text);
    void setPaun(std::string_view text);

    bool operator==(const PARA_CONF&) const = default;
};

struct PARA_ITEM {
    int32_t nValue = 0;  // sRaw widened by the signed bit
    int16_t sRaw = 0;
    char szPads[6] = {' ', 0, 0, 0, 0, 0};
    char szPaun[6] = {' ', 0, 0, 0, 0, 0};
    int32_t nLoop = 0;  // scratch
    PARA_CONF Conf;
    int32_t nGp = 0;
    int32_t nNo = 0;
    uint8_t bToWrite = 0;

    // A record built from a configuration block: value = VAL widened, write mark clear.
    static PARA_ITEM FromConf(const PARA_CONF& conf, int32_t gp, int32_t no);
    // Sets the value from a drive word (widened by the signed bit).
    void setRaw(uint16_t raw);
    // Sets the value from a number in the parameter's range (kept as its 16-bit word).
    void setValue(int32_t value) { setRaw(static_cast<uint16_t>(value)); }
    // Refreshes szPads / szPaun from the configuration (an empty text becomes one blank).
    void makeTexts();
};

// Model information (the set's MdlInf): the 38-byte block of a .par file.
struct MDL_INF {
    char Comment[31] = {};
    char KpdFileName[3] = {};
    int16_t P5_00_J = 0;
    int16_t P5_01_Watt = 0;

    static constexpr size_t kBytes = 38;
    std::array<uint8_t, kBytes> toBytes() const;
    static MDL_INF FromBytes(const uint8_t* bytes);
    // The comment as text (a file may fill all 31 bytes without a NUL).
    std::string comment() const;
    // Comment (at most 30 characters, NUL-terminated).
    void setComment(std::string_view text);
    bool operator==(const MDL_INF&) const = default;
};

struct PARA_CLASS {
    int32_t nGpAlloc = 0;
    DEV_INF DevInf;
    int32_t nParaVer = 0;
    int32_t nLatestVer = 0;
    int32_t nTotGpNo = 0;
    int32_t nVisibleNo = 0;
    int32_t nHiddenNo = 0;
    int32_t nOutGpNo = 0;
    int32_t nGpLimit = -1;
    std::vector<int32_t> pGp_Cap;
    uint8_t bOpenFakePar = 0;
    // Group g holds pGp_Cap[g] records in ascending number. The arrays are sized once per
    // load and never grow afterwards, so a record stays where a window was told it is.
    std::vector<std::vector<PARA_ITEM>> pParAry;
    MDL_INF MdlInf;

    PARA_CLASS() = default;
    PARA_CLASS(const PARA_CLASS&) = delete;
    PARA_CLASS& operator=(const PARA_CLASS&) = delete;
    PARA_CLASS(PARA_CLASS&&) = default;
    PARA_CLASS& operator=(PARA_CLASS&&) = default;

    // Replaces this set by a copy of `src` (identity, versions, layout, records; not the model
    // information). False with ErrMsg "PARA_CLASS::CopyClass() Failed! :\n" + cause.
    bool CopyClass(const PARA_CLASS& src);
    // Frees the groups (last first) and the layout; nGpLimit back to -1.
    bool DeleteAllocation();

    // Sets the visible and hidden group counts for a load (hidden forced to 0 when
    // `showHidden` is off) and refuses more than 15 groups with "Para Group No. > Limit !"
    // before anything is allocated.
    bool SetGroupCounts(int visible, int hidden, bool showHidden);
    // Sizes pGp_Cap to nTotGpNo groups (zero).
    void AllocateCaps();
    // Sizes group g's array to `capacity` records (default-built); counts it in nGpAlloc.
    void AllocateGroup(int g, int capacity);
    // Stores a record at `index` of group g; false when it does not fit.
    bool StoreRecord(int g, int index, const PARA_ITEM& item);
    // Ends a group's load with `count` records stored.
    void FinishGroup(int g, int count);

    int recordCount(int g) const;
    // The record P<g>-<no>, or nullptr.
    PARA_ITEM* FindByNo(int g, int no);
    const PARA_ITEM* FindByNo(int g, int no) const;
    // Number of records over all groups.
    int totalRecords() const;
};

// The receiver of a configuration load's steps. A false return cancels the load quietly (the
// window stopped the command while the loader waited).
class ConfigLoadListener {
  public:
    virtual ~ConfigLoadListener() = default;
    // All group sizes are known (message 20).
    virtual bool SizesKnown() { return true; }
    // Group g starts with `count` records in the source (message 2).
    virtual bool GroupStarts(int g, int count) {
        (void)g;
        (void)count;
        return true;
    }
    // A record was stored at group g, `index` (message 3).
    virtual bool RecordStored(int g, int index) {
        (void)g;
        (void)index;
        return true;
    }
};

enum class LoadResult { Done, Cancelled, Failed };

// Where a drive's configuration is to come from.
enum class ConfigOrigin {
    Drive,              // a connected drive (list editor's read, wizard)
    Keypad,             // a keypad block: no configuration of its own
    ParFileWithConfig,  // a .par file that carries its configuration section
    ParFileNoConfig,    // a .par (or office) file without one
};
enum class ConfigSource {
    Database,       // the version itself is in the database (command 4)
    NearestOlder,   // the nearest older version in the database, bOpenFakePar set (command 4)
    ReadFromDrive,  // read it from the drive and store it (command 1)
    ReadFromFile,   // read it from the file and store it (command 5)
    Refused,        // no way to get it; `error` says why
};
struct ConfigChoice {
    ConfigSource source = ConfigSource::Refused;
    int32_t nVer = 0;  // the version to load from the database
    bool bOpenFakePar = false;
    std::string error;
};

inline constexpr int32_t kSeriesPlainOrvaA = 0x10000;

// The decision alone: `exists` is Chk_Version_Exist's answer for the drive's version,
// `latestNotAbove` the highest stored version of the series not above it (none: nullopt).
ConfigChoice ChooseConfiguration(const DEV_INF& dev, ConfigOrigin origin, bool exists,
                                 std::optional<int32_t> latestNotAbove);

// nDev2 of an ORVA-A family identity from a version picked by hand.
int16_t OrvaASubTypeForVersion(int32_t version);
// The identity a set converted to `version` gets: the version, and for the ORVA-A family the
// sub-type of that version's range (30xx, 31xx, 32xx, 5xxx); otherwise the sub-type stays.
DEV_INF ConversionTarget(const DEV_INF& workspace, int32_t version);

}  // namespace orva
