// CDioSession (the DI/O window's drive side) against the virtual drive in-process.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "link/DriveOwner.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "tools/Dio.h"
#include "tools/GainPanel.h"
#include "tools/ToolFixture.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class DioSessionTest : public ToolFixture {
  protected:
    // As the window's activation: identification opens the port with the link settings.
    std::shared_ptr<vdrive::VirtualDrive> Open(const std::string& family, int firmware = 0) {
        // Attach sets up a virtual drive of the given family and firmware. Identification with
        // kIdentifyAcquire then takes the port, so every session in these tests starts on an
        // identified drive, and ErrMsg tells why if it fails.
        auto d = Attach(family, firmware);
        EXPECT_TRUE(IdentifyDrive(kIdentifyAcquire)) << ErrMsg.get();
        return d;
    }
};

TEST_F(DioSessionTest, RowsAndStatesOfAnOrvaB) {
    auto d = Open("B", 1025);
    d->setReg(0x020B, 2);  // DI2: alarm reset, normally closed
    d->setInputs(0b100001);
    CDioSession s;
    // The first Poll of a new session has no earlier device to compare with, so it builds the rows
    // and reports rebuilt.
    const auto t = s.Poll();
    ASSERT_EQ(t.code, 0) << t.text;
    EXPECT_TRUE(t.rebuilt);
    // ORVA-B has six inputs and three outputs, so rows 6 and kDioMaxDi + 3 lie past them and read
    // "---".
    EXPECT_EQ(s.counts.di, 6);
    EXPECT_EQ(s.counts.dout, 3);
    EXPECT_EQ(s.rows[0].name, "SON servo on");
    // Code 2 set in 0x020B makes DI2 the normally closed alarm reset, hence the "(B)".
    EXPECT_EQ(s.rows[1].name, "ARST alarm reset (B)");
    EXPECT_EQ(s.rows[6].name, "---");
    EXPECT_EQ(s.rows[kDioMaxDi + 3].name, "---");
    // diWord mirrors the inputs set on the drive, and version is the firmware given to Open.
    EXPECT_EQ(s.diWord, 0b100001);
    EXPECT_EQ(s.version, 1025);
    // The same device: no rebuild.
    EXPECT_FALSE(s.Poll().rebuilt);
}

TEST_F(DioSessionTest, ForcedOutputWordDrivesTheOutputs) {
    Open("B", 1025);
    CDioSession s;
    ASSERT_EQ(s.Poll().code, 0);
    // Before any forcing, the drive's status decides the outputs.
    EXPECT_TRUE(DioOutputOn(s.forcedDo, s.doStatus, 0));  // servo ready
    EXPECT_FALSE(DioOutputOn(s.forcedDo, s.doStatus, 2));
    std::string error;
    // ForceOutput writes the forced word. The next Poll reads it back as 0b100, and the drive's
    // status follows it.
    ASSERT_TRUE(s.ForceOutput(2, true, error)) << error;
    ASSERT_EQ(s.Poll().code, 0);
    EXPECT_EQ(s.forcedDo, 0b100);
    EXPECT_EQ(s.doStatus, 0b100);
    // Now that a forced bit is set, only the forced word counts, so output 0 is off.
    EXPECT_FALSE(DioOutputOn(s.forcedDo, s.doStatus, 0));
    EXPECT_TRUE(DioOutputOn(s.forcedDo, s.doStatus, 2));
}

TEST_F(DioSessionTest, SoftwareInputAskedWhenOnAndHandedBackOnRestore) {
    // This is an ORVA-A with DI2 (bit 1) on at its terminals.
    auto d = Open("A", 3203);
    d->setInputs(0b10);
    CDioSession s;
    ASSERT_EQ(s.Poll().code, 0);
    std::string error, asked;
    // DI2 is on: the question; No keeps it on in the software word.
    ASSERT_TRUE(s.SetSoftwareControl(
        1, true,
        [&](const std::string& q) {
            // The callback receives the question text; returning false answers No.
            asked = q;
            return false;
        },
        error))
        << error;
    EXPECT_EQ(asked, "DI2  is ON. Turn off?");
    // Both registers now hold bit 1: 0x0306 takes DI2 under software control, and 0x0407 keeps it
    // on in the software word.
    EXPECT_EQ(d->reg(0x0306), 0b10);
    EXPECT_EQ(d->reg(0x0407), 0b10);
    d->setInputs(0);
    ASSERT_EQ(s.Poll().code, 0);
    EXPECT_EQ(s.diWord, 0b10);  // from the software word now
    // SwitchInput flips DI2 in the software word, here from on to off, which the next Poll shows.
    ASSERT_TRUE(s.SwitchInput(1, error)) << error;
    ASSERT_EQ(s.Poll().code, 0);
    EXPECT_EQ(s.diWord, 0);
    ASSERT_TRUE(s.SwitchInput(1, error)) << error;  // on again in the software word
    // Close hands DI2 back even while its software bit is on.
    ASSERT_TRUE(s.Close(error)) << error;
    EXPECT_EQ(d->reg(0x0306), 0);
    // The software word was cleared too: taking DI2 under software control again shows off.
    d->setReg(0x0306, 0b10);
    EXPECT_EQ(d->reg(0x0407), 0);
}

// What the DI/O tool forces is put back however the forcing ends: the window closed, the
// session dropped on an error (the command line), the program ending on a signal, and the line
// lost at the close and back later.
TEST_F(DioSessionTest, EveryForcingIsPutBackOnEveryEnding) {
    using Force = std::function<bool(CDioSession&, std::string&)>;
    // There are three ways to force the drive, each a chain of calls that must all succeed:
    // software inputs, a forced output, and servo on with a jog.
    const struct {
        const char* what;
        Force force;
    } forcings[] = {
        {"software inputs",
         [](CDioSession& s, std::string& e) {
             return s.SetSoftwareControl(0, true, {}, e) && s.SwitchInput(0, e) &&
                    s.SetSoftwareControl(2, true, {}, e);
         }                                            },
        {"forced outputs",
         [](CDioSession& s, std::string& e) { return s.ForceOutput(1, true, e); }},
        {"servo on and jog",
         [](CDioSession& s, std::string& e) {
             return s.ForceServoOn(true, e) && s.JogStart(true, e);
         }                                            },
    };
    // Each forcing is tried with each of the four endings, on a fresh virtual drive every time.
    enum class End { Close, Dropped, Signal, LineLost };
    const struct {
        const char* what;
        End end;
    } endings[] = {
        {"window closed",        End::Close   },
        {"session dropped",      End::Dropped },
        {"signal",               End::Signal  },
        {"line lost, then back", End::LineLost},
    };
    // These registers are read before the forcing and must hold the same values after every
    // ending.
    const uint16_t watched[] = {reg::P3_06, reg::P4_07, reg::P4_06, reg::P2_30};
    for (const auto& f : forcings) {
        for (const auto& e : endings) {
            SCOPED_TRACE(std::string(f.what) + ", " + e.what);
            auto d = Open("A", 3203);
            std::vector<uint16_t> before;
            for (uint16_t r : watched) before.push_back(d->reg(r));
            {
                CDioSession s;
                std::string refusal, error;
                // Polling must be granted first; refusal says why it was not.
                ASSERT_TRUE(s.BeginPolling(refusal)) << refusal;
                ASSERT_EQ(s.Poll().code, 0);
                ASSERT_TRUE(f.force(s, error)) << error;
                EXPECT_TRUE(s.forcing());
                // Something is forced on the drive now.
                bool changed = d->reg(reg::P4_05) == reg::jog::kPlus;
                // A jog shows as P4-05 holding the plus command, and the other forcings show as a
                // change in a watched register.
                for (size_t i = 0; i < before.size(); ++i)
                    changed |= d->reg(watched[i]) != before[i];
                EXPECT_TRUE(changed);
                switch (e.end) {
                    case End::Close:
                        EXPECT_TRUE(s.Close(error)) << error;
                        break;
                    case End::Dropped:
                        // Nothing is called here: the session only goes out of scope at the
                        // block's end, so its destruction alone must put things back.
                        break;
                    case End::Signal:
                        // For the signal ending, the drive owner ends all forcing at once and must
                        // report nothing left over.
                        EXPECT_TRUE(TheDriveOwner().EndAll().empty());
                        break;
                    case End::LineLost:
                        // With the line silent, the restoring writes get no answer. Close
                        // therefore fails with "Not put back", and the drive owner keeps the
                        // writes pending.
                        line.silent = true;
                        EXPECT_FALSE(s.Close(error));
                        EXPECT_NE(error.find("Not put back"), std::string::npos) << error;
                        EXPECT_FALSE(TheDriveOwner().Pending().empty());
                        break;
                }
            }
            if (e.end == End::LineLost) {
                line.silent = false;
                // Once the line answers again, RetryPending writes what was kept and reports
                // nothing left.
                EXPECT_TRUE(TheDriveOwner().RetryPending().empty());
            }
            // Whatever the ending, nothing stays pending, every watched register is back to its
            // earlier value, and P4-05 holds neither jog command.
            EXPECT_TRUE(TheDriveOwner().Pending().empty());
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(d->reg(watched[i]), before[i]) << "register " << watched[i];
            EXPECT_NE(d->reg(reg::P4_05), reg::jog::kPlus);
            EXPECT_NE(d->reg(reg::P4_05), reg::jog::kMinus);
        }
    }
}

// The jog command written for each direction, with and without the direction invert; a stop
// always writes the stop command.
TEST_F(DioSessionTest, JogWritesTheDirectionsCommand) {
    auto d = Open("B", 1025);
    const struct {
        bool plus, invert;
        uint16_t command;
    } rows[] = {
        {true,  false, 4998},
        {false, false, 4999},
        {true,  true,  4999},
        {false, true,  4998},
    };
    // The values the drive is sent for P4-05 (single-register writes, RTU).
    std::mutex m;
    std::vector<uint16_t> written;
    vdrive::DriveEndpoint e = line.endpoint();
    // The wrapper records each RTU write-single-register (function 0x06) to P4-05. Byte 1 is the
    // function, bytes 2–3 the register and bytes 4–5 the value, high byte first, so 250 arrives as
    // 0x00, 0xFA. Every frame is then passed on, so the virtual drive still answers.
    e.receive = [&, inner = e.receive](std::span<const uint8_t> b, vdrive::Clock::time_point now) {
        if (b.size() >= 6 && b[1] == 0x06 && (b[2] << 8 | b[3]) == reg::P4_05) {
            // The lock guards written against the test's reads after each jog.
            std::lock_guard lock(m);
            written.push_back(static_cast<uint16_t>(b[4] << 8 | b[5]));
        }
        return inner(b, now);
    };
    // The test line is rebuilt on the wrapped endpoint, so the drive is identified again on it.
    UseTestLine(vdrive::InProcessPortFactory(e), 7);
    ASSERT_TRUE(IdentifyDrive(kIdentifyAcquire)) << ErrMsg.get();
    CDioSession s;
    ASSERT_EQ(s.Poll().code, 0);
    std::string error;
    // Each row must see this speed written first.
    ASSERT_TRUE(s.SetJogSpeed("250", error)) << error;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.plus ? "Jog +" : "Jog -") + (r.invert ? ", inverted" : ""));
        written.clear();
        // jogInvert swaps the commands: plus writes 4998 normally and 4999 inverted, and minus
        // does the reverse.
        s.jogInvert = r.invert;
        ASSERT_TRUE(s.JogStart(r.plus, error)) << error;
        // While jogging, P4-05 holds the direction command.
        EXPECT_EQ(d->reg(reg::P4_05), r.command);
        ASSERT_TRUE(s.JogStop(error)) << error;
        std::lock_guard lock(m);
        // One jog writes three values to P4-05 in order: the speed, the direction command, and
        // then 5000 on stop.
        EXPECT_EQ(written, (std::vector<uint16_t>{250, r.command, 5000}));
    }
}

TEST_F(DioSessionTest, FiveRefusedPortsStopThePolling) {
    Open("B", 1025);
    CDioSession s;
    ASSERT_EQ(s.Poll().code, 0);
    // With ScopeState set the port is refused, and Poll reports kPort with stop set and the "Scope
    // is Running!" text.
    ScopeState = 1;
    const auto t = s.Poll();
    EXPECT_EQ(t.code, dioerr::kPort);
    EXPECT_TRUE(t.stop);
    EXPECT_NE(t.text.find("Scope is Running!"), std::string::npos);
}

TEST_F(DioSessionTest, AnsweringFailureKeepsPollingWithoutStopping) {
    Open("KPB");
    CDioSession s;
    // The first tick's result is not checked.
    s.Poll();
    const auto t = s.Poll();
    // The keypad failure is reported, but stop stays false, so the window keeps polling.
    EXPECT_EQ(t.code, dioerr::kKeypad);
    EXPECT_FALSE(t.stop);
}

TEST_F(DioSessionTest, VanishedOrSilentDeviceStopsWithItsMessage) {
    for (bool vanish : {true, false}) {
        SCOPED_TRACE(vanish ? "vanished" : "silent");
        // Each pass reattaches, clears both the gone flag and the silent line, and closes the
        // port, so the second pass starts from the same state as the first.
        Attach("B", 1025);
        *gone = false;
        line.silent = false;
        gComm.ClosePort();
        CDioSession s;
        ASSERT_TRUE(IdentifyDrive(kIdentifyAcquire));
        ASSERT_EQ(s.Poll().code, 0);
        const auto t0 = Clock::now();
        // Either the device disappears or the line stops answering.
        if (vanish)
            *gone = true;
        else
            line.silent = true;
        CDioSession::Tick t;
        // The window polls every 250 ms until the session says stop.
        while (!(t = s.Poll()).stop && Clock::now() - t0 < 10s) std::this_thread::sleep_for(250ms);
        EXPECT_TRUE(t.stop);
        const auto took = Clock::now() - t0;
        EXPECT_LT(took, 2s) << "generous bound; the target is 1 s";
        // The time taken is recorded as a test property.
        RecordProperty(
            vanish ? "vanishedEndedAfterMs" : "silentEndedAfterMs",
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_NE(t.text.find(vanish ? "has gone away" : "no response"), std::string::npos)
            << t.text;
        // Stopping releases the port.
        EXPECT_EQ(PortUser, kPortUserNone);
    }
}

}  // namespace
}  // namespace orva::test
