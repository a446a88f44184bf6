// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DialogHooks.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace orva {

namespace {
// Empty until a Set…Hook call installs a function; while empty, the standard Qt dialogs are used.
ParaBoxFn gBox;
ParaDialogFn gDialog;
ParaFileFn gFile;
}  // namespace

// Passing an empty function restores the standard box, because each caller tests the hook before
// using it.
void SetParaBoxHook(ParaBoxFn fn) {
    gBox = std::move(fn);
}
void SetParaDialogHook(ParaDialogFn fn) {
    gDialog = std::move(fn);
}
void SetParaFileHook(ParaFileFn fn) {
    gFile = std::move(fn);
}

// The hook is called with question false. Without a hook, an empty caption becomes the program
// title, and the result is always true.
bool ParaShow(QWidget* parent, const QString& text, const QString& caption) {
    if (gBox) return gBox(parent, caption, text, false);
    QMessageBox::information(parent,
                             caption.isEmpty() ? QStringLiteral("Varne ORVA-Soft") : caption, text);
    return true;
}

// Without a hook, only a Yes answer gives true; any other way of closing the box gives false.
bool ParaAsk(QWidget* parent, const QString& caption, const QString& text) {
    if (gBox) return gBox(parent, caption, text, true);
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

int ParaExec(QDialog* dialog) {
    if (gDialog) return gDialog(dialog);
    return dialog->exec();
}

// The hook gets no filters, only the title and whether the file is for saving.
QString ParaChooseFile(QWidget* parent, const QString& title, const QString& filters, bool save) {
    if (gFile) return gFile(parent, title, save);
    // The dialog's own overwrite question is off: the editor asks its own.
    return save ? QFileDialog::getSaveFileName(parent, title, {}, filters, nullptr,
                                               QFileDialog::DontConfirmOverwrite)
                : QFileDialog::getOpenFileName(parent, title, {}, filters);
}

// ParaAsk runs only for an existing path. A path that does not exist yet gives true without asking
// anything.
bool ParaMayOverwrite(QWidget* parent, const QString& path, const QString& title,
                      const QString& question) {
    return !QFileInfo::exists(path) || ParaAsk(parent, title, question);
}

}  // namespace orva
