// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModbusFrames.h"

namespace orva::modbus {

namespace {

// Frames are emitted with upper-case hex digits; HexDigit below also accepts lower case in
// replies.
constexpr char kHex[] = "0123456789ABCDEF";

// Writes one frame straight into the caller's buffer: ASCII hex pairs with a running sum, or
// raw bytes with a running CRC.
class FrameWriter {
  public:
    // An ASCII frame gets its ':' before any byte; RTU has no start mark.
    FrameWriter(std::span<uint8_t> out, Framing f) : out_(out), f_(f) {
        if (f_ == Framing::Ascii) put(':');
    }
    // In ASCII each byte becomes two hex characters, and the LRC sums the raw byte values, not the
    // characters; in RTU the byte is written as is and folded into the CRC.
    void byte(uint8_t b) {
        if (f_ == Framing::Ascii) {
            put(static_cast<uint8_t>(kHex[b >> 4]));
            put(static_cast<uint8_t>(kHex[b & 0x0F]));
            sum_ = static_cast<uint8_t>(sum_ + b);
        } else {
            put(b);
            crc_ = CrcStep(crc_, b);
        }
    }
    // Words go out high byte first, for addresses, counts and values alike.
    void word(uint16_t w) {
        byte(static_cast<uint8_t>(w >> 8));
        byte(static_cast<uint8_t>(w & 0xFF));
    }
    // Appends the check and the end of frame; 0 when the frame did not fit.
    size_t finish() {
        if (f_ == Framing::Ascii) {
            // The LRC is the negated 8-bit sum, so data plus LRC sums to zero mod 256: bytes 01 03
            // 00 12 00 03 sum to 0x19, giving LRC 0xE7.
            const uint8_t lrc = static_cast<uint8_t>(-sum_);
            put(static_cast<uint8_t>(kHex[lrc >> 4]));
            put(static_cast<uint8_t>(kHex[lrc & 0x0F]));
            put('\r');
            put('\n');
        } else {
            const uint16_t crc = crc_;
            // Unlike data words, the CRC is sent low byte first.
            put(static_cast<uint8_t>(crc & 0xFF));
            put(static_cast<uint8_t>(crc >> 8));
        }
        // Once any put overran, the whole frame reports 0, so a caller never gets the length of a
        // truncated frame.
        return overflow_ ? 0 : len_;
    }

    // One byte of the reflected CRC-16: XOR the byte into the low end, then shift right eight
    // times, XORing 0xA001 each time the bit shifted out was 1.
    static uint16_t CrcStep(uint16_t crc, uint8_t b) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
        return crc;
    }

  private:
    // Writes past the buffer are dropped and only flagged, so the builders need no size checks of
    // their own.
    void put(uint8_t c) {
        if (len_ < out_.size())
            out_[len_++] = c;
        else
            overflow_ = true;
    }

    std::span<uint8_t> out_;
    Framing f_;
    size_t len_ = 0;
    uint8_t sum_ = 0;
    uint16_t crc_ = 0xFFFF;
    bool overflow_ = false;
};

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The received bytes with zero past the end, as the zero-terminated text they are read as.
struct Rx {
    std::span<const uint8_t> b;
    // Positions at or past the received length read as 0, which HexDigit rejects, so short replies
    // parse as a zero-terminated buffer would and never index out of bounds.
    uint8_t at(size_t i) const { return i < b.size() ? b[i] : 0; }
    // Up to `digits` leading hex digits from position i, as scanf's "%X" with a width reads
    // them; a field without any digit reads as 0.
    unsigned hex(size_t i, int digits) const {
        // Digits stop at the first non-hex character: "1G" read with two digits gives 1.
        unsigned v = 0;
        for (int k = 0; k < digits; ++k) {
            const int d = HexDigit(at(i + static_cast<size_t>(k)));
            if (d < 0) break;
            v = v * 16 + static_cast<unsigned>(d);
        }
        return v;
    }
};

size_t DataWords(Command c, int count) {
    switch (c) {
        case Command::ReadRegs:
            // A zero or negative count expects no data words.
            return count > 0 ? static_cast<size_t>(count) : 0;
        case Command::ReadDevInf:
            return kDevInfWords;
        case Command::ReadParaConf:
            return kParaConfWords;
        default:
            return 0;
    }
}

bool IsRead(Command c) {
    return c == Command::ReadRegs || c == Command::ReadDevInf || c == Command::ReadParaConf;
}

bool ByteCountOk(Command c, int byteCount, int count) {
    switch (c) {
        case Command::ReadRegs:
            return byteCount / 2 == count;
        case Command::ReadDevInf:
            // An identity reply must carry exactly six data bytes, its three words.
            return byteCount == 6;
        case Command::ReadParaConf:
            return byteCount / 2 == kParaConfWords;
        default:
            // Writes carry no byte count, so there is nothing to compare.
            return true;
    }
}

ReplyCheck CheckAscii(Command c, const Rx& rx, int count, std::span<uint16_t> words) {
    // ASCII reply layout: ':' at 0, station at 1-2, function at 3-4, byte count or exception code
    // at 5-6, data from 7.
    if (rx.at(0) != ':') return {ReplyFault::Stx, 0};
    // Station digits (1, 2) are not compared.
    if (c != Command::ReadParaConf && rx.at(3) > '7')
        return {ReplyFault::Exception, static_cast<int>(rx.hex(5, 2))};
    // The byte count is read from the same two characters that hold the exception code.
    if (IsRead(c) && !ByteCountOk(c, static_cast<int>(rx.hex(5, 2)), count))
        return {ReplyFault::ByteCount, 0};

    const size_t len = rx.b.size();
    // Fewer than five characters cannot hold ':', LRC and CR LF, and this also keeps len - 4 below
    // from wrapping.
    if (len < 5) return {ReplyFault::Checksum, 0};
    uint8_t sum = 0;
    // Pairs between ':' and the LRC and CR LF (the last four characters).
    for (size_t i = 1; i + 2 <= len - 4; i += 2) sum = static_cast<uint8_t>(sum + rx.hex(i, 2));
    // The LRC is recomputed from the received pairs and compared with the two characters just
    // before the last two; those last two are not checked to be CR LF.
    const uint8_t lrc = static_cast<uint8_t>(-sum);
    const int hi = HexDigit(rx.at(len - 4)), lo = HexDigit(rx.at(len - 3));
    if (hi < 0 || lo < 0 || static_cast<uint8_t>(hi * 16 + lo) != lrc)
        return {ReplyFault::Checksum, 0};

    const size_t n = DataWords(c, count);
    // Words are stored only after every check has passed, never more than `words` holds, and word
    // k occupies the four characters from 7 + 4k, so word 1 is at 11..14.
    for (size_t k = 0; k < n && k < words.size(); ++k)
        words[k] = static_cast<uint16_t>(rx.hex(7 + 4 * k, 4));
    return {};
}

ReplyCheck CheckRtu(Command c, const Rx& rx, int count, std::span<uint16_t> words) {
    // In RTU the function code is byte 1 and the exception code byte 2.
    if (c != Command::ReadParaConf && (rx.at(1) & 0x80)) return {ReplyFault::Exception, rx.at(2)};
    size_t covered = 6;  // writes: station, function, address, value/count
    if (IsRead(c)) {
        // The count byte is taken as signed: 0x80 and up is a negative count.
        const int byteCount = rx.at(2) < 0x80 ? rx.at(2) : rx.at(2) - 256;
        if (!ByteCountOk(c, byteCount, count)) return {ReplyFault::ByteCount, 0};
        // A read covers station, function, count byte and data: byte count 6 covers 9 bytes, with
        // the CRC at 9 and 10, 11 bytes in all as ReplyLength gives.
        covered = static_cast<size_t>(byteCount) + 3;
    }
    // The reply must hold the covered bytes plus both CRC bytes.
    if (covered + 2 > rx.b.size()) return {ReplyFault::Checksum, 0};
    const uint16_t crc = Crc16(rx.b.first(covered));
    if (rx.at(covered) != (crc & 0xFF) || rx.at(covered + 1) != (crc >> 8))
        return {ReplyFault::Checksum, 0};

    const size_t n = DataWords(c, count);
    // Data word k is big-endian at bytes 3 + 2k and 4 + 2k.
    for (size_t k = 0; k < n && k < words.size(); ++k)
        words[k] = static_cast<uint16_t>(rx.at(3 + 2 * k) << 8 | rx.at(4 + 2 * k));
    return {};
}

}  // namespace

uint8_t Lrc(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(-sum);
}

uint16_t Crc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0xFFFF;
    // Uses the writer's step, so built frames and checked replies share one CRC.
    for (uint8_t b : bytes) crc = FrameWriter::CrcStep(crc, b);
    return crc;
}

size_t BuildReadRegs(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t address,
                     uint16_t count) {
    FrameWriter w(out, f);
    w.byte(station);
    w.byte(kFnReadRegs);
    w.word(address);
    w.word(count);
    return w.finish();
}

size_t BuildReadDevInf(std::span<uint8_t> out, Framing f, uint8_t station) {
    FrameWriter w(out, f);
    w.byte(station);
    w.byte(kFnDevInf);
    w.word(kDevInfAddress);
    w.word(kDevInfWords);
    return w.finish();
}

size_t BuildReadParaConf(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t paraAddress) {
    FrameWriter w(out, f);
    w.byte(station);
    w.byte(kFnParaConf);
    w.word(paraAddress);
    w.word(kParaConfWords);
    return w.finish();
}

size_t BuildWriteReg(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t address,
                     uint16_t value) {
    FrameWriter w(out, f);
    w.byte(station);
    w.byte(kFnWriteReg);
    w.word(address);
    w.word(value);
    return w.finish();
}

size_t BuildWriteRegs(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t address,
                      std::span<const uint16_t> values) {
    // 127 values is the most whose byte count, 254, fits in one byte; 128 would need 256.
    if (values.size() > 127) return 0;  // the byte count is one byte
    FrameWriter w(out, f);
    w.byte(station);
    w.byte(kFnWriteRegs);
    w.word(address);
    w.word(static_cast<uint16_t>(values.size()));
    // The byte count follows the register count and precedes the values.
    w.byte(static_cast<uint8_t>(2 * values.size()));
    for (uint16_t v : values) w.word(v);
    return w.finish();
}

// RTU lengths count bytes, ASCII lengths count characters (two per byte plus ':' and CR LF):
// ReadRegs with count 2 gives RTU 5 + 4 = 9 and ASCII 11 + 8 = 19.
size_t ReplyLength(Command c, Framing f, int count) {
    const bool rtu = f == Framing::Rtu;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    switch (c) {
        case Command::ReadRegs:
            return rtu ? 5 + 2 * n : 11 + 4 * n;
        case Command::ReadDevInf:
            // Three words: RTU 3 + 6 + 2 = 11 bytes, ASCII 1 + 6 + 12 + 2 + 2 = 23 characters.
            return rtu ? 11 : 23;
        case Command::ReadParaConf:
            // Sixteen words: RTU 3 + 32 + 2 = 37, ASCII 1 + 6 + 64 + 4 = 75.
            return rtu ? 37 : 75;
        case Command::WriteReg:
        case Command::WriteRegs:
            // A write reply echoes six bytes: RTU 6 + 2 CRC = 8, ASCII 1 + 12 + 2 + 2 = 17.
            return rtu ? 8 : 17;
    }
    // Reached only for a Command value outside the enumerators.
    return 0;
}

ReplyCheck CheckReply(Command c, Framing f, std::span<const uint8_t> rx, int count,
                      std::span<uint16_t> words) {
    const Rx r{rx};
    return f == Framing::Ascii ? CheckAscii(c, r, count, words) : CheckRtu(c, r, count, words);
}

std::string FrameText(Framing f, std::span<const uint8_t> bytes) {
    std::string s;
    // Every byte, the last included, is followed by a space.
    if (f == Framing::Rtu) {
        s.reserve(bytes.size() * 3);
        for (uint8_t b : bytes) {
            s += kHex[b >> 4];
            s += kHex[b & 0x0F];
            s += ' ';
        }
        return s;
    }
    for (uint8_t b : bytes) {
        // ASCII text ends at the first zero byte, as a C string would.
        if (b == 0) break;
        if (b == '\r')
            s += "\\CR";
        else if (b == '\n')
            s += "\\LF";
        else
            s += static_cast<char>(b);
    }
    return s;
}

}  // namespace orva::modbus
