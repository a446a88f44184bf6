#pragma once
// The drive's registers the program addresses by name. Pg-nn lives at g * 256 + nn. The
// virtual drive keeps its own list on purpose, so that the two cannot share one mistake.
#include <cstdint>

namespace orva::reg {

enum : uint16_t {
    P0_00 = 0x0000,  // firmware version
    P0_03 = 0x0003,  // streamed-scope channel selection (code1 * 256 + code2, +10000 high baud)
    P0_09 = 0x0009,  // ORVA-B servo status word (bit 1: servo on)
    P2_08 = 0x0208,  // special-function codes: factory access, resets, motor and tuning codes
    P3_00 = 0x0300,  // station number
    P3_01 = 0x0301,  // baud rate index
    P3_02 = 0x0302,  // protocol (framing) index
    P5_00 = 0x0500,  // motor inertia J (P5-01 follows with the rated watts)
    P5_05 = 0x0505,  // ORVA-AB motor constant B × 1e7 (gain computation)
    P5_07 = 0x0507,  // ORVA-AB motor constant C × 1000 (gain computation)
    P5_12 = 0x050C,  // ORVA-AB motor constant A × 100 (gain computation)
    P6_00 = 0x0600,  // scope channel 1 variable code (channels 2 and 3 at +12 and +24)
    P6_01 = 0x0601,  // polled scope channel 1 value (the next channels a stride further)
    P6_12 = 0x060C,  // scope channel 1 assigned address
    P6_13 = 0x060D,  // scope channel 2 assigned address
    P6_37 = 0x0625,  // ORVA-A servo status word, read behind the factory access codes
    P6_44 = 0x062C,  // ORVA-A scope sub-command argument
    P6_45 = 0x062D,  // ORVA-A scope sub-command result
    P6_46 = 0x062E,  // ORVA-A scope sub-command number
    P7_01 = 0x0701,  // group counts: low byte visible, high byte hidden (read-only)
    P7_02 = 0x0702,  // group whose size P7-03 gives
    P7_03 = 0x0703,  // parameter count of the group P7-02 selects
};

// Stride between the scope channels' register blocks (P6-00, P6-12, P6-24).
inline constexpr uint16_t kScopeChannelStride = 12;

}  // namespace orva::reg
