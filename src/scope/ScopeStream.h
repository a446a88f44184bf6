// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive's scope stream, without a port: frame scan and check, carry-over between blocks,
// and decoding into sample pairs.
//
// A frame is 130 bytes: marker 0xFF, 32 pairs (channel 1 then channel 2, int16 low byte
// first), and a checksum byte that is the two's complement of the 8-bit sum of the 128 data
// bytes. Blocks are read 1300 bytes long plus the carry-over of the block before (the bytes a
// cut frame lacked), into a buffer from its start.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orva {

inline constexpr int kStreamFrameBytes = 130;
inline constexpr int kStreamFramePairs = 32;
inline constexpr int kStreamBlockBytes = 1300;
inline constexpr int kStreamBlockFrames = 10;
inline constexpr uint8_t kStreamMarker = 0xFF;
// The receive buffer: a block plus the most a carry-over can add.
inline constexpr int kStreamBufferBytes = kStreamBlockBytes + kStreamFrameBytes;

// Decoding errors noted by the ORVA-B scan (nDecodeErr).
inline constexpr int kStreamNoMarker = 301;
inline constexpr int kStreamBadChecksum = 302;
inline constexpr int kStreamCutFrame = 303;

// Checksum of the 128 data bytes of a frame (bytes 1..128).
uint8_t StreamChecksum(const uint8_t* data128);
// Builds one frame (used by the virtual drive and the tests): 32 pairs into 130 bytes.
void EncodeStreamFrame(const int16_t* ch1, const int16_t* ch2, uint8_t* out130);

// Where decoded samples go: two channel runs, appended to.
struct StreamSamples {
    std::vector<int16_t> ch1;
    std::vector<int16_t> ch2;
    void clear() {
        ch1.clear();
        ch2.clear();
    }
};

// What happens at a frame boundary. ORVA-A+ replaces the first pair of each frame by the
// average of it and the previous frame's last pair; ORVA-B inserts that average as an extra
// pair before the frame (33 pairs a frame). A channel that holds (a bit word, which must not be
// averaged) takes the previous frame's last value instead of the average.
struct StreamDecodeRule {
    bool insertAverage = false;  // ORVA-B
    bool hold1 = false;
    bool hold2 = false;
};

// The last pair of the previous frame (nLast1, nLast2), carried from frame to frame.
struct StreamHistory {
    int16_t nLast1 = 0;
    int16_t nLast2 = 0;
};

// Decodes one good frame starting at its marker.
void DecodeStreamFrame(const uint8_t* frame, const StreamDecodeRule& rule, StreamHistory& last,
                       StreamSamples& out);

struct StreamScanResult {
    int frames = 0;      // good frames decoded
    int error = 0;       // last error noted (301, 302, 303), 0 for none
    uint32_t carry = 0;  // bytes of a cut frame missing from this block
};

// ORVA-B: walks the block, decoding every good frame; a marker with fewer than 130 bytes left
// stops the walk and its missing bytes become the carry-over.
StreamScanResult ScanStreamBlockB(const uint8_t* buf, size_t len, const StreamDecodeRule& rule,
                                  StreamHistory& last, StreamSamples& out);

struct StreamCheckResult {
    bool good = false;   // starts with a marker and is good frames up to its end
    uint32_t carry = 0;  // bytes to read more with the next block
    int frames = 0;      // whole frames in the block when good
};

// ORVA-A+: checks a block before it is decoded (see ScopeStream.cpp for the walk).
StreamCheckResult CheckStreamBlockAPlus(const uint8_t* buf, size_t len);
// Decodes the frames of a good block from the start of the buffer.
int DecodeStreamBlockAPlus(const uint8_t* buf, int frames, const StreamDecodeRule& rule,
                           StreamHistory& last, StreamSamples& out);

}  // namespace orva
