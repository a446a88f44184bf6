// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive side of Modbus framing: assembling request frames from a byte stream that may
// arrive in pieces (ASCII ':' ... CR LF with LRC, or RTU with CRC-16) and encoding replies in
// the framing of the request. No port and no register logic here.
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace orva::vdrive {

uint16_t ModbusCrc16(std::span<const uint8_t> bytes);
uint8_t ModbusLrc(std::span<const uint8_t> bytes);

enum class Framing : uint8_t { Ascii, Rtu };

// A request that passed its checksum: station, function and the bytes after the function.
struct SlaveFrame {
    Framing framing = Framing::Rtu;
    uint8_t station = 0;
    uint8_t function = 0;
    std::vector<uint8_t> data;
};

// Which framings the assembler listens for.
enum class Listen : uint8_t { Ascii, Rtu, Both };

class FrameAssembler {
  public:
    using Clock = std::chrono::steady_clock;

    // RTU frames end where the function code says (like libmodbus); a partial RTU frame is
    // dropped after `rtuSilence` without bytes, a partial ASCII frame after one second.
    // Frames with a bad checksum are dropped silently, as a drive does.
    void feed(std::span<const uint8_t> bytes, Clock::time_point now, Clock::duration rtuSilence,
              Listen listen, std::vector<SlaveFrame>& out);
    void reset();
    size_t pending() const { return buf_.size(); }

    // Longest frames kept (longer ones are noise and dropped).
    static constexpr size_t kMaxRtu = 9 + 255;
    static constexpr size_t kMaxAscii = 1 + 2 * 256 + 2;

  private:
    void feedRtu(std::vector<SlaveFrame>& out);
    bool feedAsciiByte(uint8_t b, std::vector<SlaveFrame>& out);

    std::vector<uint8_t> buf_;
    bool ascii_ = false;  // the pending bytes are an ASCII frame
    Clock::time_point last_{};
};

// Reply bytes in the given framing for [station, function, payload...].
std::vector<uint8_t> EncodeReply(Framing framing, std::span<const uint8_t> pdu);

// The time of `chars` characters of `bitsPerChar` bits at `baud`; above 19200 baud the
// 3.5-character silence is fixed at 1750 us as Modbus recommends.
std::chrono::nanoseconds RtuSilence(uint32_t baud, int bitsPerChar);

}  // namespace orva::vdrive
