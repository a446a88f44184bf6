// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modbus ASCII and RTU codecs of the drive link: request builders, expected reply lengths and
// reply checks. Pure functions over byte buffers; no port, no allocation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orva::modbus {

enum class Framing : uint8_t { Ascii, Rtu };

inline constexpr uint8_t kFnReadRegs = 0x03;
inline constexpr uint8_t kFnWriteReg = 0x06;
inline constexpr uint8_t kFnWriteRegs = 0x10;
inline constexpr uint8_t kFnDevInf = 0x67;    // vendor: identity words
inline constexpr uint8_t kFnParaConf = 0xF0;  // vendor: 16-word parameter configuration
inline constexpr uint16_t kDevInfAddress = 0x0012;
inline constexpr uint16_t kDevInfWords = 3;
inline constexpr uint16_t kParaConfWords = 16;

// Two's complement of the 8-bit sum.
uint8_t Lrc(std::span<const uint8_t> bytes);
// Modbus CRC-16 (start 0xFFFF, polynomial 0xA001 reflected).
uint16_t Crc16(std::span<const uint8_t> bytes);

// Request builders. Each writes the whole frame into `out` (ASCII: ':' hex LRC CR LF;
// RTU: bytes then CRC low byte first) and returns its length, or 0 when it does not fit.
size_t BuildReadRegs(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t address,
                     uint16_t count);
size_t BuildReadDevInf(std::span<uint8_t> out, Framing f, uint8_t station);
size_t BuildReadParaConf(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t paraAddress);
size_t BuildWriteReg(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t address,
                     uint16_t value);
size_t BuildWriteRegs(std::span<uint8_t> out, Framing f, uint8_t station, uint16_t address,
                      std::span<const uint16_t> values);

enum class Command : uint8_t { ReadRegs, ReadDevInf, ReadParaConf, WriteReg, WriteRegs };

// Length of a complete normal reply (count matters for ReadRegs only).
size_t ReplyLength(Command c, Framing f, int count);

// Why a reply was not accepted; the checks run in this order.
enum class ReplyFault : uint8_t {
    None,
    Stx,        // ASCII: no leading ':'
    Exception,  // the drive refused (function code with the high bit set)
    ByteCount,  // reads: byte count does not match the request
    Checksum,   // LRC (ASCII) or CRC (RTU) mismatch, or too short to hold one
};

struct ReplyCheck {
    ReplyFault fault = ReplyFault::None;
    int exception = 0;  // the drive's exception code when fault == Exception
};

// Checks a reply of rx.size() received bytes (bytes past the end count as zero, as in a
// zero-terminated buffer). Station and function code are not compared; ReadParaConf makes no
// exception test (0xF0 has the high bit set). For reads, the data words are stored into
// `words` (count words for ReadRegs, 3 for ReadDevInf, 16 for ReadParaConf; `words` must hold
// them) when the reply is accepted.
ReplyCheck CheckReply(Command c, Framing f, std::span<const uint8_t> rx, int count,
                      std::span<uint16_t> words);

// A frame for reports and traces: RTU as "%02X " per byte, ASCII as the text (up to a zero
// byte) with CR shown as "\CR" and LF as "\LF".
std::string FrameText(Framing f, std::span<const uint8_t> bytes);

}  // namespace orva::modbus
