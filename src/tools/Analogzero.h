// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Analog input offset zeroing of an ORVA-B drive: the speed and torque input offsets (P4-22,
// P4-23, mV) and the drive's own zeroing (P4-10 = 7 or 8 behind the adjustment code). Used by
// the analog zeroing window and orva-cli; the port is taken as that window (user 517).
#include <chrono>
#include <cstdint>
#include <string_view>

namespace orva {

// The analog zeroing window's section of the message file.
inline constexpr std::string_view kAnalogMsgSection = "AnalogZero_F";

struct AnalogOffsets {
    int16_t speedMv = 0;
    int16_t torqueMv = 0;
};
enum class AnalogReadResult {
    Ok,          // an ORVA-B drive: offsets read
    NotOrvaB,    // another drive: nothing to show, zeroing refused
    NoDrive,     // the identification failed (ErrMsg)
    ReadFailed,  // the offsets could not be read (ErrMsg)
};
AnalogReadResult ReadAnalogOffsets(AnalogOffsets& out);

enum class AnalogInput : uint16_t { Speed = 7, Torque = 8 };  // the P4-10 command
// Zeroes one input: refused on any drive but ORVA-B with text 5 "Not ORVA-B Series! Can't
// work!", and with the servo on with "Servo is ON now! Please set Servo off!", before anything
// is written. True once both writes are acknowledged; the drive then
// gets `settle` (400 ms) before anyone reads the new offset. False with ErrMsg.
bool ZeroAnalogInput(AnalogInput input,
                     std::chrono::milliseconds settle = std::chrono::milliseconds(400));

}  // namespace orva
