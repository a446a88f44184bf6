// Bytes from the network are outside bytes: the endpoint texts a user types, what a device
// server or gateway sends to the link (Telnet, MBAP), and what a client sends to the virtual
// drive's device server or gateway. First input byte: which reader (and for the readers of a
// stream, the piece size); the rest is the input.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "link/ModbusFrames.h"
#include "link/NetCodecs.h"
#include "link/NetEndpoint.h"
#include "vdrive/NetSession.h"

namespace {

using namespace orva;

// Feeds `data` in pieces of 1..16 bytes (from the selector's high bits) to `eat`.
template <typename Eat>
void InPieces(std::span<const uint8_t> data, uint8_t selector, Eat&& eat) {
    const size_t piece = 1 + (selector >> 4);
    for (size_t i = 0; i < data.size(); i += piece)
        eat(data.subspan(i, std::min(piece, data.size() - i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    if (n == 0) return 0;
    const uint8_t selector = d[0];
    const std::span<const uint8_t> in(d + 1, n - 1);
    std::vector<uint8_t> serial, reply, wire;
    switch (selector & 0x07) {
        case 0: {
            std::string error;
            const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
            if (const auto e = ParseNetEndpoint(text, error)) (void)HostPortText(*e);
            (void)IsNetEndpoint(text);
            break;
        }
        case 1:
        case 2: {
            // The link's side: a request is waiting, then whatever the far end sends.
            auto codec = MakeStreamCodec(
                {selector & 1 ? NetKind::ModbusTcp : NetKind::Rfc2217, "h", 1, std::nullopt});
            std::vector<uint8_t> tx(40);
            tx.resize(modbus::BuildReadRegs(tx, modbus::Framing::Rtu, 1, 0, 2));
            codec->greeting(wire);
            codec->encode(tx, wire);
            InPieces(in, selector,
                     [&](std::span<const uint8_t> p) { codec->decode(p, serial, reply); });
            codec->reset();
            break;
        }
        default: {
            // The drive's side: a client's bytes, then line bytes, for each service.
            vdrive::NetServerOptions o;
            o.service = static_cast<vdrive::NetService>(selector % 3);
            o.rtu = (selector & 0x08) != 0;
            vdrive::NetSession s(o, -1);
            const auto now = vdrive::NetSession::Clock::now();
            const size_t half = in.size() / 2;
            InPieces(in.first(half), selector,
                     [&](std::span<const uint8_t> p) { (void)s.fromClient(p, wire, reply, now); });
            InPieces(in.subspan(half), selector,
                     [&](std::span<const uint8_t> p) { s.fromLine(p, wire, reply, now); });
            s.timeout(wire, reply, now + std::chrono::hours(1));
            break;
        }
    }
    return 0;
}
