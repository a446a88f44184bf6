// orva-vdrive --modbus-tcp against libmodbus's TCP client and pymodbus's: the gateway carries
// reads, writes and the drive's exceptions, and answers "target failed to respond" (0x0B) for
// a station nobody has.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <cerrno>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Programs.h"

namespace {

using namespace orva::test;

// "modbus-tcp://127.0.0.1:N" -> N
int PortOf(const std::string& endpoint) {
    return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
}

TEST(GatewayThroughLibmodbus, ReadsWritesAndExceptions) {
    // The same checks run with the drive on two serial protocol indices, so the gateway is
    // exercised over both line framings.
    for (const char* protocol : {"0", "7"}) {  // an ASCII line and an RTU line behind it
        Vdrive drive({"--family", "B", "--protocol-index", protocol, "--modbus-tcp", "0"});
        ASSERT_FALSE(drive.device().empty());
        // The port is taken from the endpoint the drive reports, not from the argument.
        const std::string endpoint = drive.listening();
        ASSERT_FALSE(endpoint.empty());
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", PortOf(endpoint));
        ASSERT_NE(ctx, nullptr);
        // A 3-second response timeout makes a silent gateway fail the test instead of hanging it.
        modbus_set_response_timeout(ctx, 3, 0);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
        modbus_set_slave(ctx, 1);
        uint16_t v[3] = {};
        ASSERT_EQ(modbus_read_registers(ctx, 0x0000, 1, v), 1) << modbus_strerror(errno);
        // P0-00 holds the firmware version, 1025 for family B here.
        EXPECT_EQ(v[0], 1025);
        ASSERT_EQ(modbus_write_register(ctx, 0x0109, 700), 1) << modbus_strerror(errno);
        const uint16_t two[] = {5, 6};
        ASSERT_EQ(modbus_write_registers(ctx, 0x010A, 2, two), 2) << modbus_strerror(errno);
        // One request covers 0x0109..0x010B, so it checks both the single write and the two
        // registers of the block write.
        ASSERT_EQ(modbus_read_registers(ctx, 0x0109, 3, v), 3) << modbus_strerror(errno);
        EXPECT_EQ(v[0], 700);
        EXPECT_EQ(v[2], 6);
        EXPECT_EQ(modbus_write_register(ctx, 0x0000, 5), -1);  // read-only: exception 6
        // libmodbus reports Modbus exception 6 as EMBXSBUSY.
        EXPECT_EQ(errno, EMBXSBUSY) << modbus_strerror(errno);
        // No station 9 exists, so the gateway answers exception 0x0B, which libmodbus reports as
        // EMBXGTAR.
        modbus_set_slave(ctx, 9);
        EXPECT_EQ(modbus_read_registers(ctx, 0x0000, 1, v), -1);
        EXPECT_EQ(errno, EMBXGTAR) << modbus_strerror(errno);
        modbus_close(ctx);
        modbus_free(ctx);
    }
}

// Runs the pymodbus client script with one op per argument and returns its stdout split into
// lines, one per op; a nonzero exit fails the calling test.
std::vector<std::string> PyModbus(const std::vector<std::string>& ops) {
    std::vector<std::string> args = {"/usr/bin/python3", IO_PYMODBUS_CLIENT};
    args.insert(args.end(), ops.begin(), ops.end());
    ChildProcess client(args);
    EXPECT_TRUE(client.started()) << "cannot start /usr/bin/python3";
    const std::string text = ChildProcess::ReadAll(client.out());
    EXPECT_EQ(client.finish(), 0)
        << "pymodbus client failed (a missing module and its package are named above)";
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

TEST(GatewayThroughPymodbus, ReadsWritesAndExceptions) {
    Vdrive drive({"--family", "B", "--protocol-index", "3", "--modbus-tcp", "0"});
    ASSERT_FALSE(drive.device().empty());
    const std::string endpoint = drive.listening();
    ASSERT_FALSE(endpoint.empty());
    struct Case {
        std::string op, expected;
    };
    // The first op connects; each later op prints "ok" with any values read, or "exc" with the
    // code: 1 for an address outside groups 0..6, 6 for read-only P0-00, 11 for a missing station.
    // The last read shows the connection survives the exceptions.
    const std::vector<Case> cases = {
        {"tcp 127.0.0.1 " + std::to_string(PortOf(endpoint)), "ok"          },
        {"read 1 0 1",                                        "ok 1025"     },
        {"write 1 0x0109 65000",                              "ok"          },
        {"writes 1 0x010A 5,6",                               "ok"          },
        {"read 1 0x0109 3",                                   "ok 65000 5 6"},
        {"read 1 0x0F00 1",                                   "exc 1"       },
        {"write 1 0 5",                                       "exc 6"       },
        {"read 9 0 1",                                        "exc 11"      },
        {"read 1 0 1",                                        "ok 1025"     },
    };
    std::vector<std::string> ops;
    ops.reserve(cases.size());
    for (const Case& c : cases) ops.push_back(c.op);
    const std::vector<std::string> got = PyModbus(ops);
    // Size is asserted first so the loop never indexes past got.
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].op;
}

}  // namespace
