// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The worker threads that live for the whole run besides the main window's background thread:
// the parameter thread (thrdPara), the monitor thread (thrdMon) and the scope acquisition
// thread (thrdScope), each declared with its class. Created suspended at start-up, freed at the
// end.
#include <string>
#include <vector>

namespace orva {

// Creates the threads that do not exist yet, all suspended.
void CreateWorkerThreads();
// Stops and frees them (a sleeping thread ends at once; the monitor is asked to stop first).
void FreeWorkerThreads();

// The debug panel's dump: the parameter thread's command and status, the monitor thread's
// state, and whether each thread runs.
std::vector<std::string> WorkerThreadsDump();

}  // namespace orva
