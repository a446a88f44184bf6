// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli gain compute (the gain tuning window's off-line computation), gain read / write
// (upload, and download with the read-back check), gain autotune (an ORVA-B drive's on-line
// auto-tuning) and scope metrics (step metrics of a captured move).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliJson.h"
#include "cli/CliProgress.h"
#include "cli/CliRun.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/Interrupt.h"
#include "cli/SubArgs.h"
#include "link/Orva_com.h"
#include "scope/ScpFile.h"
#include "scope/ScpTiming.h"
#include "tools/GainCompute.h"
#include "tools/GainDrive.h"
#include "tools/GainFile.h"
#include "tools/GainTuning.h"
#include "tools/StepMetrics.h"

namespace orva::cli {

namespace {

// Looks the --machine text up exactly as given, so case matters: "a" or "b" gives nullopt, which
// callers turn into a usage error or a refused gains file.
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

std::string MachineName(int machine) {
    static const char* const names[] = {"A", "A+", "AB", "B"};
    return machine >= 0 && machine < 4 ? names[machine] : "?";
}

// The motor list's row named by --motor: its number or its text.
std::optional<int> MotorRow(const std::string& text) {
    // A number is tried before a name, so text that parses as an in-range row (e.g. "3" with at
    // least four rows) always picks that row even if some motor's name were the same text.
    const auto table = tools::MotorTable();
    if (const auto row = ParseInt(text, 0, static_cast<int>(table.size()) - 1)) return *row;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == text) return static_cast<int>(i);
    return std::nullopt;
}

// Fixed four decimals, e.g. 0.5 gives "0.5000"; the 64-byte buffer is large enough for any finite
// value in this format.
std::string Decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// `machine` and `motor` (the --motor text, ORVA-A only) name what the gains were computed for,
// so that `gain write` can refuse them for another drive.
void PrintResult(const tools::GainResult& g, int machine, const std::string& motor, bool json,
                 std::ostream& out) {
    // The order here is the order of the text lines and the JSON members.
    const std::pair<const char*, int> gains[] = {
        {"P2-00", g.p2_00},
        {"P2-02", g.p2_02},
        {"P2-04", g.p2_04},
        {"P2-06", g.p2_06},
        {"P2-25", g.p2_25},
        {"P2-26", g.p2_26},
    };
    if (json) {
        JsonObject j = JsonOk("gain compute");
        j.str("machine", MachineName(machine));
        if (!motor.empty()) j.str("motor", motor);
        for (const auto& [name, v] : gains) j.num(name, v);
        // raw() is used so a missing P1-37 becomes a JSON null instead of a string, and L and Rmax
        // keep their four-decimal text as numbers.
        j.raw("P1-37", g.p1_37 ? std::to_string(*g.p1_37) : "null")
            .raw("L", Decimal(g.load))
            .raw("Rmax", Decimal(g.rmax))
            .num("RmaxShown", g.rmaxShown());
        out << j.text() << "\n";
        return;
    }
    // The text form mirrors the JSON but writes "----" for a missing P1-37 and shows Rmax both as
    // computed and as displayed.
    for (const auto& [name, v] : gains) out << name << ": " << v << "\n";
    out << "P1-37: " << (g.p1_37 ? std::to_string(*g.p1_37) : "----") << "\n"
        << "L: " << Decimal(g.load) << "\n"
        << "Rmax: " << Decimal(g.rmax) << " (shown as " << g.rmaxShown() << ")\n";
}

using Usage = std::function<int(const std::string&)>;

int RunGainCompute(const GlobalOptions& options, const SubArgs& a, const Usage& usage,
                   std::ostream& out, std::ostream& err) {
    // at() would throw for an absent option, so opt() is only called for options already checked
    // with has().
    auto opt = [&](const char* n) { return a.options.at(n); };
    if (!a.positional.empty()) return usage("unexpected " + a.positional.front());
    for (const char* required : {"--machine", "--bw", "--j", "--rigidity"})
        if (!a.has(required)) return usage(std::string(required) + " is required");
    const auto machine = MachineIndex(opt("--machine"));
    if (!machine) return usage("--machine: A, A+, AB or B");
    const bool wantsMotor = *machine == tools::kGainOrvaA;
    // The inequality rejects both mistakes at once: an ORVA-A without --motor, and --motor given
    // for any other machine.
    if (wantsMotor != a.has("--motor"))
        return usage(wantsMotor ? "--motor is required for ORVA-A" : "--motor is for ORVA-A only");
    int motorRow = 0;
    if (wantsMotor) {
        const auto row = MotorRow(opt("--motor"));
        if (!row) return usage("--motor: 0..11 or a motor list text such as \"400 W (L)\"");
        motorRow = *row;
    }
    const bool json = options.json || a.has("--json");
    const std::string command = "gain compute";
    // The settings files are opened before the entries are checked or any link is made; failure
    // reports the error text already set.
    if (!OpenSettingsFiles()) return FailWithErrMsg(command, json, out, err);
    try {
        // The entries are checked before the drive is asked for anything.
        const tools::GainEntries entries =
            tools::CheckGainEntries(*machine, opt("--bw"), opt("--j"), opt("--rigidity"));
        // An ORVA-AB's constants come from the drive.
        std::optional<OnLineRun> online;
        if (*machine == tools::kGainOrvaAB) {
            // The link stays open while `online` lives, i.e. until the try block ends, so
            // MotorConstantsFor can read the drive's constants.
            online.emplace(options, err);
            if (!online->ok()) return FailWithErrMsg(command, json, out, err);
        }
        std::string error;
        const auto motor = tools::MotorConstantsFor(*machine, motorRow, error);
        // Any failure while getting the constants leaves `error` set, which is reported as is.
        if (!motor) return Fail(command, error, json, out, err);
        PrintResult(tools::ComputeGains(*machine, entries, *motor), *machine,
                    wantsMotor ? opt("--motor") : std::string(), json, out);
    } catch (const EntryError& e) {
        // Entry errors from the checks above end here as an ordinary command failure rather than
        // escaping as an exception.
        return Fail(command, e.what(), json, out, err);
    }
    return kExitOk;
}

// The gains of the "In Drive" column as `gain read` prints them (P1-37 only where the drive
// holds it).
void PrintDriveGains(const std::string& command, int machine, const tools::GainValues& v, bool json,
                     std::ostream& out) {
    using namespace tools;
    // P1-37 is not in this list because it is printed separately, and only for machines that hold
    // it.
    const GainSlot shown[] = {kSlotP2_00, kSlotP2_01, kSlotP2_02, kSlotP2_03,
                              kSlotP2_04, kSlotP2_05, kSlotP2_06, kSlotP2_23,
                              kSlotP2_24, kSlotP2_25, kSlotP2_26};
    const bool inertia = HasInertiaRatio(machine);
    // BW is not read from the drive; it is derived from the P2-04 value just uploaded.
    const int bw = BandwidthOfP2_04(v[kSlotP2_04]);
    if (json) {
        JsonObject o = JsonOk(command);
        o.str("machine", MachineName(machine));
        for (GainSlot g : shown) o.num(std::string(GainSlotName(g)), v[g]);
        // For a machine without the inertia ratio, P1-37 becomes a JSON null even though a value
        // sits in that slot.
        o.raw("P1-37", inertia ? std::to_string(v[kSlotP1_37]) : "null").num("BW", bw);
        out << o.text() << "\n";
        return;
    }
    out << "Machine: ORVA-" << MachineName(machine) << "\n";
    for (GainSlot g : shown) out << GainSlotName(g) << ": " << v[g] << "\n";
    out << "P1-37: " << (inertia ? std::to_string(v[kSlotP1_37]) : "----") << "\n"
        << "BW: " << bw << "\n";
}

int RunGainRead(const GlobalOptions& options, const SubArgs& a, const Usage& usage,
                std::ostream& out, std::ostream& err) {
    if (!a.positional.empty()) return usage("unexpected " + a.positional.front());
    const bool json = options.json || a.has("--json");
    const std::string command = "gain read";
    // Connecting happens only after the arguments are checked, so a usage error never touches the
    // port.
    OnLineRun online(options, err);
    if (!online.ok()) return FailWithErrMsg(command, json, out, err);
    std::string error;
    // The machine type printed comes from the upload, not from any option.
    const auto up = tools::UploadGains(error);
    if (!up) return Fail(command, error, json, out, err);
    PrintDriveGains(command, up->machine, up->values, json, out);
    return kExitOk;
}

int RunGainWrite(const GlobalOptions& options, const SubArgs& a, const Usage& usage,
                 std::ostream& out, std::ostream& err) {
    if (!a.positional.empty()) return usage("unexpected " + a.positional.front());
    const bool json = options.json || a.has("--json");
    const std::string command = "gain write";
    std::string text;
    if (a.has("--from")) {
        // The whole file is read at once; binary mode keeps the bytes as they are for the JSON
        // parser.
        std::ifstream f(a.get("--from"), std::ios::binary);
        if (!f) return Fail(command, "Cannot open " + a.get("--from"), json, out, err);
        text.assign(std::istreambuf_iterator<char>(f), {});
    } else {
        // Without --from the gains are read from standard input until it ends.
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    }
    std::string error, machine;
    const auto file = tools::ParseGainJson(text, error, &machine);
    if (!file) return Fail(command, "The gains file: " + error, json, out, err);
    // A file without a machine member is not checked against the drive; a file naming a machine
    // must name one of the four known ones.
    const std::optional<int> fileMachine = machine.empty() ? std::nullopt : MachineIndex(machine);
    // An unknown machine name fails here, before any connection is made.
    if (!machine.empty() && !fileMachine)
        return Fail(command, "The gains file: unknown machine type \"" + machine + "\"", json, out,
                    err);
    OnLineRun online(options, err);
    if (!online.ok()) return FailWithErrMsg(command, json, out, err);
    // The drive's values first: members the file leaves out (or null) are written back as
    // they are, so the read-back check covers every register of the download.
    const auto up = tools::UploadGains(error);
    if (!up) return Fail(command, error, json, out, err);
    // The type check needs the drive's own machine type, so it can only come after the upload;
    // nothing has been written yet when it fails.
    if (fileMachine && *fileMachine != up->machine) {
        return Fail(command,
                    "The gains file was computed for ORVA-" + machine +
                        ", the connected drive is ORVA-" + MachineName(up->machine) +
                        ": nothing was written. Compute the gains for this drive.",
                    json, out, err);
    }
    // Slots start empty; only members present and non-null in the file are filled, using the names
    // of the download order.
    std::array<std::optional<int>, tools::kGainSlots> given{};
    for (const tools::DownloadItem& item : tools::DownloadOrder()) {
        const auto it = file->find(std::string(item.name));
        if (it != file->end() && it->second) given[item.slot] = static_cast<int>(*it->second);
    }
    // The empty slots take the values just uploaded, so the download always carries a full set.
    const std::array<int, tools::kGainSlots> values = tools::GainsOverDrive(given, up->values);
    tools::DownloadQuestions ask;
    const bool switchMode = a.has("--switch-to-manual");
    // The drive's question whether to switch to manual mode is answered only by
    // --switch-to-manual; without it the answer is no.
    ask.switchToManual = [switchMode] { return switchMode; };
    const tools::DownloadReport r = tools::DownloadGains(up->machine, values, ask);
    // Any outcome other than Done, including a failed read-back, is reported with the report's
    // error text.
    if (r.outcome != tools::DownloadOutcome::Done) return Fail(command, r.error, json, out, err);
    // What is printed is the values the download report returns, not the values that were sent.
    PrintDriveGains(command, up->machine, r.values, json, out);
    return kExitOk;
}

int RunGainAutotune(const GlobalOptions& options, const SubArgs& a, const Usage& usage,
                    std::ostream& out, std::ostream& err) {
    if (!a.positional.empty()) return usage("unexpected " + a.positional.front());
    // The three run parameters are passed on as text; their checking is left to the tuning start.
    for (const char* required : {"--turns", "--freq", "--time"})
        if (!a.has(required)) return usage(std::string(required) + " is required");
    tools::TuningRequest req;
    req.turns = a.get("--turns");
    req.freq = a.get("--freq");
    req.time = a.get("--time");
    // Either both options or neither; one alone is a usage error.
    if (a.has("--bw-index") != a.has("--mode"))
        return usage("--bw-index and --mode go together (the bandwidth of P2-31 needs a mode)");
    if (a.has("--bw-index")) {
        // The upper bound comes from kTuningBandwidths, which the usage text gives as 0..15.
        const auto index = ParseInt(a.get("--bw-index"), 0, tools::kTuningBandwidths - 1);
        if (!index) return usage("--bw-index: 0..15");
        const std::string mode = a.get("--mode");
        if (mode != "X1" && mode != "X2") return usage("--mode: X1 or X2");
        req.assignBandwidth = true;
        req.bwIndex = *index;
        // X1 is sent as 1 and X2 as 2.
        req.mode = mode == "X1" ? 1 : 2;
    }
    const bool json = options.json || a.has("--json");
    const std::string command = "gain autotune";
    // Progress goes beside the JSON result, not into it.
    std::ostream& progress = json ? err : out;
    OnLineRun online(options, err);
    // The link is opened only after every argument check has passed.
    if (!online.ok()) return FailWithErrMsg(command, json, out, err);
    std::string error;
    tools::CAutoTuning tuning;
    const auto fail = [&](const std::string& why) { return Fail(command, why, json, out, err); };
    // The tuning page is read before the tuning starts; a failed read ends the command before the
    // motor moves.
    if (!tools::ReadTuningPage(error)) return fail(error);
    if (!tuning.start(req, {}, error)) return fail(error);
    // timeOutMs() is in milliseconds, so e.g. 30000 is printed as 30 s.
    progress << "Tuning: the motor runs for up to " << tuning.timeOutMs() / 1000.0 << " s\n"
             << std::flush;
    SignalScope signals;
    Progress bar(err);
    tools::CAutoTuning::Outcome outcome = tools::CAutoTuning::Outcome::Running;
    while (outcome == tools::CAutoTuning::Outcome::Running) {
        // The bar is drawn on the error stream whatever the output mode.
        bar.update(tuning.progress(), tuning.progressMax());
        std::this_thread::sleep_for(std::chrono::milliseconds(tools::kTuningTickMs));
        // The interrupt is checked before the next tick, so a Ctrl-C stops the drive's tuning
        // before the command returns.
        if (Interrupted()) {
            tuning.stop();
            return fail("Interrupted: the tuning was stopped");
        }
        outcome = tuning.tick(error);
        // A percent line is printed each time progress lands on a multiple of 4, e.g. 8 of 32
        // prints "25 %"; integer division rounds down. The bar is cleared first so the line does
        // not run into it.
        if (outcome == tools::CAutoTuning::Outcome::Running && tuning.progress() % 4 == 0) {
            bar.clear();
            progress << "Tuning: " << 100 * tuning.progress() / tuning.progressMax() << " %\n"
                     << std::flush;
        }
    }
    // The bar is cleared whatever the outcome, before any result or error is written.
    bar.clear();
    if (outcome == tools::CAutoTuning::Outcome::PortError) return fail(error);
    if (outcome == tools::CAutoTuning::Outcome::TimeOut)
        return fail(MsgText(tools::kGainSection, 8, "Auto Tuning Time-out Error !"));
    // Any outcome other than PortError or TimeOut is taken as complete.
    progress << MsgText(tools::kGainSection, 9, "Auto Tuning Complete !") << "\n";
    // The drive is read back after tuning so the printed gains are those the tuning left in it.
    const auto up = tools::UploadGains(error);
    if (!up) return fail(error);
    PrintDriveGains(command, up->machine, up->values, json, out);
    return kExitOk;
}

// A number or "-" (text) / null (JSON) for what could not be measured.
std::string Measured(const std::optional<double>& v, bool json) {
    // Unmeasured values print as "-" in text and as a JSON null.
    return v ? Decimal(*v) : json ? "null" : "-";
}

int RunScopeMetrics(const GlobalOptions& options, const SubArgs& a, const Usage& usage,
                    std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1 || !a.has("--channel")) return usage("FILE.scp --channel N");
    // Channels are numbered 1..3 as in the file, not from zero.
    const auto channel = ParseInt(a.options.at("--channel"), 1, 3);
    if (!channel) return usage("--channel 1, 2 or 3");
    std::optional<double> target;
    if (a.has("--target")) {
        const std::string& t = a.options.at("--target");
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        // The whole text must be a finite number: "1.5x", an empty text, "inf" or "nan" are all
        // rejected.
        if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v))
            return usage("--target: a number in the channel's units");
        target = v;
    }
    const bool json = options.json || a.has("--json");
    const std::string command = "scope metrics";
    ScpFileData d;
    if (!LoadScpFile(a.positional[0], d)) return Fail(command, ErrMsg.get(), json, out, err);
    const ScpChannel* c = nullptr;
    // If the file holds the same channel number twice, the last one is used.
    for (const ScpChannel& x : d.channels)
        if (x.nCh == *channel) c = &x;
    // A missing channel and a channel with no samples get the same message.
    if (!c || c->samples.empty())
        return Fail(command, "The file holds no samples of channel " + std::to_string(*channel),
                    json, out, err);
    const int total = static_cast<int>(c->samples.size());
    int from = 0, to = total;
    if (a.has("--from") || a.has("--to")) {
        // Each bound defaults to the whole capture, so --from alone runs to the last sample.
        // Example with 1000 samples: --from 200 --to 200 is rejected because J must exceed I; --to
        // 1000 is allowed as the end is exclusive.
        const auto f = a.has("--from") ? ParseInt(a.options.at("--from"), 0, total - 1) : 0;
        const auto t = a.has("--to") ? ParseInt(a.options.at("--to"), 1, total) : total;
        if (!f || !t || *t <= *f)
            return usage("--from I --to J with 0 <= I < J <= " + std::to_string(total));
        from = *f;
        to = *t;
    }
    const double sampleMs = ScpSampleTimeMs(d, *c, from, to);
    // Written as !(x > 0) so that NaN is rejected along with zero and negative times.
    if (!(sampleMs > 0)) return Fail(command, "The file's sample time is unknown", json, out, err);
    // The values in the channel's units.
    std::vector<double> values;
    for (int i = from; i < to; ++i)
        values.push_back(c->samples[static_cast<size_t>(i)] * c->dScale);
    const auto m = tools::ComputeStepMetrics(values, sampleMs, target);
    // No result means the span held no step to measure; the message names the span as inclusive
    // indexes, e.g. 0..999.
    if (!m)
        return Fail(command,
                    "No step to measure in samples " + std::to_string(from) + ".." +
                        std::to_string(to - 1) + " of channel " + std::to_string(*channel) +
                        ": mark a span that starts at the step and holds its end",
                    json, out, err);
    // Each value is already text, so the JSON side can add it unquoted with raw().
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
        JsonObject j = JsonOk("scope metrics");
        j.num("channel", *channel);
        // JSON always carries steadyStateError, even without --target.
        for (const auto& [name, v] : fields) j.raw(name, v);
        out << j.text() << "\n";
    } else {
        for (const auto& [name, v] : fields)
            if (target || std::string_view(name) != "steadyStateError")
                out << name << ": " << v << "\n";
    }
    return kExitOk;
}

}  // namespace

int RunTuningCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err) {
    // Every command's usage errors go through UsageError with this invocation's details and the
    // error stream.
    const Usage usage = [&](const std::string& why) { return UsageError(inv, why, err); };
    // Built once, on the first call; the keys are the two-word command names as inv.name() gives
    // them.
    static const std::map<std::string, int (*)(const GlobalOptions&, const SubArgs&, const Usage&,
                                               std::ostream&, std::ostream&)>
        commands = {
            {"gain compute",  RunGainCompute },
            {"gain read",     RunGainRead    },
            {"gain write",    RunGainWrite   },
            {"gain autotune", RunGainAutotune},
            {"scope metrics", RunScopeMetrics},
    };
    const auto c = commands.find(inv.name());
    if (c == commands.end()) return usage("no such command");
    // The handler gets the global options and the command's own arguments separately.
    return c->second(inv.options, inv.args, usage, out, err);
}

}  // namespace orva::cli
