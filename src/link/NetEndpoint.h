// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives behind a network: the endpoint texts that stand where a serial device path does.
//
//   tcp://HOST:PORT                 a serial device server in raw TCP mode
//   rfc2217://HOST:PORT             the same with the Telnet COM-port option (RFC 2217)
//   modbus-tcp://HOST:PORT[?unit=N] a Modbus TCP gateway (unit N instead of the station)
//
// HOST is a name or an IPv4 address, or an IPv6 address in brackets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orva {

enum class NetKind : uint8_t { Tcp, Rfc2217, ModbusTcp };

struct NetEndpoint {
    NetKind kind = NetKind::Tcp;
    std::string host;
    uint16_t port = 0;
    std::optional<uint8_t> unit;  // modbus-tcp only
    bool operator==(const NetEndpoint&) const = default;
};

// Whether a device text names a network endpoint (it has a "scheme://"), valid or not.
bool IsNetEndpoint(std::string_view device);

// The endpoint of a text; empty with `error` saying what is wrong (and the forms accepted).
std::optional<NetEndpoint> ParseNetEndpoint(std::string_view text, std::string& error);

// "host:port" (IPv6 in brackets), as messages show it.
std::string HostPortText(const NetEndpoint& e);

// The forms accepted, for error texts and usage lines.
inline constexpr std::string_view kNetEndpointForms =
    "tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT[?unit=N]";

}  // namespace orva
