// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a network link does to the bytes between the drive link and the connection. Pure:
// bytes in, bytes out; the port (NetSerialPort) moves them.
//
//   raw TCP     the bytes pass unchanged
//   RFC 2217    Telnet: data bytes 0xFF doubled, option talk answered, the line settings sent
//               as COM-port sub-negotiations
//   Modbus TCP  each serial frame the link writes (ASCII or RTU, checksum checked) goes out as
//               an MBAP request; the gateway's reply comes back to the link as the serial frame
//               it would have read (station and checksum added), so the link's reply checks
//               and the drive's own functions work unchanged. A gateway's "no path" or
//               "no response" exception (0x0A, 0x0B) reads as no answer, as on a serial line.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/NetEndpoint.h"
#include "link/SerialPort.h"

namespace orva {

class StreamCodec {
  public:
    virtual ~StreamCodec() = default;
    // Bytes to send when the connection has been made.
    virtual void greeting(std::vector<uint8_t>& /*wire*/) {}
    // What the link writes (one whole frame per call) as it goes onto the connection.
    virtual void encode(std::span<const uint8_t> serial, std::vector<uint8_t>& wire) = 0;
    // Bytes from the connection: what the link reads goes to `serial`, what must be answered
    // on the connection (option talk) to `reply`.
    virtual void decode(std::span<const uint8_t> wire, std::vector<uint8_t>& serial,
                        std::vector<uint8_t>& reply) = 0;
    // The line settings as bytes to send (empty when the far end has no line to set).
    virtual void lineChange(const LineSettings& /*line*/, std::vector<uint8_t>& /*wire*/) {}
    // The queues were purged: a half-received unit is dropped.
    virtual void reset() {}
};

std::unique_ptr<StreamCodec> MakeStreamCodec(const NetEndpoint& endpoint);

// Telnet and COM-port option numbers (RFC 854, RFC 2217), for both ends.
namespace telnet {
inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                         kSe = 240;
inline constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kComPort = 44;
inline constexpr uint8_t kSetBaud = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4;
inline constexpr uint8_t kServerOffset = 100;  // a server's answer to sub-command n is n + 100
inline constexpr uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3;
}  // namespace telnet

}  // namespace orva
