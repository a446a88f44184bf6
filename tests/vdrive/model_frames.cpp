// The drive's Modbus slave: framing, pieces, stations, checksums, functions.
#include <gtest/gtest.h>

#include "ModelWire.h"

namespace orva::vdrive::test {
namespace {

TEST(VdriveFrames, ReadsP0_00InBothFramingsExactly) {
    // The requests of the drive link's own examples, byte for byte.
    VirtualDrive rtuDrive(Options("B", 1025, 1, 7));
    const Bytes rtuReq{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    EXPECT_EQ(Rtu(ReadPdu(1, 0, 1)), rtuReq);
    EXPECT_EQ(rtuDrive.receive(rtuReq, {}), Rtu({0x01, 0x03, 0x02, 0x04, 0x01}));

    VirtualDrive asciiDrive(Options("B", 1025, 1, 0));
    const std::string req = ":010300000001FB\r\n";
    const std::string expected = ":0103020401F5\r\n";
    const Bytes reply = asciiDrive.receive(Bytes(req.begin(), req.end()), {});
    EXPECT_EQ(std::string(reply.begin(), reply.end()), expected);
    EXPECT_EQ(reply.size(), 11u + 4u);  // the link expects 11 + 4 x count characters
}

class FramingTest : public ::testing::TestWithParam<bool> {};

TEST_P(FramingTest, EachFunctionAnswersInTheRequestFraming) {
    const bool ascii = GetParam();
    VirtualDrive d(Options("B", 1025, 3, ascii ? 1 : 8));
    Master m(d, ascii);
    // 0x03, several words
    Bytes r = m.ask(ReadPdu(3, 0x0300, 3));
    EXPECT_EQ(r, (Bytes{3, 0x03, 6, 0, 3, 0, 1, 0, static_cast<uint8_t>(ascii ? 1 : 8)}));
    // 0x06 echoes the request
    EXPECT_EQ(m.ask(WritePdu(3, 0x0200, 77)), WritePdu(3, 0x0200, 77));
    EXPECT_EQ(d.reg(0x0200), 77);
    // 0x10 answers address and count
    r = m.ask(WriteManyPdu(3, 0x0122, {300, 400, 5}));
    EXPECT_EQ(r, (Bytes{3, 0x10, 0x01, 0x22, 0, 3}));
    EXPECT_EQ(d.reg(0x0123), 400);
    // 0x67 identity: three words, byte count 6 (reply length 23 ASCII / 11 RTU)
    const Bytes idReq = ReadPdu(3, 0x0012, 3, 0x67);
    EXPECT_EQ(m.ask(idReq), (Bytes{3, 0x67, 6, 0, 3, 0, 2, 0, 0}));
    EXPECT_EQ(m.raw(m.frame(idReq)).size(), ascii ? 23u : 11u);
    // 0xF0 configuration block of P1-09 (signed in 1025): 16 words, value word last
    const Bytes cfReq = ReadPdu(3, 0x0109, 16, 0xF0);
    r = m.ask(cfReq);
    ASSERT_EQ(r.size(), 3u + 32u);
    EXPECT_EQ(r[2], 32);
    EXPECT_EQ(r[3] << 8 | r[4], 6000);            // MAX_V
    EXPECT_EQ(r[5] << 8 | r[6], 0x10000 - 6000);  // MIN_V
    EXPECT_EQ(r[7] << 8 | r[8], 100);             // DEF_V
    EXPECT_EQ(r[9] << 8 | r[10], 0x001E);         // signed, at once, non-volatile, running
    EXPECT_EQ(r[14], 'S');                        // PADS "SP1"
    EXPECT_EQ(r[24], 'r');                        // PAUN "rpm"
    EXPECT_EQ(r[33] << 8 | r[34], 100);           // VAL = the value now
    EXPECT_EQ(m.raw(m.frame(cfReq)).size(), ascii ? 75u : 37u);
}

TEST_P(FramingTest, FramesInPiecesAreAssembled) {
    const bool ascii = GetParam();
    VirtualDrive d(Options("B", 1025, 1, ascii ? 0 : 6));
    Master m(d, ascii);
    const Bytes req = m.frame(WriteManyPdu(1, 0x0122, {1, 2, 3, 4}));
    // Byte by byte, close together: only the last byte brings the reply.
    for (size_t i = 0; i + 1 < req.size(); ++i)
        EXPECT_TRUE(m.rawAt({req[i]}, std::chrono::microseconds(100)).empty()) << i;
    const Bytes reply = m.rawAt({req.back()}, std::chrono::microseconds(100));
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(DecodeReply(reply, ascii), (Bytes{1, 0x10, 0x01, 0x22, 0, 4}));
    // Two requests in one piece get two replies.
    Bytes two = m.frame(ReadPdu(1, 0x0000, 1));
    const Bytes second = m.frame(ReadPdu(1, 0x0203, 1));
    two.insert(two.end(), second.begin(), second.end());
    const Bytes both = m.raw(two);
    const Bytes r1 = m.frame(Bytes{1, 3, 2, 0x04, 0x01});
    EXPECT_EQ(both.size(), 2 * r1.size());
}

TEST_P(FramingTest, OtherStationsAndBadChecksumsGetNoAnswer) {
    const bool ascii = GetParam();
    VirtualDrive d(Options("B", 1025, 5, ascii ? 2 : 7));
    Master m(d, ascii);
    EXPECT_TRUE(m.ask(ReadPdu(6, 0, 1)).empty());
    EXPECT_TRUE(m.ask(WritePdu(4, 0x0200, 9)).empty());
    EXPECT_NE(d.reg(0x0200), 9);
    Bytes bad = m.frame(WritePdu(5, 0x0200, 9));
    bad[ascii ? bad.size() - 3 : bad.size() - 1] ^= 0x01;  // checksum digit / byte
    EXPECT_TRUE(m.raw(bad).empty());
    EXPECT_NE(d.reg(0x0200), 9);
    // The drive is not confused afterwards.
    EXPECT_EQ(m.read(5, 0x0000), 1025);
}

TEST_P(FramingTest, Station255AnswersReadsOnly) {
    const bool ascii = GetParam();
    VirtualDrive d(Options("B", 1025, 42, ascii ? 4 : 6));
    Master m(d, ascii);
    // The search for an unknown station reads P3-00 at 255 and learns the station.
    EXPECT_EQ(m.ask(ReadPdu(255, 0x0300, 1)), (Bytes{255, 3, 2, 0, 42}));
    EXPECT_EQ(m.ask(ReadPdu(255, 0x0012, 3, 0x67)).size(), 9u);
    EXPECT_TRUE(m.ask(WritePdu(255, 0x0300, 7)).empty());
    EXPECT_EQ(d.link().station, 42);
    // Station 0 is a broadcast: writes are carried out and never answered.
    EXPECT_TRUE(m.ask(WritePdu(0, 0x0200, 123)).empty());
    EXPECT_EQ(d.reg(0x0200), 123);
    EXPECT_TRUE(m.ask(ReadPdu(0, 0x0200, 1)).empty());
}

INSTANTIATE_TEST_SUITE_P(AsciiAndRtu, FramingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Ascii" : "Rtu";
                         });

TEST(VdriveFrames, SilenceEndsAPartialRtuFrame) {
    VirtualDrive d(Options("B", 1025, 1, 7));  // 9600 baud, 11 bits: 3.5 chars = 4 ms
    Master m(d, false);
    const Bytes req = Rtu(ReadPdu(1, 0, 1));
    EXPECT_TRUE(m.raw(Bytes(req.begin(), req.begin() + 3)).empty());
    // The rest after a long pause is the start of a new (broken) frame: no answer.
    EXPECT_TRUE(m.rawAt(Bytes(req.begin() + 3, req.end()), std::chrono::milliseconds(5)).empty());
    // A complete frame after the next pause is answered.
    EXPECT_FALSE(m.raw(req).empty());
    // A gap shorter than 3.5 characters keeps the frame together.
    EXPECT_TRUE(m.raw(Bytes(req.begin(), req.begin() + 3)).empty());
    EXPECT_FALSE(m.rawAt(Bytes(req.begin() + 3, req.end()), std::chrono::milliseconds(2)).empty());
}

TEST(VdriveFrames, ADriveDecodesOnlyItsOwnFraming) {
    VirtualDrive rtu(Options("B", 1025, 1, 7));
    EXPECT_TRUE(rtu.receive(Ascii(ReadPdu(1, 0, 1)), {}).empty());
    VirtualDrive ascii(Options("B", 1025, 1, 1));
    EXPECT_TRUE(ascii.receive(Rtu(ReadPdu(1, 0, 1)), {}).empty());
    // Unless told to take both; it then answers each in its own framing.
    DriveOptions o = Options("B", 1025, 1, 1);
    o.anyFraming = true;
    VirtualDrive both(o);
    EXPECT_EQ(both.receive(Rtu(ReadPdu(1, 0, 1)), {}), Rtu({1, 3, 2, 0x04, 0x01}));
    EXPECT_EQ(both.receive(Ascii(ReadPdu(1, 0, 1)),
                           VirtualDrive::Clock::time_point{} + std::chrono::seconds(1)),
              Ascii({1, 3, 2, 0x04, 0x01}));
}

TEST(VdriveFrames, AsciiNoiseAndLowerCaseHex) {
    VirtualDrive d(Options("B", 1025, 1, 0));
    Master m(d, true);
    // Noise before the colon is skipped; a colon restarts a frame; lower-case hex is read.
    std::string s = "xx:0103:010300000001fb\r\n";
    const Bytes r = m.raw(Bytes(s.begin(), s.end()));
    EXPECT_EQ(DecodeReply(r, true), (Bytes{1, 3, 2, 0x04, 0x01}));
    // Not hex, odd length, missing CR: dropped.
    for (std::string bad : {":01030000000GFB\r\n", ":010300000001F\r\n", ":010300000001FB\n"})
        EXPECT_TRUE(m.raw(Bytes(bad.begin(), bad.end())).empty()) << bad;
}

}  // namespace
}  // namespace orva::vdrive::test
