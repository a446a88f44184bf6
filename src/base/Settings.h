// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings kept in "ORVA_SOFT.ini" and when they are saved.
#include <string>

namespace orva {

// Start-up: LangSW and DevIdx (Global), Port, Sta, Baud, Protocol, AssignedStation (Comm),
// S20M2 and ScopeShakingMode (SCOPE) into the program-wide state.
void LoadStartupSettings();
// Language switched from the menu, or the settings window closed with OK.
bool SaveLanguage();
// The scope changed ScopeShakingMode.
bool SaveScopeShakingMode();
// The main window is destroyed: Port, Sta, Baud, Protocol (one save), then AssignedStation
// and DevIdx (a second save).
bool SaveSettingsOnExit();

// The device path of a COM index: key COM<i+1> of section Ports, else /dev/ttyS<i>.
std::string ComDevicePath(int portIndex);
void SetComDevicePath(int portIndex, const std::string& path);

// The allowance (ms) a network link adds to the read timeouts: key NetLatencyMs of section
// Comm, 0..10000, 50 when missing or out of range.
inline constexpr int kDefaultNetLatencyMs = 50;
inline constexpr int kMaxNetLatencyMs = 10000;
int NetLatencyMs();
// Sets it for this run (the settings file keeps it only if it is saved).
void SetNetLatencyMs(int ms);

}  // namespace orva
