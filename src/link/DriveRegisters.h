// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive's registers the program addresses by name. Pg-nn lives at g * 256 + nn. The
// virtual drive keeps its own list on purpose, so that the two cannot share one mistake.
#include <cstdint>

namespace orva::reg {

enum : uint16_t {
    P0_00 = 0x0000,  // firmware version
    P0_01 = 0x0001,  // present alarm code
    P0_03 = 0x0003,  // streamed-scope channel selection (code1 * 256 + code2, +10000 high baud)
    P0_04 = 0x0004,  // ORVA-B status monitor item: a write selects it, a read gives its value
    P0_06 = 0x0006,  // ORVA-A status registers (3): write the item (1, 0, 14), read its value
    P0_09 = 0x0009,  // ORVA-B servo status word (bit 1)
    P1_01 = 0x0101,  // control mode (mod 100: 1 = internal position)
    P1_15 = 0x010F,  // internal position 1 revolutions (P1-16 pulses, P1-17/P1-18 position 2)
    P1_31 = 0x011F,  // read by the system information after the motor code (not shown)
    P1_33 = 0x0121,  // position command style (0: absolute)
    P1_34 = 0x0122,  // acceleration time (P1-35 deceleration, P1-36 S-curve follow)
    P1_37 = 0x0125,  // load inertia ratio JL/Jm (x 0.1; ORVA-A+ and ORVA-B gain tuning)
    P1_44 = 0x012C,  // electronic gear numerator (P1-45 denominator follows)
    P2_00 = 0x0200,  // position loop gain (P2-01..P2-06 follow: the loop gains)
    P2_02 = 0x0202,  // position feed-forward gain
    P2_04 = 0x0204,  // speed loop gain
    P2_06 = 0x0206,  // speed integral compensation
    P2_08 = 0x0208,  // special-function codes: factory access, resets, motor and tuning codes
    P2_10 = 0x020A,  // DI1 function code (DI2..DI8 follow; function + 100 = normally open)
    P2_15 = 0x020F,  // DI6 function
    P2_18 = 0x0212,  // DO1 function code (DO2..DO5 follow)
    P2_23 = 0x0217,  // notch filter frequency (P2-24..P2-26 follow)
    P2_24 = 0x0218,  // notch filter attenuation
    P2_25 = 0x0219,  // resonance low-pass filter
    P2_26 = 0x021A,  // disturbance rejection gain
    P2_30 = 0x021E,  // auxiliary function: 1 = forced servo on
    P2_31 = 0x021F,  // ORVA-B auto-tuning bandwidth selection (0..15)
    P2_32 = 0x0220,  // tuning mode: last digit 0 manual, 1 and 2 the auto-tuning modes
    P2_36 = 0x0224,  // internal position move speed 1 (P2-37 speed 2 follows)
    P2_44 = 0x022C,  // ORVA-B tuning rotations (P2-45 frequency x 10, P2-46 time in s)
    P2_47 = 0x022F,  // ORVA-B tuning control: last digit 1 runs; tens 1 = bandwidth of P2-31
    P3_00 = 0x0300,  // station number
    P3_01 = 0x0301,  // baud rate index
    P3_02 = 0x0302,  // protocol (framing) index
    P3_06 = 0x0306,  // DI software mask: bit i set = DI i+1 taken from P4-07
    P4_00 = 0x0400,  // alarm history, most recent first (P4-01..P4-04 the older four)
    P4_05 = 0x0405,  // jog: a speed, then 4998 / 4999 to turn, 5000 to stop
    P4_06 = 0x0406,  // forced DO word (P4-07 follows)
    P4_07 = 0x0407,  // DI word: the inputs' states, written for the software-controlled ones
    P4_09 = 0x0409,  // DO status word (read-only)
    P4_10 = 0x040A,  // adjustment command (7 zero the speed input, 8 the torque input)
    P4_22 = 0x0416,  // speed analog input offset (mV)
    P4_23 = 0x0417,  // torque analog input offset (mV)
    P5_00 = 0x0500,  // motor inertia J (P5-01 follows with the rated watts)
    P5_05 = 0x0505,  // ORVA-AB motor constant B × 1e7 (gain computation)
    P5_07 = 0x0507,  // ORVA-AB motor constant C × 1000 (gain computation)
    P5_12 = 0x050C,  // ORVA-AB motor constant A × 100 (gain computation)
    P6_00 = 0x0600,  // scope channel 1 variable code (channels 2 and 3 at +12 and +24)
    P6_01 = 0x0601,  // polled scope channel 1 value (the next channels a stride further)
    P6_02 = 0x0602,  // polled scope channel 1 first sample; ORVA-A status monitor item value
    P6_12 = 0x060C,  // scope channel 1 assigned address
    P6_13 = 0x060D,  // scope channel 2 assigned address
    P6_37 = 0x0625,  // ORVA-A servo status word, read behind the factory access codes
    P6_44 = 0x062C,  // ORVA-A scope sub-command argument
    P6_45 = 0x062D,  // ORVA-A scope sub-command result
    P6_46 = 0x062E,  // ORVA-A scope sub-command number
    P6_48 = 0x0630,  // ORVA-A+ encoder diagnosis item
    P6_49 = 0x0631,  // ORVA-A family motor code, read behind the factory access codes
    P6_50 = 0x0632,  // ORVA-A+ encoder diagnosis sample time
    P6_52 = 0x0634,  // ORVA-A+ encoder diagnosis value
    P7_01 = 0x0701,  // group counts: low byte visible, high byte hidden (read-only)
    P7_02 = 0x0702,  // group whose size P7-03 gives
    P7_03 = 0x0703,  // parameter count of the group P7-02 selects
};

// Sub-commands of the ORVA-A scope: the number goes to P6-46, its argument to P6-44, and
// P6-45 gives its result.
namespace scopesub {
enum : uint16_t {
    kReset = 0,           // clears the capture set-up
    kChannel1 = 1,        // argument: channel 1 variable code
    kChannel2 = 2,        // argument: channel 2 variable code
    kChannelCount = 5,    // argument: channels used
    kDivider = 6,         // argument: sampling divider
    kArm = 7,             // arms the capture; then argument 1 asks, result 1 once complete
    kUpload = 8,          // upload mode; argument: sample index, result: the sample
    kTriggerMode = 9,     // argument: 0 right now, 5 rising, 6 falling
    kTriggerOption = 10,  // written 0 with the drive's own trigger
    kTriggerLevel = 12,   // argument: level code (see TriggerLevelCode)
    kTriggerHold = 13,    // argument: 900 / channels used
    kStreamCode1 = 16,    // high-precision stream: argument channel 1 code
    kStreamCode2 = 17,    // high-precision stream: argument channel 2 code
    kStreamStart = 21,    // starts the high-precision stream
    kStreamStop = 23,     // stops the high-precision stream
};
}  // namespace scopesub

// Jog through P4-05: a speed in r/min within the drive's range, then a command.
namespace jog {
inline constexpr int kSpeedMin = 1;
inline constexpr int kSpeedMax = 3000;
enum : uint16_t {
    kPlus = 4998,   // turn forward
    kMinus = 4999,  // turn backward
    kStop = 5000,   // stop turning
};
}  // namespace jog

// A copy keypad's registers. Its selected block answers at 0x0000.. with its own layout.
namespace kpd {
enum : uint16_t {
    kSignature = 0x0000,    // 0x5A5A when the block holds data
    kDriveType = 0x0001,    // 1: the block is for an ORVA-B
    kJ = 0x0002,            // motor inertia J of the set
    kWatt = 0x0003,         // rated watts of the set
    kWordCounts = 0x0004,   // words of groups 0..4, one register each
    kName = 0x000F,         // two-character block name, one character a register (0x0010)
    kValues = 0x0100,       // the values, group after group
    kBlockCount = 0x0715,   // blocks the keypad holds (read-only)
    kBlockSelect = 0x0716,  // the block the registers above address
    kDelete = 0x080B,       // written block + 100: clears that block
};
}  // namespace kpd

// Stride between the scope channels' register blocks (P6-00, P6-12, P6-24).
inline constexpr uint16_t kScopeChannelStride = 12;

}  // namespace orva::reg
