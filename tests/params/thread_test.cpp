// The parameter thread against the virtual ORVA-B and copy keypad: reads, writes, stops,
// missing parameters, servo-on reset, link settings followed, keypad blocks, direct methods.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "params/ThreadFixture.h"
#include "vdrive/Faults.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ParaThreadFixture, FirstReadStoresTheDrivesConfigurationThenUsesTheDatabase) {
    Attach("B", 1023);
    drive->setReg(0x0109, 1234);  // P1-09
    std::vector<int64_t> codes;
    session.onMessage = [&](const WindowMessage& m) { codes.push_back(m.wParam); };
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;

    // Configuration from the drive (1), stored on 5, values (2) after the thread was idle.
    const std::vector<int64_t> chain = {kPmNewCmd, kPmConfRead, kPmIdle,
                                        kPmNewCmd, kPmLoaded,   kPmIdle};
    std::vector<int64_t> seen;
    for (int64_t c : codes)
        if (std::find(chain.begin(), chain.end(), c) != chain.end()) seen.push_back(c);
    EXPECT_EQ(seen, chain);
    EXPECT_EQ(set.nTotGpNo, 5);  // hidden group 5 not without the maintenance switch
    EXPECT_EQ(set.FindByNo(1, 9)->nValue, 1234);
    EXPECT_EQ(set.nParaVer, 1023);
    EXPECT_EQ(set.FindByNo(3, 0)->nValue, 1);
    EXPECT_EQ(session.modelInfo.P5_00_J, 1);
    EXPECT_EQ(session.modelInfo.P5_01_Watt, 3);
    EXPECT_EQ(session.modelInfo.comment(), "Load from ORVA-A Drv");
    // The factory codes were taken back: hidden groups are refused again.
    EXPECT_EQ(drive->reg(0x0701) >> 8, 0);

    bool exists = false;
    ASSERT_TRUE(db.Chk_Version_Exist(exists, DEV_INF{3, 2, 0, 1023}));
    EXPECT_TRUE(exists);
    const ParaLoadPlan again = PlanDriveRead(db, DEV_INF{3, 2, 0, 1023});
    EXPECT_EQ(again.command, kParaCmdConfFromDb);
    EXPECT_EQ(again.followUp, kFuReadDrive);

    // The second read loads the stored configuration and gets the same values.
    drive->setReg(0x0109, 77);
    PARA_CLASS second;
    ASSERT_TRUE(ReadDrive(second, 1023)) << session.error;
    EXPECT_EQ(second.totalRecords(), set.totalRecords());
    EXPECT_EQ(second.FindByNo(1, 9)->nValue, 77);
}

TEST_F(ParaThreadFixture, HiddenGroupsWithTheMaintenanceSwitch) {
    Attach("B", 1025);
    Maint.hiddenParameters = true;
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1025)) << session.error;
    EXPECT_EQ(set.nVisibleNo, 5);
    EXPECT_EQ(set.nHiddenNo, 2);
    EXPECT_EQ(set.FindByNo(5, 1)->nValue, 3);  // P5-01 power class, a hidden register
    // Left open for the maintenance user.
    EXPECT_EQ(drive->reg(0x0701) >> 8, 2);
    Maint.hiddenParameters = false;
}

TEST_F(ParaThreadFixture, StopDuringReadAllKeepsWhatWasReadAndEndsIdle) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    // Values the configuration does not carry (its VAL words are 0).
    for (int g = 0; g < set.nTotGpNo; ++g)
        for (auto& item : set.pParAry[size_t(g)]) item.setRaw(0);
    drive->setReg(0x0109, 4321);  // P1-09, read early
    drive->setReg(0x0405, 5);     // P4-05, after the stop

    int values = 0;
    int user = 0;
    std::vector<int64_t> codes;
    session.onMessage = [&](const WindowMessage& m) {
        codes.push_back(m.wParam);
        if (m.wParam == kPmValueStored && ++values == 1) user = PortUser.load();
        if (m.wParam == kPmValueStored && values == 40) thread.Stop();
    };
    EXPECT_FALSE(session.Run(set, kParaCmdReadAll, kFuNothing));
    EXPECT_TRUE(session.stopped);
    EXPECT_TRUE(session.error.empty()) << session.error;
    EXPECT_EQ(user, kPortUserParaThd);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), kPmIdle);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kPmLoaded), 0);
    EXPECT_LE(values, 41);
    EXPECT_EQ(set.FindByNo(1, 9)->nValue, 4321);
    EXPECT_EQ(set.FindByNo(4, 5)->nValue, 0);
    EXPECT_TRUE(thread.WaitIdle());
    EXPECT_FALSE(PortOwnedByThisThread());
    // The port is free again for others.
    EXPECT_TRUE(AcquirePort(kPortUserPara));
    ReleasePort();
}

TEST_F(ParaThreadFixture, MissingParameterIsLoggedAndTheReadGoesOn) {
    // The configuration of 1025 (with P2-74) against a drive of 1023 (without it).
    Attach("B", 1025);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1025)) << session.error;
    Attach("B", 1023);
    drive->setReg(0x0307, 25);  // P3-07, after the missing one
    set.FindByNo(3, 7)->setRaw(0);
    ASSERT_TRUE(session.Run(set, kParaCmdReadAll, kFuNothing)) << session.error;
    ASSERT_EQ(session.loggedErrors.size(), 1u);
    EXPECT_EQ(session.loggedErrors[0], "Read P2-74 Failed! : This parameter doesn't exist!");
    EXPECT_EQ(set.FindByNo(3, 7)->nValue, 25);
    EXPECT_EQ(session.lastDone, kPmLoaded);
}

TEST_F(ParaThreadFixture, BlockReadGivesTheSameValuesAndReportsInFewerFrames) {
    // The configuration of 1025 (with P2-74) against a drive of 1023 (without it): the block
    // holding P2-74 is refused and read again one by one.
    Attach("B", 1025);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1025)) << session.error;
    Attach("B", 1023);
    auto readAll = [&](bool block, std::vector<int32_t>& values) {
        for (int g = 0; g < set.nTotGpNo; ++g)
            for (auto& item : set.pParAry[size_t(g)]) item.setRaw(0);
        BlockRead = block;
        session.loggedErrors.clear();
        int frames = 0;
        gComm.SetTraceHook(
            [&](const FrameTrace& f) { frames += f.direction == FrameDirection::Sent; });
        EXPECT_TRUE(session.Run(set, kParaCmdReadAll, kFuNothing))
            << session.error << (session.stopped ? " (stopped)" : "");
        gComm.SetTraceHook({});
        BlockRead = false;
        values.clear();
        for (int g = 0; g < set.nTotGpNo; ++g)
            for (const auto& item : set.pParAry[size_t(g)]) values.push_back(item.nValue);
        return frames;
    };
    std::vector<int32_t> single, block;
    const int singleFrames = readAll(false, single);
    const std::vector<std::string> singleErrors = session.loggedErrors;
    const int blockFrames = readAll(true, block);
    EXPECT_EQ(block, single);
    EXPECT_EQ(session.loggedErrors, singleErrors);
    ASSERT_EQ(singleErrors.size(), 1u);
    EXPECT_LT(blockFrames * 4, singleFrames) << blockFrames << " against " << singleFrames;
}

// A drive or copy keypad that vanishes, or falls silent, in the middle of a long operation (after
// its 30th request): the operation ends soon with one report that says why, and the port is
// free again.
TEST_F(ParaThreadFixture, ALostDriveEndsEveryLongOperationSoonWithOneReport) {
    constexpr int32_t kScan = -1;  // the keypad's block scan, a direct method
    struct Case {
        const char* name;
        const char* family;
        int32_t cmd;
        const char* silentWhy;  // in the report when the drive falls silent
    };
    // Read all and compare end after two requests without an answer (or a second of them);
    // the others at their first exchange without an answer.
    const Case cases[] = {
        {"read all",     "B",   kParaCmdReadAll,     "has not answered"},
        {"compare",      "B",   kParaCmdCompare,     "has not answered"},
        {"write all",    "B",   kParaCmdWriteMarked, "no response"     },
        {"keypad write", "KPB", kParaCmdWriteKeypad, "no response"     },
        {"keypad read",  "KPB", kParaCmdReadKeypad,  "no response"     },
        {"keypad scan",  "KPB", kScan,               "no response"     },
    };
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    session.writeOption = kWriteAll;
    session.compareKind = 1;
    session.keypadBlock = 3;
    using std::chrono::steady_clock;
    for (bool vanish : {true, false}) {
        for (const Case& c : cases) {
            const std::string what = std::string(vanish ? "vanish, " : "silent, ") + c.name;
            vdrive::WireOptions wire;
            wire.faults = std::make_shared<vdrive::FaultInjector>(vdrive::FaultSpec{});
            Attach(c.family, std::string(c.family) == "B" ? 1023 : 0, wire);
            // Written parameters lose their mark: every writable one is marked again.
            for (int g = 0; g < set.nTotGpNo; ++g)
                for (auto& item : set.pParAry[size_t(g)])
                    item.bToWrite =
                        !item.Conf.isAbsent() && !item.Conf.isReadOnly() && !item.Conf.noWriteAll();
            if (c.cmd == kParaCmdReadKeypad) {
                ASSERT_TRUE(session.Run(set, kParaCmdWriteKeypad, kFuNothing)) << session.error;
            }
            // Counted where the requests leave, so the fault comes at the same point of the
            // operation however fast the window side takes its messages.
            std::atomic<int> sent{0};
            std::atomic<steady_clock::rep> fault{0};
            gComm.SetTraceHook([&](const FrameTrace& f) {
                if (f.direction != FrameDirection::Sent || ++sent != 30) return;
                fault = steady_clock::now().time_since_epoch().count();
                if (vanish)
                    wire.faults->vanishAt(vdrive::Clock::now());
                else
                    wire.faults->silenceAt(vdrive::Clock::now());
            });
            session.loggedErrors.clear();
            std::string report;
            if (c.cmd == kScan) {
                int count = 0;
                std::vector<KpdBlockInfo> blocks;
                EXPECT_FALSE(thread.ScanKeypadBlocks(count, blocks)) << what;
                EXPECT_EQ(count, 100) << what;
                EXPECT_GT(blocks.size(), 0u) << what << ": the blocks read are kept";
                report = ErrMsg.get();
            } else {
                EXPECT_FALSE(session.Run(set, c.cmd, kFuNothing)) << what;
                report =
                    session.error +
                    (session.loggedErrors.empty() ? std::string() : session.loggedErrors.back());
            }
            const auto ended = steady_clock::now();
            gComm.SetTraceHook({});
            ASSERT_GE(sent.load(), 30) << what;
            const auto took = ended - steady_clock::time_point(steady_clock::duration(fault));
            EXPECT_LT(took, vanish ? 1s : 2s) << what;
            std::printf("%s: ended %.3f s after the fault\n", what.c_str(),
                        std::chrono::duration<double>(took).count());
            // A vanished device: the link's "has gone away", or the port's own "does not
            // exist" when the next step opens the port again.
            const bool said = vanish ? report.find("has gone away") != std::string::npos ||
                                           report.find("does not exist") != std::string::npos
                                     : report.find(c.silentWhy) != std::string::npos;
            EXPECT_TRUE(said) << what << ": " << report;
            EXPECT_LE(session.loggedErrors.size(), 1u) << what;
            EXPECT_TRUE(thread.WaitIdle()) << what;
            EXPECT_EQ(PortUser.load(), kPortUserNone) << what;
        }
    }
}

TEST_F(ParaThreadFixture, ResetWhileServoOnIsRefusedWithItsText) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    drive->setServoInput(true);
    thread.nGpIdx = 2;
    thread.nRecIdx = IndexOf(set, 2, 8);
    ASSERT_GE(thread.nRecIdx, 0);
    set.pParAry[2][size_t(thread.nRecIdx)].setValue(10);
    EXPECT_FALSE(session.Run(set, kParaCmdWriteOne, kFuNothing));
    EXPECT_NE(
        session.error.find("Write 1 Para Error !\n\n0x29:Can't Reset Parameters while Servo ON !"),
        std::string::npos)
        << session.error;

    // Servo off: the reset goes through and is reported with message 16.
    drive->setServoInput(false);
    std::vector<WindowMessage> msgs;
    session.onMessage = [&](const WindowMessage& m) { msgs.push_back(m); };
    session.Run(set, kParaCmdWriteOne, kFuNothing);
    EXPECT_TRUE(session.error.empty()) << session.error;
    auto has = [&](int64_t code, int64_t lp) {
        return std::any_of(msgs.begin(), msgs.end(), [&](const WindowMessage& m) {
            return m.wParam == code && m.lParam == lp;
        });
    };
    EXPECT_TRUE(has(kPmWritten, PackGroup(2, thread.nRecIdx)));
    EXPECT_TRUE(has(kPmResetCode, PackGroup(8, 10)));
}

TEST_F(ParaThreadFixture, WriteOneOfTheLinkSettingsAsksTheWindow) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    std::vector<WindowMessage> msgs;
    session.onMessage = [&](const WindowMessage& m) { msgs.push_back(m); };
    thread.nGpIdx = 3;
    thread.nRecIdx = IndexOf(set, 3, 2);
    set.pParAry[3][size_t(thread.nRecIdx)].setValue(0);  // protocol unchanged
    session.Run(set, kParaCmdWriteOne, kFuNothing);
    EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [](const WindowMessage& m) {
        return m.wParam == kPmCommParam && m.lParam == PackGroup(2, 0);
    }));
    // Command 8 leaves the PC's settings to the window.
    EXPECT_EQ(ComPtrtl.load(), 0);
}

TEST_F(ParaThreadFixture, WriteAllFollowsANewStationBeforeTheNextParameter) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    for (int g = 0; g < set.nTotGpNo; ++g)
        for (auto& item : set.pParAry[size_t(g)])
            item.bToWrite =
                !item.Conf.isAbsent() && !item.Conf.isReadOnly() && !item.Conf.noWriteAll();
    set.FindByNo(3, 0)->setValue(9);   // P3-00 station
    set.FindByNo(3, 3)->setValue(1);   // P3-03, written after the station changed
    set.FindByNo(4, 31)->setValue(3);  // and a later group
    const int before = portsMade.load();
    session.writeOption = kWriteAll;
    std::vector<int> tabs;
    thread.switchTab = [&](int g) { tabs.push_back(g); };
    ASSERT_TRUE(session.Run(set, kParaCmdWriteMarked, kFuNothing)) << session.error;
    thread.switchTab = nullptr;
    EXPECT_EQ(session.lastDone, kPmWriteDone);
    EXPECT_EQ(drive->link().station, 9);
    EXPECT_EQ(ComStat.load(), 9);
    // The acquisition opens once; each of P3-00..P3-02 reopens.
    EXPECT_EQ(portsMade.load() - before, 4);
    EXPECT_EQ(drive->reg(0x0303), 1);
    EXPECT_EQ(drive->reg(0x041F), 3);
    EXPECT_EQ(tabs, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ParaThreadFixture, WriteFailureNamesTheParameter) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    PARA_ITEM* p = set.FindByNo(1, 55);
    ASSERT_NE(p, nullptr);
    // Past the drive's limit: the drive refuses with exception 3.
    p->Conf.MAX_V = 9000;
    p->setValue(8000);
    p->bToWrite = 1;
    EXPECT_FALSE(session.Run(set, kParaCmdWriteMarked, kFuNothing));
    EXPECT_EQ(session.error.rfind("Write Para Error !\n\nP1-55 Write Error ! ", 0), 0u)
        << session.error;
}

TEST_F(ParaThreadFixture, ReadOneAndDirectRegisterMethods) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    ASSERT_TRUE(thread.WriteOneRegister(0x010A, 345)) << ErrMsg.get();
    int16_t v = 0;
    ASSERT_TRUE(thread.ReadOneRegister(0x010A, v));
    EXPECT_EQ(v, 345);
    thread.nGpIdx = 1;
    thread.nRecIdx = IndexOf(set, 1, 10);
    ASSERT_TRUE(session.Run(set, kParaCmdReadOne, kFuNothing) || session.error.empty());
    EXPECT_EQ(set.FindByNo(1, 10)->nValue, 345);
    EXPECT_EQ(session.valuesShown, 1);

    int32_t id = 0;
    ASSERT_TRUE(thread.GetDriverId(id, true));
    EXPECT_EQ(id, 0x30002);
    EXPECT_FALSE(thread.ReadOneRegister(0x0A00, v));
    EXPECT_EQ(ErrMsg.get().rfind("Read 1 Para Error !\n\n", 0), 0u) << ErrMsg.get();
    EXPECT_FALSE(thread.WriteOneRegister(0x0000, 1));  // P0-00 is read-only
    EXPECT_EQ(ErrMsg.get().rfind("Write 1 Para Error !\n\n", 0), 0u) << ErrMsg.get();
}

TEST_F(ParaThreadFixture, CompareWithTheDriveAndWithDefaults) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    set.MdlInf.P5_00_J = 1;
    set.MdlInf.P5_01_Watt = 3;
    drive->setReg(0x0109, 222);  // drive differs from the set in P1-09
    session.compareKind = 1;
    ASSERT_TRUE(session.Run(set, kParaCmdCompare, kFuNothing)) << session.error;
    EXPECT_TRUE(session.modelEqual);
    ASSERT_EQ(session.differences.size(), 1u);
    EXPECT_EQ(session.differences[0].group, 1);
    EXPECT_EQ(session.differences[0].number, 9);
    EXPECT_EQ(session.differences[0].other, 222);
    EXPECT_EQ(log.back(), "P1 - 09 =      100 <==>      222");

    // Kind 2: no drive traffic (even with no drive on the line).
    gComm.SetPortFactory(nullptr);
    set.FindByNo(1, 10)->setValue(7);
    session.compareKind = 2;
    ASSERT_TRUE(session.Run(set, kParaCmdCompare, kFuNothing)) << session.error;
    const auto& d = session.differences;
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [](const ParaDifference& x) {
        return x.group == 1 && x.number == 10 && x.value == 7 && x.other == 200;
    }));
    EXPECT_FALSE(std::any_of(
        d.begin(), d.end(), [](const ParaDifference& x) { return x.group == 1 && x.number == 9; }));
    session.compareKind = 0;
}

TEST_F(ParaThreadFixture, KeypadBlocksWriteReadAndDirectMethods) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    set.FindByNo(1, 9)->setValue(4000);
    set.FindByNo(4, 5)->setValue(2);
    set.MdlInf.P5_00_J = 1;
    set.MdlInf.P5_01_Watt = 3;
    std::memcpy(set.MdlInf.KpdFileName, "A7", 3);

    Attach("KPB", 0);
    int blocks = 0;
    ASSERT_TRUE(thread.GetKeypadRomBlockSize(blocks)) << ErrMsg.get();
    EXPECT_EQ(blocks, 100);

    // An empty block has no signature.
    PARA_CLASS fromKeypad;
    ASSERT_TRUE(fromKeypad.CopyClass(set));
    session.keypadBlock = 7;
    EXPECT_FALSE(session.Run(fromKeypad, kParaCmdReadKeypad, kFuNothing));
    EXPECT_EQ(session.error, "No Data in Block 7 !");

    session.keypadBlock = 3;
    ASSERT_TRUE(session.Run(set, kParaCmdWriteKeypad, kFuNothing)) << session.error;
    EXPECT_EQ(session.lastDone, kPmWriteDone);

    uint16_t words[5] = {};
    std::string name;
    ASSERT_TRUE(thread.GetKeypadFileInfo(3, words, name)) << ErrMsg.get();
    EXPECT_EQ(words[0], 0x5A5A);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(words[3], 3);
    EXPECT_EQ(words[4], set.pParAry[0].back().nNo + 1);  // group 0's word count
    EXPECT_EQ(name, "A7");
    int version = 0, type = 0;
    ASSERT_TRUE(thread.GetKeypadVersion(3, version, type));
    EXPECT_EQ(version, 1023);
    EXPECT_EQ(type, 1);

    // Back from the block, with a J class the drive cannot have.
    ASSERT_TRUE(thread.WriteOneRegister(0x0716, 3));
    ASSERT_TRUE(thread.WriteOneRegister(0x0002, 5));
    for (int g = 0; g < fromKeypad.nTotGpNo; ++g)
        for (auto& item : fromKeypad.pParAry[size_t(g)]) item.setRaw(0);
    ASSERT_TRUE(session.Run(fromKeypad, kParaCmdReadKeypad, kFuNothing)) << session.error;
    EXPECT_EQ(fromKeypad.MdlInf.P5_00_J, 2);
    EXPECT_EQ(fromKeypad.MdlInf.comment(), "J Err !");
    EXPECT_STREQ(fromKeypad.MdlInf.KpdFileName, "A7");
    for (int g = 0; g < set.nTotGpNo; ++g)
        for (int i = 0; i < set.recordCount(g); ++i)
            ASSERT_EQ(fromKeypad.pParAry[size_t(g)][size_t(i)].nValue,
                      set.pParAry[size_t(g)][size_t(i)].nValue)
                << ParaName(g, set.pParAry[size_t(g)][size_t(i)].nNo);
    EXPECT_EQ(fromKeypad.FindByNo(1, 9)->nValue, 4000);

    ASSERT_TRUE(thread.RenameKeypadBlock(3, "B2"));
    ASSERT_TRUE(thread.GetKeypadFileInfo(3, words, name));
    EXPECT_EQ(name, "B2");
    ASSERT_TRUE(thread.DeleteKeypadBlock(3));
    ASSERT_TRUE(thread.GetKeypadFileInfo(3, words, name));
    EXPECT_EQ(words[0], 0);
    EXPECT_FALSE(thread.DeleteKeypadBlock(100));
    EXPECT_EQ(ErrMsg.get(), "Out of max ROM index!");
}

TEST_F(ParaThreadFixture, KeypadReadRefusesADrive) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    EXPECT_FALSE(session.Run(set, kParaCmdReadKeypad, kFuNothing));
    EXPECT_EQ(session.error, "Not KeyPad ! Can't Read !0x30002");
}

TEST_F(ParaThreadFixture, UnknownCommandsEndIdleWithoutHoldingThePort) {
    Attach("B", 1023);
    PARA_CLASS set;
    for (int32_t cmd : {3, 6, 7, 42}) {
        std::vector<int64_t> codes;
        session.onMessage = [&](const WindowMessage& m) { codes.push_back(m.wParam); };
        EXPECT_FALSE(session.Run(set, cmd, kFuNothing));
        EXPECT_EQ(codes, (std::vector<int64_t>{kPmNewCmd, kPmIdle})) << cmd;
        EXPECT_EQ(thread.Cmd.load(), 0);
    }
}

TEST_F(ParaThreadFixture, AWaitEndsWhenTheWindowIsGone) {
    Attach("B", 1023);
    PARA_CLASS set;
    ASSERT_TRUE(ReadDrive(set, 1023)) << session.error;
    // A window that takes the first message and vanishes without acknowledging.
    auto target = std::make_shared<MessageTarget>([&](WindowMessage) {});
    thread.owner = target;
    thread.pTarget = &set;
    thread.Start(kParaCmdReadAll);
    std::this_thread::sleep_for(50ms);
    target->revoke();
    EXPECT_TRUE(thread.WaitIdle(std::chrono::seconds(30)));
    EXPECT_TRUE(AcquirePort(kPortUserPara));
    ReleasePort();
    thread.owner.reset();
}

}  // namespace
}  // namespace orva::test
