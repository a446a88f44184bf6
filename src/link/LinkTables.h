// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The baud-rate and protocol tables of the link. Indices outside a table fall back to the
// "any other" row.
#include <cstdint>

#include "link/SerialPort.h"

namespace orva {

struct BaudRow {
    uint32_t baudRate;
    uint32_t readIntervalTimeout;       // ms
    uint32_t readTotalTimeoutConstant;  // ms
};

struct ProtocolRow {
    uint8_t dataBits;
    Parity parity;
    uint8_t stopBits;
};

// 0 4800, 1 9600, 2 19200, 3 38400, 4 57600, 5 115200, 6 115200 (scope), 7 230400 (scope).
BaudRow BaudTableRow(int baudIndex);
// 0..8 as the settings window lists them, 9 the scope stream's 8,N,1 RTU.
ProtocolRow ProtocolTableRow(int protocolIndex);
// RTU framing exactly when the protocol index is 6 or more.
inline bool IsRtuProtocol(int protocolIndex) {
    return protocolIndex >= 6;
}
LineSettings LineFor(int baudIndex, int protocolIndex);

inline constexpr int kSettingsBaudCount = 6;      // indices 0..5 in the settings window
inline constexpr int kSettingsProtocolCount = 9;  // indices 0..8 in the settings window

}  // namespace orva
