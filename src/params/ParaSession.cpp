// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaSession.h"

#include <cmath>
#include <cstdio>

#include "base/DriveCodes.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveRegisters.h"
#include "params/ParaListLogic.h"

namespace orva {

namespace {
// Series value of the identity that PlanKeypadRead builds for a keypad block.
constexpr int16_t kSeriesOrvaB = 2;

// Texts of the ParaList_F table by id, with `def` passed as the default text.
std::string ListText(int id, std::string_view def) {
    return MsgText("ParaList_F", id, def);
}
}  // namespace

// The version part comes from the ORVA_PROGRAM_VERSION macro.
std::string ProgramVersionText() {
    return std::string("Varne ORVA-Soft V") + ORVA_PROGRAM_VERSION;
}

// After a configuration loaded from the database (kPmConfFromDb), each value-loading follow-up
// maps to its command: kFuReadDrive gives kParaCmdReadAll, while kFuConfigOnly, kFuNothing and
// kFuError give none. After a configuration read from a drive or file and stored (kPmConfRead),
// only the two ...ThenValues follow-ups chain on. Any other pair gives kParaCmdNone, and the
// session then finishes the chain with that done message.
int32_t FollowUpCommand(int followUp, int64_t doneMessage) {
    if (doneMessage == kPmConfFromDb) {
        switch (followUp) {
            case kFuReadKeypad:
                return kParaCmdReadKeypad;
            case kFuReadDrive:
                return kParaCmdReadAll;
            case kFuReadPar:
                return kParaCmdReadFile;
            case kFuConvert:
                return kParaCmdConvert;
            case kFuReadWord:
                return kParaCmdReadWord;
            case kFuReadExcel:
                return kParaCmdReadExcel;
            case kFuReadText:
                return kParaCmdReadText;
            case kFuConvertWrite:
                return kParaCmdConvertWrite;
            default:
                return kParaCmdNone;
        }
    }
    if (doneMessage == kPmConfRead) {
        if (followUp == kFuConfDriveThenValues) return kParaCmdReadAll;
        if (followUp == kFuConfFileThenValues) return kParaCmdReadFile;
    }
    return kParaCmdNone;
}

namespace {
// Command 4 from the database (own or nearest older version), else what the choice says.
ParaLoadPlan FromChoice(const ConfigChoice& c, DEV_INF dev, int followUp, int readFollowUp) {
    // Database and NearestOlder start with command 4 and keep `followUp`. The two read sources
    // take `readFollowUp` instead, which is the follow-up used once kPmConfRead arrives.
    ParaLoadPlan p;
    p.dev = dev;
    switch (c.source) {
        case ConfigSource::Database:
            p.command = kParaCmdConfFromDb;
            p.followUp = followUp;
            break;
        // The set is loaded under the older stored version: the identity's version is replaced and
        // bOpenFakePar is raised, which ApplyPlan copies into the set.
        case ConfigSource::NearestOlder:
            p.command = kParaCmdConfFromDb;
            p.followUp = followUp;
            p.dev.nVer = c.nVer;
            p.bOpenFakePar = true;
            break;
        case ConfigSource::ReadFromDrive:
            p.command = kParaCmdConfFromDrive;
            p.followUp = readFollowUp;
            break;
        case ConfigSource::ReadFromFile:
            p.command = kParaCmdConfFromFile;
            p.followUp = readFollowUp;
            break;
        // A refusal leaves `ok` false and the command kParaCmdNone, and carries the chooser's
        // text.
        case ConfigSource::Refused:
            p.error = c.error;
            return p;
    }
    p.ok = true;
    return p;
}
}  // namespace

// The database sources read the values next (kFuReadDrive). Reading the configuration off the
// drive first goes on with kFuConfDriveThenValues, which is kParaCmdReadAll after kPmConfRead.
ParaLoadPlan PlanDriveRead(ConfigDatabase& db, const DEV_INF& drive) {
    return FromChoice(db.ChooseFor(drive, ConfigOrigin::Drive), drive, kFuReadDrive,
                      kFuConfDriveThenValues);
}

// With the configuration read from the drive or a file, the follow-up is kFuNothing, so
// FollowUpCommand yields no command and the chain ends after the configuration.
ParaLoadPlan PlanKeypadRead(ConfigDatabase& db, int keypadVersion) {
    const DEV_INF dev{3, kSeriesOrvaB, 0, keypadVersion};
    return FromChoice(db.ChooseFor(dev, ConfigOrigin::Keypad), dev, kFuReadKeypad, kFuNothing);
}

ParaLoadPlan PlanParFileOpen(ConfigDatabase& db, const CFileObj& file) {
    // The refusal comes before the header is used, so a refused plan keeps a default identity with
    // `ok` false.
    if (std::string why = ParFileVersionRefusal(file); !why.empty()) {
        ParaLoadPlan refused;
        refused.error = std::move(why);
        return refused;
    }
    DEV_INF dev;
    // nDevID packs two 16-bit halves: 0x00030002 gives nDev0 3 and nDev1 2.
    dev.nDev0 = static_cast<int16_t>(file.HeadInf.nDevID >> 16);
    dev.nDev1 = static_cast<int16_t>(file.HeadInf.nDevID & 0xFFFF);
    dev.nDev2 = static_cast<int16_t>(file.HeadInf.nMachine);
    dev.nVer = file.HeadInf.nCfgVer;
    // A first-format file keeps its configuration flag after the model information.
    bool hasConfig = file.ConfigPresent();
    // For a first-format file the configuration records are read only to learn whether they exist.
    // The records themselves are dropped, because LoadConfig_From_File reads the file again.
    if (file.HeadInf.fCode == kParCodeFirst) {
        std::vector<PAR_CONF_REC> recs;
        hasConfig = file.ReadConfiguration(recs);
    }
    ParaLoadPlan p = FromChoice(db.ChooseFor(dev, hasConfig ? ConfigOrigin::ParFileWithConfig
                                                            : ConfigOrigin::ParFileNoConfig),
                                dev, kFuReadPar, kFuConfFileThenValues);
    // Set after FromChoice, so the header's group count reaches the plan whatever the choice was.
    p.nGpLimit = file.HeadInf.groups();
    return p;
}

void ApplyPlan(PARA_CLASS& set, const ParaLoadPlan& plan) {
    // The old groups are dropped so that the set is empty when the first load command fills it.
    set.DeleteAllocation();
    set.DevInf = plan.dev;
    set.bOpenFakePar = plan.bOpenFakePar ? 1 : 0;
    set.nGpLimit = plan.nGpLimit;
}

std::string FormatParaValue(const PARA_CONF& conf, int32_t value) {
    char buf[40];
    // Only the low 16 bits are shown in hexadecimal: -1 gives "0xFFFF".
    if (conf.isHex()) {
        std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(value & 0xFFFF));
        return buf;
    }
    // With d decimals the integer is scaled down: d = 2 and value 1234 give "12.34", and value -5
    // gives "-0.05".
    const int d = conf.decimals();
    if (d > 0) {
        std::snprintf(buf, sizeof buf, "%0.*f", d, value / std::pow(10.0, d));
        return buf;
    }
    return std::to_string(value);
}

bool ReadServoStatus(CParaThread& thread, int32_t identity, uint16_t& status) {
    int16_t word = 0;
    bool read = false;
    // On ORVA-A: two access codes go into P2-08, P6-37 is read, then P2-08 goes back to 0. Each
    // register call takes and gives back the port on its own, and the && chain stops at the first
    // step that fails.
    if (identity == kIdentityOrvaA) {
        // The status word lies in a hidden group of the ORVA-A family.
        auto code = [](std::string_view which) { return static_cast<uint16_t>(DriveCode(which)); };
        read = thread.WriteOneRegister(reg::P2_08, code(drivecode::kFactoryAccess1)) &&
               thread.WriteOneRegister(reg::P2_08, code(drivecode::kFactoryAccess2)) &&
               thread.ReadOneRegister(reg::P6_37, word) && thread.WriteOneRegister(reg::P2_08, 0);
    } else if (identity == kIdentityOrvaB) {
        // ORVA-B exposes the status word directly, so no access codes are needed.
        read = thread.ReadOneRegister(reg::P0_09, word);
    } else {
        ErrMsg = ListText(44, "Unknown Connected Device !");
        return false;
    }
    // `status` receives whatever `word` holds even when a step failed; only the returned bool says
    // whether it is valid.
    status = static_cast<uint16_t>(word);
    return read;
}

// The servo status is checked first, so a running servo is reported before any identity or version
// mismatch. A default-constructed WriteCheck means kOk with no text.
WriteCheck CheckBeforeWrite(CParaThread& thread, const DEV_INF& workspace, const DEV_INF& drive) {
    const int32_t id = drive.identityCode();
    uint16_t status = 0;
    if (!ReadServoStatus(thread, id, status)) return {WriteCheck::kFailed, ErrMsg.get()};
    if (ServoIsOn(status))
        return {WriteCheck::kServoOn, ListText(101, "Servo is ON now! Please set Servo off!")};
    if (id != workspace.identityCode())
        return {WriteCheck::kOtherDevice,
                DeviceMismatchText(DeviceNameText(workspace.identityCode(), workspace.nDev2),
                                   DeviceNameText(id, drive.nDev2))};
    if (drive.nVer != workspace.nVer)
        return {WriteCheck::kOtherVersion, WriteVersionText(workspace.nVer, drive.nVer)};
    return {};
}

// The thread is kept by pointer so that SetThread can replace it; the database is kept by
// reference for the session's whole life.
ParaSession::ParaSession(CParaThread& thread, ConfigDatabase& db) : t_(&thread), db_(db) {}

void ParaSession::logLine(const std::string& s) {
    if (log) log(s);
}

// Returns null without a set or for an index outside the group's record count; the group number
// itself is passed on to recordCount.
PARA_ITEM* ParaSession::record(int g, int index) const {
    if (!set_ || index < 0 || index >= set_->recordCount(g)) return nullptr;
    return &set_->pParAry[static_cast<size_t>(g)][static_cast<size_t>(index)];
}

// lParam packs the group and record index. The head shows the record's parameter number when the
// record exists: group 3 with nNo 7 gives "P3 - 07 : ". Otherwise it shows the raw index.
std::string ParaSession::paraHead(int64_t packed) const {
    const int g = PackedGroup(packed);
    const int i = PackedIndex(packed);
    const PARA_ITEM* item = record(g, i);
    char buf[48];
    std::snprintf(buf, sizeof buf, "P%d - %02d : ", g, item ? item->nNo : i);
    return buf;
}

std::optional<DriveActivity> DriveActivityOf(int32_t command) {
    switch (command) {
        case kParaCmdConfFromDrive:
        case kParaCmdReadAll:
        case kParaCmdReadOne:
            return DriveActivity::ParaRead;
        case kParaCmdWriteOne:
        case kParaCmdWriteMarked:
        case kParaCmdConvertWrite:
            return DriveActivity::ParaWrite;
        case kParaCmdCompare:
            return DriveActivity::ParaCompare;
        case kParaCmdReadKeypad:
        case kParaCmdWriteKeypad:
            return DriveActivity::KeypadTransfer;
        default:
            return std::nullopt;  // files and the database
    }
}

// A chain holds the drive only once: a follow-up of a chain that already holds it passes straight
// through, as does any command with no drive activity. `activity`, when set, overrides the kind of
// the command itself.
bool ParaSession::holdDrive(int32_t command) {
    if (hold_.running()) return true;
    const std::optional<DriveActivity> a = DriveActivityOf(command);
    if (!a) return true;
    // The owner may refuse; `error` then holds its reason, and Begin or Handle fail the command.
    hold_ = TheDriveOwner().Begin(activity.value_or(*a), error);
    if (!hold_) return false;
    // Ended from outside (the program ends): the thread stops at its next step.
    hold_.OnStop([t = t_] {
        t->Stop();
        t->WaitIdle(std::chrono::seconds(2));
    });
    // A read, compare or write opens the hidden groups with the factory access codes and
    // takes them back at its end; a command that ended before it could (stopped, the drive
    // lost) has them taken back here, or as soon as the drive answers again.
    hold_.Undo(ListText(125, "factory access (P2-08)"),
               [open = t_->factoryAccessOpen()] { return LockFactoryAccess(*open); });
    return true;
}

bool ParaSession::Run(PARA_CLASS& set, int32_t command, int followUp) {
    // Run owns the message queue; the thread posts into it through the owner that Begin installs.
    MessageQueue queue;
    if (!Begin(set, command, followUp, queue.target())) return false;
    // Waits in slices of at most 100 ms, so `interrupted` is asked about ten times a second even
    // while the thread is quiet.
    constexpr std::chrono::milliseconds kPoll{100};
    auto lastMessage = std::chrono::steady_clock::now();
    bool stopAsked = false;
    for (;;) {
        // Stop is asked only once; the chain then ends through the thread's own idle message.
        if (interrupted && !stopAsked && interrupted()) {
            Stop();
            stopAsked = true;
        }
        auto m = queue.take(std::min(kPoll, messageTimeout));
        // No message yet, but still inside messageTimeout: keep waiting. Every message that
        // arrives restarts the clock.
        if (!m && std::chrono::steady_clock::now() - lastMessage < messageTimeout) continue;
        lastMessage = std::chrono::steady_clock::now();
        // messageTimeout passed with no message. The thread is stopped, given 10 s to go idle and
        // cut off from the queue, and the drive hold is dropped. The result is false with the
        // no-response text.
        if (!m) {
            t_->Stop();
            t_->WaitIdle(std::chrono::seconds(10));
            error = ListText(24, "Thread not Response !");
            t_->owner.reset();
            hold_ = {};
            return false;
        }
        // Handle returns false after the idle message that ends the chain.
        if (!Handle(*m)) break;
    }
    t_->WaitIdle(std::chrono::seconds(10));
    t_->owner.reset();
    // True only when finish ran on a done message and no shown failure set `error`; logged
    // failures do not count here.
    return finished_ && error.empty();
}

int64_t ParaSession::countProgressItems() const {
    if (!set_) return 0;
    // Writes count only records marked bToWrite; every other command counts every record. For
    // example, 3 groups of 10 with 4 marked give 4 for a write and 30 for a read.
    const bool writing = current_ == kParaCmdWriteMarked || current_ == kParaCmdWriteKeypad ||
                         current_ == kParaCmdConvertWrite;
    int64_t n = 0;
    for (const auto& group : set_->pParAry)
        for (const PARA_ITEM& item : group) n += !writing || item.bToWrite ? 1 : 0;
    return n;
}

bool ParaSession::Begin(PARA_CLASS& set, int32_t command, int followUp, MessageTargetPtr owner) {
    // Every result is reset before the checks, so a refused Begin still leaves clean results plus
    // its own `error`.
    error.clear();
    failures.clear();
    stopped = false;
    lastDone = -1;
    loggedErrors.clear();
    differences.clear();
    modelEqual = true;
    valuesShown = 0;
    valuesWritten = 0;
    loadedInfo = 0;
    finished_ = false;
    pending_ = kParaCmdNone;
    // The thread must be suspended with no command; otherwise nothing on the thread is changed.
    if (!t_->WaitIdle()) {
        error = ListText(24, "Thread not Response !");
        return false;
    }
    if (!holdDrive(command)) return false;
    set_ = &set;
    followUp_ = followUp;
    current_ = command;
    // The thread's inputs are set while it is suspended, before Start resumes it. The progress
    // total is counted before the thread can touch the set.
    t_->owner = std::move(owner);
    t_->pTarget = &set;
    t_->pSource = source;
    t_->fileName = fileName;
    t_->compareKind = compareKind;
    t_->nKpdBlock = keypadBlock;
    t_->writeOption = writeOption;
    progressTotal_ = countProgressItems();
    t_->Start(command);
    return true;
}

void ParaSession::Stop() {
    pending_ = kParaCmdNone;
    t_->Stop();
}

bool ParaSession::Handle(const WindowMessage& m) {
    // Messages with other ids are not for the session and leave the chain running.
    if (m.id != WM_PARA_THREAD) return true;
    if (onMessage) onMessage(m);
    if (m.wParam != kPmIdle) {
        handle(m);
        return true;
    }
    // A follow-up starts only when one is pending and no shown failure occurred; Stop and shown
    // failures have already cleared pending_.
    const bool next = pending_ != kParaCmdNone && error.empty();
    if (observer) observer->Idle(next);
    if (next) {
        // The thread posts this just before it suspends.
        if (!holdDrive(pending_)) {
            pending_ = kParaCmdNone;
            failed(error, kFailShow);
        } else if (t_->WaitIdle()) {
            current_ = pending_;
            pending_ = kParaCmdNone;
            progressTotal_ = countProgressItems();
            t_->Start(current_);
            return true;
        }
        pending_ = kParaCmdNone;
        failed(ListText(24, "Thread not Response !"), kFailShow);
    }
    // Ending without a done message and without a shown failure counts as stopped.
    if (!finished_ && error.empty()) stopped = true;
    // The drive hold is released as the chain ends, whether it finished, failed or stopped.
    hold_ = {};
    return false;
}

void ParaSession::finish(int64_t message) {
    lastDone = message;
    finished_ = true;
    if (observer) observer->Done(message);
}

void ParaSession::failed(const std::string& text, int64_t how) {
    // Panel and log failures are only recorded and logged, and the command goes on. Any other kind
    // becomes the shown error and cancels the follow-up, so the next idle message ends the chain.
    if (how == kFailPanel || how == kFailLog) {
        loggedErrors.push_back(text);
        logLine(text);
    } else {
        error = text;
        failures.push_back(text);
        pending_ = kParaCmdNone;
    }
    if (observer) observer->Failed(text, how);
}

void ParaSession::followUp(int64_t doneMessage) {
    // No follow-up for this pair means the chain is complete with this done message.
    pending_ = FollowUpCommand(followUp_, doneMessage);
    if (pending_ == kParaCmdNone) finish(doneMessage);
}

void ParaSession::showValue(int g, int index) {
    PARA_ITEM* item = record(g, index);
    if (!item) return;
    // A value just read or converted is no longer a pending write.
    item->bToWrite = 0;
    // Record 0 of group 0 carries the set's parameter version.
    if (g == 0 && index == 0) set_->nParaVer = item->nValue;
    if (observer) observer->ValueShown(g, index, *item);
}

void ParaSession::handle(const WindowMessage& m) {
    const int64_t lp = m.lParam;
    const int g = PackedGroup(lp), i = PackedIndex(lp);
    CParaThread& t = *t_;
    switch (m.wParam) {
        case kPmNewCmd:
            // The thread posts its command in lParam as it starts it, so current_ tracks each step
            // of the chain.
            current_ = static_cast<int32_t>(lp);
            if (observer) observer->CommandStarted(current_);
            return;
        case kPmFailed:
            // kFailShowDb failures get the database line appended, and are then shown like
            // kFailShow.
            failed(lp == kFailShowDb ? m.text + "\nOpen Config. From Database Fail!" : m.text, lp);
            return;
        case kPmLoaded:
            loadedInfo = lp;
            // Conversions keep the session's model information; other loads take the block the
            // thread filled.
            if (current_ != kParaCmdConvert && current_ != kParaCmdConvertWrite)
                modelInfo = t.MdlInfBlock.get();
            // The version comes from P0-00, looked up by number.
            if (const PARA_ITEM* p00 = set_->FindByNo(0, 0)) set_->nParaVer = p00->nValue;
            finish(m.wParam);
            return;
        case kPmGroupStarts:
            // The thread waits for the acknowledgement: its set holds still meanwhile.
            progressTotal_ = countProgressItems();
            if (observer) observer->GroupStarted(static_cast<int>(lp));
            t.Acknowledge();
            return;
        case kPmSizesKnown:
            progressTotal_ = countProgressItems();
            if (observer) observer->SizesKnown();
            t.Acknowledge();
            return;
        case kPmConfStored:
            if (observer) observer->ConfShown(g, i);
            // Only database and file loads wait for this acknowledgement; the drive configuration
            // load posts kPmConfStored without waiting.
            if (current_ == kParaCmdConfFromDb || current_ == kParaCmdConfFromFile) t.Acknowledge();
            return;
        case kPmValueStored:
            ++valuesShown;
            showValue(g, i);
            // Only ReadAll waits here. Read_One_Para and the older-format file load post this
            // message without waiting.
            if (current_ == kParaCmdReadAll) t.Acknowledge();
            return;
        case kPmValueByNo:
            ++valuesShown;
            // lParam holds the group and parameter number; the record index comes from the
            // record's offset into its group.
            if (const PARA_ITEM* item = set_->FindByNo(g, i))
                showValue(g, static_cast<int>(item - set_->pParAry[static_cast<size_t>(g)].data()));
            return;
        case kPmConfRead:
            // What was read is stored before the follow-up starts.
            if (!db_.StoreConfiguration(*set_)) return failed(ErrMsg.get(), kFailShow);
            return followUp(m.wParam);
        case kPmConfFromDb:
            return followUp(m.wParam);
        case kPmWritten:
            ++valuesWritten;
            // The written record's mark is cleared, so a later write of marked records skips it.
            if (PARA_ITEM* item = record(g, i)) {
                item->bToWrite = 0;
                if (observer) observer->Written(g, i);
            }
            return;
        case kPmWriteDone:
        case kPmCmpDone:
            return finish(m.wParam);
        case kPmCommParam:
            if (observer) observer->CommParamWritten(lp);
            return;
        case kPmCvtValue:
            ++valuesShown;
            showValue(g, i);
            t.Acknowledge();
            return;
        case kPmCvtDefault:
        case kPmCvtLogDefault:
            // Both kinds log the parameter head and the thread's conversion text; only
            // kPmCvtDefault also shows the value.
            logLine(paraHead(lp) + t.CvtLogText.get());
            logLine(ListText(38, "       Use Default Value !"));
            if (m.wParam == kPmCvtDefault) showValue(g, i);
            t.Acknowledge();
            return;
        case kPmCvtAsk: {
            // The thread proposes the new default; an answer replaces it.
            logLine(paraHead(lp) + t.CvtLogText.get());
            PARA_ITEM rec = t.CvtTargetRec.get();
            std::optional<int32_t> v;
            // With allUseDefault set, or with no answer function, the thread's proposal stands.
            if (!allUseDefault && answer) v = answer(t.CvtSourceRec.get(), rec);
            if (v) {
                rec.setValue(*v);
                // The answer goes back into the thread's target record before the acknowledgement,
                // which is the moment the thread takes it.
                t.CvtTargetRec = rec;
                logLine(ListText(39, "       A New Value Entered !"));
            } else {
                logLine(ListText(38, "       Use Default Value !"));
            }
            if (observer) observer->ValueShown(g, i, rec);
            t.Acknowledge();
            return;
        }
        case kPmCmpModel: {
            const MDL_INF drive = t.MdlInfBlock.get();
            // The models are compared on J and Watt alone; the rest of the block is not compared.
            modelEqual = drive.P5_00_J == set_->MdlInf.P5_00_J &&
                         drive.P5_01_Watt == set_->MdlInf.P5_01_Watt;
            if (observer) observer->ModelCompared(drive);
            t.Acknowledge();
            return;
        }
        case kPmCmpOne:
            if (const PARA_ITEM* item = record(g, i)) {
                // The other value depends on compareKind; for a drive compare, CmpScratchRec holds
                // the drive's value. A difference records the parameter number, not the record
                // index.
                const int32_t other = CompareOther(compareKind, *item, t.CmpScratchRec.get());
                const bool differs = other != item->nValue;
                if (differs) {
                    differences.push_back({g, item->nNo, item->nValue, other});
                    logLine(CompareLogLine(*item, other));
                }
                if (observer) observer->Compared(g, i, differs);
            }
            // Acknowledged even when there is no record, so the thread never waits out its timeout
            // here.
            t.Acknowledge();
            return;
        default:
            return;
    }
}

}  // namespace orva
