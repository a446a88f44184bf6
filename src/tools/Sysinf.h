// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// System information: the link settings in use, the drive's firmware version, drive and motor
// model, and the motor data sheet of MotorSpc.ini chosen by the drive's inertia and power
// classes. Used by the system information window and orva-cli; the drive read takes the port
// as that window (user 769).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/IniFile.h"

namespace orva {

// The system information window's section of the message file.
inline constexpr std::string_view kSysInfMsgSection = "SysInf_F";

// Port grid rows 1..5: title and value ("COM1", station, protocol and baud as the settings
// window lists them; the Device row is empty, or "Un-connected" after a failed read).
struct SysInfPortRow {
    std::string title;
    std::string value;
};
std::array<SysInfPortRow, 5> SysInfPortRows(bool connected);

struct SysInfReading {
    int32_t identityCode = -1;
    int subType = -1;
    int firmware = 0;  // P0-00
    int inertia = 0;   // P5-00
    int power = 0;     // P5-01
    int motorCode = 0;
};
enum class SysInfStatus {
    Ok,           // an ORVA-A family or ORVA-B drive, every value read
    OtherDevice,  // identified, but no model information to read (keypads, others)
    NoDrive,      // identification failed (ErrMsg)
    StepFailed,   // a step failed (failCode, ErrMsg)
};
struct SysInfResult {
    SysInfStatus status = SysInfStatus::NoDrive;
    int failCode = 0;  // 21-24, 26-28 ORVA-A family, 30-37 ORVA-B
    SysInfReading drive;
};
// Identifies the drive and reads its model information; a coded failure is also logged as
// "iEr=" + code.
SysInfResult ReadSystemInfo();

// Model grid rows 1..3 (firmware version, drive model, motor model): values, or "----" (by
// the window's texts) when nothing was read.
std::array<std::string, 3> SysInfModelValues(const SysInfResult& r);
// The model grid's titles (texts 8, 9, 10).
std::array<std::string, 3> SysInfModelTitles();
// Firmware version x 0.001 as the shortest decimal: 3203 -> "3.203", 3200 -> "3.2".
std::string FirmwareVersionText(int firmware);

// Which data sheet a drive selects: an entry of the type list, and of that type's motor list.
struct MotorSheetChoice {
    std::optional<int> type;
    std::optional<int> motor;
    bool operator==(const MotorSheetChoice&) const = default;
};
MotorSheetChoice SelectMotorSheet(int32_t identityCode, int subType, int inertia, int power,
                                  int motorCode);

inline constexpr int kMotorSheetRows = 35;

// MotorSpc.ini: section Types lists the types, a type's section its motors, and section
// "<type> <motor>" the data sheet (keys 1..35).
class MotorSpec {
  public:
    // The file in force (a user copy before the shipped one).
    static std::filesystem::path defaultPath();
    bool load(const std::filesystem::path& path, std::string* error = nullptr);
    void parse(std::string_view bytes) { ini_.parse(bytes); }
    const IniFile& ini() const { return ini_; }

    std::vector<std::string> types() const;
    std::vector<std::string> motors(std::string_view type) const;
    // Rows 1..35: the title (SysMessage.ini section "Motor Inf", default "-----") and the
    // value (default "--").
    std::vector<std::pair<std::string, std::string>> sheet(std::string_view type,
                                                           std::string_view motor) const;

  private:
    IniFile ini_;
};

}  // namespace orva
