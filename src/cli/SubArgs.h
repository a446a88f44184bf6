// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The argument words of the commands that parse their own options (scope, fft, monitor, dio):
// the leading global options split off, then positional words and --name [value] options.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/CliArgs.h"

namespace orva::cli {

// Leading global options and the words after the command.
struct Split {
    std::vector<std::string> globals;
    std::string command;
    std::vector<std::string> rest;
};
Split SplitArgs(const std::vector<std::string>& args);
// The leading global options, checked by the common parser; nothing with `error` set on a
// usage error.
std::optional<GlobalOptions> ParseGlobals(const Split& s, std::string& error);

// The command's own words: positional arguments and --name [value] options.
struct SubArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool has(const std::string& n) const { return options.count(n) > 0; }
    std::string get(const std::string& n) const {
        const auto it = options.find(n);
        return it == options.end() ? std::string() : it->second;
    }
};
// `valued` options take the next word, `flags` none; anything else starting with "--" is an
// error.
bool ParseSub(const std::vector<std::string>& rest, const std::set<std::string>& valued,
              const std::set<std::string>& flags, SubArgs& out, std::string& error);

}  // namespace orva::cli
