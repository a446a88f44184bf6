// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "base/Licence.h"
#include "link/NetEndpoint.h"

namespace orva::cli {

namespace {

// --- The description --------------------------------------------------------------------

enum OptFlags : unsigned {
    kRequired = 1,  // the command cannot run without it
    kMany = 2,      // may be given more than once; every value is kept
};

// One option row. `meta` set makes it a valued option, and nullptr makes it a flag, both for CLI11
// and for IsFlag and the completions. `flags` is an OR of OptFlags.
struct Opt {
    Opt(const char* n, const char* m, const char* h, unsigned f = 0)
        : name(n), meta(m), help(h), flags(f) {}
    const char* name;  // "--out"
    const char* meta;  // what the value is ("FILE.par"); nullptr for a flag
    const char* help;
    unsigned flags;
};

// One positional argument taking between `min` and `max` words. A min of 0 makes it optional, and
// max above min lets it take extra words, as VALUE of write-regs does.
struct Pos {
    Pos(const char* n, const char* h, int lo = 1, int hi = 1)
        : name(n), help(h), min(lo), max(hi) {}
    const char* name;  // "FILE.par"
    const char* help;
    int min;  // how many words it takes
    int max;
};

// One row of the command table. `path` holds the command words separated by single spaces; the
// parent row of a sub-command must appear earlier in the table.
struct Cmd {
    Cmd(const char* p, const char* h, std::vector<Pos> ps = {}, std::vector<Opt> os = {},
        bool sub = false)
        : path(p), help(h), pos(std::move(ps)), opts(std::move(os)), needsSub(sub) {}
    const char* path;  // "scope capture"
    const char* help;
    std::vector<Pos> pos;
    std::vector<Opt> opts;
    bool needsSub;  // only its sub-commands run
};

// The --json row shared by most commands, so the option is accepted after the command as well as
// before it.
const Opt kJson{"--json", nullptr, "one JSON object on standard output"};

// The global options, given before the command.
const std::vector<Opt>& Globals() {
    // Built once on first use. ParseInvocation applies these in table order and stops at the first
    // value ApplyGlobalOption rejects.
    static const std::vector<Opt> globals = {
        {"--port",           "COMn|INDEX|PATH|ENDPOINT",
         "the port: COM3 or 2 (COM index 2), a device path, or an endpoint tcp://HOST:PORT, "
         "rfc2217://HOST:PORT, modbus-tcp://HOST:PORT[?unit=N]"                                                         },
        {"--baud-index",     "N",                        "baud rate index 0..7 (1 is 9600 baud)"                        },
        {"--protocol-index", "N",                        "protocol index 0..9 (0..5 ASCII, 6 and above RTU)"            },
        {"--station",        "N",                        "station 1..255"                                               },
        {"--retries",        "N",                        "attempts per command 1..100 (1 by default)"                   },
        {"--net-latency-ms", "N",                        "allowance 0..10000 ms a network link adds to every read limit"},
        {"--json",           nullptr,                    "results as one JSON object on standard output"                },
        {"--trace",          nullptr,                    "every frame sent (TX) and received (RX) on standard error"    },
    };
    return globals;
}

// Every command. A new command is a row here and a handler in CliRun.cpp.
const std::vector<Cmd>& Commands() {
    // Table order is the order of help, man page and completion lists. It must put each parent
    // before its children, because Describe looks the parent up while adding each row.
    static const std::vector<Cmd> commands = {
        // Registers and identity.
        {"read-regs",
         "read registers: one signed value per line", {{"ADDR", "decimal, 0x-hex or a parameter Pg-nn (P2-08)"},
          {"COUNT", "how many registers (1 by default)", 0, 1}}},
        {"write-reg",
         "write one register", {{"ADDR", "decimal, 0x-hex or Pg-nn"}, {"VALUE", "-32768..65535 or 0x0000..0xFFFF"}}},
        {"write-regs",
         "write registers in one frame", {{"ADDR", "decimal, 0x-hex or Pg-nn"},
          {"VALUE", "1..20 values, -32768..65535 or 0x0000..0xFFFF", 1, kMaxWriteRegs}}},
        {"read-conf", "read a parameter's configuration words", {{"ADDR", "Pg-nn or a number"}}},
        {"identify", "identify the drive", {}, {}},
        {"autodetect", "search the station, baud rate and protocol the drive answers at", {}, {}},

        // Parameter sets.
        {"params", "parameter sets of the drive", {}, {}, true},
        {"params read",
         "read every parameter into a .par file", {},
         {{"--out", "FILE.par", "the file to write", kRequired},
          {"--block", nullptr, "read up to 10 words a frame"},
          kJson}},
        {"params write",
         "write a .par file to the drive", {{"FILE.par", "the parameter file"}},
         {{"--all", nullptr, "every writable parameter, not only those that differ"}, kJson}},
        {"params compare",
         "compare with the drive or the defaults", {{"FILE.par", "a parameter file to compare", 0, 1}},
         {{"--kind", "0|1|2", "1: against the drive (default); 0, 2: against the defaults"},
          kJson}},

        {"par", "parameter files", {}, {}, true},
        {"par show",
         "a .par file's header and values", {{"FILE.par", "the parameter file"}},
         {kJson}},
        {"par convert",
         "convert a .par file to another configuration version", {{"FILE.par", "the parameter file"}},
         {{"--to-version", "V", "the version to convert to (such as 1025)", kRequired},
          {"--out", "FILE.par", "the file to write", kRequired},
          kJson}},
        {"par export",
         "Word, Excel, text lists and the PDF report of a .par file", {{"FILE.par", "the parameter file"}},
         {{"--docx", "OUT", "a Word list"},
          {"--xlsx", "OUT", "an Excel list"},
          {"--txt", "OUT", "a text list"},
          {"--pdf", "OUT", "the printed report"},
          {"--diff", nullptr, "the report lists only values that differ from the default"},
          kJson}},
        {"par import",
         "a list (docx, xlsx, txt, doc, xls) back into a .par file", {{"FILE", "the list"}},
         {{"--out", "FILE.par", "the file to write", kRequired}, kJson}},

        {"db", "the configuration database", {}, {}, true},
        {"db list", "the stored configurations", {}, {kJson}},
        {"db import",
         "store the configuration of a .par file", {{"FILE.par", "the file"}},
         {kJson}},
        {"db delete",
         "delete a stored configuration", {},
         {{"--series", "1|2", "1 ORVA-A, 2 ORVA-B", kRequired},
          {"--version", "V", "the configuration version", kRequired},
          kJson}},
        {"db sql",
         "run SQL statements in one transaction", {{"STATEMENT", "one statement or several separated by ; (quote it)"}},
         {kJson}},
        {"db export-xlsx",
         "every stored version as a workbook sheet", {{"OUT.xlsx", "the workbook to write"}},
         {{"--series", "N", "only the versions of one series"}, kJson}},
        {"db backups", "the dated copies made before each change", {}, {kJson}},
        {"db restore", "put a dated copy back", {{"NAME", "one of db backups"}}, {kJson}},
        {"db dump",
         "configurations as INSERT lines", {},
         {{"--series", "1|2", "the series", kRequired},
          {"--version", "V", "only this version"},
          kJson}},

        {"keypad", "blocks of a copy keypad", {}, {}, true},
        {"keypad list", "the blocks", {}, {kJson}},
        {"keypad read",
         "read a block into a .par file", {{"BLOCK", "0..99"}},
         {{"--out", "FILE.par", "the file to write", kRequired}, kJson}},
        {"keypad write",
         "write a .par file into a block", {{"BLOCK", "0..99"}, {"FILE.par", "the parameter file"}},
         {{"--name", "XY", "the block's name (two characters 0-9, A-Z)"}, kJson}},
        {"keypad rename", "rename a block", {{"BLOCK", "0..99"}, {"XY", "the new name"}}, {kJson}},
        {"keypad delete", "delete a block", {{"BLOCK", "0..99"}}, {kJson}},

        {"wizard", "the setup wizard without a window", {}, {}, true},
        {"wizard apply",
         "fill the wizard's pages and write the drive or a .par file", {},
         {{"--mode", "N", "control mode 0..10", kRequired},
          {"--set", "FIELD=VALUE", "change one field or switch (again for more)", kMany},
          {"--to-drive", nullptr, "write the shown pages' parameters to the drive"},
          {"--out", "FILE.par", "save the wizard's .par file"},
          {"--from", "FILE.par", "start from this file instead of the drive"},
          kJson}},

        // Scope, FFT, step metrics.
        {"scope", "scope captures", {}, {}, true},
        {"scope capture",
         "capture from the drive into a .scp file", {},
         {{"--type", "1|2|3|101", "the scope type", kRequired},
          {"--ch1", "CODE", "channel 1's variable code", kRequired},
          {"--ch2", "CODE", "channel 2's variable code"},
          {"--ch3", "CODE", "channel 3's variable code"},
          {"--seconds", "S", "how long a continuous capture runs (5 by default)"},
          {"--points", "512|1024", "the trigger capture's length"},
          {"--trigger", "now|rise|fall", "the trigger"},
          {"--level", "RPM", "the trigger level"},
          {"--divider", "N", "the sample time divider"},
          {"--high-baud", nullptr, "capture at the high baud rate"},
          {"--keep-partial", nullptr, "save the samples of a failed capture"},
          {"--out", "FILE.scp", "the file to write", kRequired},
          kJson}},
        {"scope show", "a .scp file's header and channels", {{"FILE.scp", "the capture"}}, {kJson}},
        // The exports. Further output formats are options of this row.
        {"scope export",
         "text, spreadsheet, CSV or picture of a capture", {{"FILE.scp", "the capture"}},
         {{"--txt", "OUT.txt", "the text export"},
          {"--xlsx", "OUT.xlsx", "the spreadsheet"},
          {"--csv", "OUT.csv", "time_ms and each channel's values, for analysis tools"},
          {"--bmp", "OUT.bmp", "the plot as a bitmap"},
          {"--png", "OUT.png", "the plot as PNG"},
          {"--view", "START:END", "plot only these samples"},
          {"--size", "WxH", "the picture's size in pixels (default 780x400)"}}},
        {"scope metrics",
         "step response metrics of a channel", {{"FILE.scp", "the capture"}},
         {{"--channel", "N", "1, 2 or 3", kRequired},
          {"--from", "I", "first sample"},
          {"--to", "J", "sample after the last"},
          {"--target", "VALUE", "the set value, for the steady-state error"},
          kJson}},
        {"fft",
         "spectrum of a capture's channel", {{"FILE.scp", "the capture"}},
         {{"--channel", "N", "1, 2 or 3", kRequired},
          {"--from", "I", "first sample"},
          {"--to", "J", "sample after the last"},
          kJson}},

        // Gain tuning.
        {"gain", "gain tuning", {}, {}, true},
        {"gain compute",
         "compute gains off-line", {},
         {{"--machine", "A|A+|AB|B", "the machine type", kRequired},
          {"--motor", "ROW", "ORVA-A's motor: row 0..11 or its text (\"400 W (L)\")"},
          {"--bw", "HZ", "the bandwidth", kRequired},
          {"--j", "RATIO", "the inertia ratio", kRequired},
          {"--rigidity", "R", "the rigidity 0..20", kRequired},
          kJson}},
        {"gain read", "the drive's gains", {}, {kJson}},
        {"gain write",
         "write gains with the read-back check", {},
         {{"--from", "FILE.json", "the gains (standard input by default)"},
          {"--switch-to-manual", nullptr, "leave an auto-tuning mode first"},
          kJson}},
        {"gain autotune",
         "the drive's on-line auto-tuning (ORVA-B)", {},
         {{"--turns", "N", "rotations 1..3", kRequired},
          {"--freq", "HZ", "frequency 1..10 Hz", kRequired},
          {"--time", "S", "time 1..60 s", kRequired},
          {"--bw-index", "I", "assigned bandwidth index 0..15 (with --mode)"},
          {"--mode", "X1|X2", "P2-32's X for the assigned bandwidth"},
          kJson}},

        // Status monitor and digital I/O.
        {"monitor",
         "the status monitor's items, row by row", {},
         {{"--items", "N,M,...", "the items (all by default)"},
          {"--interval", "MS", "at most one row per interval"},
          {"--count", "K", "end after K rows"},
          {"--seconds", "S", "end after S seconds"},
          // Further outputs of the monitor are options of this row.
          {"--csv", "FILE", "the rows as CSV"},
          kJson}},
        {"dio", "the digital inputs and outputs", {}, {kJson}},
        {"dio force-do",
         "force the outputs until the time is up or Ctrl+C", {{"MASK", "bit i = DO i+1, 0..255"}},
         {{"--seconds", "S", "how long to hold"},
          {"--keep", nullptr, "end at once and leave them forced"},
          kJson}},
        {"dio software-di",
         "take inputs under software control", {{"MASK", "bit i = DI i+1, 0..255"}},
         {{"--states", "WORD", "the inputs' states (the present ones by default)"},
          {"--seconds", "S", "how long to hold"},
          {"--keep", nullptr, "end at once and leave them as set"},
          kJson}},

        // Alarms, system information, analog zeroing.
        {"alarm", "the present alarm", {}, {{"--history", nullptr, "the last five alarms"}, kJson}},
        {"alarm lookup",
         "the texts of any alarm code, without a drive", {{"SERIES", "A, A+ (AP), AB, B, KPA, KPB or 0..5"}, {"CODE", "the code as shown"}},
         {kJson}},
        {"alarm reset", "reset the alarm (ORVA-B)", {}, {}},
        {"sysinfo", "what the system information window shows", {}, {kJson}},
        {"analog-zero",
         "zero the analog inputs (ORVA-B)", {{"INPUTS", "speed, torque or both (default)", 0, 1}},
         {{"--yes", nullptr, "do not ask"}}},

        // Language files.
        {"lang", "language files for translators", {}, {}, true},
        {"lang extract",
         "a caption, message or alarm file into a workbook", {{"FILE.ini", "the language file"}},
         {{"--xlsx", "OUT.xlsx", "the workbook to write", kRequired},
          {"--alarm", nullptr, "an alarm file"},
          kJson}},
        {"lang add-language",
         "add language 3 from a translated workbook", {{"TRANSLATED.xlsx", "the translated workbook"}},
         {{"--source", "SOURCE.ini", "the language file", kRequired},
          {"--out", "TARGET.ini", "the file to write", kRequired},
          {"--temp", "TEMP.ini", "keep the workbook's texts as INI"},
          {"--languages", "N", "languages per key 4..10 (4 by default)"},
          kJson}},

        // Many drives.
        {"bus", "many drives on one port", {}, {}, true},
        {"bus scan",
         "ask every station of a range for its identity", {},
         {{"--stations", "A-B", "the range (1-31 by default)"}, kJson}},
        {"fleet", "many drives: backup and restore", {}, {}, true},
        {"fleet backup",
         "params read of every target", {},
         {{"--targets", "FILE", "one target a line: PORT STATION [NAME]", kRequired},
          {"--out", "DIR", "the folder of the .par files", kRequired},
          {"--parallel", "N", "workers 1..64 (one per port by default)"},
          kJson}},
        {"fleet restore",
         "params write of every target", {},
         {{"--targets", "FILE", "one target a line: PORT STATION [NAME]", kRequired},
          {"--from", "DIR", "the folder of the .par files", kRequired},
          {"--parallel", "N", "workers 1..64 (one per port by default)"},
          kJson}},
    };
    return commands;
}

// Exact match of the whole path; the empty path matches no row.
const Cmd* FindCmd(const std::string& path) {
    for (const Cmd& c : Commands())
        if (path == c.path) return &c;
    return nullptr;
}

// Splits on whitespace, so "scope capture" gives {"scope", "capture"}.
std::vector<std::string> Words(const std::string& path) {
    std::vector<std::string> w;
    std::istringstream in(path);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Joins the first `n` words with single spaces; an `n` beyond the list is clipped, and 0 gives "".
std::string Join(const std::vector<std::string>& w, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && i < w.size(); ++i) s += (i ? " " : "") + w[i];
    return s;
}

// The direct sub-commands of a path ("" for the program).
std::vector<const Cmd*> Children(const std::string& path) {
    // Keeps rows exactly one word deeper whose leading words equal `path`. For "scope" that yields
    // capture, show, export and metrics; for "" every one-word row.
    std::vector<const Cmd*> out;
    const size_t depth = path.empty() ? 0 : Words(path).size();
    for (const Cmd& c : Commands()) {
        const auto w = Words(c.path);
        if (w.size() == depth + 1 && Join(w, depth) == path) out.push_back(&c);
    }
    return out;
}

// For example "--out FILE.par", or just "--json" for a flag.
std::string OptionText(const Opt& o) {
    return std::string(o.name) + (o.meta ? std::string(" ") + o.meta : std::string());
}

std::string Synopsis(const Cmd& c) {
    std::string s;
    for (const Opt& o : c.opts) {
        const std::string t = OptionText(o);
        s += " " + ((o.flags & kRequired) ? t : "[" + t + "]");
        if (o.flags & kMany) s += "...";
    }
    for (const Pos& p : c.pos) {
        std::string t = p.name;
        if (p.max > 1) t += "...";
        s += " " + (p.min > 0 ? t : "[" + t + "]");
    }
    const auto kids = Children(c.path);
    // Only rows with sub-commands get the slot, bracketed unless a sub-command is required.
    if (!kids.empty()) s += c.needsSub ? " COMMAND" : " [COMMAND]";
    return s;
}

// --- CLI11 ------------------------------------------------------------------------------

const char* const kExitFooter =
    "Exit status: 0 done, 1 the operation failed, 2 usage error, 130 interrupted (Ctrl+C).";

// A valued option takes exactly one value. When it is repeated, only the last value counts unless
// it is kMany, which keeps every value. A flag takes no value, and kRequired makes CLI11 reject a
// command line without it.
void AddOption(CLI::App& app, const Opt& o) {
    CLI::Option* opt;
    if (o.meta) {
        opt = app.add_option(o.name, o.help);
        opt->type_size(1)->expected(1)->type_name(o.meta);
        if (o.flags & kMany)
            opt->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        else
            opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    } else {
        opt = app.add_flag(o.name, o.help);
        // Rejects the "--flag=value" form, so a flag only ever means present.
        opt->disable_flag_override();
    }
    if (o.flags & kRequired) opt->required();
}

// Builds the CLI11 description from the two tables: global options on the app, then one subcommand
// per row nested by its words. The hidden generator options are added only when asked.
void Describe(CLI::App& app, bool withGenerators) {
    app.description("orva-cli: the drive link without a window");
    app.get_formatter()->label("Usage", "usage");
    app.get_formatter()->label("Subcommands", "Commands");
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    // -h and --help print the usage of the command they follow.
    app.set_help_flag("-h,--help", "print this command's usage and exit");
    app.set_version_flag("--version", std::string(VersionText("orva-cli")),
                         "print the version and exit");
    app.footer(
        "ADDR is decimal, 0x-hex or Pg-nn (P2-08). Options not given come from "
        "ORVA_SOFT.ini.\nENDPOINT is " +
        std::string(kNetEndpointForms) + ".\n" + kExitFooter);
    // Exactly one top-level command must be given. A lone generator option therefore raises a
    // parse error, which ParseInvocation lets through.
    app.require_subcommand(1);
    for (const Opt& o : Globals()) AddOption(app, o);
    if (withGenerators) {
        // Used by the build: the completion files and the man page come from this description.
        static std::string shell;
        static bool man = false;
        app.add_option("--generate-completion", shell)
            ->check(CLI::IsMember({"bash", "zsh"}))
            ->group("");
        app.add_flag("--generate-man", man)->group("");
    }
    for (const Cmd& c : Commands()) {
        const auto w = Words(c.path);
        CLI::App* parent = &app;
        // Walks down to the parent by name. This relies on the parent's row having been added
        // earlier in the loop.
        for (size_t i = 0; i + 1 < w.size(); ++i) parent = parent->get_subcommand(w[i]);
        CLI::App* sub = parent->add_subcommand(w.back(), c.help);
        sub->footer(kExitFooter);
        for (const Opt& o : c.opts) AddOption(*sub, o);
        for (const Pos& p : c.pos) {
            CLI::Option* opt = sub->add_option(p.name, p.help);
            // Takes between min and max words; extra words are allowed only when the count can
            // vary, for example VALUE of write-regs.
            opt->type_size(1)->expected(p.min, p.max)->allow_extra_args(p.max > p.min);
            if (p.min > 0) opt->required();
        }
        // Such a row cannot run on its own; one of its sub-commands must follow.
        if (c.needsSub) sub->require_subcommand(1);
    }
}

// Every sub-command of a parsed app from the top: the path.
std::vector<CLI::App*> ParsedPath(CLI::App& app) {
    // At each level follows the first parsed subcommand. For "scope capture FILE" that yields the
    // scope app, then the capture app, and it stops at the first level with none.
    std::vector<CLI::App*> path;
    CLI::App* at = &app;
    for (;;) {
        const auto subs = at->get_subcommands();
        if (subs.empty()) break;
        at = subs.front();
        path.push_back(at);
    }
    return path;
}

// Whether the option `name` of the command `path` is a flag in the description.
bool IsFlag(const std::string& path, const std::string& name) {
    // False for an unknown path or an unknown option name, so such an option is treated as valued.
    if (const Cmd* c = FindCmd(path))
        for (const Opt& o : c->opts)
            if (name == o.name) return o.meta == nullptr;
    return false;
}

}  // namespace

// All path words joined with spaces, for example "params read"; empty when no command was parsed.
std::string Invocation::name() const {
    return Join(path, path.size());
}

// Returns exactly one of: help text, version text, generated file, error with usage, or a parsed
// invocation. Generators are checked before the invocation is built.
ParseOutcome ParseInvocation(const std::vector<std::string>& args) {
    ParseOutcome r;
    CLI::App app{"", "orva-cli"};
    Describe(app, true);
    // CLI11's vector overload of parse expects the arguments in reverse order, taking them from
    // the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    std::vector<CLI::App*> path;
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        r.help = true;
        r.text = app.help();
        return r;
    } catch (const CLI::CallForVersion&) {
        r.version = true;
        r.text = VersionText("orva-cli");
        return r;
    } catch (const CLI::ParseError& e) {
        // A generator may stand alone: the subcommand requirement does not hold for it.
        if (app.count("--generate-man") || app.count("--generate-completion")) {
            // fall through to the generators below
        } else {
            // The path parsed so far locates the error, and its usage is printed.
            path = ParsedPath(app);
            std::vector<std::string> names;
            names.reserve(path.size());
            for (CLI::App* a : path) names.push_back(a->get_name());
            const std::string at = Join(names, names.size());
            // Prefixed with the command path, for example "scope capture: ...", and left bare at
            // the top level.
            r.error = at.empty() ? e.what() : at + ": " + e.what();
            // A word where a command belongs is named as such.
            CLI::App* last = path.empty() ? &app : path.back();
            // When the deepest command reached has sub-commands and a word is left over, that word
            // is taken as a wrong command. For example, "scope foo" becomes "scope foo: the scope
            // commands are capture, show, export and metrics".
            if (!last->get_subcommands({}).empty() && !last->remaining().empty()) {
                const std::string word = last->remaining().front();
                if (at.empty()) {
                    r.error = "unknown command \"" + word + "\"";
                } else {
                    std::string list;
                    const auto kids = Children(at);
                    // Joins the names with ", " and puts " and " before the last; a single child
                    // gets neither.
                    for (size_t i = 0; i < kids.size(); ++i)
                        list += (i == 0                 ? ""
                                 : i + 1 == kids.size() ? " and "
                                                        : ", ") +
                                Words(kids[i]->path).back();
                    r.error = at + " " + word + ": the " + at + " commands are " + list;
                }
            }
            // The usage of the deepest command reached, or the general usage when none was
            // reached.
            r.text = UsageOf(at);
            return r;
        }
    }
    // If both generators are given, the man page is produced.
    if (app.count("--generate-man")) {
        r.generated = true;
        r.text = ManPage();
        return r;
    }
    if (app.count("--generate-completion")) {
        r.generated = true;
        // IsMember allows only bash or zsh here, and the last value given counts; anything other
        // than zsh gets the bash script.
        const std::string shell = app.get_option("--generate-completion")->results().back();
        r.text = shell == "zsh" ? ZshCompletion() : BashCompletion();
        return r;
    }

    Invocation inv;
    // Global options are checked in table order. The first value ApplyGlobalOption rejects ends
    // the parse with the general usage.
    for (const Opt& o : Globals()) {
        const CLI::Option* opt = app.get_option(o.name);
        if (opt->count() == 0) continue;
        // A valued option passes its last value; a flag passes "".
        const std::string value = o.meta ? opt->results().back() : std::string();
        std::string error;
        if (!ApplyGlobalOption(o.name, value, inv.options, &error)) {
            r.error = error;
            r.text = UsageOf("");
            return r;
        }
    }
    // Every level's options and positionals are gathered into one argument set, with positionals
    // in the order the levels and options are visited.
    path = ParsedPath(app);
    for (CLI::App* a : path) {
        inv.path.push_back(a->get_name());
        const std::string at = Join(inv.path, inv.path.size());
        for (const CLI::Option* o : a->get_options()) {
            // Options not given and the help flag are skipped.
            if (o->count() == 0 || o->get_name() == "--help") continue;
            const std::string name = o->get_name();
            if (o->get_positional()) {
                for (const std::string& v : o->results()) inv.args.positional.push_back(v);
            } else if (IsFlag(at, name)) {
                inv.args.options[name] = "1";
                inv.args.flags.insert(name);
            } else {
                // A valued option keeps every value in `lists` and its last value in `options`.
                // Repeats of a non-kMany option were already reduced to the last value by
                // AddOption.
                inv.args.lists[name] = o->results();
                inv.args.options[name] = o->results().back();
            }
        }
    }
    r.invocation = std::move(inv);
    return r;
}

// An unknown path, including "", gives the general line. A known one gives its synopsis, for
// example "usage: orva-cli [OPTIONS] read-regs ADDR [COUNT]".
std::string UsageOf(const std::string& path) {
    std::string s = "usage: orva-cli [OPTIONS]";
    const Cmd* c = FindCmd(path);
    if (!c) return s + " COMMAND ...\n(orva-cli --help lists the commands)\n";
    s += " " + path + Synopsis(*c) + "\n(orva-cli " + path + " --help says more)\n";
    return s;
}

// One line saying what was wrong, for example "orva-cli: write-reg: no such command", then that
// command's usage, all on `err`.
int UsageError(const Invocation& inv, const std::string& why, std::ostream& err) {
    err << "orva-cli: " << inv.name() << ": " << why << "\n" << UsageOf(inv.name());
    return kExitUsage;
}

// Every row's path in table order, parents included.
std::vector<std::string> CommandPaths() {
    std::vector<std::string> out;
    for (const Cmd& c : Commands()) out.push_back(c.path);
    return out;
}

// "" gives the global option names. A known path gives its own options followed by its positional
// names, and an unknown path gives an empty list.
std::vector<std::string> OptionsOf(const std::string& path) {
    std::vector<std::string> out;
    const Cmd* c = path.empty() ? nullptr : FindCmd(path);
    if (path.empty())
        for (const Opt& o : Globals()) out.push_back(o.name);
    if (c) {
        for (const Opt& o : c->opts) out.push_back(o.name);
        for (const Pos& p : c->pos) out.push_back(p.name);
    }
    return out;
}

// --- Generated files --------------------------------------------------------------------

namespace {

// Options whose value is a file or folder: completed with file names.
bool TakesPath(const Opt& o) {
    const std::string m = o.meta ? o.meta : "";
    return m.find("FILE") != std::string::npos || m.find("OUT") != std::string::npos ||
           m.find(".ini") != std::string::npos || m.find(".xlsx") != std::string::npos ||
           m == "DIR";
}

// "0|1|2" -> "0 1 2": the values an option takes when its description lists them.
std::string Choices(const Opt& o) {
    const std::string m = o.meta ? o.meta : "";
    if (m.find('|') == std::string::npos || m.find("PATH") != std::string::npos) return {};
    std::string s = m;
    std::replace(s.begin(), s.end(), '|', ' ');
    return s;
}

// One completion entry. `subs` and `opts` are space-separated words, and `path` is empty for the
// program itself.
struct Node {
    std::string path;
    std::string subs;
    std::string opts;
    bool files = false;  // takes file arguments
};

// The first node is always the program: its one-word commands, the global options, and --help
// --version. Then comes one node per table row in table order.
std::vector<Node> Nodes() {
    std::vector<Node> nodes;
    Node top;
    for (const Cmd* k : Children(""))
        top.subs += (top.subs.empty() ? "" : " ") + Words(k->path).back();
    for (const Opt& o : Globals()) top.opts += std::string(o.name) + " ";
    top.opts += "--help --version";
    nodes.push_back(top);
    for (const Cmd& c : Commands()) {
        Node n;
        n.path = c.path;
        for (const Cmd* k : Children(c.path))
            n.subs += (n.subs.empty() ? "" : " ") + Words(k->path).back();
        for (const Opt& o : c.opts) n.opts += std::string(o.name) + " ";
        n.opts += "--help";
        for (const Pos& p : c.pos) {
            const std::string name = p.name;
            // A row takes file arguments if any positional name contains '.' or is exactly "FILE",
            // as FILE.par or FILE.scp do.
            n.files = n.files || name.find('.') != std::string::npos || name == "FILE";
        }
        nodes.push_back(n);
    }
    return nodes;
}

// Every option name that takes a value anywhere, sorted and de-duplicated by the set and joined
// with spaces. The completion scripts use it to skip the word after such an option.
std::string ValuedOptions() {
    std::set<std::string> valued;
    for (const Opt& o : Globals())
        if (o.meta) valued.insert(o.name);
    for (const Cmd& c : Commands())
        for (const Opt& o : c.opts)
            if (o.meta) valued.insert(o.name);
    std::string s;
    for (const std::string& v : valued) s += (s.empty() ? "" : " ") + v;
    return s;
}

// Joined with '|' so the bash script can use it directly as a case pattern; the zsh script turns
// the bars back into spaces.
std::string PathOptions() {
    std::set<std::string> names;
    for (const Opt& o : Globals())
        if (TakesPath(o)) names.insert(o.name);
    for (const Cmd& c : Commands())
        for (const Opt& o : c.opts)
            if (TakesPath(o)) names.insert(o.name);
    std::string s;
    for (const std::string& v : names) s += (s.empty() ? "" : "|") + v;
    return s;
}

}  // namespace

// Emits associative arrays keyed by command path, then a word scan. The scan skips values of
// valued options and extends the path with each word that is a known key, choosing choices, file
// names, options or sub-commands for the current word.
std::string BashCompletion() {
    std::ostringstream s;
    s << "# bash completion for orva-cli (made from its command-line description)\n"
         "# shellcheck shell=bash\n"
         "_orva_cli() {\n"
         "    local cur prev words cword\n"
         "    _init_completion || return\n"
         "    local -A subs opts files choices\n";
    for (const Node& n : Nodes()) {
        // The program itself is "-" (a key may not be empty).
        const std::string key = n.path.empty() ? "-" : n.path;
        s << "    subs[\"" << key << "\"]=\"" << n.subs << "\"\n";
        s << "    opts[\"" << key << "\"]=\"" << n.opts << "\"\n";
        if (n.files) s << "    files[\"" << key << "\"]=1\n";
    }
    // Choices are keyed by command path and option name, for example "scope capture --trigger",
    // matching the script's lookup on "$path $prev".
    for (const Cmd& c : Commands())
        for (const Opt& o : c.opts)
            if (const std::string ch = Choices(o); !ch.empty())
                s << "    choices[\"" << c.path << " " << o.name << "\"]=\"" << ch << "\"\n";
    // The top-level command words come from the first node, which is always the program's.
    s << "    local commands=\"" << Nodes().front().subs << "\"\n"
      << "    local valued=\" " << ValuedOptions() << " \"\n"
      << "    local path=\"\" i w\n"
         "    for ((i = 1; i < cword; i++)); do\n"
         "        w=${words[i]}\n"
         "        if [[ $valued == *\" $w \"* ]]; then\n"
         "            ((i++))\n"
         "        elif [[ -n ${subs[\"${path:+$path }$w\"]+x} ]]; then\n"
         "            path=\"${path:+$path }$w\"\n"
         "        fi\n"
         "    done\n"
         "    if [[ -n ${choices[\"$path $prev\"]+x} ]]; then\n"
         "        COMPREPLY=($(compgen -W \"${choices[\"$path $prev\"]}\" -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    case $prev in\n"
      << "        " << PathOptions() << ")\n"
      << "            _filedir\n"
         "            return\n"
         "            ;;\n"
         "        --port)\n"
         "            local ports=(COM1 COM2 COM3 COM4 /dev/serial/by-id/* /dev/ttyUSB* "
         "/dev/ttyACM* /dev/ttyS* tcp:// rfc2217:// modbus-tcp://)\n"
         "            COMPREPLY=($(compgen -W \"${ports[*]}\" -- \"$cur\"))\n"
         "            return\n"
         "            ;;\n"
         "    esac\n"
         "    if [[ $valued == *\" $prev \"* ]]; then\n"
         "        return\n"
         "    fi\n"
         "    local key=${path:--}\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"${opts[$key]}\" -- \"$cur\"))\n"
         "    elif [[ -z $path ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
         "    else\n"
         "        COMPREPLY=($(compgen -W \"${subs[$key]}\" -- \"$cur\"))\n"
         "        if [[ -n ${files[$key]+x} ]]; then _filedir; fi\n"
         "    fi\n"
         "}\n"
         "complete -F _orva_cli orva-cli\n";
    return s.str();
}

// Builds the same tables as the bash script without the choices. The word scan starts at index 2
// because zsh's words array is 1-based and holds the program name at 1.
std::string ZshCompletion() {
    std::ostringstream s;
    s << "#compdef orva-cli\n"
         "# zsh completion for orva-cli (made from its command-line description)\n"
         "_orva_cli() {\n"
         "    local -A subs opts files\n";
    for (const Node& n : Nodes()) {
        s << "    subs[\"" << (n.path.empty() ? "-" : n.path) << "\"]=\"" << n.subs << "\"\n";
        s << "    opts[\"" << (n.path.empty() ? "-" : n.path) << "\"]=\"" << n.opts << "\"\n";
        if (n.files) s << "    files[\"" << n.path << "\"]=1\n";
    }
    s << "    local valued=\" " << ValuedOptions() << " \"\n"
      << "    local pathopts=\" " << PathOptions() << " \"\n"
      << "    pathopts=${pathopts//|/ }\n"
         "    local path=\"\" w key\n"
         "    local -i i=2\n"
         "    while (( i < CURRENT )); do\n"
         "        w=${words[i]}\n"
         "        if [[ $valued == *\" $w \"* ]]; then\n"
         "            (( i++ ))\n"
         "        elif [[ -n ${subs[${path:+$path }$w]} || -n ${opts[${path:+$path }$w]} ]]; then\n"
         "            path=\"${path:+$path }$w\"\n"
         "        fi\n"
         "        (( i++ ))\n"
         "    done\n"
         "    local prev=${words[CURRENT-1]}\n"
         "    if [[ $pathopts == *\" $prev \"* ]]; then\n"
         "        _files\n"
         "        return\n"
         "    fi\n"
         "    [[ $valued == *\" $prev \"* ]] && return\n"
         "    key=${path:--}\n"
         "    if [[ $PREFIX == -* ]]; then\n"
         "        compadd -- ${=opts[$key]}\n"
         "    else\n"
         "        compadd -- ${=subs[$key]}\n"
         "        [[ -n ${files[$path]} ]] && _files\n"
         "    fi\n"
         "}\n"
         "_orva_cli \"$@\"\n";
    return s.str();
}

namespace {

// Text for roff: backslashes doubled, every '-' a minus sign, no line starting with '.'.
std::string Roff(const std::string& t) {
    std::string s;
    for (char c : t) {
        if (c == '\\')
            s += "\\e";
        else if (c == '-')
            s += "\\-";
        else
            s += c;
    }
    if (!s.empty() && (s[0] == '.' || s[0] == '\'')) s = "\\&" + s;
    return s;
}

// One tagged paragraph: the bold name, the italic value description if any, and the help ended by
// a period, with "(required)" and "(may be repeated)" appended as the flags say.
void ManOption(std::ostringstream& s, const Opt& o) {
    s << ".TP\n.B " << Roff(o.name);
    if (o.meta) s << " \" \" \"\\fI" << Roff(o.meta) << "\\fR\"";
    s << "\n" << Roff(o.help);
    if (o.flags & kRequired) s << " (required)";
    if (o.flags & kMany) s << " (may be repeated)";
    s << ".\n";
}

}  // namespace

// Sections in fixed order: name, synopsis, description, global options, commands from the table,
// then fixed text. The version comes from the ORVA_PROGRAM_VERSION macro.
std::string ManPage() {
    std::ostringstream s;
    const std::string version = ORVA_PROGRAM_VERSION;
    s << ".TH ORVA-CLI 1 \"2026\" \"ORVA-Soft " << version << "\" \"User Commands\"\n"
      << ".SH NAME\n"
         "orva-cli \\- talk to an ORVA servo drive over a serial line from the command line\n"
         ".SH SYNOPSIS\n"
         ".B orva-cli\n"
         "[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fISUBCOMMAND\\fR] [\\fIARGUMENTS\\fR]\n"
         ".br\n"
         ".B orva-cli\n"
         "[\\fICOMMAND\\fR ...] \\fB\\-\\-help\\fR\n"
         ".br\n"
         ".B orva-cli \\-\\-version\n"
         ".SH DESCRIPTION\n"
         ".B orva-cli\n"
         "is the command-line twin of\n"
         ".BR orva-soft :\n"
         "the same drive link (Modbus ASCII or RTU), identification, registers, parameter sets,\n"
         "files and scope captures, one command per run, with human output or JSON for scripts.\n"
         "Options not given come from \\fIORVA_SOFT.ini\\fR (section \\fBComm\\fR, and "
         "\\fBPorts\\fR for\n"
         "device paths), found as the desktop program finds it; the command never writes that "
         "file.\n"
         "\\fB\\-h\\fR or \\fB\\-\\-help\\fR after any command prints that command's usage.\n"
         ".SH OPTIONS\n"
         "Given before the command.\n";
    // The global table, followed by help and version entries written by hand because they are not
    // in that table.
    for (const Opt& o : Globals()) ManOption(s, o);
    s << ".TP\n.B \\-h \", \" \\-\\-help\nPrint the usage and exit.\n"
         ".TP\n.B \\-\\-version\nPrint the version and exit.\n"
         ".SH COMMANDS\n";
    // Per row: a subsection titled with the path, its synopsis and help, then its positionals and
    // options in table order.
    for (const Cmd& c : Commands()) {
        s << ".SS \"" << Roff(c.path) << "\"\n";
        s << ".B orva-cli\n[\\fIOPTIONS\\fR] " << Roff(c.path + Synopsis(c)) << "\n.br\n"
          << Roff(c.help) << ".\n";
        for (const Pos& p : c.pos) {
            s << ".TP\n.I " << Roff(p.name) << "\n" << Roff(p.help) << ".\n";
        }
        for (const Opt& o : c.opts) ManOption(s, o);
    }
    s << ".SH EXIT STATUS\n"
         ".TP\n.B 0\nDone.\n"
         ".TP\n.B 1\nThe operation failed: the reason on standard error and, with "
         "\\fB\\-\\-json\\fR,\n"
         "\\fB{\"ok\":false,\"command\":\\fR...\\fB,\"error\":\\fR...\\fB}\\fR on standard "
         "output.\n"
         ".TP\n.B 2\nA usage error: one line saying what was wrong, then the usage.\n"
         ".TP\n.B 130\nInterrupted (Ctrl+C or SIGTERM); what the command changed on the drive "
         "was put back.\n"
         ".SH ENVIRONMENT\n"
         ".TP\n.B ORVA_HOME\nKeep every file (settings, database) below this folder.\n"
         ".TP\n.BR XDG_CONFIG_HOME \", \" XDG_DATA_HOME\n"
         "Otherwise the settings live in \\fI$XDG_CONFIG_HOME/orva\\-soft/\\fR and the "
         "configuration\n"
         "database in \\fI$XDG_DATA_HOME/orva\\-soft/Data/\\fR.\n"
         ".SH FILES\n"
         ".TP\n.I ~/.config/orva\\-soft/ORVA_SOFT.ini\n"
         "The link settings shared with \\fBorva\\-soft\\fR.\n"
         ".SH EXAMPLES\n"
         ".nf\n"
         "orva\\-vdrive \\-\\-family B \\-\\-link /tmp/drive &\n"
         "orva\\-cli \\-\\-port /tmp/drive identify\n"
         "orva\\-cli \\-\\-port COM1 \\-\\-json read\\-regs P0\\-00 4\n"
         "orva\\-cli params read \\-\\-out drive.par\n"
         ".fi\n"
         ".SH COPYRIGHT\n"
         "Copyright (C) 2026 the ORVA\\-Soft developers. License GPL\\-3.0\\-or\\-later: GNU GPL "
         "version 3\n"
         "or later <https://www.gnu.org/licenses/gpl.html> (on Debian:\n"
         "\\fI/usr/share/common\\-licenses/GPL\\-3\\fR). This is free software: you are free to "
         "change\n"
         "and redistribute it. There is NO WARRANTY, to the extent permitted by law.\n"
         ".SH SEE ALSO\n"
         ".BR orva-soft (1),\n"
         ".BR orva-vdrive (1)\n";
    return s.str();
}

}  // namespace orva::cli
