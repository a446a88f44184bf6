// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's launch: settings files, one running copy, welcome window, main window and
// resident dialogs, the first settings dialog, the message loop, and the end.
#include <QStringList>

class QApplication;

namespace orva {

class SingleInstanceLock;
class TMain_F;

// Takes the one-copy lock. When another copy holds it, shows the main window's message 1
// ("Program already Run ! ...") and returns false; a lock that cannot be made at all shows
// "Create Mutex Error !" and returns false too.
bool AcquireSingleInstance(SingleInstanceLock& lock);

// Every kind of tool window the main window opens, by its ToolWindow entry.
void RegisterToolWindows(TMain_F& main);

// Runs the program; returns the exit code. Options: --no-welcome, --grab <png> (saves a
// picture of the screen about two seconds after start and ends; for checks without a display),
// --report-first-dialog (prints a line when the first dialog has been drawn).
int RunOrvaSoft(QApplication& app, const QStringList& args);

}  // namespace orva
