/*
 * Tests the port arbiter, which lets one thread at a time use the communication port. It covers
 * immediate refusals while the scope runs or off line, the timed wait and its report naming holder
 * and caller, nested acquisition by the owner, forced release, abandonment by a thread that ends
 * while holding the port, and the reopen hook run on acquisition. The fixture installs a reopen
 * hook that counts its calls and returns reopenSucceeds, and TearDown force-releases so a failed
 * test cannot leave the port held for the next. Holder keeps the port on a second thread, so the
 * main thread can see how the arbiter treats a caller that waits or is refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/State.h"
#include "link/PortArbiter.h"
#include "support/TempHome.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

class Arbiter : public ::testing::Test {
  protected:
    void SetUp() override {
        // The message texts for refusals are looked up in this home;
        // RefusalTextsComeFromTheMessageFile writes its own file there.
        ASSERT_TRUE(home.open());
        OnLine = true;
        SetPortReopenHook([this] {
            ++reopens;
            return reopenSucceeds.load();
        });
    }
    void TearDown() override {
        // Frees the port even when a test failed while holding it; the hook is reset only after
        // that.
        ForceReleasePort();
        SetPortReopenHook(nullptr);
    }

    test::TempHome home;
    std::atomic<int> reopens{0};
    std::atomic<bool> reopenSucceeds{true};
};

// Holds the port on its own thread until told to let go.
class Holder {
  public:
    // The constructor returns only once the thread has made all its acquisitions, so the port is
    // already held when a test continues. times gives nested acquisitions, each released once
    // after finish().
    explicit Holder(int userId, int times = 1, bool release = true)
        : t_([this, userId, times, release] {
              // ok stays true only if every acquisition succeeds; the && keeps an earlier failure.
              bool ok = true;
              for (int i = 0; i < times; ++i) ok = AcquirePort(userId) && ok;
              acquired_.set_value(ok);
              letGo_.get_future().wait();
              if (release)
                  for (int i = 0; i < times; ++i) ReleasePort();
          }) {
        // Blocks until the thread reports, so ok() is fixed for the whole life of the Holder.
        ok_ = acquired_.get_future().get();
    }
    ~Holder() { finish(); }
    bool ok() const { return ok_; }
    void finish() {
        // Safe to call twice: after the join, joinable() is false, so the destructor does not set
        // letGo_ a second time.
        if (!t_.joinable()) return;
        letGo_.set_value();
        t_.join();
    }

  private:
    std::promise<bool> acquired_;
    std::promise<void> letGo_;
    bool ok_ = false;
    // Declared last so that both promises exist before the thread starts using them.
    std::thread t_;
};

TEST_F(Arbiter, RefusedAtOnceWhileTheScopeRunsOrOffLine) {
    // Another thread holds the port: a refusal that waited would time out with another text.
    Holder para(kPortUserParaThd);
    ASSERT_TRUE(para.ok());
    const int reopensBefore = reopens;

    ScopeState = 1;
    EXPECT_FALSE(AcquirePort(kPortUserMainForm));
    EXPECT_EQ(ErrMsg.get(), "Scope is Running!\nCan't get com port control!");

    ScopeState = 0;
    OnLine = false;
    EXPECT_FALSE(AcquirePort(kPortUserMainForm));
    EXPECT_EQ(ErrMsg.get(), "It's Off-Line now! Please Set it On-Line!");

    // An immediate refusal never calls the reopen hook.
    EXPECT_EQ(reopens, reopensBefore);
    // The holder keeps the port through both refusals.
    EXPECT_EQ(PortUser, kPortUserParaThd);
    EXPECT_FALSE(PortOwnedByThisThread());
}

TEST_F(Arbiter, RefusalTextsComeFromTheMessageFile) {
    // Entries 1.1, 104.1 and 105.1 are the language-1 texts for the scope, port-control and
    // off-line messages. The scope refusal joins two of them with a newline.
    home.write("SysMessage.ini",
               "[Global value]\n1.1=示波器執行中\n104.1=無法取得通訊埠\n105.1=離線中\n");
    ASSERT_TRUE(home.open());
    nLangSW = 1;
    ScopeState = 1;
    EXPECT_FALSE(AcquirePort(kPortUserPara));
    EXPECT_EQ(ErrMsg.get(), "示波器執行中\n無法取得通訊埠");
    ScopeState = 0;
    OnLine = false;
    EXPECT_FALSE(AcquirePort(kPortUserPara));
    EXPECT_EQ(ErrMsg.get(), "離線中");
}

TEST_F(Arbiter, WaitTimesOutAfterFiveSecondsNamingTheHolder) {
    Holder para(kPortUserParaThd);
    ASSERT_TRUE(para.ok());
    EXPECT_FALSE(AcquirePort(kPortUserPara));
    // The report names the holder (1044, ParaTHd in the table below) and the caller (1026, Para).
    EXPECT_EQ(ErrMsg.get(),
              "Can't get com port control!\n\nUsed By:1044, Caller:1026\n"
              "GetLastError()=110:Connection timed out\ndwWaitComRslt=258:");
    EXPECT_EQ(dwWaitComRslt, kWaitTimeout);
    EXPECT_EQ(PortUser, kPortUserParaThd);

    // With the holder gone, the same call succeeds and records kWaitObject0.
    para.finish();
    EXPECT_TRUE(AcquirePort(kPortUserPara));
    EXPECT_EQ(dwWaitComRslt, kWaitObject0);
    EXPECT_EQ(PortUserName(), "Para");
    ReleasePort();
}

TEST_F(Arbiter, ReleaseLeavesNoUserAndNamesFollowTheTable) {
    ASSERT_TRUE(AcquirePort(kPortUserParaThd));
    EXPECT_EQ(PortUser, 1044);
    EXPECT_EQ(PortUserName(), "ParaTHd");
    ReleasePort();
    EXPECT_EQ(PortUser, 0);
    // A release marks the wait result as released, which is distinct from a timeout or an
    // abandoned port.
    EXPECT_EQ(dwWaitComRslt, kWaitReleased);
    EXPECT_EQ(PortUserName(), "NoUsed");

    // Numbers without a name, including 515 between named ones and anything out of range, all give
    // "Unknown".
    const std::pair<int, const char*> names[] = {
        {0,    "NoUsed"        },
        {256,  "Empty"         },
        {257,  "MainForm"      },
        {258,  "SettingForm"   },
        {305,  "Unknown"       },
        {513,  "Scope"         },
        {514,  "Gain"          },
        {515,  "Unknown"       },
        {516,  "Monitor"       },
        {517,  "Analog"        },
        {518,  "ScopeALL"      },
        {519,  "ScopeA"        },
        {520,  "ScopeA_Conti"  },
        {521,  "ScopeAType"    },
        {522,  "Gain_Jog"      },
        {769,  "SysInf"        },
        {770,  "Alarm Form"    },
        {1025, "ParaWizard"    },
        {1026, "Para"          },
        {1042, "BgThd"         },
        {1043, "MonThd"        },
        {1044, "ParaTHd"       },
        {1045, "TScpATypeTread"},
        {1,    "Unknown"       },
        {-1,   "Unknown"       },
        {1046, "Unknown"       },
    };
    for (const auto& [id, name] : names) EXPECT_EQ(PortUserName(id), name) << id;
}

TEST_F(Arbiter, OwnerMayAcquireAgainAndMustReleaseAsOften) {
    ASSERT_TRUE(AcquirePort(kPortUserMainForm));
    // The owner's second acquisition does not wait, and it replaces the recorded user.
    ASSERT_TRUE(AcquirePort(kPortUserSettingForm));  // nested: no wait
    EXPECT_EQ(PortUser, kPortUserSettingForm);

    auto other = std::async(std::launch::async, [] {
        const bool ok = AcquirePort(kPortUserParaThd);
        if (ok) ReleasePort();
        return ok;
    });
    // After one of two releases the port is still held, so the other thread must still be waiting
    // 200 ms later.
    ReleasePort();
    // Still held once; each release clears the user shown on the debug panel.
    EXPECT_TRUE(PortOwnedByThisThread());
    EXPECT_EQ(PortUser, 0);
    EXPECT_EQ(other.wait_for(200ms), std::future_status::timeout);
    ReleasePort();
    EXPECT_FALSE(PortOwnedByThisThread());
    // get() waits for the other thread, which gets the port only after the second release.
    EXPECT_TRUE(other.get()) << ErrMsg.get();
}

TEST_F(Arbiter, EveryAcquisitionReopensExceptMonitorThreadAndDio) {
    // The reopen hook runs on each acquisition except those by the monitor thread and DIO users.
    const struct {
        int user;
        int reopens;
    } cases[] = {
        {kPortUserParaThd,       1},
        {kPortUserMonThd,        0},
        {kPortUserDio,           0},
        {kPortUserScopeThread,   1},
        {kPortUserIdentifyMode2, 1},
        {kPortUserMainForm,      1}
    };
    for (const auto& c : cases) {
        reopens = 0;
        ASSERT_TRUE(AcquirePort(c.user));
        EXPECT_EQ(reopens, c.reopens) << c.user;
        ReleasePort();
    }
    // A nested acquisition reopens too.
    reopens = 0;
    ASSERT_TRUE(AcquirePort(kPortUserMainForm));
    ASSERT_TRUE(AcquirePort(kPortUserSettingForm));
    // Each nested acquisition calls the hook as well, so two acquisitions give two reopens.
    EXPECT_EQ(reopens, 2);
    ReleasePort();
    ReleasePort();
}

TEST_F(Arbiter, FailedReopenRefusesWithTheLinkReportAndLeavesThePortFree) {
    // The hook fails after setting its own error text, which AcquirePort must pass on unchanged.
    SetPortReopenHook([] {
        ErrMsg = "#CErr100 .0000\nCom port open Failed !";
        return false;
    });
    ASSERT_TRUE(AcquirePort(kPortUserMonThd));  // no reopen, so it succeeds
    ReleasePort();

    EXPECT_FALSE(AcquirePort(kPortUserParaThd));
    EXPECT_EQ(ErrMsg.get(), "#CErr100 .0000\nCom port open Failed !");
    // A failed reopen leaves no user recorded and no owner, so the port stays free.
    EXPECT_EQ(PortUser, 0);
    EXPECT_FALSE(PortOwnedByThisThread());
    // Another thread gets the port at once instead of waiting on a refused caller.
    auto other = std::async(std::launch::async, [] {
        const bool ok = AcquirePort(kPortUserMonThd);
        if (ok) ReleasePort();
        return ok;
    });
    EXPECT_TRUE(other.get());
}

TEST_F(Arbiter, ReleaseByAThreadThatDoesNotOwnThePortChangesNothing) {
    Holder para(kPortUserParaThd);
    ASSERT_TRUE(para.ok());
    // A release from a thread that does not own the port must leave both the user and the wait
    // result as they were.
    const uint32_t wait = dwWaitComRslt;
    ReleasePort();
    EXPECT_EQ(PortUser, kPortUserParaThd);
    EXPECT_EQ(dwWaitComRslt, wait);
}

TEST_F(Arbiter, ForcedReleaseFreesThePortWhoeverHoldsIt) {
    // The holder acquires twice and later releases twice from its own thread.
    Holder para(kPortUserParaThd, 2, /*release=*/true);
    ASSERT_TRUE(para.ok());
    ForceReleasePort();
    EXPECT_EQ(PortUser, 0);
    EXPECT_EQ(dwWaitComRslt, kWaitReleased);

    ASSERT_TRUE(AcquirePort(kPortUserMainForm)) << ErrMsg.get();
    // The old holder's own releases no longer touch the port.
    para.finish();
    EXPECT_TRUE(PortOwnedByThisThread());
    EXPECT_EQ(PortUser, kPortUserMainForm);
    ReleasePort();
}

TEST_F(Arbiter, ThreadEndingWhileHoldingThePortAbandonsIt) {
    // The thread exits without releasing, so the port it held is abandoned.
    std::thread([] { ASSERT_TRUE(AcquirePort(kPortUserBgThd)); }).join();
    EXPECT_FALSE(AcquirePort(kPortUserMainForm));
    EXPECT_EQ(dwWaitComRslt, kWaitAbandoned);
    EXPECT_EQ(ErrMsg.get(),
              "Can't get com port control!\n\nUsed By:1042, Caller:257\n"
              "GetLastError()=130:Owner died\ndwWaitComRslt=128:");
    // The refused caller owns nothing; the next attempt gets the port.
    EXPECT_FALSE(PortOwnedByThisThread());
    EXPECT_TRUE(AcquirePort(kPortUserMainForm));
    ReleasePort();
}

TEST_F(Arbiter, OneOwnerAtATimeAcrossThreads) {
    std::atomic<int> inside{0};
    std::atomic<int> worst{0};
    std::atomic<int> refused{0};
    // Only the arbiter keeps the four threads from racing on this counter.
    int shared = 0;  // plain int: guarded by the port alone
    std::vector<std::thread> threads;
    const int users[] = {kPortUserParaThd, kPortUserMonThd, kPortUserScopeThread,
                         kPortUserMainForm};
    for (int user : users) {
        threads.emplace_back([&, user] {
            for (int i = 0; i < 200; ++i) {
                if (!AcquirePort(user)) {
                    ++refused;
                    continue;
                }
                // inside counts threads currently holding the port; a value above 1 at any moment
                // means two holders at once.
                const int now = ++inside;
                int w = worst;
                // compare_exchange_weak reloads w when it fails, so the loop ends once worst is at
                // least now.
                while (now > w && !worst.compare_exchange_weak(w, now)) {
                }
                ++shared;
                EXPECT_EQ(PortUser, user);
                --inside;
                ReleasePort();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(worst, 1);
    EXPECT_EQ(refused, 0);
    // Four threads with 200 acquisitions each make 800 increments, all of them counted only if
    // none was refused and no two threads overlapped.
    EXPECT_EQ(shared, 800);
}

}  // namespace
}  // namespace orva
