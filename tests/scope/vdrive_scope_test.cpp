// The virtual drive's scope machinery on its own: stream frames, keep-alive, the stream rate
// taken from the line, and the falling trigger.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "link/LinkTables.h"
#include "link/ModbusFrames.h"
#include "scope/ScopeStream.h"
#include "vdrive/ScopeEngine.h"
#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {
namespace {

using namespace std::chrono_literals;

class DriveScope : public ::testing::Test {
  protected:
    void Make(const char* family, int firmware, int protocolIndex = 6 /* RTU */) {
        DriveOptions o;
        o.family = family;
        o.firmware = firmware;
        o.baudIndex = 5;
        o.protocolIndex = protocolIndex;
        drive = std::make_unique<VirtualDrive>(o);
    }
    std::vector<uint8_t> Write(uint16_t address, uint16_t value, Clock::time_point at) {
        uint8_t buf[16];
        const size_t n = modbus::BuildWriteReg(buf, modbus::Framing::Rtu, 1, address, value);
        return drive->receive(std::span<const uint8_t>(buf, n), at);
    }
    int16_t Read(uint16_t address, Clock::time_point at) {
        uint8_t buf[16];
        const size_t n = modbus::BuildReadRegs(buf, modbus::Framing::Rtu, 1, address, 1);
        const std::vector<uint8_t> r = drive->receive(std::span<const uint8_t>(buf, n), at);
        EXPECT_EQ(r.size(), 7u);
        return r.size() == 7 ? static_cast<int16_t>(r[3] << 8 | r[4]) : int16_t{-1};
    }
    // Frames of the stream readable by `until`, each checked.
    std::vector<std::vector<uint8_t>> Frames(Clock::time_point until,
                                             LineSettings* line = nullptr) {
        std::vector<TimedByte> bytes;
        drive->ownBytes(until, bytes);
        EXPECT_EQ(bytes.size() % kStreamFrameBytes, 0u);
        std::vector<std::vector<uint8_t>> frames;
        for (size_t i = 0; i + kStreamFrameBytes <= bytes.size(); i += kStreamFrameBytes) {
            std::vector<uint8_t> f;
            for (size_t k = 0; k < kStreamFrameBytes; ++k) f.push_back(bytes[i + k].byte);
            EXPECT_EQ(f[0], kStreamMarker);
            EXPECT_EQ(StreamChecksum(f.data() + 1), f[129]);
            if (line) *line = bytes[i].line;
            frames.push_back(f);
        }
        return frames;
    }
    static int16_t Sample(const std::vector<uint8_t>& f, int pair, int ch) {
        const size_t at = 1 + 4 * static_cast<size_t>(pair) + 2 * static_cast<size_t>(ch);
        return static_cast<int16_t>(f[at] | f[at + 1] << 8);
    }

    std::unique_ptr<VirtualDrive> drive;
    const Clock::time_point t0 = Clock::now();
};

TEST_F(DriveScope, OrvaBStreamRunsAtTheLinePaceUntilTheKeepAliveLapses) {
    Make("B", 1025);
    drive->setReg(0x021E, 1);  // servo on
    // Channel 1 speed (code 1), channel 2 bus voltage (code 16), 115200 baud.
    ASSERT_EQ(Write(0x0003, 1 * 256 + 16, t0 + 1s).size(), 8u) << "answered at the old line";
    EXPECT_EQ(drive->line(), ScopeEngine::StreamLineB(false));
    const std::vector<std::vector<uint8_t>> first = Frames(t0 + 1s + 500ms);
    // 115200 baud, 11 bits a character: one frame every 12.41 ms.
    EXPECT_NEAR(static_cast<double>(first.size()), 500.0 / 12.413, 2.0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Sample(first.back(), 31, 1), 9920) << "310 V in 1/32 V";
    EXPECT_NEAR(Sample(first.back(), 31, 0), 335, 2) << "100 rpm";
    // Requests are carried out but not answered while it streams; this one keeps it alive.
    EXPECT_TRUE(Write(0x0003, 1 * 256 + 16, t0 + 1s + 600ms).empty());
    // Nothing after that: it stops 1 s later and the drive is back on its own line.
    const size_t later = Frames(t0 + 5s).size();
    EXPECT_NEAR(static_cast<double>(later), 1100.0 / 12.413, 2.0);
    EXPECT_FALSE(drive->scopeStreaming());
    EXPECT_EQ(drive->line(), LineFor(5, 6));
}

TEST_F(DriveScope, AnAsciiDriveHearsTheStreamKeepAliveInRtuForm) {
    Make("B", 1025, 0);
    uint8_t buf[32];
    const size_t n = modbus::BuildWriteReg(buf, modbus::Framing::Ascii, 1, 0x0003, 1 * 256 + 16);
    ASSERT_FALSE(drive->receive(std::span<const uint8_t>(buf, n), t0 + 1s).empty());
    ASSERT_TRUE(drive->scopeStreaming());
    // The program keeps the stream alive in RTU form on the stream's line.
    for (auto at : {1s + 400ms, 1s + 800ms, 1s + 1200ms, 1s + 1600ms})
        EXPECT_TRUE(Write(0x0003, 1 * 256 + 16, t0 + at).empty());
    EXPECT_FALSE(Frames(t0 + 2s + 400ms).empty());
    EXPECT_TRUE(drive->scopeStreaming()) << "the keep-alive was not heard";
    EXPECT_TRUE(Write(0x0003, 0, t0 + 2s + 500ms).empty());
    EXPECT_FALSE(drive->scopeStreaming());
}

TEST_F(DriveScope, OrvaBStreamRateFollowsTheKeepAlive) {
    Make("B", 1025);
    // Channel 1 code 48 (command pulses), channel 2 code 25 at 115200: the word 12313 also reads
    // as codes 9 and 9 with "High Baud rate"; the drive starts on that reading.
    const uint16_t word = 48 * 256 + 25;
    ASSERT_EQ(Write(0x0003, word, t0 + 1s).size(), 8u);
    EXPECT_EQ(drive->line(), ScopeEngine::StreamLineB(true));
    // The keep-alive arrives at 115200: that is the program's rate.
    EXPECT_TRUE(drive->hears(ScopeEngine::StreamLineB(false), true));
    EXPECT_EQ(drive->line(), ScopeEngine::StreamLineB(false));
    LineSettings line;
    EXPECT_FALSE(Frames(t0 + 1s + 200ms, &line).empty());
    EXPECT_EQ(line.baudRate, 115200u);
    EXPECT_FALSE(drive->hears(LineFor(1, 0), false)) << "nothing else is heard while streaming";
    ASSERT_TRUE(Write(0x0003, 0, t0 + 1s + 300ms).empty());
    EXPECT_FALSE(drive->scopeStreaming());
}

TEST_F(DriveScope, AnUnheardHighPrecisionStreamKeepsOnlyItsLastSecond) {
    Make("A+", 5012);
    ASSERT_EQ(Write(0x0208, 2306, t0 + 1s).size(), 8u);  // factory access codes (defaults)
    ASSERT_EQ(Write(0x0208, 6032, t0 + 1s).size(), 8u);
    ASSERT_EQ(Write(0x062E, 21, t0 + 1s).size(), 8u);  // start
    EXPECT_TRUE(drive->scopeStreaming());
    EXPECT_EQ(drive->line(), LineFor(5, 6)) << "it keeps listening on its own line";
    LineSettings line;
    // An hour later: the frames of the last second (115200 baud 8N1: one every 11.28 ms).
    const size_t frames = Frames(t0 + 1h, &line).size();
    EXPECT_NEAR(static_cast<double>(frames), 1000.0 / 11.285, 2.0);
    EXPECT_EQ(line, ScopeEngine::StreamLineAPlus());
    ASSERT_EQ(Write(0x062E, 23, t0 + 1h).size(), 8u);  // stop, answered on its own line
    EXPECT_FALSE(drive->scopeStreaming());
}

TEST_F(DriveScope, FallingTriggerFiresWhenTheSpeedDropsThroughTheLevel) {
    Make("A", 1012);
    drive->setServoInput(true);
    const Clock::time_point t = Clock::now() + 1s;  // at speed by then
    ASSERT_EQ(Write(0x0208, 2306, t).size(), 8u);   // factory access codes (defaults)
    ASSERT_EQ(Write(0x0208, 6032, t).size(), 8u);
    auto sub = [&](int s, std::optional<int> arg, Clock::time_point at) {
        ASSERT_EQ(Write(0x062E, static_cast<uint16_t>(s), at).size(), 8u);
        if (arg) {
            ASSERT_EQ(Write(0x062C, static_cast<uint16_t>(*arg), at).size(), 8u);
        }
    };
    const int level = 167;  // 50 rpm
    sub(0, std::nullopt, t);
    sub(1, 0, t);  // speed
    sub(5, 1, t);
    sub(6, 4, t);
    sub(9, 6, t);  // falling
    sub(12, level, t);
    sub(7, std::nullopt, t);  // arm
    sub(7, 1, t + 100ms);
    EXPECT_EQ(Read(0x062D, t + 100ms), 0) << "still at speed: waiting";
    drive->setServoInput(false);  // the motor runs down from here on
    const Clock::time_point done = t + 2s;
    ASSERT_EQ(Write(0x062C, 1, done).size(), 8u);
    EXPECT_EQ(Read(0x062D, done), 1);
    sub(8, 0, done);
    const int16_t firstSample = Read(0x062D, done);
    EXPECT_LE(firstSample, level);
    EXPECT_GE(firstSample, level - 10);
    ASSERT_EQ(Write(0x062C, 1023, done).size(), 8u);
    EXPECT_LT(Read(0x062D, done), firstSample) << "still running down";
}

}  // namespace
}  // namespace orva::vdrive
