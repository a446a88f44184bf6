// The scope data file: layout written byte by byte, the three layouts read, every refusal,
// the window's open and the text export.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/DriveIdentity.h"
#include "base/State.h"
#include "scope/ScpFile.h"
#include "support/TempHome.h"

namespace orva {
namespace {

// Little-endian bytes, built independently of the writer.
struct Bytes {
    // Output buffer; every helper appends to it and returns *this, so a layout can be written as
    // one chained call.
    std::string s;
    // Takes a 32-bit value but keeps only the low two bytes, low byte first: 0x6630 becomes 0x30
    // then 0x66.
    Bytes& u16(uint32_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
        return *this;
    }
    // Byte i holds bits 8i to 8i+7, so uint32_t(-1500) = 0xFFFFFA24 is written as 24 FA FF FF.
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& f64(double d) {
        // bit_cast reinterprets the double's IEEE pattern as an integer, so the bytes are the
        // stored value and not a rounded number.
        const uint64_t v = std::bit_cast<uint64_t>(d);
        for (int i = 0; i < 8; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // Floats go through u32, so time entries share the same little-endian order as the integer
    // fields.
    Bytes& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
    Bytes& text(std::string_view t) {
        s.append(t);
        return *this;
    }
    Bytes& fill(size_t n, char c) {
        s.append(n, c);
        return *this;
    }
    // Length word, text and "0" padding to the next multiple of 16 (always at least 1 byte).
    Bytes& padded(std::string_view t) {
        // Example: "Note thirteen" has 13 characters, so 2 + 13 = 15 bytes, then 16 - 15 % 16 = 1
        // pad byte makes 16.
        u16(uint32_t(t.size()));
        text(t);
        // With 14 characters, (14 + 2) % 16 is 0, so a full 16 pad bytes follow and the block
        // takes 32 bytes rather than 16.
        return fill(16 - (t.size() + 2) % 16, '0');
    }
};

// The uint8_t casts stop a byte such as 0xFA from sign-extending before the OR; the caller keeps
// at + 1 inside the string.
uint32_t U16At(const std::string& s, size_t at) {
    return uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8);
}
uint32_t U32At(const std::string& s, size_t at) {
    // The second 16-bit read fills the high half, matching the order that Bytes::u32 writes.
    return U16At(s, at) | (U16At(s, at + 2) << 16);
}

// Every channel gets scale 0.25; times and nFlag keep their defaults until a test sets them.
ScpChannel Channel(uint16_t n, uint32_t idx, std::string_view format, std::string_view name,
                   std::vector<int16_t> samples) {
    ScpChannel c;
    c.nCh = n;
    c.nIdx = idx;
    c.dScale = 0.25;
    c.strFormat = format;
    c.strName = name;
    c.samples = std::move(samples);
    return c;
}

// The fixed header values here are the ones the byte-by-byte test spells out again (machine 3,
// trigger level -1500, 1024 points).
ScpFileData Capture(uint16_t type, std::string_view note, std::vector<ScpChannel> channels) {
    ScpFileData d;
    d.fCode = kScpCode;
    d.fVer = kScpVersion;
    d.nDevID = kIdentityOrvaB;
    d.nMachine = 3;
    d.nSubFlag = 1;
    d.nTrigType = 2;
    d.nTrigLevel = -1500;
    d.nCatchFreq = 8;
    d.nCatchPoints = 1024;
    d.nScpSec = 1;
    d.nScopeType = type;
    d.note = note;
    // Data No comes from the first channel's sample count; an empty list gives 0 instead of
    // indexing channels[0].
    d.nDataNo = channels.empty() ? 0 : uint32_t(channels[0].samples.size());
    d.channels = std::move(channels);
    // Counted from d.channels after the move, because the moved-from parameter no longer holds the
    // channels.
    d.nChNo = uint16_t(d.channels.size());
    return d;
}

// A writer failure is reported with its err text, but the output is still returned so the
// comparison that follows also shows.
std::string Encode(const ScpFileData& d) {
    std::string out, err;
    EXPECT_TRUE(EncodeScp(d, out, err)) << err;
    return out;
}

TEST(ScpFile, HeaderAndRecordBytesAreWrittenFieldByField) {
    auto d = Capture(101, "Note thirteen", {Channel(1, 1, "%10.0f", "Motor speed [rpm]", {5, -2})});
    const std::string f = Encode(d);

    Bytes want;
    // File header: code 0x6630, version 0x1001, device 0x00030002, machine 3, then 118 zero bytes,
    // giving 2 + 2 + 4 + 2 + 118 = 128 bytes.
    want.u16(0x6630).u16(0x1001).u32(0x00030002).u16(3).fill(118, '\0');
    // S = 128 + note area 16 + record 16 + 16 + 32 = 208
    want.u16(1).u16(208).u16(1).u16(2).u32(uint32_t(-1500)).u32(2).u16(8).u16(1024).u16(1).u16(101);
    // 24 + 104 = 128, so the fixed sub-header ends at offset 256, where the note length word
    // begins.
    want.fill(104, '\0');
    want.padded("Note thirteen");
    // Record: CH_N, code, 32-bit flag and 64-bit scale fill 16 bytes; the 6-character format pads
    // to 16 and the 17-character name to 32.
    want.u16(1).u16(1).u32(0).f64(0.25).padded("%10.0f").padded("Motor speed [rpm]");
    want.u16(5).u16(uint16_t(-2)).fill(12, '0');  // 4 bytes of samples, 12 of padding
    EXPECT_EQ(f, want.s);
    // The length is taken from the note length and the channel records alone, giving the same 208
    // that is written at offset 130.
    EXPECT_EQ(ScpSubHeaderLength(13, d.channels), 208);
}

TEST(ScpFile, PaddingOfNotesAndSamples) {
    struct Case {
        size_t noteLen;
        size_t notePad;
        size_t samples;
        size_t dataPad;
    };
    // Last two rows: an empty note leaves 2 bytes and pads 14, with no samples giving a full 16; a
    // 30-character note pads 16, and one sample (2 bytes) pads 14.
    const Case cases[] = {
        {13, 1,  7, 2 }, // (13 + 2) mod 16 = 15; 14 bytes of samples
        {14, 16, 8, 16}, // (14 + 2) mod 16 = 0; 16 bytes of samples
        {0,  14, 0, 16},
        {30, 16, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noteLen);
        std::vector<int16_t> samples(c.samples, 7);
        auto d = Capture(2, std::string(c.noteLen, 'n'), {Channel(1, 3, "%8.3f", "A", samples)});
        const std::string f = Encode(d);
        // The note length word sits at 256, so the text starts at 258 and its padding starts right
        // after it.
        const size_t padAt = 258 + c.noteLen;
        EXPECT_EQ(U16At(f, 256), c.noteLen);
        EXPECT_EQ(f.substr(padAt, c.notePad), std::string(c.notePad, '0'));
        const size_t recordAt = padAt + c.notePad;
        // Note padding always ends on a 16-byte boundary, so the first record is aligned.
        EXPECT_EQ(recordAt % 16, 0u);
        EXPECT_EQ(U16At(f, recordAt), 1u);  // CH_N
        // Offset 130 holds the sub-header length measured from offset 128, so adding 128 gives
        // where the samples start.
        const size_t dataAt = 128 + U16At(f, 130);
        // Record = 16 fixed bytes + "%8.3f" (5 + 2 = 7, padded to 16) + "A" (1 + 2 = 3, padded to
        // 16).
        EXPECT_EQ(dataAt, recordAt + 16 + 16 + 16);
        EXPECT_EQ(f.size(), dataAt + 2 * c.samples + c.dataPad);  // type 2: no time entries
        EXPECT_EQ(f.substr(dataAt + 2 * c.samples), std::string(c.dataPad, '0'));
    }
    // TextPadding takes the text length (the 2-byte length word is added inside); DataPadding
    // takes a byte count and gives 16 instead of 0 for an exact multiple.
    EXPECT_EQ(TextPadding(13), 1);
    EXPECT_EQ(TextPadding(14), 16);
    EXPECT_EQ(DataPadding(14), 2);
    EXPECT_EQ(DataPadding(16), 16);
}

TEST(ScpFile, ContinuousTypeOneKeepsTimeEntriesAfterEachChannel) {
    test::TempHome home;
    // Three samples take 6 bytes plus 10 padding; three float times take 12 plus 4, so each
    // channel block is 32 bytes.
    auto c1 = Channel(1, 8, "%10.0f", "Motor rotation speed [rpm]", {1, 2, 3});
    c1.times = {0.5f, 1.25f, 30.0f};
    auto c3 = Channel(3, 13, "%10.0f", "Average load [%]", {-7, 0, 7});
    c3.times = {2, 4, 8};
    c3.nFlag = 3;
    auto d = Capture(1, "", {c1, c3});
    d.nDevID = kIdentityOrvaA;
    const std::string f = Encode(d);
    const size_t dataAt = 128 + U16At(f, 130);
    // Channel 1: 6 bytes of samples + 10 padding, then 12 bytes of times + 4 padding.
    EXPECT_EQ(std::bit_cast<float>(U32At(f, dataAt + 16)), 0.5f);
    // 16 + 12 bytes of times = 28, where the four '0' pad bytes of the time area begin.
    EXPECT_EQ(f.substr(dataAt + 28, 4), "0000");
    EXPECT_EQ(U16At(f, dataAt + 32), uint16_t(-7));  // channel 3 starts after 32 bytes

    // The saved file must match the Encode bytes exactly, so saving adds nothing of its own.
    ASSERT_TRUE(SaveScpFile(home.path("t1.scp"), d));
    EXPECT_EQ(home.read("t1.scp"), f);
    const CFileObj container(home.path("t1.scp"));  // the container reads scope headers too
    EXPECT_TRUE(container.bOpen) << ErrMsg.get();
    EXPECT_EQ(container.fileKind, "Scope File of SCP Format");
    EXPECT_EQ(container.HeadInf.nDevID, static_cast<uint32_t>(kIdentityOrvaA));
    EXPECT_EQ(container.HeadInf.nSubLen, U16At(f, 130));
    // Reading the file back must restore every field written, including the times of both
    // channels.
    ScpFileData back;
    ASSERT_TRUE(LoadScpFile(home.path("t1.scp"), back)) << ErrMsg.get();
    EXPECT_EQ(back.fCode, kScpCode);
    EXPECT_EQ(back.fVer, kScpVersion);
    EXPECT_EQ(back.nDevID, static_cast<uint32_t>(kIdentityOrvaA));
    EXPECT_EQ(back.nMachine, 3);
    EXPECT_EQ(back.nTrigLevel, -1500);
    EXPECT_EQ(back.nDataNo, 3u);
    EXPECT_EQ(back.nScopeType, 1);
    // This layout carries samples, unlike the old layout read further down, where hasSamples stays
    // false.
    EXPECT_TRUE(back.hasSamples);
    ASSERT_EQ(back.channels.size(), 2u);
    EXPECT_EQ(back.channels[0].times, c1.times);
    EXPECT_EQ(back.channels[1].samples, c3.samples);
    EXPECT_EQ(back.channels[1].times, c3.times);
    EXPECT_EQ(back.channels[1].nFlag, 3u);
    EXPECT_EQ(back.channels[1].strName, "Average load [%]");
    EXPECT_EQ(back.channels[1].dScale, 0.25);

    // Back into the window: type-1 queues carry the time entries.
    CSCP_INF inf;
    std::array<CSCP_CHITEM, 3> ch;
    int used = 0, ref = 0;
    // Channels are placed by CH_N, so the record with CH_N 3 lands in ch[2] and ch[1] stays
    // unassigned.
    ASSERT_TRUE(ApplyScpToChannels(back, inf, ch, used, ref));
    EXPECT_EQ(ch[0].pDataQue->BufferSize(), 4000);
    // 1.75 is 0.5 + 1.25, the first two time entries that channel 1 carried.
    EXPECT_FLOAT_EQ(ch[0].pDataQue->GetTimeDur(0, 2), 1.75f);
    EXPECT_TRUE(ch[2].bAssigned);
    EXPECT_TRUE(ch[2].bEngList);
    EXPECT_EQ(ch[2].nItemCount, 0);  // type 1 with the engineering choice: empty list
}

TEST(ScpFile, SaveFromTheWindowChannelsAndOpenBackIntoChannelTwo) {
    test::TempHome home;
    CSCP_INF inf;
    inf.nScopeType = 101;
    inf.nScpMode = kScpModeHighBaud;
    std::array<CSCP_CHITEM, 3> ch;
    // Every queue is sized for scope type 101 before samples are put in.
    for (auto& c : ch) ASSERT_TRUE(c.pDataQue->SetSize(QueueCapacity(101, 1)));
    SelectCatalogue(ch[1], 101, false);
    ApplyEntryAtStart(ch[1], 6, 101, 0);  // "Motor speed [rpm]", code 1
    ch[1].bUsed = true;
    const std::vector<int16_t> v{10, 20, 30, -40, 50};
    ch[1].pDataQue->PutBlockDt(v.data(), 5, 0.5f);
    ch[0].pDataQue->Put(99);  // unused channel: not saved

    // Only the channel marked used is taken, so channel 1's single sample is not written and Data
    // No is channel 2's count.
    const ScpFileData d = ScpSnapshot(inf, kIdentityOrvaB, 0, "only ch2", ch, 1);
    EXPECT_EQ(d.nChNo, 1);
    EXPECT_EQ(d.nDataNo, 5u);
    ASSERT_TRUE(SaveScpFile(home.path("ch2.scp"), d));
    const std::string f = home.read("ch2.scp");
    // "only ch2" has 8 characters: 258 + 8 + TextPadding(8) = 258 + 8 + 6 = 272, a multiple of 16.
    const size_t recordAt = 258 + 8 + TextPadding(8);
    EXPECT_EQ(U16At(f, 132), 1u);           // CH NO
    EXPECT_EQ(U16At(f, recordAt), 2u);      // CH_N
    EXPECT_EQ(U16At(f, recordAt + 2), 1u);  // code

    CSCP_INF inf2;
    std::array<CSCP_CHITEM, 3> ch2;
    ch2[0].bUsed = true;  // whatever was marked is unmarked by the open
    ScpFileData got;
    int used = 0, ref = -1;
    // ref starts at -1, so the 1 expected below has to come from the open.
    ASSERT_TRUE(OpenScpForWindow(home.path("ch2.scp"), got, inf2, ch2, used, ref)) << ErrMsg.get();
    EXPECT_EQ(used, 1);
    EXPECT_EQ(ref, 1);
    EXPECT_FALSE(ch2[0].bUsed);
    EXPECT_TRUE(ch2[1].bUsed);
    EXPECT_FALSE(ch2[2].bUsed);
    EXPECT_EQ(inf2.nScopeType, 101);
    EXPECT_EQ(ch2[1].nIdx, 1);
    EXPECT_EQ(ch2[1].strName, "Motor speed [rpm]");
    EXPECT_EQ(ch2[1].dScale, 0.2984155);
    EXPECT_EQ(ch2[1].strSection, "B Scope Continue");
    // Opening finds again the catalogue entry that holds code 1, which is the same entry 6 applied
    // before saving.
    EXPECT_EQ(FindCatalogueEntry(ch2[1], ch2[1].nIdx), 6);
    EXPECT_EQ(ch2[1].pDataQue->DataNo(), 5);
    EXPECT_EQ(ch2[1].pDataQue->GetFromHead(3), -40);
    EXPECT_EQ(ch2[0].pDataQue->DataNo(), 0);
    // The lines give the header in decimal: 26160 = 0x6630, 4097 = 0x1001, 196610 = 0x30002.
    EXPECT_EQ(
        ScpLoadInfoLines(got),
        (std::vector<std::string>{"Load File Information===>", "File Code=26160, File Version=4097",
                                  "File Dev=196610, File Machine=0", "-------------------------"}));
    EXPECT_TRUE(ScopeFileActionsAllowed());
    // ScopeState is global; it goes back to 0 afterwards so later tests start from the allowed
    // state.
    ScopeState = 1;
    EXPECT_FALSE(ScopeFileActionsAllowed());
    ScopeState = 0;
}

TEST(ScpFile, WindowRefusesWhatItCannotShow) {
    test::TempHome home;
    auto d = Capture(2, "x", {Channel(1, 3, "%10.1f", "Current command [A]", {1, 2, 3})});
    d.nDevID = kIdentityOrvaA;
    std::string f = Encode(d);
    f[0] = char(0x29);
    // Only the code bytes are replaced; the version keeps the 0x1001 the writer wrote.
    f[1] = char(0x65);  // code 0x6529, version 0x1001
    home.write("old.scp", f);
    ScpFileData got;
    // The reader accepts code 0x6529 and returns the samples; the refusal comes only from the
    // window check below.
    ASSERT_TRUE(LoadScpFile(home.path("old.scp"), got)) << ErrMsg.get();
    EXPECT_EQ(got.fCode, 0x6529);
    EXPECT_EQ(got.channels.at(0).samples, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_FALSE(ScpAcceptedByWindow(got));
    CSCP_INF inf;
    std::array<CSCP_CHITEM, 3> ch;
    int used = 0, ref = 0;
    EXPECT_FALSE(OpenScpForWindow(home.path("old.scp"), got, inf, ch, used, ref));
    EXPECT_EQ(ErrMsg.get(), "This file is NOT ORVA Series Scope File! Open Failed!");

    got.fCode = kScpCode;
    EXPECT_TRUE(ScpAcceptedByWindow(got));
    got.nDevID = 0x30800;  // a keypad
    EXPECT_FALSE(ScpAcceptedByWindow(got));
    got.nDevID = kIdentityOrvaB;
    got.nScopeType = 101;
    got.nScpSec = 6;
    EXPECT_TRUE(ScpAcceptedByWindow(got));
    got.nScpSec = 60000;  // would size queues of 2.4e9 samples
    EXPECT_FALSE(ScpAcceptedByWindow(got));
    // With the identity and ScpSec accepted, scope type 7 alone makes the check fail.
    got.nScopeType = 7;
    EXPECT_FALSE(ScpAcceptedByWindow(got));

    // A missing file is reported with its path before any format check.
    EXPECT_FALSE(OpenScpForWindow(home.path("none.scp"), got, inf, ch, used, ref));
    EXPECT_EQ(ErrMsg.get(), "File not Existed !\n" + home.path("none.scp").string());
    home.write("a.txt", f);
    // The same bytes under a .txt name are refused by extension, before they are read.
    EXPECT_FALSE(OpenScpForWindow(home.path("a.txt"), got, inf, ch, used, ref));
    EXPECT_EQ(ErrMsg.get(), "Don't support this file format!");
    home.write("short.SCP", f.substr(0, 200));  // extension in capitals opens
    EXPECT_FALSE(OpenScpForWindow(home.path("short.SCP"), got, inf, ch, used, ref));
    // An offset of 200 lies inside the reserved area that runs from the end of the sub-header
    // fields to offset 256.
    EXPECT_EQ(ErrMsg.get(),
              "Load Scope Data File Error !\n\nOpen Scope File of SCP Format Failed!\n"
              "Skip Sub-Header reserved blank error !\nForm:" +
                  home.path("short.SCP").string());
}

TEST(ScpFile, ReaderNamesTheFieldThatIsMissing) {
    auto c1 = Channel(2, 1, "%10.3f", "Motor speed [rpm]", {1, 2, 3, 4});
    c1.times = {1, 1, 1, 1};
    auto d = Capture(1, "a note", {c1});
    const std::string f = Encode(d);
    // "a note" has 6 characters, so 2 + 6 + 8 padding = 16 bytes of note after offset 256.
    const size_t recordAt = 256 + 16;
    const size_t dataAt = 128 + U16At(f, 130);
    struct Case {
        size_t cut;
        std::string cause;
    };
    // Each cut ends the file part-way through the named field; with CH_N 2 the record texts say
    // CH1 (first record) while the data texts say Channel 2.
    const Case cases[] = {
        {1,             "Read FILE CODE Failed !"                                   },
        {3,             "Read File Version ID Read Failed !"                        },
        {7,             "Read DeviceID error !"                                     },
        {9,             "Read Machine Type error !"                                 },
        {100,           "Skip Header reserved blank error !"                        },
        {129,           "Read sub-header: sub-flag error !"                         },
        {131,           "Read sub-header: sub-header total length error !"          },
        {133,           "Read sub-header: CH NO error !"                            },
        {135,           "Read sub-header: Trigger Type error !"                     },
        {139,           "Read sub-header: Trigger Level error !"                    },
        {143,           "Read sub-header: Data No error !"                          },
        {147,           "Read sub-header: Catch Poingse error !"                    },
        {149,           "Read sub-header: ScpSec error !"                           },
        {200,           "Skip Sub-Header reserved blank error !"                    },
        {257,           " Read sub-header: Title Length error !"                    },
        {260,           " Read sub-header: Title Text error !"                      },
        {266,           "Skip Sub-Header Title reserved blank error !"              },
        {recordAt + 1,  " Read sub-header: CH1 CH_N error !"                        },
        {recordAt + 3,  " Read sub-header: CH1 idx error !"                         },
        {recordAt + 7,  " Read sub-header: CH1 ChFlag error !"                      },
        {recordAt + 15, " Read sub-header: CH1 CH_Flag error !"                     },
        {recordAt + 17, " Read Sub-header: CH1 Format Text Length error !"          },
        {recordAt + 20, " Read Sub-header: CH1 Format  Text error !"                },
        {recordAt + 30, "Skip Sub-Header: CH1 Format Text reserved blank error !"   },
        {recordAt + 33, " Read Sub-header: CH1 Item Name Text Length error !"       },
        {recordAt + 40, " Read Sub-header: CH1 Item Name  Text error !"             },
        {dataAt - 1,    "Skip Sub-Header: CH1 Item Name Text reserved blank error !"},
        {dataAt + 7,    "Read Channel 2 Data Error !"                               },
        {dataAt + 9,    "Skip CH2Data Blank failed!"                                },
        {dataAt + 20,   "Read Channel 2 Time Stamp Error !"                         },
        {f.size() - 1,  "Skip CH2Time Stamp Blank failed!"                          },
    };
    for (const Case& c : cases) {
        ScpFileData got;
        std::string cause;
        EXPECT_FALSE(DecodeScp(std::string_view(f).substr(0, c.cut), got, cause)) << c.cut;
        EXPECT_EQ(cause, c.cause) << c.cut;
    }
    ScpFileData got;
    std::string cause;
    // The whole file decodes, so every failure above comes from the cut alone.
    EXPECT_TRUE(DecodeScp(f, got, cause)) << cause;

    // Codes and versions that are not read.
    struct Refusal {
        uint16_t code, version;
        std::string cause;
    };
    const Refusal refusals[] = {
        {0x6527, 0x1001, ""                        },
        {0x6630, 0x1003, ""                        },
        {0x6529, 0x0001, ""                        },
        {0x6631, 0x1001, "Unknown Scope File Type!"},
    };
    for (const Refusal& r : refusals) {
        std::string g = f;
        g[0] = char(r.code & 0xFF);
        g[1] = char(r.code >> 8);
        g[2] = char(r.version & 0xFF);
        g[3] = char(r.version >> 8);
        // The cause is set to "stale" first, so the empty expectations show that the decoder
        // clears it.
        cause = "stale";
        EXPECT_FALSE(DecodeScp(g, got, cause));
        EXPECT_EQ(cause, r.cause);
    }

    // Channel numbers outside 1 .. 3 and more than three records are refused.
    std::string g = f;
    // The first record's CH_N byte becomes 4, outside channels 1 to 3.
    g[recordAt] = 4;
    EXPECT_FALSE(DecodeScp(g, got, cause));
    EXPECT_EQ(cause, " Read sub-header: CH1 CH_N error !");
    g = f;
    // The channel count at offset 132 becomes 4, more than three records.
    g[132] = 4;
    EXPECT_FALSE(DecodeScp(g, got, cause));
    EXPECT_EQ(cause, "Read sub-header: CH NO error !");
    // A Data No far beyond the file fails without allocating it.
    g = f;
    g[140] = g[141] = g[142] = g[143] = char(0xFF);
    EXPECT_FALSE(DecodeScp(g, got, cause));
    EXPECT_EQ(cause, "Read Channel 2 Data Error !");
}

TEST(ScpFile, OldLayoutReadsHeaderNoteAndRecordsButNoSamples) {
    Bytes b;
    // Version 0x0100 in the old layout; the 118 zeros again bring the header to 128 bytes.
    b.u16(0x6528).u16(0x0100).u32(kIdentityOrvaA).u16(1).fill(118, '\0');
    // The old sub-header has no ScpSec or scope type: 20 bytes of fields + 108 zeros = 128, so the
    // note still starts at 256.
    b.u16(0).u16(0).u16(1).u16(1).u32(300).u32(512).u16(6).u16(512).fill(108, '\0');
    b.padded("old note");
    b.u16(1).u16(3).u32(0).f64(0.5).padded("%10.1f").padded("Current command [A]");
    b.fill(1024, '\x11');  // samples are not read
    ScpFileData d;
    std::string cause;
    // Decoding succeeds without reading the 1024 trailing bytes.
    ASSERT_TRUE(DecodeScp(b.s, d, cause)) << cause;
    EXPECT_EQ(d.fCode, 0x6528);
    EXPECT_EQ(d.nDevID, static_cast<uint32_t>(kIdentityOrvaA));
    EXPECT_EQ(d.nTrigLevel, 300);
    EXPECT_EQ(d.nDataNo, 512u);
    EXPECT_EQ(d.nCatchFreq, 6);
    EXPECT_EQ(d.nCatchPoints, 512);
    EXPECT_EQ(d.note, "old note");
    ASSERT_EQ(d.channels.size(), 1u);
    EXPECT_EQ(d.channels[0].strName, "Current command [A]");
    EXPECT_EQ(d.channels[0].dScale, 0.5);
    EXPECT_TRUE(d.channels[0].samples.empty());
    EXPECT_FALSE(d.hasSamples);
}

// Sections placed out of order, with an unknown section that is skipped.
std::string SectionedFile(uint16_t type, uint16_t dataSection, bool wrongId = false) {
    Bytes body1, body2, body5, body9;
    // Section 1 body is the sub-header: 28 bytes of fields + 100 zeros = 128 bytes.
    body1.u16(0).u16(0).u16(2).u16(1).u32(120).u32(3).u16(4).u16(512).u16(1).u16(type);
    body1.u16(0).u16(0).fill(100, '\0');
    body2.padded("sectioned");
    // Records here add a 32-bit code after the scale: CH_N, 0, flag 2, scale 1.5, code 0x12345, 12
    // zeros = 32 bytes.
    body2.u16(1).u16(0).u32(2).f64(1.5).u32(0x12345).fill(12, '\0');
    body2.padded("%10.0f").padded("#Iqs");
    body2.u16(3).u16(0).u32(0).f64(0.1).u32(7).fill(12, '\0');
    body2.padded("%6.1f").padded("Load");
    body5.u16(1).u16(2).u16(3).fill(10, '0');
    // Time entries are written only for type 1 with section 5; with section 15 the reader must
    // find none.
    if (type == 1 && dataSection == 5) body5.f32(1).f32(2).f32(3).fill(4, '0');
    body5.u16(4).u16(5).u16(6).fill(10, '0');
    if (type == 1 && dataSection == 5) body5.f32(4).f32(5).f32(6).fill(4, '0');
    body9.fill(32, 'z');

    struct Sec {
        uint16_t id;
        const std::string* body;
    };
    const Sec secs[] = {
        {9,           &body9.s},
        {1,           &body1.s},
        {2,           &body2.s},
        {dataSection, &body5.s}
    };
    Bytes f;
    f.u16(0x6630).u16(0x1002).u32(kIdentityOrvaB).u16(0).fill(118, '\0');
    // Directory header: a zero word, a 32-bit length of 16 + 16 per entry, 4 entries and 8 zeros,
    // 16 bytes in all.
    f.u16(0).u32(16 + 16 * 4).u16(4).fill(8, '\0');
    // Bodies start after the 128-byte header, the 16-byte directory header and four 16-byte
    // entries: offset 208.
    uint32_t at = 128 + 16 + 16 * 4;
    for (const Sec& s : secs) {
        // Each entry holds the section id and its absolute offset; the next offset skips the
        // 16-byte section header plus its body.
        f.u16(s.id).u32(at).fill(10, '\0');
        at += 16 + uint32_t(s.body->size());
    }
    for (const Sec& s : secs) {
        // With wrongId the section 2 header says 3, so it disagrees with the directory entry that
        // pointed to it.
        f.u16(wrongId && s.id == 2 ? 3 : s.id).u32(uint32_t(s.body->size())).fill(10, '\0');
        f.text(*s.body);
    }
    return f.s;
}

TEST(ScpFile, SectionedLayoutReadsItsSections) {
    for (uint16_t dataSection : {uint16_t{5}, uint16_t{15}}) {
        SCOPED_TRACE(dataSection);
        ScpFileData d;
        std::string cause;
        // Section 9 comes first and is skipped, and sections 1, 2 and the data section are read in
        // any order.
        ASSERT_TRUE(DecodeScp(SectionedFile(1, dataSection), d, cause)) << cause;
        EXPECT_EQ(d.fVer, 0x1002);
        EXPECT_EQ(d.nTrigLevel, 120);
        EXPECT_EQ(d.nDataNo, 3u);
        EXPECT_EQ(d.nScopeType, 1);
        EXPECT_EQ(d.note, "sectioned");
        ASSERT_EQ(d.channels.size(), 2u);
        EXPECT_EQ(d.channels[0].nIdx, 0x12345u);  // 32-bit code in this layout
        EXPECT_EQ(d.channels[0].nFlag, 2u);
        EXPECT_EQ(d.channels[1].nCh, 3);
        EXPECT_EQ(d.channels[1].strName, "Load");
        EXPECT_EQ(d.channels[1].samples, (std::vector<int16_t>{4, 5, 6}));
        if (dataSection == 5) {
            EXPECT_EQ(d.channels[1].times, (std::vector<float>{4, 5, 6}));
        } else {
            EXPECT_TRUE(d.channels[1].times.empty());
        }
    }
    ScpFileData d;
    std::string cause;
    EXPECT_FALSE(DecodeScp(SectionedFile(1, 5, true), d, cause));
    EXPECT_EQ(cause, "Section ID is not the same!");
    const std::string f = SectionedFile(2, 5);
    // Type 2 has no times, so dropping 3 bytes cuts the last channel's data padding, and the
    // message uses its CH_N 3.
    EXPECT_FALSE(DecodeScp(f.substr(0, f.size() - 3), d, cause));
    EXPECT_EQ(cause, "Skip CH3Data Blank failed!");
    // The first directory entry's id fills 144 to 145 and its offset 146 to 149, so a cut at 148
    // stops inside the offset.
    EXPECT_FALSE(DecodeScp(f.substr(0, 148), d, cause));
    EXPECT_EQ(cause, "Read Sec0: Section0 Addr error !");
    std::string g = f;
    g[149] = char(0x7F);  // first section far beyond the end
    EXPECT_FALSE(DecodeScp(g, d, cause));
    // The first directory entry is section 9, so the failed move names it.
    EXPECT_EQ(cause, "Move to Section9 Start Addr error !");
}

TEST(ScpFile, TypeFourAndFailedSavesLeaveNothingBehind) {
    test::TempHome home;
    auto d = Capture(4, "", {Channel(1, 2, "%10.0f", "x", {1})});
    EXPECT_FALSE(SaveScpFile(home.path("t4.scp"), d));
    EXPECT_EQ(ErrMsg.get(), "Don't support Scope Type=4!");
    // A refused type leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(home.path("t4.scp")));

    d.nScopeType = 2;
    d.note = std::string(70000, 'n');
    // 70000 characters do not fit the 16-bit length word, so the write fails at the note length.
    EXPECT_FALSE(SaveScpFile(home.path("long.scp"), d));
    EXPECT_EQ(ErrMsg.get(), "Save Scope Data File II Error  !\n\nWrite Title Length error !");

    // A failed write keeps the old file.
    d.note = "ok";
    home.write("keep.scp", "old contents");
    EXPECT_FALSE(SaveScpFile(home.path("keep.scp") / "x.scp", d));  // a file as folder
    EXPECT_EQ(
        ErrMsg.get().rfind("Save Scope Data File II Error  !\n\nCan't Open for writing file !", 0),
        0u);
    EXPECT_EQ(home.read("keep.scp"), "old contents");
    ASSERT_TRUE(SaveScpFile(home.path("keep.scp"), d));
    // The new file starts with code 0x6630 written low byte first.
    EXPECT_EQ(home.read("keep.scp").substr(0, 2), "\x30\x66");
}

TEST(ScpFile, TextExportListsRawSamplesOfUsedChannels) {
    test::TempHome home;
    // The caption for code 3 comes from this file's "A Scope Trigger" section.
    home.write("SysMessage.ini", "[A Scope Trigger]\r\n3.0=Current (file)\r\n");
    ASSERT_TRUE(home.open());
    std::array<CSCP_CHITEM, 3> ch;
    // Each queue holds only 4 samples, so a 5-sample block drops the first one.
    for (auto& c : ch) ASSERT_TRUE(c.pDataQue->SetSize(4));
    for (int k : {0, 2}) {
        SelectCatalogue(ch[k], 2, false);
        ch[k].bUsed = true;
    }
    ApplyEntryAtStart(ch[0], 10, 2, 0);  // code 3: caption from the file
    ApplyEntryAtStart(ch[2], 6, 2, 0);   // code 0: built-in name
    const std::vector<int16_t> a{1, -2, 3, 4, 5}, b{100, 200, 300, 400, 500};
    ch[0].pDataQue->PutBlock(a.data(), 5);  // the ring of 4 keeps -2 .. 5
    ch[2].pDataQue->PutBlock(b.data(), 5);
    // Caption lines list only used channels; the column heading has all three in 10-wide fields,
    // while each row has only the used channels' values.
    const std::string want =
        "CH1:Current (file)\r\n"
        "CH3:Motor speed [rpm]\r\n"
        "\r\n\r\n"
        "       CH1       CH2       CH3\r\n"
        "        -2       200\r\n"
        "         3       300\r\n"
        "         4       400\r\n"
        "         5       500\r\n";
    EXPECT_EQ(ScpTextExport(ch, 0), want);
    ASSERT_TRUE(SaveScpText(home.path("out.txt"), ch, 0));
    EXPECT_EQ(home.read("out.txt"), want);
    // A path beneath a file cannot be created, and the message starts with a fixed prefix.
    EXPECT_FALSE(SaveScpText(home.path("out.txt") / "x.txt", ch, 0));
    EXPECT_EQ(ErrMsg.get().rfind("Save Scope Data Failed! : ", 0), 0u);
}

}  // namespace
}  // namespace orva
