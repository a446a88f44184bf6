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
    P1_01 = 0x0101,  // control mode
    P2_08 = 0x0208,  // special-function codes
    P2_10 = 0x020A,  // DI1 function code (DI2..DI8 follow)
    P2_18 = 0x0212,  // DO1 function code (DO2..DO5 follow)
    P2_30 = 0x021E,  // forced servo on (1)
    P2_47 = 0x022F,  // ORVA-B tuning control
    P3_00 = 0x0300,  // station
    P3_01 = 0x0301,  // baud index
    P3_02 = 0x0302,  // protocol index
    P3_06 = 0x0306,  // software input mask
    P4_06 = 0x0406,  // forced output word (outputs follow it when not 0)
    P4_07 = 0x0407,  // software input word
    P4_09 = 0x0409,  // output status word (read-only)
    P4_10 = 0x040A,  // analog adjustment command
    P4_22 = 0x0416,  // speed analog offset
    P4_23 = 0x0417,  // torque analog offset
    P5_02 = 0x0502,  // ORVA-B motor code setting
    P6_00 = 0x0600,  // scope channel 1 variable code (a stride per further channel)
    P6_12 = 0x060C,  // scope channel 1 assigned address
    P6_13 = 0x060D,  // scope channel 2 assigned address
    P6_44 = 0x062C,  // scope sub-command argument
    P6_45 = 0x062D,  // scope sub-command result
    P6_46 = 0x062E,  // scope sub-command number
    P7_01 = 0x0701,  // group counts: low byte visible, high byte hidden
    P7_02 = 0x0702,  // group whose size P7-03 gives
    P7_03 = 0x0703,  // parameter count of the selected group
};

}  // namespace orva::vdrive::reg
