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
    struct Field {
        std::string name;
        Value value;
        bool human;  // shown in the text output ("name: value", or bare lines for a list)
    };
    std::vector<Field> fields;
    void add(std::string name, Value v, bool human = true) {
        fields.push_back({std::move(name), std::move(v), human});
    }
};

void PrintText(const Result& r, std::ostream& out) {
    for (const auto& f : r.fields) {
        if (!f.human) continue;
        if (const auto* list = std::get_if<std::vector<int64_t>>(&f.value)) {
            for (int64_t v : *list) out << v << "\n";
        } else if (const auto* i = std::get_if<int64_t>(&f.value)) {
            out << f.name << ": " << *i << "\n";
        } else {
            out << f.name << ": " << std::get<std::string>(f.value) << "\n";
        }
    }
}

void PrintJson(const Result& r, bool ok, const std::string& command, std::ostream& out) {
    out << "{\"ok\":" << (ok ? "true" : "false") << ",\"command\":" << JsonQuote(command);
    for (const auto& f : r.fields) {
        out << "," << JsonQuote(f.name) << ":";
        if (const auto* list = std::get_if<std::vector<int64_t>>(&f.value)) {
            out << "[";
            for (size_t i = 0; i < list->size(); ++i) out << (i ? "," : "") << (*list)[i];
            out << "]";
        } else if (const auto* i = std::get_if<int64_t>(&f.value)) {
            out << *i;
        } else {
            out << JsonQuote(std::get<std::string>(f.value));
        }
    }
    out << "}\n";
}

std::vector<int64_t> Signed(const uint16_t* words, int n) {
    std::vector<int64_t> v;
    v.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(words[i]));
    return v;
}

// --- Commands. Each runs while the port is held and returns false with ErrMsg set. ---

struct Context {
    const GlobalOptions& options;
    std::ostream& err;
    std::mutex& errMutex;
};

bool RunReadRegs(const Command& c, Context&, Result& r) {
    // A count above what the link carries is refused by the link itself, before sending.
    std::vector<int16_t> values(static_cast<size_t>(c.count));
    if (!gComm.ReadRegs(ComStat, c.address, values.data(), c.count)) return false;
    r.add("address", int64_t{c.address}, false);
    r.add("values", std::vector<int64_t>(values.begin(), values.end()));
    return true;
}

bool RunWriteReg(const Command& c, Context&, Result& r) {
    if (!gComm.WriteReg(ComStat, c.address, c.values.at(0))) return false;
    r.add("address", int64_t{c.address}, false);
    return true;
}

bool RunWriteRegs(const Command& c, Context&, Result& r) {
    if (!gComm.WriteRegs(ComStat, c.address, c.values.data(), static_cast<int>(c.values.size())))
        return false;
    r.add("address", int64_t{c.address}, false);
    r.add("count", static_cast<int64_t>(c.values.size()), false);
    return true;
}

bool RunReadConf(const Command& c, Context&, Result& r) {
    uint16_t words[CORVA_COMM::kParaConfWords] = {};
    if (!gComm.ReadParaConf(ComStat, c.address, words, CORVA_COMM::kParaConfWords)) return false;
    r.add("address", int64_t{c.address}, false);
    r.add("values", Signed(words, CORVA_COMM::kParaConfWords));
    return true;
}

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
    for (;;) {
        // A full search at the slowest rates takes well under a minute.
        auto msg = queue.take(std::chrono::minutes(5));
        if (!msg) {
            TAppBackgroundThread::RequestStop();
            thread.waitSuspended(std::chrono::minutes(1));
            ErrMsg = "Auto detection did not finish";
            return false;
        }
        if (msg->wParam == kDetectProbing) {
            if (ctx.options.trace) {
                std::lock_guard lock(ctx.errMutex);
                ctx.err << "probe baud-index " << ((msg->lParam >> 8) & 0xFF) << " protocol-index "
                        << (msg->lParam & 0xFF) << "\n";
            }
            continue;
        }
        if (msg->wParam == kDetectFound) {
            r.add("station", int64_t{ComStat});
            r.add("baudIndex", int64_t{ComBaud});
            r.add("protocolIndex", int64_t{ComPtrtl});
            return true;
        }
        if (msg->wParam == kDetectFailed) return false;
    }
}

using Handler = bool (*)(const Command&, Context&, Result&);
struct HandlerEntry {
    CommandId id;
    Handler run;
};
constexpr HandlerEntry kHandlers[] = {
    {CommandId::ReadRegs,   RunReadRegs  },
    {CommandId::WriteReg,   RunWriteReg  },
    {CommandId::WriteRegs,  RunWriteRegs },
    {CommandId::ReadConf,   RunReadConf  },
    {CommandId::Identify,   RunIdentify  },
    {CommandId::AutoDetect, RunAutoDetect},
};

}  // namespace

std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

void ApplyOptions(const GlobalOptions& o) {
    if (o.port) {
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
    if (o.retries) gComm.SetRetryCount(static_cast<uint32_t>(*o.retries));
    if (o.netLatencyMs) SetNetLatencyMs(*o.netLatencyMs);
}

void TraceFrames(std::ostream& err, std::mutex& errMutex) {
    gComm.SetTraceHook([&err, &errMutex](const FrameTrace& f) {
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
int RunOneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = RunOneCommand(args, out, err);
    // A command puts back what it changed on the drive as it ends; what the line kept it from
    // putting back is tried once more here, and named.
    DriveOwner& owner = TheDriveOwner();
    owner.EndAll();
    // A drive that fell silent may answer again in a moment: a few seconds of attempts.
    const auto giveUp = std::chrono::steady_clock::now() + kPutBackPatience;
    while (!owner.Pending().empty() && std::chrono::steady_clock::now() < giveUp) {
        if (owner.RetryPending().empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (const std::vector<std::string> left = owner.Pending(); !left.empty()) {
        err << NotPutBackText(left) << "\n";
        if (status == kExitOk) status = kExitFailed;
    }
    return status;
}

namespace {

int RunOneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (IsTuningCommandLine(args)) return RunTuningCommandLine(args, out, err);
    if (IsScopeCommandLine(args)) return RunScopeCommandLine(args, out, err);
    if (IsInfoCommandLine(args)) return RunInfoCommandLine(args, std::cin, out, err);
    if (IsToolsCommandLine(args)) return RunToolsCommandLine(args, out, err);
    if (IsLangCommandLine(args)) return RunLangCommandLine(args, out, err);
    if (IsFleetCommandLine(args)) return RunFleetCommandLine(args, out, err);
    std::string error;
    const auto parsed = ParseCommandLine(args, &error);
    if (!parsed) {
        err << "orva-cli: " << error << "\n" << UsageText();
        return kExitUsage;
    }
    if (parsed->help) {
        out << UsageText();
        return kExitOk;
    }
    if (parsed->version) {
        out << VersionText("orva-cli");
        return kExitOk;
    }
    const GlobalOptions& options = parsed->options;
    const Command& command = parsed->command;

    if (!OpenSettingsFiles()) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    LoadStartupSettings();
    ApplyOptions(options);
    // This program is on-line by nature: it runs to talk to the drive.
    OnLine = true;

    std::mutex errMutex;
    if (options.trace) TraceFrames(err, errMutex);

    // These run the parameter thread, which takes the port itself.
    if (IsParamsCommand(command.id)) {
        const int status = RunParamsCommand(options, command, out, err, errMutex);
        gComm.ClosePort();
        gComm.SetTraceHook({});
        return status;
    }

    Result result;
    Context ctx{options, err, errMutex};
    bool ok = AcquirePort(kCliPortUser);
    if (ok) {
        for (const HandlerEntry& h : kHandlers)
            if (h.id == command.id) ok = h.run(command, ctx, result);
        ReleasePort();
    }
    gComm.ClosePort();
    gComm.SetTraceHook({});

    if (!ok) {
        const std::string msg = ErrMsg.get();
        {
            std::lock_guard lock(errMutex);
            err << msg << "\n";
        }
        if (options.json) {
            Result failure;
            failure.add("error", msg);
            PrintJson(failure, false, command.name, out);
        }
        return kExitFailed;
    }
    if (options.json)
        PrintJson(result, true, command.name, out);
    else
        PrintText(result, out);
    return kExitOk;
}

}  // namespace

}  // namespace orva::cli
