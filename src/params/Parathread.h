// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter worker thread: every transfer of a whole parameter set (configuration loads,
// reading and writing values, keypad blocks, values from .par files, version conversion,
// compare) runs here so that the windows stay responsive and a long transfer can be stopped.
//
// A window starts a command while the thread is suspended: it sets the owner (where message
// 33179 goes), the target set and whatever the command needs, sets Cmd and resumes the thread.
// The thread reports every step by posting to the owner; for steps that change what the
// window shows it waits until the window calls Acknowledge(). Setting Cmd to 0 (Stop) ends
// the running command at its next step.
//
// A wait for the acknowledgement also ends when the owner's target was revoked (the window is
// gone), when Cmd changes, when the thread is being destroyed, or after AckTimeout; the
// command then ends quietly (the last case with message 0 and "No answer from the window !"),
// so a thread never waits forever on a window that vanished.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/MessageTarget.h"
#include "base/State.h"
#include "base/SuspendableThread.h"
#include "params/ParaModel.h"

namespace orva {

class ConfigDatabase;

// Commands (CParaThread::Cmd).
enum ParaCommand : int32_t {
    kParaCmdNone = 0,
    kParaCmdConfFromDrive = 1,
    kParaCmdReadAll = 2,
    kParaCmdConfFromDb = 4,
    kParaCmdConfFromFile = 5,
    kParaCmdWriteOne = 8,
    kParaCmdWriteMarked = 9,
    kParaCmdReadOne = 10,
    kParaCmdReadFile = 11,
    kParaCmdWriteKeypad = 12,
    kParaCmdReadKeypad = 13,
    kParaCmdConvert = 14,
    kParaCmdCompare = 15,
    kParaCmdReadWord = 16,
    kParaCmdReadExcel = 17,
    kParaCmdReadText = 18,
    kParaCmdConvertWrite = 19,
};

// Progress codes (wParam of message 33179).
enum ParaMsg : int64_t {
    kPmFailed = 0,          // lParam 0..4: how to show ErrMsg (text also carried with the post)
    kPmLoaded = 1,          // values loaded
    kPmGroupStarts = 2,     // lParam = parameter count of the group (waits)
    kPmConfStored = 3,      // group * 65536 + record index (waits for database and file loads)
    kPmValueStored = 4,     // group * 65536 + record index (waits in read all)
    kPmConfRead = 5,        // configuration read from the drive or a file: store it
    kPmConfFromDb = 6,      // configuration loaded from the database: start the follow-up
    kPmWritten = 7,         // group * 65536 + record index
    kPmWriteDone = 8,       // all writes done
    kPmCommParam = 9,       // which * 65536 + new value (P3-00..P3-02 written by command 8)
    kPmCvtValue = 10,       // group * 65536 + index (waits)
    kPmCvtDefault = 11,     // group * 65536 + index (waits)
    kPmCvtAsk = 12,         // group * 65536 + index: the window answers (waits)
    kPmCmpModel = 13,       // compare the model information (waits)
    kPmCmpOne = 14,         // group * 65536 + record index (waits)
    kPmCmpDone = 15,        // compare finished
    kPmResetCode = 16,      // number * 65536 + value written to 0x0208
    kPmCvtLogDefault = 17,  // group * 65536 + index: log the text with "Use Default Value" (waits)
    kPmValueByNo = 18,      // group * 65536 + parameter number
    kPmSizesKnown = 20,     // acknowledge only (waits)
    kPmIdle = 100,          // the thread became idle
    kPmNewCmd = 101,        // lParam = the command starting
};

// How message 0 wants its text shown (lParam).
inline constexpr int64_t kFailShow = 1;
inline constexpr int64_t kFailShowDb = 2;
inline constexpr int64_t kFailPanel = 3;
inline constexpr int64_t kFailLog = 4;
// A drive that has answered nothing for this long during a long operation is taken as lost.
inline constexpr std::chrono::milliseconds kDriveSilenceLimit{1000};

// Write options of command 9.
inline constexpr int kWriteChanged = 0;
inline constexpr int kWriteAll = 1;

// The copy keypad (its registers: reg::kpd in link/DriveRegisters.h).
inline constexpr uint16_t kKpdSignature = 0x5A5A;
inline constexpr int kKpdGroups = 5;
inline constexpr int kKpdMaxBlock = 99;

// One block of a copy keypad, as a scan reads it.
struct KpdBlockInfo {
    uint16_t words[5] = {};  // 0x0000..0x0004: signature, drive type, J, watt, group 0's words
    std::string name;        // the two characters of 0x000F, 0x0010
    bool hasData() const { return words[0] == kKpdSignature; }
};

// Register of P<g>-<n>.
constexpr uint16_t ParaAddress(int g, int n) {
    return static_cast<uint16_t>(g * 256 + n);
}
// wParam/lParam packing of group and index.
constexpr int64_t PackGroup(int g, int index) {
    return static_cast<int64_t>(g) * 65536 + index;
}
constexpr int PackedGroup(int64_t v) {
    return static_cast<int>(v / 65536);
}
constexpr int PackedIndex(int64_t v) {
    return static_cast<int>(v % 65536);
}

class CParaThread : public SuspendableThread {
  public:
    CParaThread();
    ~CParaThread() override;

    // --- Fields a window sets while the thread is suspended ---
    std::atomic<int32_t> Cmd{kParaCmdNone};
    std::atomic<int32_t> Status{kParaCmdNone};
    MessageTargetPtr owner;
    int32_t nGpIdx = 0;   // commands 8 and 10: group
    int32_t nRecIdx = 0;  // commands 8 and 10: record index
    int16_t nKpdBlock = 0;
    std::string fileName;
    PARA_CLASS* pTarget = nullptr;
    PARA_CLASS* pSource = nullptr;  // old set of a conversion
    int compareKind = 0;            // 0, 1 or 2 (command 15)
    int writeOption = kWriteChanged;
    // The configuration database file of command 4 (empty: the program's database).
    std::filesystem::path databasePath;
    // The window's tab switch during writes (a synchronous call into the window thread).
    std::function<void(int group)> switchTab;
    // The longest wait for an acknowledgement.
    std::chrono::milliseconds AckTimeout{std::chrono::minutes(10)};

    // Starts `cmd` (the thread must be idle): sets Cmd and resumes.
    void Start(int32_t cmd);
    // The Stop button: Cmd = 0 and wake a waiting thread. (The port is the thread's own; it
    // gives it back when the command returns.)
    void Stop();
    // The window handled a waiting message.
    void Acknowledge();
    // Waits until the thread is idle (Status 0 and suspended); false after `timeout`.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // Whether the factory access codes a command wrote to P2-08 are still in force (the
    // command ended before it could take them back: stopped, the drive lost). Shared, so that
    // taking them back later (LockFactoryAccess) needs nothing of the thread.
    std::shared_ptr<std::atomic<bool>> factoryAccessOpen() const { return accessOpen_; }

    // --- Shared with the windows ---
    // The model information of the last load (drive, compare or .par file).
    Guarded<MDL_INF> MdlInfBlock;
    // The conversion log text: set before each conversion report.
    GuardedText CvtLogText;
    // The records of a conversion question (message 12): the window reads both and puts its
    // answer into the target record's value before acknowledging (unchanged = the default).
    Guarded<PARA_ITEM> CvtSourceRec;
    Guarded<PARA_ITEM> CvtTargetRec;
    // Compare: the record as read from the drive (message 14, kinds 0 and 1).
    Guarded<PARA_ITEM> CmpScratchRec;

    // --- Direct methods (window thread, while the thread is idle) ---
    bool GetKeypadVersion(int block, int& version, int& driveType);
    bool GetDriverId(int32_t& id, bool acquirePort);
    bool GetKeypadRomBlockSize(int& blocks);
    // words: 0x0000..0x0004 of the block; name: the two characters of 0x000F, 0x0010.
    bool GetKeypadFileInfo(int block, uint16_t (&words)[5], std::string& name);
    // Reads the keypad's block count (into `count`, 0 until known) and then each block in
    // turn into `blocks`; `progress(done, count)` once the count is known (done 0) and after
    // each block. On failure ErrMsg says why and `blocks` keeps those read; the first failed
    // exchange ends the scan.
    bool ScanKeypadBlocks(int& count, std::vector<KpdBlockInfo>& blocks,
                          const std::function<void(int, int)>& progress = {});
    bool DeleteKeypadBlock(int block);
    bool RenameKeypadBlock(int block, std::string_view name);
    bool ReadOneRegister(uint16_t address, int16_t& value);
    bool WriteOneRegister(uint16_t address, uint16_t value);

    // Commands without a built-in method (tests, later tools).
    using CommandHandler = std::function<void(CParaThread&)>;
    static void SetCommandHandler(int32_t cmd, CommandHandler handler);

    // Posts message 33179 to the owner (message 0 carries ErrMsg as its text).
    void Post(int64_t code, int64_t lParam = 0);
    // Posts ErrMsg with message 0.
    void PostFailure(int64_t how = kFailShow);
    void ReportReadFailure(int g, int nNo, int64_t missingHow);
    // Clears the acknowledgement, posts and waits; false when the command was stopped (or the
    // window is gone) meanwhile.
    bool PostAndWait(int32_t cmd, int64_t code, int64_t lParam = 0);
    // True while `cmd` is still the requested command.
    bool Running(int32_t cmd) const { return Cmd.load() == cmd; }

  protected:
    void run() override;

  private:
    void Execute(int32_t cmd);

    // Commands.
    void LoadConfig_From_Drive();
    void ReadAll_From_Drive();
    void LoadConfig_From_DB();
    void LoadConfig_From_File();
    void Write_One_Para();
    void Write_Marked_Para();
    void Read_One_Para();
    void Load_Para_from_File();
    void Write_KeyPad();
    void Read_KeyPad();
    void Compare_Para();
    void Convert_Para_Version(bool writeToDrive);

    // Helpers.
    bool FactoryAccessOn();
    void FactoryAccessOffUnlessShown();
    // Takes a written P3-00..P3-02 value into the link settings and reopens the port.
    bool FollowLinkSetting(uint16_t address, int32_t value);
    // The rest of a conversion.
    bool CvtUseDefault(int32_t cmd, PARA_ITEM& target, int g, int index);
    bool CvtAskUser(int32_t cmd, const PARA_ITEM& source, PARA_ITEM& target, int g, int index);
    // Before reading the values (the port taken): factory access and the drive's model words
    // into MdlInfBlock with `comment`. A failure is posted.
    bool OpenValueRead(const std::string& comment, bool blankKeypadName);
    // Reads every record the drive has, in configuration order, and hands each value to `got`
    // (false: stop), with `pause` 1 ms after each exchange. A missing parameter is reported
    // `missingHow` and passed over. With BlockRead, runs of present parameters at consecutive
    // addresses are read up to 10 a frame; a run the drive refuses is read again one by one.
    // A drive that has gone, or has answered nothing for kDriveSilenceLimit or to two
    // requests in a row, is reported once and ends the read (driveLost_ is then set). False
    // when the command stopped or ended so.
    using ValueRead = std::function<bool(int g, int index, PARA_ITEM& item, uint16_t value)>;
    bool ReadEachValue(int32_t cmd, PARA_CLASS& set, int64_t missingHow, bool pause,
                       const ValueRead& got);
    bool driveLost_ = false;
    std::shared_ptr<std::atomic<bool>> accessOpen_ = std::make_shared<std::atomic<bool>>(false);

    std::mutex ackMutex_;
    std::condition_variable ackCv_;
    bool ack_ = false;
};

// The one parameter thread of the program: created suspended with the main window, replaced
// by the list editor's hidden button.
extern std::unique_ptr<CParaThread> thrdPara;

// "P<g>-<n>" with plain decimal numbers, as the thread's error texts name a parameter.
std::string ParaName(int g, int n);

// Takes the factory access codes back (P2-08 = 0, then the second code) when `open` says they
// are in force, with the port taken as the parameter thread does; the maintenance switch
// "Enable Hidden Parameters" keeps them on purpose. True when nothing is left open.
bool LockFactoryAccess(std::atomic<bool>& open);

}  // namespace orva
