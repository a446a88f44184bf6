// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaModel.h"

#include <cstring>
#include <exception>
#include <new>

#include "base/DriveIdentity.h"
#include "base/Texts.h"

namespace orva {

namespace {

// Builds the text from the low byte of each word in order and stops at the first zero byte, so it
// is at most 5 characters and the high bytes are ignored; words {0x41, 0x42, 0, 0x43, 0} give
// "AB".
std::string LowBytesText(const std::array<uint16_t, 5>& words) {
    std::string s;
    for (uint16_t w : words) {
        const char c = static_cast<char>(w & 0xFF);
        if (c == '\0') break;
        s.push_back(c);
    }
    return s;
}

// Each of the 5 words takes one character of the text as an unsigned byte, so bytes above 0x7F are
// not sign-extended; words past the text's end are zeroed and characters past the fifth are
// dropped.
void TextToWords(std::string_view text, std::array<uint16_t, 5>& words) {
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

// The field is cleared first and gets at most 5 bytes, so its sixth byte always stays NUL; an
// empty text becomes a single blank, the same as PARA_ITEM's default field.
void TextToField(const std::string& text, char (&field)[6]) {
    std::memset(field, 0, sizeof field);
    if (text.empty()) {
        field[0] = ' ';
        return;
    }
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), 5));
}

}  // namespace

// Index order: 0 max, 1 min, 2 default, 3 and 4 the attribute words, 5..9 PADS, 10..14 PAUN, 15
// VAL; any other index reads as 0.
uint16_t PARA_CONF::word(int i) const {
    switch (i) {
        case 0:
            return MAX_V;
        case 1:
            return MIN_V;
        case 2:
            return DEF_V;
        case 3:
            return ATTR_708;
        case 4:
            return ATTR_709;
        case 15:
            return VAL;
        default:
            if (i >= 5 && i <= 9) return PADS[static_cast<size_t>(i - 5)];
            if (i >= 10 && i <= 14) return PAUN[static_cast<size_t>(i - 10)];
            return 0;
    }
}

// Mirrors word(): the same index order, and an index outside 0..15 changes nothing.
void PARA_CONF::setWord(int i, uint16_t v) {
    switch (i) {
        case 0:
            MAX_V = v;
            break;
        case 1:
            MIN_V = v;
            break;
        case 2:
            DEF_V = v;
            break;
        case 3:
            ATTR_708 = v;
            break;
        case 4:
            ATTR_709 = v;
            break;
        case 15:
            VAL = v;
            break;
        default:
            if (i >= 5 && i <= 9) PADS[static_cast<size_t>(i - 5)] = v;
            if (i >= 10 && i <= 14) PAUN[static_cast<size_t>(i - 10)] = v;
            break;
    }
}

// setWord covers every index from 0 to 15, so every field of the block comes from `w`.
PARA_CONF PARA_CONF::FromWords(const uint16_t (&w)[kWords]) {
    PARA_CONF c;
    for (int i = 0; i < kWords; ++i) c.setWord(i, w[i]);
    return c;
}

std::string PARA_CONF::padsText() const {
    return LowBytesText(PADS);
}
std::string PARA_CONF::paunText() const {
    return LowBytesText(PAUN);
}
void PARA_CONF::setPads(std::string_view text) {
    TextToWords(text, PADS);
}
void PARA_CONF::setPaun(std::string_view text) {
    TextToWords(text, PAUN);
}

// Conf must be set before setRaw and makeTexts, because setRaw reads the signed bit to widen VAL
// and makeTexts reads the code and unit words.
PARA_ITEM PARA_ITEM::FromConf(const PARA_CONF& conf, int32_t gp, int32_t no) {
    PARA_ITEM item;
    item.Conf = conf;
    item.setRaw(conf.VAL);
    item.bToWrite = 0;
    item.nGp = gp;
    item.nNo = no;
    item.makeTexts();
    return item;
}

// sRaw keeps the bit pattern while nValue depends on the signed bit: raw 0xFFFF gives nValue -1
// when signed and 65535 otherwise.
void PARA_ITEM::setRaw(uint16_t raw) {
    sRaw = static_cast<int16_t>(raw);
    nValue = WidenWord(raw, Conf.isSigned());
}

void PARA_ITEM::makeTexts() {
    TextToField(Conf.padsText(), szPads);
    TextToField(Conf.paunText(), szPaun);
}

// Byte layout: 0..30 comment, 31..33 keypad file name, 34..35 J and 36..37 watt, each low byte
// first; watt 400 (0x0190) gives b[36] = 0x90, b[37] = 0x01.
std::array<uint8_t, MDL_INF::kBytes> MDL_INF::toBytes() const {
    std::array<uint8_t, kBytes> b{};
    std::memcpy(b.data(), Comment, sizeof Comment);
    std::memcpy(b.data() + 31, KpdFileName, sizeof KpdFileName);
    const auto j = static_cast<uint16_t>(P5_00_J);
    const auto w = static_cast<uint16_t>(P5_01_Watt);
    b[34] = static_cast<uint8_t>(j & 0xFF);
    b[35] = static_cast<uint8_t>(j >> 8);
    b[36] = static_cast<uint8_t>(w & 0xFF);
    b[37] = static_cast<uint8_t>(w >> 8);
    return b;
}

// Reads the same 38-byte layout, so `bytes` must hold at least kBytes bytes; the two bytes are
// joined low first, so 0xFF 0xFF reads as -1.
MDL_INF MDL_INF::FromBytes(const uint8_t* bytes) {
    MDL_INF m;
    std::memcpy(m.Comment, bytes, sizeof m.Comment);
    std::memcpy(m.KpdFileName, bytes + 31, sizeof m.KpdFileName);
    m.P5_00_J = static_cast<int16_t>(bytes[34] | (bytes[35] << 8));
    m.P5_01_Watt = static_cast<int16_t>(bytes[36] | (bytes[37] << 8));
    return m;
}

// strnlen caps the length at 31, so a comment that fills the array without a NUL still ends inside
// it.
std::string MDL_INF::comment() const {
    return std::string(Comment, strnlen(Comment, sizeof Comment));
}

// At most 30 bytes are copied after clearing, so the last byte always stays NUL; a longer text is
// cut.
void MDL_INF::setComment(std::string_view text) {
    std::memset(Comment, 0, sizeof Comment);
    std::memcpy(Comment, text.data(), std::min(text.size(), sizeof Comment - 1));
}

// The old contents are freed before the source is checked, so a refused or failed copy leaves this
// set empty with ErrMsg set; nLatestVer, nOutGpNo and MdlInf are not copied, and nGpLimit ends at
// -1.
bool PARA_CLASS::CopyClass(const PARA_CLASS& src) {
    if (&src == this) return true;
    try {
        DeleteAllocation();
        // Both arrays must hold at least nTotGpNo groups, so the assign and the indexing below
        // stay in bounds; a negative count is refused as well.
        if (src.nTotGpNo < 0 || static_cast<size_t>(src.nTotGpNo) > src.pGp_Cap.size() ||
            static_cast<size_t>(src.nTotGpNo) > src.pParAry.size())
            throw std::length_error("source layout does not match its group count");
        DevInf = src.DevInf;
        nParaVer = src.nParaVer;
        nTotGpNo = src.nTotGpNo;
        nVisibleNo = src.nVisibleNo;
        nHiddenNo = src.nHiddenNo;
        bOpenFakePar = src.bOpenFakePar;
        // Only the first nTotGpNo groups are taken; any extra entries of the source are dropped.
        pGp_Cap.assign(src.pGp_Cap.begin(), src.pGp_Cap.begin() + src.nTotGpNo);
        pParAry.reserve(static_cast<size_t>(nTotGpNo));
        for (int g = 0; g < nTotGpNo; ++g) {
            pParAry.push_back(src.pParAry[static_cast<size_t>(g)]);
            // DeleteAllocation reset nGpAlloc to 0, so after the copy it equals nTotGpNo.
            ++nGpAlloc;
        }
        return true;
    } catch (const std::exception& e) {
        ErrMsg = std::string("PARA_CLASS::CopyClass() Failed! :\n") + e.what();
        return false;
    }
}

// Groups are popped last first while nGpAlloc counts them; the clears that follow empty whatever
// remains even when the count and the array disagree. The visible and hidden counts are left as
// they are, and the result is always true.
bool PARA_CLASS::DeleteAllocation() {
    nGpLimit = -1;
    while (nGpAlloc > 0 && !pParAry.empty()) {
        pParAry.pop_back();
        --nGpAlloc;
    }
    nGpAlloc = 0;
    pParAry.clear();
    pParAry.shrink_to_fit();
    pGp_Cap.clear();
    pGp_Cap.shrink_to_fit();
    nTotGpNo = 0;
    return true;
}

// Hidden groups are zeroed before the check, so they count toward the limit of 15 only when shown:
// visible 12 with hidden 5 passes without showHidden and is refused with it; a refusal changes no
// count.
bool PARA_CLASS::SetGroupCounts(int visible, int hidden, bool showHidden) {
    if (!showHidden) hidden = 0;
    if (visible < 0 || hidden < 0 || visible + hidden > kMaxParaGroups) {
        ErrMsg = MsgText("ParaThread", 0, "Para Group No. > Limit !");
        return false;
    }
    nVisibleNo = visible;
    nHiddenNo = hidden;
    nTotGpNo = visible + hidden;
    return true;
}

// Uses nTotGpNo, so it must follow SetGroupCounts; every group becomes empty with a zero cap,
// which is why nGpAlloc restarts at 0.
void PARA_CLASS::AllocateCaps() {
    pGp_Cap.assign(static_cast<size_t>(nTotGpNo), 0);
    pParAry.clear();
    pParAry.resize(static_cast<size_t>(nTotGpNo));
    nGpAlloc = 0;
}

// A group outside 0..nTotGpNo-1 is ignored and a negative capacity gives an empty group;
// allocating the same group twice counts it twice in nGpAlloc.
void PARA_CLASS::AllocateGroup(int g, int capacity) {
    if (g < 0 || g >= nTotGpNo) return;
    if (pParAry.size() < static_cast<size_t>(nTotGpNo))
        pParAry.resize(static_cast<size_t>(nTotGpNo));
    pParAry[static_cast<size_t>(g)].assign(static_cast<size_t>(std::max(capacity, 0)), PARA_ITEM{});
    ++nGpAlloc;
}

// Only overwrites a slot that AllocateGroup made and never grows the array, so records already
// stored keep their addresses.
bool PARA_CLASS::StoreRecord(int g, int index, const PARA_ITEM& item) {
    if (g < 0 || static_cast<size_t>(g) >= pParAry.size()) return false;
    auto& arr = pParAry[static_cast<size_t>(g)];
    if (index < 0 || static_cast<size_t>(index) >= arr.size()) return false;
    arr[static_cast<size_t>(index)] = item;
    return true;
}

// A count below the array size trims it and a larger one leaves it whole, so the cap is always the
// array's size after the call: capacity 40 with count 35 gives cap 35.
void PARA_CLASS::FinishGroup(int g, int count) {
    if (g < 0 || static_cast<size_t>(g) >= pParAry.size()) return;
    auto& arr = pParAry[static_cast<size_t>(g)];
    // Shrinking never moves the records already stored.
    if (static_cast<size_t>(count) < arr.size()) arr.resize(static_cast<size_t>(count));
    if (pGp_Cap.size() > static_cast<size_t>(g))
        pGp_Cap[static_cast<size_t>(g)] = static_cast<int32_t>(arr.size());
}

// The smaller of the cap and the array size, and 0 for a group out of range or not yet sized, so
// callers can index the first recordCount(g) records without further checks.
int PARA_CLASS::recordCount(int g) const {
    if (g < 0 || g >= nTotGpNo || static_cast<size_t>(g) >= pGp_Cap.size() ||
        static_cast<size_t>(g) >= pParAry.size())
        return 0;
    return std::min<int>(pGp_Cap[static_cast<size_t>(g)],
                         static_cast<int>(pParAry[static_cast<size_t>(g)].size()));
}

// Forwards to the const overload; casting the const away is valid because this object is non-const
// here.
PARA_ITEM* PARA_CLASS::FindByNo(int g, int no) {
    return const_cast<PARA_ITEM*>(static_cast<const PARA_CLASS*>(this)->FindByNo(g, no));
}

// Scans the counted records in order and returns the first whose number matches, so with duplicate
// numbers only the first is found.
const PARA_ITEM* PARA_CLASS::FindByNo(int g, int no) const {
    const int n = recordCount(g);
    if (n == 0) return nullptr;
    const auto& arr = pParAry[static_cast<size_t>(g)];
    for (int i = 0; i < n; ++i)
        if (arr[static_cast<size_t>(i)].nNo == no) return &arr[static_cast<size_t>(i)];
    return nullptr;
}

int PARA_CLASS::totalRecords() const {
    int total = 0;
    for (int g = 0; g < nTotGpNo; ++g) total += recordCount(g);
    return total;
}

// Checks run in order: a stored version wins for any origin; a drive is read unless it is plain
// ORVA-A; a file with a configuration section is read; then the nearest older stored version is
// used. Example: a plain ORVA-A drive whose version is missing but with 3010 stored gives
// NearestOlder, nVer 3010 and bOpenFakePar set. Keypad and ParFileNoConfig origins reach only the
// last two outcomes.
ConfigChoice ChooseConfiguration(const DEV_INF& dev, ConfigOrigin origin, bool exists,
                                 std::optional<int32_t> latestNotAbove) {
    ConfigChoice c;
    c.nVer = dev.nVer;
    if (exists) {
        c.source = ConfigSource::Database;
        return c;
    }
    const bool plainA = dev.seriesCode() == kSeriesPlainOrvaA;
    if (origin == ConfigOrigin::Drive && !plainA) {
        c.source = ConfigSource::ReadFromDrive;
        return c;
    }
    if (origin == ConfigOrigin::ParFileWithConfig) {
        c.source = ConfigSource::ReadFromFile;
        return c;
    }
    if (latestNotAbove) {
        c.source = ConfigSource::NearestOlder;
        c.nVer = *latestNotAbove;
        c.bOpenFakePar = true;
        return c;
    }
    // Nothing stored at or below the version, and the source cannot supply a configuration.
    c.source = ConfigSource::Refused;
    // A drive origin only gets this far for a plain ORVA-A drive, since every other drive returned
    // ReadFromDrive above.
    if (origin == ConfigOrigin::Drive)
        c.error = "Can't Load Configuration From ORVA-A Servo!";
    else
        c.error = MsgText("ParaList_F", 94,
                          "This Version of Configuration does NOT exist in Configure Database! ") +
                  "\n" +
                  MsgText("ParaList_F", 95,
                          "Please load this version of configuration from parameter "
                          "files(*.par) first!");
    return c;
}

// The hundreds select the range: 3050 gives 3, 3120 gives 2 and 3210 gives 4; otherwise 5123 /
// 1000 = 5 gives 1, and any other version gives 0.
int16_t OrvaASubTypeForVersion(int32_t version) {
    switch (version / 100) {
        case 30:
            return 3;
        case 31:
            return 2;
        case 32:
            return 4;
        default:
            return version / 1000 == 5 ? 1 : 0;
    }
}

// Only the ORVA-A identity gets a new sub-type, and only when the version lies in a known range; a
// sub-type of 0, as for 4000, keeps the workspace's nDev2.
DEV_INF ConversionTarget(const DEV_INF& workspace, int32_t version) {
    DEV_INF target = workspace;
    target.nVer = version;
    if (workspace.identityCode() == kIdentityOrvaA)
        if (const int16_t sub = OrvaASubTypeForVersion(version); sub != 0) target.nDev2 = sub;
    return target;
}

}  // namespace orva
