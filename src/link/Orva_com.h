// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive link: one object (gComm) through which every window and thread talks to the
// drive, Modbus ASCII (LRC) or RTU (CRC-16) over one serial port, plus the vendor functions
// 0x67 (identity) and 0xF0 (parameter configuration) and the raw scope stream.
//
// Every operation is a blocking request/reply exchange on the calling thread. Only the holder
// of the port (PortArbiter) may call the exchanges; the timeouts-window accessors may be used
// from the UI thread at any time. On failure an operation leaves its report in ErrMsg and
// CommErrCode (base/State.h) and both port queues have been purged.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/MessageTarget.h"
#include "base/State.h"
#include "link/SerialPort.h"

namespace orva {

// Where auto-detection posts its progress (messages 1000/1001/1002): the settings window
// fills it before starting the search.
struct DetectTarget {
    uint32_t msgId = WM_AUTO_DETECT;
    MessageTargetPtr target;
    // Probe the current station instead of the broadcast-like 255.
    bool assignedStation = false;
};

// The hidden timeouts window's fields, kept as typed: they are converted when used, and a
// text that is no integer makes ConfigurePort (and so OpenPort) fail while `use` is set.
struct ManualCommSetting {
    bool use = false;                              // "Use Manual Setting"
    std::string readIntervalTimeout = "16";        // "ReadIntervalTimeout:"
    std::string readTotalTimeoutConstant = "150";  // "ReadTotalTimeoutConstant:"
    std::string retryCount = "1";                  // "Retry Count:"
    std::string readRetryCount = "3";              // "Read Retry Count:"
};

// Converts a timeouts-window field as the platform's integer conversion does (surrounding
// blanks and a leading '+' allowed); on failure `error` is that conversion's text.
bool FieldToInt(const std::string& text, int& value, std::string& error);

// One frame on the line, for the trace hook (orva-cli --trace, the debug panel).
enum class FrameDirection : uint8_t { Sent, Received };
struct FrameTrace {
    FrameDirection direction;
    bool rtu;  // how the bytes are framed (render with FrameText, link/ModbusFrames.h)
    std::span<const uint8_t> bytes;
};
// Called on the exchanging thread for every request sent and every reply read (also an
// empty or partial one). It must not call back into the link.
using FrameTraceHook = std::function<void(const FrameTrace&)>;

// The factory of PosixSerialPort; the link uses it unless told otherwise.
SerialPortFactory DefaultSerialPortFactory();

class CORVA_COMM {
  public:
    static constexpr size_t kRxBufSize = 100;
    static constexpr size_t kTxBufSize = 102;
    static constexpr int kMaxReadRegs = 10;
    static constexpr int kMaxParaConf = 16;
    static constexpr int kParaConfWords = 16;
    static constexpr uint32_t kScopeStreamExtra = 1300;  // ReadScopeStream reads n + this

    explicit CORVA_COMM(SerialPortFactory factory = DefaultSerialPortFactory());
    ~CORVA_COMM();
    CORVA_COMM(const CORVA_COMM&) = delete;
    CORVA_COMM& operator=(const CORVA_COMM&) = delete;

    // Replaces how the port object is made (tests, the in-process virtual drive). Takes
    // effect at the next OpenPort.
    void SetPortFactory(SerialPortFactory factory);

    // --- Port ---
    // Port index i opens ComDevicePath(i) ("COM<i+1>").
    bool OpenPort(int portIndex, int baudIndex, int protocolIndex);
    bool ConfigurePort(int baudIndex, int protocolIndex);
    bool ClosePort();
    // Whether the last failure was the device going away (hang-up, EIO): retrying is useless
    // until the port is opened again.
    bool DeviceGone() const;
    // Searches the baud/protocol combinations for a drive; station, protocol and baud are
    // in/out. Defined with the identification code.
    bool AutoDetect(int portIndex, int& station, int& protocolIndex, int& baudIndex);

    // --- Exchanges (station is one byte: 1..254, 255 while auto-detecting) ---
    // count 1..10 registers from `address` into `values`.
    bool ReadRegs(int station, uint16_t address, int16_t* values, int count);
    // code = nDev0 * 65536 + nDev1; DevSubType = nDev2 (-1 on failure).
    bool ReadDevCode(int station, int32_t& code);
    // Fills nDev0, nDev1, nDev2 of `inf` (DevSubType -1 on failure).
    bool ReadDevInf(int station, DEV_INF& inf);
    // The first count (1..16) words of the 16-word configuration block of a parameter.
    bool ReadParaConf(int station, uint16_t paraAddress, uint16_t* words, int count);
    bool WriteReg(int station, uint16_t address, uint16_t value);
    // Always an RTU frame, whatever the framing in force; no reply is read.
    bool WriteRegNoReply(int station, uint16_t address, uint16_t value);
    bool WriteRegs(int station, uint16_t address, const uint16_t* values, int count);
    // Reads up to n + 1300 bytes of streamed scope data into `buffer` (which must hold that
    // many); true when any byte arrived, dwReadLength being the amount.
    bool ReadScopeStream(uint8_t* buffer, uint32_t n);

    // The last request (dwWritten bytes of TxBuf) and reply (dwReadLength bytes of RxBuf):
    // RTU as "%02X " per byte, ASCII as text with CR as "\CR" and LF as "\LF".
    std::string SentFrameText() const;
    std::string RecvFrameText() const;

    // --- Timeouts window ---
    CommTimeouts CurrentTimeouts() const;
    LineSettings CurrentLine() const;
    uint32_t GetRetryCount() const { return nRetry_Count.load(); }
    void SetRetryCount(uint32_t n) { nRetry_Count.store(n); }
    int32_t GetReadRetryCount() const { return nREAD_RETRY_CNT.load(); }
    void SetReadRetryCount(int32_t n) { nREAD_RETRY_CNT.store(n); }
    // Sets ReadIntervalTimeout and ReadTotalTimeoutConstant and applies them to the open
    // port now (or, while another thread is in an exchange, at the start of its next one).
    void SetReadTimeouts(uint32_t readIntervalTimeout, uint32_t readTotalTimeoutConstant);
    ManualCommSetting GetManualSetting() const { return manual_.get(); }
    void SetManualSetting(const ManualCommSetting& s) { manual_.set(s); }

    // --- Trace ---
    void SetTraceHook(FrameTraceHook hook);

    // --- Fields ---
    std::unique_ptr<SerialPort> hCom;  // kept (closed) after ClosePort
    std::atomic<bool> bOpened{false};
    std::atomic<bool> bRTU{false};
    uint8_t RxBuf[kRxBufSize] = {};
    uint8_t TxBuf[kTxBufSize] = {};
    uint32_t dwWritten = 0;
    uint32_t dwReadLength = 0;
    std::atomic<int32_t> nREAD_RETRY_CNT{3};
    std::atomic<bool> bLastOk{false};
    std::atomic<int32_t> nRetry{0};
    std::atomic<uint32_t> nRetry_Count{1};
    int16_t nLastExc = 0;
    std::atomic<bool> bNotify{false};
    DetectTarget* pNotify = nullptr;

  private:
    enum class ReadKind { Regs, DevInf, ParaConf };
    // What fits the transmit buffer.
    static constexpr size_t kMaxWriteRegsAscii = 20;
    static constexpr size_t kMaxWriteRegsRtu = 46;

    bool configureLocked(int baudIndex, int protocolIndex);
    void closeLocked();
    void applyPendingTimeouts();
    void trace(FrameDirection dir, bool rtu, const uint8_t* bytes, size_t n);
    bool sendFrame(size_t len, bool rtuFrame);
    // Reads up to `expected` bytes into dst with 1 + nREAD_RETRY_CNT read calls, leaving the
    // count in dwReadLength. False only when a read call failed.
    bool readReply(uint8_t* dst, size_t expected, bool rtuFrame);
    void purgeQueues();
    std::string portErrorText() const;
    // Sets CommErrCode (unless code is null) and ErrMsg, and purges both queues.
    void fail(std::string_view tag, const char* code, int msgId, std::string_view def,
              std::string_view suffix = {});
    template <typename Attempt>
    bool withRetries(Attempt&& attempt);

    bool readAttempt(ReadKind kind, int station, uint16_t address, int count, uint16_t* words);
    // ReadRegs and ReadParaConf: the count checked against the kind's limit, then the read
    // with its retries.
    bool readBlock(ReadKind kind, int station, uint16_t address, int count,
                   uint16_t (&words)[kParaConfWords]);
    bool writeRegAttempt(int station, uint16_t address, uint16_t value);
    bool writeRegsAttempt(int station, uint16_t address, const uint16_t* values, int count);

    SerialPortFactory factory_;
    Guarded<LineSettings> dcb_;
    Guarded<CommTimeouts> timeouts_;
    std::atomic<bool> timeoutsPending_{false};
    Guarded<ManualCommSetting> manual_;
    // Held by each operation that touches hCom, so the timeouts window (UI thread) never
    // reconfigures the port in the middle of another thread's read.
    mutable std::recursive_mutex portGuard_;
    std::mutex traceMutex_;
    FrameTraceHook trace_;
};

extern CORVA_COMM gComm;

}  // namespace orva
