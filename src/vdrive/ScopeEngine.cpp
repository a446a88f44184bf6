// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/ScopeEngine.h"

#include <algorithm>
#include <cmath>

#include "link/LinkTables.h"
#include "scope/ScopeStream.h"
#include "vdrive/Registers.h"

namespace orva::vdrive {

namespace {

// Channel j's variable code sits at P6-00 + 12 * j, its count word one above that and its ten
// sample words above the count. For j = 2 that is code 0x0618, count 0x0619 and samples
// 0x061A..0x0623.
constexpr int kStride = 12;
// At most this many polled samples wait per channel; older ones are dropped, so at the 20 ms poll
// period a channel holds its last 200 ms.
constexpr int kPolledDepth = 10;
constexpr auto kPollPeriod = std::chrono::milliseconds(20);
constexpr auto kKeepAlive = std::chrono::milliseconds(1000);
// A triggered capture is complete once channel 1 holds this many samples.
constexpr int kCaptureDepth = 1024;
// Firmware below this ignores the trigger mode and starts capturing as soon as it is armed.
constexpr int kTriggerVersion = 1012;
// On the ORVA-B stream this code reads a register word instead of a motor variable (see
// streamValue()).
constexpr int kAssignedCode = 255;
// Frames not yet collected are capped at this count; the oldest goes first.
constexpr size_t kMaxReadyFrames = 2000;
// A longer silence is skipped rather than sampled through (see advance()).
constexpr auto kCatchUpLimit =
    std::chrono::seconds(5);  // frames nobody collected are lost on the line
// The longest stretch of such a silence the motor's loop is run through.
constexpr auto kFollowLimit = std::chrono::seconds(10);
// Characters of the answer that precedes a stream start.
constexpr int kAnswerChars = 20;

// Baud rate and stop bits are always compared; data bits and parity only when checkFormat is set,
// so a line that cannot carry parity can still match.
bool SameLine(const LineSettings& a, const LineSettings& b, bool checkFormat) {
    if (a.baudRate != b.baudRate || a.stopBits != b.stopBits) return false;
    return !checkFormat || (a.dataBits == b.dataBits && a.parity == b.parity);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A change of command smaller than this leaves a motor at rest as it is.
constexpr double kSameRpm = 1e-6;

}  // namespace

LineSettings ScopeEngine::StreamLineB(bool highBaud) {
    return LineFor(highBaud ? 7 : 6, 6);
}

LineSettings ScopeEngine::StreamLineAPlus() {
    return LineFor(6, 9);
}

ScopeEngine::ScopeEngine(ScopeEngineConfig config, RegisterReader regs)
    : cfg_(config), regs_(std::move(regs)), motor_(config.motor) {}

// The trigger sampling period is divider / baseRateHz, with a divider below 1 taken as 1. For
// example, a divider of 5 at a base rate of 10000 Hz gives 0.5 ms.
Clock::duration ScopeEngine::triggerStep() const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(1, trig_.divider) / cfg_.baseRateHz));
}

// The earliest of the next poll, the next trigger sample (only while armed or capturing) and the
// next stream pair. A stream frame's pairs are spread evenly over the frame's line time, so pair p
// of frame i is due at start + frame * i + frame * p / kStreamFramePairs.
Clock::time_point ScopeEngine::nextSampleTime() const {
    Clock::time_point t = nextPoll_;
    if (trig_.state == TrigState::Armed || trig_.state == TrigState::Capturing)
        t = std::min(t, trig_.next);
    if (stream_.running) {
        const auto at = stream_.start + stream_.frame * static_cast<int64_t>(stream_.index) +
                        stream_.frame * stream_.pairs / kStreamFramePairs;
        t = std::min(t, at);
    }
    return t;
}

void ScopeEngine::advance(Clock::time_point now, const MotorInputs& in) {
    motor_.setGains(in.gains);
    // The first call only fixes the clock and the inputs and schedules the first poll a period
    // later; the motor does not move yet.
    if (!started_) {
        started_ = true;
        now_ = now;
        nextPoll_ = now + kPollPeriod;
        in_ = in;
        return;
    }
    in_ = in;
    // The gap is more than 5 s since the last advance.
    if (now - now_ > kCatchUpLimit) {
        // Nobody looked at the drive for a while: what it sampled before the last second is
        // gone from its buffers anyway. The inputs held still, so the motor is exact and a
        // trigger edge inside the gap is still seen at the first sample after it.
        const Clock::time_point resume = now - std::chrono::seconds(1);
        // The motor is followed through the start of the gap (a command that changes over
        // time, a move, in poll-sized steps); a loop still not settled after that holds its
        // speed for the rest, so that a long gap costs no more than a short one.
        const Clock::time_point followed = std::min(resume, now_ + kFollowLimit);
        // Only a command that varies over time needs 20 ms steps. With no command or the servo
        // off, the single call after the loop covers the whole stretch exactly.
        while (in.command && in.servoOn && now_ + kPollPeriod < followed)
            moveMotor(now_ + kPollPeriod, in);
        moveMotor(followed, in);
        // The loop was followed for 10 s and the gap runs longer, so the motor jumps over the rest
        // to one second before now.
        if (followed < resume) {
            motor_.skip(Seconds(resume - now_));
            now_ = resume;
        }
        // No sampler is scheduled inside the skipped stretch; each resumes at the one second
        // before now.
        nextPoll_ = std::max(nextPoll_, resume);
        trig_.next = std::max(trig_.next, resume);
        if (stream_.running) {
            // An ORVA-B stream whose keep-alive lapsed during the gap stops. Otherwise, if the
            // current frame started before the resume point, the stream restarts at that point
            // with no partial frame.
            if (stream_.b && resume >= stream_.keepAlive + kKeepAlive) {
                stopStream();
            } else if (stream_.start + stream_.frame * static_cast<int64_t>(stream_.index) <
                       resume) {
                stream_.start = resume;
                stream_.index = 0;
                stream_.pairs = 0;
            }
        }
    }
    // Each pass runs the earliest due sample time. step() pushes that sampler's time forward, so
    // the loop ends once nothing is due by now.
    for (;;) {
        const Clock::time_point t = nextSampleTime();
        if (t > now) break;
        step(t, in);
    }
    // The motor is brought up to now after the last sample, so the next call starts from now.
    if (now > now_) moveMotor(now, in);
}

void ScopeEngine::moveMotor(Clock::time_point to, const MotorInputs& in) {
    // `from` keeps the starting time so that the command function below can be given absolute
    // times while the motor integrates in seconds.
    const double dt = Seconds(to - now_);
    const Clock::time_point from = now_;
    now_ = to;
    // Without a command function, or with the servo off, the motor runs at the constant cmdRpm, or
    // towards 0 rpm when the servo is off.
    if (!in.servoOn || !in.command) {
        motor_.advance(dt, in.servoOn ? in.cmdRpm : 0.0);
        return;
    }
    // A motor at rest under a command that is the same at the end (a jog, a move that has
    // settled) stays at rest: no need to ask at every sample time.
    const MotorCommand last = in.command(to, motor_);
    // Speed, reference and loop choice must all match the held command for the shortcut to apply;
    // any difference sends the command function through the full path below.
    if (motor_.steady() && std::abs(last.rpm - motor_.commandRpm()) < kSameRpm &&
        std::abs(last.refRpm - motor_.command().refRpm) < kSameRpm &&
        last.positionLoop == motor_.command().positionLoop) {
        motor_.advance(dt, motor_.command());
        return;
    }
    // The motor asks for the command at s seconds into the step, which maps to the absolute time
    // from + s.
    motor_.advance(dt, [&](double s) {
        return in.command(
            from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)),
            motor_);
    });
}

void ScopeEngine::step(Clock::time_point t, const MotorInputs& in) {
    // The motor is moved to t first, so every sampler below reads its state at that exact instant.
    if (t > now_) moveMotor(t, in);
    if (t >= nextPoll_) {
        samplePolled();
        // Adding the period to the schedule, rather than to t, keeps polls on a fixed 20 ms grid.
        nextPoll_ += kPollPeriod;
    }
    if ((trig_.state == TrigState::Armed || trig_.state == TrigState::Capturing) && t >= trig_.next)
        sampleTrigger(t);
    if (stream_.running) {
        const auto at = stream_.start + stream_.frame * static_cast<int64_t>(stream_.index) +
                        stream_.frame * stream_.pairs / kStreamFramePairs;
        // The pair is stamped with its scheduled time, not t.
        if (t >= at) sampleStream(at);
    }
}

void ScopeEngine::samplePolled() {
    const ScopeCodes codes = cfg_.orvaB ? ScopeCodes::StreamB : ScopeCodes::PolledA;
    for (int j = 0; j < 3; ++j) {
        // The variable code is read again at every poll, so a new code written to P6-00 (or its
        // stride) applies from the next sample.
        const int code = regs_(static_cast<uint16_t>(reg::P6_00 + kStride * j));
        polled_[j].push_back(MotorVariable(codes, code, motor_, in_.servoOn));
        if (polled_[j].size() > kPolledDepth) polled_[j].pop_front();
    }
}

void ScopeEngine::sampleTrigger(Clock::time_point t) {
    // The next sample is scheduled before the edge test, so an armed trigger keeps sampling at its
    // rate while it waits.
    trig_.next = t + triggerStep();
    if (trig_.state == TrigState::Armed) {
        bool fire = true;
        if (cfg_.firmware >= kTriggerVersion && trig_.mode != 0) {
            const int speed = MotorVariable(ScopeCodes::TriggerA, 0, motor_, in_.servoOn);
            fire = false;
            // Rising edge: the speed must first read below the level, and a later reading at or
            // above it fires. The test comes before `below` is updated, so the reading that drops
            // below cannot fire itself. At level 100, the readings 150, 80, 120 fire on 120.
            if (trig_.mode == 5) {
                if (trig_.below && speed >= trig_.level) fire = true;
                if (speed < trig_.level) trig_.below = true;
            } else if (trig_.mode == 6) {
                if (trig_.above && speed <= trig_.level) fire = true;
                if (speed > trig_.level) trig_.above = true;
            } else {
                fire = true;
            }
        }
        // The sample that fires is captured as the first one.
        if (!fire) return;
        trig_.state = TrigState::Capturing;
    }
    // One sample per channel at this instant.
    const bool two = trig_.channels >= 2;
    // One channel records code 1 unless only channel 2 was ever set.
    const int single = trig_.set1 || !trig_.set2 ? trig_.code1 : trig_.code2;
    trig_.buf1.push_back(
        MotorVariable(ScopeCodes::TriggerA, two ? trig_.code1 : single, motor_, in_.servoOn));
    if (two)
        trig_.buf2.push_back(MotorVariable(ScopeCodes::TriggerA, trig_.code2, motor_, in_.servoOn));
    if (static_cast<int>(trig_.buf1.size()) >= kCaptureDepth) trig_.state = TrigState::Complete;
}

int16_t ScopeEngine::streamValue(int code, int channel) const {
    // Channel 0 takes its address from P6-12 and channel 1 from P6-13; the word found there is
    // returned as signed.
    if (stream_.b && code == kAssignedCode) {
        // "Assign Address ...": the word at the address written to P6-12 / P6-13.
        const uint16_t address = regs_(channel == 0 ? reg::P6_12 : reg::P6_13);
        return static_cast<int16_t>(regs_(address));
    }
    return MotorVariable(stream_.b ? ScopeCodes::StreamB : ScopeCodes::TriggerA, code, motor_,
                         in_.servoOn);
}

void ScopeEngine::sampleStream(Clock::time_point t) {
    // An ORVA-B stream needs a P0-03 write at least every second. The check runs per sample, so
    // the stream ends at the first pair due after the lapse.
    if (stream_.b && t >= stream_.keepAlive + kKeepAlive) {
        stopStream();  // nobody keeps it alive any more
        return;
    }
    stream_.s1[stream_.pairs] = streamValue(stream_.code1, 0);
    stream_.s2[stream_.pairs] = streamValue(stream_.code2, 1);
    // Pairs collect until a frame is full. The frame becomes readable at its end on the line,
    // start + frame * (index + 1), which is when its last byte would be done.
    if (++stream_.pairs < kStreamFramePairs) return;
    Stream::Ready r;
    EncodeStreamFrame(stream_.s1.data(), stream_.s2.data(), r.bytes.data());
    ++stream_.index;
    stream_.pairs = 0;
    r.readable = stream_.start + stream_.frame * static_cast<int64_t>(stream_.index);
    r.line = stream_.line;
    stream_.ready.push_back(r);
    ++stream_.framesMade;
    if (stream_.ready.size() > kMaxReadyFrames) stream_.ready.pop_front();
}

void ScopeEngine::startStreamB(uint16_t selection, bool highBaud, Clock::time_point start) {
    // A selection of 10000 or more on the high rate carries the two codes in what is left: 10515
    // gives 515 = 0x0203, so code 1 is 2 and code 2 is 3.
    const int word = selection - (highBaud ? 10000 : 0);
    stream_.running = true;
    stream_.b = true;
    stream_.selection = selection;
    stream_.line = StreamLineB(highBaud);
    stream_.code1 = (word >> 8) & 0xFF;
    stream_.code2 = word & 0xFF;
    // A frame lasts one character time of the stream line times the frame's byte count.
    stream_.frame = CharTime(stream_.line) * kStreamFrameBytes;
    stream_.start = start;
    stream_.index = 0;
    stream_.pairs = 0;
}

void ScopeEngine::stopStream() {
    // Frames already queued stay in `ready` and can still be collected through ownBytes().
    stream_.running = false;
}

std::optional<LineSettings> ScopeEngine::listenLine() const {
    if (stream_.running && stream_.b) return stream_.line;
    return std::nullopt;
}

bool ScopeEngine::silent() const {
    return stream_.running && stream_.b;
}

// Without an ORVA-B stream, the program is heard only at the drive's own line. During one, it is
// heard only at either of the two stream lines.
bool ScopeEngine::hears(const LineSettings& program, const LineSettings& own, bool checkFormat) {
    if (!(stream_.running && stream_.b)) return SameLine(program, own, checkFormat);
    for (const bool high : {false, true}) {
        const LineSettings l = StreamLineB(high);
        if (!SameLine(program, l, checkFormat)) continue;
        // The program's line matches the other stream rate. The stream restarts at that rate from
        // the later of now_ and the end of the current frame. The keep-alive time is carried over
        // so that the switch does not lengthen the stream's life.
        if (!SameLine(l, stream_.line, true)) {
            // The keep-alive came at the other stream rate: that is the rate the program
            // reads at, and the selection word is read accordingly.
            const Clock::time_point from =
                std::max(now_, stream_.start + stream_.frame * static_cast<int64_t>(stream_.index));
            const Clock::time_point keep = stream_.keepAlive;
            const uint16_t sel = stream_.selection;
            startStreamB(sel, high && sel >= 10000, from);
            stream_.line = l;
            stream_.frame = CharTime(l) * kStreamFrameBytes;
            stream_.keepAlive = keep;
        }
        return true;
    }
    return false;
}

bool ScopeEngine::read(uint16_t address, uint16_t& v) {
    for (int j = 0; j < 3; ++j) {
        const int base = reg::P6_00 + kStride * j + 1;
        if (address == base) {
            // The count word latches the record and hands over the new samples.
            auto& rec = latched_[j];
            const int n = static_cast<int>(std::min<size_t>(polled_[j].size(), kPolledDepth));
            rec[0] = static_cast<int16_t>(n);
            for (int k = 0; k < n; ++k) {
                rec[1 + k] = polled_[j].front();
                polled_[j].pop_front();
            }
            v = static_cast<uint16_t>(rec[0]);
            return true;
        }
        if (address > base && address <= base + kPolledDepth) {
            v = static_cast<uint16_t>(latched_[j][address - base]);
            return true;
        }
    }
    if (!cfg_.orvaB && address == reg::P6_45) {
        v = static_cast<uint16_t>(trig_.result);
        return true;
    }
    // False means the address is not one this engine answers.
    return false;
}

void ScopeEngine::write(uint16_t address, uint16_t v, Clock::time_point now,
                        const LineSettings& ownLine) {
    for (int j = 0; j < 3; ++j) {
        // Writing 0 to a count word drops its waiting samples.
        if (address != reg::P6_00 + kStride * j + 1 || v != 0) continue;
        polled_[j].clear();
        // The first sample word now shows the variable's present value: the status monitor
        // selects an item, clears the count and reads it there.
        const ScopeCodes codes = cfg_.orvaB ? ScopeCodes::StreamB : ScopeCodes::PolledA;
        latched_[j][1] = MotorVariable(
            codes, regs_(static_cast<uint16_t>(reg::P6_00 + kStride * j)), motor_, in_.servoOn);
    }
    // On ORVA-B only P0-03 matters here. A nonzero write while streaming only renews the
    // keep-alive and leaves the selection as it was. A first write starts the stream after the
    // answer's 20 characters on the drive's own line.
    if (cfg_.orvaB) {
        if (address != reg::P0_03) return;
        if (v == 0) {
            stopStream();
        } else if (stream_.running && stream_.b) {
            stream_.keepAlive = now;
        } else {
            startStreamB(v, v >= 10000, now + CharTime(ownLine) * kAnswerChars);
            stream_.keepAlive = now;
        }
        return;
    }
    if (address == reg::P6_46) subCommand(v, now, ownLine);
    if (address == reg::P6_44) argument(static_cast<int16_t>(v));
}

void ScopeEngine::subCommand(int sub, Clock::time_point now, const LineSettings& ownLine) {
    // The sub-command is kept so that later P6-44 writes are taken as its argument.
    trig_.sub = sub;
    switch (sub) {
        case reg::scopesub::kReset:
            // Reset clears the whole set-up, including captured samples and the result.
            trig_ = Trigger{};
            break;
        case reg::scopesub::kArm:
            trig_.state = TrigState::Armed;
            trig_.below = trig_.above = false;
            trig_.buf1.clear();
            trig_.buf2.clear();
            trig_.result = 0;
            // The first trigger sample is never scheduled before the engine's own clock.
            trig_.next = std::max(now, now_);
            break;
        case reg::scopesub::kUpload:
            trig_.result = 0;
            break;
        case reg::scopesub::kStreamStart:
            if (cfg_.hpStream) {
                stream_.running = true;
                stream_.b = false;
                stream_.line = StreamLineAPlus();
                stream_.frame = CharTime(stream_.line) * kStreamFrameBytes;
                // The stream starts once the 20-character answer has left at the drive's own line.
                stream_.start = now + CharTime(ownLine) * kAnswerChars;
                stream_.index = 0;
                stream_.pairs = 0;
            }
            break;
        case reg::scopesub::kStreamStop:
            if (cfg_.hpStream) stopStream();
            break;
        default:
            break;
    }
}

void ScopeEngine::argument(int value) {
    switch (trig_.sub) {
        case reg::scopesub::kChannel1:
            trig_.code1 = value;
            trig_.set1 = true;
            break;
        case reg::scopesub::kChannel2:
            trig_.code2 = value;
            trig_.set2 = true;
            break;
        case reg::scopesub::kChannels:
            // The channel count is held to 1..2 and the divider to 1..1023.
            trig_.channels = std::clamp(value, 1, 2);
            break;
        case reg::scopesub::kDivider:
            trig_.divider = std::clamp(value, 1, 1023);
            break;
        case reg::scopesub::kTriggerMode:
            trig_.mode = value;
            break;
        case reg::scopesub::kTriggerLevel:
            trig_.level = value;
            break;
        case reg::scopesub::kTriggerHold:
            trig_.hold = value;
            break;
        case reg::scopesub::kStreamCode1:
            if (cfg_.hpStream) stream_.code1 = value;
            break;
        case reg::scopesub::kStreamCode2:
            if (cfg_.hpStream) stream_.code2 = value;
            break;
        case reg::scopesub::kArm:
            // Status query: 1 once the capture is complete.
            trig_.result = trig_.state == TrigState::Complete ? 1 : 0;
            break;
        case reg::scopesub::kUpload: {
            // Upload: two channels interleave (2i channel 1, 2i + 1 channel 2).
            const bool two = trig_.channels >= 2;
            // With two channels, an argument of 7 gives buf2[3] and 6 gives buf1[3]. A negative or
            // out-of-range index gives 0.
            const std::vector<int16_t>& b = two && (value % 2) ? trig_.buf2 : trig_.buf1;
            const int i = two ? value / 2 : value;
            trig_.result = (value >= 0 && i < static_cast<int>(b.size())) ? b[i] : 0;
            break;
        }
        default:
            break;
    }
}

std::optional<Clock::time_point> ScopeEngine::ownBytes(Clock::time_point until,
                                                       std::vector<TimedByte>& out) {
    // Every byte of a collected frame is stamped with that frame's readable time and stream line.
    while (!stream_.ready.empty() && stream_.ready.front().readable <= until) {
        const Stream::Ready& r = stream_.ready.front();
        for (uint8_t b : r.bytes) out.push_back(TimedByte{b, r.readable, r.line});
        stream_.ready.pop_front();
    }
    // The next time more bytes become readable: the next queued frame's end or, with nothing
    // queued while streaming, the end of the frame now being sampled. With no stream and nothing
    // queued there is none.
    if (!stream_.ready.empty()) return stream_.ready.front().readable;
    if (stream_.running)
        return stream_.start + stream_.frame * static_cast<int64_t>(stream_.index + 1);
    return std::nullopt;
}

}  // namespace orva::vdrive
