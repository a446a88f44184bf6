// The status monitor's formatting, naming and CSV log, and the DI/O rows, against the shipped
// text files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/DriveIdentity.h"
#include "base/State.h"
#include "tools/Dio.h"
#include "tools/Monstate.h"
#include "tools/ShippedTexts.h"

namespace orva::test {
namespace {

// Binary mode hands back the bytes exactly as written, so the CSV tests below compare the "\n"
// line endings byte for byte.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each row gives the device identity, the monitor item and the raw 16-bit reading with the text
// expected. The decimals follow the item and, for item 10, the family too: raw -150 reads "-1.50"
// at item 7, "-15.0" at item 14 and "-150" at item 3 on both families, while item 10 gives "-150"
// on ORVA-A but "-1.50" on ORVA-B. The last two rows check that the int16 extremes come out
// unscaled.
TEST(MonFormat, DecimalsByItemAndFamily) {
    struct Row {
        int32_t type;
        int item;
        int16_t raw;
        const char* text;
    } rows[] = {
        {kIdentityOrvaA, 7,  -150,   "-1.50" },
        {kIdentityOrvaA, 14, -150,   "-15.0" },
        {kIdentityOrvaA, 3,  -150,   "-150"  },
        {kIdentityOrvaA, 10, -150,   "-150"  },
        {kIdentityOrvaB, 7,  -150,   "-1.50" },
        {kIdentityOrvaB, 14, -150,   "-15.0" },
        {kIdentityOrvaB, 3,  -150,   "-150"  },
        {kIdentityOrvaB, 10, -150,   "-1.50" },
        {kIdentityOrvaA, 9,  5,      "0.05"  },
        {kIdentityOrvaB, 9,  0,      "0.00"  },
        {kIdentityOrvaB, 14, 10,     "1.0"   },
        {kIdentityOrvaA, 0,  -32768, "-32768"},
        {kIdentityOrvaB, 6,  32767,  "32767" },
    };
    // The identity is printed in hex with the item so a failing row can be found in the table.
    for (const Row& r : rows)
        EXPECT_EQ(MonValueText(r.item, r.raw, r.type), r.text)
            << std::hex << r.type << std::dec << " item " << r.item;
}

TEST(MonFormat, MessageLayoutRoundTrips) {
    // wParam carries the kind and the error code, and lParam carries the item index and the value;
    // the expected 0x10000 pins where the kind sits inside wParam.
    WindowMessage m{WM_MON_THREAD, MonPack(kMonValue, 0), MonPack(14, -150), {}};
    EXPECT_EQ(m.wParam, 0x10000);
    const MonMessage d = DecodeMonMessage(m);
    EXPECT_EQ(d.kind, kMonValue);
    EXPECT_EQ(d.index, 14);
    // The value comes back as -150, so its half of lParam is decoded as signed.
    EXPECT_EQ(d.value, -150);
    // For an error message the code takes the place of the zero, while the index and value still
    // ride in lParam.
    const MonMessage e =
        DecodeMonMessage({WM_MON_THREAD, MonPack(kMonError, 304), MonPack(3, 15), {}});
    EXPECT_EQ(e.kind, kMonError);
    EXPECT_EQ(e.code, 304);
    EXPECT_EQ(e.index, 3);
    EXPECT_EQ(e.value, 15);
}

// The rows give the base numbers: ORVA-B gives 200, ORVA-A gives 150 for subtype 1 and 100 for
// subtypes 0, 2 and 4, and an identity outside both families gives -1.
TEST(MonNames, BaseByFamilyAndSubType) {
    ShippedTextsHome home;
    struct Row {
        int32_t type;
        int sub;
        int base;
    } rows[] = {
        {kIdentityOrvaB, 0, 200},
        {kIdentityOrvaA, 0, 100},
        {kIdentityOrvaA, 1, 150},
        {kIdentityOrvaA, 2, 100},
        {kIdentityOrvaA, 4, 100},
        {0x30800,        0, -1 },
    };
    for (const Row& r : rows) EXPECT_EQ(MonItemNameBase(r.type, r.sub), r.base);
    // A full name is the item number, " : " and the caption. An item past the table (40) gets the
    // empty-item caption, and an unknown identity gets an empty caption.
    EXPECT_EQ(MonItemName(6, kIdentityOrvaB, 0), "6 : Motor speed");
    EXPECT_EQ(MonItemName(13, kIdentityOrvaB, 0), "13 : Motor code");
    EXPECT_EQ(MonItemName(14, kIdentityOrvaA, 1), "14 : Load inertia ratio");
    EXPECT_EQ(MonItemName(40, kIdentityOrvaB, 0), "40 : < Empty Item >");
    EXPECT_EQ(MonItemCaption(0, 0x30800, 0), "");
    // nLangSW picks the language of the captions; with 1 the same item reads in Chinese, while the
    // number prefix stays as it was.
    nLangSW = 1;
    EXPECT_EQ(MonItemName(6, kIdentityOrvaB, 0), "6 : 馬達轉速");
}

TEST(MonNames, EveryItemNamedInEveryLanguage) {
    ShippedTextsHome home;
    // In each of the three languages, every item below its family's count must have a caption of
    // its own: 15 items for ORVA-A subtypes 0 and 1, and 27 for ORVA-B.
    for (int lang = 0; lang < 3; ++lang) {
        nLangSW = lang;
        for (auto [type, sub, n] : {
                 std::tuple{kIdentityOrvaA, 0, 15},
                 std::tuple{kIdentityOrvaA, 1, 15},
                 std::tuple{kIdentityOrvaB, 0, 27}
        })
            for (int i = 0; i < n; ++i)
                EXPECT_NE(MonItemCaption(i, type, sub), "< Empty Item >")
                    << lang << " " << std::hex << type << std::dec << " " << i;
    }
}

// Values arrive one item at a time with their time in seconds. A row takes the time of its first
// value (0.1 → "0.100"), an item that was not opened (7) is dropped, and a second value for item 6
// starts the next row. An item with no value in a sweep leaves its cell empty. Cells use
// MonValueText, so -150 for item 10 reads "-1.50" and 12 for item 14 reads "1.2".
TEST(MonCsv, HeaderOfNamesAndUnitsThenOneRowPerSweep) {
    ShippedTextsHome home;
    const auto file = home.path("log.csv");
    home.write("log.csv", "old contents\n");
    MonCsvLog log;
    std::string error;
    // The item list, identity and subtype fix the header's columns, names and units.
    ASSERT_TRUE(log.open(file, {6, 10, 14}, kIdentityOrvaB, 0, error)) << error;
    log.value(0.1, 6, 1500);
    log.value(0.2, 10, -150);
    log.value(0.3, 7, 99);  // not logged
    log.value(0.4, 14, 12);
    log.value(1.1, 6, 1499);  // the next sweep
    log.value(1.2, 14, 13);   // item 10 failed in this sweep
    // Until it is closed the old file stays as it was.
    EXPECT_EQ(ReadAll(file), "old contents\n");
    ASSERT_TRUE(log.close(error)) << error;
    // rows() counts data rows only, not the header.
    EXPECT_EQ(log.rows(), 2);
    EXPECT_EQ(ReadAll(file),
              "time_s,6 : Motor speed [rpm],10 : Torque [N-m],14 : Load inertia ratio [times]\n"
              "0.100,1500,-1.50,1.2\n"
              "1.100,1499,,1.3\n");
    // The log is written to "log.csv.part" and replaces the target only on close, leaving no part
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(home.path("log.csv.part")));
}

// A drive exchanged while logging: the row under way is written, then the new device's header
// after an empty line, and its rows follow in the same file.
TEST(MonCsv, AnExchangedDriveGoesOnUnderItsOwnHeader) {
    ShippedTextsHome home;
    const auto file = home.path("log.csv");
    MonCsvLog log;
    std::string error;
    ASSERT_TRUE(log.open(file, {6, 10}, kIdentityOrvaB, 0, error)) << error;
    log.value(0.1, 6, 1500);
    log.value(0.2, 10, -150);
    log.value(1.1, 6, 1499);  // under way when the drive goes
    // restart ends the row under way, with an empty cell for the item it lacks. It then writes an
    // empty line and the new device's header, whose names come from the ORVA-A table.
    log.restart({10, 14}, kIdentityOrvaA, 0);
    log.value(2.1, 10, -150);
    log.value(2.2, 14, 12);
    // With no value since the last header there is no row to end, so only the empty line and the
    // next header are written. rows() still totals the three data rows of all sections.
    log.restart({6}, kIdentityOrvaB, 0);  // straight away again: nothing under way
    ASSERT_TRUE(log.close(error)) << error;
    EXPECT_EQ(log.rows(), 3);
    EXPECT_EQ(ReadAll(file),
              "time_s,6 : Motor speed [rpm],10 : Torque [N-m]\n"
              "0.100,1500,-1.50\n"
              "1.100,1499,\n"
              "\n"
              "time_s," +
                  MonItemName(10, kIdentityOrvaA, 0) + " [N-m]," +
                  MonItemName(14, kIdentityOrvaA, 0) +
                  " [times]\n"
                  "2.100,-150,1.2\n"
                  "\n"
                  "time_s,6 : Motor speed [rpm]\n");
}

TEST(MonCsv, UnwritableFolderIsReported) {
    ShippedTextsHome home;
    MonCsvLog log;
    std::string error;
    // The missing folder fails the open itself, and the error names the part file, the one the log
    // creates.
    EXPECT_FALSE(log.open(home.path("no/such/folder/log.csv"), {0}, kIdentityOrvaA, 0, error));
    EXPECT_NE(error.find("log.csv.part"), std::string::npos) << error;
}

// Each row gives a function code, input or output, and the expected name and colours. In these
// rows, a code below 100 is the normally closed "(B)" form, shown in the closed colour with a
// white font. The same function plus 100 (1 and 101) is the plain form, in the open colour with a
// black font. An unknown code (150, or 0 for an output) shows "- - -".
TEST(DioRows, ContactTypeNameAndColour) {
    ShippedTextsHome home;
    struct Row {
        int16_t code;
        bool di;
        const char* name;
        uint32_t colour;
        uint32_t font;
    } rows[] = {
        {1,   true,  "SON servo on (B)",    kDioColourClosed, kColourWhite},
        {101, true,  "SON servo on",        kDioColourOpen,   kColourBlack},
        {122, true,  "EMGS emergency stop", kDioColourOpen,   kColourBlack},
        {7,   false, "ALRM alarm (B)",      kDioColourClosed, kColourWhite},
        {150, true,  "- - -",               kDioColourOpen,   kColourBlack},
        {0,   false, "- - - (B)",           kDioColourClosed, kColourWhite},
    };
    for (const Row& r : rows) {
        const DioRow d = DioRowFor(r.code, kIdentityOrvaB, 0, r.di);
        EXPECT_EQ(d.name, r.name) << r.code;
        EXPECT_EQ(d.colour, r.colour) << r.code;
        EXPECT_EQ(d.fontColour, r.font) << r.code;
    }
    // The winding drive has its own table.
    EXPECT_EQ(DioRowFor(118, kIdentityOrvaA, 2, true).name, "TNS0 tension select 0");
    // Code 118 on ORVA-A names a different function under subtype 2 than under subtype 0.
    EXPECT_EQ(DioRowFor(118, kIdentityOrvaA, 0, true).name, "TCM0 torque select 0");
}

TEST(DioRows, CountsPerFamily) {
    ShippedTextsHome home;
    std::array<int16_t, kDioRows> codes;
    // Filling every slot with 101 gives each present row a real function, so "---" can only come
    // from a row the family lacks.
    codes.fill(101);
    struct Row {
        int32_t type;
        int di, dout;
    } rows[] = {
        {kIdentityOrvaA, 8, 5},
        {kIdentityOrvaB, 6, 3},
        {0x30801,        0, 0},
    };
    for (const Row& r : rows) {
        const auto all = DioRowsFor(r.type, 0, codes);
        for (int i = 0; i < kDioRows; ++i) {
            // The first kDioMaxDi rows are inputs and the rest are outputs. For example, row
            // kDioMaxDi + 4 is output 4: present on ORVA-A (4 < 5) but not on ORVA-B (4 ≥ 3).
            const bool di = i < kDioMaxDi;
            const int k = di ? i : i - kDioMaxDi;
            const bool present = k < (di ? r.di : r.dout);
            EXPECT_EQ(all[i].present, present) << std::hex << r.type << std::dec << " row " << i;
            if (!present) {
                EXPECT_EQ(all[i].name, "---");
                EXPECT_EQ(all[i].colour, kDioColourClosed);
            }
        }
    }
}

// With a zero forced word the status bit decides. Once any forced bit is set, the forced word
// alone decides, so output 0 reads off in the third row although status bit 0 is on.
TEST(DioStates, ForcedWordWinsOverStatus) {
    struct Row {
        uint16_t forced, status;
        int i;
        bool on;
    } rows[] = {
        {0,    0b101, 0, true },
        {0,    0b101, 1, false},
        {0b10, 0b101, 0, false},
        {0b10, 0b101, 1, true },
    };
    for (const Row& r : rows) EXPECT_EQ(DioOutputOn(r.forced, r.status, r.i), r.on);
    EXPECT_EQ(DioOnOff(true).text, "ON");
    EXPECT_EQ(DioOnOff(false).text, "Off");
    EXPECT_EQ(DioErrorState().text, "-=====-");
}

TEST(DioJog, SpeedEntry) {
    ShippedTextsHome home;
    CDioSession s;
    std::string error;
    // Speeds from 1 to 3000 are accepted. 0 is refused with a message giving the range in the
    // current language, and text that is not a number gets a message of its own.
    EXPECT_TRUE(s.SetJogSpeed("3000", error));
    EXPECT_EQ(s.jogSpeed, 3000);
    EXPECT_FALSE(s.SetJogSpeed("0", error));
    EXPECT_EQ(error, "寸動速度超出極限 ! ( 1 ~ 3000 )");
    EXPECT_FALSE(s.SetJogSpeed("12a", error));
    EXPECT_EQ(error, "12a is Not a Correct Speed !");
    // Refused entries leave jogSpeed at the last accepted value.
    EXPECT_EQ(s.jogSpeed, 3000);
}

}  // namespace
}  // namespace orva::test
