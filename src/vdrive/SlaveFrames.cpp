// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/SlaveFrames.h"

namespace orva::vdrive {

// CRC-16 as Modbus RTU uses it: start at 0xFFFF and fold in each byte least significant bit first,
// shifting right. Callers handle the low byte of the result first, as feedRtu checks it and as
// EncodeReply appends it.
uint16_t ModbusCrc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Returns the two's complement of the 8-bit sum, so the data bytes plus the LRC add up to 0 mod
// 256. For the bytes 01 03 the sum is 4 and the LRC is 0xFC.
uint8_t ModbusLrc(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(-sum);
}

std::chrono::nanoseconds RtuSilence(uint32_t baud, int bitsPerChar) {
    // A baud rate of 0 is timed as 9600.
    if (baud == 0) baud = 9600;
    if (baud > 19200) return std::chrono::microseconds(1750);
    // This is 3.5 characters in nanoseconds. At 9600 baud and 11 bits per character, 3.5e9 × 11 /
    // 9600 gives 4,010,416 ns, about 4 ms.
    return std::chrono::nanoseconds(3'500'000'000LL * bitsPerChar / baud);
}

namespace {

// Value of one ASCII hex digit in either case; -1 marks anything else, so the frame holding it is
// rejected.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Total RTU request length from the bytes so far; 0 while it cannot be known yet, -1 for a
// function whose length only its checksum tells.
int RtuLength(const std::vector<uint8_t>& b) {
    if (b.size() < 2) return 0;
    switch (b[1]) {
        case 0x03:
        case 0x06:
        case 0x67:
        case 0xF0:
            // These functions have a fixed size: station, function, four bytes and a 2-byte CRC.
            return 8;
        case 0x10:
            // Station, function, address, count and byte count take 7 bytes, then come b[6] data
            // bytes and 2 CRC bytes. A byte count of 4 gives 13.
            return b.size() < 7 ? 0 : 9 + b[6];
        default:
            return -1;
    }
}

}  // namespace

void FrameAssembler::reset() {
    buf_.clear();
    ascii_ = false;
}

void FrameAssembler::feed(std::span<const uint8_t> bytes, Clock::time_point now,
                          Clock::duration rtuSilence, Listen listen, std::vector<SlaveFrame>& out) {
    // The gap is measured before the new bytes are added. A pause longer than the limit drops the
    // partial frame, and the new bytes start a fresh one.
    if (!buf_.empty()) {
        const auto gap = now - last_;
        if ((!ascii_ && gap > rtuSilence) || (ascii_ && gap > std::chrono::seconds(1))) reset();
    }
    // Only a call that brings bytes moves last_, so repeated empty calls still let a partial frame
    // time out.
    if (!bytes.empty()) last_ = now;
    for (uint8_t b : bytes) {
        if (buf_.empty()) {
            // A frame starts: ':' opens ASCII when the drive listens for it.
            if (listen == Listen::Ascii && b != ':') continue;
            ascii_ = listen == Listen::Ascii || (listen == Listen::Both && b == ':');
        }
        if (ascii_) {
            feedAsciiByte(b, out);
        } else {
            buf_.push_back(b);
            feedRtu(out);
        }
    }
}

void FrameAssembler::feedRtu(std::vector<SlaveFrame>& out) {
    const int len = RtuLength(buf_);
    // The length is known and has been reached: the CRC is checked, low byte first, and the buffer
    // is emptied either way.
    if (len > 0 && buf_.size() == static_cast<size_t>(len)) {
        const uint16_t crc = ModbusCrc16(std::span(buf_).first(len - 2));
        if ((crc & 0xFF) == buf_[len - 2] && (crc >> 8) == buf_[len - 1]) {
            out.push_back(SlaveFrame{Framing::Rtu, buf_[0], buf_[1],
                                     std::vector<uint8_t>(buf_.begin() + 2, buf_.end() - 2)});
        }
        buf_.clear();  // a bad frame is dropped whole
        return;
    }
    // Four bytes is the smallest frame that holds a station, a function and a CRC. From there the
    // CRC is tried after every byte, so the shortest length at which it holds ends the frame.
    if (len < 0 && buf_.size() >= 4) {
        // Unknown function: the frame ends where its checksum first holds.
        const size_t n = buf_.size();
        const uint16_t crc = ModbusCrc16(std::span(buf_).first(n - 2));
        if ((crc & 0xFF) == buf_[n - 2] && (crc >> 8) == buf_[n - 1]) {
            out.push_back(SlaveFrame{Framing::Rtu, buf_[0], buf_[1],
                                     std::vector<uint8_t>(buf_.begin() + 2, buf_.end() - 2)});
            buf_.clear();
            return;
        }
    }
    // If nothing matched within the longest frame allowed, the bytes count as noise.
    if (buf_.size() >= kMaxRtu) buf_.clear();
}

bool FrameAssembler::feedAsciiByte(uint8_t b, std::vector<SlaveFrame>& out) {
    if (b == ':') {
        // A colon always starts a new frame; whatever came before it is lost.
        buf_.assign(1, b);
        return false;
    }
    buf_.push_back(b);
    if (buf_.size() > kMaxAscii) {
        buf_.clear();
        return false;
    }
    if (b != '\n') return false;
    std::vector<uint8_t> frame;
    // The buffer is emptied here, so every return below leaves the assembler waiting for the next
    // colon.
    frame.swap(buf_);
    // ':' hex pairs CR LF
    const size_t n = frame.size();
    // A frame needs at least a colon, three hex pairs (station, function, LRC) and CR LF, 9 bytes
    // in all, with an even number of hex digits between ':' and CR.
    if (n < 1 + 2 * 3 + 2 || frame[n - 2] != '\r' || (n - 3) % 2 != 0) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve((n - 3) / 2);
    // Decodes the hex pairs between the colon and the CR; one bad digit rejects the frame.
    for (size_t i = 1; i + 1 < n - 2; i += 2) {
        const int hi = HexValue(frame[i]), lo = HexValue(frame[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    // The last decoded byte must be the LRC of all the bytes before it.
    if (ModbusLrc(std::span(bytes).first(bytes.size() - 1)) != bytes.back()) return false;
    out.push_back(SlaveFrame{Framing::Ascii, bytes[0], bytes[1],
                             std::vector<uint8_t>(bytes.begin() + 2, bytes.end() - 1)});
    return true;
}

std::vector<uint8_t> EncodeReply(Framing framing, std::span<const uint8_t> pdu) {
    std::vector<uint8_t> out;
    if (framing == Framing::Rtu) {
        out.assign(pdu.begin(), pdu.end());
        const uint16_t crc = ModbusCrc16(pdu);
        out.push_back(static_cast<uint8_t>(crc & 0xFF));
        out.push_back(static_cast<uint8_t>(crc >> 8));
        return out;
    }
    // ASCII replies use upper-case hex, and the LRC is taken over the binary PDU, not over its hex
    // text.
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.reserve(1 + 2 * (pdu.size() + 1) + 2);
    out.push_back(':');
    auto put = [&](uint8_t b) {
        out.push_back(static_cast<uint8_t>(kHex[b >> 4]));
        out.push_back(static_cast<uint8_t>(kHex[b & 15]));
    };
    for (uint8_t b : pdu) put(b);
    put(ModbusLrc(pdu));
    out.push_back('\r');
    out.push_back('\n');
    return out;
}

}  // namespace orva::vdrive
