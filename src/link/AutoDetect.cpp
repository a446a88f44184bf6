// SPDX-License-Identifier: GPL-3.0-or-later
// The search for a drive over every baud/protocol combination of the settings window.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/LinkTables.h"
#include "link/Orva_com.h"

namespace orva {

namespace {

constexpr std::string_view kSection = "CORVA_COMM";
constexpr std::string_view kTag = "#CErr102 ";
constexpr int kBroadcastStation = 255;
constexpr int kBringUpAttempts = 5;
constexpr auto kSettleWait = std::chrono::milliseconds(10);
constexpr auto kProbeGap = std::chrono::milliseconds(50);

void Wait(std::chrono::milliseconds ms) {
    std::this_thread::sleep_for(ms);
}

}  // namespace

bool CORVA_COMM::AutoDetect(int portIndex, int& station, int& protocolIndex, int& baudIndex) {
    // Whatever happens, the search ends with notification off.
    struct NotifyOff {
        CORVA_COMM& c;
        ~NotifyOff() { c.bNotify = false; }
    } notifyOff{*this};

    const DetectTarget* notify = bNotify ? pNotify : nullptr;
    auto post = [notify](int64_t code, int64_t lParam) {
        if (notify && notify->target) notify->target->post(notify->msgId, code, lParam);
    };
    // The search's failure report: the last error text follows the general message.
    auto failSearch = [this](const std::string& lastError) {
        ErrMsg = std::string(kTag) + CommErrCode.get() + "\n" +
                 MsgText(kSection, 3, "Auto Detection Baud/Protocol Failed !") + "\n\n" + lastError;
        ClosePort();
        return false;
    };

    CommErrCode = ".0000";
    if (bOpened) ClosePort();

    if (!OpenPort(portIndex, baudIndex, protocolIndex)) return failSearch(ErrMsg.get());
    int16_t value = 0;
    // One read of P3-00 at the setting now open. A device that began to answer here (bytes
    // came, but no whole answer) is asked once more: when it then says nothing at all, it is
    // at this setting and has fallen silent, and no other setting would find it.
    enum class Probe : uint8_t { Found, NoAnswer, FellSilent };
    auto probe = [&](int probeStation, int baud, int protocol) {
        nREAD_RETRY_CNT = 3;
        if (ReadRegs(probeStation, reg::P3_00, &value, 1)) return Probe::Found;
        if (dwReadLength == 0 || DeviceGone()) return Probe::NoAnswer;
        if (ReadRegs(probeStation, reg::P3_00, &value, 1)) return Probe::Found;
        if (dwReadLength != 0 || DeviceGone()) return Probe::NoAnswer;
        ErrMsg = "The device began to answer at " + std::to_string(BaudTableRow(baud).baudRate) +
                 " baud, protocol " + std::to_string(protocol) +
                 ", and then stopped answering: it has fallen silent. Check its power and "
                 "cable, then search again.\n" +
                 ErrMsg.get();
        return Probe::FellSilent;
    };

    // The settings in force first: a drive that answers there needs no search.
    Probe p = probe(station, baudIndex, protocolIndex);
    if (p == Probe::Found) {
        station = value;
        ClosePort();
        return true;
    }
    std::string lastError = ErrMsg.get();
    // A device that has gone away, or fell silent in the middle of its answer, answers at no
    // other setting: say so now, not after the search.
    if (DeviceGone() || p == Probe::FellSilent) return failSearch(lastError);

    const int probeStation = notify && notify->assignedStation ? station : kBroadcastStation;
    nREAD_RETRY_CNT = 1;
    for (int protocol = 0; protocol < kSettingsProtocolCount; ++protocol) {
        for (int baud = 0; baud < kSettingsBaudCount; ++baud) {
            const int64_t lParam = int64_t{portIndex} * 65536 + baud * 256 + protocol;
            post(kDetectProbing, lParam);
            if (bOpened) ClosePort();
            if (AutoDetectStopRequest) {
                ErrMsg = MsgText(kSection, 17, "Stop Auto Detect");
                post(kDetectFailed, lParam);
                return false;
            }

            int attempts = 0;
            while (!OpenPort(portIndex, baud, protocol)) {
                if (++attempts >= kBringUpAttempts) {
                    // A port that no longer opens at all (the adapter was pulled out) says so.
                    if (!bOpened) return failSearch(ErrMsg.get());
                    CommErrCode = ".0052";
                    return failSearch("DCB Error !");
                }
                Wait(kSettleWait);
                ClosePort();
            }

            Wait(kSettleWait);
            p = probe(probeStation, baud, protocol);
            if (p == Probe::Found) {
                station = value;
                baudIndex = baud;
                protocolIndex = protocol;
                ClosePort();
                nREAD_RETRY_CNT = 3;
                return true;
            }
            lastError = ErrMsg.get();
            if (DeviceGone() || p == Probe::FellSilent) return failSearch(lastError);
            nREAD_RETRY_CNT = 1;
            Wait(kProbeGap);
        }
    }
    return failSearch(lastError);
}

}  // namespace orva
