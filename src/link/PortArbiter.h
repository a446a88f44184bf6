// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ownership of the drive link.
//
// Every window and thread that talks to the drive takes the port with AcquirePort under its
// user id, runs its exchanges on gComm and gives the port back with ReleasePort. The port
// lock is owned per thread and re-entrant (the owner may acquire again and must release as
// often); other threads wait for it at most 5000 ms. PortUser and dwWaitComRslt (base/State.h)
// show who holds it and how the last wait ended.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace orva {

// User ids.
inline constexpr int kPortUserNone = 0;
inline constexpr int kPortUserEmpty = 256;
inline constexpr int kPortUserMainForm = 257;
inline constexpr int kPortUserSettingForm = 258;
inline constexpr int kPortUserIdentifyMode2 = 305;
inline constexpr int kPortUserScope = 513;
inline constexpr int kPortUserGain = 514;
inline constexpr int kPortUserDio = 515;
inline constexpr int kPortUserMonitor = 516;
inline constexpr int kPortUserAnalog = 517;
inline constexpr int kPortUserScopeAll = 518;
inline constexpr int kPortUserScopeA = 519;
inline constexpr int kPortUserScopeAConti = 520;
inline constexpr int kPortUserScopeAType = 521;
inline constexpr int kPortUserGainJog = 522;
inline constexpr int kPortUserSysInf = 769;
inline constexpr int kPortUserAlarm = 770;
inline constexpr int kPortUserParaWizard = 1025;
inline constexpr int kPortUserPara = 1026;
inline constexpr int kPortUserBgThd = 1042;
inline constexpr int kPortUserMonThd = 1043;
inline constexpr int kPortUserParaThd = 1044;
inline constexpr int kPortUserScopeThread = 1045;

// Results of the wait kept in dwWaitComRslt.
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitAbandoned = 128;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitReleased = 123;  // set by a release

inline constexpr std::chrono::milliseconds kPortWaitLimit{5000};

// Closes the port and opens it again with ComPort, ComBaud and ComPtrtl; false with ErrMsg
// set when the port cannot be opened. By default it reopens gComm; tests replace it.
using PortReopenHook = std::function<bool()>;
void SetPortReopenHook(PortReopenHook hook);

// Takes the port for `userId`. Refused at once while the scope runs or while off-line; after
// 5000 ms when another thread keeps it. On false ErrMsg says why and the caller owns nothing.
// Once acquired the port is reopened with the global link settings, except for the monitor
// thread (1043) and the DI/O window (515), which keep the port as it is.
bool AcquirePort(int userId);
// Gives back one acquisition of the calling thread. A thread that does not own the port
// changes nothing.
void ReleasePort();
// The debug panel's "Free COM port": frees the port whoever holds it, however often.
void ForceReleasePort();

// The name of a user id ("NoUsed", "ParaTHd", ...; "Unknown" for ids not in the table).
std::string PortUserName(int userId);
// The name of the current PortUser.
std::string PortUserName();

// True when the calling thread owns the port.
bool PortOwnedByThisThread();

}  // namespace orva
