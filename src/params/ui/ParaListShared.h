// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the list editor's source files share: its texts, file filters and the drive owner's
// question. Only for src/params/ui/ParaList*.cpp.
#include <QString>
#include <QWidget>
#include <string>

#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveOwner.h"
#include "params/ParaListLogic.h"
#include "ui/DialogHooks.h"
#include "ui/QtText.h"

namespace orva::paralist {

inline constexpr int kHelpIdParaList = 1025;
inline constexpr const char* kFilters =
    "Parameter File [ *.par ] (*.PAR *.par);;Word File [*.docx] (*.docx *.doc);;Execel File "
    "[*.xlsx] (*.xlsx *.xls);;Text File [*.txt] (*.txt);;All [*.*] (*)";
inline constexpr const char* kSaveFilters =
    "Parameter File [ *.par ] (*.PAR *.par);;Word File [*.docx] (*.docx);;Execel File [*.xlsx] "
    "(*.xlsx);;Text File [*.txt] (*.txt);;All [*.*] (*)";

// Message `id` of the list editor.
inline QString T(int id, const char* def) {
    return Q(ParaListText(id, def));
}
// The drive's owner on `a`: false (and the refusal shown) when another activity rules it out.
inline bool DriveAllows(QWidget* w, DriveActivity a) {
    const std::string r = TheDriveOwner().Refusal(a);
    if (r.empty()) return true;
    ParaShow(w, Q(r));
    return false;
}
inline QString ScopeRunningText() {
    return Q(SysText(1, "Scope is Running!"));
}
inline std::string DevName(const DEV_INF& d) {
    return DeviceNameText(d.identityCode(), d.nDev2);
}

}  // namespace orva::paralist
