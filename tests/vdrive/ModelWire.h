#pragma once
// Test-side Modbus master for the virtual drive's model: requests built here, independently of
// the drive's own encoder, and replies checked and decoded here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vdrive/VirtualDrive.h"

namespace orva::vdrive::test {

using Bytes = std::vector<uint8_t>;

inline uint16_t Crc(const Bytes& b, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

inline Bytes Rtu(Bytes pdu) {
    const uint16_t c = Crc(pdu, pdu.size());
    pdu.push_back(c & 0xFF);
    pdu.push_back(c >> 8);
    return pdu;
}

inline Bytes Ascii(const Bytes& pdu) {
    char buf[4];
    std::string s = ":";
    uint8_t sum = 0;
    for (uint8_t b : pdu) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", static_cast<uint8_t>(-sum));
    s += buf;
    s += "\r\n";
    return Bytes(s.begin(), s.end());
}

inline void Put16(Bytes& b, uint16_t w) {
    b.push_back(w >> 8);
    b.push_back(w & 0xFF);
}

inline Bytes ReadPdu(uint8_t st, uint16_t addr, uint16_t count, uint8_t fn = 0x03) {
    Bytes b{st, fn};
    Put16(b, addr);
    Put16(b, count);
    return b;
}

inline Bytes WritePdu(uint8_t st, uint16_t addr, uint16_t value) {
    Bytes b{st, 0x06};
    Put16(b, addr);
    Put16(b, value);
    return b;
}

inline Bytes WriteManyPdu(uint8_t st, uint16_t addr, const std::vector<uint16_t>& v) {
    Bytes b{st, 0x10};
    Put16(b, addr);
    Put16(b, static_cast<uint16_t>(v.size()));
    b.push_back(static_cast<uint8_t>(2 * v.size()));
    for (uint16_t w : v) Put16(b, w);
    return b;
}

// Decodes a reply frame to its PDU (station, function, ...); nullopt when the checksum or the
// framing is wrong.
inline std::optional<Bytes> DecodeReply(const Bytes& r, bool ascii) {
    if (!ascii) {
        if (r.size() < 4) return std::nullopt;
        const uint16_t c = Crc(r, r.size() - 2);
        if ((c & 0xFF) != r[r.size() - 2] || (c >> 8) != r[r.size() - 1]) return std::nullopt;
        return Bytes(r.begin(), r.end() - 2);
    }
    if (r.size() < 9 || r[0] != ':' || r[r.size() - 2] != '\r' || r.back() != '\n')
        return std::nullopt;
    Bytes b;
    for (size_t i = 1; i + 3 < r.size(); i += 2) {
        const std::string hex(r.begin() + i, r.begin() + i + 2);
        for (char ch : hex)
            if (!std::isxdigit(static_cast<unsigned char>(ch)) || std::islower(ch))
                return std::nullopt;
        b.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
    }
    uint8_t sum = 0;
    for (uint8_t x : b) sum += x;
    if (sum != 0) return std::nullopt;
    b.pop_back();
    return b;
}

// One master on the line: sends whole frames (or pieces) with a clock it advances itself.
class Master {
  public:
    explicit Master(VirtualDrive& d, bool ascii) : d_(d), ascii_(ascii) {}

    Bytes frame(const Bytes& pdu) const { return ascii_ ? Ascii(pdu) : Rtu(pdu); }
    // Raw reply bytes to the raw bytes sent, after a pause that ends any partial frame.
    Bytes raw(const Bytes& bytes) {
        t_ += std::chrono::milliseconds(50);
        return d_.receive(bytes, t_);
    }
    Bytes rawAt(const Bytes& bytes, std::chrono::microseconds after) {
        t_ += after;
        return d_.receive(bytes, t_);
    }
    // The decoded reply PDU to a request PDU; empty when the drive did not answer.
    Bytes ask(const Bytes& pdu) {
        const Bytes r = raw(frame(pdu));
        if (r.empty()) return {};
        auto p = DecodeReply(r, ascii_);
        EXPECT_TRUE(p.has_value()) << "reply with a bad checksum or framing";
        return p.value_or(Bytes{});
    }
    // Exception code of a refused request; 0 when it succeeded; -1 without a reply.
    int exceptionOf(const Bytes& pdu) {
        const Bytes r = ask(pdu);
        if (r.size() < 2) return -1;
        if (pdu[1] == 0xF0) return r.size() == 3 ? r[2] : 0;
        return (r[1] & 0x80) ? r[2] : 0;
    }
    // Register value, or -(exception) on a refusal.
    int read(uint8_t st, uint16_t addr) {
        const Bytes r = ask(ReadPdu(st, addr, 1));
        if (r.size() == 3 && (r[1] & 0x80)) return -r[2];
        if (r.size() != 5) return -1000;
        return r[3] << 8 | r[4];
    }
    int write(uint8_t st, uint16_t addr, uint16_t v) { return exceptionOf(WritePdu(st, addr, v)); }

  private:
    VirtualDrive& d_;
    bool ascii_;
    VirtualDrive::Clock::time_point t_{};
};

inline DriveOptions Options(const std::string& family, int firmware = 0, int station = 1,
                            int protocol = 7) {
    DriveOptions o;
    o.family = family;
    o.firmware = firmware;
    o.station = station;
    o.baudIndex = 1;
    o.protocolIndex = protocol;
    return o;
}

}  // namespace orva::vdrive::test
