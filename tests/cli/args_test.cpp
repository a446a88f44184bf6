// orva-cli's command line: address and value forms, options, commands, usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliArgs.h"
#include "cli/CliRun.h"

namespace orva::cli {
namespace {

TEST(CliAddress, Forms) {
    // Plain addresses are decimal or 0x hex up to 0xFFFF; P<group>-<number> takes decimal parts of
    // at most 255 each and gives group*256+number, so P10-99 is 2659. Signs, spaces and other
    // separators are rejected.
    const std::pair<const char*, std::optional<uint16_t>> cases[] = {
        {"0",       0            },
        {"776",     776          },
        {"0x0208",  0x0208       },
        {"0X62c",   0x062C       },
        {"65535",   65535        },
        {"0xFFFF",  0xFFFF       },
        {"P2-08",   0x0208       },
        {"p3-00",   0x0300       },
        {"P0-0",    0            },
        {"P5-01",   0x0501       },
        {"P10-99",  10 * 256 + 99},
        {"65536",   {}           },
        {"0x10000", {}           },
        {"-1",      {}           },
        {"0x",      {}           },
        {"",        {}           },
        {"12a",     {}           },
        {"P2-",     {}           },
        {"P-08",    {}           },
        {"P2-256",  {}           },
        {"P2_08",   {}           },
        {"Px-08",   {}           },
        {"P2-0x8",  {}           },
        {"P256-00", {}           },
        {"+5",      {}           },
        {" 5",      {}           },
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseAddress(text), want) << text;
}

TEST(CliValue, SignedAndUnsignedForms) {
    // Negative values down to -32768 become their 16-bit two's complement, -1 giving 0xFFFF;
    // positives go up to 65535, and hex takes no sign.
    const std::pair<const char*, std::optional<uint16_t>> cases[] = {
        {"0",      0     },
        {"-1",     0xFFFF},
        {"-32768", 0x8000},
        {"32767",  0x7FFF},
        {"65535",  0xFFFF},
        {"0x8000", 0x8000},
        {"-32769", {}    },
        {"65536",  {}    },
        {"-0x1",   {}    },
        {"abc",    {}    },
        {"-",      {}    },
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseRegisterValue(text), want) << text;
}

TEST(CliPort, ComNameIndexAndPath) {
    // COMn is one-based and becomes index n-1, while a bare number is already the index; index 254
    // is rejected in either form.
    EXPECT_EQ(ParsePort("COM3"), (PortChoice{2, {}}));
    EXPECT_EQ(ParsePort("com1"), (PortChoice{0, {}}));
    EXPECT_EQ(ParsePort("2"), (PortChoice{2, {}}));
    // Texts with a slash are kept as device paths, while a bare device name such as ttyUSB0 is
    // rejected.
    EXPECT_EQ(ParsePort("/dev/pts/7"), (PortChoice{std::nullopt, "/dev/pts/7"}));
    EXPECT_EQ(ParsePort("./ttyV0"), (PortChoice{std::nullopt, "./ttyV0"}));
    EXPECT_EQ(ParsePort("COM0"), std::nullopt);
    EXPECT_EQ(ParsePort("COM255"), std::nullopt);
    EXPECT_EQ(ParsePort("254"), std::nullopt);
    EXPECT_EQ(ParsePort("COM"), std::nullopt);
    EXPECT_EQ(ParsePort("ttyUSB0"), std::nullopt);
}

TEST(CliPort, NetworkEndpointsAndTheAllowance) {
    EXPECT_EQ(ParsePort("tcp://10.0.0.5:4001"), (PortChoice{std::nullopt, "tcp://10.0.0.5:4001"}));
    EXPECT_EQ(ParsePort("modbus-tcp://gw:502?unit=4"),
              (PortChoice{std::nullopt, "modbus-tcp://gw:502?unit=4"}));
    std::string why;
    // The optional second argument receives the reason a port text was rejected.
    EXPECT_EQ(ParsePort("rfc2217://gw", &why), std::nullopt);
    EXPECT_NE(why.find("the port is missing"), std::string::npos) << why;
    std::string err;
    EXPECT_FALSE(ParseCommandLine({"--port", "udp://h:1", "identify"}, &err));
    EXPECT_NE(err.find("--port: \"udp://h:1\" is not a network endpoint"), std::string::npos)
        << err;
    auto p = ParseCommandLine({"--net-latency-ms", "250", "identify"}, &err);
    ASSERT_TRUE(p) << err;
    EXPECT_EQ(p->options.netLatencyMs, 250);
    // The latency allowance accepts 250 but not 10001.
    EXPECT_FALSE(ParseCommandLine({"--net-latency-ms", "10001", "identify"}, &err));
}

// Wrapper so tests can pass a braced list with no error output.
std::optional<ParsedCommandLine> Parse(std::vector<std::string> args, std::string* err = nullptr) {
    return ParseCommandLine(args, err);
}

TEST(CliCommandLine, OptionsAndCommands) {
    // Options take their value either as the next word or after '='; COM4 becomes index 3.
    auto p = Parse({"--port", "COM4", "--baud-index=3", "--protocol-index", "7", "--station", "5",
                    "--retries", "3", "--json", "--trace", "read-regs", "P2-08", "4"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->options.port, (PortChoice{3, {}}));
    EXPECT_EQ(p->options.baudIndex, 3);
    EXPECT_EQ(p->options.protocolIndex, 7);
    EXPECT_EQ(p->options.station, 5);
    EXPECT_EQ(p->options.retries, 3);
    EXPECT_TRUE(p->options.json);
    EXPECT_TRUE(p->options.trace);
    EXPECT_EQ(p->command.id, CommandId::ReadRegs);
    EXPECT_EQ(p->command.address, 0x0208);
    EXPECT_EQ(p->command.count, 4);

    p = Parse({"read-regs", "0x12"});
    ASSERT_TRUE(p);
    // Options not given stay empty rather than taking defaults, and read-regs counts one register
    // when no count follows.
    EXPECT_FALSE(p->options.port);
    EXPECT_FALSE(p->options.station);
    EXPECT_EQ(p->command.count, 1);

    p = Parse({"write-regs", "P3-00", "1", "-2", "0xFFFF"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->command.id, CommandId::WriteRegs);
    // Written values follow ParseRegisterValue, so -2 becomes 0xFFFE.
    EXPECT_EQ(p->command.values, (std::vector<uint16_t>{1, 0xFFFE, 0xFFFF}));

    p = Parse({"write-reg", "520", "-5"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->command.address, 520);
    EXPECT_EQ(p->command.values, (std::vector<uint16_t>{0xFFFB}));

    for (const char* name : {"identify", "autodetect"}) {
        p = Parse({name});
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->command.name, name);
    }
    p = Parse({"read-conf", "P1-01"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->command.id, CommandId::ReadConf);
    EXPECT_EQ(p->command.address, 0x0101);

    // --help parses on its own, with no command required.
    p = Parse({"--help"});
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->help);
}

TEST(CliCommandLine, UsageErrors) {
    // Each case must fail with a non-empty message; options after the command and '=' on a plain
    // flag such as --json are rejected.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--json"},
        {"frobnicate"},
        {"--colour", "identify"},
        {"--port"},
        {"--port", "ttyS0", "identify"},
        {"--baud-index", "8", "identify"},
        {"--protocol-index", "-1", "identify"},
        {"--station", "0", "identify"},
        {"--station", "x", "identify"},
        {"--retries", "0", "identify"},
        {"--json=1", "identify"},
        {"read-regs"},
        {"read-regs", "P2-08", "0"},
        {"read-regs", "P2-08", "1", "2"},
        {"read-regs", "Q2-08"},
        {"write-reg", "1"},
        {"write-reg", "1", "2", "3"},
        {"write-reg", "1", "70000"},
        {"write-regs", "1"},
        {"read-conf"},
        {"identify", "extra"},
        {"autodetect", "1"},
        {"identify", "--json"}, // options come before the command
    };
    for (const auto& args : bad) {
        std::string err;
        EXPECT_FALSE(Parse(args, &err)) << testing::PrintToString(args);
        EXPECT_FALSE(err.empty()) << testing::PrintToString(args);
    }
    std::vector<std::string> many = {"write-regs", "0"};
    // write-regs takes at most kMaxWriteRegs values after the address; one more is a usage error.
    for (int i = 0; i < kMaxWriteRegs; ++i) many.push_back(std::to_string(i));
    EXPECT_TRUE(Parse(many));
    many.push_back("1");
    EXPECT_FALSE(Parse(many));
}

TEST(CliRun, UsageErrorExitsTwoBeforeTouchingAnything) {
    std::ostringstream out, err;
    // P9-999 fails as a bad address, so nothing is written to out and err gives the reason
    // followed by the usage.
    EXPECT_EQ(RunCommandLine({"read-regs", "P9-999"}, out, err), kExitUsage);
    EXPECT_TRUE(out.str().empty());
    EXPECT_NE(err.str().find("bad address"), std::string::npos);
    EXPECT_NE(err.str().find("usage: orva-cli"), std::string::npos);

    std::ostringstream out2, err2;
    EXPECT_EQ(RunCommandLine({"--help"}, out2, err2), kExitOk);
    // The help text must name every command in CommandTable.
    for (const CommandSpec& spec : CommandTable())
        EXPECT_NE(out2.str().find(spec.name), std::string::npos) << spec.name;
}

TEST(CliJson, QuotesControlAndSpecialCharacters) {
    EXPECT_EQ(JsonQuote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
    EXPECT_EQ(JsonQuote("\xe7\xa8\x8b"), "\"\xe7\xa8\x8b\"");
}

}  // namespace
}  // namespace orva::cli
