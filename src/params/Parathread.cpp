// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/Parathread.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "base/DriveCodes.h"
#include "base/DriveIdentity.h"
#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/FileObj.h"
#include "params/ParaDb.h"
#include "params/ParaDocs.h"

namespace orva {

// Global instance of the parameter thread; it is empty until something creates it.
std::unique_ptr<CParaThread> thrdPara;

namespace {

using namespace std::chrono_literals;

// Values that, written to P2-08, make Write_One_Para treat the write as a parameter reset.
constexpr int kResetCodeA = 10;
constexpr int kResetCodeB = 32;
// Drive exception code that Write_One_Para reports as a reset refused while the servo is on.
constexpr int16_t kExcServoOnReset = 0x29;

// Texts of the ParaThread table by id, with `def` passed as the default text.
std::string T(int id, std::string_view def) {
    return MsgText("ParaThread", id, def);
}

// The port of the parameter thread, given back on every path.
class PortHold {
  public:
    // Takes the port for the parameter thread; held_ records success so that only a port actually
    // taken is released.
    bool take() {
        held_ = AcquirePort(kPortUserParaThd);
        return held_;
    }
    // A second call does nothing because held_ is false after the first. The destructor calls it,
    // so every early return gives the port back.
    void release() {
        if (held_) ReleasePort();
        held_ = false;
    }
    ~PortHold() { release(); }

  private:
    bool held_ = false;
};

// Guards the handler table. Execute copies a handler out under this lock and calls it after
// unlocking, so a running handler can register others without blocking.
std::mutex gHandlersMutex;
// A function-local static, created on first use.
std::map<int32_t, CParaThread::CommandHandler>& Handlers() {
    static std::map<int32_t, CParaThread::CommandHandler> h;
    return h;
}

// Reads one register from station ComStat; false when the exchange fails.
bool ReadOne(uint16_t address, int16_t& v) {
    return gComm.ReadRegs(ComStat, address, &v, 1);
}
// The value is cut to its low 16 bits: -1 goes out as 0xFFFF.
bool WriteOne(uint16_t address, int32_t v) {
    return gComm.WriteReg(ComStat, address, static_cast<uint16_t>(v));
}

// Addresses P3-00 to P3-02 inclusive, the link settings that FollowLinkSetting follows.
bool IsLinkRegister(uint16_t address) {
    return address >= reg::P3_00 && address <= reg::P3_02;
}

// Same bounds rule as the session's record(): null without a set or for an index outside the
// group.
PARA_ITEM* RecordAt(PARA_CLASS* set, int g, int index) {
    if (!set || index < 0 || index >= set->recordCount(g)) return nullptr;
    return &set->pParAry[static_cast<size_t>(g)][static_cast<size_t>(index)];
}

}  // namespace

// No padding: group 3, number 7 gives "P3-7".
std::string ParaName(int g, int n) {
    return "P" + std::to_string(g) + "-" + std::to_string(n);
}

CParaThread::CParaThread() = default;

CParaThread::~CParaThread() {
    // Clearing the command and waking the acknowledgement wait makes a PostAndWait in progress
    // return false, so the worker can wind down before terminateAndWait.
    Cmd = kParaCmdNone;
    ackCv_.notify_all();
    terminateAndWait();
}

// A later registration for the same command replaces the earlier one.
void CParaThread::SetCommandHandler(int32_t cmd, CommandHandler handler) {
    std::lock_guard lock(gHandlersMutex);
    Handlers()[cmd] = std::move(handler);
}

void CParaThread::Start(int32_t cmd) {
    // Waits up to 3 s for the worker to be suspended, then sets the command and resumes the
    // worker.
    waitSuspended(3000ms);
    Cmd = cmd;
    resume();
}

// Running commands poll Cmd and end at their next step. Taking the lock before notifying means the
// wake-up cannot fall between a waiter's check of Cmd and its wait.
void CParaThread::Stop() {
    Cmd = kParaCmdNone;
    std::lock_guard lock(ackMutex_);
    ackCv_.notify_all();
}

// The flag is set under the lock, so PostAndWait sees it even if it checks just before waiting.
void CParaThread::Acknowledge() {
    std::lock_guard lock(ackMutex_);
    ack_ = true;
    ackCv_.notify_all();
}

bool CParaThread::WaitIdle(std::chrono::milliseconds timeout) {
    // Idle means suspended with no command in Status; Status is cleared before the idle message is
    // posted.
    return waitSuspended(timeout) && Status.load() == kParaCmdNone;
}

void CParaThread::Post(int64_t code, int64_t lParam) {
    // Without an owner the message is dropped. Only failures carry the current ErrMsg as their
    // text.
    if (owner) owner->post(WM_PARA_THREAD, code, lParam, code == kPmFailed ? ErrMsg.get() : "");
}

void CParaThread::ReportReadFailure(int g, int nNo, int64_t missingHow) {
    // Only the read's own exception 1 or 2 calls the parameter missing; that is reported
    // `missingHow` and the work goes on, any other failure is shown.
    const int exc = LastReadExc.load();
    if (exc == 1 || exc == 2) {
        ErrMsg = T(25, "Read") + " " + ParaName(g, nNo) + T(26, " Failed!") + " : " +
                 T(51, "This parameter doesn't exist!");
        PostFailure(missingHow);
    } else {
        // Any other failure keeps the link's own text below the parameter name.
        ErrMsg = "Read " + ParaName(g, nNo) + " Failed!\n" + ErrMsg.get();
        PostFailure(kFailShow);
    }
}

void CParaThread::PostFailure(int64_t how) {
    Post(kPmFailed, how);
}

bool CParaThread::PostAndWait(int32_t cmd, int64_t code, int64_t lParam) {
    {
        std::lock_guard lock(ackMutex_);
        // The flag is cleared before posting, so an acknowledgement that arrives immediately is
        // not lost.
        ack_ = false;
    }
    Post(code, lParam);
    const auto deadline = std::chrono::steady_clock::now() + AckTimeout;
    std::unique_lock lock(ackMutex_);
    while (!ack_) {
        // A changed command (Stop, or a timeout) or a terminating thread ends the wait with false
        // and no report.
        if (Cmd.load() != cmd || isTerminating()) return false;
        // A window that is gone will never answer.
        if (!owner || owner->revoked()) return false;
        // AckTimeout reached: the command is cleared so it ends, and the failure goes out as
        // kFailLog, which the session only logs.
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            Cmd = kParaCmdNone;
            ErrMsg = "No answer from the window ! (message " + std::to_string(code) + ")";
            PostFailure(kFailLog);
            return false;
        }
        // Polled as well: a window may set Cmd without calling Stop().
        ackCv_.wait_for(lock, 5ms);
    }
    return true;
}

void CParaThread::run() {
    do {
        // Each pass runs the command set by Start. Status mirrors it while it runs, so WaitIdle
        // reports busy.
        const int32_t cmd = Cmd.load();
        Status = cmd;
        Post(kPmNewCmd, cmd);
        Execute(cmd);
        // These two commands have Cmd cleared here at their end.
        if (cmd == kParaCmdConfFromDb || cmd == kParaCmdConvert) Cmd = kParaCmdNone;
        Status = kParaCmdNone;
        // The idle message is the last message of every pass; the session starts any follow-up
        // from it.
        Post(kPmIdle);
    } while (suspendSelf());
}

void CParaThread::Execute(int32_t cmd) {
    // Every command catches its own failures; this only keeps the loop alive on the
    // unexpected.
    try {
        switch (cmd) {
            case kParaCmdConfFromDrive:
                return LoadConfig_From_Drive();
            case kParaCmdReadAll:
                return ReadAll_From_Drive();
            case kParaCmdConfFromDb:
                return LoadConfig_From_DB();
            case kParaCmdConfFromFile:
                return LoadConfig_From_File();
            case kParaCmdWriteOne:
                return Write_One_Para();
            case kParaCmdWriteMarked:
                return Write_Marked_Para();
            case kParaCmdReadOne:
                return Read_One_Para();
            case kParaCmdReadFile:
                return Load_Para_from_File();
            case kParaCmdWriteKeypad:
                return Write_KeyPad();
            case kParaCmdReadKeypad:
                return Read_KeyPad();
            case kParaCmdConvert:
                return Convert_Para_Version(false);
            case kParaCmdCompare:
                return Compare_Para();
            case kParaCmdConvertWrite:
                return Convert_Para_Version(true);
            case kParaCmdReadWord:
            case kParaCmdReadExcel:
            case kParaCmdReadText:
                return RunParaDocImport(*this, cmd);
            default:
                break;
        }
        // Commands not built in go to a registered handler.
        CommandHandler handler;
        {
            std::lock_guard lock(gHandlersMutex);
            auto it = Handlers().find(cmd);
            if (it != Handlers().end()) handler = it->second;
        }
        if (handler) return handler(*this);
        // An unknown command with no handler only clears the command and gives back a port it
        // still holds.
        Cmd = kParaCmdNone;
        if (PortOwnedByThisThread()) ReleasePort();
    } catch (const std::exception& e) {
        while (PortOwnedByThisThread()) ReleasePort();
        ErrMsg =
            std::string("CParaThread: command ") + std::to_string(cmd) + " Failed!\n" + e.what();
        PostFailure(kFailShow);
    }
}

// --- Helpers ---

bool CParaThread::FactoryAccessOn() {
    // Open from the first write on: a second one that fails may still have left it open.
    *accessOpen_ = true;
    // The two codes go to P2-08 in order; the second is skipped when the first fails.
    return WriteOne(reg::P2_08, DriveCode(drivecode::kFactoryAccess1)) &&
           WriteOne(reg::P2_08, DriveCode(drivecode::kFactoryAccess2));
}

namespace {
// P2-08 = 0, then the second code; true when both went through (always with the switch on).
bool WriteAccessLock() {
    // With the maintenance switch for hidden parameters on, nothing is written and the hidden
    // groups stay open.
    if (Maint.hiddenParameters.load()) return true;
    return WriteOne(reg::P2_08, 0) && WriteOne(reg::P2_08, DriveCode(drivecode::kFactoryAccess2));
}
}  // namespace

void CParaThread::FactoryAccessOffUnlessShown() {
    // A failure here must not hide the report of the command itself.
    const std::string keep = ErrMsg.get();
    // The flag is cleared only when the lock went through or was skipped by the switch.
    if (WriteAccessLock()) *accessOpen_ = false;
    ErrMsg = keep;
}

// Used outside a running command, so it takes the port itself. It returns false when the port is
// busy or the lock fails, and true at once when nothing is open.
bool LockFactoryAccess(std::atomic<bool>& open) {
    if (!open) return true;
    if (!AcquirePort(kPortUserParaThd)) return false;
    if (WriteAccessLock()) open = false;
    ReleasePort();
    return !open;
}

bool CParaThread::FollowLinkSetting(uint16_t address, int32_t value) {
    // Only the three link registers change the port: the station, baud rate or protocol is
    // updated, then the port is closed and reopened with them. For example, writing P3-01 reopens
    // the port at the new ComBaud. Any other address returns true untouched.
    switch (address) {
        case reg::P3_00:
            ComStat = value;
            break;
        case reg::P3_01:
            ComBaud = value;
            break;
        case reg::P3_02:
            ComPtrtl = value;
            break;
        default:
            return true;
    }
    gComm.ClosePort();
    return gComm.OpenPort(ComPort, ComBaud, ComPtrtl);
}

// --- Command 1: configuration from the drive ---

void CParaThread::LoadConfig_From_Drive() {
    constexpr int32_t cmd = kParaCmdConfFromDrive;
    PARA_CLASS* set = pTarget;
    PortHold port;
    if (!set) {
        ErrMsg = "No parameter set to load !";
        return PostFailure(kFailShow);
    }
    if (!port.take()) return PostFailure(kFailShow);
    // The hidden groups must be open before the group counts and configuration are read.
    if (!FactoryAccessOn()) return PostFailure(kFailShow);
    int16_t counts = 0;
    if (!ReadOne(reg::P7_01, counts)) return PostFailure(kFailShow);
    // P7-01 packs both counts: 0x0308 means 8 visible and 3 hidden groups.
    const int visible = static_cast<uint16_t>(counts) & 0xFF;
    const int hidden = (static_cast<uint16_t>(counts) >> 8) & 0xFF;
    // The set's group layout comes from these counts, with the maintenance switch passed along.
    if (!set->SetGroupCounts(visible, hidden, Maint.hiddenParameters.load())) {
        FactoryAccessOffUnlessShown();
        return PostFailure(kFailShow);
    }
    set->AllocateCaps();
    for (int g = 0; g < set->nTotGpNo; ++g) {
        int16_t n = 0;
        // Each group is selected through P7-02 and its size read from P7-03. A size outside 0 to
        // 255 fails with its own text; a failed exchange keeps the link's text.
        if (!WriteOne(reg::P7_02, g) || !ReadOne(reg::P7_03, n) || n < 0 || n > 255) {
            if (n < 0 || n > 255) ErrMsg = "Group " + std::to_string(g) + " size out of range !";
            return PostFailure(kFailShow);
        }
        set->AllocateGroup(g, n);
        set->pGp_Cap[static_cast<size_t>(g)] = n;
        // The session recounts progress and acknowledges. False means the command was stopped or
        // the window is gone, and the command then ends without a further message.
        if (!PostAndWait(cmd, kPmGroupStarts, n)) return;
        int stored = 0;
        for (int j = 0; j < n; ++j) {
            if (!Running(cmd)) return;
            uint16_t words[PARA_CONF::kWords] = {};
            // Each configuration entry is PARA_CONF::kWords words, read from the parameter's
            // address.
            if (!gComm.ReadParaConf(ComStat, ParaAddress(g, j), words, PARA_CONF::kWords))
                return PostFailure(kFailShow);
            const PARA_CONF conf = PARA_CONF::FromWords(words);
            // Absent entries are skipped, so a record's index can trail its number. For example,
            // entries 0, 1 and 3 present give indices 0, 1, 2 with numbers 0, 1, 3.
            if (conf.isAbsent()) continue;
            set->StoreRecord(g, stored, PARA_ITEM::FromConf(conf, g, j));
            // Posted without waiting; the session acknowledges kPmConfStored only for database and
            // file loads.
            Post(kPmConfStored, PackGroup(g, stored));
            ++stored;
        }
        // The group is closed with the number of records actually stored.
        set->FinishGroup(g, stored);
    }
    FactoryAccessOffUnlessShown();
    // The port is given back before kPmConfRead, on which the session stores the configuration and
    // may start the value read.
    port.release();
    Post(kPmConfRead);
}

// --- Commands 2 and 15: the drive's values ---

bool CParaThread::OpenValueRead(const std::string& comment, bool blankKeypadName) {
    // Opens the hidden groups, then reads P5-00 and P5-01 in one exchange as the J and Watt of the
    // thread's model block. A failed model read relocks before reporting.
    if (!FactoryAccessOn()) {
        PostFailure(kFailShow);
        return false;
    }
    int16_t model[2] = {};
    if (!gComm.ReadRegs(ComStat, reg::P5_00, model, 2)) {
        FactoryAccessOffUnlessShown();
        PostFailure(kFailShow);
        return false;
    }
    MDL_INF m = MdlInfBlock.get();
    m.P5_00_J = model[0];
    m.P5_01_Watt = model[1];
    m.setComment(comment);
    // For a drive read the keypad name is filled with spaces; a compare keeps the name.
    if (blankKeypadName) std::memset(m.KpdFileName, ' ', sizeof m.KpdFileName);
    MdlInfBlock = m;
    return true;
}

bool CParaThread::ReadEachValue(int32_t cmd, PARA_CLASS& set, int64_t missingHow, bool pause,
                                const ValueRead& got) {
    // Records by group and index with no bounds check; the loops below stay within recordCount.
    auto record = [&](int g, int i) -> PARA_ITEM& {
        return set.pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
    };
    // The last moment the drive answered (a value or an exception), and the requests since
    // that got nothing at all back.
    auto lastAnswer = std::chrono::steady_clock::now();
    int unanswered = 0;
    driveLost_ = false;
    // One value read on its own: false when the read must end (stopped, or the drive lost).
    auto readOne = [&](int g, int i) {
        PARA_ITEM& item = record(g, i);
        int16_t v = 0;
        // Only this read's exception may call the parameter missing.
        LastReadExc = 0;
        if (ReadOne(ParaAddress(g, item.nNo), v)) {
            lastAnswer = std::chrono::steady_clock::now();
            unanswered = 0;
            if (pause) std::this_thread::sleep_for(1ms);
            return got(g, i, item, static_cast<uint16_t>(v));
        }
        // An exception reply is still an answer and restarts the silence clock.
        if (LastReadExc.load() != 0) lastAnswer = std::chrono::steady_clock::now();
        // A request that got no bytes back counts toward the limit of two in a row; any bytes
        // received reset the count.
        unanswered = gComm.dwReadLength == 0 ? unanswered + 1 : 0;
        const bool gone = gComm.DeviceGone();
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - lastAnswer);
        // Two empty replies in a row, or kDriveSilenceLimit without any answer, count as a silent
        // drive. Two reads in a row with nothing back therefore end the read even within the time
        // limit.
        const bool silent = quiet >= kDriveSilenceLimit || unanswered >= 2;
        if (silent && !gone)
            ErrMsg = "The drive has not answered for " + std::to_string(quiet.count()) + " ms.\n" +
                     ErrMsg.get();
        ReportReadFailure(g, item.nNo, missingHow);
        // A drive that has gone or fell silent fails every read that follows: one report.
        driveLost_ = gone || silent;
        return !driveLost_;
    };
    // BlockRead is read once per command.
    const bool block = BlockRead.load();
    for (int g = 0; g < set.nTotGpNo; ++g) {
        const int n = set.recordCount(g);
        for (int i = 0; i < n;) {
            if (!Running(cmd)) return false;
            // Absent records are not read and produce no message.
            if (record(g, i).Conf.isAbsent()) {
                ++i;
                continue;
            }
            // With block reads: the run of present parameters at consecutive addresses.
            int run = 1;
            // A run extends over present records with consecutive numbers, capped at kMaxReadRegs.
            // For example, numbers 4, 5, 6, 8 give a run of 3 starting at 4.
            while (block && run < CORVA_COMM::kMaxReadRegs && i + run < n &&
                   !record(g, i + run).Conf.isAbsent() &&
                   record(g, i + run).nNo == record(g, i).nNo + run)
                ++run;
            int16_t v[CORVA_COMM::kMaxReadRegs] = {};
            LastReadExc = 0;
            // Only runs longer than one use a block read. A lone record, or a run the drive
            // refused, is read one by one below.
            if (run > 1 && gComm.ReadRegs(ComStat, ParaAddress(g, record(g, i).nNo), v, run)) {
                lastAnswer = std::chrono::steady_clock::now();
                // With `pause` set, a 1 ms sleep follows each answered read.
                if (pause) std::this_thread::sleep_for(1ms);
                for (int k = 0; k < run; ++k)
                    if (!got(g, i + k, record(g, i + k), static_cast<uint16_t>(v[k]))) return false;
                i += run;
                continue;
            }
            // One by one (also a block the drive refused): the same values and reports.
            for (int k = 0; k < run; ++k) {
                if (!Running(cmd)) return false;
                if (!readOne(g, i + k)) return false;
            }
            i += run;
        }
    }
    return true;
}

void CParaThread::ReadAll_From_Drive() {
    constexpr int32_t cmd = kParaCmdReadAll;
    PARA_CLASS* set = pTarget;
    if (!set) {
        ErrMsg = "No parameter set to load !";
        return PostFailure(kFailShow);
    }
    PortHold port;
    if (!port.take()) return PostFailure(kFailShow);
    // The model block gets this comment and a blank keypad name; a failure has already been
    // reported inside.
    if (!OpenValueRead(T(10, "Load from ORVA-A Drv"), true)) return;
    const bool done =
        ReadEachValue(cmd, *set, kFailPanel, true, [&](int g, int i, PARA_ITEM& item, uint16_t v) {
            item.setRaw(v);
            return PostAndWait(cmd, kPmValueStored, PackGroup(g, i));
        });
    // The hidden groups are locked again also after a stop (a lost drive hears nothing).
    if (!driveLost_) FactoryAccessOffUnlessShown();
    port.release();
    // kPmLoaded is posted only when every value was read; a stop or a lost drive ends without a
    // done message.
    if (done) Post(kPmLoaded);
}

// --- Command 4: configuration from the database ---

namespace {
// Turns the database loader's steps into messages the session acknowledges; a false return tells
// the loader to stop.
class ThreadLoadEvents : public ConfigLoadListener {
  public:
    explicit ThreadLoadEvents(CParaThread& t) : t_(t) {}
    bool SizesKnown() override { return t_.PostAndWait(kParaCmdConfFromDb, kPmSizesKnown); }
    bool GroupStarts(int, int count) override {
        return t_.PostAndWait(kParaCmdConfFromDb, kPmGroupStarts, count);
    }
    bool RecordStored(int g, int index) override {
        return t_.PostAndWait(kParaCmdConfFromDb, kPmConfStored, PackGroup(g, index));
    }

  private:
    CParaThread& t_;
};
}  // namespace

void CParaThread::LoadConfig_From_DB() {
    PARA_CLASS* set = pTarget;
    if (!set) {
        ErrMsg = "No parameter set to load !";
        // With kFailShowDb the session appends its database line to the text.
        return PostFailure(kFailShowDb);
    }
    // The thread's own connection, opened for this load and closed at its end.
    ConfigDatabase db;
    if (!db.open(databasePath)) return PostFailure(kFailShowDb);
    ThreadLoadEvents events(*this);
    // Cancelled means an acknowledgement wait returned false (a stop, a timeout or a gone window),
    // so nothing further is posted.
    switch (db.LoadConfiguration(*set, Maint.hiddenParameters.load(), events)) {
        case LoadResult::Done:
            return Post(kPmConfFromDb);
        case LoadResult::Cancelled:
            return;
        case LoadResult::Failed:
            return PostFailure(kFailShowDb);
    }
}

// --- Command 5: configuration from a .par file ---

void CParaThread::LoadConfig_From_File() {
    constexpr int32_t cmd = kParaCmdConfFromFile;
    PARA_CLASS* set = pTarget;
    // Every failure text starts with the load's own heading.
    auto fail = [&](const std::string& cause) {
        ErrMsg = T(1, "Load Config from Parameter File Error !") + "\n\n" + cause;
        PostFailure(kFailShow);
    };
    if (!set) return fail("No parameter set to load !");
    CFileObj file{std::filesystem::path(fileName)};
    // A file that did not open leaves the reader's text in ErrMsg.
    if (!file.bOpen) return fail(ErrMsg.get());
    if (std::string why = ParFileVersionRefusal(file); !why.empty()) {
        ErrMsg = why;
        return PostFailure(kFailShow);
    }
    // Hidden groups only with the maintenance switch on, as for the other two sources.
    if (!set->SetGroupCounts(file.HeadInf.nVisibleGp, file.HeadInf.nHiddenGp,
                             Maint.hiddenParameters.load()))
        return fail(ErrMsg.get());
    std::vector<PAR_CONF_REC> recs;
    // The reader's text already names the load.
    if (!file.ReadConfiguration(recs)) return PostFailure(kFailShow);
    set->AllocateCaps();
    size_t r = 0;
    for (int g = 0; g < set->nTotGpNo; ++g) {
        // Each group's capacity comes from the header: a negative value is clamped to 0, and a
        // group past the header's list gets 0.
        const int cap = g < static_cast<int>(file.HeadInf.pGpCap.size())
                            ? std::max(0, file.HeadInf.pGpCap[static_cast<size_t>(g)])
                            : 0;
        set->AllocateGroup(g, cap);
        set->pGp_Cap[static_cast<size_t>(g)] = cap;
        if (!PostAndWait(cmd, kPmGroupStarts, cap)) return;
        int stored = 0;
        // The records are walked once across all groups. Each group takes those up to its own
        // number and stores the ones of its group that are present and accepted by StoreRecord.
        // Records of groups past nTotGpNo are never reached.
        for (; r < recs.size() && recs[r].gp <= g; ++r) {
            const PAR_CONF_REC& rec = recs[r];
            if (rec.gp != g || rec.conf.isAbsent()) continue;
            if (!set->StoreRecord(g, stored, PARA_ITEM::FromConf(rec.conf, g, rec.no))) continue;
            // Unlike the drive load, this waits for each record's acknowledgement.
            if (!PostAndWait(cmd, kPmConfStored, PackGroup(g, stored))) return;
            ++stored;
        }
        set->FinishGroup(g, stored);
    }
    Post(kPmConfRead);
}

// --- Command 8: write one parameter ---

void CParaThread::Write_One_Para() {
    PARA_CLASS* set = pTarget;
    PortHold port;
    std::string cause;
    auto fail = [&] {
        const std::string link = ErrMsg.get();
        ErrMsg = T(15, "Write 1 Para Error !") + "\n\n" + cause + "\n\n" + link;
        PostFailure(kFailShow);
    };
    // nGpIdx and nRecIdx, set by the caller, pick the record by group and index.
    PARA_ITEM* item = RecordAt(set, nGpIdx, nRecIdx);
    if (!item) {
        cause = "No such parameter !";
        // No link exchange took place, so the link part of the text is emptied.
        ErrMsg = "";
        return fail();
    }
    if (!port.take()) return fail();
    const uint16_t address = ParaAddress(item->nGp, item->nNo);
    const int32_t value = item->nValue;
    // Writing one of the two reset values to P2-08 counts as a reset.
    const bool reset = address == reg::P2_08 && (value == kResetCodeA || value == kResetCodeB);
    if (reset) {
        // A reset write counts as failed only on the servo-on exception; any other outcome goes on
        // to the messages below.
        if (!WriteOne(address, value) && gComm.nLastExc == kExcServoOnReset) {
            cause = "0x29:" + T(24, "Can't Reset Parameters while Servo ON !");
            return fail();
        }
    } else if (!WriteOne(address, value)) {
        cause = ParaName(item->nGp, item->nNo) + " Write Error ! ";
        return fail();
    }
    Post(kPmWritten, PackGroup(nGpIdx, nRecIdx));
    // After a reset the session also receives the parameter number and the written value, packed
    // together.
    if (reset) Post(kPmResetCode, PackGroup(item->nNo, value));
    // A link register write reports its position (0 to 2, counted from P3-00) together with the
    // value.
    if (IsLinkRegister(address))
        Post(kPmCommParam, PackGroup(address - reg::P3_00, static_cast<uint16_t>(value)));
}

// --- Command 9: write marked parameters ---

void CParaThread::Write_Marked_Para() {
    constexpr int32_t cmd = kParaCmdWriteMarked;
    PARA_CLASS* set = pTarget;
    PortHold port;
    auto fail = [&](const std::string& cause) {
        ErrMsg = T(17, "Write Para Error !") + "\n\n" + cause;
        PostFailure(kFailShow);
    };
    if (!set) return fail("No parameter set to write !");
    if (!port.take()) return fail(ErrMsg.get());
    for (int g = 0; g < set->nTotGpNo; ++g) {
        // The tab callback runs for each group only when every parameter is written.
        if (writeOption == kWriteAll && switchTab) switchTab(g);
        const int n = set->recordCount(g);
        for (int i = 0; i < n; ++i) {
            if (!Running(cmd)) return;
            const PARA_ITEM& item = set->pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
            // Only marked records are written; the session clears each mark on kPmWritten.
            if (!item.bToWrite) continue;
            const uint16_t address = ParaAddress(g, item.nNo);
            // A link register change reopens the port at once, so the writes that follow use the
            // new setting.
            if (!WriteOne(address, item.nValue) ||
                (IsLinkRegister(address) && !FollowLinkSetting(address, item.nValue)))
                return fail(ParaName(g, item.nNo) + " Write Error ! " + ErrMsg.get());
            Post(kPmWritten, PackGroup(g, i));
        }
    }
    // The port goes back before kPmWriteDone; an early return gives it back through PortHold.
    port.release();
    Post(kPmWriteDone);
}

// --- Command 10: read one parameter ---

void CParaThread::Read_One_Para() {
    PARA_ITEM* item = RecordAt(pTarget, nGpIdx, nRecIdx);
    // A missing or absent record ends the command silently, with no value and no failure message.
    if (!item || item->Conf.isAbsent()) return;
    PortHold port;
    int16_t v = 0;
    if (!port.take() || !ReadOne(ParaAddress(item->nGp, item->nNo), v)) {
        ErrMsg = T(19, "Read 1 Para Error !") + "\n\n" + ErrMsg.get();
        return PostFailure(kFailShow);
    }
    item->setRaw(static_cast<uint16_t>(v));
    // Posted without waiting; the session waits for this message only during ReadAll.
    Post(kPmValueStored, PackGroup(nGpIdx, nRecIdx));
}

// --- Command 11: values from a .par file ---

void CParaThread::Load_Para_from_File() {
    PARA_CLASS* set = pTarget;
    auto fail = [&](const std::string& cause) {
        ErrMsg = T(14, "Load Para from File Error !") + "\n\n" + cause;
        PostFailure(kFailShow);
    };
    if (!set) return fail("No parameter set to load !");
    CFileObj file{std::filesystem::path(fileName)};
    if (!file.bOpen) return fail("Load Parameter from files : Initial 1 Failed !\n" + ErrMsg.get());
    if (std::string why = ParFileVersionRefusal(file); !why.empty()) return fail(why);
    std::vector<PAR_VALUE> values;
    if (!file.ReadValues(values)) return fail(ErrMsg.get());
    // The current format is matched by parameter number. The older one is matched by index, with
    // v.no taken as the record index.
    if (file.isCurrentParFormat()) {
        // Looked up by number; an entry of a group the set does not hold has no record and is
        // skipped.
        for (const PAR_VALUE& v : values) {
            PARA_ITEM* item = set->FindByNo(v.gp, v.no);
            if (!item) continue;
            item->setRaw(static_cast<uint16_t>(v.raw));
            Post(kPmValueByNo, PackGroup(v.gp, v.no));
        }
    } else {
        // Configuration order: the j-th value of group g belongs to the j-th record.
        for (const PAR_VALUE& v : values) {
            PARA_ITEM* item = RecordAt(set, v.gp, v.no);
            if (!item) continue;
            item->setRaw(static_cast<uint16_t>(v.raw));
            Post(kPmValueStored, PackGroup(v.gp, v.no));
        }
    }
    MDL_INF m;
    // The model information is read after the values. If it fails, the values stay in the set but
    // no kPmLoaded follows.
    if (!file.ReadModelInfo(m)) return fail("Model Information read error !");
    MdlInfBlock = m;
    Post(kPmLoaded);
}

// --- Command 12: write the set to a keypad block ---

void CParaThread::Write_KeyPad() {
    constexpr int32_t cmd = kParaCmdWriteKeypad;
    PARA_CLASS* set = pTarget;
    PortHold port;
    auto fail = [&](const std::string& cause) {
        ErrMsg = T(18, "Write KeyPad Error !") + "\n\n" + cause;
        PostFailure(kFailShow);
    };
    if (!set) return fail("No parameter set to write !");
    if (!port.take()) return fail(ErrMsg.get());
    // The block is selected and given 100 ms before its header is written.
    if (!WriteOne(reg::kpd::kBlockSelect, nKpdBlock)) return fail(ErrMsg.get());
    std::this_thread::sleep_for(100ms);
    const MDL_INF& m = set->MdlInf;
    // Header fields: the signature, drive type 1, and the model's J and Watt.
    if (!WriteOne(reg::kpd::kSignature, kKpdSignature) || !WriteOne(reg::kpd::kDriveType, 1) ||
        !WriteOne(reg::kpd::kJ, m.P5_00_J) || !WriteOne(reg::kpd::kWatt, m.P5_01_Watt))
        return fail(ErrMsg.get());
    // A block describes groups 0-4 only; further groups of the set are not written.
    const int groups = std::min(kKpdGroups, set->nTotGpNo);
    int words[kKpdGroups] = {};
    for (int g = 0; g < kKpdGroups; ++g) {
        const int n = g < groups ? set->recordCount(g) : 0;
        // Each group's word count is its last record's number plus one, so a group ending at
        // number 12 takes 13 words. Groups the set lacks, and empty groups, take 0.
        words[g] =
            n > 0 ? set->pParAry[static_cast<size_t>(g)][static_cast<size_t>(n - 1)].nNo + 1 : 0;
        if (!WriteOne(static_cast<uint16_t>(reg::kpd::kWordCounts + g), words[g]))
            return fail(ErrMsg.get());
    }
    if (!WriteOne(reg::kpd::kName, static_cast<uint8_t>(m.KpdFileName[0])) ||
        !WriteOne(reg::kpd::kName + 1, static_cast<uint8_t>(m.KpdFileName[1])))
        return fail(ErrMsg.get());
    // Values follow one another group by group: each sits at base plus its number, and base
    // advances by the group's word count. With counts 10 and 13, P1-02 goes to kValues + 12.
    int base = reg::kpd::kValues;
    for (int g = 0; g < groups; ++g) {
        // The tab callback runs for every group that is written.
        if (switchTab) switchTab(g);
        const int n = set->recordCount(g);
        for (int i = 0; i < n; ++i) {
            if (!Running(cmd)) return;
            const PARA_ITEM& item = set->pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
            if (!WriteOne(static_cast<uint16_t>(base + item.nNo), item.nValue))
                return fail(ParaName(g, item.nNo) + " Write Error ! " + ErrMsg.get());
            Post(kPmWritten, PackGroup(g, i));
        }
        base += words[g];
    }
    Post(kPmWriteDone);
}

// --- Command 13: read the set from a keypad block ---

void CParaThread::Read_KeyPad() {
    constexpr int32_t cmd = kParaCmdReadKeypad;
    PARA_CLASS* set = pTarget;
    PortHold port;
    auto fail = [&](const std::string& text) {
        ErrMsg = text;
        PostFailure(kFailShow);
    };
    if (!set) return fail("No parameter set to load !");
    if (!port.take()) return fail(ErrMsg.get());
    int32_t id = 0;
    // The device must answer with a keypad code; any other code is shown in hexadecimal.
    if (!gComm.ReadDevCode(ComStat, id)) return fail(ErrMsg.get());
    if (!IsKeypad(id)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(id));
        return fail(T(4, "Not KeyPad ! Can't Read !") + hex);
    }
    if (!WriteOne(reg::kpd::kBlockSelect, nKpdBlock)) return fail(ErrMsg.get());
    std::this_thread::sleep_for(100ms);
    int16_t w = 0;
    if (!ReadOne(reg::kpd::kSignature, w)) return fail(ErrMsg.get());
    // A block without the signature holds no data.
    if (static_cast<uint16_t>(w) != kKpdSignature)
        return fail(T(11, "No Data in Block ") + std::to_string(nKpdBlock) + " !");
    if (!ReadOne(reg::kpd::kDriveType, w)) return fail(ErrMsg.get());
    if (w != 1) return fail(T(12, "Data is not for ORV-B driver !"));
    int16_t j = 0, watt = 0, c0 = 0, c1 = 0;
    if (!ReadOne(reg::kpd::kJ, j) || !ReadOne(reg::kpd::kWatt, watt) ||
        !ReadOne(reg::kpd::kName, c0) || !ReadOne(reg::kpd::kName + 1, c1))
        return fail(ErrMsg.get());
    MDL_INF& m = set->MdlInf;
    m.KpdFileName[0] = static_cast<char>(c0 & 0xFF);
    m.KpdFileName[1] = static_cast<char>(c1 & 0xFF);
    m.KpdFileName[2] = '\0';
    std::string comment = T(13, "Load from KeyPad");
    // J above 2 or Watt above 6 is clamped and noted. For example, j 5 and watt 9 give J 2, Watt 6
    // and the comment "J Err !Watt Err !".
    if (j > 2) {
        j = 2;
        comment = "J Err !";
    }
    if (watt > 6) {
        watt = 6;
        comment += "Watt Err !";
    }
    m.P5_00_J = j;
    m.P5_01_Watt = watt;
    m.setComment(comment);

    int16_t words[kKpdGroups] = {};
    // The block's word counts place each group's values the way Write_KeyPad laid them out.
    if (!gComm.ReadRegs(ComStat, reg::kpd::kWordCounts, words, kKpdGroups))
        return fail(ErrMsg.get());
    int base = reg::kpd::kValues;
    const int groups = std::min(kKpdGroups, set->nTotGpNo);
    for (int g = 0; g < groups; ++g) {
        const int n = set->recordCount(g);
        for (int i = 0; i < n; ++i) {
            if (!Running(cmd)) return;
            PARA_ITEM& item = set->pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
            // A number past the group's word count is not in the block (the word there
            // belongs to the next group).
            if (item.Conf.isAbsent() || item.nNo >= words[g]) continue;
            int16_t v = 0;
            if (!ReadOne(static_cast<uint16_t>(base + item.nNo), v)) return fail(ErrMsg.get());
            item.setRaw(static_cast<uint16_t>(v));
            Post(kPmValueByNo, PackGroup(g, item.nNo));
        }
        // A negative count does not move the base.
        base += std::max<int16_t>(words[g], 0);
    }
    port.release();
    Post(kPmLoaded);
}

// --- Command 15: compare ---

void CParaThread::Compare_Para() {
    constexpr int32_t cmd = kParaCmdCompare;
    PARA_CLASS* set = pTarget;
    if (!set) {
        ErrMsg = "No parameter set to compare !";
        return PostFailure(kFailShow);
    }
    // compareKind 2 needs no drive: every record is posted in turn and the session works out the
    // other value itself.
    if (compareKind == 2) {
        for (int g = 0; g < set->nTotGpNo; ++g)
            for (int i = 0; i < set->recordCount(g); ++i)
                if (!PostAndWait(cmd, kPmCmpOne, PackGroup(g, i))) return;
        return Post(kPmCmpDone);
    }
    PortHold port;
    if (!port.take()) return PostFailure(kFailShow);
    // Unlike a drive read, this keeps the keypad name in the model block.
    if (!OpenValueRead(T(10, "Load from ORV-B Drv"), false)) return;
    driveLost_ = false;
    // The model comparison comes first. Values are then read into a copy, so the set itself is
    // unchanged, and missing parameters are only logged (kFailLog).
    const bool done = PostAndWait(cmd, kPmCmpModel) &&
                      ReadEachValue(cmd, *set, kFailLog, false,
                                    [&](int g, int i, const PARA_ITEM& item, uint16_t v) {
                                        PARA_ITEM scratch = item;
                                        scratch.setRaw(v);
                                        CmpScratchRec = scratch;
                                        return PostAndWait(cmd, kPmCmpOne, PackGroup(g, i));
                                    });
    // Relocked unless the drive was lost; the port goes back before kPmCmpDone.
    if (!driveLost_) FactoryAccessOffUnlessShown();
    port.release();
    if (done) Post(kPmCmpDone);
}

// --- Direct methods ---

bool CParaThread::GetKeypadVersion(int block, int& version, int& driveType) {
    PortHold port;
    int16_t v = 0, t = 0;
    // The comma operator places the 100 ms wait after the block select and before reading the
    // version from the block's first value word.
    const bool ok = port.take() && WriteOne(reg::kpd::kBlockSelect, block) &&
                    (std::this_thread::sleep_for(100ms), ReadOne(reg::kpd::kValues, v)) &&
                    ReadOne(reg::kpd::kDriveType, t);
    if (!ok) {
        ErrMsg = T(5, "Get KeyPad's Version failed !") + "\n\n" + ErrMsg.get();
        return false;
    }
    // The version is taken as unsigned 16 bits, so a word of -1 reads as 65535.
    version = static_cast<uint16_t>(v);
    driveType = t;
    return true;
}

bool CParaThread::GetDriverId(int32_t& id, bool acquirePort) {
    PortHold port;
    // With acquirePort false, the port is not taken here.
    if ((acquirePort && !port.take()) || !gComm.ReadDevCode(ComStat, id)) {
        ErrMsg = T(6, "Get Driver ID failed !") + "\n\n" + ErrMsg.get();
        return false;
    }
    return true;
}

bool CParaThread::GetKeypadRomBlockSize(int& blocks) {
    PortHold port;
    int16_t v = 0;
    if (!port.take() || !ReadOne(reg::kpd::kBlockCount, v)) {
        ErrMsg = T(7, "Get Keypad Rom Block size failed !") + "\n\n" + ErrMsg.get();
        return false;
    }
    blocks = v;
    return true;
}

bool CParaThread::GetKeypadFileInfo(int block, uint16_t (&words)[5], std::string& name) {
    PortHold port;
    bool ok = port.take() && WriteOne(reg::kpd::kBlockSelect, block);
    for (int i = 0; ok && i < 5; ++i) {
        int16_t v = 0;
        // Words 0 to 4 come from register addresses 0 to 4 of the selected block.
        ok = ReadOne(static_cast<uint16_t>(i), v);
        words[i] = static_cast<uint16_t>(v);
    }
    int16_t c0 = 0, c1 = 0;
    ok = ok && ReadOne(reg::kpd::kName, c0) && ReadOne(reg::kpd::kName + 1, c1);
    if (!ok) {
        ErrMsg = T(8, "Get Keypad File Info failed !") + "\n\n" + ErrMsg.get();
        return false;
    }
    // The name is the low bytes of two registers.
    name.assign({static_cast<char>(c0 & 0xFF), static_cast<char>(c1 & 0xFF)});
    return true;
}

bool CParaThread::ScanKeypadBlocks(int& count, std::vector<KpdBlockInfo>& blocks,
                                   const std::function<void(int, int)>& progress) {
    count = 0;
    blocks.clear();
    int n = 0;
    if (!GetKeypadRomBlockSize(n)) return false;
    // The drive must report between 1 and kKpdMaxBlock + 1 blocks; each block's info then takes
    // the port on its own.
    if (n < 1 || n > kKpdMaxBlock + 1) {
        ErrMsg = MsgText("ParaKpdFiles_F", 4, "Get Rom Block Size out of Range !");
        return false;
    }
    count = n;
    if (progress) progress(0, n);
    for (int b = 0; b < n; ++b) {
        KpdBlockInfo info;
        if (!GetKeypadFileInfo(b, info.words, info.name)) {
            ErrMsg = MsgText("ParaKpdFiles_F", 5, "Get KeyPad File Info #") + std::to_string(b) +
                     MsgText("ParaKpdFiles_F", 6, " Error !") + "\n" + ErrMsg.get();
            return false;
        }
        blocks.push_back(std::move(info));
        // progress receives the blocks done and the total, starting at (0, n).
        if (progress) progress(b + 1, n);
    }
    return true;
}

bool CParaThread::DeleteKeypadBlock(int block) {
    if (block < 0 || block > kKpdMaxBlock) {
        ErrMsg = "Out of max ROM index!";
        return false;
    }
    PortHold port;
    // The delete register takes the block number plus 100: block 3 is deleted by writing 103.
    return port.take() && WriteOne(reg::kpd::kDelete, block + 100);
}

bool CParaThread::RenameKeypadBlock(int block, std::string_view name) {
    PortHold port;
    // Missing name characters are written as 0, so "A" gives 'A' and 0.
    const auto c = [&](size_t i) { return i < name.size() ? static_cast<uint8_t>(name[i]) : 0; };
    if (!port.take() || !WriteOne(reg::kpd::kBlockSelect, block) ||
        !WriteOne(reg::kpd::kName, c(0)) || !WriteOne(reg::kpd::kName + 1, c(1))) {
        ErrMsg = T(18, "Rename KeyPad Name Error !") + "\n\n" + ErrMsg.get();
        return false;
    }
    return true;
}

// Takes the port for this one read only, as ReadServoStatus does between commands.
bool CParaThread::ReadOneRegister(uint16_t address, int16_t& value) {
    PortHold port;
    if (!port.take() || !ReadOne(address, value)) {
        ErrMsg = T(19, "Read 1 Para Error !") + "\n\n" + ErrMsg.get();
        return false;
    }
    return true;
}

bool CParaThread::WriteOneRegister(uint16_t address, uint16_t value) {
    PortHold port;
    if (!port.take() || !WriteOne(address, value)) {
        ErrMsg = "Write 1 Para Error !\n\n" + ErrMsg.get();
        return false;
    }
    return true;
}

}  // namespace orva
