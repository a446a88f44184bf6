// The scope stream codec: frame scan with carry-over (ORVA-B), block check (ORVA-A+) and the
// averaged pair at frame edges.
#include <gtest/gtest.h>

#include <vector>

#include "scope/ScopeStream.h"

namespace orva {
namespace {

// Frames whose samples count up from `first` (channel 1) and down from -first (channel 2, or
// up like channel 1 when `negative` is false: then no data byte is a marker).
std::vector<uint8_t> Frames(int count, int first, bool negative = true) {
    std::vector<uint8_t> out(static_cast<size_t>(count) * kStreamFrameBytes);
    for (int f = 0; f < count; ++f) {
        int16_t a[32], b[32];
        for (int i = 0; i < 32; ++i) {
            a[i] = static_cast<int16_t>(first + f * 32 + i);
            b[i] = static_cast<int16_t>((negative ? -1 : 1) * (first + f * 32 + i));
        }
        EncodeStreamFrame(a, b, out.data() + f * kStreamFrameBytes);
    }
    return out;
}

TEST(ScopeStreamCodec, FrameLayoutAndChecksum) {
    const std::vector<uint8_t> f = Frames(1, 0x1234);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 0x34);  // channel 1, low byte first
    EXPECT_EQ(f[2], 0x12);
    EXPECT_EQ(f[3], static_cast<uint8_t>(-0x1234 & 0xFF));
    uint8_t sum = 0;
    for (int i = 1; i <= 129; ++i) sum = static_cast<uint8_t>(sum + f[static_cast<size_t>(i)]);
    EXPECT_EQ(sum, 0) << "data bytes plus checksum sum to zero";
}

// An ORVA-B block that ends in the middle of a frame: that frame is lost, the next block is
// read longer by its missing bytes, which the scan skips (a bad block), and decoding resumes
// at the next marker with the averaged pair built from the last frame decoded.
TEST(ScopeStreamCodec, OrvaBBlockEndingMidFrameCarriesOver) {
    // 9 whole frames, then 90 bytes of frame 9: a 1260 + 40 = 1300-byte block needs a 40-byte
    // head, so the line starts with 40 bytes of a frame already under way.
    std::vector<uint8_t> line = Frames(1, 5000);
    line.erase(line.begin(), line.begin() + 90);  // 40 bytes: the tail of a frame
    const std::vector<uint8_t> good = Frames(22, 0);
    line.insert(line.end(), good.begin(), good.end());

    StreamDecodeRule rule{true, false, false};
    StreamHistory last;
    StreamSamples out;
    // Block 1: 40 junk bytes, frames 0..8, then 90 bytes of frame 9.
    const StreamScanResult b1 = ScanStreamBlockB(line.data(), kStreamBlockBytes, rule, last, out);
    EXPECT_EQ(b1.frames, 9);
    EXPECT_EQ(b1.error, kStreamCutFrame);
    EXPECT_EQ(b1.carry, 40u);
    ASSERT_EQ(out.ch1.size(), 9u * 33);
    // Block 2 is read 1300 + 40 bytes: the rest of frame 9, then frames 10..19.
    const uint8_t* next = line.data() + kStreamBlockBytes;
    out.clear();
    const StreamScanResult b2 =
        ScanStreamBlockB(next, kStreamBlockBytes + b1.carry, rule, last, out);
    EXPECT_EQ(b2.frames, 10);
    EXPECT_EQ(b2.error, kStreamNoMarker) << "the carried bytes are skipped, the block is bad";
    EXPECT_EQ(b2.carry, 0u);
    ASSERT_EQ(out.ch1.size(), 10u * 33);
    // Frame 9 (samples 288..319) is lost; the edge pair averages frame 8's last and frame 10's
    // first sample.
    EXPECT_EQ(out.ch1[0], (287 + 320) / 2);
    EXPECT_EQ(out.ch2[0], (-287 - 320) / 2);
    EXPECT_EQ(out.ch1[1], 320);
    EXPECT_EQ(out.ch1.back(), 639);
    EXPECT_EQ(last.nLast1, 639);
    EXPECT_EQ(last.nLast2, -639);
    // Block 3 is back on a frame boundary: clean.
    out.clear();
    const size_t used = 2 * kStreamBlockBytes + b1.carry;
    const StreamScanResult b3 =
        ScanStreamBlockB(line.data() + used, line.size() - used, rule, last, out);
    EXPECT_EQ(b3.error, 0);
    EXPECT_EQ(b3.frames, 2);
    EXPECT_EQ(out.ch1[0], 639 + (640 - 639) / 2);
}

TEST(ScopeStreamCodec, OrvaBBadChecksumIsSkippedByteByByte) {
    std::vector<uint8_t> block = Frames(3, 100, false);
    block[kStreamFrameBytes + 7] ^= 0x5A;  // frame 1 corrupt
    StreamDecodeRule rule{true, false, false};
    StreamHistory last;
    StreamSamples out;
    const StreamScanResult r = ScanStreamBlockB(block.data(), block.size(), rule, last, out);
    EXPECT_EQ(r.frames, 2);
    EXPECT_EQ(r.carry, 0u);
    // 302 at the corrupt marker, then 301 over the rest of its bytes.
    EXPECT_EQ(r.error, kStreamNoMarker);
    EXPECT_EQ(out.ch1[33 + 1], 164) << "frame 2 decoded after the corrupt one";
}

TEST(ScopeStreamCodec, EdgePairAveragesTowardZeroOrHolds) {
    int16_t a[32], b[32];
    for (int i = 0; i < 32; ++i) {
        a[i] = 7;
        b[i] = -7;
    }
    uint8_t frame[130];
    EncodeStreamFrame(a, b, frame);
    struct Case {
        StreamDecodeRule rule;
        size_t count;
        int16_t edge1, edge2;
    };
    const Case cases[] = {
        {{true, false, false},  33, 4, -4}, // ORVA-B: (7 + 2) / 2, (-7 - 2) / 2 toward zero
        {{false, false, false}, 32, 4, -4}, // ORVA-A+: the first pair is replaced
        {{true, true, false},   33, 2, -4}, // channel 1 holds the last value
        {{false, false, true},  32, 4, -2},
    };
    for (const Case& c : cases) {
        StreamHistory last{2, -2};
        StreamSamples out;
        DecodeStreamFrame(frame, c.rule, last, out);
        ASSERT_EQ(out.ch1.size(), c.count);
        EXPECT_EQ(out.ch1[0], c.edge1);
        EXPECT_EQ(out.ch2[0], c.edge2);
        EXPECT_EQ(out.ch1[1], 7);
        EXPECT_EQ(last.nLast1, 7);
        EXPECT_EQ(last.nLast2, -7);
    }
}

TEST(ScopeStreamCodec, OrvaAPlusCheck) {
    const std::vector<uint8_t> ten = Frames(10, 0);
    StreamCheckResult r = CheckStreamBlockAPlus(ten.data(), ten.size());
    EXPECT_TRUE(r.good);
    EXPECT_EQ(r.carry, 0u);
    EXPECT_EQ(r.frames, 10);

    // Starts 30 bytes into a frame: skipped head, good frames, cut tail: bad, and the carry
    // makes the next block start on a frame boundary.
    std::vector<uint8_t> shifted = Frames(11, 0);
    shifted.erase(shifted.begin(), shifted.begin() + 30);
    shifted.resize(kStreamBlockBytes);
    r = CheckStreamBlockAPlus(shifted.data(), shifted.size());
    EXPECT_FALSE(r.good);
    // Frames start at 100 + 130k; the one at 1270 lacks 100 bytes.
    EXPECT_EQ(r.carry, 100u);

    // A non-marker where a frame should start stops the check there.
    std::vector<uint8_t> broken = ten;
    broken[3 * kStreamFrameBytes] = 0x00;
    r = CheckStreamBlockAPlus(broken.data(), broken.size());
    EXPECT_FALSE(r.good);
    EXPECT_EQ(r.carry, 0u) << "stopped at a frame boundary: whole frames to the end";

    // Nothing good at all: no carry.
    std::vector<uint8_t> junk(kStreamBlockBytes, 0x11);
    r = CheckStreamBlockAPlus(junk.data(), junk.size());
    EXPECT_FALSE(r.good);
    EXPECT_EQ(r.carry, 0u);

    // A short block of whole frames is good and says how many it holds.
    r = CheckStreamBlockAPlus(ten.data(), 4 * kStreamFrameBytes);
    EXPECT_TRUE(r.good);
    EXPECT_EQ(r.frames, 4);
}

}  // namespace
}  // namespace orva
