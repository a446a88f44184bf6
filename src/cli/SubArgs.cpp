// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SubArgs.h"

namespace orva::cli {

// Leading words that start with "--" are global options, the first other word is the command, and
// every word after it is left for the command: {"--port","COM3","--trace","monitor","--count","5"}
// gives globals {"--port","COM3","--trace"}, command "monitor" and rest {"--count","5"}.
Split SplitArgs(const std::vector<std::string>& args) {
    static const std::set<std::string> valued = {"--port",    "--baud-index", "--protocol-index",
                                                 "--station", "--retries",    "--net-latency-ms"};
    Split s;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) break;
        s.globals.push_back(a);
        // A valued option takes the next word as its value, even one starting with "--", unless it
        // carries the value after '=' or is the last word.
        if (valued.count(a) && a.find('=') == std::string::npos && i + 1 < args.size())
            s.globals.push_back(args[++i]);
    }
    if (i < args.size()) s.command = args[i++];
    s.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return s;
}

std::optional<GlobalOptions> ParseGlobals(const Split& s, std::string& error) {
    // With a command that takes no argument, so that only the options are judged.
    std::vector<std::string> globals = s.globals;
    globals.push_back("identify");
    const auto parsed = ParseCommandLine(globals, &error);
    if (!parsed) return std::nullopt;
    return parsed->options;
}

// Only positional and options are filled; a flag stores "1", a repeated valued option keeps its
// last value, and a "--" word in neither set fails with error set.
bool ParseSub(const std::vector<std::string>& rest, const std::set<std::string>& valued,
              const std::set<std::string>& flags, SubArgs& out, std::string& error) {
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a.rfind("--", 0) != 0) {
            out.positional.push_back(a);
            continue;
        }
        if (flags.count(a)) {
            out.options.insert_or_assign(a, std::string(1, '1'));
        } else if (valued.count(a)) {
            if (i + 1 >= rest.size()) {
                error = a + " needs a value";
                return false;
            }
            out.options[a] = rest[++i];
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

}  // namespace orva::cli
