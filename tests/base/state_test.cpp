/*
 * Tests the shared program state: ResetProgramState restoring start values, how DEV_INF packs its
 * fields into codes, ErrMsg holding whole texts under concurrent writers, the suspend and resume
 * cycle of SuspendableThread, and MessageQueue delivery until its target is revoked. The globals
 * are shared by every test in the process, so tests either set values themselves or call
 * ResetProgramState first.
 */
#include "base/State.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/MessageTarget.h"
#include "base/SuspendableThread.h"

namespace orva {
namespace {

TEST(State, ResetRestoresStartValues) {
    ComStat = 9;
    OnLine = true;
    ScopeState = 1;
    CurDevInf = DEV_INF{3, 2, 0, 2010};
    CommErrCode = ".0007";
    WindowOpen.scope = true;
    Maint.burnFunctions = true;
    ResetProgramState();
    EXPECT_EQ(ComStat, 1);
    EXPECT_FALSE(OnLine);
    EXPECT_EQ(ScopeState, 0);
    EXPECT_EQ(CurDevInf.get(), DEV_INF{});
    EXPECT_EQ(CommErrCode.get(), ".0000");
    EXPECT_FALSE(WindowOpen.scope);
    EXPECT_FALSE(Maint.burnFunctions);
}

TEST(State, IdentityAndSeriesCodes) {
    const DEV_INF b{3, 2, 0, 0};
    // The first field lands above bit 16 and the second in the low bits: {3, 2} gives 0x30002,
    // while the series code keeps only the second field moved up 16 bits.
    EXPECT_EQ(b.identityCode(), 0x30002);
    EXPECT_EQ(b.seriesCode(), 0x20000);
    const DEV_INF kp{3, 0x800, 1, 0};
    // The third field does not enter the identity: {3, 0x800, 1} still gives 0x30800.
    EXPECT_EQ(kp.identityCode(), 0x30800);
    const DEV_INF neg{-1, -1, -1, 0};
    EXPECT_EQ(static_cast<uint32_t>(neg.identityCode()), 0xFFFFFFFFu);
}

TEST(State, ErrorTextsSurviveWritersOnSeveralThreads) {
    ResetProgramState();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread writes its own letter in its own length, so any mixing of two writers
            // would show in the final text.
            const std::string mine(50 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < 2000; ++i) {
                ErrMsg = mine;
                ErrMsg += "!";
                const std::string seen = ErrMsg.get();
                EXPECT_FALSE(seen.empty());
            }
        });
    for (auto& th : threads) th.join();
    const std::string last = ErrMsg.get();
    ASSERT_FALSE(last.empty());
    // Whole texts only: one writer's letters, maybe followed by '!'s.
    EXPECT_EQ(last.find_first_not_of(last.front()), last.find('!'));
    SetErrorReport("#CErr211 ", ".0007", "Comm port no response !");
    // The first two parts are joined without a separator and the message follows after a newline.
    EXPECT_EQ(ErrMsg.get(), "#CErr211 .0007\nComm port no response !");
}

// Each pass of run() counts once and then suspends; suspendSelf returning true loops for the next
// resume. The destructor ends the thread before runs is destroyed.
class CountingThread : public SuspendableThread {
  public:
    ~CountingThread() override { terminateAndWait(); }
    std::atomic<int> runs{0};

  protected:
    void run() override {
        do {
            ++runs;
        } while (suspendSelf());
    }
};

TEST(SuspendableThread, StartsSuspendedRunsOnResumeAndSuspendsItself) {
    CountingThread th;
    EXPECT_TRUE(th.isSuspended());
    EXPECT_EQ(th.runs, 0);
    // Each resume must give exactly one more run before the thread suspends itself again.
    th.resume();
    ASSERT_TRUE(th.waitSuspended(std::chrono::seconds(10)));
    EXPECT_EQ(th.runs, 1);
    th.resume();
    ASSERT_TRUE(th.waitSuspended(std::chrono::seconds(10)));
    EXPECT_EQ(th.runs, 2);
}

TEST(SuspendableThread, NeverStartedOrSuspendedThreadsEndCleanly) {
    {
        // Destroying a thread that was never resumed must return rather than hang.
        CountingThread never;
    }
    CountingThread th;
    th.resume();
    ASSERT_TRUE(th.waitSuspended(std::chrono::seconds(10)));
}

TEST(MessageTarget, DeliversUntilRevoked) {
    MessageQueue q;
    // lParam packs three numbers into bytes: 2<<16 + 3<<8 + 7 = 0x20307.
    q.target()->post(WM_AUTO_DETECT, 1001, (2 << 16) + (3 << 8) + 7);
    const auto m = q.take(std::chrono::seconds(1));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 33182u);
    EXPECT_EQ(m->wParam, 1001);
    EXPECT_EQ(m->lParam, 0x20307);
    MessageTargetPtr kept = q.target();
    // Revoking through a kept pointer stops delivery, so the post below is dropped and take times
    // out empty.
    kept->revoke();
    kept->post(WM_AUTO_DETECT, 1000, 0);
    EXPECT_FALSE(q.take(std::chrono::milliseconds(10)));
}

}  // namespace
}  // namespace orva
