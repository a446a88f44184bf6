// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/FileObj.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "base/IniFile.h"
#include "base/LeBytes.h"
#include "base/State.h"
#include "base/Texts.h"

namespace orva {

namespace {

// Guards the shared scope-header reader. SetScopeHeaderReader replaces it under this lock.
// openFrom copies it under the lock and calls the copy only after releasing it, so one scope
// file's header read does not hold up other opens.
std::mutex gScopeReaderMutex;
// A function-local static, built on first use, so the slot exists whenever SetScopeHeaderReader or
// openFrom first touches it.
CFileObj::ScopeHeaderReader& ScopeReaderSlot() {
    static CFileObj::ScopeHeaderReader reader;
    return reader;
}

// These are the three codes that readParHeader has a layout for. The version word then splits
// 0x6730 into the current and the older 128-byte layout.
bool IsParCode(uint16_t c) {
    return c == kParCodeFirst || c == kParCodeHeader || c == kParCodeCurrent;
}
bool IsScpCode(uint16_t c) {
    return c == kScpCode6527 || c == kScpCode6528 || c == kScpCode6529 || c == kScpCode6630;
}

}  // namespace

// Sums in 64 bits so that many large int32 counts cannot overflow. groupTable rejects negative
// counts, so the sum is never below zero. For example, counts {3, 5} give 8.
int64_t FILE_HEAD_INF::totalParams() const {
    int64_t s = 0;
    for (int32_t c : pGpCap) s += c;
    return s;
}

// Stale temporary files are removed before the access check. If access fails, no extension has
// been looked at yet, so fileKind is still whatever the object held.
CFileObj::CFileObj(const std::filesystem::path& name) {
    const std::string n = name.string();
    fileName = n;
    RemoveStaleTempFiles(name);  // left beside it by a save that was killed
    if (::access(n.c_str(), R_OK) != 0) {
        ErrMsg = "Open " + fileKind + " Failed!\n" + "Can't access File" + "\nForm:" + n;
        return;
    }
    openFrom({}, n, true);
}

// With fromDisk false, `name` only supplies the extension that selects the kind and the text of
// error messages.
CFileObj CFileObj::FromBytes(std::string bytes, const std::string& name) {
    CFileObj f;
    f.openFrom(std::move(bytes), name, false);
    return f;
}

void CFileObj::SetScopeHeaderReader(ScopeHeaderReader reader) {
    std::lock_guard lock(gScopeReaderMutex);
    ScopeReaderSlot() = std::move(reader);
}

// Every field is reset first, so a failed open leaves bOpen false and no bytes. The extension is
// lowercased, so "A.PAR" counts as ".par". It only sets fileKind: the first word of the data then
// picks the layout. A ".scp" name holding a parameter code is read as a parameter file.
bool CFileObj::openFrom(std::string bytes, const std::string& name, bool fromDisk) {
    bOpen = false;
    HeadInf = FILE_HEAD_INF{};
    fileName = name;
    fileKind.clear();
    data_.clear();
    std::string cause;
    // Clearing data_ here keeps bytes() empty after any failed open.
    auto failed = [&] {
        ErrMsg = "Open " + fileKind + " Failed!\n" + cause + "\nForm:" + fileName;
        data_.clear();
        return false;
    };
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // For an unsupported extension, fileKind is set only for the message. For example, "x.DOC"
    // reports "Open Word File Failed!", and ".pdf" reports the extension itself.
    if (ext != ".par" && ext != ".scp") {
        fileKind = ext == ".doc"   ? "Word File"
                   : ext == ".xls" ? "Excel File"
                   : ext == ".txt" ? "Text File"
                                   : ext;
        cause = "Don't support this file format!";
        return failed();
    }
    fileKind = ext == ".par" ? kParFileKind : kScpFileKind;
    if (fromDisk) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            cause = "Open " + fileKind + " Failed !";
            return failed();
        }
        std::ostringstream ss;
        // Reads the whole stream into memory in one go. bad() catches a read error part way
        // through, which the earlier `!in` check cannot see.
        ss << in.rdbuf();
        if (in.bad()) {
            cause = "Open " + fileKind + " Failed !";
            return failed();
        }
        data_ = std::move(ss).str();
    } else {
        data_ = std::move(bytes);
    }
    // Reading starts at offset 0. Each read fails instead of running past the end, so a file
    // shorter than 4 bytes stops at one of the next two reads.
    LeReader c(data_);
    if (!c.u16(HeadInf.fCode)) {
        cause = "Read FILE CODE Failed !";
        return failed();
    }
    if (!c.u16(HeadInf.fVer)) {
        cause = "Read File Version ID Read Failed !";
        return failed();
    }
    if (IsParCode(HeadInf.fCode)) {
        std::string inner;
        if (!readParHeader(inner)) {
            cause = "Open Parameter File Error! \n" + inner;
            return failed();
        }
    } else if (IsScpCode(HeadInf.fCode)) {
        ScopeHeaderReader reader;
        {
            std::lock_guard lock(gScopeReaderMutex);
            reader = ScopeReaderSlot();
        }
        if (!reader) {
            cause = "Unknown File Code";
            return failed();
        }
        // The reader writes its own `cause`, and failed() adds the file kind and name around it.
        if (!reader(*this, cause)) return failed();
    } else {
        cause = "Unknown File Code";
        return failed();
    }
    bOpen = true;
    return true;
}

// The reader starts at offset 4, past the code and version words that openFrom already read. Each
// branch reads one of three layouts and stops at the first short read with its own cause.
bool CFileObj::readParHeader(std::string& cause) {
    FILE_HEAD_INF& h = HeadInf;
    LeReader c(data_, 4);
    // The counts are checked against the bytes left before the resize. A claimed 65535 + 65535
    // groups would need 524280 bytes, so a short file fails here without allocating that vector.
    auto groupTable = [&]() {
        if (!c.u16(h.nVisibleGp)) {
            cause = "Visible Group no. Read error !";
            return false;
        }
        if (!c.u16(h.nHiddenGp)) {
            cause = "Hidden Group no. Read error !";
            return false;
        }
        const int n = h.groups();
        if (!c.fits(4LL * n)) {  // checked before allocating for the counts
            cause = "Group Cap[] Read error !";
            return false;
        }
        h.pGpCap.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // A negative count would put every later section before the start of the file.
            if (!c.i32(h.pGpCap[static_cast<size_t>(i)]) || h.pGpCap[static_cast<size_t>(i)] < 0) {
                cause = "Group Cap[] Read error !";
                return false;
            }
        }
        return true;
    };
    auto skipGroupReserve = [&]() {
        // The fixed part of both sub-header layouts is 132 bytes: flag, length, 124 bytes of
        // versions or reserve, and the two group numbers. The rest after the 4n bytes of counts is
        // padding. For example, nSubLen 160 with 3 groups leaves 160 - 12 - 132 = 16 bytes.
        const int64_t rest = int64_t{h.nSubLen} - 4LL * h.groups() - 132;
        if (!c.skip(rest)) {
            cause = "Skip Group Cap[]'s reserved blank error !";
            return false;
        }
        return true;
    };

    // The first format has no main header and no separate configuration version. Its first value
    // word (P0-00) serves as both versions.
    if (h.fCode == kParCodeFirst) {
        if (!groupTable()) return false;
        if (!c.u16(h.nDrvVer)) {
            cause = "Read Drive Ver of P0-00 error !";
            return false;
        }
        h.nCfgVer = h.nDrvVer;
        return true;
    }
    // Main header: code, version, flag, device ID, machine and 116 reserved bytes make the 128
    // bytes that MainHeaderLength reports. The 32-bit versions are kept only in their low 16 bits.
    if (h.fCode == kParCodeCurrent && h.fVer == kParVersionCurrent) {
        if (!c.u16(h.nMainFlag)) {
            cause = "Read Main Header Flag error !";
            return false;
        }
        if (!c.u32(h.nDevID) || !c.u16(h.nMachine)) {
            cause = "Read DeviceID error !";
            return false;
        }
        if (!c.skip(116)) {
            cause = "Skip Header reserved blank error !";
            return false;
        }
        if (!c.u16(h.nSubFlag)) {
            cause = "Read sub-header: sub-flag error !";
            return false;
        }
        if (!c.u16(h.nSubLen)) {
            cause = "Read sub-header: sub-header total length error !";
            return false;
        }
        uint32_t cfg = 0, drv = 0;
        if (!c.u32(cfg)) {
            cause = "Read sub-header: Confg. Ver error !";
            return false;
        }
        if (!c.u32(drv)) {
            cause = "Read sub-header: Para. Ver error !";
            return false;
        }
        h.nCfgVer = static_cast<uint16_t>(cfg);
        h.nDrvVer = static_cast<uint16_t>(drv);
        if (!c.skip(116)) {
            cause = "Skip Header reserved blank error !";
            return false;
        }
        return groupTable() && skipGroupReserve();
    }
    // The 0x231A layout, also used for 0x6730 with any version other than 0x1002. This layout has
    // no main flag, so it is set to 0. The word read after the sub-header is the first value,
    // taken as the drive version.
    if (h.fCode == kParCodeHeader || h.fCode == kParCodeCurrent) {
        if (!c.u32(h.nDevID) || !c.u16(h.nMachine)) {
            cause = "Read DeviceID error !";
            return false;
        }
        if (!c.skip(118)) {
            cause = "Skip Header reserved blank error !";
            return false;
        }
        h.nMainFlag = 0;
        if (!c.u16(h.nSubFlag)) {
            cause = "Read sub-header: sub-flag error !";
            return false;
        }
        if (!c.u16(h.nSubLen)) {
            cause = "Read sub-header: sub-header total length error !";
            return false;
        }
        if (!c.skip(124)) {
            cause = "Skip Header reserved blank error !";
            return false;
        }
        if (!groupTable() || !skipGroupReserve()) return false;
        if (!c.u16(h.nDrvVer)) {
            cause = "Read Drive Ver of P0-00 error !";
            return false;
        }
        // Without configuration, 0xFFFF marks the configuration version as unknown.
        if ((h.nSubFlag & 1) == 0) {
            h.nCfgVer = 0xFFFF;
            return true;
        }
        // The default word of the first configuration record is P0-00's default: the
        // firmware version the configuration describes.
        const int64_t at = int64_t{h.nSubLen} + 196 + Floor16(2 * h.totalParams());
        if (!c.seek(at) || !c.u16(h.nCfgVer)) {
            cause = "Read Config. Ver of error !";
            return false;
        }
        return true;
    }
    cause = "Unknown Parameter File Type!";
    return false;
}

// This is a const method that still writes ErrMsg on every failure. Scope code 0x6528 shares the
// 128-byte main header; 0x6529 and 0x6630 fall to the unknown case.
int CFileObj::MainHeaderLength() const {
    if (!bOpen) {
        ErrMsg = "File not yet oepn!";
        return 0;
    }
    switch (HeadInf.fCode) {
        case kParCodeHeader:
        case kParCodeCurrent:
        case kScpCode6528:
            return 128;
        case kParCodeFirst:
            return 4;
        case kScpCode6527:
            ErrMsg = "Not Finished!";
            return 0;
        default:
            ErrMsg = "Unknown File Format!";
            return 0;
    }
}

// For the first format, the sub-header is the two group numbers plus the 4-byte counts. With 3
// groups that gives 16, so its values start at 4 + 16 = 20.
int CFileObj::SubHeaderLength() const {
    if (!bOpen) {
        ErrMsg = "File not yet oepn!";
        return 0;
    }
    switch (HeadInf.fCode) {
        case kParCodeHeader:
        case kParCodeCurrent:
            return HeadInf.nSubLen;
        case kParCodeFirst:
            return 4 * HeadInf.groups() + 4;
        case kScpCode6527:
        case kScpCode6528:
            ErrMsg = "Not Finished!";
            return 0;
        default:
            ErrMsg = "Unknown File Format!";
            return 0;
    }
}

// First format: 4 + 4 + 4n + 2s with no padding after the values. The other layouts put the values
// at 128 + nSubLen and pad them to the next 16, a whole 16 when already aligned. For example, 8
// current values (48 bytes) give nSubLen + 144 + 48.
int64_t CFileObj::modelInfoOffset(std::string& cause) const {
    const FILE_HEAD_INF& h = HeadInf;
    const int64_t s = h.totalParams();
    if (h.fCode == kParCodeFirst) return 4LL * h.groups() + 2 * s + 8;
    if (h.fCode == kParCodeCurrent && h.fVer == kParVersionCurrent)
        return int64_t{h.nSubLen} + 144 + Floor16(6 * s);
    if (h.fCode == kParCodeHeader || h.fCode == kParCodeCurrent)
        return int64_t{h.nSubLen} + 144 + Floor16(2 * s);
    cause = "Unknown Parameter File Format!";
    return -1;
}

// Only the three parameter layouts have an offset. Any other code, including every scope code,
// fails with modelInfoOffset's cause.
bool CFileObj::ReadModelInfo(MDL_INF& out) const {
    if (!bOpen) {
        ErrMsg = "File Header Not Init Ok!";
        return false;
    }
    std::string cause;
    const int64_t at = modelInfoOffset(cause);
    if (at < 0) {
        ErrMsg = cause;
        return false;
    }
    LeReader c(data_);
    if (!c.seek(at)) {
        ErrMsg = "Skip Header failed!";
        return false;
    }
    uint8_t b[MDL_INF::kBytes];
    if (!c.bytes(b, sizeof b)) {
        ErrMsg = "Model Information read error!";
        return false;
    }
    out = MDL_INF::FromBytes(b);
    return true;
}

// Current-format values are 6 bytes (group, number, raw); older ones are a bare 2-byte raw value
// whose group and index come from the loop. On a failed read, `out` keeps the values read before
// it.
bool CFileObj::ReadValues(std::vector<PAR_VALUE>& out) const {
    out.clear();
    if (!bOpen || !IsParCode(HeadInf.fCode)) {
        ErrMsg = "File Header Not Init Ok!";
        return false;
    }
    LeReader c(data_);
    if (!c.seek(ValuesOffset())) {
        ErrMsg = "Skip Header Error !";
        return false;
    }
    // Room for what the file can hold at most, whatever its counts claim.
    const int64_t each = isCurrentParFormat() ? 6 : 2;
    const int64_t left = static_cast<int64_t>(data_.size()) - c.pos();
    // The capacity is capped by the bytes left. A header claiming a million values with 600 bytes
    // left in the current format reserves only 100.
    out.reserve(
        static_cast<size_t>(std::min(HeadInf.totalParams(), std::max<int64_t>(left, 0) / each)));
    for (int g = 0; g < HeadInf.groups(); ++g) {
        for (int32_t j = 0; j < HeadInf.pGpCap[static_cast<size_t>(g)]; ++j) {
            const std::string at = "Para P(" + std::to_string(g) + "," + std::to_string(j);
            PAR_VALUE v;
            if (isCurrentParFormat()) {
                // The comma expression sets ErrMsg and returns false in one statement.
                if (!c.u16(v.gp)) return ErrMsg = at + ") Group No Read error !", false;
                if (!c.u16(v.no)) return ErrMsg = at + ") Index NO Read error !", false;
            } else {
                v.gp = static_cast<uint16_t>(g);
                v.no = static_cast<uint16_t>(j);
            }
            if (!c.i16(v.raw)) return ErrMsg = at + ") Read error !", false;
            out.push_back(v);
        }
    }
    return true;
}

// The section follows the model information. For the first format, a flag byte counts as present
// only when it is exactly 1; the other layouts skip 10 bytes and use sub-flag bit 0. Each record's
// group and number come from the file, not from the loop.
bool CFileObj::ReadConfiguration(std::vector<PAR_CONF_REC>& out) const {
    out.clear();
    const std::string head = MsgText("ParaThread", 1, "Load Config from Parameter File Error !");
    auto fail = [&](const std::string& cause) {
        ErrMsg = head + "\n\n" + cause;
        return false;
    };
    if (!bOpen || !IsParCode(HeadInf.fCode))
        return fail("Load Config from Parameter File Init Failed !");
    std::string cause;
    const int64_t mdl = modelInfoOffset(cause);
    if (mdl < 0) return fail(cause);
    LeReader c(data_);
    if (!c.seek(mdl) || !c.skip(static_cast<int64_t>(MDL_INF::kBytes)))
        return fail("Skip Model Info Error !");
    bool present = false;
    if (HeadInf.fCode == kParCodeFirst) {
        uint8_t flag = 0;
        if (!c.u8(flag)) return fail("Read Has Config Flag error !");
        present = flag == 1;
    } else {
        if (!c.skip(10)) return fail("Skip Model Info Error !");
        present = ConfigPresent();
    }
    if (!present) return fail("This Parameter File contains NO Config Info !");
    const int64_t left = static_cast<int64_t>(data_.size()) - c.pos();
    out.reserve(
        static_cast<size_t>(std::min(HeadInf.totalParams(), std::max<int64_t>(left, 0) / 40)));
    for (int g = 0; g < HeadInf.groups(); ++g) {
        for (int32_t j = 0; j < HeadInf.pGpCap[static_cast<size_t>(g)]; ++j) {
            const std::string at = "Para P(" + std::to_string(g) + "," + std::to_string(j);
            PAR_CONF_REC r;
            uint16_t w[PARA_CONF::kWords];
            for (uint16_t& x : w)
                if (!c.u16(x)) return fail(at + ") Read error !");
            r.conf = PARA_CONF::FromWords(w);
            if (!c.i32(r.gp)) return fail(at + ") Gp Read error !");
            if (!c.i32(r.no)) return fail(at + ") Pr Read error !");
            out.push_back(r);
        }
    }
    return true;
}

// The writer keeps the reader's arithmetic. The counts and both record loops use the same
// not-absent test, so the group table matches the values and configuration records written.
std::string BuildParFile(const PARA_CLASS& set, const MDL_INF& mdl, std::string_view versionText,
                         bool wizard) {
    const int n = std::clamp(set.nTotGpNo, 0, kMaxParaGroups);
    // The header's group split must add up to the groups written, also for a set that a
    // group limit cut short.
    const int visible = std::clamp(set.nVisibleNo, 0, n);
    const int hidden = n - visible;
    std::vector<int32_t> counts(static_cast<size_t>(n), 0);
    int64_t s = 0;
    for (int g = 0; g < n; ++g) {
        const int cnt = set.recordCount(g);
        for (int i = 0; i < cnt; ++i)
            if (!set.pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)].Conf.isAbsent())
                ++counts[static_cast<size_t>(g)];
        s += counts[static_cast<size_t>(g)];
    }
    const int64_t capBlock = Floor16(4LL * n + 4);
    const auto subLen = static_cast<uint16_t>(capBlock + 144);

    std::string bytes;
    LeWriter o(bytes);
    o.u16(kParCodeCurrent);
    o.u16(kParVersionCurrent);
    o.u16(0);  // main-header flag
    o.u32(static_cast<uint32_t>(set.DevInf.identityCode()));
    o.u16(static_cast<uint16_t>(set.DevInf.nDev2));
    // Both branches fill the main header to 128 bytes. The non-wizard branch writes 4 bytes of
    // words, 32 bytes of text and 80 zeros, which puts the text at offset 16. The text is cut at
    // 32 bytes and is then not NUL-terminated.
    if (wizard) {
        o.zeros(128 - 12);
    } else {
        o.u16(1);
        o.u16(0);
        char text[32] = {};
        std::copy_n(versionText.data(), std::min<size_t>(versionText.size(), sizeof text), text);
        o.bytes(text, sizeof text);
        o.zeros(80);
    }
    // Sub-header.
    o.u16(1);  // the configuration section follows
    o.u16(subLen);
    o.u32(static_cast<uint32_t>(set.DevInf.nVer));
    o.u32(static_cast<uint32_t>(set.nParaVer));
    o.zeros(116);
    o.u16(static_cast<uint16_t>(visible));
    o.u16(static_cast<uint16_t>(hidden));
    for (int32_t cnt : counts) o.i32(cnt);
    // This brings the sub-header to exactly subLen: 132 + 4n + (capBlock - 4n + 12). For example,
    // 3 groups give capBlock 16 and a 160-byte sub-header, whose 16 spare bytes skipGroupReserve
    // skips again.
    o.zeros(capBlock - 4LL * n + 12);
    // Values, then padding to the next 16 (a whole 16 when already aligned).
    auto present = [&](auto&& fn) {
        for (int g = 0; g < n; ++g) {
            const int cnt = set.recordCount(g);
            for (int i = 0; i < cnt; ++i) {
                const PARA_ITEM& it = set.pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
                if (!it.Conf.isAbsent()) fn(it);
            }
        }
    };
    present([&](const PARA_ITEM& it) {
        o.u16(static_cast<uint16_t>(it.nGp));
        o.u16(static_cast<uint16_t>(it.nNo));
        o.i16(it.sRaw);
    });
    // For 8 values (48 bytes) this writes 16 zeros; for 3 values (18 bytes) it writes 14. That
    // lands where modelInfoOffset expects the model information.
    o.zeros(16 - (6 * s) % 16);
    const auto m = mdl.toBytes();
    o.bytes(m.data(), m.size());
    // These are the 10 bytes that ReadConfiguration skips before the records. The sub-flag of 1
    // written above tells readers the records follow.
    o.zeros(10);
    present([&](const PARA_ITEM& it) {
        for (int w = 0; w < PARA_CONF::kWords; ++w) o.u16(it.Conf.word(w));
        o.i32(it.nGp);
        o.i32(it.nNo);
    });
    return bytes;
}

namespace {
// On failure, ErrMsg combines the translated heading with the error text from WriteFileAtomically.
bool SaveBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::string error;
    if (WriteFileAtomically(path, bytes, &error)) return true;
    ErrMsg = MsgText("ParaList_F", 30, "Save to Parameter File Failed !") + "(*.par)" + "\n\n" +
             "Write Parameter File Init Failed !" + "\n" + error;
    return false;
}
}  // namespace

bool Save_Parameter_File(const std::filesystem::path& path, const PARA_CLASS& set,
                         const MDL_INF& mdl, std::string_view versionText) {
    return SaveBytes(path, BuildParFile(set, mdl, versionText, false));
}

bool SaveWizardParameterFile(const std::filesystem::path& path, const PARA_CLASS& set,
                             const MDL_INF& mdl) {
    return SaveBytes(path, BuildParFile(set, mdl, {}, true));
}

std::string ParFileVersionRefusal(const CFileObj& file) {
    // Only the version word is compared, whatever the file code. Any version up to 0x1002 gives
    // the empty string, meaning the file is accepted.
    if (file.HeadInf.fVer <= kParVersionCurrent) return {};
    return MsgText("ParaThread", 98, "Don't support this version of the parameter file format!") +
           "\n" + MsgText("ParaThread", 99, "Maybe update new software can improve it! ");
}

}  // namespace orva
