// Arbitrary bytes on the line of a virtual drive: the frame assembler and the register model
// of a few families must never crash, hang or answer with a malformed frame.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "vdrive/SlaveFrames.h"
#include "vdrive/VirtualDrive.h"

using orva::vdrive::DriveOptions;
using orva::vdrive::VirtualDrive;

namespace {

std::unique_ptr<VirtualDrive> MakeDrive(const char* family, int protocol) {
    DriveOptions o;
    o.family = family;
    o.station = 1;
    o.protocolIndex = protocol;
    o.anyFraming = true;  // reach both decoders from one input
    o.log = [](const std::string&) {};
    return std::make_unique<VirtualDrive>(o);
}

// A reply must be a whole frame: ':' ... CR LF, or at least station, function, CRC.
void CheckReply(const std::vector<uint8_t>& r) {
    if (r.empty()) return;
    if (r[0] == ':') {
        if (r.size() < 9 || r[r.size() - 1] != '\n' || r[r.size() - 2] != '\r') std::abort();
    } else if (r.size() < 5) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the drive and how the rest is cut into pieces and spaced in time.
    static const char* kFamilies[] = {"B", "A", "KPA", "AW"};
    const uint8_t pick = data[0];
    auto drive = MakeDrive(kFamilies[pick & 3], (pick >> 2) % 9);
    std::span<const uint8_t> rest(data + 1, size - 1);
    VirtualDrive::Clock::time_point now{};
    size_t chunk = 1 + ((pick >> 4) & 7);
    while (!rest.empty()) {
        const size_t n = std::min(chunk, rest.size());
        CheckReply(drive->receive(rest.first(n), now));
        // A chunk's last byte also sets the pause before the next one (0..25 ms).
        now += std::chrono::microseconds(100 * rest[n - 1]);
        rest = rest.subspan(n);
        chunk = 1 + (chunk * 5 + 3) % 24;
    }
    // Register access through the test interface stays in bounds.
    for (uint16_t a : {0x0000, 0x0300, 0x0701, 0x0716, 0xFFFF}) drive->setReg(a, drive->reg(a));
    return 0;
}
