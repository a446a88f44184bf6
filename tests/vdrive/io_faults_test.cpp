// Seeded fault injection: parsing, what each fault does, and repeatability.
#include <gtest/gtest.h>

#include <string>

#include "io_test_responder.h"
#include "vdrive/Faults.h"
#include "vdrive/InProcessPort.h"

namespace orva::vdrive {
namespace {

TEST(FaultSpec, Parses) {
    struct Case {
        const char* text;
        bool ok;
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
        spec.seed = 77;
        std::string error;
        EXPECT_EQ(ParseFaultSpec(c.text, spec, error), c.ok) << c.text;
        if (!c.ok) {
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

TEST(FaultInjector, EachFaultChangesTheAnswerAsItSays) {
    const std::string frame = ":010302000AF0\r\n";
    FaultSpec spec{0.25, 0.25, 0.25, 0.25, 5};
    FaultInjector faults(spec);
    int seen[5] = {};
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> reply(frame.begin(), frame.end());
        const FaultRecord r = faults.apply(reply);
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
                EXPECT_LT(r.position, frame.size() - 2) << "CR LF carry no data";
                break;
            }
            case FaultKind::Truncate:
                EXPECT_GE(reply.size(), 1u);
                EXPECT_LT(reply.size(), frame.size());
                EXPECT_EQ(std::string(reply.begin(), reply.end()), frame.substr(0, reply.size()));
                break;
            case FaultKind::Delay:
                EXPECT_EQ(std::string(reply.begin(), reply.end()), frame);
                EXPECT_GE(r.delay, kMinFaultDelay);
                EXPECT_LT(r.delay, kMinFaultDelay + kFaultDelaySpread);
                break;
            case FaultKind::None:
                ADD_FAILURE() << "shares add up to 1";
                break;
        }
    }
    for (int k = 1; k < 5; ++k) EXPECT_GT(seen[k], 50) << FaultKindName(FaultKind(k));
    EXPECT_EQ(faults.answers(), 400u);
    EXPECT_EQ(faults.count(FaultKind::Drop), uint64_t(seen[1]));
}

TEST(FaultInjector, SameSeedSameFaultsInTheSamePlaces) {
    auto run = [](uint64_t seed) {
        FaultInjector f(FaultSpec{0.05, 0.05, 0.05, 0.05, seed});
        for (int i = 0; i < 1000; ++i) {
            std::vector<uint8_t> reply(8 + i % 30, uint8_t(i));
            f.apply(reply);
        }
        return f.log();
    };
    const std::vector<FaultRecord> a = run(42);
    EXPECT_EQ(a, run(42));
    EXPECT_NE(a, run(43));
    // About a fifth of the answers, spread over the whole run.
    EXPECT_GT(a.size(), 120u);
    EXPECT_LT(a.size(), 280u);
    EXPECT_GT(a.back().answer, 900u);
}

TEST(FaultInjector, RepeatsThroughTheInProcessPort) {
    // The same requests through ports of a factory in two runs: every answer arrives (or
    // not) the same way.
    auto run = [] {
        auto drive = std::make_shared<test::LineResponder>(LineSettings{});
        WireOptions options;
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
                std::string got(test::LineResponder::answer(int(answers.size()) + 1).size(), '\0');
                EXPECT_TRUE(port->read(reinterpret_cast<uint8_t*>(got.data()), got.size(), n));
                got.resize(n);
                answers.push_back(got);
            }
        }
        return std::make_pair(answers, options.faults->log());
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Every kind of damage is in there, and most answers are whole.
    int whole = 0;
    for (size_t i = 0; i < first.first.size(); ++i)
        whole += first.first[i] == test::LineResponder::answer(int(i) + 1);
    EXPECT_GT(whole, 60);
    EXPECT_LT(whole, 115);
    bool kinds[5] = {};
    for (const FaultRecord& r : first.second) kinds[int(r.kind)] = true;
    EXPECT_TRUE(kinds[int(FaultKind::Drop)] && kinds[int(FaultKind::Corrupt)] &&
                kinds[int(FaultKind::Truncate)]);
}

}  // namespace
}  // namespace orva::vdrive
