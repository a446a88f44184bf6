// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the parameter wizard's source files share: its texts and page names. Only for
// src/tools/ui/ParaWizard*.cpp.
#include <QLabel>
#include <QString>
#include <cstdio>
#include <string>

#include "base/Texts.h"
#include "params/ParaListLogic.h"
#include "ui/QtText.h"

namespace orva::wizard {

inline constexpr const char* kSection = "ParaWizard_F";

// Message `id` of the wizard, and of the list editor.
inline QString W(int id, const char* def) {
    return Q(MsgText(kSection, id, def));
}
inline QString L(int id, const char* def) {
    return Q(ParaListText(id, def));
}
inline QString Caption(const char* name, const char* def) {
    return Q(CaptionByName(kSection, name, def));
}
// A form row's caption, named for the caption walk.
inline QLabel* RowLabel(const char* name, const char* text) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    return l;
}
// "P1-01".
inline std::string ParaCode(int gp, int no) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "P%d-%02d", gp, no);
    return buf;
}

inline constexpr const char* kPageNames[] = {"tsGeneral", "tsPosition", "tsSpeed", "tsTorque",
                                             "tsPr"};
inline constexpr const char* kPageCaptions[] = {"General", "Position", "Speed", "Torque", "Pr"};

}  // namespace orva::wizard
