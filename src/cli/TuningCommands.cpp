// orva-cli gain compute (the gain tuning window's off-line computation) and scope metrics
// (step metrics of a captured move).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "cli/SubArgs.h"
#include "link/Orva_com.h"
#include "scope/ScpFile.h"
#include "scope/ScpTiming.h"
#include "tools/GainCompute.h"
#include "tools/GainDrive.h"
#include "tools/StepMetrics.h"

namespace orva::cli {

namespace {

const char* const kTuningUsage =
    "usage: orva-cli [options] gain compute --machine A|A+|AB|B [--motor ROW] --bw HZ --j RATIO\n"
    "                 --rigidity R [--json]\n"
    "       (--motor: ORVA-A only, 0..11 or the list's text such as \"400 W (L)\"; ORVA-AB\n"
    "        reads its motor constants from the connected drive)\n"
    "       orva-cli [options] scope metrics FILE.scp --channel N [--from I --to J]\n"
    "                 [--target VALUE] [--json]\n";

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

std::optional<tools::MotorConstants> MotorRow(const std::string& text) {
    const auto table = tools::MotorTable();
    if (const auto row = ParseInt(text, 0, static_cast<int>(table.size()) - 1))
        return table[static_cast<size_t>(*row)].k;
    for (const auto& m : table)
        if (m.name == text) return m.k;
    return std::nullopt;
}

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

int Failed(const std::string& command, const std::string& msg, bool json, std::ostream& out,
           std::ostream& err) {
    err << msg << "\n";
    if (json)
        out << "{\"ok\":false,\"command\":" << JsonQuote(command) << ",\"error\":" << JsonQuote(msg)
            << "}\n";
    return kExitFailed;
}

using Usage = std::function<int(const std::string&)>;

int RunGainCompute(const GlobalOptions& options, const SubArgs& a, const Usage& usage,
                   std::ostream& out, std::ostream& err) {
    auto opt = [&](const char* n) { return a.options.at(n); };
    if (!a.positional.empty()) return usage("unexpected " + a.positional.front());
    for (const char* required : {"--machine", "--bw", "--j", "--rigidity"})
        if (!a.has(required)) return usage(std::string(required) + " is required");
    const auto machine = MachineIndex(opt("--machine"));
    if (!machine) return usage("--machine: A, A+, AB or B");
    const bool wantsMotor = *machine == tools::kGainOrvaA;
    if (wantsMotor != a.has("--motor"))
        return usage(wantsMotor ? "--motor is required for ORVA-A" : "--motor is for ORVA-A only");
    tools::MotorConstants motor;
    if (wantsMotor) {
        const auto row = MotorRow(opt("--motor"));
        if (!row) return usage("--motor: 0..11 or a motor list text such as \"400 W (L)\"");
        motor = *row;
    }
    const bool json = options.json || a.has("--json");
    const std::string command = "gain compute";
    if (!OpenSettingsFiles()) return Failed(command, ErrMsg.get(), json, out, err);
    try {
        // The entries are checked before the drive is asked for anything.
        const tools::GainEntries entries =
            tools::CheckGainEntries(*machine, opt("--bw"), opt("--j"), opt("--rigidity"));
        if (*machine == tools::kGainOrvaAB) {
            LoadStartupSettings();
            ApplyOptions(options);
            OnLine = true;
            std::string error;
            const auto fromDrive = tools::ReadDriveMotorConstants(error);
            gComm.ClosePort();
            if (!fromDrive) return Failed(command, error, json, out, err);
            motor = *fromDrive;
        }
        PrintResult(tools::ComputeGains(*machine, entries, motor), json, out);
    } catch (const EntryError& e) {
        return Failed(command, e.what(), json, out, err);
    }
    return kExitOk;
}

// A number or "-" (text) / null (JSON) for what could not be measured.
std::string Measured(const std::optional<double>& v, bool json) {
    return v ? Decimal(*v) : json ? "null" : "-";
}

int RunScopeMetrics(const GlobalOptions& options, const SubArgs& a, const Usage& usage,
                    std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1 || !a.has("--channel")) return usage("FILE.scp --channel N");
    const auto channel = ParseInt(a.options.at("--channel"), 1, 3);
    if (!channel) return usage("--channel 1, 2 or 3");
    std::optional<double> target;
    if (a.has("--target")) {
        const std::string& t = a.options.at("--target");
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v))
            return usage("--target: a number in the channel's units");
        target = v;
    }
    const bool json = options.json || a.has("--json");
    const std::string command = "scope metrics";
    ScpFileData d;
    if (!LoadScpFile(a.positional[0], d)) return Failed(command, ErrMsg.get(), json, out, err);
    const ScpChannel* c = nullptr;
    for (const ScpChannel& x : d.channels)
        if (x.nCh == *channel) c = &x;
    if (!c || c->samples.empty())
        return Failed(command, "The file holds no samples of channel " + std::to_string(*channel),
                      json, out, err);
    const int total = static_cast<int>(c->samples.size());
    int from = 0, to = total;
    if (a.has("--from") || a.has("--to")) {
        const auto f = a.has("--from") ? ParseInt(a.options.at("--from"), 0, total - 1) : 0;
        const auto t = a.has("--to") ? ParseInt(a.options.at("--to"), 1, total) : total;
        if (!f || !t || *t <= *f)
            return usage("--from I --to J with 0 <= I < J <= " + std::to_string(total));
        from = *f;
        to = *t;
    }
    const double sampleMs = ScpSampleTimeMs(d, *c, from, to);
    if (!(sampleMs > 0))
        return Failed(command, "The file's sample time is unknown", json, out, err);
    // The values in the channel's units.
    std::vector<double> values;
    for (int i = from; i < to; ++i)
        values.push_back(c->samples[static_cast<size_t>(i)] * c->dScale);
    const auto m = tools::ComputeStepMetrics(values, sampleMs, target);
    if (!m)
        return Failed(command,
                      "No step to measure in samples " + std::to_string(from) + ".." +
                          std::to_string(to - 1) + " of channel " + std::to_string(*channel) +
                          ": mark a span that starts at the step and holds its end",
                      json, out, err);
    const std::pair<const char*, std::string> fields[] = {
        {"from", std::to_string(from)},
        {"to", std::to_string(to)},
        {"sampleMs", Decimal(sampleMs)},
        {"initial", Decimal(m->initial)},
        {"final", Decimal(m->final)},
        {"riseMs", Measured(m->riseTime, json)},
        {"overshootPercent", Decimal(m->overshootPercent)},
        {"settlingMs", Measured(m->settlingTime, json)},
        {"steadyStateError", Measured(m->steadyStateError, json)},
    };
    if (json) {
        out << "{\"ok\":true,\"command\":\"scope metrics\",\"channel\":" << *channel;
        for (const auto& [name, v] : fields) out << ",\"" << name << "\":" << v;
        out << "}\n";
    } else {
        for (const auto& [name, v] : fields)
            if (target || std::string_view(name) != "steadyStateError")
                out << name << ": " << v << "\n";
    }
    return kExitOk;
}

}  // namespace

bool IsTuningCommandLine(const std::vector<std::string>& args) {
    const Split s = SplitArgs(args);
    return s.command == "gain" ||
           (s.command == "scope" && !s.rest.empty() && s.rest.front() == "metrics");
}

int RunTuningCommandLine(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    Split s = SplitArgs(args);
    const std::string sub = s.rest.empty() ? std::string() : s.rest.front();
    if (!s.rest.empty()) s.rest.erase(s.rest.begin());
    const std::string name = s.command + " " + sub;
    const Usage usage = [&](const std::string& why) {
        err << "orva-cli: " << name << ": " << why << "\n" << kTuningUsage;
        return kExitUsage;
    };
    std::string error;
    const auto options = ParseGlobals(s, error);
    if (!options) return usage(error);
    const bool gain = s.command == "gain";
    if (gain && sub != "compute") return usage("the gain command is compute");
    SubArgs a;
    const std::set<std::string> valued =
        gain ? std::set<std::string>{"--machine", "--motor", "--bw", "--j", "--rigidity"}
             : std::set<std::string>{"--channel", "--from", "--to", "--target"};
    if (!ParseSub(s.rest, valued, {"--json"}, a, error)) return usage(error);
    return gain ? RunGainCompute(*options, a, usage, out, err)
                : RunScopeMetrics(*options, a, usage, out, err);
}

}  // namespace orva::cli
