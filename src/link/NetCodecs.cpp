// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/NetCodecs.h"

#include <algorithm>
#include <array>

#include "link/ModbusFrames.h"

namespace orva {

namespace {

// Passes bytes through unchanged both ways and never writes a reply.
class RawCodec final : public StreamCodec {
  public:
    // Appends to `wire` without clearing it, as every codec here does.
    void encode(std::span<const uint8_t> serial, std::vector<uint8_t>& wire) override {
        wire.insert(wire.end(), serial.begin(), serial.end());
    }
    void decode(std::span<const uint8_t> wire, std::vector<uint8_t>& serial,
                std::vector<uint8_t>&) override {
        serial.insert(serial.end(), wire.begin(), wire.end());
    }
};

// --- RFC 2217 ---

class TelnetCodec final : public StreamCodec {
  public:
    // Each option is marked as requested before the peer answers, so answer() treats the peer's
    // matching DO or WILL as a confirmation and sends nothing back.
    void greeting(std::vector<uint8_t>& wire) override {
        using namespace telnet;
        // Binary both ways, no go-ahead, and the COM-port option from our side.
        for (uint8_t opt : {kBinary, kSga, kComPort}) {
            we_[opt] = true;
            wire.insert(wire.end(), {kIac, kWill, opt});
        }
        for (uint8_t opt : {kBinary, kSga}) {
            they_[opt] = true;
            wire.insert(wire.end(), {kIac, kDo, opt});
        }
    }
    void encode(std::span<const uint8_t> serial, std::vector<uint8_t>& wire) override {
        for (uint8_t b : serial) {
            wire.push_back(b);
            // A 0xFF data byte is doubled so the peer reads it as data, not as IAC.
            if (b == telnet::kIac) wire.push_back(b);
        }
    }
    void decode(std::span<const uint8_t> wire, std::vector<uint8_t>& serial,
                std::vector<uint8_t>& reply) override {
        using namespace telnet;
        for (uint8_t b : wire) {
            // The state persists between calls, so a command split across two reads is still
            // parsed.
            switch (state_) {
                case State::Data:
                    if (b == kIac)
                        state_ = State::Iac;
                    else
                        serial.push_back(b);
                    break;
                case State::Iac:
                    // IAC IAC stands for one literal 0xFF data byte.
                    if (b == kIac) {
                        serial.push_back(b);
                        state_ = State::Data;
                    } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                        verb_ = b;
                        state_ = State::Option;
                    } else if (b == kSb) {
                        state_ = State::Sub;
                    } else {
                        // Two-byte commands such as NOP are dropped.
                        state_ = State::Data;  // a command without an option: nothing to do
                    }
                    break;
                case State::Option:
                    // The byte after IAC and a verb is the option code.
                    answer(verb_, b, reply);
                    state_ = State::Data;
                    break;
                case State::Sub:  // the far end's answers and notices are not needed
                    // Subnegotiation bytes are discarded until IAC SE.
                    if (b == kIac) state_ = State::SubIac;
                    break;
                case State::SubIac:
                    // Only SE ends it; any other byte after IAC, a doubled IAC included, stays
                    // inside the subnegotiation.
                    state_ = b == kSe ? State::Data : State::Sub;
                    break;
            }
        }
    }
    // Sends four COM-port subnegotiations; the baud goes big-endian in four bytes, so 9600 is 00
    // 00 25 80.
    void lineChange(const LineSettings& line, std::vector<uint8_t>& wire) override {
        using namespace telnet;
        const uint32_t baud = line.baudRate;
        sub(kSetBaud,
            {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
             static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)},
            wire);
        sub(kSetDataSize, {line.dataBits}, wire);
        // Any parity other than Odd or Even is sent as none.
        const uint8_t parity = line.parity == Parity::Odd    ? kParityOdd
                               : line.parity == Parity::Even ? kParityEven
                                                             : kParityNone;
        sub(kSetParity, {parity}, wire);
        sub(kSetStopSize, {line.stopBits}, wire);
    }
    void reset() override {
        // Option talk is never cut: only a sub-negotiation or escape in progress is left.
        if (state_ == State::Iac) state_ = State::Data;
    }

  private:
    enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };

    // WeOffer lists the options we enable on our side; TheyMay those the peer may enable.
    static bool WeOffer(uint8_t opt) {
        return opt == telnet::kBinary || opt == telnet::kSga || opt == telnet::kComPort;
    }
    static bool TheyMay(uint8_t opt) { return opt == telnet::kBinary || opt == telnet::kSga; }

    // Each request is answered once: a confirmation of what we asked for is not answered
    // again, so the talk cannot loop.
    void answer(uint8_t verb, uint8_t opt, std::vector<uint8_t>& reply) {
        using namespace telnet;
        // DO for an offered option gets WILL only when it was off; DO for any other option is
        // refused with WONT.
        if (verb == kDo) {
            if (WeOffer(opt)) {
                if (!we_[opt]) reply.insert(reply.end(), {kIac, kWill, opt});
                we_[opt] = true;
            } else {
                reply.insert(reply.end(), {kIac, kWont, opt});
            }
        } else if (verb == kDont) {
            // DONT gets WONT only when the option was on; either way it ends off.
            if (we_[opt]) reply.insert(reply.end(), {kIac, kWont, opt});
            we_[opt] = false;
        } else if (verb == kWill) {
            // WILL is accepted with DO for binary and SGA, only when not already on, and refused
            // with DONT for anything else.
            if (TheyMay(opt)) {
                if (!they_[opt]) reply.insert(reply.end(), {kIac, kDo, opt});
                they_[opt] = true;
            } else {
                reply.insert(reply.end(), {kIac, kDont, opt});
            }
        } else {  // WONT
            // WONT is acknowledged with DONT only when the peer's option was on.
            if (they_[opt]) reply.insert(reply.end(), {kIac, kDont, opt});
            they_[opt] = false;
        }
    }

    // Frames IAC SB COM-PORT command value IAC SE, doubling any 0xFF value byte, as a baud byte
    // can be.
    static void sub(uint8_t command, std::initializer_list<uint8_t> value,
                    std::vector<uint8_t>& wire) {
        using namespace telnet;
        wire.insert(wire.end(), {kIac, kSb, kComPort, command});
        for (uint8_t b : value) {
            wire.push_back(b);
            if (b == kIac) wire.push_back(b);
        }
        wire.insert(wire.end(), {kIac, kSe});
    }

    State state_ = State::Data;
    uint8_t verb_ = 0;
    // Indexed by option code; 256 entries cover every byte value.
    std::array<bool, 256> we_{};
    std::array<bool, 256> they_{};
};

// --- Modbus TCP ---

std::optional<uint8_t> HexNibble(uint8_t c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

class MbapCodec final : public StreamCodec {
  public:
    // With a unit set, every request carries it as the unit identifier; without one, the serial
    // frame's station is used.
    explicit MbapCodec(std::optional<uint8_t> unit) : unit_(unit) {}

    void encode(std::span<const uint8_t> serial, std::vector<uint8_t>& wire) override {
        // The serial frame without its checksum: station, function, data.
        std::vector<uint8_t> body;
        modbus::Framing framing = modbus::Framing::Rtu;
        // A leading ':' marks ASCII; anything else is taken as RTU.
        if (!serial.empty() && serial[0] == ':') {
            framing = modbus::Framing::Ascii;
            size_t i = 1;
            // Hex pairs are decoded until CR or until fewer than two characters remain.
            while (i + 1 < serial.size() && serial[i] != '\r') {
                const auto hi = HexNibble(serial[i]), lo = HexNibble(serial[i + 1]);
                if (!hi || !lo) return;  // not a frame: nothing a gateway would take
                body.push_back(static_cast<uint8_t>(*hi << 4 | *lo));
                i += 2;
            }
            // The body must hold at least station, function and LRC, and the sum over all decoded
            // bytes, LRC included, must be zero; the LRC byte is then dropped.
            if (body.size() < 3 || modbus::Lrc(body) != 0) return;
            body.pop_back();
        } else {
            // An RTU frame needs station, function and two CRC bytes, and its CRC is compared low
            // byte first; a frame failing either check sends nothing.
            if (serial.size() < 4 ||
                modbus::Crc16(serial.first(serial.size() - 2)) !=
                    (serial[serial.size() - 2] | serial[serial.size() - 1] << 8))
                return;
            body.assign(serial.begin(), serial.end() - 2);
        }
        // Both branches leave at least station and function in `body`, so indexing 0 is in range.
        const uint8_t station = body[0];
        // The 16-bit counter wraps from 65535 to 0.
        ++transaction_;
        // The MBAP length counts the unit byte plus the PDU, which is exactly the body's size with
        // the station standing as the unit.
        const size_t length = body.size();  // unit + PDU
        // Header: transaction high and low, protocol id 0 0, length high and low, unit.
        wire.insert(wire.end(),
                    {static_cast<uint8_t>(transaction_ >> 8), static_cast<uint8_t>(transaction_), 0,
                     0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                     unit_.value_or(station)});
        // The body's station byte is skipped, since the unit byte above takes its place.
        wire.insert(wire.end(), body.begin() + 1, body.end());
        // A broadcast gets no answer; whatever comes for it is not read.
        if (station == 0)
            waiting_.reset();
        else
            waiting_ = Waiting{transaction_, station, framing};
    }

    void decode(std::span<const uint8_t> wire, std::vector<uint8_t>& serial,
                std::vector<uint8_t>&) override {
        // Input is buffered across calls because TCP may split or merge replies.
        in_.insert(in_.end(), wire.begin(), wire.end());
        for (;;) {
            // Seven header bytes plus at least a function byte.
            if (in_.size() < 8) return;
            const size_t length = static_cast<size_t>(in_[4] << 8 | in_[5]);
            // A nonzero protocol id or a length outside 2..254 discards everything buffered.
            if (in_[2] != 0 || in_[3] != 0 || length < 2 || length > 254) {
                // Not Modbus TCP: nothing in this stream can be trusted any more.
                in_.clear();
                return;
            }
            // A whole reply is six header bytes plus `length`.
            if (in_.size() < 6 + length) return;
            const uint16_t transaction = static_cast<uint16_t>(in_[0] << 8 | in_[1]);
            // The PDU starts after the unit byte at offset 7; the reply's unit byte is not
            // compared.
            const std::span<const uint8_t> pdu(in_.data() + 7, length - 1);
            // Only the reply to the last request is passed on; replies with other transaction ids,
            // and late ones, are consumed and dropped.
            if (waiting_ && waiting_->transaction == transaction) {
                toSerial(*waiting_, pdu, serial);
                waiting_.reset();
            }
            in_.erase(in_.begin(), in_.begin() + static_cast<long>(6 + length));
        }
    }

    // Only buffered input is cleared; the awaited transaction and the counter are kept.
    void reset() override { in_.clear(); }

  private:
    struct Waiting {
        uint16_t transaction;
        uint8_t station;
        modbus::Framing framing;
    };

    static void toSerial(const Waiting& w, std::span<const uint8_t> pdu,
                         std::vector<uint8_t>& serial) {
        const uint8_t fn = pdu[0];
        // Modbus exceptions 0x0A and 0x0B are gateway failures; dropping them leaves the serial
        // side with no reply, as if the drive had been silent.
        const bool gatewayException = fn != modbus::kFnParaConf && (fn & 0x80) != 0 &&
                                      pdu.size() >= 2 && (pdu[1] == 0x0A || pdu[1] == 0x0B);
        if (gatewayException) return;  // the drive behind the gateway did not answer
        std::vector<uint8_t> body;
        body.reserve(pdu.size() + 1);
        // The serial frame is rebuilt with the requested station, not the reply's unit byte, in
        // the request's own framing.
        body.push_back(w.station);
        body.insert(body.end(), pdu.begin(), pdu.end());
        if (w.framing == modbus::Framing::Rtu) {
            const uint16_t crc = modbus::Crc16(body);
            serial.insert(serial.end(), body.begin(), body.end());
            // CRC low byte first, as in the RTU builders.
            serial.push_back(static_cast<uint8_t>(crc));
            serial.push_back(static_cast<uint8_t>(crc >> 8));
            return;
        }
        // In ASCII the LRC is appended to the body, then all of it is hex-encoded between ':' and
        // CR LF.
        body.push_back(modbus::Lrc(body));
        static constexpr char kHex[] = "0123456789ABCDEF";
        serial.push_back(':');
        for (uint8_t b : body) {
            serial.push_back(static_cast<uint8_t>(kHex[b >> 4]));
            serial.push_back(static_cast<uint8_t>(kHex[b & 15]));
        }
        serial.push_back('\r');
        serial.push_back('\n');
    }

    std::optional<uint8_t> unit_;
    uint16_t transaction_ = 0;
    std::optional<Waiting> waiting_;
    std::vector<uint8_t> in_;
};

}  // namespace

// Plain TCP, and any kind not listed, gets the pass-through codec.
std::unique_ptr<StreamCodec> MakeStreamCodec(const NetEndpoint& endpoint) {
    switch (endpoint.kind) {
        case NetKind::Rfc2217:
            return std::make_unique<TelnetCodec>();
        case NetKind::ModbusTcp:
            return std::make_unique<MbapCodec>(endpoint.unit);
        case NetKind::Tcp:
            break;
    }
    return std::make_unique<RawCodec>();
}

}  // namespace orva
