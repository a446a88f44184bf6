// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// orva-cli's parameter commands: whole parameter sets through the parameter thread, .par
// files, the configuration database and copy keypad blocks.
//
//   params read --out FILE.par          params write FILE.par [--all]
//   params compare [--kind 0|1|2] [FILE.par]
//   par show FILE.par [--json]          par convert FILE.par --to-version V --out FILE.par
//   db list | import FILE.par | delete --series 1|2 --version V
//   keypad list | read BLOCK --out FILE.par | write BLOCK FILE.par [--name XY]
//          | rename BLOCK XY | delete BLOCK
//   wizard apply --mode N [--set FIELD=VALUE]... (--to-drive | --out FILE.par)
//          [--from FILE.par]
#include <ostream>

#include "cli/CliArgs.h"

namespace orva::cli {

struct Invocation;
// Runs one of them, on-line; returns the exit status. Results go to `out`, log lines and errors
// to `err`.
int RunParamsCommand(const Invocation& inv, std::ostream& out, std::ostream& err);

}  // namespace orva::cli
