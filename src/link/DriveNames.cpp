// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/DriveNames.h"

#include <array>
#include <utility>

#include "base/Texts.h"

namespace orva {

namespace {

// Texts of the settings window come from its section of the message file.
constexpr std::string_view kSettingSection = "Setting_F";
// Message used for any device or identity not found in the tables below.
constexpr int kUnknownDeviceMsg = 121;
constexpr std::string_view kUnknownDevice = "Unknown Device";

// The order of these rows is the device list's index order, which the values of kSeriesToList
// point at.
constexpr std::array<DeviceListEntry, kDeviceListCount> kDeviceList{
    {
     {kIdentityOrvaA, 0, "ORVA-A   "},
     {kIdentityOrvaA, 1, "ORVA-A+   "},
     {kIdentityOrvaA, 4, "ORVA-A  AB"},
     {kIdentityOrvaB, 0, "ORVA-B  AC   Servo Drive"},
     {kIdentityKeypadA, 0, "ORVA-B  Keypad A"},
     {kIdentityKeypadB, 0, "ORVA-B  Keypad B"},
     }
};

// nDev1 * 65536 + nDev2 of a drive -> device list index.
constexpr std::array<std::pair<uint32_t, int>, kDeviceListCount> kSeriesToList{
    {
     {0x00010000u, 0},
     {0x00010001u, 1},
     {0x00010004u, 2},
     {0x00020000u, 3},
     {0x08000000u, 4},
     {0x08010000u, 5},
     }
};

// (identity * 65536 + sub-type) taken to 32 bits -> message id of the settings window.
constexpr std::array<std::pair<uint32_t, int>, 10> kDeviceTextIds{
    {
     {0x00010000u, 200},
     {0x00010001u, 201},
     {0x00010002u, 207},
     {0x00010003u, 208},
     {0x00010004u, 202},
     {0x00020000u, 203},
     {0x00030000u, 209},
     {0x00040000u, 206},
     {0x80000000u, 204},
     {0x80010000u, 205},
     }
};

// Indexed by the drive's power code; the ORVA-A and ORVA-B tables differ at the same index, e.g.
// index 0 is "100W " on one and " 50W " on the other.
constexpr std::array<std::string_view, 8> kDrivePowerA{"100W ", "200W ", "400W ", "750W ",
                                                       "1000W", "2000W", "3000W", "1500W"};
constexpr std::array<std::string_view, 8> kDrivePowerB{" 50W ", "100W ", "200W ", "400W ",
                                                       "750W",  "1KW",   "1.5KW", "2KW"};
constexpr std::array<std::string_view, 8> kMotorPowerA{"100W ", "200W ", "400W ", "750W ",
                                                       "1KW",   "2KW",   "3KW",   "1.5KW"};

constexpr std::array<std::pair<int, std::string_view>, 41> kMotorCodes{
    {
     {0, "50W (F40) - L"},     {4, "100W (F40) - L"},     {8, "200W (F60) - L"},
     {9, "200W (F80) - M"},    {15, "300W (F130) - H"},   {16, "400W (F60) - L"},
     {21, "500W (F130) - M"},  {27, "600W (F130) - H"},   {28, "750W (F80) - L"},
     {29, "750W (F100) - M"},  {30, "7KW (F220) - MH"},   {39, "900W (F130) - H"},
     {40, "1KW (F100) - L"},   {41, "1KW (F130) - M"},    {44, "1.5KW (F100) - L"},
     {45, "1.5KW (F130) - M"}, {46, "11KW (F220) - MH"},  {47, "1.2KW (F180) - H"},
     {48, "2KW (F100) - L"},   {49, "2KW (F180) - M"},    {51, "2KW (F180) - H"},
     {52, "3KW (F130) - L"},   {53, "3KW (F180) - M"},    {55, "3KW (F180) - H"},
     {56, "4KW (F130) - L"},   {57, "4KW (F180) - M"},    {59, "4.5KW (F180) - H"},
     {60, "5KW (F130) - L"},   {61, "5KW (F180) - M"},    {62, "15KW (F220) - MH"},
     {80, "400W (F80) - L"},   {93, "750W (F180) - M"},   {96, "7.5KW (F180) - L"},
     {104, "1KW (F130) - L"},  {109, "1.5KW (F180) - M"}, {112, "2KW (F130) - L"},
     {113, "2KW (F220) - M"},  {117, "3KW (F220) - M"},   {121, "4KW (F220) - M"},
     {124, "5KW (F180) - L"},  {125, "5KW (F220) - M"},
     }
};

// Entries 7..11 are blanks, so those codes give an empty-looking name instead of "Unknown".
constexpr std::array<std::string_view, 13> kWattTexts{
    "100 W", "200 W (60mm)", "400 W", "750 W", "1 KW", "2 KW", "3 KW", " ", " ", " ", " ",
    " ",     "400W (80mm) "};
// Indexed by the inertia code: 0 adds only a space, 1 adds " L", 2 adds " M".
constexpr std::array<std::string_view, 3> kInertiaTexts{" ", " L", " M"};

template <size_t N>
std::string_view PowerText(const std::array<std::string_view, N>& table, int power) {
    // Negative or too-large codes give "Unknown" instead of indexing out of the table.
    if (power < 0 || static_cast<size_t>(power) >= N) return "Unknown";
    return table[static_cast<size_t>(power)];
}

}  // namespace

const DeviceListEntry* DeviceListItem(int index) {
    // Out-of-range indexes give nullptr, which callers must check.
    if (index < 0 || index >= kDeviceListCount) return nullptr;
    return &kDeviceList[static_cast<size_t>(index)];
}

std::optional<int> DeviceListIndexFor(const DEV_INF& dev) {
    // The series code is compared only as 32 bits; a drive with no entry gives nullopt.
    const auto key = static_cast<uint32_t>(dev.seriesCode());
    for (const auto& [series, index] : kSeriesToList)
        if (series == key) return index;
    return std::nullopt;
}

std::string ServoTypeName(const DEV_INF& dev) {
    // Anything whose nDev0 is not 3 is refused before nDev1 is looked at.
    if (dev.nDev0 != 3) return "Not ORVA Servo Product!";
    switch (dev.nDev1) {
        case 1:
            // Version 3203 is named ORVA-A whatever its nDev2 is.
            if (dev.nDev2 == 0 || dev.nVer == 3203) return "ORVA-A Servo";
            if (dev.nDev2 == 1) return "ORVA-A+ Servo";
            if (dev.nDev2 == 4) return "ORVA-AB Servo";
            return "Unknown Servo Type";
        case 2:
            if (dev.nDev2 == 0) return "ORVA-B Servo";
            if (dev.nDev2 == 1) return "ORVA-DR Servo";
            return "Unknown Servo Type";
        case 4:
            return "ORVA-A2 Servo";
        default:
            return "Unknown Servo Type";
    }
}

std::string DeviceName(int32_t identityCode) {
    switch (identityCode) {
        case kIdentityOrvaA:
            return "ORVA-A";
        case kIdentityOrvaB:
            return "ORVA-B";
        case kIdentityKeypadA:
            return "Keypad A";
        case kIdentityKeypadB:
            return "Keypad B";
        default:
            // Unknown identities are named by the settings window's message text, with the fixed
            // English text as fallback.
            return MsgText(kSettingSection, kUnknownDeviceMsg, kUnknownDevice);
    }
}

std::string DeviceNameText(int32_t identityCode, int subType) {
    // The product code falls out of the 32-bit key, so the keypads (0x0800xxxx) match none
    // of the 0x8000xxxx entries and are named by message 121.
    const uint32_t key =
        (static_cast<uint32_t>(identityCode) << 16) + static_cast<uint32_t>(subType);
    // Without a match the id stays at 121. Example: identity 1, sub-type 4 gives key 0x00010004
    // and message 202.
    int id = kUnknownDeviceMsg;
    for (const auto& [k, msg] : kDeviceTextIds)
        if (k == key) id = msg;
    return MsgText(kSettingSection, id, kUnknownDevice);
}

// The sub-type is not used; only the identity picks the power table.
std::string DriveModelName(int32_t identityCode, int /*subType*/, int inertia, int power) {
    std::string name;
    if (identityCode == kIdentityOrvaA)
        name = PowerText(kDrivePowerA, power);
    else if (identityCode == kIdentityOrvaB)
        name = PowerText(kDrivePowerB, power);
    else
        return "Unknown";
    // Inertia codes other than 1 and 2 add nothing. Example: ORVA-A, power 2, inertia 1 gives
    // "400W   - L".
    if (inertia == 1) name += "  - L";
    if (inertia == 2) name += "  - M";
    return name;
}

std::string_view MotorCodeName(int code) {
    for (const auto& [c, name] : kMotorCodes)
        if (c == code) return name;
    // An empty view means the code is not in the table; MotorName relies on this.
    return {};
}

std::string MotorName(int32_t identityCode, int subType, int inertia, int motorCode, int power) {
    const bool orvaA = identityCode == kIdentityOrvaA;
    // True only when bit 8 and the low byte are both zero.
    const bool plainMotorCode = (motorCode & 0x100) == 0 && (motorCode & 0xFF) == 0;
    // ORVA-A sub-type 0, or sub-type 4 with a plain code, is named from the power table; the
    // inertia suffix is "?" for any code other than 1 and 2.
    if (orvaA && (subType == 0 || (subType == 4 && plainMotorCode))) {
        std::string name(PowerText(kMotorPowerA, power));
        name += inertia == 1 ? "  - L" : inertia == 2 ? "  - M" : "  - ?";
        return name;
    }
    if ((orvaA && subType == 4) || identityCode == kIdentityOrvaB) {
        // An ORVA-A looks up only the low byte. Example: 0x110 has bit 8 set, so it is not plain;
        // the code becomes 0x10 = 16, which gives "400W (F60) - L".
        const int code = orvaA ? (motorCode & 0xFF) : motorCode;
        const std::string_view name = MotorCodeName(code);
        if (!name.empty()) return std::string(name);
        return "Unknown Motor Type, (Code=" + std::to_string(code) + ")";
    }
    // ORVA-A sub-type 1 has no motor name and prints "-".
    if (orvaA && subType == 1) return "-";
    return "Unknown";
}

std::string WattModelName(int power, int inertia) {
    std::string name;
    // Example: power 12 with inertia 1 gives "400W (80mm)  L", with the two parts joined as they
    // are.
    if (power >= 0 && static_cast<size_t>(power) < kWattTexts.size())
        name = kWattTexts[static_cast<size_t>(power)];
    else
        name = " Unknown Watt Model";
    if (inertia >= 0 && static_cast<size_t>(inertia) < kInertiaTexts.size())
        name += kInertiaTexts[static_cast<size_t>(inertia)];
    else
        name += " Unknown Inertia";
    return name;
}

}  // namespace orva
