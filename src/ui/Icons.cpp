// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Icons.h"

#include <QFile>
#include <QString>

#include "base/Paths.h"

namespace orva {

namespace {

// Generic actions and the freedesktop names the theme knows them by.
struct ThemeName {
    // Our action name, matched exactly against the name passed to ToolIcon.
    std::string_view ours;
    const char* theme;
};
// Two of our names, help and para-help, share one theme name.
constexpr ThemeName kThemeNames[] = {
    {"open",      "document-open" },
    {"save",      "document-save" },
    {"print",     "document-print"},
    {"help",      "help-contents" },
    {"para-help", "help-contents" },
    {"about",     "help-about"    },
};

// Looks for "<name>.svg" under the resource folder's icons/, then in the built-in ":/orva/icons/".
// If neither file exists, the result is a null icon; for example "scope" is looked up as
// "scope.svg" in both places.
QIcon OurIcon(std::string_view name) {
    const QString file =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".svg";
    const QString shipped =
        QString::fromStdString(Paths().resource("icons/" + file.toStdString()).string());
    if (QFile::exists(shipped)) return QIcon(shipped);
    const QString builtIn = ":/orva/icons/" + file;
    return QFile::exists(builtIn) ? QIcon(builtIn) : QIcon();
}

}  // namespace

// Names in kThemeNames take the theme's icon, with our own as the fallback when the theme lacks
// it. Every other name gets only our icon.
QIcon ToolIcon(std::string_view name) {
    QIcon ours = OurIcon(name);
    for (const ThemeName& t : kThemeNames)
        if (t.ours == name) return QIcon::fromTheme(t.theme, ours);
    return ours;
}

// Never taken from the theme: only the shipped or built-in "orva-soft.svg" is used.
QIcon AppIcon() {
    return OurIcon("orva-soft");
}

}  // namespace orva
