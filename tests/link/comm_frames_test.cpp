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

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::string AsText(std::span<const uint8_t> b, size_t n) {
    return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(ModbusChecksums, KnownVectors) {
    const Bytes req = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(Lrc(req), 0xFB);
    EXPECT_EQ(Lrc(Bytes{}), 0x00);
    EXPECT_EQ(Lrc(Bytes{0x80, 0x80}), 0x00);   // the sum is taken to 8 bits
    EXPECT_EQ(Crc16(B("123456789")), 0x4B37);  // the Modbus CRC-16 check value
    EXPECT_EQ(Crc16(req), 0x0A84);
}

struct RequestCase {
    const char* name;
    size_t (*build)(std::span<uint8_t>, Framing);
    const char* ascii;
    Bytes rtu;
};

TEST(ModbusRequests, EveryCommandInBothFramings) {
    // clang-format off
    const RequestCase cases[] = {
        {"read P0-00 x1",
         [](std::span<uint8_t> o, Framing f) { return BuildReadRegs(o, f, 1, 0, 1); },
         ":010300000001FB\r\n",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}},
        {"read P3-00 x10 at 5",
         [](std::span<uint8_t> o, Framing f) { return BuildReadRegs(o, f, 5, 0x0300, 10); },
         ":05030300000AEB\r\n",
         {0x05, 0x03, 0x03, 0x00, 0x00, 0x0A, 0xC4, 0x0D}},
        {"identity at 255",
         [](std::span<uint8_t> o, Framing f) { return BuildReadDevInf(o, f, 255); },
         ":FF670012000385\r\n",
         {0xFF, 0x67, 0x00, 0x12, 0x00, 0x03, 0xC1, 0xD8}},
        {"configuration of P2-08",
         [](std::span<uint8_t> o, Framing f) { return BuildReadParaConf(o, f, 1, 0x0208); },
         ":01F002080010F5\r\n",
         {0x01, 0xF0, 0x02, 0x08, 0x00, 0x10, 0xC0, 0x69}},
        {"write P2-08",
         [](std::span<uint8_t> o, Framing f) { return BuildWriteReg(o, f, 1, 0x0208, 0x1234); },
         ":010602081234A9\r\n",
         {0x01, 0x06, 0x02, 0x08, 0x12, 0x34, 0x04, 0xC7}},
        {"write -1",
         [](std::span<uint8_t> o, Framing f) { return BuildWriteReg(o, f, 1, 0x0208, 0xFFFF); },
         ":01060208FFFFF1\r\n",
         {0x01, 0x06, 0x02, 0x08, 0xFF, 0xFF, 0x08, 0x00}},
        {"write two",
         [](std::span<uint8_t> o, Framing f) {
             const uint16_t v[] = {0x0001, 0xABCD};
             return BuildWriteRegs(o, f, 1, 0x0500, v);
         },
         ":011005000002040001ABCD6B\r\n",
         {0x01, 0x10, 0x05, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01, 0xAB, 0xCD, 0x23, 0x9A}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 102> out{};
        const size_t na = c.build(out, Framing::Ascii);
        EXPECT_EQ(AsText(out, na), c.ascii);
        const size_t nr = c.build(out, Framing::Rtu);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(nr)), c.rtu);
    }
}

TEST(ModbusRequests, WriteRegsBoundedByTheTransmitBuffer) {
    // 102 bytes hold 20 values in ASCII and 46 in RTU; one more does not fit.
    std::array<uint8_t, 102> out{};
    std::vector<uint16_t> v(47, 0x1111);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Ascii, 1, 0, std::span(v).first(20)), 19u + 4 * 20);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Ascii, 1, 0, std::span(v).first(21)), 0u);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Rtu, 1, 0, std::span(v).first(46)), 9u + 2 * 46);
    EXPECT_EQ(BuildWriteRegs(out, Framing::Rtu, 1, 0, v), 0u);
}

TEST(ModbusReplies, ExpectedLengths) {
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Ascii, 1), 15u);
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Rtu, 1), 7u);
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Ascii, 10), 51u);
    EXPECT_EQ(ReplyLength(Command::ReadRegs, Framing::Rtu, 10), 25u);
    EXPECT_EQ(ReplyLength(Command::ReadDevInf, Framing::Ascii, 0), 23u);
    EXPECT_EQ(ReplyLength(Command::ReadDevInf, Framing::Rtu, 0), 11u);
    EXPECT_EQ(ReplyLength(Command::ReadParaConf, Framing::Ascii, 0), 75u);
    EXPECT_EQ(ReplyLength(Command::ReadParaConf, Framing::Rtu, 0), 37u);
    EXPECT_EQ(ReplyLength(Command::WriteReg, Framing::Ascii, 0), 17u);
    EXPECT_EQ(ReplyLength(Command::WriteRegs, Framing::Rtu, 3), 8u);
}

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

Bytes R(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

TEST(ModbusReplies, ChecksInOrder) {
    const auto A = Framing::Ascii;
    const auto U = Framing::Rtu;
    // clang-format off
    const ReplyCase cases[] = {
        {"ascii read ok",
         Command::ReadRegs,
         A,
         1,
         B(":010302FFFEFD\r\n"),
         ReplyFault::None,
         0,
         {0xFFFE}},
        {"ascii station not compared",
         Command::ReadRegs,
         A,
         1,
         B(":070302FFFEF7\r\n"),
         ReplyFault::None,
         0,
         {0xFFFE}},
        {"ascii lower-case data",
         Command::ReadRegs,
         A,
         1,
         B(":010302fffeFD\r\n"),
         ReplyFault::None,
         0,
         {0xFFFE}},
        {"ascii no colon", Command::ReadRegs, A, 1, B(";010302FFFEFD\r\n"), ReplyFault::Stx, 0, {}},
        {"ascii stx before exception",
         Command::ReadRegs,
         A,
         1,
         B("x0183027A\r\n"),
         ReplyFault::Stx,
         0,
         {}},
        {"ascii exception 83",
         Command::ReadRegs,
         A,
         1,
         B(":0183027A\r\n"),
         ReplyFault::Exception,
         2,
         {}},
        {"ascii exception before LRC",
         Command::ReadRegs,
         A,
         1,
         B(":01830200\r\n"),
         ReplyFault::Exception,
         2,
         {}},
        {"ascii exception on write",
         Command::WriteReg,
         A,
         0,
         B(":01860C6D\r\n"),
         ReplyFault::Exception,
         12,
         {}},
        {"ascii byte count",
         Command::ReadRegs,
         A,
         2,
         B(":010302FFFEFD\r\n"),
         ReplyFault::ByteCount,
         0,
         {}},
        {"ascii byte count before LRC",
         Command::ReadRegs,
         A,
         2,
         B(":010302FFFE00\r\n"),
         ReplyFault::ByteCount,
         0,
         {}},
        {"ascii LRC", Command::ReadRegs, A, 1, B(":010302FFFEFC\r\n"), ReplyFault::Checksum, 0, {}},
        {"ascii short", Command::WriteReg, A, 0, B(":01\r"), ReplyFault::Checksum, 0, {}},
        {"ascii truncated", Command::ReadRegs, A, 1, B(":010302FFFE"), ReplyFault::Checksum, 0, {}},
        {"ascii write echo",
         Command::WriteReg,
         A,
         0,
         B(":010602081234A9\r\n"),
         ReplyFault::None,
         0,
         {}},
        {"ascii identity byte count 6",
         Command::ReadDevInf,
         A,
         0,
         B(":016706000300020004"
           "89\r\n"),
         ReplyFault::None,
         0,
         {3, 2, 4}},
        {"ascii identity byte count 8",
         Command::ReadDevInf,
         A,
         0,
         B(":016708000300020004"
           "87\r\n"),
         ReplyFault::ByteCount,
         0,
         {}},
        {"rtu read ok",
         Command::ReadRegs,
         U,
         1,
         R({1, 3, 2, 0xFF, 0xFE, 0x78, 0x34}),
         ReplyFault::None,
         0,
         {0xFFFE}},
        {"rtu exception",
         Command::ReadRegs,
         U,
         1,
         R({1, 0x83, 2, 0xC0, 0xF1}),
         ReplyFault::Exception,
         2,
         {}},
        {"rtu exception with bad CRC",
         Command::WriteReg,
         U,
         0,
         R({1, 0x86, 8, 0, 0}),
         ReplyFault::Exception,
         8,
         {}},
        {"rtu byte count",
         Command::ReadRegs,
         U,
         2,
         R({1, 3, 2, 0xFF, 0xFE, 0x78, 0x34}),
         ReplyFault::ByteCount,
         0,
         {}},
        {"rtu negative byte count",
         Command::ReadRegs,
         U,
         1,
         R({1, 3, 0xFE, 0xFF, 0xFE, 0x78, 0x34}),
         ReplyFault::ByteCount,
         0,
         {}},
        {"rtu CRC",
         Command::ReadRegs,
         U,
         1,
         R({1, 3, 2, 0xFF, 0xFE, 0x34, 0x78}),
         ReplyFault::Checksum,
         0,
         {}},
        {"rtu truncated",
         Command::ReadRegs,
         U,
         1,
         R({1, 3, 2, 0xFF, 0xFE, 0x78}),
         ReplyFault::Checksum,
         0,
         {}},
        {"rtu single byte", Command::WriteReg, U, 0, R({1}), ReplyFault::Checksum, 0, {}},
        {"rtu write echo",
         Command::WriteReg,
         U,
         0,
         R({1, 6, 2, 8, 0x12, 0x34, 0x04, 0xC7}),
         ReplyFault::None,
         0,
         {}},
        {"rtu write CRC",
         Command::WriteRegs,
         U,
         2,
         R({1, 0x10, 5, 0, 0, 2, 0, 0}),
         ReplyFault::Checksum,
         0,
         {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint16_t, 16> words{};
        const ReplyCheck r = CheckReply(c.cmd, c.f, c.rx, c.count, words);
        EXPECT_EQ(r.fault, c.fault);
        if (c.fault == ReplyFault::Exception) {
            EXPECT_EQ(r.exception, c.exception);
        }
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(words[i], c.words[i]) << i;
    }
}

TEST(ModbusReplies, ParaConfHasNoExceptionTest) {
    // 0xF0 always has the high bit set: the reply goes on to the byte count and checksum.
    Bytes rtu = {1, 0xF0, 32};
    for (int i = 0; i < 16; ++i) {
        rtu.push_back(0);
        rtu.push_back(static_cast<uint8_t>(i + 1));
    }
    const uint16_t crc = Crc16(rtu);
    rtu.push_back(crc & 0xFF);
    rtu.push_back(crc >> 8);
    std::array<uint16_t, 16> words{};
    EXPECT_EQ(CheckReply(Command::ReadParaConf, Framing::Rtu, rtu, 16, words).fault,
              ReplyFault::None);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[15], 16);

    std::string ascii = ":01F020";
    Bytes sum = {1, 0xF0, 32};
    for (int i = 0; i < 16; ++i) {
        char w[5];
        std::snprintf(w, sizeof w, "%04X", 0x0100 + i);
        ascii += w;
        sum.push_back(1);
        sum.push_back(static_cast<uint8_t>(i));
    }
    char lrc[3];
    std::snprintf(lrc, sizeof lrc, "%02X", Lrc(sum));
    ascii += lrc;
    ascii += "\r\n";
    ASSERT_EQ(ascii.size(), 75u);
    EXPECT_EQ(CheckReply(Command::ReadParaConf, Framing::Ascii, B(ascii), 16, words).fault,
              ReplyFault::None);
    EXPECT_EQ(words[15], 0x010F);
}

TEST(ModbusFrameText, RtuHexAndAsciiWithLineEnds) {
    EXPECT_EQ(FrameText(Framing::Rtu, R({0x01, 0x03, 0xAB})), "01 03 AB ");
    EXPECT_EQ(FrameText(Framing::Rtu, Bytes{}), "");
    EXPECT_EQ(FrameText(Framing::Ascii, B(":0183027A\r\n")), ":0183027A\\CR\\LF");
    EXPECT_EQ(FrameText(Framing::Ascii, Bytes{':', '0', 0, '1'}), ":0");  // text ends at zero
}

}  // namespace
}  // namespace orva::modbus
