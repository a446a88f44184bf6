// The gain window's drive work against the in-process virtual drive: upload, download with
// its read-back check and refusals, and an ORVA-B drive's on-line auto-tuning.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "tools/GainTuning.h"
#include "tools/ToolFixture.h"

namespace orva::tools {
namespace {

using Outcome = CAutoTuning::Outcome;

// Tests gain upload, gain download and ORVA-B auto-tuning against a virtual drive that the fixture
// puts on its test line. Each test calls Put first, so the drive it builds is the one the tools
// under test reach, and a later Put swaps in another family. ExampleB fills the full gain array
// that the download tests send. Request fills the tuning request that start and
// WriteTuningSettings take. Tests read the drive's registers directly, so they can check both what
// went in and what was left untouched.
class GainTuningTest : public test::ToolFixture {
  protected:
    std::shared_ptr<vdrive::VirtualDrive> Put(const std::string& family,
                                              std::vector<uint16_t> ignoreWrites = {},
                                              bool tuningHangs = false) {
        // ignoreWrites lists registers whose writes the drive answers but does not store, so a
        // read-back check sees the old value. tuningHangs keeps a started tuning from ever
        // finishing by itself.
        vdrive::DriveOptions o;
        o.family = family;
        o.protocolIndex = 7;
        o.ignoreWrites = std::move(ignoreWrites);
        o.tuningHangs = tuningHangs;
        auto d = std::make_shared<vdrive::VirtualDrive>(o);
        line.put(d);
        return d;
    }
    // The ORVA-B example: BW 100, J 4, R 1 (P2-23 and P2-24 as the drive has them).
    static std::array<int, kGainSlots> ExampleB() {
        std::array<int, kGainSlots> v{};
        v[kSlotP2_00] = 157;
        v[kSlotP2_02] = 50;
        v[kSlotP2_04] = 628;
        v[kSlotP2_06] = 100;
        v[kSlotP2_23] = 1000;
        v[kSlotP2_24] = 0;
        v[kSlotP2_25] = 16;
        v[kSlotP2_26] = 100;
        v[kSlotP1_37] = 40;
        return v;
    }
    // A bwIndex below zero stands for "no bandwidth assigned". assignBandwidth is then false and
    // bwIndex is sent as 0. Turns and frequency are fixed at "1", inside the ranges that
    // CheckTuningSettings accepts.
    static TuningRequest Request(const char* time, int bwIndex = -1, int mode = 0) {
        TuningRequest r;
        r.turns = "1";
        r.freq = "1";
        r.time = time;
        r.assignBandwidth = bwIndex >= 0;
        r.bwIndex = bwIndex < 0 ? 0 : bwIndex;
        r.mode = mode;
        return r;
    }
};

TEST_F(GainTuningTest, UploadReadsTheGainRegisters) {
    auto d = Put("B");
    // P2-04 and P1-37 are changed from the drive's starting values so the upload can be seen to
    // read them. P2-23 is left alone and comes back as the drive's own 1000.
    d->setReg(reg::P2_04, 942);
    d->setReg(reg::P1_37, 25);
    std::string error;
    const auto up = UploadGains(error);
    ASSERT_TRUE(up) << error;
    EXPECT_EQ(up->machine, kGainOrvaB);
    EXPECT_EQ(up->values[kSlotP2_04], 942);
    EXPECT_EQ(up->values[kSlotP2_23], 1000);
    EXPECT_EQ(up->values[kSlotP1_37], 25);
    // 942 over 6.28 gives a bandwidth of 150.
    EXPECT_EQ(BandwidthOfP2_04(942), 150);

    // A KPA drive is a family the gain window does not handle, so the upload fails and fills error
    // instead of returning values.
    Put("KPA");
    EXPECT_FALSE(UploadGains(error));
    EXPECT_EQ(error, "Don't support this type of Drive!");
}

TEST_F(GainTuningTest, DownloadWritesInOrderAndChecksTheReadBack) {
    auto d = Put("B");
    int asked = 0;
    DownloadQuestions ask;
    // The comma expression counts the question and then agrees to it. The count must end at 1: the
    // download asks for confirmation once, not once per register.
    ask.confirm = [&] { return ++asked, true; };
    const DownloadReport r = DownloadGains(kGainOrvaB, ExampleB(), ask);
    ASSERT_EQ(r.outcome, DownloadOutcome::Done) << r.error;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d->reg(reg::P2_00), 157);
    EXPECT_EQ(d->reg(reg::P2_04), 628);
    EXPECT_EQ(d->reg(reg::P2_25), 16);
    EXPECT_EQ(d->reg(reg::P1_37), 40);
    // The report carries what was read back after writing, not only what was sent.
    EXPECT_EQ(r.values[kSlotP2_26], 100);
}

TEST_F(GainTuningTest, ReadBackThatDiffersNamesEachRegister) {
    // The drive answers the writes of P2-04 and P2-25 but keeps its values.
    auto d = Put("B", {reg::P2_04, reg::P2_25});
    // Empty questions: nothing needs answering for a drive already in manual mode.
    const DownloadReport r = DownloadGains(kGainOrvaB, ExampleB(), {});
    EXPECT_EQ(r.outcome, DownloadOutcome::Failed);
    // Each register that reads back wrong adds its own "Data Verify Error !" text, joined with no
    // separator. The download still reports Failed even though the other registers took their
    // values.
    EXPECT_EQ(r.error, "Download Abort !\n\nP2-04 Data Verify Error !P2-25 Data Verify Error !");
    EXPECT_TRUE(r.readBack);
    // 500 is the drive's starting P2-04, which survived the ignored write of 628.
    EXPECT_EQ(r.values[kSlotP2_04], 500);  // what the drive holds
    EXPECT_EQ(d->reg(reg::P2_00), 157);    // the others went in
}

TEST_F(GainTuningTest, AutoTuningModeIsSwitchedOnlyWithConsent) {
    auto d = Put("B");
    // A units digit of 1 in P2-32 marks an auto-tuning mode. The download must ask before it can
    // write.
    d->setReg(reg::P2_32, 21);
    int asked = 0;
    DownloadQuestions ask;
    ask.switchToManual = [&] { return ++asked, false; };
    DownloadReport r = DownloadGains(kGainOrvaB, ExampleB(), ask);
    EXPECT_EQ(r.error, "Download Abort !\n\nSet Manual to download values!");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d->reg(reg::P2_32), 21);
    // 35 is the drive's starting P2-00, so declining stops the download before any gain is
    // written.
    EXPECT_EQ(d->reg(reg::P2_00), 35);  // nothing written

    ask.switchToManual = [&] { return ++asked, true; };
    r = DownloadGains(kGainOrvaB, ExampleB(), ask);
    EXPECT_EQ(r.outcome, DownloadOutcome::Done) << r.error;
    EXPECT_EQ(asked, 2);
    // Consent turns 21 into 20: the units digit is cleared and the tens digit is kept.
    EXPECT_EQ(d->reg(reg::P2_32), 20);
    EXPECT_EQ(d->reg(reg::P2_00), 157);
}

TEST_F(GainTuningTest, RefusalsComeBeforeAnythingIsWritten) {
    struct Row {
        const char* family;
        int machine;
        int p2_04;
        const char* error;
    } rows[] = {
        {"A",   kGainOrvaB, 628,
         "The device is not the same! Can NOT download!\n\nThe current device :ORVA-B  AC Servo "
         "Drive\nThe connected device type:ORVA-A  AC Servo Drive"    },
        {"KPB", kGainOrvaB, 628,   "Don't support this type of Drive!"},
        // (J + 1) x 6.28 x BW for J 10, BW 500 would land as 34540 - 65536.
        {"A",   kGainOrvaA, 34540,
         "Download Abort !\n\nP2-04 = 34540 does not fit a drive register (-32768..32767); "
         "nothing was written."                                       },
    };
    // Each row must fail without the confirm question being asked and with P2-00 unchanged. The
    // device check, the family check and the range check all run before the first write.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        auto d = Put(row.family);
        const uint16_t before = d->reg(reg::P2_00);
        std::array<int, kGainSlots> v = ExampleB();
        v[kSlotP2_04] = row.p2_04;
        bool asked = false;
        DownloadQuestions ask;
        ask.confirm = [&] { return asked = true; };
        const DownloadReport r = DownloadGains(row.machine, v, ask);
        EXPECT_EQ(r.outcome, DownloadOutcome::Failed);
        EXPECT_EQ(r.error, row.error);
        EXPECT_FALSE(asked);
        EXPECT_EQ(d->reg(reg::P2_00), before);
    }
}

TEST_F(GainTuningTest, TuningSettingsAreChecked) {
    const std::string head = "Parameter setting Error, Please check the range of Values !\n\n";
    struct Row {
        const char *n, *f, *t, *error;
    } rows[] = {
        {"0", "1",    "1",  "Motor Rotation Number : 1~3"    },
        {"x", "1",    "1",  "Motor Rotation Number : 1~3"    },
        {"1", "10.1", "1",  "Motor Rotation Frequency : 1~10"},
        {"1", "0.05", "1",  "Motor Rotation Frequency : 1~10"},
        {"1", "1",    "61", "Motor Rotation Time : 1~60"     },
        {"1", "1",    "",   "Motor Rotation Time : 1~60"     },
    };
    // Each row has one bad field. The caught EntryError text must be the shared heading plus the
    // message for that field. Reaching ADD_FAILURE means the bad value was accepted.
    for (const Row& r : rows) {
        try {
            CheckTuningSettings(r.n, r.f, r.t);
            ADD_FAILURE() << r.n << " " << r.f << " " << r.t;
        } catch (const EntryError& e) {
            EXPECT_EQ(e.what(), head + r.error);
        }
    }
    // The frequency is kept in tenths: 2.55 comes out as 25, not 26. The bounds 3 and 60 are
    // accepted as inclusive.
    const TuningSettings s = CheckTuningSettings("3", "2.55", "60");
    EXPECT_EQ(s.turns, 3);
    EXPECT_EQ(s.freqX10, 25);
    EXPECT_EQ(s.timeS, 60);
}

TEST_F(GainTuningTest, StartSetsTheCountersAndStopClearsTheRun) {
    // A hanging tuning keeps P2-47 in its running state until stop, so both states can be read.
    auto d = Put("B", {}, /*tuningHangs=*/true);
    struct Row {
        const char* time;
        int bwIndex;
        int timeOut, timeLeft, progressMax;
        uint16_t running, stopped;
    } rows[] = {
        {"1", -1, 1500, 2000, 8,  1,  0 },
        {"2", 10, 3000, 2000, 8,  11, 10},
        {"3", -1, 4500, 4000, 16, 1,  0 },
    };
    // timeOut is 1500 ms per second of tuning time. timeLeft and progressMax move in steps: 2000
    // and 8 for times 1 and 2, 4000 and 16 for time 3. While running, P2-47 is its stopped value
    // plus 1, and the stopped value is 10 when bandwidth index 10 was assigned.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        CAutoTuning t;
        std::string error;
        ASSERT_TRUE(t.start(Request(row.time, row.bwIndex, 1), {}, error)) << error;
        EXPECT_EQ(t.timeOutMs(), row.timeOut);
        EXPECT_EQ(t.timeLeftMs(), row.timeLeft);
        EXPECT_EQ(t.progressMax(), row.progressMax);
        EXPECT_EQ(d->reg(reg::P2_47), row.running);
        t.stop();
        EXPECT_FALSE(t.running());
        EXPECT_EQ(d->reg(reg::P2_47), row.stopped);
    }
    // Mode 1 from Request ends up in P2-32's units digit. P2-31 still holds 10 from the second
    // row, because the third row assigns no bandwidth and so leaves it alone.
    EXPECT_EQ(d->reg(reg::P2_32) % 10, 1);
    EXPECT_EQ(d->reg(reg::P2_31), 10);
}

TEST_F(GainTuningTest, StartIsRefusedWhileAPreviousTuningRuns) {
    auto d = Put("B");
    // P2-47 at 1 looks like a tuning still running. start asks the passed question, and a yes
    // reports the error without writing anything.
    d->setReg(reg::P2_47, 1);
    CAutoTuning t;
    std::string error;
    bool asked = false;
    EXPECT_FALSE(t.start(Request("1"), [&] { return asked = true; }, error));
    EXPECT_TRUE(asked);
    EXPECT_EQ(error, "Error : Previous Tuning not Finished !");
    // P2-44 + 2 holds the tuning time. It still has the drive's starting 5, not the requested 1.
    EXPECT_EQ(d->reg(reg::P2_44 + 2), 5);  // the settings were not written
    // A bandwidth index with mode 0 is refused with its own message.
    EXPECT_FALSE(t.start(Request("1", 3, 0), {}, error));
    EXPECT_EQ(error, "must select P232");
    // Declining the question fails start with an empty error, so the caller can tell a No apart
    // from a fault.
    EXPECT_FALSE(t.start(Request("1"), [] { return false; }, error));
    EXPECT_EQ(error, "");  // the user said No
}

TEST_F(GainTuningTest, TuningRunsToItsEnd) {
    auto d = Put("B");
    CAutoTuning t;
    std::string error;
    ASSERT_TRUE(t.start(Request("1", 10, 1), {}, error)) << error;
    Outcome o = Outcome::Running;
    // The drive tunes for a second of its own time; the program's time-out is 1.5 s of ticks.
    while (o == Outcome::Running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTuningTickMs));
        o = t.tick(error);
    }
    ASSERT_EQ(o, Outcome::Complete) << error;
    // Completion fills the progress bar, and P2-47 returns to 10 without stop being called.
    EXPECT_EQ(t.progress(), t.progressMax());
    EXPECT_EQ(d->reg(reg::P2_47), 10);
    // 100 Hz from P2-31 on the model's inertia ratio 1.0.
    EXPECT_EQ(d->reg(reg::P2_00), 157);
    EXPECT_EQ(d->reg(reg::P2_04), 628);
    EXPECT_EQ(d->reg(reg::P2_25), 16);
    EXPECT_EQ(d->reg(reg::P1_37), 10);
}

TEST_F(GainTuningTest, TuningThatNeverEndsTimesOut) {
    auto d = Put("B", {}, /*tuningHangs=*/true);
    CAutoTuning t;
    std::string error;
    ASSERT_TRUE(t.start(Request("1"), {}, error)) << error;
    int ticks = 0;
    Outcome o = Outcome::Running;
    // With no sleep, the drive never finishes. Ticks alone count toward the time-out, and the 20
    // cap keeps a broken count from looping forever.
    while (o == Outcome::Running && ticks < 20) {
        o = t.tick(error);
        ++ticks;
    }
    EXPECT_EQ(o, Outcome::TimeOut);
    EXPECT_EQ(ticks, 7);  // 1500 ms of 250 ms ticks, then the check
    EXPECT_EQ(d->reg(reg::P2_47), 0);
    // After a time-out the run is over: P2-47 is cleared to 0, and a further tick reports Idle
    // instead of repeating the time-out.
    EXPECT_EQ(t.tick(error), Outcome::Idle);
}

// A run that does not end by itself puts the tuning start back however it ends: stopped, the
// program ending (the owner ends it), or the line lost and back.
TEST_F(GainTuningTest, TheTuningStartIsPutBackOnEveryEnding) {
    enum class End { Stop, EndAll, LineLost };
    for (End end : {End::Stop, End::EndAll, End::LineLost}) {
        SCOPED_TRACE(static_cast<int>(end));
        // A fresh drive for each ending, so P2-47 starts from the same state each time.
        auto d = Put("B", {}, /*tuningHangs=*/true);
        {
            CAutoTuning t;
            std::string error;
            ASSERT_TRUE(t.start(Request("1", 10, 1), {}, error)) << error;
            EXPECT_EQ(d->reg(reg::P2_47), 11);
            EXPECT_TRUE(TheDriveOwner().Running(DriveActivity::Tuning));
            switch (end) {
                case End::Stop:
                    t.stop();
                    break;
                case End::EndAll:
                    // EndAll returns what it could not end. Empty means the tuning start was put
                    // back.
                    EXPECT_TRUE(TheDriveOwner().EndAll().empty());
                    break;
                case End::LineLost:
                    // A silent line makes the stop fail and leaves one entry pending with the
                    // drive owner. RetryPending, run once the line answers again, must clear it.
                    line.silent = true;
                    t.stop();
                    EXPECT_EQ(TheDriveOwner().Pending().size(), 1u);
                    line.silent = false;
                    EXPECT_TRUE(TheDriveOwner().RetryPending().empty());
                    break;
            }
        }
        // Checked after t is destroyed: the destructor must not leave the tuning registered or
        // P2-47 at 11.
        EXPECT_FALSE(TheDriveOwner().Running(DriveActivity::Tuning));
        EXPECT_EQ(d->reg(reg::P2_47), 10);
    }
}

TEST_F(GainTuningTest, PageReadAndWriteNow) {
    auto d = Put("B");
    d->setReg(reg::P2_47, 10);
    // P2-32 at 2 gives mode 2. P2-47 at 10 marks a bandwidth as assigned. bwIndex 6 and timeS 5
    // come from the drive's own registers.
    d->setReg(reg::P2_32, 2);
    std::string error;
    auto page = ReadTuningPage(error);
    ASSERT_TRUE(page) << error;
    EXPECT_TRUE(page->bandwidthAssigned());
    EXPECT_EQ(page->mode(), 2);
    EXPECT_EQ(page->bwIndex, 6);
    EXPECT_EQ(page->timeS, 5);

    TuningRequest r = Request("7", 4, 1);
    r.turns = "2";
    r.freq = "2.5";
    ASSERT_TRUE(WriteTuningSettings(r, error)) << error;
    // P2-44 and the next two registers take turns, frequency in tenths (2.5 gives 25) and time.
    // P2-31 takes the bandwidth index and P2-32 the mode. Writing settings alone does not start a
    // run, so P2-47 stays 10.
    EXPECT_EQ(d->reg(reg::P2_44), 2);
    EXPECT_EQ(d->reg(reg::P2_44 + 1), 25);
    EXPECT_EQ(d->reg(reg::P2_44 + 2), 7);
    EXPECT_EQ(d->reg(reg::P2_31), 4);
    EXPECT_EQ(d->reg(reg::P2_32), 1);
    EXPECT_EQ(d->reg(reg::P2_47), 10);

    Put("A");
    EXPECT_FALSE(ReadTuningPage(error));
    EXPECT_EQ(error, "Not ORVA-B Drive, Can't Read !");
}

}  // namespace
}  // namespace orva::tools
