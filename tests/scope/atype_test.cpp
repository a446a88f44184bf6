// The FFT analysis window's logic: the firmware check, Start's refusals in their order, the
// capture handed to the thread, the thread's messages, the view and the step metrics.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "base/State.h"
#include "scope/ScopeAType.h"
#include "scope/ScopeView.h"
#include "support/TempHome.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

// The gain window's panel as far as the FFT window asks it.
struct PanelDouble : GainPanelCalls {
    bool open = true;
    bool panelOpen = true;
    bool taught = true;
    bool prRunning = false;
    bool IsOpen() override { return open; }
    bool ControlPanelOpen() override { return panelOpen; }
    bool BothPointsTaught() override { return taught; }
    void SetMonitorTimer(bool) override {}
    void Servo(bool) override {}
    void PressPrStart() override {}
    bool PrRunning() override { return prRunning; }
    int MinPrDelay() override { return 300; }
    int InterCommandPause() override { return 0; }
};

class ScopeAType : public ::testing::Test {
  protected:
    test::TempHome home;
    CScpAThread thread;
    MessageQueue queue;
    CScopeAType core;

    // Runs the thread's messages of one capture through the core until it is finished.
    void drain() {
        for (;;) {
            const auto m = queue.take(30s);
            ASSERT_TRUE(m.has_value());
            if (core.Handle(*m, thread).finished) return;
        }
    }
};

TEST(FftFirmware, OldDrivesAreRefusedUnlessFftSupportIsOn) {
    EXPECT_EQ(FftFirmwareRefusal(1009, false),
              "This version of Drive DON'T support FFT! Version:1009");
    EXPECT_EQ(FftFirmwareRefusal(1010, false), "");
    EXPECT_EQ(FftFirmwareRefusal(1009, true), "");
    EXPECT_EQ(FftFirmwareRefusal(0, false), "This version of Drive DON'T support FFT! Version:0");

    PanelDouble p;
    EXPECT_FALSE(FftActiveMode(nullptr));
    EXPECT_TRUE(FftActiveMode(&p));
    p.panelOpen = false;
    EXPECT_FALSE(FftActiveMode(&p));
}

TEST_F(ScopeAType, StartRefusesInTheOrderOfItsChecks) {
    PanelDouble panel;
    struct Row {
        const char* what;
        FftStartChoice c;
        bool prRunning;
        bool taught;
        std::string message;
    };
    FftStartChoice advancedNoEntry;
    advancedNoEntry.advanced = true;
    advancedNoEntry.used = {false, true};
    advancedNoEntry.entry = {0, -1};
    FftStartChoice advancedNone;
    advancedNone.advanced = true;
    FftStartChoice badLevel;
    badLevel.levelText = "12x";
    FftStartChoice active;
    active.active = true;
    const Row rows[] = {
        {"advanced channel without an entry", advancedNoEntry, true,  false,
         "Channel 2: Select one channel item!"                                                             },
        {"advanced without a channel",        advancedNone,    true,  false,
         "No item selected on both Channel !"                                                              },
        {"level not a number",                badLevel,        true,  false, "Trigger Level Error !\n\n12x"},
        {"PR cycle still running",            active,          true,  false,
         "Previous Start Cmd is not Finished !\nYou can stop it by clicking \"Stop\" button in "
         "Auto Gain Tuning in Servo ON condition "                                                         },
        {"active with one point taught",      active,          false, false, "Position Not Teached OK !"   },
    };
    for (const Row& r : rows) {
        panel.prRunning = r.prRunning;
        panel.taught = r.taught;
        const FftStartResult res = core.Start(r.c, thread, queue.target(), &panel);
        EXPECT_FALSE(res.started) << r.what;
        EXPECT_EQ(res.message, r.message) << r.what;
        EXPECT_EQ(thread.nOwner, 0) << r.what;  // the thread was not touched
    }
}

TEST_F(ScopeAType, StartHandsTheFloatCaptureToTheThreadAndFollowsItsMessages) {
    // Off-line: the thread cannot take the port, so the capture ends with its error.
    OnLine = false;
    FftStartChoice c;
    c.captureItem = 0;  // speed
    c.trigChoice = 2;
    c.levelText = "-120.7";
    c.longTerm = true;
    FftStartResult r = core.Start(c, thread, queue.target(), nullptr);
    ASSERT_TRUE(r.started) << r.message;
    EXPECT_EQ(r.levelText, "120");
    EXPECT_FALSE(r.longTermCleared);
    EXPECT_EQ(thread.nOwner, 521);
    EXPECT_EQ(thread.nMsgId, 33184);
    EXPECT_TRUE(thread.bFloatOut);
    EXPECT_TRUE(thread.bFFT);
    EXPECT_FALSE(thread.bTwoCh);
    EXPECT_FALSE(thread.bGainPanel);
    EXPECT_EQ(thread.nCatchFreq, 8);
    EXPECT_EQ(thread.nChUsed, 1);
    EXPECT_EQ(thread.nTrigType, 2);
    EXPECT_EQ(thread.nTrigLevel, 120);
    EXPECT_EQ(CatchPoints.load(), 1024);
    EXPECT_EQ(core.progressMax, 1024);
    EXPECT_EQ(core.CH[0].strName, "speed_d10   (rpm)");
    EXPECT_FALSE(core.CH[1].bUsed);
    EXPECT_TRUE(core.running);
    drain();
    EXPECT_FALSE(core.running);
    ASSERT_GE(core.messages.size(), 2u);
    EXPECT_EQ(core.messages.back(), "Scope Terminated!");
    EXPECT_NE(core.messages[core.messages.size() - 2].find("Error : "), std::string::npos);
    EXPECT_FALSE(core.hasResult);
    ASSERT_TRUE(thread.waitSuspended(30s));

    // Two advanced channels drop the long term; the current choice is not used.
    c.advanced = true;
    c.used = {true, true};
    c.entry = {7, 18};
    r = core.Start(c, thread, queue.target(), nullptr);
    ASSERT_TRUE(r.started) << r.message;
    EXPECT_TRUE(r.longTermCleared);
    EXPECT_EQ(CatchPoints.load(), 512);
    EXPECT_TRUE(thread.bTwoCh);
    EXPECT_EQ(thread.nChUsed, 2);
    EXPECT_EQ(core.CH[0].nIdx, 3);
    EXPECT_EQ(core.CH[1].nIdx, 63);
    drain();
    ASSERT_TRUE(thread.waitSuspended(30s));
    // Idle again: Start's stop request belongs to this window only.
    thread.nOwner = 518;
    EXPECT_EQ(core.StopOrRefuse(thread), "Another Scope is running!");
}

TEST_F(ScopeAType, CaptureMessagesAdvanceProgressAndRunTheAnalysis) {
    core.CH[0].bUsed = true;
    core.progressMax = 512;
    core.running = true;
    auto msg = [](int64_t w, int64_t l) { return WindowMessage{WM_SCOPE_FFT, w, l, {}}; };
    core.Handle(msg(14, 6), thread);
    core.Handle(msg(15, 1101), thread);
    EXPECT_EQ(core.progress, 2);
    FftUpdate u = core.Handle(msg(17, 511), thread);
    EXPECT_EQ(core.progress, 511);
    EXPECT_EQ(core.messages.back(), "Read 1 channel Block 512 / 512  OK !");
    // 512 samples of a step from 0 to 100; the rest of the 1024 stays zero.
    for (int i = 0; i < 1024; ++i) thread.pfData[0][size_t(i)] = i >= 100 && i < 512 ? 100.0f : 0;
    u = core.Handle(msg(16, 0), thread);
    EXPECT_TRUE(u.analysed);
    EXPECT_EQ(core.progress, 512);
    core.Handle(msg(15, 1108), thread);
    EXPECT_EQ(core.progress, 512);  // never beyond the maximum
    EXPECT_TRUE(core.Handle(msg(14, 9), thread).finished);
    EXPECT_FALSE(core.running);

    // Time view: all 512 points, top the largest value, bottom the first one.
    EXPECT_EQ(core.view.first, 0);
    EXPECT_EQ(core.view.last, 511);
    EXPECT_EQ(core.view.top, 100);
    EXPECT_EQ(core.view.bottom, 0);
    EXPECT_EQ(core.Shown(1), nullptr);
    EXPECT_DOUBLE_EQ(core.XUnit(), 0.5328005328005329);
    // Frequency view: bin width 1.8328857421875 Hz; bin 0 is the sum (100 x 412).
    core.SetDomain(FftDomain::Frequency);
    EXPECT_DOUBLE_EQ(core.XUnit(), 1.8328857421875);
    EXPECT_NEAR(core.Shown(0)[0], 41200, 1);
    EXPECT_FALSE(core.Metrics(0).has_value());  // no step metrics of a spectrum

    // Drag zoom: 2 pixels only erase the band; a rectangle zooms; show all restores.
    core.SetDomain(FftDomain::Time);
    EXPECT_FALSE(core.DragZoom(100, 100, 102, 98, 50, 630, 350));
    EXPECT_TRUE(core.DragZoom(50 + 630 / 4, 0, 50 + 630 / 2, 175, 50, 630, 350));
    EXPECT_EQ(core.view.first, 127);
    EXPECT_EQ(core.view.last, 255);
    EXPECT_DOUBLE_EQ(core.view.top, 100);
    EXPECT_DOUBLE_EQ(core.view.bottom, 50);
    core.ShowAll();
    EXPECT_EQ(core.view.last, 511);

    // Step metrics over the shown span: an ideal step rises within one sample.
    core.view.first = 90;
    core.view.last = 400;
    const auto m = core.Metrics(0, 110.0);
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(*m->riseTime, 0.8 * 0.5328005328005329, 1e-9);
    EXPECT_EQ(m->overshootPercent, 0);
    EXPECT_NEAR(*m->steadyStateError, 10, 1e-9);
    EXPECT_EQ(tools::StepMetricsText(m).substr(0, 12), "Rise 0.43 ms");
    core.view.first = 200;  // a flat span holds no step
    EXPECT_FALSE(core.Metrics(0).has_value());
    EXPECT_EQ(tools::StepMetricsText(core.Metrics(0)), "No step in the span");
}

TEST(ScopeViewMetrics, FirstOrderStepOverTheShownSpan) {
    // Type 2 at 0.5 ms a sample: a first-order step with tau = 10 ms from sample 20.
    CQueue_Short q;
    ASSERT_TRUE(q.SetSize(1000));
    for (int i = 0; i < 1000; ++i)
        q.Put(int16_t(i < 20 ? 0 : std::lround(1000 * (1 - std::exp(-(i - 20) * 0.5 / 10)))));
    ViewData d;
    d.scopeType = kScopeATrigger;
    d.capacity = 1000;
    d.sampleMs = 0.5;
    d.ref = &q;
    ScopeView v;
    v.w.nStart = 20;
    v.w.nEnd = 999;
    const auto m = ViewStepMetrics(q, 0.1, v, d);
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(*m->riseTime, 10 * std::log(9.0), 0.3);
    EXPECT_NEAR(m->final, 100, 0.1);  // in the channel's units
    v.w.nStart = 900;                 // flat: no step
    EXPECT_FALSE(ViewStepMetrics(q, 0.1, v, d).has_value());
}

}  // namespace
}  // namespace orva
