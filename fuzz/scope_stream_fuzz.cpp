// The scope stream codec over arbitrary line bytes: blocks are cut from the input as the
// acquisition thread reads them (1300 bytes plus the carry-over), scanned, checked and decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scope/ScopeStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orva;
    StreamHistory lastB, lastA;
    StreamSamples out;
    // Rule flags follow the input size's parity and remainder, so both settings of each are
    // reached without spending an input byte.
    const StreamDecodeRule ruleB{true, size % 2 == 1, false};
    const StreamDecodeRule ruleA{false, false, size % 3 == 1};
    size_t pos = 0;
    uint32_t carryB = 0;
    while (pos < size) {
        // Blocks are cut as the B reader takes them, 1300 bytes plus its carry-over; the same
        // bytes also go through the A+ check.
        const size_t len = std::min<size_t>(size - pos, kStreamBlockBytes + carryB);
        out.clear();
        const StreamScanResult r = ScanStreamBlockB(data + pos, len, ruleB, lastB, out);
        if (r.carry >= static_cast<uint32_t>(kStreamFrameBytes)) std::abort();
        // Each B frame yields 33 samples per channel, and both channels must stay equal in length.
        if (out.ch1.size() != static_cast<size_t>(r.frames) * 33 ||
            out.ch2.size() != out.ch1.size())
            std::abort();
        const StreamCheckResult c = CheckStreamBlockAPlus(data + pos, len);
        if (c.carry >= static_cast<uint32_t>(kStreamFrameBytes)) std::abort();
        if (c.good) {
            // A good A+ block must be whole frames, and each frame decodes to 32 samples.
            if (len % kStreamFrameBytes != 0 ||
                c.frames * kStreamFrameBytes != static_cast<int>(len))
                std::abort();
            out.clear();
            DecodeStreamBlockAPlus(data + pos, c.frames, ruleA, lastA, out);
            if (out.ch1.size() != static_cast<size_t>(c.frames) * 32) std::abort();
        }
        // Only B's carry widens the next block; the A+ carry is checked but not carried forward.
        carryB = r.carry;
        pos += len;
    }
    return 0;
}
