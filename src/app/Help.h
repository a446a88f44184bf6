// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Help files and pages. A help address is "<file>::/HTML/<page>" (or the file alone); the help
// window shows it from the compiled help file's own pages, here the HTML pages shipped under
// help/<ENG|CHT|CHS>/HTML/.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orva {

inline constexpr std::string_view kHelpTopicPage = "010Main.htm";

// "ORVA_Soft_CHT.chm" for language 1, "ORVA_Soft_CHS.chm" for 2, else "ORVA_Soft_ENG.chm".
std::string HelpFileName(int lang);
// The page of a window's help id ("110ComPort.htm" for 258 and 273, ...); empty for an id
// without a page, which opens the file at its start.
std::string HelpPageForId(int helpId);
// The parameter help page of a device by nDev1 * 65536 + nDev2.
std::string ParaHelpPage(int32_t seriesCode);
// "<file>::/HTML/<page>", or the file alone when page is empty.
std::string HelpAddress(std::string_view file, std::string_view page);

struct HelpLocation {
    std::string file;  // "ORVA_Soft_ENG.chm"
    std::string page;  // "010Main.htm", empty for the start page
};
// Splits a help address. Refuses a file that is not one of the three help files and a page
// that is not a plain file name (no folders), so an address cannot point anywhere else.
std::optional<HelpLocation> ParseHelpAddress(std::string_view address);
// The shipped HTML page of an address: <helpDir>/<ENG|CHT|CHS>/HTML/<page>, the start page
// (010Main.htm) when the address names none.
std::filesystem::path HelpPagePath(const std::filesystem::path& helpDir, const HelpLocation& loc);

}  // namespace orva
