// The virtual drive on a pty, seen through Modbus implementations that are not ours:
// libmodbus (RTU) and pymodbus (ASCII and RTU).
//
// A pty carries only 8 data bits without parity (and Linux refuses a tcsetattr that asks for
// nothing else), so the clients talk 8N at the drive's baud rate and stop bits; that is all the
// drive can check there.
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {
namespace {

// The drive's answers to the cases below (firmware B-1025).
constexpr uint16_t kP0_00 = 0x0000;  // firmware version, read-only
constexpr uint16_t kP1_00 = 0x0100;  // not while the servo is on
constexpr uint16_t kP1_09 = 0x0109;  // -6000..6000, signed
constexpr uint16_t kP2_08 = 0x0208;  // special-function codes
// Addresses put the group in the high byte and the parameter number in the low one, for example
// P2-30 is 0x021E since 30 is 0x1E.
constexpr uint16_t kP2_30 = 0x021E;  // 1: servo on
// The tests below show P3-00 holding the station number and P3-01 a baud-rate index: 3 gives 38400
// baud and 5 gives 115200.
constexpr uint16_t kP3_00 = 0x0300;
constexpr uint16_t kP3_01 = 0x0301;
constexpr uint16_t kP4_10 = 0x040A;  // 7 and 8 need the adjustment code first

// An ORVA family "B" drive served on a pty with no faults; clients open the pty's devicePath().
struct DriveOnPty {
    explicit DriveOnPty(int baudIndex, int protocolIndex) {
        DriveOptions o;
        o.family = "B";
        o.baudIndex = baudIndex;
        o.protocolIndex = protocolIndex;
        drive = std::make_shared<VirtualDrive>(o);
        pty = std::make_unique<PtyTransport>(endpointOf(drive), WireOptions{});
        std::string error;
        EXPECT_TRUE(pty->start(error)) << error;
    }
    std::shared_ptr<VirtualDrive> drive;
    std::unique_ptr<PtyTransport> pty;
};

// --- libmodbus ---

struct Rtu {
    // Always 8 data bits and no parity, because a pty carries nothing else. The 1 s response
    // timeout turns a silent drive into ETIMEDOUT within a second.
    Rtu(const std::string& device, int baud, int stopBits, int station) {
        ctx = modbus_new_rtu(device.c_str(), baud, 'N', 8, stopBits);
        EXPECT_NE(ctx, nullptr);
        modbus_set_slave(ctx, station);
        modbus_set_response_timeout(ctx, 1, 0);
        EXPECT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    }
    ~Rtu() {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    // The registers read, or the errno of the failure (a Modbus exception is ENOBASE + code).
    int read(uint16_t address, int count, std::vector<uint16_t>* out = nullptr) {
        // At least one element, so data() is valid for the zero-word case that expects exception
        // 5.
        std::vector<uint16_t> v(std::max(count, 1));
        // libmodbus returns the number of registers read or -1 and sets errno, so callers compare
        // against 0, ETIMEDOUT or Exc(code).
        if (modbus_read_registers(ctx, address, count, v.data()) != count) return errno;
        if (out) *out = v;
        return 0;
    }
    int write(uint16_t address, uint16_t value) {
        return modbus_write_register(ctx, address, value) == 1 ? 0 : errno;
    }
    modbus_t* ctx = nullptr;
};

// libmodbus reports exception code n as errno MODBUS_ENOBASE + n, so Exc(3) is the "illegal data
// value" reply.
int Exc(int code) {
    return MODBUS_ENOBASE + code;
}

TEST(DriveThroughLibmodbus, ReadsWritesAndGetsEachException) {
    DriveOnPty d(1, 6);  // 9600, 8N2 RTU
    Rtu m(d.pty->devicePath(), 9600, 2, 1);

    std::vector<uint16_t> v;
    ASSERT_EQ(m.read(kP0_00, 1, &v), 0);
    EXPECT_EQ(v[0], d.drive->firmware());
    // uint16_t(-1234) is 64302, the signed value's bit pattern; it lies within P1-09's range of
    // -6000..6000.
    ASSERT_EQ(m.write(kP1_09, uint16_t(-1234)), 0);
    EXPECT_EQ(d.drive->reg(kP1_09), uint16_t(-1234)) << "the drive holds what was written";
    // A multiple-register write covering P1-09 and the two registers after it.
    const uint16_t three[] = {11, 22, 33};
    ASSERT_EQ(modbus_write_registers(m.ctx, kP1_09, 3, three), 3) << modbus_strerror(errno);
    ASSERT_EQ(m.read(kP1_09, 3, &v), 0);
    EXPECT_EQ(v, (std::vector<uint16_t>{11, 22, 33}));

    // The order matters: servo-on must come before the write it blocks, and it stays on for the
    // raw reset below.
    struct Case {
        const char* what;
        std::function<int()> op;
        int expected;
    } cases[] = {
        {"no such group",               [&] { return m.read(0x0F00, 1); },      Exc(1)},
        {"no such parameter",           [&] { return m.read(0x00FE, 1); },      Exc(2)},
        {"out of range",                [&] { return m.write(kP1_09, 7000); },  Exc(3)},
        {"more than 10 words",          [&] { return m.read(kP0_00, 11); },     Exc(4)},
        {"no words",                    [&] { return m.read(kP0_00, 0); },      Exc(5)},
        {"read-only",                   [&] { return m.write(kP0_00, 5); },     Exc(6)},
        {"not a special-function code", [&] { return m.write(kP2_08, 12345); }, Exc(7)},
        {"adjustment without its code", [&] { return m.write(kP4_10, 7); },     Exc(8)},
        {"servo on",                    [&] { return m.write(kP2_30, 1); },     0     },
        {"not while servo on",          [&] { return m.write(kP1_00, 1); },     Exc(9)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.op(), c.expected) << c.what;

    // Code 0x29 is beyond libmodbus's table: look at the raw exception reply.
    const uint8_t reset[] = {1, 0x06, 0x02, 0x08, 0x00, 10};
    // libmodbus adds the RTU CRC to a raw request.
    ASSERT_GT(modbus_send_raw_request(m.ctx, reset, sizeof reset), 0);
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    modbus_receive_confirmation(m.ctx, rsp);  // fails on the unknown code, keeps the bytes
    // 0x86 is function 6 with the exception bit 0x80 set.
    EXPECT_EQ(rsp[1], 0x86);
    EXPECT_EQ(rsp[2], 0x29) << "reset code while the servo is on";
    EXPECT_EQ(m.write(kP2_30, 0), 0);
    EXPECT_EQ(m.write(kP1_00, 1), 0) << "allowed again with the servo off";
}

// The drive answers a station or baud-rate write with its old settings, then listens only with the
// new ones.
TEST(DriveThroughLibmodbus, StationAndBaudChangesTakeEffectAfterTheReply) {
    DriveOnPty d(1, 6);
    const std::string dev = d.pty->devicePath();
    {
        Rtu m(dev, 9600, 2, 1);
        ASSERT_EQ(m.write(kP3_00, 7), 0) << "answered by the old station";
        EXPECT_EQ(m.read(kP0_00, 1), ETIMEDOUT) << "station 1 is gone";
        modbus_set_slave(m.ctx, 7);
        std::vector<uint16_t> v;
        ASSERT_EQ(m.read(kP3_00, 1, &v), 0);
        EXPECT_EQ(v[0], 7);
        ASSERT_EQ(m.write(kP3_01, 3), 0) << "answered at the old baud rate";
        EXPECT_EQ(m.read(kP0_00, 1), ETIMEDOUT) << "9600 baud is not heard any more";
    }
    // Baud index 3 is 38400; the drive still uses two stop bits.
    Rtu fast(dev, 38400, 2, 7);
    EXPECT_EQ(fast.read(kP0_00, 1), 0);
    Rtu oneStop(dev, 38400, 1, 7);
    EXPECT_EQ(oneStop.read(kP0_00, 1), ETIMEDOUT) << "8N2 drive, 8N1 program";
}

// --- pymodbus ---

// Runs the pymodbus client script with `ops` and returns its output lines.
std::vector<std::string> PyModbus(const std::vector<std::string>& ops) {
    // The script path comes from the build as IO_PYMODBUS_CLIENT; each op is one argument and gets
    // one output line.
    std::vector<std::string> args = {"/usr/bin/python3", IO_PYMODBUS_CLIENT};
    args.insert(args.end(), ops.begin(), ops.end());
    orva::test::ChildProcess client(args);
    EXPECT_TRUE(client.started()) << "cannot start /usr/bin/python3";
    const std::string text = orva::test::ChildProcess::ReadAll(client.out());
    // A non-zero exit fails the test even if the lines match.
    EXPECT_EQ(client.finish(), 0)
        << "pymodbus client failed (a missing module and its package are named above)";
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

struct PyCase {
    std::string op;
    std::string expected;
};

// Every op runs in a single client process, in order, so the open connection and any station
// change carry over from one op to the next. The output lines are matched to the cases by
// position.
void RunPyCases(const std::vector<PyCase>& cases) {
    std::vector<std::string> ops;
    for (const PyCase& c : cases) ops.push_back(c.op);
    const std::vector<std::string> got = PyModbus(ops);
    // ASSERT, so a short output is never indexed past its end.
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].op;
}

// The client prints "ok" with any values, "exc" with the exception code, or "none" when no answer
// came. Exception 41 is the 0x29 seen raw through libmodbus, and after station 9 is written only
// station 9 is answered.
TEST(DriveThroughPymodbus, AsciiReadsWritesExceptionsAndStationChange) {
    DriveOnPty d(2, 3);  // 19200, 8N2 ASCII
    const std::string open = "open " + d.pty->devicePath() + " ascii 19200 N 8 2";
    RunPyCases({
        {open,                   "ok"                                       },
        {"read 1 0 1",           "ok " + std::to_string(d.drive->firmware())},
        {"write 1 0x0109 700",   "ok"                                       },
        {"writes 1 0x010A 5,6",  "ok"                                       },
        {"read 1 0x0109 3",      "ok 700 5 6"                               },
        {"read 1 0x0F00 1",      "exc 1"                                    },
        {"read 1 0x00FE 1",      "exc 2"                                    },
        {"write 1 0x0109 7000",  "exc 3"                                    },
        {"read 1 0 11",          "exc 4"                                    },
        {"read 1 0 0",           "exc 5"                                    },
        {"write 1 0 5",          "exc 6"                                    },
        {"write 1 0x0208 12345", "exc 7"                                    },
        {"write 1 0x040A 7",     "exc 8"                                    },
        {"write 1 0x021E 1",     "ok"                                       },
        {"write 1 0x0100 1",     "exc 9"                                    },
        {"write 1 0x0208 10",    "exc 41"                                   },
        {"write 1 0x021E 0",     "ok"                                       },
        {"write 1 0x0300 9",     "ok"                                       },
        {"read 1 0 1",           "none"                                     },
        {"read 9 0x0300 1",      "ok 9"                                     },
    });
    // The drive's own link state holds the new station.
    EXPECT_EQ(d.drive->link().station, 9);
}

// After the opening, a port reopened with two stop bits gets no answer. Writing baud index 5
// leaves 9600 unheard, and only 115200 answers, reading back 5.
TEST(DriveThroughPymodbus, RtuReadsWritesAndBaudChange) {
    DriveOnPty d(1, 7);  // 9600, 8E1 RTU: on a pty, 9600 baud with one stop bit
    const std::string dev = d.pty->devicePath();
    // 65000 is -536 as a signed word; two stop bits are not the drive's one.
    RunPyCases({
        {"open " + dev + " rtu 9600 N 8 1",   "ok"                                       },
        {"read 1 0 1",                        "ok " + std::to_string(d.drive->firmware())},
        {"write 1 0x0109 65000",              "ok"                                       },
        {"read 1 0x0109 1",                   "ok 65000"                                 },
        {"read 1 0x0F00 1",                   "exc 1"                                    },
        {"write 1 0 5",                       "exc 6"                                    },
        {"open " + dev + " rtu 9600 N 8 2",   "ok"                                       },
        {"read 1 0 1",                        "none"                                     },
        {"open " + dev + " rtu 9600 N 8 1",   "ok"                                       },
        {"write 1 0x0301 5",                  "ok"                                       },
        {"read 1 0 1",                        "none"                                     },
        {"open " + dev + " rtu 115200 N 8 1", "ok"                                       },
        {"read 1 0x0301 1",                   "ok 5"                                     },
    });
}

}  // namespace
}  // namespace orva::vdrive
