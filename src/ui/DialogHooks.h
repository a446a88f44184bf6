// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message boxes, questions, modal dialogs and file choices of the windows go through
// these functions, so that tests read the texts and fill the dialogs instead of blocking.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace orva {

// A box: `question` true asks yes/no and returns the answer; otherwise shows `text` and
// returns true.
using ParaBoxFn = std::function<bool(QWidget* parent, const QString& caption, const QString& text,
                                     bool question)>;
void SetParaBoxHook(ParaBoxFn fn);
bool ParaShow(QWidget* parent, const QString& text, const QString& caption = {});
bool ParaAsk(QWidget* parent, const QString& caption, const QString& text);

// A modal dialog: the hook gets the dialog (built and filled) and returns its result instead
// of exec().
using ParaDialogFn = std::function<int(QDialog* dialog)>;
void SetParaDialogHook(ParaDialogFn fn);
int ParaExec(QDialog* dialog);

// A file choice: the chosen path, or empty for Cancel.
using ParaFileFn = std::function<QString(QWidget* parent, const QString& title, bool save)>;
void SetParaFileHook(ParaFileFn fn);
QString ParaChooseFile(QWidget* parent, const QString& title, const QString& filters, bool save);
// Whether a file may be written: true when it does not exist or the user answers yes to
// `question` (the file dialogs' own overwrite question is off, so every save asks this).
bool ParaMayOverwrite(QWidget* parent, const QString& path, const QString& title,
                      const QString& question);

}  // namespace orva
