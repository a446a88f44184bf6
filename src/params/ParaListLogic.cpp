// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaListLogic.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Texts.h"
#include "link/DriveNames.h"
#include "params/ParaSession.h"

namespace orva {

// Strips spaces and tabs from the front, but spaces, tabs, CR and LF from the back. A trailing
// line break from a file or clipboard is dropped, while a leading one is kept.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// "%x" as the entry field reads it: optional blanks, an optional "0x", hexadecimal digits up
// to the first other character; at least one digit.
static std::optional<long long> ScanHex(std::string_view text) {
    // Copied into a std::string so the scan can walk a NUL-terminated buffer. The terminator stops
    // the p[1] and p[2] look-ahead at the end of the text.
    const std::string s(Trim(text));
    const char* p = s.c_str();
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    // The prefix is skipped only when a hex digit follows it. So "0x" alone reads as 0: the '0' is
    // scanned and the scan stops at 'x'.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    long long v = 0;
    // Reading stops at the first non-hex character, so trailing text is ignored. For example,
    // "1Fz" gives 31.
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
        const int d =
            std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::toupper(*p) - 'A' + 10);
        v = v * 16 + d;
        // The check runs after every digit, so any magnitude above 32 unsigned bits is refused
        // before v can overflow.
        if (v > 0xFFFFFFFFLL) return std::nullopt;
    }
    return neg ? -v : v;
}

std::optional<long long> ScanInt(std::string_view text) {
    const std::string s(Trim(text));
    if (s.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The whole trimmed text must be consumed, and ERANGE from strtoll rejects values out of
    // range. "12a" and "99999999999999999999" both give nullopt.
    if (errno != 0 || end == s.c_str() || *end != '\0') return std::nullopt;
    return v;
}

std::optional<double> ScanReal(std::string_view text) {
    const std::string s(Trim(text));
    if (s.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan", so the isfinite test is what refuses them.
    if (errno != 0 || end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Builds the number from its digits with no floating point, so the scaling is exact. With decimals
// 2, "12.3" gives 1230, and "-0.129" gives -12 because extra fraction digits are cut off, not
// rounded.
std::optional<long long> ScaledDecimal(std::string_view text, int decimals) {
    std::string_view t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    const size_t dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : t.substr(dot + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Refuses any character other than digits around one dot, a second dot included. "5." and ".5"
    // pass; "." alone fails.
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction))
        return std::nullopt;
    // The whole digits, then exactly `decimals` digits of the fraction (missing ones 0, the
    // rest dropped).
    long long v = 0;
    // Leading zeros do not count as significant digits. A sixteenth significant digit refuses the
    // value, which keeps v far from the long long limit.
    int significant = 0;
    auto push = [&](char c) {
        if (v != 0 || c != '0') ++significant;
        v = v * 10 + (c - '0');
        return significant <= 15;
    };
    for (char c : whole)
        if (!push(c)) return std::nullopt;
    for (int i = 0; i < decimals; ++i)
        if (!push(i < static_cast<int>(fraction.size()) ? fraction[static_cast<size_t>(i)] : '0'))
            return std::nullopt;
    return negative ? -v : v;
}

namespace {

std::string SettingText(int id, std::string_view def) {
    return MsgText("Setting_F", id, def);
}

}  // namespace

std::string ParaListText(int id, std::string_view def) {
    return MsgText("ParaList_F", id, def);
}

// The version is kept in thousandths: 1002 gives "V 1.002", padded to width 6.
std::string ParaVersionHeader(int32_t nVer) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "V%6.3f", nVer * 0.001);
    return buf;
}

std::string ParaCodeCell(int group, int number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "P%d - %02d", group, number);
    return buf;
}

std::string ParaTabCaption(int tab) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "  P %d - XX  ", tab);
    return buf;
}

// A hex parameter shows the raw 16-bit word, as in "0x 00FF". Any other parameter widens the word
// by its signedness and then formats it like a value.
std::string FormatParaLimit(const PARA_CONF& conf, uint16_t raw) {
    char buf[40];
    if (conf.isHex()) {
        std::snprintf(buf, sizeof buf, "0x %04hX", static_cast<unsigned short>(raw));
        return buf;
    }
    return FormatParaValue(conf, WidenWord(raw, conf.isSigned()));
}

std::string ParaMinCell(const PARA_CONF& conf) {
    return conf.noRange() ? "*" : FormatParaLimit(conf, conf.MIN_V);
}

std::string ParaMaxCell(const PARA_CONF& conf) {
    return conf.noRange() ? "*" : FormatParaLimit(conf, conf.MAX_V);
}

std::string ParaDefaultCell(const PARA_CONF& conf) {
    return FormatParaLimit(conf, conf.DEF_V);
}

std::string SavedStateText(std::string_view fileName) {
    if (fileName.empty()) return ParaListText(61, "No Saved !");
    return std::string(fileName);
}

// Hex entries go through ScanHex. A parameter with decimals takes a real number and scales it by
// 10^d, rounding half away from zero: with d=1, "1.25" gives 13. Any other parameter must be a
// plain integer.
std::optional<long long> ParseParaEntry(const PARA_CONF& conf, std::string_view text) {
    if (conf.isHex()) return ScanHex(text);
    if (conf.decimals() > 0) {
        const auto d = ScanReal(text);
        if (!d) return std::nullopt;
        const double scaled = std::round(*d * std::pow(10.0, conf.decimals()));
        // The bound keeps the later cast to long long well in range.
        if (std::fabs(scaled) > 1e12) return std::nullopt;
        return static_cast<long long>(scaled);
    }
    return ScanInt(text);
}

ParaEntryResult CheckParaEntry(const PARA_CONF& conf, std::string_view text) {
    ParaEntryResult r;
    const auto parsed = ParseParaEntry(conf, text);
    if (!parsed) {
        r.error = MsgText("ParaWizard_F", 102, "Input Error!");
        return r;
    }
    const long long v = *parsed;
    const std::string head = ParaListText(100, "Value Exceeds Min or Max Limit !") + "\n\n";
    // The limits are checked on the 64-bit parsed value, so the narrowing cast to int32_t below
    // happens only after the range checks pass.
    if (v < conf.minValue()) {
        r.error =
            head + ParaListText(16, "Min Value is ") + ": " + FormatParaLimit(conf, conf.MIN_V);
        return r;
    }
    if (v > conf.maxValue()) {
        r.error =
            head + ParaListText(17, "Max Value is ") + ": " + FormatParaLimit(conf, conf.MAX_V);
        return r;
    }
    r.ok = true;
    r.value = static_cast<int32_t>(v);
    return r;
}

ParaEntryResult CheckCvtUserEntry(const PARA_CONF& conf, std::string_view text) {
    ParaEntryResult r;
    // The dialog proposes the default as the editor shows it ("1.0"), so it takes that form.
    const auto v = ParseParaEntry(conf, text);
    if (!v) {
        r.error = MsgText("ParaWizard_F", 102, "Input Error!");
        return r;
    }
    if (*v < conf.minValue()) {
        r.error = MsgText("ParaCVTUser_F", 0, "Value Exceeds Min Limit !") + "\n\n" +
                  MsgText("ParaCVTUser_F", 1, "Min Value is ") + FormatParaLimit(conf, conf.MIN_V);
        return r;
    }
    if (*v > conf.maxValue()) {
        r.error = MsgText("ParaCVTUser_F", 2, "Value Exceeds Max Limit !") + "\n\n" +
                  MsgText("ParaCVTUser_F", 3, "Max Value is ") + FormatParaLimit(conf, conf.MAX_V);
        return r;
    }
    r.ok = true;
    r.value = static_cast<int32_t>(*v);
    return r;
}

// Each record that is present, writable and not excluded from write-all is flagged for writing,
// both through its bToWrite and in the returned marks. The marks are indexed [group][record] and
// sized by recordCount. Any other record gets kMarkSkip.
std::vector<std::vector<char>> MarkWriteAll(PARA_CLASS& set) {
    std::vector<std::vector<char>> marks(set.pParAry.size());
    for (size_t g = 0; g < set.pParAry.size(); ++g) {
        const int count = set.recordCount(static_cast<int>(g));
        marks[g].assign(static_cast<size_t>(count), kMarkSkip);
        for (int i = 0; i < count; ++i) {
            PARA_ITEM& it = set.pParAry[g][static_cast<size_t>(i)];
            const bool write =
                !it.Conf.isAbsent() && !it.Conf.isReadOnly() && !it.Conf.noWriteAll();
            it.bToWrite = write ? 1 : 0;
            marks[g][static_cast<size_t>(i)] = write ? kMarkWrite : kMarkSkip;
        }
    }
    return marks;
}

// The upper part carries which setting changed and the low 16 bits its value. For example, 0x20005
// gives which=2, value=5.
CommParamChange DecodeCommParam(int64_t lParam) {
    CommParamChange c;
    c.which = static_cast<int>(lParam / 65536);
    c.value = static_cast<int>(lParam % 65536);
    return c;
}

std::string CommParamQuestion() {
    return ParaListText(2, "Comm Parameter has been changed !") + "\n\n" +
           ParaListText(3, "Change PC setting for matching Drv ?");
}

std::string WriteVersionText(int32_t workspaceVer, int32_t driveVer) {
    return ParaListText(8, "Version of Workspace is NOT Equal to the Driver's !") + "\n" +
           ParaListText(9, "Workspace is : ") + std::to_string(workspaceVer) + "\n" +
           ParaListText(10, "Driver    is : ") + std::to_string(driveVer);
}

std::string WriteVersionQuestion(int32_t workspaceVer, int32_t driveVer) {
    return WriteVersionText(workspaceVer, driveVer) + "\n" +
           ParaListText(66,
                        "Convert it to the same version with the Drive and download it to "
                        "Drive ? ");
}

std::string CompareVersionStop(int32_t workspaceVer, int32_t driveVer) {
    return ParaListText(8, "Version of Workspace is NOT Equal to the Driver's !") + "\n\n" +
           ParaListText(9, "Workspace is : ") + std::to_string(workspaceVer) + "\n\n" +
           ParaListText(10, "Driver    is : ") + std::to_string(driveVer) + "\n\n" +
           ParaListText(46, "Convert the Version before Comparing !");
}

std::string TargetVersionMissingText() {
    return ParaListText(36, "Config of Target Version is NOT Existed ! ") + "\n\n" +
           ParaListText(22, "Press Config to Load ...");
}

std::string DeviceMismatchText(std::string_view workspaceName, std::string_view driveName) {
    return SettingText(123,
                       "The device in the workspace is not the same as the connected device!") +
           "\n\n" + SettingText(124, "The device in workspace:") + std::string(workspaceName) +
           "\n" + SettingText(120, "The connected device type:") + std::string(driveName);
}

// The marker for a compare kind: '#' for kind 0, '$' for kind 1, '@' for anything else.
char CompareMark(int kind) {
    switch (kind) {
        case 0:
            return '#';
        case 1:
            return '$';
        default:
            return '@';
    }
}

// Kind 1 compares against the value read from the drive. Every other kind compares against the
// configured default.
int32_t CompareOther(int kind, const PARA_ITEM& item, const PARA_ITEM& fromDrive) {
    return kind == 1 ? fromDrive.nValue : item.Conf.defValue();
}

// Both values are right-aligned in 8 columns. Example: "P1 - 02 =      100 <==>       50".
std::string CompareLogLine(const PARA_ITEM& item, int32_t other) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "P%d - %02d = %8s <==> %8s", item.nGp, item.nNo,
                  FormatParaValue(item.Conf, item.nValue).c_str(),
                  FormatParaValue(item.Conf, other).c_str());
    return buf;
}

// An empty string means the name is accepted. Otherwise the message is returned.
std::string CheckExtendedName(std::string_view text) {
    if (text.size() != 2) return "Extended File Name Must be 2 characters!";
    return {};
}

// Block 0 gives "01", and block 2 gives "03".
std::string KeypadBBlockName(int block) {
    std::string s = "0";
    s += static_cast<char>('1' + block);
    return s;
}

const std::vector<std::string>& ModelEntries() {
    static const std::vector<std::string> kEntries = {"100 W",  "200 W L", "400 W L",  "750 W L",
                                                      "1 KW L", "2 KW L",  "3 KW L",   "1 KW M",
                                                      "2 KW M", "3 KW M",  "<Unknown>"};
    return kEntries;
}

// j and watt are combined into one code, j*100+watt. (1,3) gives 103, entry 3 "750 W L". (2,5)
// gives 205, entry 8 "2 KW M". Anything else falls to entry 10 "<Unknown>".
int ModelEntryOf(int j, int watt) {
    const int code = j * 100 + watt;
    if (code <= 106 && watt >= 0 && watt <= 6) return watt;
    if (code >= 204 && code <= 206) return watt + 3;
    return 10;
}

// This is the inverse of ModelEntryOf for entries 0 to 9. Entry 10 yields j=2, watt=7, and code
// 207 maps back to 10.
void ModelJWattOf(int entry, int16_t& j, int16_t& watt) {
    if (entry <= 6) {
        j = 1;
        watt = static_cast<int16_t>(entry);
    } else {
        j = 2;
        watt = static_cast<int16_t>(entry - 3);
    }
}

// Entry 3 gives "BL003-", and entry 8 gives "BM005-".
std::string ModelNamePrefix(int entry) {
    if (entry >= 0 && entry <= 6) return "BL00" + std::to_string(entry) + "-";
    if (entry >= 7 && entry <= 9) return "BM00" + std::to_string(entry - 3) + "-";
    return "Unknown";
}

std::string ModelName(int j, int watt) {
    return ModelEntries()[static_cast<size_t>(ModelEntryOf(j, watt))];
}

std::vector<std::string> ModelCompareLines(const DEV_INF& workspace, const MDL_INF& mine,
                                           const MDL_INF& drive) {
    // Workspaces with nVer below 6 use fixed English labels instead of translated ones.
    const bool old = workspace.nVer < 6;
    const std::string cur = old ? "Motor Model : " : ParaListText(54, "Current Model : ");
    const std::string drv = old ? "Driver Model : " : ParaListText(55, "Drive Model   : ");
    const auto name = [&](const MDL_INF& m) {
        return DriveModelName(workspace.identityCode(), workspace.nDev2, m.P5_00_J, m.P5_01_Watt);
    };
    // A matching model returns two lines and a mismatch returns four. The last line in both is a
    // blank " ".
    if (drive.P5_00_J == mine.P5_00_J && drive.P5_01_Watt == mine.P5_01_Watt)
        return {cur + name(mine) + ParaListText(56, " is the Same as Driver's ! "), " "};
    return {cur + name(mine), drv + name(drive), ParaListText(57, "Model Compared Not Equal !"),
            " "};
}

// The prefix depends on the identity code and nDev2, and the file follows the language. For
// example, lang 0, group 1, number 2 on an A device with other nDev2 gives
// "ORVA_Soft_ENG.chm::/HTML/A_P1-02.htm".
std::string ParaHelpTopic(const DEV_INF& dev, int group, int number, int lang) {
    const char* prefix = "A_";
    if (dev.identityCode() == kIdentityOrvaB)
        prefix = "B_";
    else if (dev.identityCode() == kIdentityOrvaA && dev.nDev2 == 1)
        prefix = "AP_";
    else if (dev.identityCode() == kIdentityOrvaA && dev.nDev2 == 4)
        prefix = "AB_";
    const char* chm = lang == 1   ? "ORVA_Soft_CHT.chm::/HTML/"
                      : lang == 2 ? "ORVA_Soft_CHS.chm::/HTML/"
                                  : "ORVA_Soft_ENG.chm::/HTML/";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%sP%d-%02d.htm", chm, prefix, group, number);
    return buf;
}

std::string VersionListText(int32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%7.3f", v * 0.001);
    return buf;
}

// Every dot is removed and the digits are read as an integer. This undoes VersionListText only for
// three-decimal text: "  1.002" gives 1002, but "1.5" gives 15.
std::optional<int32_t> VersionFromListText(std::string_view text) {
    std::string digits;
    for (char c : Trim(text))
        if (c != '.') digits += c;
    const auto v = ScanInt(digits);
    if (!v || *v < 0 || *v > 0x7FFFFFFF) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::string SeriesName(int32_t identityCode) {
    if (identityCode == kIdentityOrvaA) return "ORVA-A";
    if (identityCode == kIdentityOrvaB) return "ORVA-B";
    return "Unknow Type";
}

}  // namespace orva
