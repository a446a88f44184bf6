// Naming of identities, drive models, motors and power classes.
#include <gtest/gtest.h>

#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"

namespace orva {
namespace {

// Builds an identity record; the version defaults to 0.
DEV_INF Dev(int16_t d0, int16_t d1, int16_t d2, int32_t ver = 0) {
    DEV_INF d;
    d.nDev0 = d0;
    d.nDev1 = d1;
    d.nDev2 = d2;
    d.nVer = ver;
    return d;
}

TEST(ServoTypeName, TableOfIdentities) {
    struct Case {
        DEV_INF dev;
        const char* name;
    };
    const Case cases[] = {
        {Dev(3, 1, 0), "ORVA-A Servo"},
        {Dev(3, 1, 2, 3203), "ORVA-A Servo"}, // firmware 3203 is a plain A whatever nDev2 says
        {Dev(3, 1, 1), "ORVA-A+ Servo"},
        {Dev(3, 1, 4), "ORVA-AB Servo"},
        {Dev(3, 1, 2, 3150), "Unknown Servo Type"},
        {Dev(3, 1, -1), "Unknown Servo Type"},
        {Dev(3, 2, 0), "ORVA-B Servo"},
        {Dev(3, 2, 1), "ORVA-DR Servo"},
        {Dev(3, 2, 3), "Unknown Servo Type"},
        {Dev(3, 4, 7), "ORVA-A2 Servo"},
        {Dev(3, 0x0800, 0), "Unknown Servo Type"},
        {Dev(2, 1, 0), "Not ORVA Servo Product!"},
        {Dev(-1, -1, -1, -1), "Not ORVA Servo Product!"},
    };
    // On failure, all four fields are printed so the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(ServoTypeName(c.dev), c.name)
            << c.dev.nDev0 << "/" << c.dev.nDev1 << "/" << c.dev.nDev2 << " v" << c.dev.nVer;
}

TEST(DeviceName, KnownIdentitiesAndDefault) {
    EXPECT_EQ(DeviceName(0x30001), "ORVA-A");
    EXPECT_EQ(DeviceName(0x30002), "ORVA-B");
    EXPECT_EQ(DeviceName(0x30800), "Keypad A");
    EXPECT_EQ(DeviceName(0x30801), "Keypad B");
    EXPECT_EQ(DeviceName(0x30004), "Unknown Device");
}

TEST(DeviceNameText, KeypadsFallOutOfTheKeyAndGetMessage121) {
    // Without a message file every id gives the default text; the keypad's key 0x08000000
    // must not match the 0x80000000 entry, which we can see through a message file below.
    EXPECT_EQ(DeviceNameText(0x30800, 0), "Unknown Device");
    EXPECT_EQ(DeviceNameText(0x30001, 2), "Unknown Device");
}

TEST(DeviceNameText, MessageIdsFromTheMessageFile) {
    std::string ini = "[Setting_F]\r\n121.0=none\r\n";
    for (int id = 200; id <= 209; ++id)
        ini += std::to_string(id) + ".0=m" + std::to_string(id) + "\r\n";
    // The parsed texts live in the shared MessageIni. Every check here is an EXPECT, so the clear
    // at the end always runs.
    MessageIni().parse(ini);
    struct Case {
        int32_t identity;
        int subType;
        const char* text;
    };
    const Case cases[] = {
        {0x30001, 0, "m200"},
        {0x30001, 1, "m201"},
        {0x30001, 2, "m207"},
        {0x30001, 3, "m208"},
        {0x30001, 4, "m202"},
        {0x30002, 0, "m203"},
        {0x30003, 0, "m209"},
        {0x30004, 0, "m206"},
        {0x30001, 5, "none"},
        {0x30002, 1, "none"},
        // Only bits 0..15 of the identity survive in the key: keypads miss 204/205.
        {0x30800, 0, "none"},
        {0x30801, 0, "none"},
        {0x8000,  0, "m204"},
        {0x8001,  0, "m205"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceNameText(c.identity, c.subType), c.text)
            << std::hex << c.identity << "/" << c.subType;
    // DeviceName gives the fallback text for 0x30003, where DeviceNameText gives m209 for the same
    // identity.
    EXPECT_EQ(DeviceName(0x30003), "none");
    MessageIni().clear();
}

TEST(DeviceList, EntriesAndReverseLookup) {
    EXPECT_EQ(DeviceListItem(0)->identityCode, 0x30001);
    EXPECT_EQ(DeviceListItem(2)->subType, 4);
    EXPECT_EQ(DeviceListItem(3)->designName, "ORVA-B  AC   Servo Drive");
    EXPECT_EQ(DeviceListItem(4)->identityCode, 0x30800);
    EXPECT_EQ(DeviceListItem(5)->identityCode, 0x30801);
    // The list has six entries, indexes 0 to 5; anything outside gives nullptr.
    EXPECT_EQ(DeviceListItem(6), nullptr);
    EXPECT_EQ(DeviceListItem(-1), nullptr);
    // Every entry's identity selects its own index back.
    for (int i = 0; i < kDeviceListCount; ++i) {
        const DeviceListEntry* e = DeviceListItem(i);
        EXPECT_EQ(DeviceListIndexFor(Dev(static_cast<int16_t>(e->identityCode >> 16),
                                         static_cast<int16_t>(e->identityCode & 0xFFFF),
                                         static_cast<int16_t>(e->subType))),
                  i);
    }
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 1, 0)), 0);
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 1, 1)), 1);
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 1, 4)), 2);
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 2, 0)), 3);
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 0x0800, 0)), 4);
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 0x0801, 0)), 5);
    // These identities are named elsewhere but have no list entry, so no index is found.
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 1, 2)), std::nullopt);
    EXPECT_EQ(DeviceListIndexFor(Dev(3, 2, 1)), std::nullopt);
}

TEST(DriveModelName, PowerClassesAndInertia) {
    // The third argument picks the suffix: 0 gives none, 1 gives " - L" and 2 gives " - M". For
    // series 1, a value of 3 turns the whole name into "Unknown". An unknown power index keeps its
    // suffix, as the -1 case shows.
    EXPECT_EQ(DriveModelName(0x30001, 0, 0, 0), "100W ");
    EXPECT_EQ(DriveModelName(0x30001, 0, 1, 4), "1000W  - L");
    EXPECT_EQ(DriveModelName(0x30001, 4, 2, 7), "1500W  - M");
    EXPECT_EQ(DriveModelName(0x30001, 0, 3, 8), "Unknown");
    EXPECT_EQ(DriveModelName(0x30002, 0, 0, 0), " 50W ");
    EXPECT_EQ(DriveModelName(0x30002, 0, 2, 5), "1KW  - M");
    EXPECT_EQ(DriveModelName(0x30002, 0, 1, 7), "2KW  - L");
    EXPECT_EQ(DriveModelName(0x30002, 0, 1, -1), "Unknown  - L");
    EXPECT_EQ(DriveModelName(0x30800, 0, 1, 1), "Unknown");
}

TEST(MotorName, ByPowerClassForThePlainOrvaA) {
    // For the plain A, the motor code is ignored (0x1234 here) and the name comes from the power
    // index; power 9 with class 0 gives "Unknown  - ?".
    EXPECT_EQ(MotorName(0x30001, 0, 1, 0x1234, 3), "750W   - L");
    EXPECT_EQ(MotorName(0x30001, 0, 2, 0, 6), "3KW  - M");
    EXPECT_EQ(MotorName(0x30001, 0, 0, 0, 9), "Unknown  - ?");
    // Sub-type 4 with a motor code whose bit 8 is clear and low byte 0 is named the same way.
    EXPECT_EQ(MotorName(0x30001, 4, 1, 0x0200, 7), "1.5KW  - L");
}

TEST(MotorName, ByMotorCode) {
    // Series 2 looks the whole code up.
    EXPECT_EQ(MotorName(0x30002, 0, 0, 200, 0), "Unknown Motor Type, (Code=200)");
    EXPECT_EQ(MotorName(0x30002, 0, 0, 44, 0), "1.5KW (F100) - L");
    EXPECT_EQ(MotorName(0x30002, 0, 0, 0, 0), "50W (F40) - L");
    // Series 2 treats 0x100 + 44 as code 300, which has no name.
    EXPECT_EQ(MotorName(0x30002, 0, 0, 0x100 + 44, 0), "Unknown Motor Type, (Code=300)");
    // Series 1 sub-type 4 looks up the low byte.
    EXPECT_EQ(MotorName(0x30001, 4, 0, 0x100 + 125, 0), "5KW (F220) - M");
    EXPECT_EQ(MotorName(0x30001, 4, 0, 0x100, 0), "50W (F40) - L");
    EXPECT_EQ(MotorName(0x30001, 4, 0, 0x0263, 0), "Unknown Motor Type, (Code=99)");
}

TEST(MotorName, OtherIdentities) {
    // Sub-type 1 gives "-", while sub-type 2 and keypads give "Unknown".
    EXPECT_EQ(MotorName(0x30001, 1, 1, 44, 3), "-");
    EXPECT_EQ(MotorName(0x30001, 2, 1, 44, 3), "Unknown");
    EXPECT_EQ(MotorName(0x30800, 0, 1, 44, 3), "Unknown");
}

TEST(MotorCodeName, EveryCodeOfTheTable) {
    const std::pair<int, const char*> table[] = {
        {0,   "50W (F40) - L"   },
        {4,   "100W (F40) - L"  },
        {8,   "200W (F60) - L"  },
        {9,   "200W (F80) - M"  },
        {15,  "300W (F130) - H" },
        {16,  "400W (F60) - L"  },
        {21,  "500W (F130) - M" },
        {27,  "600W (F130) - H" },
        {28,  "750W (F80) - L"  },
        {29,  "750W (F100) - M" },
        {30,  "7KW (F220) - MH" },
        {39,  "900W (F130) - H" },
        {40,  "1KW (F100) - L"  },
        {41,  "1KW (F130) - M"  },
        {44,  "1.5KW (F100) - L"},
        {45,  "1.5KW (F130) - M"},
        {46,  "11KW (F220) - MH"},
        {47,  "1.2KW (F180) - H"},
        {48,  "2KW (F100) - L"  },
        {49,  "2KW (F180) - M"  },
        {51,  "2KW (F180) - H"  },
        {52,  "3KW (F130) - L"  },
        {53,  "3KW (F180) - M"  },
        {55,  "3KW (F180) - H"  },
        {56,  "4KW (F130) - L"  },
        {57,  "4KW (F180) - M"  },
        {59,  "4.5KW (F180) - H"},
        {60,  "5KW (F130) - L"  },
        {61,  "5KW (F180) - M"  },
        {62,  "15KW (F220) - MH"},
        {80,  "400W (F80) - L"  },
        {93,  "750W (F180) - M" },
        {96,  "7.5KW (F180) - L"},
        {104, "1KW (F130) - L"  },
        {109, "1.5KW (F180) - M"},
        {112, "2KW (F130) - L"  },
        {113, "2KW (F220) - M"  },
        {117, "3KW (F220) - M"  },
        {121, "4KW (F220) - M"  },
        {124, "5KW (F180) - L"  },
        {125, "5KW (F220) - M"  },
    };
    int known = 0;
    for (const auto& [code, name] : table) EXPECT_EQ(MotorCodeName(code), name) << code;
    // Scanning -1 to 0x1FF finds exactly as many names as the table has rows, so an empty string
    // means the code is unknown.
    for (int code = -1; code < 0x200; ++code)
        if (!MotorCodeName(code).empty()) ++known;
    EXPECT_EQ(known, 41);
}

TEST(WattModelName, PowerAndInertiaTexts) {
    // The second argument adds nothing for 0, "L" for 1, "M" for 2, and "Unknown Inertia" for 3 or
    // -1. Power 7 has empty text, while 13 and -1 give " Unknown Watt Model".
    EXPECT_EQ(WattModelName(0, 0), "100 W ");
    EXPECT_EQ(WattModelName(1, 1), "200 W (60mm) L");
    EXPECT_EQ(WattModelName(6, 2), "3 KW M");
    EXPECT_EQ(WattModelName(7, 1), "  L");
    EXPECT_EQ(WattModelName(12, 2), "400W (80mm)  M");
    EXPECT_EQ(WattModelName(13, 1), " Unknown Watt Model L");
    EXPECT_EQ(WattModelName(3, 3), "750 W Unknown Inertia");
    EXPECT_EQ(WattModelName(-1, -1), " Unknown Watt Model Unknown Inertia");
}

}  // namespace
}  // namespace orva
