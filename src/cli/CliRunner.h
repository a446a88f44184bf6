// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every orva-cli command does around its own work, written once: going on-line, holding
// the port, failing with a message and an exit status, and the JSON object of the result.
#include <mutex>
#include <ostream>
#include <string>

#include "cli/CliArgs.h"
#include "cli/CliJson.h"
#include "link/PortArbiter.h"

namespace orva::cli {

// Going on-line: the settings files, the link settings with the options given over them, and
// OnLine set (this program runs to talk to the drive); --trace shows every frame on `err`.
// As it ends, the port is closed and the trace removed.
class OnLineRun {
  public:
    // `trace`: install the frame trace when --trace was given (a command that counts the
    // line's bytes installs its own).
    OnLineRun(const GlobalOptions& options, std::ostream& err, bool trace = true);
    ~OnLineRun();
    OnLineRun(const OnLineRun&) = delete;
    OnLineRun& operator=(const OnLineRun&) = delete;
    // False when the settings files could not be read (ErrMsg says why).
    bool ok() const { return ok_; }
    // Guards `err` between the command and the frame trace.
    std::mutex& errMutex() { return errMutex_; }

  private:
    bool ok_ = false;
    std::mutex errMutex_;
};

// Holds the port as `user` while it lives.
class PortHold {
  public:
    explicit PortHold(int user);
    ~PortHold();
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;
    // False when the port could not be taken (ErrMsg says why).
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// A failed operation: `message` on `err`, with --json {"ok":false,"command":...,"error":...}
// on `out`. Returns kExitFailed, or kExitInterrupted after Ctrl+C or SIGTERM.
int Fail(const std::string& command, const std::string& message, bool json, std::ostream& out,
         std::ostream& err);
// The same with the link's last error (ErrMsg).
int FailWithErrMsg(const std::string& command, bool json, std::ostream& out, std::ostream& err);

// The result object of a command that succeeded: {"ok":true,"command":...} and its fields.
JsonObject JsonOk(const std::string& command);

}  // namespace orva::cli
