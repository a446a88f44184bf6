// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arguments of a command as the command-line description parsed them: positional words
// and --name [value] options.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orva::cli {

struct SubArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;             // the last value ("1" for a flag)
    std::map<std::string, std::vector<std::string>> lists;  // every value of a repeated option
    std::set<std::string> flags;                            // the flags given
    bool has(const std::string& n) const { return options.count(n) > 0; }
    std::string get(const std::string& n) const {
        const auto it = options.find(n);
        return it == options.end() ? std::string() : it->second;
    }
    std::vector<std::string> all(const std::string& n) const {
        const auto it = lists.find(n);
        return it == lists.end() ? std::vector<std::string>() : it->second;
    }
};

}  // namespace orva::cli
