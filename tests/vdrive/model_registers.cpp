// The drive's registers: exceptions, link settings, access codes, hidden groups, resets,
// identity of each family and firmware.
#include <gtest/gtest.h>

#include "ModelWire.h"
#include "base/DriveCodes.h"
#include "link/LinkTables.h"
#include "vdrive/DriveTables.h"

namespace orva::vdrive::test {
namespace {

uint16_t Code(std::string_view key) {
    return static_cast<uint16_t>(DriveCode(key));
}

void Unlock(Master& m, uint8_t st) {
    ASSERT_EQ(m.write(st, 0x0208, Code(drivecode::kFactoryAccess1)), 0);
    ASSERT_EQ(m.write(st, 0x0208, Code(drivecode::kFactoryAccess2)), 0);
}

TEST(VdriveRegisters, ExceptionCodes) {
    struct Case {
        const char* what;
        Bytes pdu;
        int exception;
        bool servoOn = false;
    };
    const Case cases[] = {
        {"group missing", ReadPdu(1, 0x0900, 1), 1},
        {"hidden group while locked", ReadPdu(1, 0x0500, 1), 1},
        {"number missing", ReadPdu(1, 0x0014, 1), 2},
        {"read running into a missing number", ReadPdu(1, 0x0012, 3), 2},
        {"write to a missing group", WritePdu(1, 0x0600, 1), 1},
        {"value above the range", WritePdu(1, 0x0300, 255), 3},
        {"value below the range", WritePdu(1, 0x0201, 9), 3},
        {"signed value below the range", WritePdu(1, 0x010C, 0xFED3), 3}, // -301
        {"read of 11 words", ReadPdu(1, 0x0100, 11), 4},
        {"write of 11 words", WriteManyPdu(1, 0x0100, std::vector<uint16_t>(11, 1)), 4},
        {"read of 0 words", ReadPdu(1, 0x0100, 0), 5},
        {"write of 0 words", Bytes{1, 0x10, 0x01, 0x00, 0, 0, 0}, 5},
        {"read-only", WritePdu(1, 0x0000, 1), 6},
        {"group counts are read-only", WritePdu(1, 0x0701, 1), 6},
        {"unknown P2-08 code", WritePdu(1, 0x0208, 12345), 7},
        {"adjustment without its code", WritePdu(1, 0x040A, 7), 8},
        {"tuning start without its code", WritePdu(1, 0x022F, 1), 8},
        {"not while the servo is on", WritePdu(1, 0x0101, 2), 9, true},
        {"reset while the servo is on", WritePdu(1, 0x0208, 10), 0x29, true},
        {"full reset while the servo is on", WritePdu(1, 0x0208, 32), 0x29, true},
        {"unsupported function", Bytes{1, 0x05, 0, 0, 0xFF, 0}, 1},
        {"config block of a missing number", ReadPdu(1, 0x0050, 16, 0xF0), 2},
        {"config block of 17 words", ReadPdu(1, 0x0000, 17, 0xF0), 4},
    };
    for (bool ascii : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ascii ? " (ASCII)" : " (RTU)"));
            VirtualDrive d(Options("B", 1025, 1, ascii ? 0 : 6));
            d.setServoInput(c.servoOn);
            Master m(d, ascii);
            EXPECT_EQ(m.exceptionOf(c.pdu), c.exception);
        }
    }
}

TEST(VdriveRegisters, WriteOfSeveralWordsIsAllOrNothing) {
    VirtualDrive d(Options("B", 1025));
    Master m(d, false);
    // P2-00 fine, P2-01 below its minimum: nothing is written.
    EXPECT_EQ(m.exceptionOf(WriteManyPdu(1, 0x0200, {99, 1})), 3);
    EXPECT_EQ(d.reg(0x0200), 35);
    EXPECT_EQ(m.exceptionOf(WriteManyPdu(1, 0x0200, {99, 100})), 0);
    EXPECT_EQ(d.reg(0x0200), 99);
}

TEST(VdriveRegisters, LinkSettingsChangeAfterTheReply) {
    struct Case {
        uint16_t address;
        uint16_t value;
        DriveLink after;
    };
    const Case cases[] = {
        {0x0300, 7, {7, 1, 7}},
        {0x0301, 3, {1, 3, 7}},
        {0x0302, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        VirtualDrive d(Options("B", 1025, 1, 7));
        Master m(d, false);
        // The reply still comes from station 1 in RTU.
        EXPECT_EQ(m.ask(WritePdu(1, c.address, c.value)), WritePdu(1, c.address, c.value));
        const DriveLink l = d.link();
        EXPECT_EQ(l.station, c.after.station);
        EXPECT_EQ(l.baudIndex, c.after.baudIndex);
        EXPECT_EQ(l.protocolIndex, c.after.protocolIndex);
        EXPECT_EQ(d.line(), LineFor(c.after.baudIndex, c.after.protocolIndex));
    }
    // The settings window's sequence: station, then baud and protocol at the new station.
    VirtualDrive d(Options("B", 1025, 1, 7));
    Master rtu(d, false);
    EXPECT_EQ(rtu.write(1, 0x0300, 7), 0);
    EXPECT_EQ(rtu.read(1, 0x0300), -1000);  // no answer at the old station
    EXPECT_EQ(rtu.write(7, 0x0301, 2), 0);
    EXPECT_EQ(rtu.write(7, 0x0302, 1), 0);  // answered in RTU, then the drive speaks ASCII
    EXPECT_TRUE(rtu.ask(ReadPdu(7, 0x0300, 1)).empty());
    Master ascii(d, true);
    EXPECT_EQ(ascii.read(7, 0x0300), 7);
    EXPECT_EQ(d.line().baudRate, 19200u);
}

TEST(VdriveRegisters, FactoryCodesShowHiddenGroups) {
    VirtualDrive d(Options("B", 1025));
    Master m(d, false);
    // Locked: five visible groups, no hidden ones, P5 refused everywhere.
    EXPECT_EQ(m.read(1, 0x0701), 5);
    EXPECT_EQ(m.write(1, 0x0702, 5), 3);
    EXPECT_EQ(m.read(1, 0x0500), -1);
    EXPECT_EQ(m.exceptionOf(ReadPdu(1, 0x0500, 16, 0xF0)), 1);
    // The second code alone, or the first twice, opens nothing.
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kFactoryAccess2)), 0);
    EXPECT_EQ(m.read(1, 0x0500), -1);
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kFactoryAccess1)), 0);
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kFactoryAccess1)), 0);
    EXPECT_EQ(m.read(1, 0x0500), -1);
    Unlock(m, 1);
    EXPECT_EQ(m.read(1, 0x0701), 5 | 2 << 8);
    EXPECT_EQ(m.read(1, 0x0500), 1);  // P5-00 inertia class
    EXPECT_EQ(m.read(1, 0x0501), 3);  // P5-01 power class
    EXPECT_EQ(m.write(1, 0x0702, 6), 0);
    EXPECT_EQ(m.read(1, 0x0703), 24);
    EXPECT_EQ(m.write(1, 0x0702, 2), 0);
    EXPECT_EQ(m.read(1, 0x0703), 75);
    EXPECT_EQ(m.read(1, 0x0208), 0);  // P2-08 reads back 0
    // 0, then the second code: locked again (what the program does with hidden groups off).
    EXPECT_EQ(m.write(1, 0x0208, 0), 0);
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kFactoryAccess2)), 0);
    EXPECT_EQ(m.read(1, 0x0500), -1);
    EXPECT_EQ(m.read(1, 0x0701), 5);
}

TEST(VdriveRegisters, ResetCodesRestoreDefaults) {
    for (uint16_t code : {10, 32}) {
        SCOPED_TRACE(code);
        VirtualDrive d(Options("B", 1025, 9, 7));
        Master m(d, false);
        Unlock(m, 9);
        ASSERT_EQ(m.write(9, 0x0200, 500), 0);
        ASSERT_EQ(m.write(9, 0x0109, 0xFFF6), 0);  // -10
        ASSERT_EQ(m.write(9, 0x0502, 40), 0);      // P5-02, hidden: a factory setting
        ASSERT_EQ(m.write(9, 0x0301, 4), 0);
        Master fast(d, false);  // same framing; the line speed is the transport's business
        EXPECT_EQ(fast.write(9, 0x0208, code), 0);
        EXPECT_EQ(d.reg(0x0200), 35);
        EXPECT_EQ(d.reg(0x0109), 100);
        EXPECT_EQ(d.reg(0x0502), 40);  // hidden groups survive
        // 10 keeps the link, 32 returns to the settings the drive came with.
        EXPECT_EQ(d.link().baudIndex, code == 10 ? 4 : 1);
        EXPECT_EQ(d.link().station, 9);
    }
}

TEST(VdriveRegisters, ServoOnStatusAndProtection) {
    struct Case {
        const char* family;
        uint16_t status;
        bool needsFactory;
    };
    for (const Case c : {
             Case{"A", 0x0625, true },
             Case{"B", 0x0009, false}
    }) {
        SCOPED_TRACE(c.family);
        VirtualDrive d(Options(c.family));
        Master m(d, false);
        if (c.needsFactory) {
            EXPECT_EQ(m.read(1, c.status), -1);  // P6 is a hidden group of ORVA-A
            Unlock(m, 1);
        }
        EXPECT_EQ(m.read(1, c.status) & 2, 0);
        // Forced servo on through P2-30, then through the software inputs.
        EXPECT_EQ(m.write(1, 0x021E, 1), 0);
        EXPECT_EQ(m.read(1, c.status) & 2, 2);
        EXPECT_EQ(m.write(1, 0x0101, 2), 9);    // control mode: not while running
        EXPECT_EQ(m.write(1, 0x0200, 100), 0);  // gains: while running
        EXPECT_EQ(m.write(1, 0x021E, 0), 0);
        EXPECT_EQ(m.write(1, 0x0306, 1), 0);
        EXPECT_EQ(m.write(1, 0x0407, 1), 0);
        EXPECT_TRUE(d.servoOn());
        // The mode-change pair lets one control-mode write through while running.
        EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kModeChange1)), 0);
        EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kModeChange2)), 0);
        EXPECT_EQ(m.write(1, 0x0101, 1), 0);
        EXPECT_EQ(m.write(1, 0x0101, 2), 9);
        EXPECT_EQ(m.write(1, 0x0407, 0), 0);
        EXPECT_EQ(m.read(1, c.status) & 2, 0);
        EXPECT_EQ(m.write(1, 0x0101, 2), 0);
    }
}

TEST(VdriveRegisters, AccessCodesOfTheTools) {
    VirtualDrive d(Options("B", 1025));
    Master m(d, false);
    // Analog zeroing: the adjustment code, then P4-10 = 7 zeroes the speed input offset.
    d.setReg(0x0416, 120);
    EXPECT_EQ(m.write(1, 0x040A, 7), 8);
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kAdjustAccess)), 0);
    EXPECT_EQ(m.write(1, 0x040A, 7), 0);
    EXPECT_EQ(d.reg(0x0416), 0);
    EXPECT_EQ(m.write(1, 0x040A, 8), 8);  // one code, one adjustment
    // Tuning: the tuning-enable code, then P2-47 with a last digit other than 0.
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kTuningEnable)), 0);
    EXPECT_EQ(m.write(1, 0x022F, 11), 0);
    // Motor code: the access code, P0-04 = 13, read P0-04, the access code again.
    Unlock(m, 1);
    ASSERT_EQ(m.write(1, 0x0502, 93), 0);
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kMotorCodeAccess)), 0);
    EXPECT_EQ(m.write(1, 0x0004, 13), 0);
    EXPECT_EQ(m.read(1, 0x0004), 93);
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kMotorCodeAccess)), 0);
    EXPECT_EQ(m.read(1, 0x0004), 0);
    // The DI-control code is a legal value.
    EXPECT_EQ(m.write(1, 0x0208, Code(drivecode::kDiControl)), 0);
}

TEST(VdriveRegisters, ValuesTheToolsWriteAreInRange) {
    // Gain downloads (computed examples and extremes), control panel set-up, wizard and
    // scope values: each family's table must take them.
    struct Case {
        const char* family;
        uint16_t address;
        uint16_t value;
    };
    const Case cases[] = {
        {"A",  0x0200, 157                },
        {"A",  0x0202, 5000               },
        {"A",  0x0204, 3140               },
        {"A",  0x0219, 2                  },
        {"A",  0x021A, 73                 },
        {"A",  0x0206, 100                },
        {"A",  0x021E, 5                  },
        {"A",  0x0306, 255                },
        {"A",  0x020A, 101                },
        {"A",  0x0211, 121                },
        {"A",  0x0008, 14                 },
        {"A",  0x0124, 20                 },
        {"B",  0x0200, 1570               },
        {"B",  0x0202, 50                 },
        {"B",  0x0204, 6280               },
        {"B",  0x0219, 1666               },
        {"B",  0x021A, 511                },
        {"B",  0x0125, 3000               },
        {"B",  0x022C, 10                 },
        {"B",  0x022D, 100                },
        {"B",  0x0003, 10000 + 3 * 256 + 4},
        {"B",  0x0004, 26                 },
        {"A+", 0x0125, 2000               },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.address));
        VirtualDrive d(Options(c.family));
        Master m(d, false);
        EXPECT_EQ(m.write(1, c.address, c.value), 0);
        EXPECT_EQ(d.reg(c.address), c.value);
    }
    // ORVA-A scope and encoder registers sit in the factory group P6 (up to P6-52).
    VirtualDrive a(Options("A+"));
    Master m(a, false);
    Unlock(m, 1);
    EXPECT_EQ(m.write(1, 0x0630, 16 * 11 + 15 + 48), 0);
    EXPECT_EQ(m.write(1, 0x0632, 250), 0);
    EXPECT_EQ(m.read(1, 0x0634), 0);
    EXPECT_EQ(m.write(1, 0x062E, 21), 0);
    // The status monitor's poll of ORVA-A: item code to P6-00, clear P6-01, read P6-02.
    EXPECT_EQ(m.write(1, 0x0600, 14 + 2), 0);
    EXPECT_EQ(m.write(1, 0x0601, 0), 0);
    EXPECT_EQ(m.read(1, 0x0602), 10);  // item 14: load inertia ratio 1.0, in tenths
    EXPECT_EQ(m.exceptionOf(ReadPdu(1, 0x0601, 10)), 0);
    EXPECT_EQ(m.read(1, 0x0631), 16);  // motor code
}

TEST(VdriveRegisters, ConfigurationReadOverTheWireMatchesTheTable) {
    // The parameter thread's configuration load: factory codes, group counts, then every
    // block of every group; absent slots are skipped by their attribute bit.
    for (const char* family : {"B", "A+", "AW"}) {
        SCOPED_TRACE(family);
        VirtualDrive d(Options(family, 0, 1, 3));  // 8,N,2 ASCII
        Master m(d, true);
        Unlock(m, 1);
        const int counts = m.read(1, 0x0701);
        const int groups = (counts & 0xFF) + (counts >> 8);
        const FirmwareTable& t = *FindFirmware(family, 0);
        ASSERT_EQ(groups, static_cast<int>(t.groups.size()));
        int present = 0;
        for (int g = 0; g < groups; ++g) {
            ASSERT_EQ(m.write(1, 0x0702, static_cast<uint16_t>(g)), 0);
            const int n = m.read(1, 0x0703);
            ASSERT_EQ(n, static_cast<int>(t.groups[g].params.size()));
            for (int j = 0; j < n; ++j) {
                const Bytes r = m.ask(ReadPdu(1, static_cast<uint16_t>(g << 8 | j), 16, 0xF0));
                ASSERT_EQ(r.size(), 35u);
                std::array<uint16_t, 16> conf{};
                for (int w = 0; w < 16; ++w)
                    conf[w] = static_cast<uint16_t>(r[3 + 2 * w] << 8 | r[4 + 2 * w]);
                // Words 0..14 as the table has them, word 15 the value now.
                std::array<uint16_t, 16> expected = t.groups[g].params[j].conf;
                expected[kVal] = d.reg(static_cast<uint16_t>(g << 8 | j));
                EXPECT_EQ(conf, expected) << g << "-" << j;
                if (!(conf[kAttr708] & attr::kAbsent)) ++present;
            }
        }
        EXPECT_EQ(present, t.parameterCount());
    }
}

TEST(VdriveRegisters, IdentityOfEachFamily) {
    struct Case {
        const char* family;
        int firmware;
        int version;      // P0-00
        int identity[3];  // -1: 0x67 refused
        bool config;      // 0xF0 and 0x0701..0x0703
    };
    const Case cases[] = {
        {"A",   1008, 1008, {-1, -1, -1},   false},
        {"A",   1012, 1012, {-1, -1, -1},   false},
        {"A",   3203, 3203, {3, 1, 4},      true },
        {"AW",  0,    3150, {-1, -1, -1},   true },
        {"AB",  0,    3210, {3, 1, 4},      true },
        {"A+",  0,    5012, {3, 1, 1},      true },
        {"B",   1023, 1023, {3, 2, 0},      true },
        {"B",   1025, 1025, {3, 2, 0},      true },
        {"KPA", 0,    -1,   {3, 0x0800, 0}, false},
        {"KPB", 0,    -1,   {3, 0x0801, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.firmware));
        VirtualDrive d(Options(c.family, c.firmware));
        Master m(d, false);
        const Bytes id = m.ask(ReadPdu(1, 0x0012, 3, 0x67));
        if (c.identity[0] < 0) {
            EXPECT_EQ(id, (Bytes{1, 0xE7, 1}));
        } else {
            ASSERT_EQ(id.size(), 9u);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(id[3 + 2 * i] << 8 | id[4 + 2 * i], c.identity[i]);
        }
        if (c.version > 0) {
            EXPECT_EQ(m.read(1, 0x0000), c.version);
        }
        EXPECT_EQ(m.exceptionOf(ReadPdu(1, 0x0100, 16, 0xF0)), c.config ? 0 : 1);
        EXPECT_EQ(m.read(1, 0x0701) >= 0, c.config);
    }
}

}  // namespace
}  // namespace orva::vdrive::test
