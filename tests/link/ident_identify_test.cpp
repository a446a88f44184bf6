// Identification of a drive: the identity function, the firmware-version fallback, failure,
// and the three ways of getting the port.
#include <gtest/gtest.h>

#include "link/PortArbiter.h"
#include "link/ident_link_fixture.h"

namespace orva::testing {
namespace {

// The fixture supplies the drive, SameLine and the reset program state.
class Identify : public LinkFixture {};

// Lists function codes in the order the drive decoded them; frames on another line are absent.
std::vector<int> Functions(const FakeDrive& d) {
    std::vector<int> f;
    for (const auto& h : d.heard()) f.push_back(h.function);
    return f;
}

TEST_F(Identify, FromFirmwareVersionAloneWhenTheIdentityFunctionIsMissing) {
    for (int protocol : {0, 7}) {  // ASCII and RTU
        SCOPED_TRACE(protocol);
        // The drive lives across iterations, so its log must be cleared or the second protocol's
        // check would see both runs.
        drive->clearHeard();
        SameLine(1, protocol, 1);
        drive->hasIdentity = false;
        // Version 3150 leads to sub-type 2 by the firmware rules.
        drive->regs[0x0000] = 3150;
        ASSERT_TRUE(gComm.OpenPort(0, ComBaud, ComPtrtl)) << ErrMsg.get();
        DEV_INF inf;
        ASSERT_TRUE(IdentifyDriveInf(kIdentifyPortAsIs, inf)) << ErrMsg.get();
        EXPECT_EQ(inf, (DEV_INF{3, 1, 2, 3150}));
        // The identity code is nDev0 in the high half and nDev1 in the low half: 3 << 16 | 1.
        EXPECT_EQ(inf.identityCode(), 0x30001);
        // Identity refused, then the version twice (once to judge, once as version).
        EXPECT_EQ(Functions(*drive), (std::vector<int>{0x67, 0x03, 0x03}));

        // IdentifyDrive stores its result in the globals DevTypeCode and DevSubType rather than in
        // a record.
        ASSERT_TRUE(IdentifyDrive(kIdentifyPortAsIs)) << ErrMsg.get();
        EXPECT_EQ(DevTypeCode, 0x30001);
        EXPECT_EQ(DevSubType, 2);
        gComm.ClosePort();
    }
}

TEST_F(Identify, SubTypeRulesOfTheFirmwareVersion) {
    struct Case {
        int16_t version;
        int16_t nDev2;
    };
    // 3350 says nothing: nDev2 keeps what the record held (9 here).
    const Case cases[] = {
        {3203, 0 },
        {1234, 0 },
        {2100, -1},
        {4000, -1},
        {3050, 3 },
        {3150, 2 },
        {3299, 4 },
        {3200, 4 },
        {3350, 9 },
        {-5,   -1}
    };
    SameLine(1, 0, 1);
    drive->hasIdentity = false;
    ASSERT_TRUE(gComm.OpenPort(0, ComBaud, ComPtrtl));
    for (const auto& c : cases) {
        drive->regs[0x0000] = c.version;
        // The record starts with distinctive values, so each case shows which fields
        // identification overwrites.
        DEV_INF inf{7, 7, 9, 0};
        ASSERT_TRUE(IdentifyDriveInf(kIdentifyPortAsIs, inf)) << c.version;
        EXPECT_EQ(inf, (DEV_INF{3, 1, c.nDev2, c.version})) << c.version;
    }
    // IdentifyDrive starts from the failed identity read, whose sub-type is -1.
    drive->regs[0x0000] = 3350;
    ASSERT_TRUE(IdentifyDrive(kIdentifyPortAsIs));
    EXPECT_EQ(DevSubType, -1);
    EXPECT_EQ(DevTypeCode, 0x30001);
}

TEST_F(Identify, WithTheIdentityFunction) {
    // Baud index 5, protocol 8 and station 3 exercise settings other than the defaults.
    SameLine(5, 8, 3);
    drive->dev[0] = 3;
    drive->dev[1] = 2;
    drive->dev[2] = 1;
    drive->regs[0x0000] = 2010;
    ASSERT_TRUE(gComm.OpenPort(0, ComBaud, ComPtrtl));
    DEV_INF inf;
    ASSERT_TRUE(IdentifyDriveInf(kIdentifyPortAsIs, inf)) << ErrMsg.get();
    EXPECT_EQ(inf, (DEV_INF{3, 2, 1, 2010}));
    // With the identity function answering, the version is read only once.
    EXPECT_EQ(Functions(*drive), (std::vector<int>{0x67, 0x03}));
    for (const auto& h : drive->heard()) EXPECT_EQ(h.station, 3);

    // An ORVA-A at firmware 3203 is a plain A whatever its sub-type word says.
    drive->dev[1] = 1;
    drive->dev[2] = 2;
    drive->regs[0x0000] = 3203;
    ASSERT_TRUE(IdentifyDriveInf(kIdentifyPortAsIs, inf));
    EXPECT_EQ(inf, (DEV_INF{3, 1, 0, 3203}));
    ASSERT_TRUE(IdentifyDrive(kIdentifyPortAsIs));
    EXPECT_EQ(DevTypeCode, 0x30001);
    EXPECT_EQ(DevSubType, 0);
    // A keypad keeps its own identity.
    drive->dev[1] = 0x0800;
    drive->dev[2] = 0;
    ASSERT_TRUE(IdentifyDrive(kIdentifyPortAsIs));
    EXPECT_EQ(DevTypeCode, 0x30800);
}

TEST_F(Identify, NothingReadableFailsWithMinusOnes) {
    SameLine(1, 0, 1);
    drive->silent = true;
    ASSERT_TRUE(gComm.OpenPort(0, ComBaud, ComPtrtl));
    // The starting record shows that only nDev0 survives a failed identification.
    DEV_INF inf{3, 2, 0, 3203};
    EXPECT_FALSE(IdentifyDriveInf(kIdentifyPortAsIs, inf));
    EXPECT_EQ(inf, (DEV_INF{3, -1, -1, -1}));
    const std::string msg = ErrMsg.get();
    // rfind with position 0 tests that the message starts with this text.
    EXPECT_EQ(msg.rfind("Read Version Error!#CErr2", 0), 0u) << msg;
    EXPECT_NE(msg.find("Comm port no response !"), std::string::npos) << msg;

    EXPECT_FALSE(IdentifyDrive(kIdentifyPortAsIs));
    EXPECT_EQ(DevTypeCode, -1);
    EXPECT_EQ(DevSubType, -1);

    // A drive whose identity answers but whose version does not is no identified drive.
    drive->silent = false;
    // Without register 0 the version read gets exception 2, although identity still answers.
    drive->regs.erase(0x0000);
    inf = DEV_INF{};
    EXPECT_FALSE(IdentifyDriveInf(kIdentifyPortAsIs, inf));
    EXPECT_EQ(inf.nVer, -1);
    EXPECT_EQ(inf.nDev1, -1);
}

TEST_F(Identify, ModeOneOpensWithTheLinkSettingsAndCloses) {
    // This mode opens the port itself with the program's link settings, then closes it again.
    SameLine(2, 4, 9);
    ASSERT_FALSE(gComm.bOpened);
    DEV_INF inf;
    ASSERT_TRUE(IdentifyDriveInf(kIdentifyOpenClose, inf)) << ErrMsg.get();
    EXPECT_EQ(inf.nVer, 3203);
    EXPECT_FALSE(gComm.bOpened);

    drive->silent = true;
    EXPECT_FALSE(IdentifyDriveInf(kIdentifyOpenClose, inf));
    EXPECT_FALSE(gComm.bOpened);

    // A failing open yields a message naming the baud and protocol indexes.
    drive->openFails = true;
    EXPECT_FALSE(IdentifyDrive(kIdentifyOpenClose));
    const std::string msg = ErrMsg.get();
    EXPECT_EQ(msg.rfind("InitCom Error:  ComBaud=2, ComPrtl=4\n#CErr100 .0000\n", 0), 0u) << msg;
}

TEST_F(Identify, ModeTwoTakesAndGivesBackThePort) {
    SameLine(1, 0, 1);
    // Off-line, the call is refused before any frame reaches the drive.
    OnLine = false;
    DEV_INF inf;
    EXPECT_FALSE(IdentifyDriveInf(kIdentifyAcquire, inf));
    EXPECT_EQ(ErrMsg.get(), "It's Off-Line now! Please Set it On-Line!");
    EXPECT_TRUE(drive->heard().empty());

    OnLine = true;
    ASSERT_TRUE(IdentifyDriveInf(kIdentifyAcquire, inf)) << ErrMsg.get();
    EXPECT_EQ(inf, (DEV_INF{3, 2, 0, 3203}));
    EXPECT_EQ(PortUser, 0);
    EXPECT_EQ(PortUserName(), "NoUsed");

    drive->silent = true;
    EXPECT_FALSE(IdentifyDrive(kIdentifyAcquire));
    EXPECT_EQ(PortUser, 0);
}

}  // namespace
}  // namespace orva::testing
