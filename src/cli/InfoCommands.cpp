// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli alarm, sysinfo and analog-zero: the alarm window, the system information window
// and the analog zeroing window without a window.
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliJson.h"
#include "cli/CliRun.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/SubArgs.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "tools/Alarm.h"
#include "tools/Analogzero.h"
#include "tools/Sysinf.h"

namespace orva::cli {

namespace {

// Serves the alarm, alarm lookup, alarm reset, sysinfo and analog-zero commands.
// RunInfoCommandLine runs alarm lookup off line, where the settings files and the alarm text INI
// are enough to turn a series and code into texts. Every other command first goes on line through
// OnLineRun, which stays held while the command runs. The present alarm, the history and lookup
// all take their texts from AlarmInf.ini through the same section lookup, printed as name and
// content lines with lettered cause rows, or as JSON. A series may be given by name, by index
// 0..5, or as AP for A+.
std::optional<int> SeriesIndex(const std::string& word) {
    static const char* const names[kAlarmSeriesCount] = {"A", "A+", "AB", "B", "KPA", "KPB"};
    for (int i = 0; i < kAlarmSeriesCount; ++i)
        if (word == names[i] || word == std::to_string(i)) return i;
    if (word == "AP") return kAlarmSeriesAPlus;
    return std::nullopt;
}

// An alarm's texts: "name: ..." lines, or JSON fields.
void AddAlarm(JsonObject& o, const AlarmText& t) {
    // Rows whose reason, check and handle are all empty are left out, so causes lists only the
    // filled rows.
    std::vector<std::string> rows;
    for (const auto& row : t.causes) {
        if (row[0].empty() && row[1].empty() && row[2].empty()) continue;
        rows.push_back(
            JsonObject().str("reason", row[0]).str("check", row[1]).str("handle", row[2]).text());
    }
    o.str("name", t.name).str("content", t.content).raw("causes", JsonArray(rows));
}

void PrintAlarm(std::ostream& out, const AlarmText& t) {
    out << "name: " << t.name << "\ncontent: " << t.content << "\n";
    for (size_t r = 0; r < t.causes.size(); ++r) {
        const auto& row = t.causes[r];
        if (row[0].empty() && row[1].empty() && row[2].empty()) continue;
        // The letter follows the row's position, not the printed count: with row 1 empty, rows 0
        // and 2 print as A and C.
        const char letter = static_cast<char>('A' + r);
        out << letter << " reason: " << row[0] << "\n"
            << letter << " check: " << row[1] << "\n"
            << letter << " handle: " << row[2] << "\n";
    }
}

void LoadAlarmTexts(IniFile& ini) {
    ini.setPath(AlarmInfPath());
    std::string error;
    // A load failure is only logged; the command goes on with whatever the ini object holds and
    // can still exit ok.
    if (!ini.load(&error)) DebugLog("AlarmInf.ini: " + error);
}

// The present alarm and alarm lookup both come here. The section name is built from the series and
// the code, and nLangSW picks the language of the texts.
int ShowAlarm(const std::string& command, const std::string& code, int series, bool json,
              std::ostream& out) {
    IniFile ini;
    LoadAlarmTexts(ini);
    const std::string section = AlarmSectionName(series, code);
    const AlarmText t = AlarmTextOf(ini, section, nLangSW);
    if (json) {
        JsonObject o = JsonOk(command);
        o.str("code", code).str("section", section);
        AddAlarm(o, t);
        out << o.text() << "\n";
    } else {
        out << "code: " << code << "\nsection: " << section << "\n";
        PrintAlarm(out, t);
    }
    return kExitOk;
}

int RunAlarm(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    if (a.has("--history")) {
        AlarmHistory h;
        if (!ReadAlarmHistory(h)) return FailWithErrMsg("alarm", json, out, err);
        IniFile ini;
        LoadAlarmTexts(ini);
        std::vector<std::string> rows;
        // Empty history slots keep their place, as null in JSON and "----" in text, and the
        // numbering starts at 1.
        for (size_t n = 0; n < h.codes.size(); ++n) {
            if (!h.codes[n]) {
                rows.push_back("null");
                if (!json) out << n + 1 << ": ----\n";
                continue;
            }
            const std::string c = std::to_string(*h.codes[n]);
            const AlarmText t = AlarmTextOf(ini, h.series.prefix + c, nLangSW);
            rows.push_back(JsonObject()
                               .num("code", *h.codes[n])
                               .str("section", h.series.prefix + c)
                               .str("name", t.name)
                               .str("content", t.content)
                               .text());
            if (!json) out << n + 1 << ": " << c << " " << t.name << "\n";
        }
        if (json) out << JsonOk("alarm").raw("history", JsonArray(rows)).text() << "\n";
        return kExitOk;
    }
    PresentAlarm p;
    if (!ReadPresentAlarm(p)) return FailWithErrMsg("alarm", json, out, err);
    // A present alarm with no series value passes -1 to the section lookup.
    return ShowAlarm("alarm", std::to_string(p.code), p.series.value_or(-1), json, out);
}

// Prints text only, never JSON. Only a pulsed reset goes on: the present alarm is then read back,
// and the reset counts only when that code is 0; any other code fails the command.
int RunReset(std::ostream& out, std::ostream& err) {
    const AlarmResetResult r = ResetAlarmOrvaB();
    switch (r.outcome) {
        case AlarmResetOutcome::Failed:
            return FailWithErrMsg("alarm reset", false, out, err);
        case AlarmResetOutcome::NoAlarm:
            out << r.text << "\n";
            return kExitOk;
        case AlarmResetOutcome::Pulsed:
            break;
        default:
            // Not cleared by a reset: the reason is the answer.
            err << "alarm " << r.code << ": " << r.text << "\n";
            return kExitFailed;
    }
    PresentAlarm p;
    if (!ReadPresentAlarm(p)) return FailWithErrMsg("alarm reset", false, out, err);
    if (p.code != 0) {
        err << "alarm " << r.code << " reset, but alarm " << p.code << " is present\n";
        return kExitFailed;
    }
    out << "alarm " << r.code << " reset\n";
    return kExitOk;
}

int RunSysInfo(bool json, std::ostream& out, std::ostream& err) {
    const SysInfResult r = ReadSystemInfo();
    // OtherDevice still counts as connected, so its rows and motor data are shown. When not
    // connected the rows are still printed, the ErrMsg text follows on err, and the exit is
    // failed.
    const bool connected = r.status == SysInfStatus::Ok || r.status == SysInfStatus::OtherDevice;
    const auto port = SysInfPortRows(connected);
    const auto model = SysInfModelValues(r);
    static const char* const portKeys[] = {"port", "station", "protocol", "baud", "device"};
    static const char* const modelKeys[] = {"firmware", "driveModel", "motorModel"};
    MotorSpec spec;
    spec.load(MotorSpec::defaultPath());
    const MotorSheetChoice c = SelectMotorSheet(r.drive.identityCode, r.drive.subType,
                                                r.drive.inertia, r.drive.power, r.drive.motorCode);
    std::string type, motor;
    const std::vector<std::string> types = spec.types();
    // A motor type and motor are filled only on line and only when the chosen indices lie inside
    // the spec's lists; otherwise both stay empty and no sheet is printed.
    if (connected && c.type && static_cast<size_t>(*c.type) < types.size()) {
        type = types[static_cast<size_t>(*c.type)];
        const std::vector<std::string> motors = spec.motors(type);
        if (c.motor && static_cast<size_t>(*c.motor) < motors.size())
            motor = motors[static_cast<size_t>(*c.motor)];
    }
    JsonObject o;
    // ok is written raw as the JSON literal true or false.
    o.raw("ok", connected ? "true" : "false").str("command", "sysinfo");
    for (size_t i = 0; i < port.size(); ++i) {
        o.str(portKeys[i], port[i].value);
        if (!json) out << portKeys[i] << ": " << port[i].value << "\n";
    }
    for (size_t i = 0; i < model.size(); ++i) {
        o.str(modelKeys[i], model[i]);
        if (!json) out << modelKeys[i] << ": " << model[i] << "\n";
    }
    o.str("motorType", type).str("motor", motor);
    if (!json) out << "motorType: " << type << "\nmotor: " << motor << "\n";
    std::vector<std::string> sheet;
    if (!motor.empty()) {
        for (const auto& [title, value] : spec.sheet(type, motor)) {
            sheet.push_back(JsonObject().str("title", title).str("value", value).text());
            if (!json) out << "  " << title << ": " << value << "\n";
        }
    }
    o.raw("sheet", JsonArray(sheet));
    if (!connected) {
        const std::string msg = ErrMsg.get();
        err << msg << "\n";
        o.str("error", msg);
    }
    if (json) out << o.text() << "\n";
    return connected ? kExitOk : kExitFailed;
}

int RunAnalogZero(const SubArgs& a, std::istream& in, std::ostream& out, std::ostream& err) {
    // No word means both. A word other than speed, torque or both, or more than one word, is a
    // usage error.
    const std::string which = a.positional.empty() ? "both" : a.positional[0];
    std::vector<AnalogInput> inputs;
    if (which == "speed" || which == "both") inputs.push_back(AnalogInput::Speed);
    if (which == "torque" || which == "both") inputs.push_back(AnalogInput::Torque);
    if (inputs.empty() || a.positional.size() > 1) {
        err << "orva-cli: analog-zero: speed, torque or both\n" << UsageOf("analog-zero");
        return kExitUsage;
    }
    AnalogOffsets before;
    switch (ReadAnalogOffsets(before)) {
        case AnalogReadResult::Ok:
            break;
        case AnalogReadResult::NotOrvaB:
            // A drive that is not ORVA-B gets its own message in ErrMsg before the shared failure
            // path.
            ErrMsg = MsgText(kAnalogMsgSection, 5, "Not ORVA-B Series! Can't work!");
            [[fallthrough]];
        default:
            return FailWithErrMsg("analog-zero", false, out, err);
    }
    out << "speed offset: " << before.speedMv << " mV\ntorque offset: " << before.torqueMv
        << " mV\n";
    // Without --yes the user must answer y, Y or yes; end of input counts as no, and nothing is
    // changed.
    if (!a.has("--yes")) {
        out << "The inputs must be shorted, or connected to the controller's 0 V output, while "
               "they are zeroed.\nZero the "
            << which << (which == "both" ? " inputs" : " input") << " now? [y/N] " << std::flush;
        std::string answer;
        if (!std::getline(in, answer) || (answer != "y" && answer != "Y" && answer != "yes")) {
            err << "not zeroed (answer y, or give --yes)\n";
            return kExitFailed;
        }
    }
    // The inputs are zeroed in order and the first failure stops, so with both the speed input may
    // already be zeroed when torque fails.
    for (AnalogInput input : inputs) {
        const char* name = input == AnalogInput::Speed ? "Speed" : "Torque";
        if (!ZeroAnalogInput(input)) {
            err << name << " " << MsgText(kAnalogMsgSection, 2, "Zeroing Fail!") << "\n";
            return FailWithErrMsg("analog-zero", false, out, err);
        }
        out << name << " "
            << MsgText(kAnalogMsgSection, 3,
                       input == AnalogInput::Speed ? "Zeroing Success!" : "Success!")
            << "\n";
    }
    // The offsets are read again so that the output shows the values after zeroing.
    AnalogOffsets after;
    if (ReadAnalogOffsets(after) != AnalogReadResult::Ok)
        return FailWithErrMsg("analog-zero", false, out, err);
    out << "speed offset: " << after.speedMv << " mV\ntorque offset: " << after.torqueMv << " mV\n";
    return kExitOk;
}

}  // namespace

int RunInfoCommandLine(const Invocation& inv, std::istream& in, std::ostream& out,
                       std::ostream& err) {
    const GlobalOptions& options = inv.options;
    const SubArgs& a = inv.args;
    const std::string sub = inv.command() == "alarm" ? inv.sub() : std::string();
    const bool json = inv.json();
    // lookup alone runs off line; it needs only the settings files and a CODE of one or two
    // characters.
    if (sub == "lookup") {
        if (!OpenSettingsFiles()) return FailWithErrMsg(inv.name(), json, out, err);
        const auto series = SeriesIndex(a.positional[0]);
        const std::string& code = a.positional[1];
        if (!series || code.empty() || code.size() > 2)
            return UsageError(inv,
                              "SERIES is A, A+, AB, B, KPA, KPB or 0..5; CODE has one or two "
                              "characters",
                              err);
        return ShowAlarm("alarm lookup", code, *series, json, out);
    }

    // The link opened here stays held until this function returns, so every command below runs on
    // it.
    OnLineRun online(options, err);
    if (!online.ok()) return FailWithErrMsg(inv.name(), json, out, err);
    if (inv.command() == "alarm")
        return sub == "reset" ? RunReset(out, err) : RunAlarm(a, json, out, err);
    if (inv.command() == "sysinfo") return RunSysInfo(json, out, err);
    return RunAnalogZero(a, in, out, err);
}

}  // namespace orva::cli
