// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "cli/Interrupt.h"
#include "link/Orva_com.h"

namespace orva::cli {

// Each step needs the previous one: the settings files, then the saved settings, then the options
// over them, then OnLine. If the files cannot be opened, the constructor stops with ok() false and
// nothing else changed.
OnLineRun::OnLineRun(const GlobalOptions& options, std::ostream& err, bool trace) {
    ok_ = OpenSettingsFiles();
    if (!ok_) return;
    LoadStartupSettings();
    ApplyOptions(options);
    OnLine = true;
    // The trace is installed only when the caller allows it and --trace was given.
    if (trace && options.trace) TraceFrames(err, errMutex_);
}

// Clearing the hook here means it never outlives `errMutex_` or the `err` it captured.
OnLineRun::~OnLineRun() {
    gComm.ClosePort();
    gComm.SetTraceHook({});
}

// The port is released only if it was actually acquired.
PortHold::PortHold(int user) : ok_(AcquirePort(user)) {}

PortHold::~PortHold() {
    if (ok_) ReleasePort();
}

// The message always goes to `err`; with --json it is repeated as an object on `out`. The status
// is the interrupt status if an interrupt was seen, otherwise the failure status.
int Fail(const std::string& command, const std::string& message, bool json, std::ostream& out,
         std::ostream& err) {
    err << message << "\n";
    if (json)
        out << JsonObject()
                   .boolean("ok", false)
                   .str("command", command)
                   .str("error", message)
                   .text()
            << "\n";
    return Interrupted() ? kExitInterrupted : kExitFailed;
}

int FailWithErrMsg(const std::string& command, bool json, std::ostream& out, std::ostream& err) {
    return Fail(command, ErrMsg.get(), json, out, err);
}

JsonObject JsonOk(const std::string& command) {
    JsonObject j;
    j.boolean("ok", true).str("command", command);
    return j;
}

}  // namespace orva::cli
