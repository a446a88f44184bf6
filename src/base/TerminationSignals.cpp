// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orva {

namespace {

// The same three signals get the handler in InstallTerminationSignals() and their default back in
// RestoreDefaultTerminationSignals().
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int sig) {
    // write() may change errno, and the interrupted code may still be reading errno, so the
    // handler puts it back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a request to end; one more changes nothing.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int InstallTerminationSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        // O_NONBLOCK keeps the handler's write from blocking on a full pipe and the read from
        // blocking on an empty one. On failure both ends are set to -1 so later calls see no pipe.
        if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
    });
    if (gPipe[0] < 0) return -1;
    struct sigaction sa{};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets slow system calls interrupted by these signals restart instead of failing
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    return gPipe[0];
}

int TakeTerminationSignal() {
    if (gPipe[0] < 0) return 0;
    unsigned char byte = 0;
    // With the pipe non-blocking, an empty pipe makes read() fail with EAGAIN, which is returned
    // as 0.
    return ::read(gPipe[0], &byte, 1) == 1 ? byte : 0;
}

void RestoreDefaultTerminationSignals() {
    for (int sig : kSignals) ::signal(sig, SIG_DFL);
}

}  // namespace orva
