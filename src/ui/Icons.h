// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's icons: our own SVG line icons for the drive tools (icons/<name>.svg in the
// share folder, a user copy first, the copy built into the program last), and the desktop
// theme's icons for generic actions where the theme has one.
#include <QIcon>
#include <string_view>

namespace orva {

// The icon of a tool or action by name: "settings", "scope", "gain", "dio", "monitor",
// "analog-zero", "sysinfo", "alarm", "para-list", "para-wizard", "run", "stop", "zoom-in",
// "zoom-out", "zoom-fit", "shift-left", "shift-right", "mark", "cascade", "tile-horizontal",
// "tile-vertical", and the generic "open", "save", "print", "help", "para-help", "about",
// which the desktop theme draws when it can. An unknown name gives a null icon.
QIcon ToolIcon(std::string_view name);

// The program's own icon, for the windows and the desktop.
QIcon AppIcon();

}  // namespace orva
