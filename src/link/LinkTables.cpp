// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkTables.h"

namespace orva {

// Looks the baud index up in a fixed eight-row table; rows 5 and 6 share 115200 baud and differ
// only in the total read timeout (15 ms against 148 ms).
BaudRow BaudTableRow(int baudIndex) {
    static constexpr BaudRow kRows[] = {
        {4800,   18, 170},
        {9600,   18, 120},
        {19200,  13, 50 },
        {38400,  13, 50 },
        {57600,  13, 15 },
        {115200, 13, 15 },
        {115200, 13, 148},
        {230400, 13, 68 },
    };
    // Any index outside 0..7, such as -1 or 8, gets 9600 baud with a 13 ms interval and 35 ms
    // total timeout, a timeout pair that matches no table row.
    if (baudIndex < 0 || baudIndex >= static_cast<int>(std::size(kRows))) return {9600, 13, 35};
    return kRows[baudIndex];
}

ProtocolRow ProtocolTableRow(int protocolIndex) {
    static constexpr ProtocolRow kRows[] = {
        {7, Parity::None, 2},
        {7, Parity::Even, 1},
        {7, Parity::Odd,  1},
        {8, Parity::None, 2},
        {8, Parity::Even, 1},
        {8, Parity::Odd,  1},
        {8, Parity::None, 2},
        {8, Parity::Even, 1},
        {8, Parity::Odd,  1},
        {8, Parity::None, 1},
    };
    // Out-of-range protocol indices fall back to 7 data bits, no parity, 2 stop bits, the same
    // framing as row 0.
    if (protocolIndex < 0 || protocolIndex >= static_cast<int>(std::size(kRows)))
        return {7, Parity::None, 2};
    return kRows[protocolIndex];
}

// Only the baud rate comes from the baud row; its two timeouts are not part of the returned
// LineSettings.
LineSettings LineFor(int baudIndex, int protocolIndex) {
    const ProtocolRow p = ProtocolTableRow(protocolIndex);
    return LineSettings{BaudTableRow(baudIndex).baudRate, p.dataBits, p.parity, p.stopBits};
}

}  // namespace orva
