// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data-file container: opens a .par or .scp file, checks its extension, reads its main
// header (and for a .par file its group table) and answers where the sections lie.
//
// The file is read into memory once and every question is answered from those bytes, each
// read checked against their length: a short or lying file fails with its error text, never
// reads past the end. Numbers are little-endian, read field by field.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "params/ParaModel.h"

namespace orva {

// File codes (first word of a file).
inline constexpr uint16_t kParCodeFirst = 0x2319;   // no main header
inline constexpr uint16_t kParCodeHeader = 0x231A;  // 128-byte main header
inline constexpr uint16_t kParCodeCurrent = 0x6730;
inline constexpr uint16_t kParVersionCurrent = 0x1002;
inline constexpr uint16_t kScpCode6527 = 0x6527;
inline constexpr uint16_t kScpCode6528 = 0x6528;
inline constexpr uint16_t kScpCode6529 = 0x6529;
inline constexpr uint16_t kScpCode6630 = 0x6630;

inline constexpr const char* kParFileKind = "Parameter File of PAR Format";
inline constexpr const char* kScpFileKind = "Scope File of SCP Format";

// 16 * floor(x / 16).
constexpr int64_t Floor16(int64_t x) {
    return x / 16 * 16;
}

struct FILE_HEAD_INF {
    uint16_t fCode = 0;
    uint16_t fVer = 0;
    uint16_t nMainFlag = 0;
    uint32_t nDevID = 0;
    uint16_t nMachine = 0;
    uint16_t nSubFlag = 0;  // bit 0: configuration section present
    uint16_t nSubLen = 0;
    uint16_t nCfgVer = 0;
    uint16_t nDrvVer = 0;
    uint16_t nVisibleGp = 0;
    uint16_t nHiddenGp = 0;
    std::vector<int32_t> pGpCap;  // nVisibleGp + nHiddenGp counts

    int groups() const { return nVisibleGp + nHiddenGp; }
    // Sum of the group counts.
    int64_t totalParams() const;
};

// One value of a .par file. In the current format group and number are the file's own; in
// the older formats the values carry no numbers: `gp` is the group and `no` the index inside
// the group in configuration order.
struct PAR_VALUE {
    uint16_t gp = 0;
    uint16_t no = 0;
    int16_t raw = 0;
};

// One record of a configuration section.
struct PAR_CONF_REC {
    PARA_CONF conf;
    int32_t gp = 0;
    int32_t no = 0;
};

class CFileObj {
  public:
    // An empty holder, every field 0.
    CFileObj() = default;
    // Opens the file and reads its headers; bOpen tells whether that worked (else ErrMsg).
    explicit CFileObj(const std::filesystem::path& name);
    // The same as opening a file of that name that holds `bytes` (no file involved).
    static CFileObj FromBytes(std::string bytes, const std::string& name);

    bool bOpen = false;
    std::string fileName;
    std::string fileKind;
    FILE_HEAD_INF HeadInf;

    // 128, 4, or 0 with ErrMsg set ("Not Finished!", "Unknown File Format!",
    // "File not yet oepn!").
    int MainHeaderLength() const;
    int SubHeaderLength() const;
    // Where the values of a parameter file start.
    int64_t ValuesOffset() const { return MainHeaderLength() + SubHeaderLength(); }
    // Bit 0 of the sub-flag. A first-format file (0x2319) has no sub-flag: its flag byte
    // follows the model information, and ReadConfiguration reads it there.
    bool ConfigPresent() const { return (HeadInf.nSubFlag & 1) != 0; }
    bool isCurrentParFormat() const {
        return HeadInf.fCode == kParCodeCurrent && HeadInf.fVer == kParVersionCurrent;
    }

    // The 38-byte model-information block.
    bool ReadModelInfo(MDL_INF& out) const;
    // Every value of the file (all groups, hidden ones too). Errors set ErrMsg.
    bool ReadValues(std::vector<PAR_VALUE>& out) const;
    // The configuration section; fails with "This Parameter File contains NO Config Info !"
    // when there is none.
    bool ReadConfiguration(std::vector<PAR_CONF_REC>& out) const;

    // The file's bytes, for readers of the other sections.
    std::string_view bytes() const { return data_; }

    // The reader of .scp headers (set by the scope file code). Without one, scope files
    // fail to open with "Unknown File Code". Returns false with `cause` set on failure.
    using ScopeHeaderReader = std::function<bool(CFileObj& file, std::string& cause)>;
    static void SetScopeHeaderReader(ScopeHeaderReader reader);

  private:
    bool openFrom(std::string bytes, const std::string& name, bool fromDisk);
    bool readParHeader(std::string& cause);
    // Offset of the model information, or -1 with `cause` set.
    int64_t modelInfoOffset(std::string& cause) const;

    std::string data_;
};

// Why this program does not read the file's format (a newer one than it writes); empty when it
// does. Opening a file (PlanParFileOpen) and the parameter thread's loads ask it.
std::string ParFileVersionRefusal(const CFileObj& file);

// Writes a parameter set as the current .par format. `versionText` (the program's version as
// the About window shows it) goes to offset 16 in the list editor's files; the wizard's files
// (`wizard` true) have offsets 12-127 zero. Every present record is written with its
// configuration.
std::string BuildParFile(const PARA_CLASS& set, const MDL_INF& mdl, std::string_view versionText,
                         bool wizard);
// The list editor's save. False with ErrMsg "Save to Parameter File Failed !(*.par)\n\n" +
// cause; an existing file is replaced only when the new one is complete.
bool Save_Parameter_File(const std::filesystem::path& path, const PARA_CLASS& set,
                         const MDL_INF& mdl, std::string_view versionText);
// The setup wizard's save.
bool SaveWizardParameterFile(const std::filesystem::path& path, const PARA_CLASS& set,
                             const MDL_INF& mdl);

}  // namespace orva
