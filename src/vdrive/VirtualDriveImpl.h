// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual drive's inside, shared by its source files (VirtualDrive*.cpp) only: the
// protocol's constants and the drive's state.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vdrive/AutoTune.h"
#include "vdrive/DriveAlarms.h"
#include "vdrive/DriveMotion.h"
#include "vdrive/DriveTables.h"
#include "vdrive/IoModel.h"
#include "vdrive/ScopeEngine.h"
#include "vdrive/SlaveFrames.h"
#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {

namespace detail {

// The copy keypad's map.
inline constexpr uint16_t kKpHeaderEnd = 0x0011;   // block words 0x0000..0x0010
inline constexpr uint16_t kKpBlockWords = 0x0300;  // values 0x0100..0x02FF
inline constexpr uint16_t kKpDeleteOffset = 100;

inline constexpr uint16_t kResetDefaults = 10;
inline constexpr uint16_t kResetAll = 32;

inline constexpr int kMaxReadWords = 10;
inline constexpr int kMaxWriteWords = 10;
inline constexpr int kConfWords = 16;
inline constexpr int kLastStatusItem = 15;  // ORVA-A family status register items 0..15

enum Exception : uint8_t {
    kOk = 0,
    kNoGroup = 1,  // also: function not supported
    kNoParam = 2,
    kOutOfRange = 3,
    kBadCount = 4,
    kZeroCount = 5,
    kReadOnly = 6,
    kIllegalValue = 7,
    kProtected = 8,
    kServoOn = 9,
    kResetWhileServoOn = 0x29,
};

inline constexpr uint8_t kFnRead = 0x03;
inline constexpr uint8_t kFnWrite = 0x06;
inline constexpr uint8_t kFnWriteMany = 0x10;
inline constexpr uint8_t kFnIdentity = 0x67;
inline constexpr uint8_t kFnConfig = 0xF0;
inline constexpr uint8_t kBroadcast = 0;
inline constexpr uint8_t kAnyStation = 255;

inline uint16_t Word(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
}

// An address + count request: exception 4 for a wrong length or a count above `maxCount`,
// 5 for a count of 0, else 0.
inline uint8_t CheckAddressCount(const std::vector<uint8_t>& d, uint32_t maxCount) {
    if (d.size() != 4) return kBadCount;
    const uint16_t count = Word(d, 2);
    if (count == 0) return kZeroCount;
    return count > maxCount ? kBadCount : 0;
}

inline void PutWord(std::vector<uint8_t>& out, uint16_t w) {
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
}

struct Codes {
    int factory1, factory2, diControl, tuning, mode1, mode2, motor, adjust;
};

}  // namespace detail

struct VirtualDrive::Impl {
    mutable std::mutex m;
    DriveOptions opts;
    const FirmwareTable* fw = nullptr;
    DriveLink shipped;  // the link the drive came with (reset code 32 returns to it)
    DriveLink keypadLink;
    detail::Codes codes{};

    std::vector<std::vector<uint16_t>> values;  // [group][number]
    std::vector<std::vector<uint16_t>> blocks;  // keypad blocks, kKpBlockWords each
    int selectedBlock = 0;
    uint16_t groupSelect = 0;

    // What P2-08 has unlocked.
    enum class Pending { None, Factory1, Mode1 } pending = Pending::None;
    bool factory = false;
    bool modeChange = false;
    bool diControl = false;
    bool tuningEnable = false;
    bool motorAccess = false;
    bool adjustAccess = false;
    bool servoInput = false;
    uint16_t physicalInputs = 0;  // the DI terminals (IoModel.h)
    // Jog and internal position moves (DriveMotion.h); the inputs last seen, for their edges.
    DriveMotion motion;
    uint16_t jogSpeed = 100;
    uint16_t lastInputs = 0;
    void inputsChanged();
    void jogCommand(uint16_t v);
    int16_t statusValue(int item) const;

    FrameAssembler assembler;
    // Scope and motor (drives only); `frameTime` is the time of the frame being handled.
    std::unique_ptr<ScopeEngine> scope;
    std::unique_ptr<DriveAlarms> alarms;
    AutoTune autoTune{opts.tuningHangs};
    Clock::time_point frameTime{};
    bool peeking = false;
    void tick(Clock::time_point t);
    LineSettings ownLine() const;

    bool dirty = false;
    Clock::time_point lastSave{};

    explicit Impl(const DriveOptions& o);
    void log(const std::string& text) const;

    bool isB() const { return fw->family == "B"; }
    DriveLink currentLink() const;
    LineSettings currentLine() const;
    Listen listenMode() const;

    uint16_t value(uint16_t address) const;
    bool servoOnNow() const;
    int diCount() const { return isB() ? 6 : 8; }
    int doCount() const { return isB() ? 3 : 5; }
    uint16_t inputsNow() const;
    bool inputFunctionActive(int function) const;
    uint16_t outputsNow() const;
    int16_t monitorItemB() const;
    uint16_t statusWord() const;

    std::vector<uint8_t> handle(const SlaveFrame& f);
    uint8_t readReg(uint16_t address, uint16_t& v) const;
    uint8_t checkGroupAndNumber(uint16_t address) const;
    uint8_t writeReg(uint16_t address, uint16_t v, bool apply);
    uint8_t writeP2_08(uint16_t code, bool apply);
    void reset(uint16_t code);
    uint8_t keypadRead(uint16_t address, uint16_t& v) const;
    uint8_t keypadWrite(uint16_t address, uint16_t v, bool apply);

    void loadState();
    void applyStartOptions();
    void saveState();
    void maybeSave(Clock::time_point now);
};

}  // namespace orva::vdrive
