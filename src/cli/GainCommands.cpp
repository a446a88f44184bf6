// orva-cli gain compute: the gain tuning window's off-line computation.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "link/Orva_com.h"
#include "tools/GainCompute.h"
#include "tools/GainDrive.h"

namespace orva::cli {

namespace {

// Runs gain compute, which is parsed apart from the common command line. Split separates the
// leading global options, the command word and the rest. RunGainCommandLine has the common parser
// check the globals and reads its own options after compute. It then checks the entries and takes
// the motor constants from the built-in table for ORVA-A or from the connected drive for ORVA-AB.
// Last, it prints the computed gains as text or JSON, and every usage error is followed by the
// usage text.
const char* const kGainUsage =
    "usage: orva-cli [options] gain compute --machine A|A+|AB|B [--motor ROW] --bw HZ --j RATIO\n"
    "                 --rigidity R [--json]\n"
    "       (--motor: ORVA-A only, 0..11 or the list's text such as \"400 W (L)\"; ORVA-AB\n"
    "        reads its motor constants from the connected drive)\n";

// Global options (checked by the common parser), the command word and what follows it.
struct GainLine {
    std::vector<std::string> globals;
    std::string command;
    std::vector<std::string> rest;
};

// Leading words that start with "--" are globals, and those listed in valued also take the next
// word. --port X --json gain compute --bw 100 gives the globals --port X --json, the command gain
// and the rest compute --bw 100.
GainLine Split(const std::vector<std::string>& args) {
    static const std::vector<std::string> valued = {"--port", "--baud-index", "--protocol-index",
                                                    "--station", "--retries"};
    GainLine line;
    size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        line.globals.push_back(args[i]);
        const bool takesValue = std::find(valued.begin(), valued.end(), args[i]) != valued.end();
        if (takesValue && i + 1 < args.size()) line.globals.push_back(args[++i]);
    }
    if (i < args.size()) line.command = args[i++];
    line.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return line;
}

std::optional<int> MachineIndex(const std::string& name) {
    static const std::map<std::string, int> names = {
        {"A",  tools::kGainOrvaA    },
        {"A+", tools::kGainOrvaAPlus},
        {"AB", tools::kGainOrvaAB   },
        {"B",  tools::kGainOrvaB    }
    };
    const auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// A number within the table's index range picks that row; any other text must match a row name
// exactly, so "3" picks row 3 and "400 W (L)" picks the row with that name.
std::optional<tools::MotorConstants> MotorRow(const std::string& text) {
    const auto table = tools::MotorTable();
    if (const auto row = ParseInt(text, 0, static_cast<int>(table.size()) - 1))
        return table[static_cast<size_t>(*row)].k;
    for (const auto& m : table)
        if (m.name == text) return m.k;
    return std::nullopt;
}

// Four decimals: 1.5 gives "1.5000".
std::string Decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

void PrintResult(const tools::GainResult& g, bool json, std::ostream& out) {
    const std::pair<const char*, int> gains[] = {
        {"P2-00", g.p2_00},
        {"P2-02", g.p2_02},
        {"P2-04", g.p2_04},
        {"P2-06", g.p2_06},
        {"P2-25", g.p2_25},
        {"P2-26", g.p2_26},
    };
    if (json) {
        out << "{\"ok\":true,\"command\":\"gain compute\"";
        for (const auto& [name, v] : gains) out << ",\"" << name << "\":" << v;
        // P1-37 may have no value: JSON then gets null and the text form gets "----".
        out << ",\"P1-37\":" << (g.p1_37 ? std::to_string(*g.p1_37) : "null")
            << ",\"L\":" << Decimal(g.load) << ",\"Rmax\":" << Decimal(g.rmax)
            << ",\"RmaxShown\":" << g.rmaxShown() << "}\n";
        return;
    }
    for (const auto& [name, v] : gains) out << name << ": " << v << "\n";
    out << "P1-37: " << (g.p1_37 ? std::to_string(*g.p1_37) : "----") << "\n"
        << "L: " << Decimal(g.load) << "\n"
        << "Rmax: " << Decimal(g.rmax) << " (shown as " << g.rmaxShown() << ")\n";
}

// The message always goes to err; with --json a failure object goes to out as well.
int Failed(const std::string& msg, bool json, std::ostream& out, std::ostream& err) {
    err << msg << "\n";
    if (json)
        out << "{\"ok\":false,\"command\":\"gain compute\",\"error\":" << JsonQuote(msg) << "}\n";
    return kExitFailed;
}

}  // namespace

bool IsGainCommandLine(const std::vector<std::string>& args) {
    return Split(args).command == "gain";
}

int RunGainCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const GainLine line = Split(args);
    std::vector<std::string> globals = line.globals;
    globals.push_back("identify");
    std::string error;
    // The common parser checks the globals with identify as the command word, so they follow the
    // same rules as in other commands; after this only parsed->options is used.
    const auto parsed = ParseCommandLine(globals, &error);
    auto usage = [&](const std::string& why) {
        err << "orva-cli: gain: " << why << "\n" << kGainUsage;
        return kExitUsage;
    };
    if (!parsed) return usage(error);
    if (line.rest.empty() || line.rest.front() != "compute") return usage("compute");

    std::map<std::string, std::string> opts;
    // --json counts whether it comes before gain or after compute.
    bool json = parsed->options.json;
    static const std::vector<std::string> valued = {"--machine", "--motor", "--bw", "--j",
                                                    "--rigidity"};
    for (size_t i = 1; i < line.rest.size(); ++i) {
        const std::string& a = line.rest[i];
        if (a == "--json") {
            json = true;
        } else if (std::find(valued.begin(), valued.end(), a) == valued.end()) {
            return usage("unknown argument " + a);
        } else if (i + 1 >= line.rest.size()) {
            return usage(a + " needs a value");
        } else {
            // A repeated option keeps its last value.
            opts[a] = line.rest[++i];
        }
    }
    for (const char* required : {"--machine", "--bw", "--j", "--rigidity"})
        if (!opts.count(required)) return usage(std::string(required) + " is required");
    const auto machine = MachineIndex(opts["--machine"]);
    if (!machine) return usage("--machine: A, A+, AB or B");
    // --motor is required for ORVA-A and refused for every other machine.
    const bool wantsMotor = *machine == tools::kGainOrvaA;
    if (wantsMotor != (opts.count("--motor") > 0))
        return usage(wantsMotor ? "--motor is required for ORVA-A" : "--motor is for ORVA-A only");

    if (!OpenSettingsFiles()) return Failed(ErrMsg.get(), json, out, err);
    tools::MotorConstants motor;
    if (wantsMotor) {
        const auto row = MotorRow(opts["--motor"]);
        if (!row) return usage("--motor: 0..11 or a motor list text such as \"400 W (L)\"");
        motor = *row;
    }
    try {
        // The entries are checked before the drive is asked for anything.
        const tools::GainEntries entries =
            tools::CheckGainEntries(*machine, opts["--bw"], opts["--j"], opts["--rigidity"]);
        // Only ORVA-AB goes on line: the startup settings and this line's options set up the link.
        // The port is closed before the read result is checked, so it is closed when the read
        // fails too.
        if (*machine == tools::kGainOrvaAB) {
            LoadStartupSettings();
            ApplyOptions(parsed->options);
            OnLine = true;
            const auto fromDrive = tools::ReadDriveMotorConstants(error);
            gComm.ClosePort();
            if (!fromDrive) return Failed(error, json, out, err);
            motor = *fromDrive;
        }
        PrintResult(tools::ComputeGains(*machine, entries, motor), json, out);
    } catch (const EntryError& e) {
        return Failed(e.what(), json, out, err);
    }
    return kExitOk;
}

}  // namespace orva::cli
