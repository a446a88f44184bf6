#pragma once
// The window side of the parameter thread without a window: the choice of configuration and
// follow-up for a read or an opened file (what the list editor does), and a session that
// starts a command, handles the thread's messages as the list editor does (acknowledges,
// stores a configuration read from a drive or file, starts the follow-up, logs conversion and
// compare lines) and returns when the chain ends. Used by orva-cli and the tests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "params/FileObj.h"
#include "params/ParaDb.h"
#include "params/ParaModel.h"
#include "params/Parathread.h"

namespace orva {

// What the list editor does after a configuration load.
enum ParaFollowUp : int {
    kFuReadKeypad = 0,
    kFuReadDrive = 1,
    kFuReadPar = 2,
    kFuConvert = 3,
    kFuReadWord = 4,
    kFuReadExcel = 5,
    kFuReadText = 6,
    kFuConfigOnly = 7,
    kFuNothing = 8,
    kFuConvertWrite = 9,
    kFuError = 10,
    kFuConfDriveThenValues = 12,
    kFuConfFileThenValues = 13,
};

// The command that follows message 5 or 6 for a follow-up; 0 for none.
int32_t FollowUpCommand(int followUp, int64_t doneMessage);

// How a set is to be loaded: the identity to give it, the first command and the follow-up.
struct ParaLoadPlan {
    bool ok = false;
    std::string error;
    DEV_INF dev;
    int32_t command = kParaCmdNone;
    int followUp = kFuNothing;
    bool bOpenFakePar = false;
    int32_t nGpLimit = -1;
};

// Reading a drive (identity as identified): its own version from the database, the nearest
// older one for a plain ORVA-A, or its configuration read first.
ParaLoadPlan PlanDriveRead(ConfigDatabase& db, const DEV_INF& drive);
// Reading a keypad block: the block's version (from the keypad version method) as an ORVA-B
// identity; the nearest older stored version when that one is not stored.
ParaLoadPlan PlanKeypadRead(ConfigDatabase& db, int keypadVersion);
// Opening a .par file: the identity and version of its header; the configuration from the
// database, from the file, or the nearest older one.
ParaLoadPlan PlanParFileOpen(ConfigDatabase& db, const CFileObj& file);
// Gives `set` the plan's identity and an empty layout.
void ApplyPlan(PARA_CLASS& set, const ParaLoadPlan& plan);

// One difference found by a compare.
struct ParaDifference {
    int group = 0;
    int number = 0;
    int32_t value = 0;
    int32_t other = 0;
};

// The value as the list editor shows it: "0x%04X" for hexadecimal parameters, value / 10^d
// with d decimals, else the integer.
std::string FormatParaValue(const PARA_CONF& conf, int32_t value);

class ParaSession {
  public:
    // `db` is the window's own connection, used to store a configuration read from a drive or
    // a file (message 5).
    ParaSession(CParaThread& thread, ConfigDatabase& db);

    // Log lines (the message panel): conversion and compare reports, errors logged only.
    std::function<void(const std::string&)> log;
    // The answer to a conversion question; nullopt (or no function) takes the default.
    std::function<std::optional<int32_t>(const PARA_ITEM& source, const PARA_ITEM& target)> answer;
    // "All use Default Value".
    bool allUseDefault = false;
    // Called for every message before it is handled (tests).
    std::function<void(const WindowMessage&)> onMessage;
    // Longest wait for the next message of the thread.
    std::chrono::milliseconds messageTimeout{std::chrono::seconds(60)};

    // Starts `command` on `set` with the follow-up and waits until the chain ends. True when
    // it ended with its done message; false with `error` on message 0 or when stopped.
    bool Run(PARA_CLASS& set, int32_t command, int followUp);

    // Set before Run when the command needs them.
    std::string fileName;
    PARA_CLASS* source = nullptr;
    int compareKind = 0;
    int16_t keypadBlock = 0;
    int writeOption = kWriteChanged;

    // Results.
    std::string error;
    bool stopped = false;
    int64_t lastDone = -1;
    MDL_INF modelInfo;                      // the thread's model-information block after a load
    std::vector<std::string> loggedErrors;  // message 0 with lParam 3 or 4
    std::vector<ParaDifference> differences;
    bool modelEqual = true;
    int valuesShown = 0;     // messages 4, 10 and 18
    int64_t loadedInfo = 0;  // lParam of message 1 (a list import: parameters it did not give)

  private:
    bool handle(const WindowMessage& m, PARA_CLASS& set, int32_t& current, int followUp,
                int32_t& pending, bool& finished);
    void logLine(const std::string& s);
    std::string paraHead(const PARA_CLASS& set, int64_t packed, const char* sep);

    CParaThread& t_;
    ConfigDatabase& db_;
};

// The program's version as the About window shows it (written into .par files).
std::string ProgramVersionText();

}  // namespace orva
