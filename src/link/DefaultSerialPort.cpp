// SPDX-License-Identifier: GPL-3.0-or-later
// The port the link opens unless a test or the in-process virtual drive supplies another.
#include "link/Orva_com.h"
#include "link/PosixSerialPort.h"

namespace orva {

SerialPortFactory DefaultSerialPortFactory() {
    return []() -> std::unique_ptr<SerialPort> { return std::make_unique<PosixSerialPort>(); };
}

}  // namespace orva
