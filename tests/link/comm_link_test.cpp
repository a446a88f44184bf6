// CORVA_COMM against a scripted byte-level peer: what goes on the line, how replies are read
// and checked, retries, error reports, port configuration and the timeouts-window state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "link/ScriptedPort.h"

// Counts heap allocations made by the thread that has counting switched on. The replacement
// pair is malloc/free throughout; GCC cannot see that across inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// thread_local, so only allocations on the thread that switched counting on are counted; other
// threads cannot disturb the tally.
thread_local bool tCountAllocations = false;
thread_local int tAllocations = 0;
}  // namespace

// Replaces the global allocator for the whole test binary. A zero size asks malloc for one byte,
// so the call never returns null, and failure throws as throwing new must.
void* operator new(std::size_t n) {
    if (tCountAllocations) ++tAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Pairs with the malloc in operator new above.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form ignores the size and frees the same way.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace orva {
namespace {

using test::Bytes;
using test::ByteVec;
using test::Piece;
using test::Reply;
using test::ScriptedLine;

// Independent little framers for building the peer's replies.
ByteVec AsciiFrame(const ByteVec& msg) {
    // Independent ASCII framer: a colon, two upper-case hex digits per byte, the LRC and CR LF.
    // For {01 03 02 FF FE} the sum is 0x203, its low byte 0x03 gives an LRC of 0xFD, so the frame
    // is ":010302FFFEFD\r\n".
    std::string s = ":";
    unsigned sum = 0;
    char hex[3];
    for (uint8_t b : msg) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        s += hex;
        sum += b;
    }
    // The outer mask turns a low byte of 0 into an LRC of 0 rather than 0x100.
    std::snprintf(hex, sizeof hex, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    s += hex;
    s += "\r\n";
    return Bytes(s);
}

// Independent CRC-16: start value 0xFFFF and reflected polynomial 0xA001, shifted bit by bit. The
// message is taken by value so the two CRC bytes can be appended, low byte first.
ByteVec RtuFrame(ByteVec msg) {
    unsigned crc = 0xFFFF;
    for (uint8_t b : msg) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    msg.push_back(static_cast<uint8_t>(crc & 0xFF));
    msg.push_back(static_cast<uint8_t>(crc >> 8));
    return msg;
}

ByteVec Frame(bool rtu, const ByteVec& msg) {
    return rtu ? RtuFrame(msg) : AsciiFrame(msg);
}

constexpr int kAsciiProtocol = 4;  // 8,E,1 ASCII
constexpr int kRtuProtocol = 7;    // 8,E,1 RTU

// Each test starts from reset program state and settings and a new scripted line, whose factory
// gives the CORVA_COMM its port.
class CommTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgramState();
        ReleaseSettingsFiles();
        line = std::make_shared<ScriptedLine>();
        comm = std::make_unique<CORVA_COMM>(line->factory());
    }
    void TearDown() override {
        comm.reset();
        ResetProgramState();
        ReleaseSettingsFiles();
    }
    // Anything written while opening is discarded so tests see only their own requests, and the
    // purge count is recorded so a later purge after a failure can be detected.
    void Open(bool rtu) {
        ASSERT_TRUE(comm->OpenPort(0, 1, rtu ? kRtuProtocol : kAsciiProtocol)) << ErrMsg.get();
        line->takeWrites();
        purgesAtOpen = line->purges;
    }
    std::string Written(size_t i = 0) {
        const auto w = line->takeWrites();
        if (i >= w.size()) return "<none>";
        return std::string(w[i].begin(), w[i].end());
    }

    std::shared_ptr<ScriptedLine> line;
    std::unique_ptr<CORVA_COMM> comm;
    int purgesAtOpen = 0;
};

// --- The two example frames and the read path ---

TEST_F(CommTest, AsciiReadRegsExampleFrame) {
    Open(false);
    line->reply({AsciiFrame({0x01, 0x03, 0x02, 0xFF, 0xFE})});
    int16_t v = 0;
    ASSERT_TRUE(comm->ReadRegs(1, 0x0000, &v, 1)) << ErrMsg.get();
    const auto w = line->takeWrites();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(std::string(w[0].begin(), w[0].end()), ":010300000001FB\r\n");
    // The reply word 0xFFFE is read back as the signed value -2.
    EXPECT_EQ(v, -2);
    // 17 is the 15 printable characters plus CR LF; dwReadLength holds the reply length expected
    // for one register.
    EXPECT_EQ(comm->dwWritten, 17u);
    EXPECT_EQ(comm->dwReadLength, 15u);  // the expected reply length
    EXPECT_EQ(comm->SentFrameText(), ":010300000001FB\\CR\\LF");
    EXPECT_EQ(comm->RecvFrameText(), ":010302FFFEFD\\CR\\LF");
}

TEST_F(CommTest, RtuReadRegsExampleFrame) {
    Open(true);
    line->reply({RtuFrame({0x01, 0x03, 0x02, 0x12, 0x34})});
    int16_t v = 0;
    ASSERT_TRUE(comm->ReadRegs(1, 0x0000, &v, 1)) << ErrMsg.get();
    const auto w = line->takeWrites();
    ASSERT_EQ(w.size(), 1u);
    // The CRC bytes 84 0A match the "read P0-00" row of the frame table.
    EXPECT_EQ(w[0], (ByteVec{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(comm->SentFrameText(), "01 03 00 00 00 01 84 0A ");
}

TEST_F(CommTest, ReadRegsTenValues) {
    for (bool rtu : {false, true}) {
        SCOPED_TRACE(rtu ? "rtu" : "ascii");
        // Closing and reopening inside the loop gives each framing a fresh open with the protocol
        // set by Open.
        ResetProgramState();
        comm->ClosePort();
        Open(rtu);
        // Byte count 20 is ten words of two bytes; each word 0x80nn comes back as the negative
        // int16 0x8000 + i.
        ByteVec msg = {0x05, 0x03, 20};
        for (int i = 0; i < 10; ++i) {
            msg.push_back(0x80);
            msg.push_back(static_cast<uint8_t>(i));
        }
        line->reply({Frame(rtu, msg)});
        int16_t v[10] = {};
        ASSERT_TRUE(comm->ReadRegs(5, 0x0300, v, 10)) << ErrMsg.get();
        for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], static_cast<int16_t>(0x8000 + i));
    }
}

// CommErrCode is preset so it can be shown untouched: the refused read keeps ".0042" and puts it
// into its report.
TEST_F(CommTest, CountAboveTenRefusedBeforeSending) {
    Open(false);
    CommErrCode = ".0042";
    int16_t v[11] = {};
    EXPECT_FALSE(comm->ReadRegs(1, 0, v, 11));
    EXPECT_TRUE(line->takeWrites().empty());
    // No read call at all proves the refusal happens before anything is sent.
    EXPECT_EQ(line->readCallCount(), 0);
    EXPECT_EQ(CommErrCode.get(), ".0042");
    EXPECT_EQ(ErrMsg.get(), "#CErr211 .0042\nRead Exceeds MAX Data no. !");

    uint16_t conf[17] = {};
    EXPECT_FALSE(comm->ReadParaConf(1, 0x0208, conf, 17));
    EXPECT_TRUE(line->takeWrites().empty());
    EXPECT_EQ(ErrMsg.get(), "#CErr216 .0042\nRead CFG Exceeds MAX no. !");
}

TEST_F(CommTest, ReplyReadAsksForTheMissingBytes) {
    Open(false);
    const ByteVec full = AsciiFrame({0x01, 0x03, 0x02, 0x00, 0x07});  // 15 bytes
    // Three pieces with pauses between them: 1 + 3 read calls are enough.
    line->reply({ByteVec(full.begin(), full.begin() + 4), Piece::Timeout,
                 ByteVec(full.begin() + 4, full.begin() + 9),
                 ByteVec(full.begin() + 9, full.end())});
    int16_t v = 0;
    ASSERT_TRUE(comm->ReadRegs(1, 0, &v, 1)) << ErrMsg.get();
    EXPECT_EQ(v, 7);
    EXPECT_EQ(line->readCallCount(), 4);
    // Each read call asks only for the bytes still missing: 15, then 15 - 4 = 11, still 11 after
    // the empty timeout call, and 6 after five more bytes arrive.
    EXPECT_EQ(line->readSizes, (std::vector<size_t>{15, 11, 11, 6}));

    // With one extra read call only, the second half never arrives and the LRC fails.
    comm->nREAD_RETRY_CNT = 1;
    // With one extra read call, the first call gets 9 bytes and the second meets the timeout, so
    // the last 6 bytes never arrive.
    line->reply({ByteVec(full.begin(), full.begin() + 9), Piece::Timeout,
                 ByteVec(full.begin() + 9, full.end())});
    EXPECT_FALSE(comm->ReadRegs(1, 0, &v, 1));
    EXPECT_EQ(CommErrCode.get(), ".0011");
    // dwReadLength now holds the 9 bytes actually received rather than the 15 expected.
    EXPECT_EQ(comm->dwReadLength, 9u);
}

// --- Error codes ---

struct ErrorCase {
    const char* name;
    bool rtu;
    Reply reply;
    std::string errMsg;
};

// A report: "#CErr" + tag and code, then the text on its own line.
std::string M(const char* tagAndCode, const char* text) {
    return std::string("#CErr") + tagAndCode + "\n" + text;
}
const char* const kNoAnswer = "Comm port no response !";
const char* const kReadFailed = "Comm port read Error ! \nGetLastError()=5:Input/output error";
const char* const kStx = "Read STX Error !";
const char* const kNoCmd = "Cmd Parameter Err ! Not Supported !";
const char* const kCount = "Read Data no. Error !";
const char* const kShort = "Read Data number Error !";
const char* const kLrc = "Read LRC Check Error !";
const char* const kCrc = "Read CRC Check Error !";

TEST_F(CommTest, ReadRegsErrorReports) {
    // Tag 211 marks ASCII and 212 RTU register reads; a short RTU reply is reported as a CRC error
    // rather than a count error.
    const ErrorCase cases[] = {
        {"no response",      false, {},                                  M("211 .0007", kNoAnswer)  },
        {"no response rtu",  true,  {Piece::Timeout},                    M("212 .0007", kNoAnswer)  },
        {"read call failed", false, {Piece::ReadError},                  M("211 .0006", kReadFailed)},
        {"no colon",         false, {Bytes("?010302FFFEFD\r\n")},        M("211 .0008", kStx)       },
        {"exception",        false, {Bytes(":0183027A\r\n")},            M("211 .0009", kNoCmd)     },
        {"exception rtu",    true,  {RtuFrame({1, 0x83, 2})},            M("212 .0009", kNoCmd)     },
        {"byte count",       false, {AsciiFrame({1, 3, 4, 0, 1, 0, 2})}, M("211 .0010", kCount)     },
        {"byte count rtu",   true,  {RtuFrame({1, 3, 4, 0, 1, 0, 2})},   M("212 .0010", kCount)     },
        {"LRC",              false, {Bytes(":010302FFFEFE\r\n")},        M("211 .0011", kLrc)       },
        {"CRC",              true,  {ByteVec{1, 3, 2, 255, 254, 0, 0}},  M("212 .0012", kCrc)       },
        {"short rtu",        true,  {ByteVec{1, 3, 2}},                  M("212 .0012", kCrc)       },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm->ClosePort();
        Open(c.rtu);
        Reply withTail = c.reply;
        // Four timeouts use up the first read call and the three extra ones, so the trailing bytes
        // are still queued when the exchange fails.
        for (int i = 0; i < 4; ++i) withTail.push_back(Piece::Timeout);  // ends the reading
        withTail.push_back(Bytes("bytes after the reply, dropped by the purge"));
        line->reply(withTail);
        int16_t v = 0;
        EXPECT_FALSE(comm->ReadRegs(1, 0, &v, 1));
        EXPECT_EQ(ErrMsg.get(), c.errMsg);
        // A purge after the failure must remove those trailing bytes, so the next exchange starts
        // on a clean line.
        EXPECT_GT(line->purges, purgesAtOpen);
        EXPECT_TRUE(line->pending.empty());
    }
}

// A write failure ends the exchange before any read call.
TEST_F(CommTest, SendFailure) {
    Open(false);
    line->writeError = SerialError{5, "Input/output error"};
    int16_t v = 0;
    EXPECT_FALSE(comm->ReadRegs(1, 0, &v, 1));
    // The ASCII read report begins its text with a space and names GetLastError(), while the RTU
    // write report below says "Error Code=".
    EXPECT_EQ(ErrMsg.get(),
              "#CErr211 .0005\n Comm port Sending Failed ! \nGetLastError()=5:Input/output error");
    EXPECT_EQ(line->readCallCount(), 0);

    comm->ClosePort();
    Open(true);
    line->writeError = SerialError{5, "Input/output error"};
    EXPECT_FALSE(comm->WriteReg(1, 0x0208, 1));
    EXPECT_EQ(ErrMsg.get(),
              "#CErr312 .0005\nComm port Sending Failed ! \nError Code=5:Input/output error");
}

// The register read keeps the reply's exception code in LastReadExc.
TEST_F(CommTest, ExceptionToReadKeptInLastReadExc) {
    Open(false);
    line->reply({Bytes(":0183027A\r\n")});
    int16_t v = 0;
    EXPECT_FALSE(comm->ReadRegs(1, 0x0500, &v, 1));
    EXPECT_EQ(CommErrCode.get(), ".0009");
    EXPECT_EQ(LastReadExc.load(), 2);
    // Only the register read keeps it.
    LastReadExc = 0;
    // 0xE7 is the identity function 0x67 with the high bit set, so this is an exception reply, yet
    // LastReadExc stays 0.
    line->reply({AsciiFrame({1, 0xE7, 1})});
    DEV_INF inf;
    EXPECT_FALSE(comm->ReadDevInf(1, inf));
    EXPECT_EQ(CommErrCode.get(), ".0009");
    EXPECT_EQ(LastReadExc.load(), 0);
}

// --- WriteReg exceptions ---

TEST_F(CommTest, WriteRegExceptionTable) {
    struct Row {
        int exc;
        const char* code;
        const char* text;
    };
    const Row rows[] = {
        {1, ".0019", "Group Error: Read/Write unexisted parameter group"                        },
        {2, ".0020", "Parameter Error: Read/Write unexisted parameter"                          },
        {3, ".0021", "Value Error: Setting value is not within the setting range"               },
        {4, ".0022", "Numbers of Data Error: Numbers of read and write data exceed the maximum."},
        {5, ".0023", "0 Number Error: Number of read and write data is 0."                      },
        {6, ".0016", "Writ the READ ONLY parameter!"                                            },
        {7, ".0024",
         "Illegal Value: Although the setting value is within the setting range, it is not a "
         "legal value for this parameter. "                                                     },
        {8, ".0017", "Password Err ! Parameter is write Protected !"                            },
        {9, ".0018", "SON Protection: This parameter cannot be enabled when Servo On!"          },
    };
    for (bool rtu : {false, true}) {
        comm->ClosePort();
        Open(rtu);
        for (const auto& r : rows) {
            SCOPED_TRACE(r.exc);
            line->reply({Frame(rtu, {1, 0x86, static_cast<uint8_t>(r.exc)})});
            EXPECT_FALSE(comm->WriteReg(1, 0x0208, 1));
            EXPECT_EQ(comm->nLastExc, r.exc);
            // The ASCII tag "#CErr311" is followed directly by the code, while the RTU tag
            // "#CErr312 " keeps a space.
            EXPECT_EQ(ErrMsg.get(),
                      std::string(rtu ? "#CErr312 " : "#CErr311") + r.code + "\n" + r.text);
        }
    }
}

// An exception code outside the table falls back to ".0009", and the report names the code and
// prints both the received frame and the request.
TEST_F(CommTest, WriteRegUnknownExceptionNamesCodeAndFrames) {
    Open(false);
    line->reply({Bytes(":01860C6D\r\n")});
    EXPECT_FALSE(comm->WriteReg(1, 0x0208, 1));
    EXPECT_EQ(comm->nLastExc, 12);
    // The request line's LRC: 01+06+02+08+00+01 = 0x12, and 0x100 - 0x12 = 0xEE.
    EXPECT_EQ(ErrMsg.get(),
              "#CErr311.0009\nCmd Parameter Err ! Not Supported !\nError code=12=>"
              ":01860C6D\\CR\\LF, Cmd=:010602080001EE\\CR\\LF");

    comm->ClosePort();
    Open(true);
    // In RTU the report text stays on one line after the message, and frames print as spaced hex.
    line->reply({
        ByteVec{0x01, 0x86, 0x0C, 0x42, 0x65}
    });
    EXPECT_FALSE(comm->WriteReg(1, 0x0208, 1));
    EXPECT_EQ(ErrMsg.get(),
              "#CErr312 .0009\nCmd Parameter Err ! Not Supported ! Error code=12=>"
              "01 86 0C 42 65 , Cmd=01 06 02 08 00 01 C8 70 ");
}

TEST_F(CommTest, WriteRegAcknowledged) {
    for (bool rtu : {false, true}) {
        SCOPED_TRACE(rtu);
        comm->ClosePort();
        Open(rtu);
        // A write reply echoes the request, so the echo doubles as the expected request bytes.
        const ByteVec echo = Frame(rtu, {1, 6, 2, 8, 0x12, 0x34});
        line->reply({echo});
        EXPECT_TRUE(comm->WriteReg(1, 0x0208, 0x1234)) << ErrMsg.get();
        const auto w = line->takeWrites();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0], echo);
        // The write reply has no byte count; only the checksum is verified.
        line->reply({Frame(rtu, {9, 6, 0, 0, 0, 0})});
        EXPECT_TRUE(comm->WriteReg(1, 0x0208, 0x1234)) << ErrMsg.get();
    }
}

// Only 5 of the 8 request bytes are accepted by the line; that counts as a send failure, no reply
// is read, and the stale message is replaced.
TEST_F(CommTest, WriteRegRtuShortWriteIsReported) {
    Open(true);
    line->shortWrite = 5;
    ErrMsg = "stale";
    EXPECT_FALSE(comm->WriteReg(1, 0x0208, 1));
    EXPECT_EQ(ErrMsg.get(), "#CErr312 .0005\n Comm port Sending Failed !");
    EXPECT_EQ(line->readCallCount(), 0);
}

// --- Retries ---

TEST_F(CommTest, RetriesSucceedOnTheThirdAttempt) {
    Open(false);
    // With three attempts allowed, each attempt sends the request again, so three frames are
    // written.
    comm->nRetry_Count = 3;
    line->reply({});                                   // no answer
    line->reply({Bytes(":010302FFFEFE\r\n")});         // LRC error
    line->reply({AsciiFrame({1, 3, 2, 0x00, 0x2A})});  // good
    int16_t v = 0;
    ASSERT_TRUE(comm->ReadRegs(1, 0, &v, 1)) << ErrMsg.get();
    EXPECT_EQ(v, 42);
    // nRetry counts the attempts made by the last call, and bLastOk tells whether that call
    // succeeded.
    EXPECT_EQ(comm->nRetry.load(), 3);
    EXPECT_TRUE(comm->bLastOk.load());
    EXPECT_EQ(line->takeWrites().size(), 3u);

    // Three failures: false after three attempts, the last report kept.
    line->reply({});
    line->reply({});
    line->reply({Bytes(":010302FFFEFE\r\n")});
    EXPECT_FALSE(comm->ReadRegs(1, 0, &v, 1));
    EXPECT_EQ(comm->nRetry.load(), 3);
    EXPECT_FALSE(comm->bLastOk.load());
    EXPECT_EQ(CommErrCode.get(), ".0011");
    EXPECT_EQ(line->takeWrites().size(), 3u);
}

// A retry count of 1 or 0 both give a single attempt, so the good reply queued second is never
// read.
TEST_F(CommTest, RetryCountOneAndZeroMakeOneAttempt) {
    Open(true);
    for (uint32_t n : {1u, 0u}) {
        comm->nRetry_Count = n;
        line->reply({});
        line->reply({RtuFrame({1, 6, 2, 8, 0, 1})});
        EXPECT_FALSE(comm->WriteReg(1, 0x0208, 1));
        EXPECT_EQ(comm->nRetry.load(), 1);
        EXPECT_EQ(line->takeWrites().size(), 1u);
        // Drops the unused reply so it cannot answer the next iteration's request.
        line->replies.clear();
    }
}

// --- Identity and configuration ---

TEST_F(CommTest, IdentityWords) {
    for (bool rtu : {false, true}) {
        SCOPED_TRACE(rtu);
        comm->ClosePort();
        Open(rtu);
        line->reply({Frame(rtu, {1, 0x67, 6, 0x00, 0x03, 0x00, 0x02, 0xFF, 0xFF})});
        int32_t code = 0;
        ASSERT_TRUE(comm->ReadDevCode(1, code)) << ErrMsg.get();
        // The device code joins the first two words as (0x0003 << 16) | 0x0002 = 0x30002.
        EXPECT_EQ(code, 0x30002);
        EXPECT_EQ(DevSubType.load(), -1);  // nDev2 0xFFFF
        EXPECT_EQ(Written(),
                  rtu ? std::string("\x01\x67\x00\x12\x00\x03\xD4\x06", 8) : ":01670012000383\r\n");

        line->reply({Frame(rtu, {1, 0x67, 6, 0x00, 0x03, 0x08, 0x01, 0x00, 0x04})});
        DEV_INF inf;
        ASSERT_TRUE(comm->ReadDevInf(1, inf)) << ErrMsg.get();
        EXPECT_EQ(inf.nDev0, 3);
        EXPECT_EQ(inf.nDev1, 0x0801);
        EXPECT_EQ(inf.nDev2, 4);

        // DevSubType is set to 7 first so the failed call can be seen resetting it to -1; a byte
        // count of 4 instead of 6 is a count error.
        DevSubType = 7;
        line->reply({Frame(rtu, {1, 0x67, 4, 0, 3, 0, 2})});
        EXPECT_FALSE(comm->ReadDevCode(1, code));
        EXPECT_EQ(DevSubType.load(), -1);
        EXPECT_EQ(ErrMsg.get(),
                  std::string(rtu ? "#CErr215 " : "#CErr214 ") + ".0010\nRead Data no. Error !");
        DevSubType = 7;
        line->reply({});
        EXPECT_FALSE(comm->ReadDevInf(1, inf));
        EXPECT_EQ(DevSubType.load(), -1);
    }
}

// Sixteen words 0xA000 + i behind the given byte count; 32 is correct, any other value is wrong.
ByteVec ParaConfMsg(int byteCount) {
    ByteVec msg = {1, 0xF0, static_cast<uint8_t>(byteCount)};
    for (int i = 0; i < 16; ++i) {
        msg.push_back(0xA0);
        msg.push_back(static_cast<uint8_t>(i));
    }
    return msg;
}

// All sixteen words are read, but only the requested count of 3 is copied to the caller, so w[3]
// stays 0.
TEST_F(CommTest, ParaConfReadsSixteenHandsBackCount) {
    for (bool rtu : {false, true}) {
        SCOPED_TRACE(rtu);
        comm->ClosePort();
        Open(rtu);
        line->reply({Frame(rtu, ParaConfMsg(32))});
        uint16_t w[4] = {};
        ASSERT_TRUE(comm->ReadParaConf(1, 0x0208, w, 3)) << ErrMsg.get();
        EXPECT_EQ(w[0], 0xA000);
        EXPECT_EQ(w[2], 0xA002);
        EXPECT_EQ(w[3], 0);  // only count words handed back
        // The request still asks for 16 words (00 10), not for the 3 the caller wants.
        EXPECT_EQ(Written(),
                  rtu ? std::string("\x01\xF0\x02\x08\x00\x10\xC0\x69", 8) : ":01F002080010F5\r\n");
    }
}

TEST_F(CommTest, ParaConfErrorCodes) {
    const ByteVec okFrame = AsciiFrame(ParaConfMsg(32));
    const std::string asciiOk(okFrame.begin(), okFrame.end());
    // A missing or short configuration reply reports ".0010" rather than no response. A wrong byte
    // count is ".0016" in ASCII but ".0010" in RTU. The LRC case keeps the first 71 characters,
    // colon plus 70 digits of 35 bytes, and swaps in "00" as the LRC.
    const ErrorCase cases[] = {
        {"nothing",          false, {},                                        M("216 .0010", kShort)},
        {"short",            false, {Bytes(asciiOk.substr(0, 60))},            M("216 .0010", kShort)},
        {"short rtu",        true,  {ByteVec{1, 0xF0, 32, 0}},                 M("217 .0010", kShort)},
        {"byte count ascii", false, {AsciiFrame(ParaConfMsg(30))},             M("216 .0016", kCount)},
        {"byte count rtu",   true,  {RtuFrame(ParaConfMsg(30))},               M("217 .0010", kCount)},
        {"LRC",              false, {Bytes(asciiOk.substr(0, 71) + "00\r\n")}, M("216 .0011", kLrc)  },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm->ClosePort();
        Open(c.rtu);
        line->reply(c.reply);
        uint16_t w[16];
        EXPECT_FALSE(comm->ReadParaConf(1, 0x0208, w, 16));
        EXPECT_EQ(ErrMsg.get(), c.errMsg);
    }
}

// --- WriteRegs and WriteRegNoReply ---

TEST_F(CommTest, WriteRegsFramesAndRtuReport) {
    const uint16_t v[] = {0x0001, 0xABCD};
    Open(false);
    line->reply({AsciiFrame({1, 0x10, 5, 0, 0, 2})});
    EXPECT_TRUE(comm->WriteRegs(1, 0x0500, v, 2)) << ErrMsg.get();
    EXPECT_EQ(Written(), ":011005000002040001ABCD6B\r\n");
    // 0x90 is the multiple-write function 0x10 with the high bit set, an exception reply reported
    // under tag 313.
    line->reply({AsciiFrame({1, 0x90, 2})});
    EXPECT_FALSE(comm->WriteRegs(1, 0x0500, v, 2));
    EXPECT_EQ(ErrMsg.get(), "#CErr313 .0009\nCmd Parameter Err ! Not Supported !");

    comm->ClosePort();
    Open(true);
    line->reply({RtuFrame({1, 0x10, 5, 0, 0, 2})});
    EXPECT_TRUE(comm->WriteRegs(1, 0x0500, v, 2)) << ErrMsg.get();
    line->reply({
        ByteVec{1, 0x10, 5, 0, 0, 2, 0, 0}
    });
    EXPECT_FALSE(comm->WriteRegs(1, 0x0500, v, 2));
    // The RTU multiple-write report under tag 314 adds the sent and received frames in hex; with
    // no answer the IN line is empty.
    EXPECT_EQ(ErrMsg.get(),
              "#CErr314 .0012\nRead CRC Check Error !\nCMD : 01 10 05 00 00 02 04 00 01 AB CD 23 "
              "9A \nIN  : 01 10 05 00 00 02 00 00 \n");
    line->reply({});
    EXPECT_FALSE(comm->WriteRegs(1, 0x0500, v, 2));
    EXPECT_EQ(ErrMsg.get(),
              "#CErr314 .0007\nComm port no response !\nCMD : 01 10 05 00 00 02 04 00 01 AB CD "
              "23 9A \nIN  : \n");
}

// The limits match the frame builder's: 21 values refused in ASCII and 47 in RTU, each before
// anything is written.
TEST_F(CommTest, WriteRegsTooLongForTheBufferIsRefused) {
    std::vector<uint16_t> v(47, 1);
    Open(false);
    EXPECT_FALSE(comm->WriteRegs(1, 0, v.data(), 21));
    EXPECT_TRUE(line->takeWrites().empty());
    line->reply({AsciiFrame({1, 0x10, 0, 0, 0, 20})});
    EXPECT_TRUE(comm->WriteRegs(1, 0, v.data(), 20)) << ErrMsg.get();
    comm->ClosePort();
    Open(true);
    EXPECT_FALSE(comm->WriteRegs(1, 0, v.data(), 47));
    EXPECT_TRUE(line->takeWrites().empty());
    line->reply({RtuFrame({1, 0x10, 0, 0, 0, 46})});
    EXPECT_TRUE(comm->WriteRegs(1, 0, v.data(), 46)) << ErrMsg.get();
}

// Even on a port opened for ASCII this sends the RTU frame of the same write, CRC 04 C7, and reads
// nothing back.
TEST_F(CommTest, WriteRegNoReplyAlwaysRtu) {
    Open(false);
    EXPECT_TRUE(comm->WriteRegNoReply(1, 0x0208, 0x1234));
    const auto w = line->takeWrites();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], (ByteVec{0x01, 0x06, 0x02, 0x08, 0x12, 0x34, 0x04, 0xC7}));
    EXPECT_EQ(line->readCallCount(), 0);
}

// --- Scope stream ---

TEST_F(CommTest, ScopeStreamShortReadSucceeds) {
    Open(true);
    ByteVec data(200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    line->feed({data});
    std::vector<uint8_t> buf(1300);
    ASSERT_TRUE(comm->ReadScopeStream(buf.data(), 0)) << ErrMsg.get();
    EXPECT_EQ(comm->dwReadLength, 200u);
    EXPECT_EQ(ByteVec(buf.begin(), buf.begin() + 200), data);
    EXPECT_EQ(line->readSizes.front(), 1300u);
    EXPECT_TRUE(line->takeWrites().empty());  // sends nothing
}

TEST_F(CommTest, ScopeStreamFailures) {
    Open(true);
    std::vector<uint8_t> buf(1430);
    EXPECT_FALSE(comm->ReadScopeStream(buf.data(), 130));
    // When no data comes, the length received is appended to the error code itself.
    EXPECT_EQ(CommErrCode.get(), ".0007 dwReadLength=0");
    EXPECT_EQ(ErrMsg.get(), "#CErr213 .0007 dwReadLength=0\nComm port no response !");

    line->feed({Piece::ReadError});
    EXPECT_FALSE(comm->ReadScopeStream(buf.data(), 130));
    // A read error reports the port's error and then the result of the purge that follows it.
    EXPECT_EQ(ErrMsg.get(),
              "#CErr213 .0013\nComm port read Scope Data Error! hCom not Null, \n \n1st=> "
              "GetLastError()=5:Input/output error\n2nd=> PurgeComm() OK");

    line->feed({Piece::ReadError});
    line->purgeFails = true;
    EXPECT_FALSE(comm->ReadScopeStream(buf.data(), 130));
    // When the purge fails as well, its line carries the port's error in place of "PurgeComm()
    // OK".
    EXPECT_EQ(ErrMsg.get(),
              "#CErr213 .0013\nComm port read Scope Data Error! hCom not Null, \n \n1st=> "
              "GetLastError()=5:Input/output error \n2nd=> GetLastError()=5:Input/output error");

    // A CORVA_COMM that never opened its port reports that the handle is null.
    CORVA_COMM never(line->factory());
    EXPECT_FALSE(never.ReadScopeStream(buf.data(), 130));
    EXPECT_NE(ErrMsg.get().find(" hCom is Null, \n"), std::string::npos);
}

// --- Port ---

TEST_F(CommTest, ConfigurePortTables) {
    struct Row {
        int baud, protocol;
        LineSettings line;
        bool rtu;
        uint32_t interval, total;
    };
    const auto N = Parity::None, E = Parity::Even, O = Parity::Odd;
    // Baud index and protocol index are looked up separately: protocols 6 and above select RTU,
    // and an out-of-range baud index gives 9600. The interval is 18 only for baud indices 0 and 1
    // and 13 for the others, including the out-of-range rows that also run at 9600.
    const Row rows[] = {
        {0,  0,  {4800, 7, N, 2},   false, 18, 170},
        {1,  1,  {9600, 7, E, 1},   false, 18, 120},
        {2,  2,  {19200, 7, O, 1},  false, 13, 50 },
        {3,  3,  {38400, 8, N, 2},  false, 13, 50 },
        {4,  4,  {57600, 8, E, 1},  false, 13, 15 },
        {5,  5,  {115200, 8, O, 1}, false, 13, 15 },
        {6,  6,  {115200, 8, N, 2}, true,  13, 148},
        {7,  7,  {230400, 8, E, 1}, true,  13, 68 },
        {1,  8,  {9600, 8, O, 1},   true,  18, 120},
        {6,  9,  {115200, 8, N, 1}, true,  13, 148},
        {8,  10, {9600, 7, N, 2},   true,  13, 35 },
        {-1, -1, {9600, 7, N, 2},   false, 13, 35 },
        {1,  4,  {9600, 8, E, 1},   false, 18, 120},
    };
    // One open port is reconfigured row after row; each row also checks that the settings handed
    // to the line match what CORVA_COMM reports.
    ASSERT_TRUE(comm->OpenPort(0, 1, 0));
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.baud << "/" << r.protocol);
        ASSERT_TRUE(comm->ConfigurePort(r.baud, r.protocol)) << ErrMsg.get();
        EXPECT_EQ(line->lines.back(), r.line);
        EXPECT_EQ(comm->CurrentLine(), r.line);
        EXPECT_EQ(comm->bRTU.load(), r.rtu);
        const CommTimeouts t = line->timeoutsSet.back();
        EXPECT_EQ(t, comm->CurrentTimeouts());
        EXPECT_EQ(t.ReadIntervalTimeout, r.interval);
        EXPECT_EQ(t.ReadTotalTimeoutConstant, r.total);
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
        // Every row sets the write total constant to 800 and both multipliers to 0.
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 800u);
    }
}

// Without a configured path, index 2 names /dev/ttyS2; a path set for that index replaces it.
TEST_F(CommTest, OpenPortNamesTheDeviceByComIndex) {
    ASSERT_TRUE(comm->OpenPort(2, 1, 0));
    EXPECT_EQ(line->opened.back(), "/dev/ttyS2");
    comm->ClosePort();
    SetComDevicePath(2, "/dev/ttyUSB0");  // key COM3
    ASSERT_TRUE(comm->OpenPort(2, 1, 0));
    EXPECT_EQ(line->opened.back(), "/dev/ttyUSB0");
    EXPECT_EQ(CommErrCode.get(), ".0000");
    // A successful open resets CommErrCode to ".0000" and the extra read calls to 3.
    EXPECT_EQ(comm->nREAD_RETRY_CNT.load(), 3);
}

TEST_F(CommTest, OpenPortTwiceLeavesThePortAsItWas) {
    ASSERT_TRUE(comm->OpenPort(0, 1, 4));
    const int purges = line->purges;
    const size_t lines = line->lines.size();
    EXPECT_FALSE(comm->OpenPort(1, 5, 7));
    EXPECT_EQ(ErrMsg.get(), "#CErr100 .0000\nCom port already opened !");
    EXPECT_TRUE(comm->bOpened.load());
    EXPECT_EQ(line->opened.size(), 1u);
    EXPECT_EQ(line->purges, purges);
    EXPECT_EQ(line->lines.size(), lines);
    EXPECT_EQ(line->closes, 0);
    // The second open changes nothing: still one open, no extra purge or line setting, and the
    // ASCII framing of protocol 4.
    EXPECT_FALSE(comm->bRTU.load());
}

// A failed open leaves bOpened false. A failed line setting leaves the port open with ".0051" and
// nests the setting report under #CErr100.
TEST_F(CommTest, OpenPortFailures) {
    line->openError = SerialError{2, "No such file or directory"};
    EXPECT_FALSE(comm->OpenPort(0, 1, 0));
    EXPECT_FALSE(comm->bOpened.load());
    EXPECT_EQ(ErrMsg.get(),
              "#CErr100 .0000\nCom port open Failed ! \nPlease Select the right COM port! "
              "\n\nGetLastError()=2:No such file or directory");

    line->openError.reset();
    line->setLineError = SerialError{22, "Invalid argument"};
    EXPECT_FALSE(comm->OpenPort(0, 1, 0));
    EXPECT_TRUE(comm->bOpened.load());  // the port stays open
    EXPECT_EQ(CommErrCode.get(), ".0051");
    EXPECT_EQ(ErrMsg.get(),
              "#CErr100 .0051\n#CErr101 .0002\nDCB Set Error !\nGetLastError=22:Invalid argument");
    EXPECT_TRUE(comm->ClosePort());
    EXPECT_FALSE(comm->bOpened.load());
    EXPECT_EQ(line->closes, 1);
    // Closing an already closed port still returns true and does not close the line again.
    EXPECT_TRUE(comm->ClosePort());
    EXPECT_EQ(line->closes, 1);
}

// While the manual setting is in use, its text fields replace the table's read timeouts and the
// number of extra read calls.
TEST_F(CommTest, ManualSettingUsedByOpenPort) {
    ManualCommSetting m;
    m.use = true;
    m.readIntervalTimeout = "20";
    m.readTotalTimeoutConstant = "200";
    m.readRetryCount = "5";
    comm->SetManualSetting(m);
    ASSERT_TRUE(comm->OpenPort(0, 5, 0)) << ErrMsg.get();
    EXPECT_EQ(line->timeoutsSet.back().ReadIntervalTimeout, 20u);
    EXPECT_EQ(line->timeoutsSet.back().ReadTotalTimeoutConstant, 200u);
    EXPECT_EQ(comm->nREAD_RETRY_CNT.load(), 5);
    comm->ClosePort();

    // Unticked: the table again, and 3 extra read calls.
    m.use = false;
    comm->SetManualSetting(m);
    ASSERT_TRUE(comm->OpenPort(0, 5, 0));
    // 13 and 15 are the table's values for baud index 5 and protocol 5, as in the port table
    // above.
    EXPECT_EQ(line->timeoutsSet.back().ReadIntervalTimeout, 13u);
    EXPECT_EQ(line->timeoutsSet.back().ReadTotalTimeoutConstant, 15u);
    EXPECT_EQ(comm->nREAD_RETRY_CNT.load(), 3);
    comm->ClosePort();

    // A field that is no integer makes the configuration fail.
    m.use = true;
    // A field that is not an integer fails the configuration, and the report names the bad text.
    m.readTotalTimeoutConstant = "2x0";
    comm->SetManualSetting(m);
    EXPECT_FALSE(comm->OpenPort(0, 5, 0));
    EXPECT_EQ(CommErrCode.get(), ".0051");
    EXPECT_NE(ErrMsg.get().find("#CErr101 "), std::string::npos);
    EXPECT_NE(ErrMsg.get().find("'2x0' is not a valid integer value"), std::string::npos);
}

// On an open port the new read timeouts reach the line at once, and the write constant of 800 is
// kept.
TEST_F(CommTest, SetReadTimeoutsAppliesAtOnce) {
    Open(false);
    comm->SetReadTimeouts(25, 300);
    EXPECT_EQ(line->timeoutsSet.back().ReadIntervalTimeout, 25u);
    EXPECT_EQ(line->timeoutsSet.back().ReadTotalTimeoutConstant, 300u);
    EXPECT_EQ(line->timeoutsSet.back().WriteTotalTimeoutConstant, 800u);
    EXPECT_EQ(comm->CurrentTimeouts().ReadTotalTimeoutConstant, 300u);
    comm->SetRetryCount(4);
    comm->SetReadRetryCount(2);
    EXPECT_EQ(comm->GetRetryCount(), 4u);
    EXPECT_EQ(comm->GetReadRetryCount(), 2);
}

// A port that was never opened keeps the defaults: one attempt, three extra read calls, manual
// setting off, and its default text fields.
TEST_F(CommTest, ConstructionDefaults) {
    CORVA_COMM c(line->factory());
    EXPECT_FALSE(c.bOpened.load());
    EXPECT_EQ(c.nRetry_Count.load(), 1u);
    EXPECT_EQ(c.nREAD_RETRY_CNT.load(), 3);
    EXPECT_FALSE(c.bNotify.load());
    const ManualCommSetting m = c.GetManualSetting();
    EXPECT_FALSE(m.use);
    EXPECT_EQ(m.readIntervalTimeout, "16");
    EXPECT_EQ(m.readTotalTimeoutConstant, "150");
    EXPECT_EQ(m.retryCount, "1");
    EXPECT_EQ(m.readRetryCount, "3");
}

// The message file entry "7.0" in section CORVA_COMM replaces the text of the ".0007" report.
TEST_F(CommTest, MessagesComeFromTheMessageFile) {
    MessageIni().writeString("CORVA_COMM", "7.0", "Keine Antwort");
    Open(false);
    int16_t v = 0;
    EXPECT_FALSE(comm->ReadRegs(1, 0, &v, 1));
    EXPECT_EQ(ErrMsg.get(), "#CErr211 .0007\nKeine Antwort");
}

TEST_F(CommTest, TraceSeesEveryFrame) {
    std::vector<std::pair<FrameDirection, std::string>> seen;
    comm->SetTraceHook([&](const FrameTrace& t) {
        seen.emplace_back(t.direction, std::string(t.bytes.begin(), t.bytes.end()));
        EXPECT_FALSE(t.rtu);
    });
    Open(false);
    line->reply({Bytes(":0183027A\r\n")});
    int16_t v = 0;
    comm->ReadRegs(1, 0, &v, 1);
    line->reply({});
    comm->ReadRegs(1, 0, &v, 1);
    // Two exchanges give four traces, since a received trace is reported even when nothing
    // arrives, with empty bytes.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(FrameDirection::Sent, std::string(":010300000001FB\r\n")));
    EXPECT_EQ(seen[1], std::make_pair(FrameDirection::Received, std::string(":0183027A\r\n")));
    EXPECT_EQ(seen[3], std::make_pair(FrameDirection::Received, std::string()));
    // A null hook stops tracing, so the third exchange adds nothing.
    comm->SetTraceHook(nullptr);
    line->reply({});
    comm->ReadRegs(1, 0, &v, 1);
    EXPECT_EQ(seen.size(), 4u);
}

// A port that answers every request with one fixed reply, without allocating.
class FixedReplyPort : public SerialPort {
  public:
    // Keeps only a pointer to the reply, so the reply bytes must outlive the port.
    FixedReplyPort(const uint8_t* reply, size_t n) : reply_(reply), n_(n) {}
    bool open(const std::string&) override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool setLine(const LineSettings& l) override { return (line_ = l, true); }
    LineSettings line() const override { return line_; }
    bool setTimeouts(const CommTimeouts& t) override { return (t_ = t, true); }
    CommTimeouts timeouts() const override { return t_; }
    bool read(uint8_t* buf, size_t n, size_t& got) override {
        // Hands back up to n of the bytes not yet read, never fails, and returns 0 bytes once the
        // reply is used up.
        got = std::min(n, n_ - pos_);
        std::copy_n(reply_ + pos_, got, buf);
        pos_ += got;
        return true;
    }
    bool write(const uint8_t*, size_t n, size_t& written) override {
        written = n;
        // Each write rewinds, so every request is answered with the whole reply again.
        pos_ = 0;
        return true;
    }
    bool purge() override { return true; }
    const SerialError& lastError() const override { return err_; }

  private:
    const uint8_t* reply_;
    size_t n_;
    size_t pos_ = 0;
    bool open_ = false;
    LineSettings line_;
    CommTimeouts t_;
    SerialError err_;
};

TEST(CommAllocation, ExchangesDoNotAllocate) {
    ResetProgramState();
    tAllocations = 0;
    tCountAllocations = true;
    // A volatile static pointer lets the allocation escape, so the compiler cannot drop the new
    // and delete and the counter check means something.
    static int* volatile sink;
    sink = new int(5);  // the counter itself works (the pointer escapes: no elision)
    delete sink;
    tCountAllocations = false;
    ASSERT_GE(tAllocations, 1);
    // Static, so the replies outlive the ports that point into them.
    static const ByteVec asciiReply = AsciiFrame({1, 3, 2, 0x00, 0x2A});
    static const ByteVec rtuReply = RtuFrame({1, 3, 2, 0x00, 0x2A});
    for (const ByteVec* reply : {&asciiReply, &rtuReply}) {
        CORVA_COMM comm([reply]() -> std::unique_ptr<SerialPort> {
            return std::make_unique<FixedReplyPort>(reply->data(), reply->size());
        });
        ASSERT_TRUE(comm.OpenPort(0, 1, reply == &rtuReply ? kRtuProtocol : kAsciiProtocol));
        int hooked = 0;
        comm.SetTraceHook([&hooked](const FrameTrace&) { ++hooked; });
        int16_t v = 0;
        tAllocations = 0;
        tCountAllocations = true;
        bool ok = true;
        for (int i = 0; i < 100; ++i) ok = comm.ReadRegs(1, 0, &v, 1) && ok;
        tCountAllocations = false;
        EXPECT_TRUE(ok) << ErrMsg.get();
        EXPECT_EQ(v, 42);
        // Each of the 100 exchanges traces one sent and one received frame.
        EXPECT_EQ(hooked, 200);
        // Only the exchanges ran with counting on; the port, the CORVA_COMM and the hook were all
        // created before.
        EXPECT_EQ(tAllocations, 0);
    }
    ResetProgramState();
}

// The timeouts window writes from the UI thread while a worker thread runs exchanges.
TEST_F(CommTest, TimeoutsWindowWhileAnotherThreadExchanges) {
    Open(true);
    // Every request is answered with the same good RTU reply, so the worker's 300 reads can all
    // succeed.
    line->responder = [](const ByteVec&) { return Reply{RtuFrame({1, 3, 2, 0, 7})}; };
    std::atomic<bool> done{false};
    std::thread worker([&] {
        int16_t v = 0;
        for (int i = 0; i < 300; ++i) EXPECT_TRUE(comm->ReadRegs(1, 0, &v, 1));
        done = true;
    });
    uint32_t last = 0;
    // The UI loop runs at least 50 times and keeps going until the worker finishes, so the setters
    // keep racing the exchanges.
    for (uint32_t i = 1; i <= 50 || !done; ++i) {
        comm->SetReadTimeouts(10 + i % 50, 100 + i % 500);
        // Remembers the last total constant set, which the port must carry once the worker is
        // done.
        last = 100 + i % 500;
        comm->SetRetryCount(1);
        (void)comm->CurrentTimeouts();
        (void)comm->CurrentLine();
        (void)comm->nRetry.load();
        std::this_thread::yield();
    }
    worker.join();
    // Whatever was deferred is on the port by the next exchange.
    int16_t v = 0;
    ASSERT_TRUE(comm->ReadRegs(1, 0, &v, 1));
    EXPECT_EQ(comm->CurrentTimeouts().ReadTotalTimeoutConstant, last);
    // The line's recorded timeouts are read under its own lock.
    std::lock_guard g(line->m);
    EXPECT_EQ(line->timeoutsSet.back().ReadTotalTimeoutConstant, last);
}

}  // namespace
}  // namespace orva
