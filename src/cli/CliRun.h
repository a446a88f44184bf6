// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs one orva-cli command line against the drive link (gComm).
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CliArgs.h"
#include "link/PortArbiter.h"

namespace orva::cli {

// The port user the command-line program acquires as. It stands in for the main program's
// own user ("MainForm"), which no window uses, and reopens the port with the link settings
// like every user except the monitor thread and the DI/O window.
inline constexpr int kCliPortUser = kPortUserMainForm;

// Parses args (argv without the program name), runs the command and returns the exit status.
// Results go to `out`; errors, usage and the frame trace go to `err`.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// --trace: every frame of gComm on `err` (guarded by errMutex) with a local time stamp, until
// gComm.SetTraceHook({}).
void TraceFrames(std::ostream& err, std::mutex& errMutex);

// Puts the options given over the settings read from ORVA_SOFT.ini (in memory only).
void ApplyOptions(const GlobalOptions& o);

struct Invocation;
// The commands outside the register table, each given its parsed command line (CommandLine.h):
// the scope commands (ScopeCommands.cpp): `scope capture|show|export ...` and `fft ...`;
int RunScopeCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err);
// the alarm, system information and zeroing commands (InfoCommands.cpp): `alarm [--history]`,
// `alarm lookup SERIES CODE`, `alarm reset`, `sysinfo`, `analog-zero [speed|torque|both]
// [--yes]` (asks on `in` without --yes);
int RunInfoCommandLine(const Invocation& inv, std::istream& in, std::ostream& out,
                       std::ostream& err);
// The same from the words of a command line (answers read from `in`).
int RunInfoCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err);
// the tuning commands (TuningCommands.cpp): `gain ...` and `scope metrics ...`;
int RunTuningCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err);
// the tool commands (ToolsCommands.cpp): `monitor ...` and `dio ...`;
int RunToolsCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err);
// the language file commands (LangCommands.cpp): `lang extract ...` and `lang add-language ...`
// (they touch neither the drive nor the settings file);
int RunLangCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err);
// many drives (FleetCommands.cpp): `bus scan ...`, `fleet backup ...`, `fleet restore ...`.
int RunFleetCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err);

// Local time "HH:MM:SS.mmm", the stamp of the frame trace.
std::string TimeStamp();

// A JSON string literal for `s` (UTF-8 kept, control characters escaped).
std::string JsonQuote(std::string_view s);

}  // namespace orva::cli
