// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkTexts.h"

#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/LinkTables.h"

namespace orva {

namespace {
constexpr int kFirstDeviceMsg = 200;  // message of device list entry 0
}  // namespace

// The index is zero-based and port names one-based: index 2 gives "COM3".
std::string PortItemText(int portIndex) {
    return "COM" + std::to_string(portIndex + 1);
}

std::string BaudItemText(int baudIndex) {
    // An index outside the table shows the fallback rate, so index 9 reads "9 : 9600".
    return std::to_string(baudIndex) + " : " + std::to_string(BaudTableRow(baudIndex).baudRate);
}

std::string ProtocolItemText(int protocolIndex) {
    const ProtocolRow row = ProtocolTableRow(protocolIndex);
    // Any parity other than Even or Odd is shown as 'N'.
    const char parity = row.parity == Parity::Even ? 'E' : row.parity == Parity::Odd ? 'O' : 'N';
    // Index 4 reads row {8, Even, 1} and yields "4 : 8,E,1  ( ASCII )"; index 6 yields "6 : 8,N,2
    // ( RTU )".
    return std::to_string(protocolIndex) + " : " + std::to_string(row.dataBits) + "," + parity +
           "," + std::to_string(row.stopBits) +
           (IsRtuProtocol(protocolIndex) ? "  ( RTU )" : "  ( ASCII )");
}

std::vector<std::string> DeviceListTexts() {
    std::vector<std::string> texts;
    texts.reserve(kDeviceListCount);
    // Entry i takes message 200 + i of the "Setting_F" section, passing the device item's design
    // name as the default text.
    for (int i = 0; i < kDeviceListCount; ++i)
        texts.push_back(MsgText("Setting_F", kFirstDeviceMsg + i, DeviceListItem(i)->designName));
    return texts;
}

}  // namespace orva
