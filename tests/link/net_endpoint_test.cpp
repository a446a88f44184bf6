// SPDX-License-Identifier: GPL-3.0-or-later
// Endpoint texts: what is accepted, what is refused and why, and the codecs' byte rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/ModbusFrames.h"
#include "link/NetCodecs.h"
#include "link/NetEndpoint.h"

namespace orva {
namespace {

// The cases cover an upper-case scheme, a trailing slash, an optional unit, and IPv6 hosts, whose
// brackets do not appear in host.
TEST(NetEndpoint, ParsesTheThreeForms) {
    struct Case {
        const char* text;
        NetKind kind;
        const char* host;
        uint16_t port;
        int unit;  // -1: none
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:4001",             NetKind::Tcp,       "127.0.0.1",      4001,  -1},
        {"TCP://gw.plant.local:502/",        NetKind::Tcp,       "gw.plant.local", 502,   -1},
        {"rfc2217://server-7:2217",          NetKind::Rfc2217,   "server-7",       2217,  -1},
        {"modbus-tcp://10.0.0.9:502",        NetKind::ModbusTcp, "10.0.0.9",       502,   -1},
        {"modbus-tcp://10.0.0.9:502?unit=3", NetKind::ModbusTcp, "10.0.0.9",       502,   3 },
        {"modbus-tcp://[::1]:1502?unit=0",   NetKind::ModbusTcp, "::1",            1502,  0 },
        {"tcp://[fe80::1]:65535",            NetKind::Tcp,       "fe80::1",        65535, -1},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto e = ParseNetEndpoint(c.text, error);
        ASSERT_TRUE(e) << c.text << ": " << error;
        EXPECT_EQ(e->kind, c.kind) << c.text;
        EXPECT_EQ(e->host, c.host) << c.text;
        EXPECT_EQ(e->port, c.port) << c.text;
        // An endpoint without a unit is written as -1 here, so it never equals a case that expects
        // unit 0.
        EXPECT_EQ(e->unit ? int{*e->unit} : -1, c.unit) << c.text;
        // Every text that parses must also pass the quick test.
        EXPECT_TRUE(IsNetEndpoint(c.text));
    }
}

TEST(NetEndpoint, RefusesWithTheReason) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"udp://1.2.3.4:5",             "unknown scheme"     },
        {"tcp://1.2.3.4",               "the port is missing"},
        {"tcp://:502",                  "the host is missing"},
        {"tcp://1.2.3.4:0",             "1 to 65535"         },
        {"tcp://1.2.3.4:65536",         "1 to 65535"         },
        {"tcp://1.2.3.4:5x",            "1 to 65535"         },
        {"tcp://a b:5",                 "characters"         },
        {"tcp://a;rm -rf:5",            "characters"         },
        {"tcp://[::1:5",                "no closing"         },
        {"tcp://1.2.3.4:5?unit=1",      "only modbus-tcp"    },
        {"modbus-tcp://h:502?unit=256", "0 to 255"           },
        {"modbus-tcp://h:502?slave=1",  "the only option"    },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseNetEndpoint(c.text, error)) << c.text;
        // Only a key phrase of each reason is required; the wording around it may change.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
        // Every refusal, whatever its cause, also quotes the accepted forms.
        EXPECT_NE(error.find("tcp://HOST:PORT"), std::string::npos) << error;
    }
    EXPECT_FALSE(IsNetEndpoint("/dev/ttyUSB0"));
    EXPECT_FALSE(IsNetEndpoint("COM3"));
    // A path that contains "://" after its first character is still not taken as an endpoint.
    EXPECT_FALSE(IsNetEndpoint("/tmp/a://b"));
}

// The link's RTU request for "read 2 registers at 0x0100 of station 5".
std::vector<uint8_t> RtuRead() {
    // Eight bytes hold an RTU read request: station, function, two address bytes, two count bytes
    // and the two CRC bytes. The vector is then trimmed to the length the builder returns.
    std::vector<uint8_t> f(8);
    f.resize(modbus::BuildReadRegs(f, modbus::Framing::Rtu, 5, 0x0100, 2));
    return f;
}

TEST(NetCodecs, ModbusTcpCarriesTheFrameWithoutItsChecksumAndAnswersInTheLinksFraming) {
    for (const bool rtu : {true, false}) {
        // With no unit set, the request's station (5) becomes the Modbus TCP unit.
        NetEndpoint e{NetKind::ModbusTcp, "h", 502, std::nullopt};
        auto codec = MakeStreamCodec(e);
        // 40 bytes leave room for the longer ASCII form of the same request.
        std::vector<uint8_t> tx(40);
        tx.resize(modbus::BuildReadRegs(tx, rtu ? modbus::Framing::Rtu : modbus::Framing::Ascii, 5,
                                        0x0100, 2));
        std::vector<uint8_t> wire;
        codec->encode(tx, wire);
        // The Modbus TCP header is transaction 1, protocol 0 and length 6 (unit plus five PDU
        // bytes), followed by unit 5, function 3, address 0x0100 and count 2. Neither the RTU CRC
        // nor the ASCII LRC is sent.
        const std::vector<uint8_t> request = {0, 1, 0, 0, 0, 6, 5, 0x03, 0x01, 0x00, 0, 2};
        EXPECT_EQ(wire, request);

        // A reply of another transaction is dropped, ours comes back as the serial reply,
        // even when it arrives in pieces.
        const std::vector<uint8_t> stale = {0, 9, 0, 0, 0, 7, 5, 3, 4, 0, 1, 0, 2};
        const std::vector<uint8_t> reply = {0, 1, 0, 0, 0, 7, 5, 3, 4, 0x12, 0x34, 0xAB, 0xCD};
        std::vector<uint8_t> serial, answer;
        codec->decode(stale, serial, answer);
        // Five bytes do not yet complete the header, so nothing may be passed on before the rest
        // arrives.
        codec->decode(std::span(reply).first(5), serial, answer);
        EXPECT_TRUE(serial.empty());
        codec->decode(std::span(reply).subspan(5), serial, answer);
        uint16_t words[2] = {};
        // The reply is checked in the framing the request used, so the codec must rebuild it with
        // that framing's checksum or LRC.
        const auto check = modbus::CheckReply(modbus::Command::ReadRegs,
                                              rtu ? modbus::Framing::Rtu : modbus::Framing::Ascii,
                                              serial, 2, words);
        EXPECT_EQ(check.fault, modbus::ReplyFault::None) << rtu;
        EXPECT_EQ(words[0], 0x1234);
        EXPECT_EQ(words[1], 0xABCD);
        // Modbus TCP never sends anything back to the server by itself.
        EXPECT_TRUE(answer.empty());
    }
}

TEST(NetCodecs, ModbusTcpUnitGatewayFaultsAndBadFrames) {
    auto codec = MakeStreamCodec({NetKind::ModbusTcp, "h", 502, uint8_t{9}});
    std::vector<uint8_t> wire, serial, answer;
    codec->encode(RtuRead(), wire);
    // The codec adds a 6-byte header and drops the 2 CRC bytes, turning the 8-byte RTU request
    // into 12 bytes.
    ASSERT_EQ(wire.size(), 12u);
    EXPECT_EQ(wire[6], 9);  // the unit replaces the station
    // "Target device failed to respond" reads as no answer at all.
    codec->decode(std::vector<uint8_t>{0, 1, 0, 0, 0, 3, 9, 0x83, 0x0B}, serial, answer);
    EXPECT_TRUE(serial.empty());
    // A frame with a bad checksum is not sent; neither is noise.
    std::vector<uint8_t> bad = RtuRead();
    // Flipping one bit of the CRC makes the frame fail its checksum.
    bad.back() ^= 1;
    wire.clear();
    codec->encode(bad, wire);
    // An ASCII-looking frame whose body is not hex digits counts as noise.
    codec->encode(std::vector<uint8_t>{':', 'Z', 'Z', '\r', '\n'}, wire);
    EXPECT_TRUE(wire.empty());
    // A stream that is not Modbus TCP is dropped whole.
    codec->encode(RtuRead(), wire);
    // The protocol identifier is 7 instead of 0, which makes the whole stream invalid even though
    // the rest looks like a reply.
    codec->decode(std::vector<uint8_t>{0, 2, 0, 7, 0, 7, 5, 3, 4, 0, 1, 0, 2}, serial, answer);
    EXPECT_TRUE(serial.empty());
}

TEST(NetCodecs, TelnetEscapesDataAnswersOptionsOnceAndSetsTheLine) {
    using namespace telnet;
    auto codec = MakeStreamCodec({NetKind::Rfc2217, "h", 2217, std::nullopt});
    std::vector<uint8_t> wire;
    // The codec opens the session with its own option negotiation before any data is sent.
    codec->greeting(wire);
    EXPECT_FALSE(wire.empty());
    wire.clear();
    codec->encode(std::vector<uint8_t>{1, 0xFF, 2}, wire);
    // A data byte 0xFF is doubled on the wire so the server does not read it as the telnet IAC
    // escape.
    EXPECT_EQ(wire, (std::vector<uint8_t>{1, 0xFF, 0xFF, 2}));

    std::vector<uint8_t> serial, answer;
    // Data with an escaped 0xFF, a confirmation (not answered again), an unknown option
    // (refused), a server notice (skipped).
    const std::vector<uint8_t> in = {7,     kIac,  kIac, kIac, kWill,    kBinary, kIac,
                                     kWill, kEcho, kIac, kSb,  kComPort, 101,     0,
                                     0,     0x25,  0x80, kIac, kSe,      8};
    codec->decode(in, serial, answer);
    EXPECT_EQ(serial, (std::vector<uint8_t>{7, 0xFF, 8}));
    EXPECT_EQ(answer, (std::vector<uint8_t>{kIac, kDont, kEcho}));

    wire.clear();
    // One setting change becomes four subnegotiations in a fixed order: baud as four big-endian
    // bytes (0,0,0x25,0x80 for 9600), data size, parity and stop size.
    codec->lineChange(LineSettings{9600, 7, Parity::Even, 2}, wire);
    const std::vector<uint8_t> expected = {
        kIac,        kSb,  kComPort, kSetBaud, 0,   0,        0x25,
        0x80,        kIac, kSe,      kIac,     kSb, kComPort, kSetDataSize,
        7,           kIac, kSe,      kIac,     kSb, kComPort, kSetParity,
        kParityEven, kIac, kSe,      kIac,     kSb, kComPort, kSetStopSize,
        2,           kIac, kSe};
    EXPECT_EQ(wire, expected);
}

}  // namespace
}  // namespace orva
