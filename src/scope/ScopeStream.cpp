// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScopeStream.h"

namespace orva {

namespace {

int16_t PairValue(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

bool FrameGood(const uint8_t* frame) {
    return frame[0] == kStreamMarker && StreamChecksum(frame + 1) == frame[kStreamFrameBytes - 1];
}

// Halving toward zero, as integer division does.
int16_t Average(int16_t a, int16_t b) {
    return static_cast<int16_t>((int32_t{a} + int32_t{b}) / 2);
}

}  // namespace

uint8_t StreamChecksum(const uint8_t* data128) {
    uint8_t sum = 0;
    for (int i = 0; i < 4 * kStreamFramePairs; ++i) sum = static_cast<uint8_t>(sum + data128[i]);
    return static_cast<uint8_t>(-sum);
}

void EncodeStreamFrame(const int16_t* ch1, const int16_t* ch2, uint8_t* out130) {
    out130[0] = kStreamMarker;
    uint8_t* p = out130 + 1;
    for (int i = 0; i < kStreamFramePairs; ++i) {
        const auto a = static_cast<uint16_t>(ch1[i]);
        const auto b = static_cast<uint16_t>(ch2[i]);
        *p++ = static_cast<uint8_t>(a & 0xFF);
        *p++ = static_cast<uint8_t>(a >> 8);
        *p++ = static_cast<uint8_t>(b & 0xFF);
        *p++ = static_cast<uint8_t>(b >> 8);
    }
    out130[kStreamFrameBytes - 1] = StreamChecksum(out130 + 1);
}

void DecodeStreamFrame(const uint8_t* frame, const StreamDecodeRule& rule, StreamHistory& last,
                       StreamSamples& out) {
    const uint8_t* p = frame + 1;
    const int16_t first1 = PairValue(p);
    const int16_t first2 = PairValue(p + 2);
    const int16_t edge1 = rule.hold1 ? last.nLast1 : Average(first1, last.nLast1);
    const int16_t edge2 = rule.hold2 ? last.nLast2 : Average(first2, last.nLast2);
    // ORVA-B: the edge pair comes before all 32; ORVA-A+: it stands in for the first.
    out.ch1.push_back(edge1);
    out.ch2.push_back(edge2);
    int i = rule.insertAverage ? 0 : 1;
    for (; i < kStreamFramePairs; ++i) {
        out.ch1.push_back(PairValue(p + 4 * i));
        out.ch2.push_back(PairValue(p + 4 * i + 2));
    }
    last.nLast1 = PairValue(p + 4 * (kStreamFramePairs - 1));
    last.nLast2 = PairValue(p + 4 * (kStreamFramePairs - 1) + 2);
}

StreamScanResult ScanStreamBlockB(const uint8_t* buf, size_t len, const StreamDecodeRule& rule,
                                  StreamHistory& last, StreamSamples& out) {
    StreamScanResult r;
    size_t pos = 0;
    while (pos < len) {
        if (buf[pos] != kStreamMarker) {
            r.error = kStreamNoMarker;
            ++pos;
            continue;
        }
        if (len - pos < static_cast<size_t>(kStreamFrameBytes)) {
            // A cut frame: the next block is read longer by what it lacks.
            r.error = kStreamCutFrame;
            r.carry = static_cast<uint32_t>(pos + kStreamFrameBytes - len);
            break;
        }
        if (!FrameGood(buf + pos)) {
            r.error = kStreamBadChecksum;
            ++pos;
            continue;
        }
        DecodeStreamFrame(buf + pos, rule, last, out);
        ++r.frames;
        pos += kStreamFrameBytes;
    }
    return r;
}

// The walk: bytes before the first good frame are skipped. After a good frame, a byte that is
// not a marker where the next frame should start, or a cut frame, stops the check there; a
// marker with a bad checksum is passed over byte by byte, and a good frame found after such a
// fault stops the check at its end. The carry-over steps from the stopping position in whole
// frames to the end of the buffer, so that the next block starts on a frame boundary.
StreamCheckResult CheckStreamBlockAPlus(const uint8_t* buf, size_t len) {
    StreamCheckResult r;
    bool seenGood = false;
    bool fault = false;
    bool leading = false;  // bytes skipped before the first good frame
    bool atBoundary = false;
    size_t stop = len;
    size_t pos = 0;
    while (pos < len) {
        const bool marker = buf[pos] == kStreamMarker;
        if (marker && len - pos < static_cast<size_t>(kStreamFrameBytes)) {
            fault = true;
            stop = pos;
            break;
        }
        if (marker && FrameGood(buf + pos)) {
            if (fault) {
                stop = pos + kStreamFrameBytes;
                break;
            }
            seenGood = true;
            atBoundary = true;
            pos += kStreamFrameBytes;
            continue;
        }
        if (!seenGood) {
            leading = true;
            ++pos;
            continue;
        }
        if (!marker && atBoundary) {
            fault = true;
            stop = pos;
            break;
        }
        fault = true;
        atBoundary = false;
        ++pos;
    }
    if (pos >= len && !fault) stop = len;
    if (seenGood) {
        size_t p = stop;
        while (p < len) p += kStreamFrameBytes;
        r.carry = static_cast<uint32_t>(p - len);
    }
    r.good = seenGood && !fault && !leading && stop == len && len > 0 && buf[0] == kStreamMarker;
    if (r.good) r.frames = static_cast<int>(len / kStreamFrameBytes);
    return r;
}

int DecodeStreamBlockAPlus(const uint8_t* buf, int frames, const StreamDecodeRule& rule,
                           StreamHistory& last, StreamSamples& out) {
    for (int f = 0; f < frames; ++f)
        DecodeStreamFrame(buf + f * kStreamFrameBytes, rule, last, out);
    return frames;
}

}  // namespace orva
