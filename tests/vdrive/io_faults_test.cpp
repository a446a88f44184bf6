// Seeded fault injection: parsing, what each fault does, and repeatability.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "io_test_responder.h"
#include "vdrive/Faults.h"
#include "vdrive/InProcessPort.h"

namespace orva::vdrive {
namespace {

// Each case gives the text, whether it parses, and the four shares expected when it does. Rejected
// here are out-of-range values, shares adding up past 1, non-numbers, empty values, a missing '=',
// unknown keys, a trailing comma and empty text.
TEST(FaultSpec, Parses) {
    struct Case {
        const char* text;
        bool ok;
        // The shares default to 0, and they are only compared for the texts that parse.
        double drop = 0, corrupt = 0, truncate = 0, delay = 0;
    } cases[] = {
        // "drop=0.6,corrupt=0.6": more than every answer.
        {"drop=0.1,corrupt=0.2,truncate=0.05,delay=0.3", true,  0.1, 0.2, 0.05, 0.3},
        {"delay=1",                                      true,  0,   0,   0,    1  },
        {"truncate=0,drop=0.5",                          true,  0.5, 0,   0,    0  },
        {"drop=0.6,corrupt=0.6",                         false, 0,   0,   0,    0  },
        {"drop=1.5",                                     false, 0,   0,   0,    0  },
        {"drop=-0.1",                                    false, 0,   0,   0,    0  },
        {"drop=abc",                                     false, 0,   0,   0,    0  },
        {"drop=",                                        false, 0,   0,   0,    0  },
        {"drop",                                         false, 0,   0,   0,    0  },
        {"vanish=0.1",                                   false, 0,   0,   0,    0  },
        {"drop=0.1,",                                    false, 0,   0,   0,    0  },
        {"",                                             false, 0,   0,   0,    0  },
    };
    for (const Case& c : cases) {
        FaultSpec spec;
        // The seed is set before parsing, so the check below shows that parsing leaves alone a
        // field the text does not name.
        spec.seed = 77;
        std::string error;
        EXPECT_EQ(ParseFaultSpec(c.text, spec, error), c.ok) << c.text;
        if (!c.ok) {
            // A rejected text must come with a reason; the spec's fields are not checked then.
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_DOUBLE_EQ(spec.drop, c.drop);
        EXPECT_DOUBLE_EQ(spec.corrupt, c.corrupt);
        EXPECT_DOUBLE_EQ(spec.truncate, c.truncate);
        EXPECT_DOUBLE_EQ(spec.delay, c.delay);
        EXPECT_EQ(spec.seed, 77u) << "the seed is kept";
    }
}

// vanish-after and silent-after count answers, and for= is the silence's length in ms. for= is
// refused on its own, and vanish-after=0 is refused while silent-after=0 is accepted.
TEST(FaultSpec, ParsesVanishAndSilence) {
    struct Case {
        const char* text;
        bool ok;
        // Optional, so an absent setting (nullopt) stays distinct from a setting of 0.
        std::optional<uint64_t> vanish, silent;
        int forMs = 0;
        // clang-format off
    } cases[] = {
        {"vanish-after=5",                  true,  5,            std::nullopt, 0  },
        {"silent-after=0",                  true,  std::nullopt, 0,            0  },
        {"silent-after=3,for=250",          true,  std::nullopt, 3,            250},
        {"drop=0.1,silent-after=2,for=10",  true,  std::nullopt, 2,            10 },
        {"vanish-after=0",                  false, std::nullopt, std::nullopt, 0  },
        {"vanish-after=-1",                 false, std::nullopt, std::nullopt, 0  },
        {"silent-after=x",                  false, std::nullopt, std::nullopt, 0  },
        {"for=100",                         false, std::nullopt, std::nullopt, 0  },
        {"silent-after=1,for=",             false, std::nullopt, std::nullopt, 0  },
    };
    // clang-format on
    for (const Case& c : cases) {
        FaultSpec spec;
        std::string error;
        // ASSERT stops the test, so the fields of a spec that parsed against expectation are never
        // compared.
        ASSERT_EQ(ParseFaultSpec(c.text, spec, error), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(spec.vanishAfter, c.vanish) << c.text;
        EXPECT_EQ(spec.silentAfter, c.silent) << c.text;
        EXPECT_EQ(spec.silentFor.count(), c.forMs) << c.text;
        // This holds even for "silent-after=0", which sets no share, so any() also counts the
        // vanish and silence settings.
        EXPECT_TRUE(spec.any());
    }
}

// A port of the factory on the responder's line, reads limited to `totalMs`.
std::unique_ptr<SerialPort> OpenPort(const SerialPortFactory& factory, uint32_t totalMs = 30) {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void.
    std::unique_ptr<SerialPort> port = factory();
    EXPECT_TRUE(port->open("ttyV0"));
    EXPECT_TRUE(port->setLine(LineSettings{}));
    CommTimeouts t;
    t.ReadTotalTimeoutConstant = totalMs;
    EXPECT_TRUE(port->setTimeouts(t));
    return port;
}

// One request; the answer as read (empty on silence), nullopt when the port failed.
std::optional<std::string> Ask(SerialPort& port, int n) {
    size_t count = 0;
    if (!port.write(reinterpret_cast<const uint8_t*>("Q\n"), 2, count)) return std::nullopt;
    // The buffer holds exactly the bytes of the responder's nth answer, so a whole answer ends the
    // read on the count. A dropped, truncated or silenced answer leaves the read to end on the
    // total timeout with fewer bytes.
    std::string got(test::LineResponder::answer(n).size(), '\0');
    if (!port.read(reinterpret_cast<uint8_t*>(got.data()), got.size(), count)) return std::nullopt;
    // Trims to what arrived: the empty string means nothing came, which is different from nullopt
    // (a failed call).
    got.resize(count);
    return got;
}

// Runs once on an unpaced wire and once on a paced one, and the vanish must behave the same on
// both.
TEST(FaultInjector, VanishesAfterTheGivenAnswersForEveryPort) {
    for (bool pace : {false, true}) {
        auto drive = std::make_shared<test::LineResponder>(LineSettings{});
        WireOptions options;
        options.pace = pace;
        FaultSpec spec;
        spec.vanishAfter = 3;
        options.faults = std::make_shared<FaultInjector>(spec);
        const SerialPortFactory factory = InProcessPortFactory(endpointOf(drive), options);
        // 200 ms instead of the default 30 leaves room for a paced answer to arrive whole.
        std::unique_ptr<SerialPort> port = OpenPort(factory, 200);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(Ask(*port, i), test::LineResponder::answer(i));
        EXPECT_EQ(Ask(*port, 4), std::nullopt) << "the line has closed";
        EXPECT_TRUE(port->lastError().vanished);
        EXPECT_EQ(port->lastError().code, EIO);
        EXPECT_NE(port->lastError().text.find("ttyV0 has gone away"), std::string::npos);
        size_t got = 0;
        uint8_t b = 0;
        EXPECT_FALSE(port->read(&b, 1, got)) << "every later call fails the same way";
        EXPECT_TRUE(port->lastError().vanished);
        port->close();
        std::unique_ptr<SerialPort> again = factory();
        EXPECT_FALSE(again->open("ttyV0")) << "the device went with the drive";
        // The drive heard only 3 lines, so the fourth request never reached it.
        EXPECT_EQ(drive->lines(), 3);
    }
}

// Silence lasts 300 ms from the third answer. Requests 3 and 4 read empty but do not fail, and
// request 5 after the silence is answered normally.
TEST(FaultInjector, FallsSilentAfterTheGivenAnswersAndSpeaksAgain) {
    auto drive = std::make_shared<test::LineResponder>(LineSettings{});
    WireOptions options;
    FaultSpec spec;
    spec.silentAfter = 2;
    spec.silentFor = std::chrono::milliseconds(300);
    options.faults = std::make_shared<FaultInjector>(spec);
    std::unique_ptr<SerialPort> port = OpenPort(InProcessPortFactory(endpointOf(drive), options));
    EXPECT_EQ(Ask(*port, 1), test::LineResponder::answer(1));
    EXPECT_EQ(Ask(*port, 2), test::LineResponder::answer(2));
    // Taken just before the first silent request, so the sleep below ends 100 ms after the 300 ms
    // silence.
    const auto silentFrom = Clock::now();
    EXPECT_EQ(Ask(*port, 3), std::string()) << "silent, but the line is there";
    EXPECT_EQ(Ask(*port, 4), std::string());
    EXPECT_FALSE(port->lastError().vanished);
    std::this_thread::sleep_until(silentFrom + std::chrono::milliseconds(400));
    EXPECT_EQ(Ask(*port, 5), test::LineResponder::answer(5)) << "the silence has ended";
    // The drive answered all five lines (answer(5) came back), the injector silenced 2 of them and
    // counted the other 3 as answers.
    EXPECT_EQ(options.faults->count(FaultKind::Silent), 2u);
    EXPECT_EQ(options.faults->answers(), 3u) << "silenced requests take no answer's place";
}

TEST(FaultInjector, EachFaultChangesTheAnswerAsItSays) {
    const std::string frame = ":010302000AF0\r\n";
    // The four shares of 0.25 add up to 1, so every reply takes exactly one of the four faults,
    // and the fixed seed makes the run repeatable.
    FaultSpec spec{0.25, 0.25, 0.25, 0.25, 5};
    FaultInjector faults(spec);
    int seen[5] = {};
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> reply(frame.begin(), frame.end());
        const FaultRecord r = faults.apply(reply);
        // Counts by the kind's enum value; index 1 is Drop, as the comparison with
        // count(FaultKind::Drop) at the end relies on.
        ++seen[static_cast<int>(r.kind)];
        switch (r.kind) {
            case FaultKind::Drop:
                EXPECT_TRUE(reply.empty());
                break;
            case FaultKind::Corrupt: {
                ASSERT_EQ(reply.size(), frame.size());
                int changed = 0;
                for (size_t k = 0; k < frame.size(); ++k) changed += reply[k] != uint8_t(frame[k]);
                EXPECT_EQ(changed, 1);
                // The frame has 15 bytes, so the corrupted byte must sit at 0..12, never on the CR
                // and LF at 13 and 14.
                EXPECT_LT(r.position, frame.size() - 2) << "CR LF carry no data";
                break;
            }
            case FaultKind::Truncate:
                EXPECT_GE(reply.size(), 1u);
                EXPECT_LT(reply.size(), frame.size());
                // A truncated reply is a proper prefix: between 1 and 14 of the 15 bytes.
                EXPECT_EQ(std::string(reply.begin(), reply.end()), frame.substr(0, reply.size()));
                break;
            case FaultKind::Delay:
                EXPECT_EQ(std::string(reply.begin(), reply.end()), frame);
                EXPECT_GE(r.delay, kMinFaultDelay);
                EXPECT_LT(r.delay, kMinFaultDelay + kFaultDelaySpread);
                break;
            case FaultKind::None:
            case FaultKind::Silent:
                ADD_FAILURE() << "shares add up to 1, and the drive never falls silent";
                break;
        }
    }
    // 400 replies over four equal shares give about 100 of each kind; a floor of 50 allows for
    // chance.
    for (int k = 1; k < 5; ++k) EXPECT_GT(seen[k], 50) << FaultKindName(FaultKind(k));
    EXPECT_EQ(faults.answers(), 400u);
    EXPECT_EQ(faults.count(FaultKind::Drop), uint64_t(seen[1]));
}

// The same seed must yield an identical fault log, and another seed a different one.
TEST(FaultInjector, SameSeedSameFaultsInTheSamePlaces) {
    auto run = [](uint64_t seed) {
        FaultInjector f(FaultSpec{0.05, 0.05, 0.05, 0.05, seed});
        for (int i = 0; i < 1000; ++i) {
            // Lengths run from 8 to 37 bytes (8 + i % 30), so fault positions depend on each
            // reply's length.
            std::vector<uint8_t> reply(8 + i % 30, uint8_t(i));
            f.apply(reply);
        }
        return f.log();
    };
    const std::vector<FaultRecord> a = run(42);
    EXPECT_EQ(a, run(42));
    // Four shares of 0.05 fault about 200 of the 1000 replies; 120 and 280 bound that with room
    // for chance.
    EXPECT_NE(a, run(43));
    // About a fifth of the answers, spread over the whole run.
    EXPECT_GT(a.size(), 120u);
    EXPECT_LT(a.size(), 280u);
    // The last fault falls after answer 900, so faults do not stop early in the run.
    EXPECT_GT(a.back().answer, 900u);
}

TEST(FaultInjector, RepeatsThroughTheInProcessPort) {
    // The same requests through ports of a factory in two runs: every answer arrives (or
    // not) the same way.
    auto run = [] {
        auto drive = std::make_shared<test::LineResponder>(LineSettings{});
        WireOptions options;
        // Drop, corrupt and truncate at 0.1 each with no delay share: about 30% of the answers are
        // damaged.
        options.faults = std::make_shared<FaultInjector>(FaultSpec{0.1, 0.1, 0.1, 0, 9});
        const SerialPortFactory factory = InProcessPortFactory(endpointOf(drive), options);
        std::vector<std::string> answers;
        for (int round = 0; round < 3; ++round) {  // the link reopens its port
            std::unique_ptr<SerialPort> port = factory();
            EXPECT_TRUE(port->open("p"));
            EXPECT_TRUE(port->setLine(LineSettings{}));
            CommTimeouts t;
            t.ReadTotalTimeoutConstant = 30;
            EXPECT_TRUE(port->setTimeouts(t));
            for (int i = 0; i < 40; ++i) {
                size_t n = 0;
                EXPECT_TRUE(port->write(reinterpret_cast<const uint8_t*>("Q\n"), 2, n));
                // The number runs on across rounds (41, 42, … in the second), since the drive
                // behind the factory keeps counting lines through reopened ports.
                std::string got(test::LineResponder::answer(int(answers.size()) + 1).size(), '\0');
                EXPECT_TRUE(port->read(reinterpret_cast<uint8_t*>(got.data()), got.size(), n));
                got.resize(n);
                answers.push_back(got);
            }
        }
        // Both the bytes read and the injector's log must repeat, so the second run matches the
        // first in every answer and every fault record.
        return std::make_pair(answers, options.faults->log());
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Every kind of damage is in there, and most answers are whole.
    int whole = 0;
    for (size_t i = 0; i < first.first.size(); ++i)
        whole += first.first[i] == test::LineResponder::answer(int(i) + 1);
    // 120 answers with about 30% damaged leave about 84 whole; 60 and 115 bound that.
    EXPECT_GT(whole, 60);
    EXPECT_LT(whole, 115);
    bool kinds[5] = {};
    // Marks each kind that appears in the log at least once.
    for (const FaultRecord& r : first.second) kinds[int(r.kind)] = true;
    EXPECT_TRUE(kinds[int(FaultKind::Drop)] && kinds[int(FaultKind::Corrupt)] &&
                kinds[int(FaultKind::Truncate)]);
}

}  // namespace
}  // namespace orva::vdrive
