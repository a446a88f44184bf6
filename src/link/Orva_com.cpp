// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Orva_com.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/Settings.h"
#include "base/Texts.h"
#include "link/LinkTables.h"
#include "link/ModbusFrames.h"

namespace orva {

// The shared instance; its public port operations take portGuard_.
CORVA_COMM gComm;

namespace {

using modbus::Command;
using modbus::Framing;
using modbus::ReplyFault;

// Msg looks up message texts by id in this section, passing the given default.
constexpr std::string_view kSection = "CORVA_COMM";
// With a write multiplier of 0, every write gets this same limit, whatever its length.
constexpr uint32_t kWriteTotalTimeoutConstant = 800;  // ms

std::string Msg(int id, std::string_view def) {
    return MsgText(kSection, id, def);
}

Framing FramingOf(bool rtu) {
    return rtu ? Framing::Rtu : Framing::Ascii;
}

}  // namespace

// The timeouts window's fields convert as the platform's integer conversion does; the error
// text is the one that conversion raises.
bool FieldToInt(const std::string& text, int& value, std::string& error) {
    // Trims spaces and tabs at both ends and accepts one leading '+'. So " +12 " gives 12, "-5"
    // gives -5, and "12a", "", "+-3" or a value outside int fail with the same text. `value` is
    // left unchanged on failure.
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) {
        error = "'" + text + "' is not a valid integer value";
        return false;
    }
    value = v;
    return true;
}

namespace {

struct Tags {
    const char* ascii;
    const char* rtu;
    // Picks the report tag for the framing in force.
    const char* of(bool useRtu) const { return useRtu ? rtu : ascii; }
};
constexpr Tags kReadRegsTags{"#CErr211 ", "#CErr212 "};
constexpr Tags kDevInfTags{"#CErr214 ", "#CErr215 "};
constexpr Tags kParaConfTags{"#CErr216 ", "#CErr217 "};
constexpr Tags kWriteRegTags{"#CErr311", "#CErr312 "};
constexpr Tags kWriteRegsTags{"#CErr313 ", "#CErr314 "};
constexpr const char* kOpenTag = "#CErr100 ";
constexpr const char* kConfigureTag = "#CErr101 ";
constexpr const char* kScopeTag = "#CErr213 ";

// A WriteReg refused by the drive: exception codes 1..9.
struct ExcRow {
    const char* code;
    int id;
    const char* text;
};
// Indexed by exception code minus one, so code 1 takes the first row. Each row holds the
// CommErrCode, the message id and its default text.
constexpr ExcRow kWriteExceptions[9] = {
    {".0019", 31, "Group Error: Read/Write unexisted parameter group"                        },
    {".0020", 32, "Parameter Error: Read/Write unexisted parameter"                          },
    {".0021", 33, "Value Error: Setting value is not within the setting range"               },
    {".0022", 34, "Numbers of Data Error: Numbers of read and write data exceed the maximum."},
    {".0023", 35, "0 Number Error: Number of read and write data is 0."                      },
    {".0016", 36, "Writ the READ ONLY parameter!"                                            },
    {".0024", 37,
     "Illegal Value: Although the setting value is within the setting range, it is not a legal "
     "value for this parameter. "                                                            },
    {".0017", 38, "Password Err ! Parameter is write Protected !"                            },
    {".0018", 39, "SON Protection: This parameter cannot be enabled when Servo On!"          },
};

constexpr const char* kNotSupported = "Cmd Parameter Err ! Not Supported !";

// Formats a port error as "code:text", for example "16:… is in use …".
std::string ErrorText(const SerialError& e) {
    return std::to_string(e.code) + ":" + e.text;
}

}  // namespace

CORVA_COMM::CORVA_COMM(SerialPortFactory factory) : factory_(std::move(factory)) {}

CORVA_COMM::~CORVA_COMM() {
    ClosePort();
}

void CORVA_COMM::SetPortFactory(SerialPortFactory factory) {
    std::lock_guard g(portGuard_);
    factory_ = std::move(factory);
}

void CORVA_COMM::SetTraceHook(FrameTraceHook hook) {
    std::lock_guard g(traceMutex_);
    trace_ = std::move(hook);
}

// The hook has its own mutex, so it can be replaced while an exchange runs. It sees the bytes
// written and the bytes read, even when fewer than expected.
void CORVA_COMM::trace(FrameDirection dir, bool rtu, const uint8_t* bytes, size_t n) {
    std::lock_guard g(traceMutex_);
    if (trace_) trace_(FrameTrace{dir, rtu, std::span<const uint8_t>(bytes, n)});
}

// --- Port ---

bool CORVA_COMM::OpenPort(int portIndex, int baudIndex, int protocolIndex) {
    // When the port is already open, only the report is written; the error code stays as it was.
    std::lock_guard g(portGuard_);
    if (bOpened) {
        // Nothing is touched: the open port stays as it was.
        SetErrorReport(kOpenTag, CommErrCode.get(), Msg(1, "Com port already opened !"));
        return false;
    }
    CommErrCode = ".0000";
    // With no factory there is no port, and the report shows the empty SerialError, code 0.
    std::unique_ptr<SerialPort> port = factory_ ? factory_() : nullptr;
    if (!port || !port->open(ComDevicePath(portIndex))) {
        const SerialError e = port ? port->lastError() : SerialError{};
        SetErrorReport(kOpenTag, ".0000",
                       Msg(0, "Com port open Failed !") + " \n" +
                           Msg(18, "Please Select the right COM port!") +
                           " \n\nGetLastError()=" + ErrorText(e));
        // A port that failed to open is still kept, so its lastError stays readable, for example
        // through DeviceGone.
        if (port) hCom = std::move(port);
        return false;
    }
    hCom = std::move(port);
    // bOpened is set before configuring, so after a configuration failure the port stays open and
    // ClosePort still closes it.
    bOpened = true;
    if (!configureLocked(baudIndex, protocolIndex)) {
        CommErrCode = ".0051";
        // configureLocked has already written its report to ErrMsg. It is reported again under the
        // open tag with code .0051.
        const std::string configureReport = ErrMsg.get();
        SetErrorReport(kOpenTag, ".0051", configureReport);
        return false;
    }
    const ManualCommSetting manual = manual_.get();
    // nREAD_RETRY_CNT is the number of extra read calls readReply may make for one reply. It comes
    // from the manual field, otherwise 3.
    if (manual.use) {
        int n = 0;
        std::string error;
        if (!FieldToInt(manual.readRetryCount, n, error)) {
            CommErrCode = ".0153";
            SetErrorReport(kOpenTag, ".0153", "GetLastError()=0:" + error);
            return false;
        }
        nREAD_RETRY_CNT = n;
    } else {
        nREAD_RETRY_CNT = 3;
    }
    return true;
}

bool CORVA_COMM::ConfigurePort(int baudIndex, int protocolIndex) {
    std::lock_guard g(portGuard_);
    return configureLocked(baudIndex, protocolIndex);
}

// The caller holds portGuard_. Timeouts are applied first, then the queues are purged, then the
// line is set. Read timeouts come from the baud table row unless the manual setting overrides
// them. Only a failed setLine or a missing port fails the call.
bool CORVA_COMM::configureLocked(int baudIndex, int protocolIndex) {
    const LineSettings line = LineFor(baudIndex, protocolIndex);
    bRTU = IsRtuProtocol(protocolIndex);

    const BaudRow row = BaudTableRow(baudIndex);
    CommTimeouts t;
    t.ReadIntervalTimeout = row.readIntervalTimeout;
    t.ReadTotalTimeoutConstant = row.readTotalTimeoutConstant;
    t.ReadTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = kWriteTotalTimeoutConstant;
    const ManualCommSetting manual = manual_.get();
    if (manual.use) {
        int interval = 0, total = 0;
        std::string error;
        if (!FieldToInt(manual.readIntervalTimeout, interval, error) ||
            !FieldToInt(manual.readTotalTimeoutConstant, total, error)) {
            SetErrorReport(kConfigureTag, CommErrCode.get(), error);
            return false;
        }
        t.ReadIntervalTimeout = static_cast<uint32_t>(interval);
        t.ReadTotalTimeoutConstant = static_cast<uint32_t>(total);
    }
    // Timeouts and purge results are not checked; the line settings decide.
    if (hCom) hCom->setTimeouts(t);
    // The timeouts are stored even without a port, and any pending change is cleared because these
    // values now stand.
    timeouts_ = t;
    timeoutsPending_ = false;
    if (hCom) hCom->purge();

    if (!hCom || !hCom->setLine(line)) {
        const SerialError e = hCom ? hCom->lastError() : SerialError{};
        CommErrCode = ".0002";
        SetErrorReport(kConfigureTag, ".0002",
                       Msg(2, "DCB Set Error !") + "\nGetLastError=" + ErrorText(e));
        return false;
    }
    // dcb_ changes only when the port accepted the line settings.
    dcb_ = line;
    return true;
}

bool CORVA_COMM::ClosePort() {
    std::lock_guard g(portGuard_);
    closeLocked();
    return true;
}

// Does nothing unless opened. Purging before closing drops any bytes still queued.
void CORVA_COMM::closeLocked() {
    if (!bOpened) return;
    if (hCom) {
        hCom->purge();
        hCom->close();
    }
    bOpened = false;
}

// --- Timeouts window ---

CommTimeouts CORVA_COMM::CurrentTimeouts() const {
    return timeouts_.get();
}

LineSettings CORVA_COMM::CurrentLine() const {
    return dcb_.get();
}

// The values are always stored. try_to_lock keeps a caller from blocking behind a running
// exchange. When the lock is busy, the flag defers the change; otherwise it is applied now. Only
// the read fields change.
void CORVA_COMM::SetReadTimeouts(uint32_t readIntervalTimeout, uint32_t readTotalTimeoutConstant) {
    CommTimeouts t = timeouts_.get();
    t.ReadIntervalTimeout = readIntervalTimeout;
    t.ReadTotalTimeoutConstant = readTotalTimeoutConstant;
    timeouts_ = t;
    std::unique_lock g(portGuard_, std::try_to_lock);
    if (!g.owns_lock()) {
        // Another thread is mid-exchange; it picks the values up when it starts its next one.
        timeoutsPending_ = true;
        return;
    }
    if (bOpened && hCom) hCom->setTimeouts(t);
}

void CORVA_COMM::applyPendingTimeouts() {
    // exchange(false) clears the flag as it reads it, so a pending change is applied once, at the
    // start of the next exchange under portGuard_.
    if (timeoutsPending_.exchange(false) && bOpened && hCom) hCom->setTimeouts(timeouts_.get());
}

// --- Exchange pieces ---

bool CORVA_COMM::sendFrame(size_t len, bool rtuFrame) {
    // Zeroing both counts first means SentFrameText and RecvFrameText never show an earlier
    // exchange. A length of 0 from a builder fails without writing.
    dwWritten = 0;
    dwReadLength = 0;  // no reply to this request yet
    if (!hCom || len == 0) return false;
    size_t written = 0;
    const bool ok = hCom->write(TxBuf, len, written);
    dwWritten = static_cast<uint32_t>(std::min(written, len));
    trace(FrameDirection::Sent, rtuFrame, TxBuf, dwWritten);
    return ok;
}

// Makes up to 1 + nREAD_RETRY_CNT read calls, each asking only for what is still missing; a
// negative count counts as 0. For example, with 3 retries and 8 bytes expected, reads of 5, 0 and
// 3 bytes end after the third call. A short total is not a failure here; callers check
// dwReadLength.
bool CORVA_COMM::readReply(uint8_t* dst, size_t expected, bool rtuFrame) {
    dwReadLength = 0;
    const int64_t calls = 1 + std::max<int64_t>(0, nREAD_RETRY_CNT.load());
    bool ok = true;
    size_t have = 0;
    for (int64_t i = 0; i < calls && have < expected; ++i) {
        size_t got = 0;
        if (!hCom || !hCom->read(dst + have, expected - have, got)) {
            ok = false;
            break;
        }
        have += std::min(got, expected - have);
    }
    dwReadLength = static_cast<uint32_t>(have);
    trace(FrameDirection::Received, rtuFrame, dst, have);
    return ok;
}

// Empty when there is no port or the port has recorded no error.
std::string CORVA_COMM::portErrorText() const {
    // The port's own account (a vanished adapter, a lost permission) follows the message.
    if (!hCom) return {};
    const SerialError& e = hCom->lastError();
    if (e.code == 0 && e.text.empty()) return {};
    return " \nGetLastError()=" + ErrorText(e);
}

void CORVA_COMM::purgeQueues() {
    if (hCom) hCom->purge();
}

// A null code keeps the current CommErrCode. The queues are purged after the report, so late bytes
// of this reply cannot be read as the next reply.
void CORVA_COMM::fail(std::string_view tag, const char* code, int msgId, std::string_view def,
                      std::string_view suffix) {
    if (code) CommErrCode = code;
    std::string message = Msg(msgId, def);
    message.append(suffix);
    SetErrorReport(tag, CommErrCode.get(), message);
    purgeQueues();
}

bool CORVA_COMM::DeviceGone() const {
    std::lock_guard g(portGuard_);
    return hCom && hCom->lastError().vanished;
}

// nRetry counts attempts made. There is always at least one, even when nRetry_Count is 0. For
// example, with nRetry_Count 3 and every attempt failing, three attempts run and nRetry ends at 3.
// A vanished device stops the loop early.
template <typename Attempt>
bool CORVA_COMM::withRetries(Attempt&& attempt) {
    nRetry = 0;
    const uint32_t allowed = nRetry_Count.load();
    do {
        bLastOk = attempt();
        ++nRetry;
        // A vanished device does not come back within an exchange.
    } while (!bLastOk && static_cast<uint32_t>(nRetry.load()) < allowed && !DeviceGone());
    return bLastOk;
}

// One read exchange in the framing in force. `words` receives the data words on success.
bool CORVA_COMM::readAttempt(ReadKind kind, int station, uint16_t address, int count,
                             uint16_t* words) {
    // bRTU is read once, so the request, the expected length and the reply check all use the same
    // framing.
    const bool rtu = bRTU;
    const Framing f = FramingOf(rtu);
    const uint8_t st = static_cast<uint8_t>(station);
    const std::span<uint8_t> tx(TxBuf);
    Command cmd = Command::ReadRegs;
    Tags tags = kReadRegsTags;
    size_t len = 0;
    switch (kind) {
        case ReadKind::Regs:
            len = modbus::BuildReadRegs(tx, f, st, address, static_cast<uint16_t>(count));
            break;
        case ReadKind::DevInf:
            cmd = Command::ReadDevInf;
            tags = kDevInfTags;
            len = modbus::BuildReadDevInf(tx, f, st);
            break;
        case ReadKind::ParaConf:
            cmd = Command::ReadParaConf;
            tags = kParaConfTags;
            len = modbus::BuildReadParaConf(tx, f, st, address);
            break;
    }
    const char* tag = tags.of(rtu);

    if (!sendFrame(len, rtu)) {
        fail(tag, ".0005", 5, " Comm port Sending Failed !", portErrorText());
        return false;
    }
    // The expected length depends on the command, the framing and the word count.
    const size_t expected = modbus::ReplyLength(cmd, f, count);
    if (!readReply(RxBuf, expected, rtu)) {
        fail(tag, ".0006", 6, "Comm port read Error !", portErrorText());
        return false;
    }
    // A configuration reply must arrive whole. The other reads take any non-empty reply and leave
    // the rest to CheckReply.
    if (kind == ReadKind::ParaConf) {
        if (dwReadLength < expected) {
            fail(tag, ".0010", 10, "Read Data number Error !");
            return false;
        }
    } else if (dwReadLength == 0) {
        fail(tag, ".0007", 7, "Comm port no response !");
        return false;
    }
    // In ASCII the reply is ended with a zero, which needs RxBuf to have room one byte past
    // dwReadLength.
    if (!rtu) RxBuf[dwReadLength] = 0;  // handled as text from here on

    const modbus::ReplyCheck r =
        modbus::CheckReply(cmd, f, std::span<const uint8_t>(RxBuf, dwReadLength), count,
                           std::span<uint16_t>(words, modbus::kParaConfWords));
    switch (r.fault) {
        case ReplyFault::None:
            return true;
        case ReplyFault::Stx:
            fail(tag, ".0008", 8, "Read STX Error !");
            return false;
        case ReplyFault::Exception:
            // Only register reads keep the exception code in LastReadExc.
            if (kind == ReadKind::Regs) LastReadExc = r.exception;
            fail(tag, ".0009", 9, kNotSupported);
            return false;
        case ReplyFault::ByteCount:
            // A wrong byte count in an ASCII configuration read is reported as .0016; every other
            // case is .0010.
            fail(tag, (kind == ReadKind::ParaConf && !rtu) ? ".0016" : ".0010", 10,
                 "Read Data no. Error !");
            return false;
        case ReplyFault::Checksum:
            if (rtu)
                fail(tag, ".0012", 12, "Read CRC Check Error !");
            else
                fail(tag, ".0011", 11, "Read LRC Check Error !");
            return false;
    }
    return false;
}

// --- Exchanges ---

bool CORVA_COMM::readBlock(ReadKind kind, int station, uint16_t address, int count,
                           uint16_t (&words)[kParaConfWords]) {
    // Pending timeouts are applied before the count check, so even a refused request applies them.
    applyPendingTimeouts();
    const bool conf = kind == ReadKind::ParaConf;
    if (count > (conf ? kMaxParaConf : kMaxReadRegs)) {
        // Refused before anything is sent; CommErrCode stays as it was.
        SetErrorReport(
            (conf ? kParaConfTags : kReadRegsTags).of(bRTU), CommErrCode.get(),
            conf ? Msg(14, "Read CFG Exceeds MAX no. !") : Msg(4, "Read Exceeds MAX Data no. !"));
        return false;
    }
    // A configuration is always read whole.
    const int n = conf ? kParaConfWords : count;
    return withRetries([&] { return readAttempt(kind, station, address, n, words); });
}

bool CORVA_COMM::ReadRegs(int station, uint16_t address, int16_t* values, int count) {
    std::lock_guard g(portGuard_);
    uint16_t words[modbus::kParaConfWords];
    if (!readBlock(ReadKind::Regs, station, address, count, words)) return false;
    // Words are reinterpreted as signed, so 0xFFFF becomes -1.
    for (int i = 0; i < count; ++i) values[i] = static_cast<int16_t>(words[i]);
    return true;
}

bool CORVA_COMM::ReadDevInf(int station, DEV_INF& inf) {
    std::lock_guard g(portGuard_);
    applyPendingTimeouts();
    uint16_t words[modbus::kParaConfWords];
    if (!withRetries([&] {
            return readAttempt(ReadKind::DevInf, station, modbus::kDevInfAddress,
                               modbus::kDevInfWords, words);
        })) {
        // -1 marks the device sub type as unknown after a failed read.
        DevSubType = -1;
        return false;
    }
    inf.nDev0 = static_cast<int16_t>(words[0]);
    inf.nDev1 = static_cast<int16_t>(words[1]);
    inf.nDev2 = static_cast<int16_t>(words[2]);
    return true;
}

bool CORVA_COMM::ReadDevCode(int station, int32_t& code) {
    std::lock_guard g(portGuard_);
    DEV_INF inf;
    if (!ReadDevInf(station, inf)) return false;  // DevSubType is -1 then
    code = inf.identityCode();
    // On success the sub type is the third device word.
    DevSubType = inf.nDev2;
    return true;
}

bool CORVA_COMM::ReadParaConf(int station, uint16_t paraAddress, uint16_t* words, int count) {
    std::lock_guard g(portGuard_);
    uint16_t block[modbus::kParaConfWords];
    if (!readBlock(ReadKind::ParaConf, station, paraAddress, count, block)) return false;
    std::copy_n(block, count, words);
    return true;
}

bool CORVA_COMM::writeRegAttempt(int station, uint16_t address, uint16_t value) {
    const bool rtu = bRTU;
    const Framing f = FramingOf(rtu);
    const char* tag = kWriteRegTags.of(rtu);
    const size_t len = modbus::BuildWriteReg(std::span<uint8_t>(TxBuf), f,
                                             static_cast<uint8_t>(station), address, value);
    if (!sendFrame(len, rtu)) {
        // In RTU the send failure report strips the message's leading spaces and names the port
        // error as "Error Code=". ASCII uses the shared form.
        if (rtu) {
            const SerialError e = hCom ? hCom->lastError() : SerialError{};
            std::string text = Msg(5, " Comm port Sending Failed !");
            // For example, " Comm port Sending Failed !" becomes "Comm port Sending Failed !".
            text.erase(0, text.find_first_not_of(' '));
            CommErrCode = ".0005";
            SetErrorReport(tag, ".0005", text + " \nError Code=" + ErrorText(e));
            purgeQueues();
        } else {
            fail(tag, ".0005", 5, " Comm port Sending Failed !", portErrorText());
        }
        return false;
    }
    // Only RTU treats a short write as a send failure; an ASCII request goes on to read a reply.
    if (rtu && dwWritten < len) {
        // A short write would otherwise leave the previous report standing.
        fail(tag, ".0005", 5, " Comm port Sending Failed !");
        return false;
    }
    const size_t expected = modbus::ReplyLength(Command::WriteReg, f, 0);
    if (!readReply(RxBuf, expected, rtu)) {
        fail(tag, ".0006", 6, "Comm port read Error !", portErrorText());
        return false;
    }
    if (dwReadLength == 0) {
        fail(tag, ".0007", 7, "Comm port no response !");
        return false;
    }
    if (!rtu) RxBuf[dwReadLength] = 0;
    const modbus::ReplyCheck r = modbus::CheckReply(
        Command::WriteReg, f, std::span<const uint8_t>(RxBuf, dwReadLength), 0, {});
    switch (r.fault) {
        case ReplyFault::None:
            return true;
        case ReplyFault::Stx:
            fail(tag, ".0008", 8, "Read STX Error !");
            return false;
        case ReplyFault::Exception: {
            // nLastExc keeps any exception code. Codes 1 to 9 take their own text from the table;
            // any other code reports the code with both frames.
            nLastExc = static_cast<int16_t>(r.exception);
            if (r.exception >= 1 && r.exception <= 9) {
                const ExcRow& row = kWriteExceptions[r.exception - 1];
                fail(tag, row.code, row.id, row.text);
            } else {
                const std::string suffix = std::string(rtu ? " Error code=" : "\nError code=") +
                                           std::to_string(r.exception) + "=>" + RecvFrameText() +
                                           ", Cmd=" + SentFrameText();
                fail(tag, ".0009", 9, kNotSupported, suffix);
            }
            return false;
        }
        // A byte-count fault is reported as a checksum fault here.
        case ReplyFault::ByteCount:  // not checked for writes
        case ReplyFault::Checksum:
            if (rtu)
                fail(tag, ".0012", 12, "Read CRC Check Error !");
            else
                fail(tag, ".0011", 11, "Read LRC Check Error !");
            return false;
    }
    return false;
}

bool CORVA_COMM::WriteReg(int station, uint16_t address, uint16_t value) {
    std::lock_guard g(portGuard_);
    applyPendingTimeouts();
    return withRetries([&] { return writeRegAttempt(station, address, value); });
}

// Always uses RTU framing whatever bRTU says. It reads no reply and makes one attempt, so only a
// send failure is reported.
bool CORVA_COMM::WriteRegNoReply(int station, uint16_t address, uint16_t value) {
    std::lock_guard g(portGuard_);
    applyPendingTimeouts();
    const size_t len = modbus::BuildWriteReg(std::span<uint8_t>(TxBuf), Framing::Rtu,
                                             static_cast<uint8_t>(station), address, value);
    if (!sendFrame(len, true)) {
        fail(kWriteRegTags.rtu, ".0005", 5, " Comm port Sending Failed !", portErrorText());
        return false;
    }
    return true;
}

bool CORVA_COMM::writeRegsAttempt(int station, uint16_t address, const uint16_t* values,
                                  int count) {
    const bool rtu = bRTU;
    const Framing f = FramingOf(rtu);
    const char* tag = kWriteRegsTags.of(rtu);
    const size_t len =
        modbus::BuildWriteRegs(std::span<uint8_t>(TxBuf), f, static_cast<uint8_t>(station), address,
                               std::span<const uint16_t>(values, static_cast<size_t>(count)));
    // RTU failures carry both frames for the report.
    auto failRegs = [&](const char* code, int id, std::string_view def,
                        std::string_view suffix = {}) {
        fail(tag, code, id, def, suffix);
        // The frames are appended to ErrMsg after fail has written the report and purged.
        if (rtu) ErrMsg += "\nCMD : " + SentFrameText() + "\nIN  : " + RecvFrameText() + "\n";
        return false;
    };
    if (!sendFrame(len, rtu)) {
        dwReadLength = 0;
        return failRegs(".0005", 5, " Comm port Sending Failed !", portErrorText());
    }
    const size_t expected = modbus::ReplyLength(Command::WriteRegs, f, count);
    if (!readReply(RxBuf, expected, rtu))
        return failRegs(".0006", 6, "Comm port read Error !", portErrorText());
    if (dwReadLength == 0) return failRegs(".0007", 7, "Comm port no response !");
    if (!rtu) RxBuf[dwReadLength] = 0;
    const modbus::ReplyCheck r = modbus::CheckReply(
        Command::WriteRegs, f, std::span<const uint8_t>(RxBuf, dwReadLength), count, {});
    switch (r.fault) {
        case ReplyFault::None:
            return true;
        case ReplyFault::Stx:
            return failRegs(".0008", 8, "Read STX Error !");
        case ReplyFault::Exception:
            return failRegs(".0009", 9, kNotSupported);
        case ReplyFault::ByteCount:
        case ReplyFault::Checksum:
            return rtu ? failRegs(".0012", 12, "Read CRC Check Error !")
                       : failRegs(".0011", 11, "Read LRC Check Error !");
    }
    return false;
}

bool CORVA_COMM::WriteRegs(int station, uint16_t address, const uint16_t* values, int count) {
    std::lock_guard g(portGuard_);
    applyPendingTimeouts();
    // The limit depends on the framing because the two framings need different room in the
    // transmit buffer for the same values. Negative counts are refused as well.
    const size_t maxValues = bRTU ? kMaxWriteRegsRtu : kMaxWriteRegsAscii;
    if (count < 0 || static_cast<size_t>(count) > maxValues) {
        // The request would not fit the transmit buffer.
        SetErrorReport(kWriteRegsTags.of(bRTU), CommErrCode.get(),
                       Msg(40, "Write Exceeds MAX Data no. !"));
        return false;
    }
    return withRetries([&] { return writeRegsAttempt(station, address, values, count); });
}

// Sends nothing: it reads n + kScopeStreamExtra bytes in one readReply. On failure the report
// holds the read error and the outcome of a purge attempted on the spot.
bool CORVA_COMM::ReadScopeStream(uint8_t* buffer, uint32_t n) {
    std::lock_guard g(portGuard_);
    applyPendingTimeouts();
    const size_t wanted = static_cast<size_t>(n) + kScopeStreamExtra;
    if (!readReply(buffer, wanted, bRTU)) {
        const SerialError e = hCom ? hCom->lastError() : SerialError{};
        CommErrCode = ".0013";
        std::string text = Msg(13, "Comm port read Scope Data Error!");
        text += hCom ? " hCom not Null, \n" : " hCom is Null, \n";
        text += " \n1st=> GetLastError()=" + ErrorText(e);
        if (hCom && hCom->purge())
            text += "\n2nd=> PurgeComm() OK";
        else
            text +=
                " \n2nd=> GetLastError()=" + ErrorText(hCom ? hCom->lastError() : SerialError{});
        SetErrorReport(kScopeTag, ".0013", text);
        return false;
    }
    if (dwReadLength == 0) {
        // Here the error code carries the read length after the code, which is always 0 at this
        // point.
        CommErrCode = ".0007 dwReadLength=" + std::to_string(dwReadLength);
        SetErrorReport(kScopeTag, CommErrCode.get(), Msg(7, "Comm port no response !"));
        purgeQueues();
        return false;
    }
    return true;
}

std::string CORVA_COMM::SentFrameText() const {
    // The shown length is capped at the buffer size, so a count larger than the buffer cannot read
    // past it.
    return modbus::FrameText(
        FramingOf(bRTU), std::span<const uint8_t>(TxBuf, std::min<size_t>(dwWritten, kTxBufSize)));
}

std::string CORVA_COMM::RecvFrameText() const {
    return modbus::FrameText(
        FramingOf(bRTU),
        std::span<const uint8_t>(RxBuf, std::min<size_t>(dwReadLength, kRxBufSize)));
}

}  // namespace orva
