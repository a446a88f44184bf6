// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/NetEndpoint.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace orva {

namespace {

struct Scheme {
    std::string_view prefix;
    NetKind kind;
};
// ParseNetEndpoint tries these prefixes in order and stops at the first match. None of them begins
// another, so the order does not change which kind a text gets.
constexpr Scheme kSchemes[] = {
    {"tcp://",        NetKind::Tcp      },
    {"rfc2217://",    NetKind::Rfc2217  },
    {"modbus-tcp://", NetKind::ModbusTcp},
};

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The digits must fill the whole text and land in [lo, hi]. For example, "502" gives 502. "80x"
// fails because from_chars stops at the 'x', and "" fails at once. A leading '-' parses, but only
// as a negative number, so a lower bound of 0 or 1 refuses it.
std::optional<int> Number(std::string_view s, int lo, int hi) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Any other character, such as a space, '@' or ':', makes the host refused.
bool HostNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

bool Ipv6Char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

}  // namespace

bool IsNetEndpoint(std::string_view device) {
    const size_t colon = device.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    return std::all_of(device.begin(), device.begin() + static_cast<long>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+';
    });
}

std::optional<NetEndpoint> ParseNetEndpoint(std::string_view text, std::string& error) {
    const std::string shown(text);
    auto bad = [&](const std::string& why) -> std::optional<NetEndpoint> {
        error = "\"" + shown + "\" is not a network endpoint: " + why + ". Use " +
                std::string(kNetEndpointForms) + ".";
        return std::nullopt;
    };
    NetEndpoint e;
    std::string_view rest;
    bool known = false;
    for (const Scheme& s : kSchemes) {
        if (StartsWithNoCase(text, s.prefix)) {
            e.kind = s.kind;
            rest = text.substr(s.prefix.size());
            known = true;
            break;
        }
    }
    if (!known) return bad("unknown scheme");

    std::string_view query;
    // The query is cut off before host and port are split, so a '?' never reaches the port text.
    if (const size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    std::string_view host, port;
    // For a bracketed address, the port must follow "]:" directly. "[::1]:502" gives host "::1"
    // and port "502", while "[::1]" alone is refused as having no port.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return bad("the IPv6 address has no closing ']'");
        host = rest.substr(1, close - 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), Ipv6Char))
            return bad("the IPv6 address is not valid");
        if (close + 1 >= rest.size() || rest[close + 1] != ':') return bad("the port is missing");
        port = rest.substr(close + 2);
    } else {
        // Splits at the last colon. An unbracketed IPv6 text such as "fe80::1:502" gives host
        // "fe80::1", which is then refused because ':' is not a host-name character.
        const size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return bad("the port is missing");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.empty()) return bad("the host is missing");
        if (!std::all_of(host.begin(), host.end(), HostNameChar) || host.size() > 253)
            return bad("the host name holds characters a host name cannot have");
    }
    // Port 0 is refused, as are values above 65535. The five-character cap in Number also refuses
    // padded texts such as "000502".
    const auto portNumber = Number(port, 1, 65535);
    if (!portNumber) return bad("the port must be a number from 1 to 65535");
    e.host = std::string(host);
    e.port = static_cast<uint16_t>(*portNumber);

    // Without a query, unit stays empty. The key is matched case-insensitively, and "unit=" with
    // nothing after it fails in Number.
    if (!query.empty()) {
        if (e.kind != NetKind::ModbusTcp) return bad("only modbus-tcp takes options");
        if (!StartsWithNoCase(query, "unit=")) return bad("the only option is unit=N");
        const auto unit = Number(query.substr(5), 0, 255);
        if (!unit) return bad("the unit must be a number from 0 to 255");
        e.unit = static_cast<uint8_t>(*unit);
    }
    return e;
}

// A colon in the host can only come from a bracketed address, so the brackets are put back. Host
// "::1" with port 502 gives "[::1]:502".
std::string HostPortText(const NetEndpoint& e) {
    const bool v6 = e.host.find(':') != std::string::npos;
    return (v6 ? "[" + e.host + "]" : e.host) + ":" + std::to_string(e.port);
}

}  // namespace orva
