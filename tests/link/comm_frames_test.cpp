// The ASCII and RTU codecs on their own: request bytes, reply lengths, reply checks and their
// order, printable frames. Expected frames were computed independently of the codec.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "link/ModbusFrames.h"

namespace orva::modbus {
namespace {

using Bytes = std::vector<uint8_t>;

// Each character becomes one byte in order, with no terminator added; used for ASCII frames and
// for the CRC check string.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Copies the first n bytes as text; n must not exceed the span's size, since the iterator
// arithmetic is unchecked.
std::string AsText(std::span<const uint8_t> b, size_t n) {
    return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// Worked values: 01+03+00+00+00+01 = 5, and 0x100 - 5 = 0xFB, the two digits that end the ASCII
// frame for the same request in kRequests.
TEST(ModbusChecksums, KnownVectors) {
    const Bytes req = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(Lrc(req), 0xFB);
    EXPECT_EQ(Lrc(Bytes{}), 0x00);
    EXPECT_EQ(Lrc(Bytes{0x80, 0x80}), 0x00);   // the sum is taken to 8 bits
    EXPECT_EQ(Crc16(B("123456789")), 0x4B37);  // the Modbus CRC-16 check value
    // On the wire this CRC goes low byte first, which is why the matching RTU frame in kRequests
    // ends in "840A".
    EXPECT_EQ(Crc16(req), 0x0A84);
}

// Bytes from hexadecimal text ("0103" -> {0x01, 0x03}).
Bytes H(std::string_view hex) {
    Bytes b;
    // Takes two digits at a time, so an odd trailing digit is dropped; std::stoi throws if a pair
    // is not hexadecimal.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return b;
}

// Builds a vector from a braced list so FrameText can be handed a temporary byte sequence.
Bytes R(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

using Out = std::span<uint8_t>;
// Each wrapper fixes one request's arguments so kRequests can hold plain function pointers of a
// single signature; ReadP0 is station 1, address 0, one register.
size_t ReadP0(Out o, Framing f) {
    return BuildReadRegs(o, f, 1, 0, 1);
}
size_t ReadP3(Out o, Framing f) {
    return BuildReadRegs(o, f, 5, 0x0300, 10);
}
// Only the station is passed; the expected frame FF 67 00 12 00 03 shows the builder adds the
// 0x0012 and 0x0003 fields itself.
size_t Identity(Out o, Framing f) {
    return BuildReadDevInf(o, f, 255);
}
// The expected frame ends in 00 10, so the builder always asks for 16 words, whatever count the
// caller later uses.
size_t Config(Out o, Framing f) {
    return BuildReadParaConf(o, f, 1, 0x0208);
}
size_t Write(Out o, Framing f) {
    return BuildWriteReg(o, f, 1, 0x0208, 0x1234);
}
// The all-ones value must travel unchanged as FFFF, not be treated as a signed -1.
size_t WriteFFFF(Out o, Framing f) {
    return BuildWriteReg(o, f, 1, 0x0208, 0xFFFF);
}
// The expected frame carries the register count 0002 and the byte count 04, both taken from the
// span's size of two.
size_t WriteTwo(Out o, Framing f) {
    const uint16_t v[] = {0x0001, 0xABCD};
    return BuildWriteRegs(o, f, 1, 0x0500, v);
}

// ascii holds the printable frame without its line end, which the test appends; rtu holds
// hexadecimal text decoded by H.
struct RequestCase {
    const char* name;
    size_t (*build)(Out, Framing);
    const char* ascii;  // without the ending "\r\n"
    const char* rtu;    // hexadecimal
};

// Worked LRC for "write P2-08": 01+06+02+08+12+34 = 0x57, and 0x100 - 0x57 = 0xA9.
const RequestCase kRequests[] = {
    {"read P0-00 x1",       ReadP0,    ":010300000001FB",           "010300000001840A"          },
    {"read P3-00 x10 at 5", ReadP3,    ":05030300000AEB",           "05030300000AC40D"          },
    {"identity at 255",     Identity,  ":FF670012000385",           "FF6700120003C1D8"          },
    {"config of P2-08",     Config,    ":01F002080010F5",           "01F002080010C069"          },
    {"write P2-08",         Write,     ":010602081234A9",           "01060208123404C7"          },
    {"write -1",            WriteFFFF, ":01060208FFFFF1",           "01060208FFFF0800"          },
    {"write two",           WriteTwo,  ":011005000002040001ABCD6B", "011005000002040001ABCD239A"},
};

TEST(ModbusRequests, EveryCommandInBothFramings) {
    for (const auto& c : kRequests) {
        SCOPED_TRACE(c.name);
        // One buffer serves both framings; the RTU build overwrites the ASCII bytes, so each
        // comparison uses only the length that build returned.
        std::array<uint8_t, 102> out{};
        const size_t na = c.build(out, Framing::Ascii);
        EXPECT_EQ(AsText(out, na), std::string(c.ascii) + "\r\n");
        const size_t nr = c.build(out, Framing::Rtu);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(nr)), H(c.rtu));
    }
}

// ASCII costs 19 fixed characters (colon, station, function, address, count, byte count, LRC, CR
// LF) plus 4 per value: 20 values give 99, 21 give 103. RTU costs 9 bytes plus 2 per value: 46
// give 101, 47 give 103. A return of 0 means refused.
TEST(ModbusRequests, WriteRegsBoundedByTheTransmitBuffer) {
    // 102 bytes hold 20 values in ASCII and 46 in RTU; one more does not fit.
    std::array<uint8_t, 102> out{};
    // 47 values, so passing the whole vector is the first RTU size that no longer fits.
    std::vector<uint16_t> v(47, 0x1111);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Ascii, 1, 0, std::span(v).first(20)), 19u + 4 * 20);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Ascii, 1, 0, std::span(v).first(21)), 0u);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Rtu, 1, 0, std::span(v).first(46)), 9u + 2 * 46);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Rtu, 1, 0, v), 0u);
}

// Register reads take 11 ASCII characters plus 4 per word, or 5 RTU bytes plus 2 per word: 1 word
// gives 15 or 7, and 10 words give 51 or 25.
TEST(ModbusReplies, ExpectedLengths) {
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Ascii, 1), 15u);
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Rtu, 1), 7u);
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Ascii, 10), 51u);
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Rtu, 10), 25u);
    // 23 = 11 + 4 x 3 and 11 = 5 + 2 x 3, so the identity reply carries three words.
    EXPECT_EQ(ReplyLength(Command::ReadDevInf, Framing::Ascii, 0), 23u);
    EXPECT_EQ(ReplyLength(Command::ReadDevInf, Framing::Rtu, 0), 11u);
    // 75 = 11 + 4 x 16 and 37 = 5 + 2 x 16, so the configuration reply carries sixteen words.
    EXPECT_EQ(ReplyLength(Command::ReadParaConf, Framing::Ascii, 0), 75u);
    EXPECT_EQ(ReplyLength(Command::ReadParaConf, Framing::Rtu, 0), 37u);
    // A single write is answered by an echo of the request: 17 characters, the same as the request
    // line with its CR LF.
    EXPECT_EQ(ReplyLength(Command::WriteReg, Framing::Ascii, 0), 17u);
    // The multiple-write reply echoes only address and count, so with a count of 3 it is still 8
    // bytes.
    EXPECT_EQ(ReplyLength(Command::WriteRegs, Framing::Rtu, 3), 8u);
}

// fault and exception are the expected outcome; words lists the decoded values, and an empty list
// checks nothing.
struct ReplyCase {
    const char* name;
    Command cmd;
    Framing f;
    int count;
    Bytes rx;
    ReplyFault fault;
    int exception;
    std::vector<uint16_t> words;  // checked when accepted
};

// Short aliases keep each row of kReplies on one line.
constexpr auto A = Framing::Ascii, U = Framing::Rtu;
constexpr auto RR = Command::ReadRegs, WR = Command::WriteReg, WRs = Command::WriteRegs,
               DI = Command::ReadDevInf;
constexpr auto OK = ReplyFault::None, Stx = ReplyFault::Stx, Exc = ReplyFault::Exception,
               Cnt = ReplyFault::ByteCount, Sum = ReplyFault::Checksum;

// The rows fix the order of checks: start character, then exception, then byte count, then
// checksum. A frame bad in two ways reports the earlier check. The station number is not compared,
// lower-case hex digits are accepted, and frames too short to hold a checksum report Checksum.
const ReplyCase kReplies[] = {
    {"ascii read ok",               RR,  A, 1, B(":010302FFFEFD\r\n"),         OK,  0,  {0xFFFE} },
    {"ascii station not compared",  RR,  A, 1, B(":070302FFFEF7\r\n"),         OK,  0,  {0xFFFE} },
    {"ascii lower-case data",       RR,  A, 1, B(":010302fffeFD\r\n"),         OK,  0,  {0xFFFE} },
    {"ascii no colon",              RR,  A, 1, B(";010302FFFEFD\r\n"),         Stx, 0,  {}       },
    {"ascii stx before exception",  RR,  A, 1, B("x0183027A\r\n"),             Stx, 0,  {}       },
    {"ascii exception 83",          RR,  A, 1, B(":0183027A\r\n"),             Exc, 2,  {}       },
    {"ascii exception before LRC",  RR,  A, 1, B(":01830200\r\n"),             Exc, 2,  {}       },
    {"ascii exception on write",    WR,  A, 0, B(":01860C6D\r\n"),             Exc, 12, {}       },
    {"ascii byte count",            RR,  A, 2, B(":010302FFFEFD\r\n"),         Cnt, 0,  {}       },
    {"ascii byte count before LRC", RR,  A, 2, B(":010302FFFE00\r\n"),         Cnt, 0,  {}       },
    {"ascii LRC",                   RR,  A, 1, B(":010302FFFEFC\r\n"),         Sum, 0,  {}       },
    {"ascii short",                 WR,  A, 0, B(":01\r"),                     Sum, 0,  {}       },
    {"ascii truncated",             RR,  A, 1, B(":010302FFFE"),               Sum, 0,  {}       },
    {"ascii write echo",            WR,  A, 0, B(":010602081234A9\r\n"),       OK,  0,  {}       },
    {"ascii identity count 6",      DI,  A, 0, B(":01670600030002000489\r\n"), OK,  0,  {3, 2, 4}},
    {"ascii identity count 8",      DI,  A, 0, B(":01670800030002000487\r\n"), Cnt, 0,  {}       },
    {"rtu read ok",                 RR,  U, 1, H("010302FFFE7834"),            OK,  0,  {0xFFFE} },
    {"rtu exception",               RR,  U, 1, H("018302C0F1"),                Exc, 2,  {}       },
    {"rtu exception with bad CRC",  WR,  U, 0, H("0186080000"),                Exc, 8,  {}       },
    {"rtu byte count",              RR,  U, 2, H("010302FFFE7834"),            Cnt, 0,  {}       },
    {"rtu negative byte count",     RR,  U, 1, H("0103FEFFFE7834"),            Cnt, 0,  {}       },
    {"rtu CRC",                     RR,  U, 1, H("010302FFFE3478"),            Sum, 0,  {}       },
    {"rtu truncated",               RR,  U, 1, H("010302FFFE78"),              Sum, 0,  {}       },
    {"rtu single byte",             WR,  U, 0, H("01"),                        Sum, 0,  {}       },
    {"rtu write echo",              WR,  U, 0, H("01060208123404C7"),          OK,  0,  {}       },
    {"rtu write CRC",               WRs, U, 2, H("0110050000020000"),          Sum, 0,  {}       },
};

TEST(ModbusReplies, ChecksInOrder) {
    for (const auto& c : kReplies) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed word buffer per case, so values from an earlier case cannot satisfy a
        // later one.
        std::array<uint16_t, 16> words{};
        const ReplyCheck r = CheckReply(c.cmd, c.f, c.rx, c.count, words);
        EXPECT_EQ(r.fault, c.fault);
        // The exception code is compared only for exception faults; otherwise its value is not
        // part of the expected outcome.
        if (c.fault == ReplyFault::Exception) {
            EXPECT_EQ(r.exception, c.exception);
        }
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(words[i], c.words[i]) << i;
    }
}

TEST(ModbusReplies, ParaConfHasNoExceptionTest) {
    // 0xF0 always has the high bit set: the reply goes on to the byte count and checksum.
    Bytes rtu = {1, 0xF0, 32};
    // Sixteen big-endian words 0x0001..0x0010, so the byte count of 32 is correct.
    for (int i = 0; i < 16; ++i) {
        rtu.push_back(0);
        rtu.push_back(static_cast<uint8_t>(i + 1));
    }
    // CRC appended low byte first, as in the RTU frames of kRequests.
    const uint16_t crc = Crc16(rtu);
    rtu.push_back(crc & 0xFF);
    rtu.push_back(crc >> 8);
    std::array<uint16_t, 16> words{};
    EXPECT_EQ(CheckReply(Command::ReadParaConf, Framing::Rtu, rtu, 16, words).fault,
              ReplyFault::None);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[15], 16);

    // The ASCII reply carries words 0x0100 + i, whose bytes 0x01 and i are summed alongside for
    // the LRC.
    std::string ascii = ":01F020";
    Bytes sum = {1, 0xF0, 32};
    for (int i = 0; i < 16; ++i) {
        char w[5];
        std::snprintf(w, sizeof w, "%04X", 0x0100 + i);
        ascii += w;
        sum.push_back(1);
        sum.push_back(static_cast<uint8_t>(i));
    }
    // Three characters hold the two LRC digits plus snprintf's terminator.
    char lrc[3];
    std::snprintf(lrc, sizeof lrc, "%02X", Lrc(sum));
    ascii += lrc;
    ascii += "\r\n";
    // 75 matches the configuration length in ExpectedLengths: colon, 6 header digits, 64 word
    // digits, 2 LRC digits and CR LF.
    ASSERT_EQ(ascii.size(), 75u);
    EXPECT_EQ(CheckReply(Command::ReadParaConf, Framing::Ascii, B(ascii), 16, words).fault,
              ReplyFault::None);
    // 0x010F differs from the 16 the RTU pass left in the last word, so this proves the ASCII
    // decode wrote the buffer.
    EXPECT_EQ(words[15], 0x010F);
}

// RTU frames print as two hex digits and a space per byte, trailing space included; ASCII frames
// print as text with CR and LF spelled out, and stop at a zero byte.
TEST(ModbusFrameText, RtuHexAndAsciiWithLineEnds) {
    EXPECT_EQ(FrameText(Framing::Rtu, R({0x01, 0x03, 0xAB})), "01 03 AB ");
    EXPECT_EQ(FrameText(Framing::Rtu, Bytes{}), "");
    EXPECT_EQ(FrameText(Framing::Ascii, B(":0183027A\r\n")), ":0183027A\\CR\\LF");
    EXPECT_EQ(FrameText(Framing::Ascii, Bytes{':', '0', 0, '1'}), ":0");  // text ends at zero
}

}  // namespace
}  // namespace orva::modbus
