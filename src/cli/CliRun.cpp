// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <ostream>
#include <thread>
#include <variant>

#include "base/Licence.h"
#include "base/MessageTarget.h"
#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliJson.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/ParamsCommands.h"
#include "link/DriveNames.h"
#include "link/DriveOwner.h"
#include "link/Identify.h"
#include "link/ModbusFrames.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/Thdbackground.h"

namespace orva::cli {

namespace {

// What a command found, printed as text lines or as one JSON object.
struct Result {
    using Value = std::variant<int64_t, std::string, std::vector<int64_t>>;
    // One named value of a command's result; `name` is both the JSON key and the label of the text
    // line, and `value` decides which of the three printed forms is used.
    struct Field {
        std::string name;
        Value value;
        // Fields marked false still go into the JSON object, because PrintJson ignores this flag;
        // only PrintText skips them.
        bool human;  // shown in the text output ("name: value", or bare lines for a list)
    };
    // Kept in the order `add` was called, which is the order both printers emit them.
    std::vector<Field> fields;
    // `human` defaults to true. The register commands pass false for the echoed address and count,
    // so the text output holds only the values read or nothing at all.
    void add(std::string name, Value v, bool human = true) {
        fields.push_back({std::move(name), std::move(v), human});
    }
};

// A list prints one bare value per line with no name, which is how read-regs shows one signed
// value per line. Numbers and strings print as "name: value", for example "nDev0: 3".
void PrintText(const Result& r, std::ostream& out) {
    for (const auto& f : r.fields) {
        if (!f.human) continue;
        // The list form is tested first; anything that is neither a list nor an int64_t must be
        // the string alternative, so std::get cannot throw here.
        if (const auto* list = std::get_if<std::vector<int64_t>>(&f.value)) {
            for (int64_t v : *list) out << v << "\n";
        } else if (const auto* i = std::get_if<int64_t>(&f.value)) {
            out << f.name << ": " << *i << "\n";
        } else {
            out << f.name << ": " << std::get<std::string>(f.value) << "\n";
        }
    }
}

// Starts from JsonOk, so the object always opens with "ok":true and "command" before the fields.
// Every field is included in add order, whatever its `human` flag.
void PrintJson(const Result& r, const std::string& command, std::ostream& out) {
    JsonObject j = JsonOk(command);
    for (const auto& f : r.fields) {
        if (const auto* list = std::get_if<std::vector<int64_t>>(&f.value)) {
            // Each number becomes its decimal text and the array is inserted raw, so the JSON
            // holds numbers such as [12,-1] rather than quoted strings.
            std::vector<std::string> items;
            for (int64_t v : *list) items.push_back(std::to_string(v));
            j.raw(f.name, JsonArray(items));
        } else if (const auto* i = std::get_if<int64_t>(&f.value)) {
            j.num(f.name, *i);
        } else {
            j.str(f.name, std::get<std::string>(f.value));
        }
    }
    // Exactly one object per line on `out`, which is the shape a script reading --json output
    // expects.
    out << j.text() << "\n";
}

// Each 16-bit word is reinterpreted as two's complement, so 0xFFFF gives -1 and 0x8000 gives
// -32768, while 0x7FFF stays 32767.
std::vector<int64_t> Signed(const uint16_t* words, int n) {
    std::vector<int64_t> v;
    // A negative `n` reserves nothing and the loop does not run, so the result is empty rather
    // than a huge reservation from a negative size.
    v.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(words[i]));
    return v;
}

// --- Commands. Each runs while the port is held and returns false with ErrMsg set. ---

struct Context {
    // The global options of this run; RunAutoDetect reads --station and --trace from them.
    const GlobalOptions& options;
    std::ostream& err;
    // The same mutex the frame trace hook locks, so a command's own lines on `err` never
    // interleave with TX/RX lines written from another thread.
    std::mutex& errMutex;
};

// Reads `c.count` consecutive registers from `c.address` at station ComStat into a buffer of
// exactly that size. On success the values are widened to int64_t for the result.
bool RunReadRegs(const Command& c, Context&, Result& r) {
    // A count above what the link carries is refused by the link itself, before sending.
    std::vector<int16_t> values(static_cast<size_t>(c.count));
    // On failure the result stays empty and ErrMsg carries the reason to FailWithErrMsg.
    if (!gComm.ReadRegs(ComStat, c.address, values.data(), c.count)) return false;
    // The address is echoed only in JSON, so the text output is just the values, one per line.
    r.add("address", int64_t{c.address}, false);
    r.add("values", std::vector<int64_t>(values.begin(), values.end()));
    return true;
}

// Writes only the first parsed value. `.at(0)` throws std::out_of_range rather than reading an
// empty list.
bool RunWriteReg(const Command& c, Context&, Result& r) {
    if (!gComm.WriteReg(ComStat, c.address, c.values.at(0))) return false;
    r.add("address", int64_t{c.address}, false);
    return true;
}

// Writes all parsed values in one frame starting at `c.address`. The count echoed in JSON is the
// number of values given.
bool RunWriteRegs(const Command& c, Context&, Result& r) {
    if (!gComm.WriteRegs(ComStat, c.address, c.values.data(), static_cast<int>(c.values.size())))
        return false;
    r.add("address", int64_t{c.address}, false);
    r.add("count", static_cast<int64_t>(c.values.size()), false);
    return true;
}

// Always reads the fixed kParaConfWords words. The buffer is zero-initialised, and the words are
// printed as signed values like read-regs.
bool RunReadConf(const Command& c, Context&, Result& r) {
    uint16_t words[CORVA_COMM::kParaConfWords] = {};
    if (!gComm.ReadParaConf(ComStat, c.address, words, CORVA_COMM::kParaConfWords)) return false;
    r.add("address", int64_t{c.address}, false);
    r.add("values", Signed(words, CORVA_COMM::kParaConfWords));
    return true;
}

// Identifies the drive on the port as currently configured (kIdentifyPortAsIs). Every field,
// including the servo type name derived from `inf`, is shown in both outputs.
bool RunIdentify(const Command&, Context&, Result& r) {
    DEV_INF inf;
    if (!IdentifyDriveInf(kIdentifyPortAsIs, inf)) return false;
    r.add("nDev0", int64_t{inf.nDev0});
    r.add("nDev1", int64_t{inf.nDev1});
    r.add("nDev2", int64_t{inf.nDev2});
    r.add("nVer", int64_t{inf.nVer});
    r.add("servoType", ServoTypeName(inf));
    return true;
}

// Runs the same background auto-detection as the settings window and consumes its posted messages
// until a found, failed or timeout outcome.
bool RunAutoDetect(const Command&, Context& ctx, Result& r) {
    // The same path as the settings window: the background thread searches and posts.
    MessageQueue queue;
    TAppBackgroundThread thread;
    DetectTarget target;
    target.target = queue.target();
    // An explicit station is probed as such, like "Assign Sataion" in the settings window.
    target.assignedStation = AssignedStation || ctx.options.station.has_value();
    if (!thread.StartAutoDetect(target)) {
        ErrMsg = "Auto detection could not be started";
        return false;
    }
    // Messages whose wParam matches none of the three cases below are ignored and the wait starts
    // again.
    for (;;) {
        // A full search at the slowest rates takes well under a minute.
        auto msg = queue.take(std::chrono::minutes(5));
        // On that timeout the search is asked to stop and waited for, up to one minute, before the
        // thread and queue objects go out of scope. ErrMsg is then set.
        if (!msg) {
            TAppBackgroundThread::RequestStop();
            thread.waitSuspended(std::chrono::minutes(1));
            ErrMsg = "Auto detection did not finish";
            return false;
        }
        // lParam carries the baud index in bits 8 to 15 and the protocol index in bits 0 to 7. For
        // example, 0x0306 prints "probe baud-index 3 protocol-index 6". These lines appear only
        // with --trace, written under the shared mutex.
        if (msg->wParam == kDetectProbing) {
            if (ctx.options.trace) {
                std::lock_guard lock(ctx.errMutex);
                ctx.err << "probe baud-index " << ((msg->lParam >> 8) & 0xFF) << " protocol-index "
                        << (msg->lParam & 0xFF) << "\n";
            }
            continue;
        }
        // The result is read back from the link globals ComStat, ComBaud and ComPtrtl, which hold
        // the detected settings once kDetectFound arrives.
        if (msg->wParam == kDetectFound) {
            r.add("station", int64_t{ComStat});
            r.add("baudIndex", int64_t{ComBaud});
            r.add("protocolIndex", int64_t{ComPtrtl});
            return true;
        }
        // Returns false without setting ErrMsg here.
        if (msg->wParam == kDetectFailed) return false;
    }
}

using Handler = bool (*)(const Command&, Context&, Result&);
// One row of the dispatch from a parsed register command's id to the function that runs it.
struct HandlerEntry {
    CommandId id;
    Handler run;
};
// Searched linearly inside RunRegisterCommand. An id with no row here leaves `ok` true and prints
// an empty result.
constexpr HandlerEntry kHandlers[] = {
    {CommandId::ReadRegs,   RunReadRegs  },
    {CommandId::WriteReg,   RunWriteReg  },
    {CommandId::WriteRegs,  RunWriteRegs },
    {CommandId::ReadConf,   RunReadConf  },
    {CommandId::Identify,   RunIdentify  },
    {CommandId::AutoDetect, RunAutoDetect},
};

}  // namespace

// Wall-clock local time with milliseconds, for example "14:03:07.042". The milliseconds are the
// epoch milliseconds modulo 1000.
std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    // localtime_r fills the caller's `tm`, so concurrent trace writes on different threads do not
    // share a static buffer.
    localtime_r(&t, &tm);
    // "HH:MM:SS.mmm" is 12 characters plus the terminating NUL, well inside 32.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

// Only options that were given override the settings already loaded; everything else keeps its
// value from the settings file.
void ApplyOptions(const GlobalOptions& o) {
    if (o.port) {
        // A numeric --port replaces the COM index. A device path or endpoint instead leaves
        // ComPort as loaded and attaches the path to that index.
        if (o.port->index) {
            ComPort = *o.port->index;
        } else {
            // A device path is mapped (in memory only) to the COM index in force, so the link
            // opens it like any configured port.
            SetComDevicePath(ComPort, o.port->path);
        }
    }
    if (o.baudIndex) ComBaud = *o.baudIndex;
    if (o.protocolIndex) ComPtrtl = *o.protocolIndex;
    if (o.station) ComStat = *o.station;
    // The value is cast to uint32_t; the documented range of --retries is 1..100.
    if (o.retries) gComm.SetRetryCount(static_cast<uint32_t>(*o.retries));
    if (o.netLatencyMs) SetNetLatencyMs(*o.netLatencyMs);
}

// Installs a hook that captures `err` and `errMutex` by reference, so both must outlive it.
// OnLineRun clears the hook in its destructor before its mutex is destroyed.
void TraceFrames(std::ostream& err, std::mutex& errMutex) {
    gComm.SetTraceHook([&err, &errMutex](const FrameTrace& f) {
        // The frame is formatted before the lock is taken, so the lock covers only the write.
        const std::string text =
            modbus::FrameText(f.rtu ? modbus::Framing::Rtu : modbus::Framing::Ascii, f.bytes);
        std::lock_guard lock(errMutex);
        err << TimeStamp() << (f.direction == FrameDirection::Sent ? " TX " : " RX ") << text
            << "\n";
    });
}

std::string JsonQuote(std::string_view s) {
    std::string q = "\"";
    for (char ch : s) {
        // Viewing the byte as unsigned makes bytes 0x80 and above compare as large values. They
        // skip the control-character branch and pass through unchanged, which keeps UTF-8 intact.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                q += "\\\"";
                break;
            case '\\':
                q += "\\\\";
                break;
            case '\n':
                q += "\\n";
                break;
            case '\r':
                q += "\\r";
                break;
            case '\t':
                q += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    q += buf;
                } else {
                    q += ch;
                }
        }
    }
    return q + "\"";
}

namespace {
// How long a command that could not put back what it changed keeps trying before it names it.
constexpr std::chrono::seconds kPutBackPatience{5};
// Declared ahead so RunCommandLine can call it before the routing table and Recorder are defined.
int RunOneCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err);
}  // namespace

// Runs one command with standard input as its answer stream. Afterwards, whatever the drive owner
// could not put back gets a bounded retry and is then reported.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = RunOneCommand(args, std::cin, out, err);
    // A command puts back what it changed on the drive as it ends; what the line kept it from
    // putting back is tried once more here, and named.
    DriveOwner& owner = TheDriveOwner();
    // Ends every hold first; what could not be restored is what Pending() reports afterwards.
    owner.EndAll();
    // A drive that fell silent may answer again in a moment: a few seconds of attempts.
    const auto giveUp = std::chrono::steady_clock::now() + kPutBackPatience;
    // Retries every 500 ms until nothing is pending or the deadline passes. The loop also stops
    // early when RetryPending returns an empty list.
    while (!owner.Pending().empty() && std::chrono::steady_clock::now() < giveUp) {
        if (owner.RetryPending().empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Whatever is still pending is named on `err`. A success becomes kExitFailed, while an
    // existing failure or interruption status is kept.
    if (const std::vector<std::string> left = owner.Pending(); !left.empty()) {
        err << NotPutBackText(left) << "\n";
        if (status == kExitOk) status = kExitFailed;
    }
    return status;
}

namespace {

// The register commands of CommandTable().
int RunRegisterCommand(const Invocation& inv, std::istream&, std::ostream& out, std::ostream& err) {
    // Finds the table row by name. The loop has no break, so if two rows shared a name the last
    // one would win.
    Command command;
    command.name = inv.command();
    const CommandSpec* spec = nullptr;
    for (const CommandSpec& c : CommandTable())
        if (c.name == command.name) spec = &c;
    std::string error;
    // An unknown name or bad arguments is a usage error; with no row, `error` is still empty when
    // printed.
    if (!spec || !ParseArguments(*spec, inv.args.positional, command, &error))
        return UsageError(inv, error, err);
    command.id = spec->id;
    const GlobalOptions& options = inv.options;
    // Going on-line loads the settings, applies the global options and installs the trace; it must
    // precede holding the port.
    OnLineRun online(options, err);
    if (!online.ok()) return FailWithErrMsg(command.name, options.json, out, err);
    Result result;
    // The context shares the on-line run's error mutex with the handler.
    Context ctx{options, err, online.errMutex()};
    bool ok;
    {
        // Scoped so the port is released before any output is printed, whether the handler
        // succeeded or failed.
        PortHold port(kCliPortUser);
        ok = port.ok();
        // The handler runs only if the port was taken; otherwise ErrMsg from the acquire is what
        // gets reported.
        if (ok)
            for (const HandlerEntry& h : kHandlers)
                if (h.id == command.id) ok = h.run(command, ctx, result);
    }
    // The trace hook stays installed until `online` is destroyed, so the failure message takes the
    // same mutex as the trace lines.
    if (!ok) {
        std::lock_guard lock(online.errMutex());
        return FailWithErrMsg(command.name, options.json, out, err);
    }
    // Successful results go to `out` as one JSON object or as text lines.
    if (options.json)
        PrintJson(result, command.name, out);
    else
        PrintText(result, out);
    return kExitOk;
}

// Adapters that give each command family the common router signature; they drop the input stream
// they do not use.
int RunParams(const Invocation& inv, std::istream&, std::ostream& out, std::ostream& err) {
    return RunParamsCommand(inv, out, err);
}
int RunScope(const Invocation& inv, std::istream&, std::ostream& out, std::ostream& err) {
    return RunScopeCommandLine(inv, out, err);
}
int RunTuning(const Invocation& inv, std::istream&, std::ostream& out, std::ostream& err) {
    return RunTuningCommandLine(inv, out, err);
}
int RunTools(const Invocation& inv, std::istream&, std::ostream& out, std::ostream& err) {
    return RunToolsCommandLine(inv, out, err);
}
int RunLang(const Invocation& inv, std::istream&, std::ostream& out, std::ostream& err) {
    return RunLangCommandLine(inv, out, err);
}
int RunFleet(const Invocation& inv, std::istream&, std::ostream& out, std::ostream& err) {
    return RunFleetCommandLine(inv, out, err);
}

// Which code runs a command: the first word, or the first two words.
struct Route {
    // One or two command words separated by a single space, compared against the parsed path.
    const char* path;
    int (*run)(const Invocation&, std::istream&, std::ostream&, std::ostream&);
};
// The first row matching either the first two words or the first word wins. "scope metrics"
// therefore sits before "scope" so it goes to the tuning code, while "scope capture" falls through
// to RunScope.
constexpr Route kRoutes[] = {
    {"read-regs",     RunRegisterCommand},
    {"write-reg",     RunRegisterCommand},
    {"write-regs",    RunRegisterCommand},
    {"read-conf",     RunRegisterCommand},
    {"identify",      RunRegisterCommand},
    {"autodetect",    RunRegisterCommand},
    {"params",        RunParams         },
    {"par",           RunParams         },
    {"db",            RunParams         },
    {"keypad",        RunParams         },
    {"wizard",        RunParams         },
    {"scope metrics", RunTuning         },
    {"gain",          RunTuning         },
    {"scope",         RunScope          },
    {"fft",           RunScope          },
    {"monitor",       RunTools          },
    {"dio",           RunTools          },
    {"alarm",         RunInfoCommandLine},
    {"sysinfo",       RunInfoCommandLine},
    {"analog-zero",   RunInfoCommandLine},
    {"lang",          RunLang           },
    {"bus",           RunFleet          },
    {"fleet",         RunFleet          },
};

// Passes what a command writes on and remembers whether it wrote anything and what it said
// (the frame trace left out), so that every command keeps the --json shape.
class Recorder : public std::streambuf {
  public:
    // Every byte is forwarded to `to`; nothing is buffered here, so each write arrives through
    // overflow or xsputn.
    explicit Recorder(std::streambuf* to) : to_(to) {}
    bool wrote() const { return wrote_; }
    // The lines written, without blank ones and the trace's "HH:MM:SS.mmm TX|RX" lines.
    std::string text() const { return said_; }

  protected:
    // An EOF character reports success without writing anything. Any other byte is noted and then
    // forwarded, and the target's result reports a write failure.
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        note(static_cast<char>(c));
        return to_->sputc(static_cast<char>(c));
    }
    // Notes each byte, then forwards the whole block in one call; the returned count is the
    // target's.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) note(s[i]);
        return to_->sputn(s, n);
    }
    // Flushing the wrapping stream flushes the real one.
    int sync() override { return to_->pubsync(); }

  private:
    // Builds the current line, keeping at most 4096 characters of it. At a newline or carriage
    // return the finished line is classified and kept or dropped.
    void note(char c) {
        wrote_ = true;
        if (c != '\n' && c != '\r') {
            if (line_.size() < 4096) line_ += c;
            return;
        }
        // A line of only spaces and tabs counts as blank. A CR LF pair yields an empty line after
        // the CR, which is dropped here.
        const bool blank = line_.find_first_not_of(" \t") == std::string::npos;
        // Recognises the trace layout: a 12-character stamp "HH:MM:SS.mmm" followed by " TX " or "
        // RX " at offset 12, as in "14:03:07.042 TX ...".
        const bool trace = line_.size() > 16 && line_[2] == ':' && line_[8] == '.' &&
                           (line_.compare(12, 4, " TX ") == 0 || line_.compare(12, 4, " RX ") == 0);
        // Kept lines are joined with newlines and have trailing spaces and tabs removed. Appending
        // stops once the text reaches 16384 characters.
        if (!blank && !trace && said_.size() < 16384)
            said_ +=
                (said_.empty() ? "" : "\n") + line_.substr(0, line_.find_last_not_of(" \t") + 1);
        line_.clear();
    }
    // The buffer all bytes are passed on to.
    std::streambuf* to_;
    bool wrote_ = false;
    // `line_` is the line being built; `said_` is the kept text returned by text().
    std::string line_, said_;
};

// Parses the words, routes to a command family, and runs it with both streams recorded so the
// --json contract can be kept afterwards.
int RunOneCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err) {
    const ParseOutcome parsed = ParseInvocation(args);
    // Help, version and generated files are printed on `out` with exit status 0.
    if (parsed.help || parsed.version || parsed.generated) {
        out << parsed.text;
        return kExitOk;
    }
    // A parse error prints "orva-cli: " plus the error on `err`, followed by the usage text, and
    // returns the usage status.
    if (!parsed.invocation) {
        err << "orva-cli: " << parsed.error << "\n" << parsed.text;
        return kExitUsage;
    }
    const Invocation& inv = *parsed.invocation;
    // The first two words joined by a space. When there is no second word, the trailing space
    // keeps it from matching any one-word row.
    const std::string two = inv.command() + " " + inv.sub();
    const Route* route = nullptr;
    for (const Route& r : kRoutes)
        if (!route && (r.path == two || r.path == inv.command())) route = &r;
    if (!route) return UsageError(inv, "no such command", err);
    // The command writes through these wrappers, so what reaches the real streams is unchanged
    // while the recorders learn whether anything was written.
    Recorder outSeen(out.rdbuf()), errSeen(err.rdbuf());
    std::ostream seenOut(&outSeen), seenErr(&errSeen);
    const int status = route->run(inv, in, seenOut, seenErr);
    // Both wrapping streams are flushed before the recorders are read.
    seenOut.flush();
    seenErr.flush();
    // A command that printed no object of its own with --json still answers in the shape.
    if (inv.json() && !outSeen.wrote() && status != kExitUsage) {
        JsonObject j;
        j.boolean("ok", status == kExitOk).str("command", inv.name());
        if (status != kExitOk) j.str("error", errSeen.text());
        out << j.text() << "\n";
    }
    return status;
}

}  // namespace

// The word-list form goes through the whole parse and route path with the given input stream, so
// it behaves exactly like RunCommandLine without the put-back step.
int RunInfoCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err) {
    return RunOneCommand(args, in, out, err);
}

}  // namespace orva::cli
