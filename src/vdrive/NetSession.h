// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One client's conversation with the virtual drive's network service (NetServer.h): what the
// client sends becomes line bytes, what the line sends becomes client bytes. Apart from the
// server so that the fuzz target can feed it (a line descriptor of -1 sets no line).
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "link/NetCodecs.h"
#include "vdrive/NetServer.h"
#include "vdrive/SlaveFrames.h"

namespace orva::vdrive {

// Sets what a pty keeps of a line (baud rate, stop bits) on the line device, raw.
bool SetPtyLine(int fd, const LineSettings& line);
// The length of a complete serial reply at the start of `b` (0: not complete yet), for the
// functions the drive answers; an unknown function is complete when its checksum holds.
size_t SerialReplyLength(std::span<const uint8_t> b, bool rtu);
// [station, function, data...] of a serial reply whose checksum holds.
std::optional<std::vector<uint8_t>> SerialReplyBody(std::span<const uint8_t> b, bool rtu);

// Turns one client's bytes into line bytes and line bytes into client bytes, as the options'
// service requires, and writes nothing itself. Output goes into the caller's vectors: toLine and
// toClient. Modbus TCP keeps at most one request on the line, queues the rest, and is driven
// forward by fromClient, fromLine and timeout. The caller polls until deadline() and then calls
// timeout(). o_ is a reference, so the options must outlive the session.
class NetSession {
  public:
    using Clock = std::chrono::steady_clock;

    // line_ starts at the options' line, the same settings NetServer sets on the device when it
    // opens it.
    NetSession(const NetServerOptions& o, int lineFd) : o_(o), lineFd_(lineFd), line_(o.line) {}

    // False when the client broke the protocol (the connection is then closed).
    bool fromClient(std::span<const uint8_t> bytes, std::vector<uint8_t>& toLine,
                    std::vector<uint8_t>& toClient, Clock::time_point now) {
        switch (o_.service) {
            case NetService::Tcp:
                // Raw TCP passes bytes through unchanged.
                toLine.insert(toLine.end(), bytes.begin(), bytes.end());
                return true;
            case NetService::Rfc2217:
                telnetIn(bytes, toLine, toClient);
                return true;
            case NetService::ModbusTcp:
                // in_ gathers bytes until a full MBAP frame is there. Bytes 4 and 5 give the
                // length of the unit plus the PDU. A nonzero protocol id, or a length outside
                // 2..254, rejects the connection. For example, a length of 6 makes a frame of 12
                // bytes. A partial frame stays in in_ for the next call.
                in_.insert(in_.end(), bytes.begin(), bytes.end());
                while (in_.size() >= 8) {
                    const size_t length = static_cast<size_t>(in_[4] << 8 | in_[5]);
                    if (in_[2] != 0 || in_[3] != 0 || length < 2 || length > 254) return false;
                    if (in_.size() < 6 + length) break;
                    queue_.emplace_back(in_.begin(), in_.begin() + static_cast<long>(6 + length));
                    in_.erase(in_.begin(), in_.begin() + static_cast<long>(6 + length));
                }
                // Does nothing while a reply is awaited. The queued frames go out one by one as
                // replies or timeouts clear the wait.
                nextRequest(toLine, now);
                return true;
        }
        // Only reached with a value outside the enumeration.
        return true;
    }

    void fromLine(std::span<const uint8_t> bytes, std::vector<uint8_t>& toLine,
                  std::vector<uint8_t>& toClient, Clock::time_point now) {
        switch (o_.service) {
            case NetService::Tcp:
                toClient.insert(toClient.end(), bytes.begin(), bytes.end());
                return;
            case NetService::Rfc2217: {
                for (uint8_t b : bytes) {
                    toClient.push_back(b);
                    // A line byte of 0xFF is doubled so the client's Telnet parser reads it as
                    // data.
                    if (b == telnet::kIac) toClient.push_back(b);
                }
                return;
            }
            case NetService::ModbusTcp:
                if (!waiting_) return;  // nobody asked: noise on the line
                // reply_ gathers line bytes until SerialReplyLength sees a whole frame. The
                // station byte is cut off before answering and is not compared with the request's
                // unit. Bytes after the frame are dropped when nextRequest clears reply_.
                reply_.insert(reply_.end(), bytes.begin(), bytes.end());
                if (const size_t n = SerialReplyLength(reply_, o_.rtu)) {
                    const auto body =
                        SerialReplyBody(std::span<const uint8_t>(reply_).first(n), o_.rtu);
                    if (body && body->size() >= 2) {
                        answer(std::span<const uint8_t>(*body).subspan(1), toClient);
                        waiting_.reset();
                        nextRequest(toLine, now);
                    } else {
                        reply_.clear();  // a damaged reply: the gateway keeps waiting
                    }
                }
                return;
        }
    }

    // Present only while a reply is awaited. NetServer turns it into its poll timeout.
    std::optional<Clock::time_point> deadline() const {
        return waiting_ ? std::optional(waiting_->deadline) : std::nullopt;
    }

    void timeout(std::vector<uint8_t>& toLine, std::vector<uint8_t>& toClient,
                 Clock::time_point now) {
        // On or after the deadline the client gets exception 0x0B for the request's function. For
        // example, 0x03 gives the PDU 83 0B.
        if (!waiting_ || now < waiting_->deadline) return;
        // Gateway target device failed to respond.
        const uint8_t pdu[] = {static_cast<uint8_t>(waiting_->function | 0x80), 0x0B};
        answer(pdu, toClient);
        waiting_.reset();
        nextRequest(toLine, now);
    }

  private:
    // header is the first 7 bytes of the request: transaction, protocol, length and unit. answer()
    // rewrites the length field.
    struct Waiting {
        std::vector<uint8_t> header;  // transaction, protocol, (length), unit
        uint8_t function;
        Clock::time_point deadline;
    };

    // A broadcast (unit 0) is sent and the loop goes on, so several broadcasts leave back to back.
    // The first request with a nonzero unit sets waiting_ and ends the loop. reply_ is cleared so
    // bytes left over from before cannot join the new reply.
    void nextRequest(std::vector<uint8_t>& toLine, Clock::time_point now) {
        while (!waiting_ && !queue_.empty()) {
            const std::vector<uint8_t> req = std::move(queue_.front());
            queue_.pop_front();
            std::vector<uint8_t> body(req.begin() + 6, req.end());  // unit, function, data
            const std::vector<uint8_t> frame =
                EncodeReply(o_.rtu ? Framing::Rtu : Framing::Ascii, body);
            toLine.insert(toLine.end(), frame.begin(), frame.end());
            reply_.clear();
            if (body[0] == 0) continue;  // a broadcast: nothing comes back
            waiting_ = Waiting{std::vector<uint8_t>(req.begin(), req.begin() + 7), body[1],
                               now + o_.gatewayLimit};
        }
    }

    // The length counts the unit byte plus the PDU. For example, the PDU 83 0B gives a length of
    // 3.
    void answer(std::span<const uint8_t> pdu, std::vector<uint8_t>& toClient) const {
        std::vector<uint8_t> h = waiting_->header;
        const size_t length = pdu.size() + 1;
        h[4] = static_cast<uint8_t>(length >> 8);
        h[5] = static_cast<uint8_t>(length);
        toClient.insert(toClient.end(), h.begin(), h.end());
        toClient.insert(toClient.end(), pdu.begin(), pdu.end());
    }

    // A byte-wise state machine whose state is kept across calls, so a command split over two
    // reads is still parsed. IAC IAC gives a data byte 0xFF, and any other command after IAC is
    // dropped.
    void telnetIn(std::span<const uint8_t> bytes, std::vector<uint8_t>& toLine,
                  std::vector<uint8_t>& toClient) {
        using namespace telnet;
        for (uint8_t b : bytes) {
            switch (state_) {
                case T::Data:
                    if (b == kIac)
                        state_ = T::Iac;
                    else
                        toLine.push_back(b);
                    break;
                case T::Iac:
                    if (b == kIac) {
                        toLine.push_back(b);
                        state_ = T::Data;
                    } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                        verb_ = b;
                        state_ = T::Option;
                    } else if (b == kSb) {
                        sub_.clear();
                        state_ = T::Sub;
                    } else {
                        state_ = T::Data;
                    }
                    break;
                case T::Option:
                    negotiate(verb_, b, toClient);
                    state_ = T::Data;
                    break;
                case T::Sub:
                    // A subnegotiation keeps at most 64 bytes. Bytes beyond that are read but
                    // dropped until IAC SE.
                    if (b == kIac)
                        state_ = T::SubIac;
                    else if (sub_.size() < 64)
                        sub_.push_back(b);
                    break;
                case T::SubIac:
                    if (b == kSe) {
                        comPort(toClient);
                        state_ = T::Data;
                    } else {
                        // Any byte after IAC other than SE is stored. This also turns IAC IAC into
                        // one 0xFF.
                        if (sub_.size() < 64) sub_.push_back(b);  // IAC IAC inside
                        state_ = T::Sub;
                    }
                    break;
            }
        }
    }

    void negotiate(uint8_t verb, uint8_t opt, std::vector<uint8_t>& toClient) {
        using namespace telnet;
        // Only three options are accepted. An unknown WILL is refused with DONT and an unknown DO
        // with WONT. A known one is answered only when its state changes, which keeps the two
        // sides from answering each other without end. The 256-entry arrays cover every option
        // byte.
        const bool known = opt == kBinary || opt == kSga || opt == kComPort;
        if (verb == kWill || verb == kDo) {
            bool& agreed = verb == kWill ? they_[opt] : we_[opt];
            if (!known) {
                toClient.insert(toClient.end(), {kIac, verb == kWill ? kDont : kWont, opt});
            } else if (!agreed) {
                agreed = true;
                toClient.insert(toClient.end(), {kIac, verb == kWill ? kDo : kWill, opt});
            }
        } else {
            // WONT or DONT is acknowledged only if the option was on, and it is then turned off.
            bool& agreed = verb == kWont ? they_[opt] : we_[opt];
            if (agreed) toClient.insert(toClient.end(), {kIac, verb == kWont ? kDont : kWont, opt});
            agreed = false;
        }
    }

    void comPort(std::vector<uint8_t>& toClient) {
        using namespace telnet;
        // The subnegotiation must be for the COM-port option and carry a command. The 4-byte baud
        // rate is big-endian. An out-of-range value leaves the setting as it is. Commands from
        // kSetBaud through 12 that are not set commands echo their data. Commands outside that
        // range get no answer.
        if (sub_.size() < 2 || sub_[0] != kComPort) return;
        const uint8_t cmd = sub_[1];
        const std::span<const uint8_t> v = std::span<const uint8_t>(sub_).subspan(2);
        LineSettings next = line_;
        if (cmd == kSetBaud && v.size() == 4) {
            const uint32_t baud =
                uint32_t{v[0]} << 24 | uint32_t{v[1]} << 16 | uint32_t{v[2]} << 8 | v[3];
            if (baud != 0) next.baudRate = baud;  // 0 asks for the current value
        } else if (cmd == kSetDataSize && v.size() == 1) {
            if (v[0] == 7 || v[0] == 8) next.dataBits = v[0];
        } else if (cmd == kSetParity && v.size() == 1) {
            if (v[0] == kParityNone) next.parity = Parity::None;
            if (v[0] == kParityOdd) next.parity = Parity::Odd;
            if (v[0] == kParityEven) next.parity = Parity::Even;
        } else if (cmd == kSetStopSize && v.size() == 1) {
            if (v[0] == 1 || v[0] == 2) next.stopBits = v[0];
        } else if (cmd < kSetBaud || cmd > 12) {
            return;  // not a client's command
        }
        // The line is changed only when the settings differ and SetPtyLine succeeds. With a
        // descriptor of -1, tcgetattr fails and line_ stays as it was. Data size and parity are
        // only recorded in line_, since SetPtyLine writes just speed and stop bits.
        if (!(next == line_) && SetPtyLine(lineFd_, next)) line_ = next;
        // The answer carries the value now in force.
        std::vector<uint8_t> value;
        // The baud rate goes back big-endian. For example, 9600 is sent as 00 00 25 80.
        if (cmd == kSetBaud) {
            const uint32_t b = line_.baudRate;
            value = {static_cast<uint8_t>(b >> 24), static_cast<uint8_t>(b >> 16),
                     static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)};
        } else if (cmd == kSetDataSize) {
            value = {line_.dataBits};
        } else if (cmd == kSetParity) {
            value = {line_.parity == Parity::Odd    ? kParityOdd
                     : line_.parity == Parity::Even ? kParityEven
                                                    : kParityNone};
        } else if (cmd == kSetStopSize) {
            value = {line_.stopBits};
        } else {
            value.assign(v.begin(), v.end());
        }
        toClient.insert(toClient.end(),
                        {kIac, kSb, kComPort, static_cast<uint8_t>(cmd + kServerOffset)});
        for (uint8_t b : value) {
            // A value byte of 0xFF is doubled, as Telnet requires inside a subnegotiation.
            toClient.push_back(b);
            if (b == kIac) toClient.push_back(b);
        }
        toClient.insert(toClient.end(), {kIac, kSe});
    }

    enum class T : uint8_t { Data, Iac, Option, Sub, SubIac };

    const NetServerOptions& o_;
    int lineFd_;
    LineSettings line_;
    // Modbus TCP
    std::vector<uint8_t> in_;
    // Whole MBAP frames still waiting for the line, in arrival order.
    std::deque<std::vector<uint8_t>> queue_;
    std::optional<Waiting> waiting_;
    std::vector<uint8_t> reply_;
    // Telnet
    T state_ = T::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    // we_ holds the options this side has agreed to perform, and they_ the options the client has
    // agreed to perform.
    bool we_[256] = {};
    bool they_[256] = {};
};

}  // namespace orva::vdrive
