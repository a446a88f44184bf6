// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The licence of the whole program (orva-soft, orva-cli, orva-vdrive), as --version, the About
// box, the AppStream file and the Debian package name it. The full text is LICENSE in the
// source tree, /usr/share/common-licenses/GPL-3 on Debian.
#include <string>
#include <string_view>

namespace orva {

inline constexpr std::string_view kLicenceId = "GPL-3.0-or-later";

// Copyright line, licence and warranty, one sentence a line.
std::string LicenceNotice();

// What `<program> --version` prints: "<program> <version>" and the licence notice.
std::string VersionText(std::string_view program);

}  // namespace orva
