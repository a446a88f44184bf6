// Monitor items (ORVA-B P0-04, ORVA-A through the polled scope registers) and the DI/DO model.
#include <gtest/gtest.h>

#include "base/DriveCodes.h"
#include "vdrive/ModelWire.h"
#include "vdrive/VdriveArgs.h"

namespace orva::vdrive::test {
namespace {

uint16_t Code(std::string_view key) {
    return static_cast<uint16_t>(DriveCode(key));
}

int ItemB(Master& m, int item) {
    EXPECT_EQ(m.write(1, 0x0004, static_cast<uint16_t>(item)), 0);
    return static_cast<int16_t>(m.read(1, 0x0004));
}

int ItemA(Master& m, int item) {
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kFactoryAccess1)), 0);
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kFactoryAccess2)), 0);
    EXPECT_EQ(m.write(1, 0x0600, static_cast<uint16_t>(item + 2)), 0);
    EXPECT_EQ(m.write(1, 0x0601, 0), 0);
    return static_cast<int16_t>(m.read(1, 0x0602));
}

TEST(VdriveMonitor, ItemsFollowTheMotor) {
    VirtualDrive b(Options("B", 1025));
    Master mb(b, false);
    ASSERT_EQ(mb.write(1, 0x0109, 1000), 0);          // internal speed command 1
    ASSERT_EQ(mb.write(1, 0x021E, 1), 0);             // forced servo on
    for (int i = 0; i < 20; ++i) mb.read(1, 0x0000);  // 1 s of frames: the speed settles
    EXPECT_NEAR(ItemB(mb, 6), 1000, 2);               // motor speed
    EXPECT_EQ(ItemB(mb, 8), 1000);                    // speed command
    EXPECT_EQ(ItemB(mb, 15), 310);                    // DC bus
    EXPECT_EQ(ItemB(mb, 14), 10);                     // inertia ratio 1.0, in tenths
    EXPECT_EQ(ItemB(mb, 21) & 2, 2);                  // servo status: on
    EXPECT_EQ(ItemB(mb, 26), 0);                      // not modelled

    VirtualDrive a(Options("A", 3203));
    Master ma(a, false);
    ASSERT_EQ(ma.write(1, 0x0109, 500), 0);
    ASSERT_EQ(ma.write(1, 0x021E, 1), 0);
    for (int i = 0; i < 20; ++i) ma.read(1, 0x0000);
    EXPECT_NEAR(ItemA(ma, 6), 500, 2);  // code 8: motor speed
    EXPECT_EQ(ItemA(ma, 8), 500);       // code 10: speed command
    EXPECT_EQ(ItemA(ma, 13), 310);      // code 15: DC bus
}

TEST(VdriveIo, InputsFromTerminalsAndSoftware) {
    VirtualDrive d(Options("B", 1025));
    Master m(d, false);
    d.setInputs(0b000110);
    EXPECT_EQ(m.read(1, 0x0407), 0b000110);
    // DI1 and DI2 under software control; the software word sets DI1, clears DI2.
    ASSERT_EQ(m.write(1, 0x0208, Code(drivecode::kDiControl)), 0);
    ASSERT_EQ(m.write(1, 0x0407, 0b01), 0);
    ASSERT_EQ(m.write(1, 0x0306, 0b11), 0);
    EXPECT_EQ(m.read(1, 0x0407), 0b000101);
    EXPECT_TRUE(d.servoOn());  // DI1 is servo on (code 101)
    // Inputs beyond the family's six are not there.
    d.setInputs(0xFF);
    EXPECT_EQ(m.read(1, 0x0407), 0b111101);
    // A normally-closed servo-on contact turns the servo on while its input is off.
    ASSERT_EQ(m.write(1, 0x0306, 0), 0);
    d.setInputs(0);
    EXPECT_FALSE(d.servoOn());
    ASSERT_EQ(m.write(1, 0x020A, 1), 0);
    EXPECT_TRUE(d.servoOn());
}

TEST(VdriveIo, OutputsFromFunctionsOrTheForcedWord) {
    VirtualDrive d(Options("B", 1025));
    Master m(d, false);
    // DO1 ready (101), DO2 zero speed (103), DO3 homing (109): ready and at rest.
    EXPECT_EQ(m.read(1, 0x0409), 0b011);
    ASSERT_EQ(m.write(1, 0x0213, 3), 0);  // DO2 zero speed as a normally-closed contact
    EXPECT_EQ(m.read(1, 0x0409), 0b001);
    ASSERT_EQ(m.write(1, 0x0406, 0b100), 0);
    EXPECT_EQ(m.read(1, 0x0409), 0b100);
    ASSERT_EQ(m.write(1, 0x0406, 0), 0);
    EXPECT_EQ(m.read(1, 0x0409), 0b001);
    EXPECT_EQ(m.write(1, 0x0409, 1), 6);  // read-only
}

TEST(VdriveIo, InputsWordText) {
    struct Row {
        const char* text;
        bool ok;
        uint16_t word;
    } rows[] = {
        {"5",       true,  5  },
        {" 0x3F\n", true,  63 },
        {"255",     true,  255},
        {"256",     false, 0  },
        {"-1",      false, 0  },
        {"",        false, 0  },
        {"on",      false, 0  },
        {"0x",      false, 0  },
    };
    for (const Row& r : rows) {
        uint16_t w = 0;
        EXPECT_EQ(ParseInputsWord(r.text, w), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(w, r.word) << r.text;
        }
    }
}

}  // namespace
}  // namespace orva::vdrive::test
