// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) end the program the way
// closing it does. A signal handler may do next to nothing safely, so ours only writes the
// signal's number into a pipe; the event loop watches the pipe's read end and does the rest.
namespace orva {

// Installs the handlers and returns the pipe's read end (one pipe per process, non-blocking);
// -1 when the pipe cannot be made (the signals then keep their default action).
int InstallTerminationSignals();

// The next signal number waiting in the pipe, or 0 when none is waiting.
int TakeTerminationSignal();

// Gives the signals their default action back: once the program is ending, a second Ctrl+C
// ends it at once, should the clean way out hang.
void RestoreDefaultTerminationSignals();

}  // namespace orva
