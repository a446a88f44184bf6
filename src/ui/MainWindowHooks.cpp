// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindowHooks.h"

#include <QMessageBox>

#include "base/Texts.h"
#include "ui/QtText.h"

namespace orva {

namespace {
// Empty by default; an empty function restores the standard box.
MainMessageFn gMessageHook;
}  // namespace

void SetMainMessageHook(MainMessageFn fn) {
    gMessageHook = std::move(fn);
}

// Without a hook, an information box titled with kAppTitle is shown.
void ShowMainMessage(QWidget* parent, const QString& text) {
    if (gMessageHook) {
        gMessageHook(parent, text);
        return;
    }
    QMessageBox::information(parent, Q(kAppTitle), text);
}

}  // namespace orva
