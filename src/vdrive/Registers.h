// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registers this drive gives a meaning of its own beyond plain storage. Pg-nn lives at
// g * 256 + nn. The program keeps its own list (link/DriveRegisters.h) on purpose.
#include <cstdint>

namespace orva::vdrive::reg {

enum : uint16_t {
    P0_00 = 0x0000,  // firmware version
    P0_01 = 0x0001,  // present alarm
    P0_03 = 0x0003,  // streamed-scope channel selection
    P0_04 = 0x0004,  // ORVA-B monitor item (a read gives the item's value)
    P0_06 = 0x0006,  // ORVA-A family status registers (three): write an item, read its value
    P0_09 = 0x0009,  // ORVA-A family status register values again (three, read-only)
    P0_18 = 0x0012,  // identity, three words (answered by the identity function only)
    P1_01 = 0x0101,  // control mode
    P1_09 = 0x0109,  // internal speed command 1
    P1_15 = 0x010F,  // internal position 1 revolutions (pulses, then position 2, follow)
    P1_34 = 0x0122,  // acceleration time (ms to 3000 r/min)
    P1_35 = 0x0123,  // deceleration time
    P1_37 = 0x0125,  // load inertia ratio x 10 (written by auto-tuning)
    P1_44 = 0x012C,  // electronic gear numerator
    P1_45 = 0x012D,  // electronic gear denominator
    P2_00 = 0x0200,  // position loop gain
    P2_02 = 0x0202,  // position feed-forward gain
    P2_04 = 0x0204,  // speed loop gain
    P2_06 = 0x0206,  // speed integral compensation
    P2_08 = 0x0208,  // special-function codes
    P2_10 = 0x020A,  // DI1 function code (DI2..DI8 follow)
    P2_18 = 0x0212,  // DO1 function code (DO2..DO5 follow)
    P2_25 = 0x0219,  // resonance low-pass filter
    P2_26 = 0x021A,  // disturbance rejection gain
    P2_30 = 0x021E,  // forced servo on (1)
    P2_31 = 0x021F,  // ORVA-B tuning bandwidth setting (0..15)
    P2_32 = 0x0220,  // tuning mode (last digit: 0 manual, 1 and 2 auto)
    P2_36 = 0x0224,  // internal position move speed 1
    P2_37 = 0x0225,  // internal position move speed 2
    P2_46 = 0x022E,  // ORVA-B tuning time in s
    P2_47 = 0x022F,  // ORVA-B tuning control
    P3_00 = 0x0300,  // station
    P3_01 = 0x0301,  // baud index
    P3_02 = 0x0302,  // protocol index
    P3_06 = 0x0306,  // software input mask
    P4_00 = 0x0400,  // alarm history, most recent first (P4-01..P4-04 the older four)
    P4_05 = 0x0405,  // jog: a speed 1..3000, 4998 / 4999 turn, 5000 stops
    P4_06 = 0x0406,  // forced output word (outputs follow it when not 0)
    P4_07 = 0x0407,  // software input word
    P4_09 = 0x0409,  // output status word (read-only)
    P4_10 = 0x040A,  // analog adjustment command
    P4_22 = 0x0416,  // speed analog offset
    P4_23 = 0x0417,  // torque analog offset
    P5_00 = 0x0500,  // inertia class (read-only)
    P5_01 = 0x0501,  // power class (read-only)
    P5_02 = 0x0502,  // ORVA-B motor code setting
    P6_00 = 0x0600,  // scope channel 1 variable code (a stride per further channel)
    P6_12 = 0x060C,  // scope channel 1 assigned address
    P6_13 = 0x060D,  // scope channel 2 assigned address
    P6_44 = 0x062C,  // scope sub-command argument
    P6_45 = 0x062D,  // scope sub-command result
    P6_46 = 0x062E,  // scope sub-command number
    P6_48 = 0x0630,  // ORVA-A+ encoder diagnosis item
    P6_52 = 0x0634,  // ORVA-A+ encoder diagnosis value of the selected item
    P7_01 = 0x0701,  // group counts: low byte visible, high byte hidden
    P7_02 = 0x0702,  // group whose size P7-03 gives
    P7_03 = 0x0703,  // parameter count of the selected group
};

// A copy keypad's registers besides its selected block's words.
namespace kpd {
enum : uint16_t {
    kValues = 0x0100,       // the block's values (its header words start at 0x0000)
    kBlockCount = 0x0715,   // blocks held (read-only)
    kBlockSelect = 0x0716,  // the block the block words address
    kDelete = 0x080B,       // block + 100 written: the block is cleared
};
}  // namespace kpd

// The ORVA-A scope's sub-commands (written to P6-46; P6-44 carries the argument, P6-45 the
// result).
namespace scopesub {
enum : int {
    kReset = 0,           // forgets the capture set-up
    kChannel1 = 1,        // argument: channel 1 code
    kChannel2 = 2,        // argument: channel 2 code
    kChannels = 5,        // argument: channel count (1 or 2)
    kDivider = 6,         // argument: sampling divider
    kArm = 7,             // arms; argument then asks for completion (result 1)
    kUpload = 8,          // argument: sample index; result: the sample
    kTriggerMode = 9,     // argument: 0 now, 5 rising, 6 falling
    kTriggerOption = 10,  // accepted and ignored
    kTriggerLevel = 12,   // argument: level code
    kTriggerHold = 13,    // argument: hold
    kStreamCode1 = 16,    // high-precision stream channel 1 code
    kStreamCode2 = 17,    // high-precision stream channel 2 code
    kStreamStart = 21,    // starts the high-precision stream
    kStreamStop = 23,     // stops it
};
}  // namespace scopesub

}  // namespace orva::vdrive::reg
