// The signal side of a clean end: the handler only queues the signal's number; once the
// program is ending, the default action is back so that a second signal ends it at once.
#include <gtest/gtest.h>
#include <signal.h>

#include "base/TerminationSignals.h"

namespace orva {
namespace {

void (*Disposition(int sig))(int) {
    struct sigaction sa{};
    ::sigaction(sig, nullptr, &sa);
    return sa.sa_handler;
}

TEST(TerminationSignals, QueuedInOrderThenDefaultAgain) {
    const int fd = InstallTerminationSignals();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(InstallTerminationSignals(), fd);  // one pipe, handlers armed again
    EXPECT_EQ(TakeTerminationSignal(), 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_NE(Disposition(sig), SIG_DFL);
        ASSERT_EQ(::raise(sig), 0);  // the process lives on
    }
    EXPECT_EQ(TakeTerminationSignal(), SIGTERM);
    EXPECT_EQ(TakeTerminationSignal(), SIGINT);
    EXPECT_EQ(TakeTerminationSignal(), SIGHUP);
    EXPECT_EQ(TakeTerminationSignal(), 0);

    RestoreDefaultTerminationSignals();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) EXPECT_EQ(Disposition(sig), SIG_DFL);
    EXPECT_EXIT(::raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace orva
