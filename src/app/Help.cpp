// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Help.h"

#include <array>
#include <utility>

namespace orva {

namespace {

// Separator between the help file and the page inside an address. HelpAddress writes it, and
// ParseHelpAddress splits at its first occurrence.
constexpr std::string_view kHtmlMarker = "::/HTML/";

// Pairs each help file name with the folder of its shipped HTML pages. Entry 0 is the fallback for
// both the file name and the folder.
struct HelpFile {
    std::string_view file;
    std::string_view folder;
};
constexpr std::array<HelpFile, 3> kFiles{
    {
     {"ORVA_Soft_ENG.chm", "ENG"},
     {"ORVA_Soft_CHT.chm", "CHT"},
     {"ORVA_Soft_CHS.chm", "CHS"},
     }
};

// Allows only letters, digits, '_', '-' and '.', so any '/', '\\' or ':' refuses the page and
// keeps it inside the HTML folder. "." and ".." are refused on their own, while a name such as
// "a..b" passes.
bool PlainPageName(std::string_view page) {
    if (page.empty() || page == "." || page == "..") return false;
    for (char c : page) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Any language other than 1 or 2, including negative values, gets the file at index 0.
std::string HelpFileName(int lang) {
    if (lang == 1) return std::string(kFiles[1].file);
    if (lang == 2) return std::string(kFiles[2].file);
    return std::string(kFiles[0].file);
}

std::string HelpPageForId(int helpId) {
    switch (helpId) {
        case 258:
        case 273:
            return "110ComPort.htm";
        case 274:
            return "120Language.htm";
        case 513:
        case 518:
        case 519:
        case 520:
            return "210Scope.htm";
        case 514:
        case 521:
        case 522:
            return "220Gain.htm";
        case 515:
            return "230DIO.htm";
        case 516:
            return "240mon.htm";
        case 517:
            return "250AnalogZero.htm";
        case 769:
            return "310Module.htm";
        case 770:
            return "320Alarm.htm";
        case 1025:
            return "410Para_List.htm";
        case 1026:
            return "420StupWizard.htm";
        default:
            return {};
    }
}

// Any code not listed falls to "021ParaContent_A.htm". By the header's formula, 0x10004 is nDev1 1
// with nDev2 4.
std::string ParaHelpPage(int32_t seriesCode) {
    switch (seriesCode) {
        case 0x10001:
            return "022ParaContent_AP.htm";
        case 0x10004:
            return "023ParaContent_AB.htm";
        case 0x20000:
            return "024ParaContent_B.htm";
        default:
            return "021ParaContent_A.htm";
    }
}

// Example: file "ORVA_Soft_ENG.chm" with page "220Gain.htm" gives
// "ORVA_Soft_ENG.chm::/HTML/220Gain.htm". An empty page gives the file name unchanged.
std::string HelpAddress(std::string_view file, std::string_view page) {
    std::string s(file);
    if (!page.empty()) {
        s += kHtmlMarker;
        s += page;
    }
    return s;
}

// Without the marker the whole address is the file name and the page stays empty. With the marker,
// an empty page is refused, because PlainPageName rejects "". The file check is an exact,
// case-sensitive match, so "orva_soft_eng.chm" yields nullopt.
std::optional<HelpLocation> ParseHelpAddress(std::string_view address) {
    HelpLocation loc;
    const size_t m = address.find(kHtmlMarker);
    if (m == std::string_view::npos) {
        loc.file = std::string(address);
    } else {
        loc.file = std::string(address.substr(0, m));
        loc.page = std::string(address.substr(m + kHtmlMarker.size()));
        if (!PlainPageName(loc.page)) return std::nullopt;
    }
    for (const HelpFile& f : kFiles)
        if (loc.file == f.file) return loc;
    return std::nullopt;
}

// The folder comes from the matching file, or ENG when none matches. An empty page becomes
// kHelpTopicPage. Example: helpDir "help", file "ORVA_Soft_CHT.chm", page "" gives
// help/CHT/HTML/010Main.htm.
std::filesystem::path HelpPagePath(const std::filesystem::path& helpDir, const HelpLocation& loc) {
    std::string_view folder = kFiles[0].folder;
    for (const HelpFile& f : kFiles)
        if (loc.file == f.file) folder = f.folder;
    const std::string page = loc.page.empty() ? std::string(kHelpTopicPage) : loc.page;
    return helpDir / std::string(folder) / "HTML" / page;
}

}  // namespace orva
