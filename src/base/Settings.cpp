// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Settings.h"

#include "base/State.h"
#include "base/Texts.h"

namespace orva {

void LoadStartupSettings() {
    const IniFile& ini = SettingsIni();
    // Each default equals the value that ResetProgramState gives the global, so a missing file or
    // key leaves the start-up state.
    nLangSW = ini.readInteger("Global", "LangSW", 0);
    DevIdx = ini.readInteger("Global", "DevIdx", 0);
    ComPort = ini.readInteger("Comm", "Port", 0);
    ComStat = ini.readInteger("Comm", "Sta", 1);
    ComBaud = ini.readInteger("Comm", "Baud", 1);
    ComPtrtl = ini.readInteger("Comm", "Protocol", 0);
    // Any nonzero number turns the switch on, so a file value of 2 gives true.
    AssignedStation = ini.readInteger("Comm", "AssignedStation", 0) != 0;
    BlockRead = ini.readInteger("Comm", "BlockRead", 0) != 0;
    S20M2 = ini.readInteger("SCOPE", "S20M2", 1);
    ScopeShakingMode = ini.readInteger("SCOPE", "ScopeShakingMode", 1);
}

bool SaveLanguage() {
    SettingsIni().writeInteger("Global", "LangSW", nLangSW);
    return SettingsIni().save();
}

bool SaveScopeShakingMode() {
    SettingsIni().writeInteger("SCOPE", "ScopeShakingMode", ScopeShakingMode);
    return SettingsIni().save();
}

bool SaveSettingsOnExit() {
    IniFile& ini = SettingsIni();
    ini.writeInteger("Comm", "Port", ComPort);
    ini.writeInteger("Comm", "Sta", ComStat);
    ini.writeInteger("Comm", "Baud", ComBaud);
    ini.writeInteger("Comm", "Protocol", ComPtrtl);
    // The first result is kept so that a failure of either save gives false; the second save is
    // evaluated before first is tested, so it still runs after a failed first save.
    const bool first = ini.save();
    ini.writeInteger("Comm", "AssignedStation", AssignedStation ? 1 : 0);
    ini.writeInteger("Global", "DevIdx", DevIdx);
    return ini.save() && first;
}

// The key is one-based and the device number zero-based: index 0 reads key COM1 and falls back to
// /dev/ttyS0.
std::string ComDevicePath(int portIndex) {
    const std::string key = "COM" + std::to_string(portIndex + 1);
    return SettingsIni().readString("Ports", key, "/dev/ttyS" + std::to_string(portIndex));
}

void SetComDevicePath(int portIndex, const std::string& path) {
    // Only the in-memory copy changes; the file gets it at the next save, such as
    // SaveSettingsOnExit.
    SettingsIni().writeString("Ports", "COM" + std::to_string(portIndex + 1), path);
}

int NetLatencyMs() {
    const int ms = SettingsIni().readInteger("Comm", "NetLatencyMs", kDefaultNetLatencyMs);
    // Out-of-range values fall back rather than clamp: 20000 gives 50, not 10000, and -1 gives 50.
    return ms < 0 || ms > kMaxNetLatencyMs ? kDefaultNetLatencyMs : ms;
}

void SetNetLatencyMs(int ms) {
    SettingsIni().writeInteger("Comm", "NetLatencyMs", ms);
}

}  // namespace orva
