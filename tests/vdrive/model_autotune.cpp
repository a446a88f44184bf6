// ORVA-B on-line auto-tuning of the virtual drive: the gains it finds for a load, and a run that
// lasts P2-46 seconds of the drive's own time.
#include <gtest/gtest.h>

#include "base/DriveCodes.h"
#include "vdrive/AutoTune.h"
#include "vdrive/ModelWire.h"

namespace orva::vdrive {
namespace {

using namespace std::chrono_literals;
using namespace test;

TEST(VdriveAutoTune, GainsFollowTheLoad) {
    struct Row {
        double j;
        std::optional<int> p2_31;
        int mode;
        TunedGains g;  // P2-00, 02, 04, 06, 25, 26, P1-37
    } rows[] = {
        {0,  {}, 1, {392, 50, 1570, 250, 6, 250, 0} }, // 300 Hz is above the highest, 250
        {1,  {}, 1, {235, 50, 942, 150, 11, 150, 10}},
        {4,  {}, 1, {94, 50, 376, 60, 27, 60, 40}   },
        {29, {}, 1, {15, 50, 62, 10, 166, 10, 290}  }, // 10 Hz at least
        {4,  10, 2, {157, 50, 628, 200, 16, 200, 40}}, // P2-31 = 100 Hz, twice as stiff
        {4,  15, 2, {392, 50, 1570, 500, 6, 500, 40}},
        {4,  15, 3, {392, 50, 1570, 250, 6, 250, 40}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.j);
        EXPECT_EQ(TuneFor(r.j, r.p2_31, r.mode), r.g);
    }
}

TEST(VdriveAutoTune, RunsForItsTimeThenWritesTheGains) {
    VirtualDrive d(Options("B"));
    Master m(d, false);
    const auto read = [&](uint16_t a, std::chrono::milliseconds after) {
        const Bytes r = m.rawAt(m.frame(ReadPdu(1, a, 1)), after);
        auto p = DecodeReply(r, false);
        return p && p->size() == 5 ? (*p)[3] << 8 | (*p)[4] : -1;
    };
    EXPECT_EQ(m.write(1, 0x022F, 1), 8);  // no tuning without the enable code
    ASSERT_EQ(m.write(1, 0x022E, 2), 0);  // P2-46: 2 s
    ASSERT_EQ(m.write(1, 0x0208, DriveCode(drivecode::kTuningEnable)), 0);
    ASSERT_EQ(m.write(1, 0x022F, 1), 0);
    EXPECT_EQ(m.write(1, 0x022F, 1), 8);  // the code is good for one start
    EXPECT_EQ(read(0x022F, 1000ms), 1);
    EXPECT_EQ(read(0x0200, 0ms), 35);
    EXPECT_EQ(read(0x022F, 1000ms), 0);
    EXPECT_EQ(read(0x0200, 0ms), 235);  // inertia ratio 1.0: 150 Hz
    EXPECT_EQ(read(0x0125, 0ms), 10);

    // A run stopped by P2-47 = 0 writes nothing.
    d.setReg(0x0200, 35);
    ASSERT_EQ(m.write(1, 0x0208, DriveCode(drivecode::kTuningEnable)), 0);
    ASSERT_EQ(m.write(1, 0x022F, 11), 0);
    ASSERT_EQ(m.write(1, 0x022F, 10), 0);
    EXPECT_EQ(read(0x022F, 3000ms), 10);
    EXPECT_EQ(read(0x0200, 0ms), 35);
}

TEST(VdriveAutoTune, FaultOptions) {
    DriveOptions o = Options("B");
    o.ignoreWrites = {0x0204};
    o.tuningHangs = true;
    VirtualDrive d(o);
    Master m(d, false);
    EXPECT_EQ(m.write(1, 0x0204, 628), 0);  // answered ...
    EXPECT_EQ(m.read(1, 0x0204), 500);      // ... but not stored
    ASSERT_EQ(m.write(1, 0x0208, DriveCode(drivecode::kTuningEnable)), 0);
    ASSERT_EQ(m.write(1, 0x022F, 1), 0);
    EXPECT_EQ(m.rawAt(m.frame(ReadPdu(1, 0x022F, 1)), std::chrono::seconds(60)).empty(), false);
    EXPECT_EQ(m.read(1, 0x022F), 1);  // still running a minute later
}

}  // namespace
}  // namespace orva::vdrive
