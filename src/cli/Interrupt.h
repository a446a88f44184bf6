// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ctrl+C and SIGTERM end a long command cleanly (what it changed on the drive is restored,
// files close): while a SignalScope lives they set Interrupted() instead of ending the program.
#include <signal.h>

#include <atomic>

namespace orva::cli {

inline std::atomic<bool> gInterrupted{false};

inline bool Interrupted() {
    return gInterrupted;
}

struct SignalScope {
    struct sigaction oldInt{}, oldTerm{};
    SignalScope() {
        gInterrupted = false;
        struct sigaction sa{};
        sa.sa_handler = [](int) { gInterrupted = true; };
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
    }
    ~SignalScope() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;
};

}  // namespace orva::cli
