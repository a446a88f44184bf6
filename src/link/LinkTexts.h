// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the link settings read to the user: the port, baud, protocol and device list entries
// the settings window lists and the tools name in their reports.
#include <string>
#include <vector>

namespace orva {

// "COM1" for index 0.
std::string PortItemText(int portIndex);
// "0 : 4800" .. "5 : 115200".
std::string BaudItemText(int baudIndex);
// "0 : 7,N,2  ( ASCII )" .. "8 : 8,O,1  ( RTU )".
std::string ProtocolItemText(int protocolIndex);
// The device list entries: messages 200..205 of the settings window in the current language,
// with the entries' own names as the defaults so that the list never shows blank lines.
std::vector<std::string> DeviceListTexts();

}  // namespace orva
