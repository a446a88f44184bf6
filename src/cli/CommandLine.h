// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one description of orva-cli's command line: every command and sub-command with its
// arguments and options. The parser, the `--help` texts, the usage of a usage error, the bash
// and zsh completion and the man page are all made from it.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliArgs.h"
#include "cli/SubArgs.h"

namespace orva::cli {

// One parsed command line: the global options, the command path ("scope", "capture") and the
// arguments and options of the command (of every word of the path).
struct Invocation {
    GlobalOptions options;
    std::vector<std::string> path;
    SubArgs args;
    // "scope capture"
    std::string name() const;
    // The first word and the sub-command ("" when there is none).
    const std::string& command() const { return path.front(); }
    std::string sub() const { return path.size() > 1 ? path[1] : std::string(); }
    // --json given before the command or after it.
    bool json() const { return options.json || args.has("--json"); }
};

// What parsing decided.
struct ParseOutcome {
    std::optional<Invocation> invocation;  // a command to run
    bool help = false;                     // -h/--help: `text` is the usage of that command
    bool version = false;
    std::string text;   // the help text, or the usage after a usage error
    std::string error;  // one line: what was wrong (a usage error)
    // --generate-completion bash|zsh, --generate-man: the file on `text`.
    bool generated = false;
};
ParseOutcome ParseInvocation(const std::vector<std::string>& args);

// A usage error found while running: "orva-cli: NAME: why" and the command's usage on `err`;
// returns kExitUsage.
int UsageError(const Invocation& inv, const std::string& why, std::ostream& err);
// The usage of a command path ("scope capture"; "" for the program) in one line, with the
// hint where its help is.
std::string UsageOf(const std::string& path);

// Every command path of the description ("read-regs", "scope", "scope capture", ...).
std::vector<std::string> CommandPaths();
// Every option (long names) and positional argument a command path accepts itself.
std::vector<std::string> OptionsOf(const std::string& path);

// The generated files.
std::string BashCompletion();
std::string ZshCompletion();
std::string ManPage();

}  // namespace orva::cli
