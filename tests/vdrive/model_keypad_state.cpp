// The copy keypad's block store and the drive's non-volatile memory (state file).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "ModelWire.h"

namespace orva::vdrive::test {
namespace {

// Runs the same block sequence against both keypad families, building a fresh keypad for each so
// nothing carries over between them.
TEST(VdriveKeypad, BlocksAreWrittenReadRenamedAndDeleted) {
    for (const char* family : {"KPA", "KPB"}) {
        SCOPED_TRACE(family);
        VirtualDrive kp(Options(family));
        Master m(kp, false);
        // Reads 100 before any block is chosen; a later write of 5 here is refused with exception
        // 6.
        EXPECT_EQ(m.read(1, 0x0715), 100);
        // What the parameter thread writes to block 7.
        EXPECT_EQ(m.write(1, 0x0716, 7), 0);
        EXPECT_EQ(m.read(1, 0x0000), 0);  // empty
        // exceptionOf giving 0 means the six-word write was accepted; its fifth word (20) is read
        // back at 0x0004 below.
        EXPECT_EQ(m.exceptionOf(WriteManyPdu(1, 0x0000, {0x5A5A, 1, 1, 3, 20, 66})), 0);
        EXPECT_EQ(m.write(1, 0x000F, 'A'), 0);
        EXPECT_EQ(m.write(1, 0x0010, '1'), 0);
        EXPECT_EQ(m.write(1, 0x0100, 1025), 0);
        // 0x0100 + 20 + 1 = 0x0115, the address read back as 110 further down.
        EXPECT_EQ(m.write(1, 0x0100 + 20 + 1, 110), 0);  // P1-01 after the 20 words of P0
        // Another block is separate.
        EXPECT_EQ(m.write(1, 0x0716, 8), 0);
        EXPECT_EQ(m.read(1, 0x0000), 0);
        EXPECT_EQ(m.read(1, 0x0100), 0);
        // Back at block 7 everything is there.
        EXPECT_EQ(m.write(1, 0x0716, 7), 0);
        EXPECT_EQ(m.read(1, 0x0000), 0x5A5A);
        EXPECT_EQ(m.read(1, 0x0004), 20);
        EXPECT_EQ(m.read(1, 0x000F), 'A');
        EXPECT_EQ(m.read(1, 0x0100), 1025);
        EXPECT_EQ(m.read(1, 0x0115), 110);
        // Delete writes block + 100 to 0x080B.
        EXPECT_EQ(m.write(1, 0x080B, 107), 0);
        EXPECT_EQ(m.read(1, 0x0000), 0);
        EXPECT_EQ(m.read(1, 0x0100), 0);
        // Out of the keypad's range.
        EXPECT_EQ(m.write(1, 0x0716, 100), 3);
        EXPECT_EQ(m.write(1, 0x080B, 99), 3);
        EXPECT_EQ(m.write(1, 0x080B, 200), 3);
        EXPECT_EQ(m.write(1, 0x0715, 5), 6);
        // read gives an exception as a negative number: 0x0020 is refused with 2, 0x0300 with 1.
        EXPECT_EQ(m.read(1, 0x0020), -2);
        EXPECT_EQ(m.read(1, 0x0300), -1);
        // A ten-word read of the second area is accepted.
        EXPECT_EQ(m.exceptionOf(ReadPdu(1, 0x0100, 10)), 0);
    }
}

// Gives each test its own empty directory under the system temp path, named by process id and test
// name, and removes it afterwards.
class StateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vdrive_state_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Points the drive's state file into the test directory and collects every log message in
    // messages_, so a test can check that a load logged nothing or exactly one line.
    DriveOptions options(const std::string& family) {
        DriveOptions o = Options(family);
        o.stateFile = (dir_ / "state.txt").string();
        o.log = [this](const std::string& s) { messages_.push_back(s); };
        return o;
    }
    // Replaces the state file with any text before a drive is built, to test how a load treats it.
    void writeFile(const std::string& text) {
        std::ofstream(dir_ / "state.txt", std::ios::binary) << text;
    }
    std::filesystem::path dir_;
    std::vector<std::string> messages_;
};

// The inner scope destroys the first drive before the second is built on the same file, so the
// values must already be in the file by then.
TEST_F(StateFileTest, NonVolatileValuesSurviveARestart) {
    {
        VirtualDrive d(options("B"));
        Master m(d, false);
        EXPECT_EQ(m.write(1, 0x0200, 700), 0);     // non-volatile
        EXPECT_EQ(m.write(1, 0x0407, 3), 0);       // RAM only
        EXPECT_EQ(m.write(1, 0x0109, 0xFF9C), 0);  // -100, signed
        EXPECT_EQ(m.write(1, 0x0300, 17), 0);      // the station too
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / "state.txt"));
    VirtualDrive d(options("B"));
    EXPECT_EQ(d.reg(0x0200), 700);
    // 0x0407 was written to 3 but is not carried over, so the new drive reads 0.
    EXPECT_EQ(d.reg(0x0407), 0);
    EXPECT_EQ(d.reg(0x0109), 0xFF9C);
    EXPECT_EQ(d.link().station, 17);
    // A good load logs nothing.
    EXPECT_TRUE(messages_.empty());
    // No temporary files are left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(StateFileTest, KeypadBlocksSurviveARestart) {
    {
        VirtualDrive kp(options("KPA"));
        Master m(kp, false);
        EXPECT_EQ(m.write(1, 0x0716, 42), 0);
        EXPECT_EQ(m.write(1, 0x0000, 0x5A5A), 0);
        EXPECT_EQ(m.write(1, 0x01FF, 9), 0);
    }
    VirtualDrive kp(options("KPA"));
    // Selecting block 42 on the new keypad exposes the contents written before the restart.
    kp.setReg(0x0716, 42);
    EXPECT_EQ(kp.reg(0x0000), 0x5A5A);
    EXPECT_EQ(kp.reg(0x01FF), 9);
}

// Each broken file is rejected whole: 0x0200 keeps its default 35 and exactly one message
// containing the case's phrase is logged.
TEST_F(StateFileTest, ABrokenFileIsIgnoredWithAMessage) {
    // A valid header and line; appending one bad line to it shows that the good line before it is
    // dropped too.
    const std::string ok = "drive B-1025\nP 0200 700\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"another drive",             "drive A-1008\nP 0200 7\n", "belongs to drive A-1008"},
        {"garbage",                   "\x01\x02\xff\xfe\n",       "ignored"                },
        {"a value beyond the limits", ok + "P 0200 9999\n",       "limits"                 },
        {"a read-only register",      ok + "P 0000 1\n",          "non-volatile"           },
        {"a RAM register",            ok + "P 0407 1\n",          "non-volatile"           },
        {"a truncated line",          ok + "P 0201\n",            "malformed"              },
        {"a keypad line in a drive",  ok + "K 1 0000 5\n",        "keypad"                 },
        {"an empty file",             "",                         "not a state file"       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        writeFile(c.text);
        VirtualDrive d(options("B"));
        EXPECT_EQ(d.reg(0x0200), 35);  // the default: nothing of the file is taken
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_[0].find(c.message), std::string::npos) << messages_[0];
    }
    // Random bytes never crash the load.
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        std::string junk(rng() % 200, '\0');
        for (char& ch : junk) ch = static_cast<char>(rng());
        writeFile(i % 2 ? "drive B-1025\n" + junk : junk);
        VirtualDrive d(options("B"));
        // Whatever the file held, P0-00 still reads 1025.
        EXPECT_EQ(d.reg(0x0000), 1025);
    }
}

}  // namespace
}  // namespace orva::vdrive::test

namespace orva::vdrive::test {
namespace {

// Each round moves the station between 1 and 2 and then writes 0x0200 at the new station, so the
// reader must only ever see station 1 or 2.
TEST(VdriveThreads, ConcurrentCallersSeeConsistentState) {
    // A transport thread feeds frames while another reads the link and registers.
    VirtualDrive d(Options("B", 1025, 1, 7));
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const DriveLink l = d.link();
            EXPECT_TRUE(l.station == 1 || l.station == 2);
            (void)d.line();
            (void)d.reg(0x0200);
            d.setReg(0x0201, 100);
            (void)d.servoOn();
        }
    });
    Master m(d, false);
    for (int i = 0; i < 200; ++i) {
        // Even rounds go from 1 to 2, odd rounds from 2 to 1.
        const uint8_t from = static_cast<uint8_t>(1 + i % 2), to = static_cast<uint8_t>(2 - i % 2);
        EXPECT_EQ(m.write(from, 0x0300, to), 0);
        EXPECT_EQ(m.write(to, 0x0200, static_cast<uint16_t>(i)), 0);
    }
    stop = true;
    reader.join();
    // The last round writes i = 199.
    EXPECT_EQ(d.reg(0x0200), 199);
}

}  // namespace
}  // namespace orva::vdrive::test
