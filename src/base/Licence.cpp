// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Licence.h"

namespace orva {

// The licence id is spliced in from kLicenceId, so this notice names the same licence that the
// header declares for the rest of the program.
std::string LicenceNotice() {
    return "Copyright (C) 2026 the ORVA-Soft developers.\n"
           "License " +
           std::string(kLicenceId) +
           ": GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string VersionText(std::string_view program) {
    // ORVA_PROGRAM_VERSION comes from the build; the version line ends in a line feed so the
    // licence notice starts on a line of its own.
    return std::string(program) + " " + ORVA_PROGRAM_VERSION + "\n" + LicenceNotice();
}

}  // namespace orva
