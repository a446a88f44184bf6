// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversation with the parameter thread: the choice of configuration and follow-up for a
// read or an opened file, and the session that runs a command chain for the list editor,
// orva-cli and the tests alike.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "link/DriveOwner.h"
#include "params/FileObj.h"
#include "params/ParaDb.h"
#include "params/ParaModel.h"
#include "params/Parathread.h"

namespace orva {

// The drive activity of a command that talks to the drive; none for files and the database.
std::optional<DriveActivity> DriveActivityOf(int32_t command);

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
// database, from the file, or the nearest older one. Refused (not ok, the text in `error`) for
// a file format newer than this program writes.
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

// What a window shows of a conversation with the parameter thread. The session calls these on
// the thread that hands it the messages, after it has done its own part (stored, decided,
// logged) and before it acknowledges. Every call has an empty default.
class ParaSessionObserver {
  public:
    virtual ~ParaSessionObserver() = default;
    // Message 101: the thread starts `command`.
    virtual void CommandStarted(int32_t /*command*/) {}
    // The set's sizes are known (message 20): its parameter and group counts can be read.
    virtual void SizesKnown() {}
    // A group of `count` records begins (configuration loads).
    virtual void GroupStarted(int /*count*/) {}
    // Record `index` of group g got its configuration.
    virtual void ConfShown(int /*g*/, int /*index*/) {}
    // Record `index` of group g has a value to show: the set's record, or the answer to a
    // conversion question before the thread takes it.
    virtual void ValueShown(int /*g*/, int /*index*/, const PARA_ITEM& /*item*/) {}
    // Record `index` of group g was written.
    virtual void Written(int /*g*/, int /*index*/) {}
    // P3-00..P3-02 written (message 9's lParam).
    virtual void CommParamWritten(int64_t /*lParam*/) {}
    // The drive's model information before a compare.
    virtual void ModelCompared(const MDL_INF& /*drive*/) {}
    // Record `index` of group g compared; `differs` when it went into `differences`.
    virtual void Compared(int /*g*/, int /*index*/, bool /*differs*/) {}
    // A failure to show (the chain ends); logged failures only go to the log.
    virtual void Failed(const std::string& /*text*/, int64_t /*how*/) {}
    // The chain ended with its done message (1, 3, 5, 6, 8 or 15).
    virtual void Done(int64_t /*message*/) {}
    // The thread became idle; `followUp`: the session starts the next command now.
    virtual void Idle(bool /*followUp*/) {}
};

// The one conversation with the parameter thread: starts a command, acknowledges, stores a
// configuration read from a drive or a file, starts the follow-up, keeps the record states
// and logs conversion and compare lines. The list editor hands it its messages (Begin, then
// Handle) and shows what its observer is told; orva-cli and the tests call Run.
class ParaSession {
  public:
    // `db` is the caller's own connection, used to store a configuration read from a drive or
    // a file (message 5).
    ParaSession(CParaThread& thread, ConfigDatabase& db);
    // The thread to talk to from now on (the editor can replace its thread).
    void SetThread(CParaThread& thread) { t_ = &thread; }

    // Log lines (the message panel): conversion and compare reports, errors logged only.
    std::function<void(const std::string&)> log;
    // The answer to a conversion question; nullopt (or no function) takes the default.
    std::function<std::optional<int32_t>(const PARA_ITEM& source, const PARA_ITEM& target)> answer;
    // "All use Default Value".
    bool allUseDefault = false;
    // Called for every message before it is handled (tests).
    std::function<void(const WindowMessage&)> onMessage;
    // What a window shows; none without a window.
    ParaSessionObserver* observer = nullptr;
    // Longest wait for the next message of the thread (Run).
    std::chrono::milliseconds messageTimeout{std::chrono::seconds(60)};
    // Asked while Run waits (Ctrl+C of the command line): true stops the chain as the Stop
    // button does, and what it changed on the drive is put back as it ends.
    std::function<bool()> interrupted;

    // Starts `command` on `set` with the follow-up and waits until the chain ends. True when
    // it ended with its done message; false with `error` on message 0 or when stopped.
    bool Run(PARA_CLASS& set, int32_t command, int followUp);

    // The same for a caller with its own message loop: starts the chain with the thread's
    // messages going to `owner`, each of which the caller then passes to Handle. False (with
    // `error`) when the thread is not idle or the drive's owner refuses the work.
    bool Begin(PARA_CLASS& set, int32_t command, int followUp, MessageTargetPtr owner);
    // One message of the thread; false once the chain has ended.
    bool Handle(const WindowMessage& m);
    // The Stop button: no follow-up, the thread stops at its next step.
    void Stop();

    int32_t current() const { return current_; }  // the command running or last run
    int32_t pending() const { return pending_; }  // the follow-up waiting for the idle message

    // The activity a chain that talks to the drive holds it as (read, write, compare, keypad
    // by its first command that talks to the drive when not set; the wizard sets its own).
    std::optional<DriveActivity> activity;

    // Set before Run when the command needs them.
    std::string fileName;
    PARA_CLASS* source = nullptr;
    int compareKind = 0;
    int16_t keypadBlock = 0;
    int writeOption = kWriteChanged;

    // Results.
    std::string error;                  // the last failure shown
    std::vector<std::string> failures;  // every failure shown during the run, in order
    bool stopped = false;
    int64_t lastDone = -1;
    MDL_INF modelInfo;                      // the thread's model-information block after a load
    std::vector<std::string> loggedErrors;  // message 0 with lParam 3 or 4
    std::vector<ParaDifference> differences;
    bool modelEqual = true;
    int valuesShown = 0;    // messages 4, 10 and 18
    int valuesWritten = 0;  // parameters written
    // How far the running chain has got: values read, compared or written, of the set's
    // parameters (of those marked to be written, for a write).
    // Counted only while the thread is idle or waits for an acknowledgement, never while it
    // sizes the set.
    int64_t progressDone() const { return valuesShown + valuesWritten; }
    int64_t progressTotal() const { return progressTotal_; }
    int64_t loadedInfo = 0;  // lParam of message 1 (a list import: parameters it did not give)

  private:
    int64_t countProgressItems() const;
    int64_t progressTotal_ = 0;
    // Holds the drive for a command that talks to it; false with `error` when refused.
    bool holdDrive(int32_t command);
    void handle(const WindowMessage& m);
    void finish(int64_t message);
    void failed(const std::string& text, int64_t how);
    void followUp(int64_t doneMessage);
    void showValue(int g, int index);
    void logLine(const std::string& s);
    std::string paraHead(int64_t packed) const;
    PARA_ITEM* record(int g, int index) const;

    // The drive while a chain that talks to it runs (Begin to its end).
    DriveOwner::Hold hold_;
    CParaThread* t_;
    ConfigDatabase& db_;
    PARA_CLASS* set_ = nullptr;
    int32_t current_ = kParaCmdNone;
    int32_t pending_ = kParaCmdNone;
    int followUp_ = kFuNothing;
    bool finished_ = false;
};

// The drive's servo status word (P6-37 behind the factory access codes on ORVA-A, P0-09 on
// ORVA-B), read through the thread's one-register operations. False with ErrMsg when the read
// fails or the drive is neither family ("Unknown Connected Device !").
bool ReadServoStatus(CParaThread& thread, int32_t identity, uint16_t& status);

// The checks before a write to a drive (identified, the port free): the servo status word
// (P6-37 behind the factory access codes on ORVA-A, P0-09 on ORVA-B) says the servo is off,
// the drive is the workspace's device and has its version.
struct WriteCheck {
    enum Verdict { kOk, kFailed, kServoOn, kOtherDevice, kOtherVersion };
    Verdict verdict = kOk;
    // What to show; for kOtherVersion the version lines, which the caller completes with its
    // question or advice.
    std::string text;
};
WriteCheck CheckBeforeWrite(CParaThread& thread, const DEV_INF& workspace, const DEV_INF& drive);

// The program's version as the About window shows it (written into .par files).
std::string ProgramVersionText();

}  // namespace orva
