// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Sysinf.h"

#include <charconv>
#include <thread>

#include "base/DriveCodes.h"
#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveRegisters.h"
#include "link/Identify.h"
#include "link/LinkTexts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

namespace orva {

namespace {

constexpr std::string_view kMotorInfSection = "Motor Inf";
constexpr std::string_view kTypesSection = "Types";
constexpr int kMonitorMotorCode = 13;  // P0-04 item that gives the motor code

// Looks the text up in the system information window's message section, falling back to `def`.
std::string SysMsg(int id, std::string_view def) {
    return MsgText(kSysInfMsgSection, id, def);
}

// One row of a motor look-up table: the key `k` built from the inertia and power classes, and the
// motor list entry that key selects.
struct KeyEntry {
    int k;
    int motor;
};
// k = P5-00 * 100 + P5-01 -> motor entry.
constexpr KeyEntry kTypeAMotors[] = {
    {100, 0 },
    {101, 1 },
    {102, 2 },
    {103, 3 },
    {104, 4 },
    {105, 5 },
    {106, 6 },
    {204, 7 },
    {205, 10},
    {206, 11},
    {207, 8 },
};
// Serves ORVA-B drives and those ORVA-A drives of subtype 4 whose motor code has any of its low
// nine bits set; a key may sit in one table and not the other, such as 100 or 107.
constexpr KeyEntry kTypeCodedMotors[] = {
    {101, 0 },
    {102, 1 },
    {103, 2 },
    {104, 4 },
    {105, 5 },
    {107, 6 },
    {205, 8 },
    {206, 9 },
    {207, 10},
};

// Linear search: the first entry with key `k` wins, and an unknown key gives nullopt.
template <size_t N>
std::optional<int> MotorFor(const KeyEntry (&table)[N], int k) {
    for (const KeyEntry& e : table)
        if (e.k == k) return e.motor;
    return std::nullopt;
}

// The steps of one read: each fails with its code.
class Steps {
  public:
    explicit Steps(SysInfResult& r) : r_(r) {}
    bool read(int code, uint16_t address, int16_t* v, int n = 1) {
        return check(code, gComm.ReadRegs(ComStat, address, v, n));
    }
    bool write(int code, uint16_t address, int value) {
        return check(code, gComm.WriteReg(ComStat, address, static_cast<uint16_t>(value)));
    }

  private:
    // Marks the result StepFailed and records the step's code; callers chain steps with || and &&,
    // so a chain stops at its first failure and failCode names that step.
    bool check(int code, bool ok) {
        if (!ok) {
            r_.status = SysInfStatus::StepFailed;
            r_.failCode = code;
        }
        return ok;
    }
    SysInfResult& r_;
};

// Reads the firmware, writes the two factory access codes to P2-08, then reads P5-00 and P5-01
// together as the inertia and power classes; at the end it writes 0 and then the second access
// code to P2-08.
bool ReadOrvaA(SysInfResult& r) {
    Steps s(r);
    int16_t v = 0, classes[2] = {};
    const int f2 = DriveCode(drivecode::kFactoryAccess2);
    if (!s.read(21, reg::P0_00, &v)) return false;
    r.drive.firmware = v;
    if (!s.write(22, reg::P2_08, DriveCode(drivecode::kFactoryAccess1)) ||
        !s.write(23, reg::P2_08, f2) || !s.read(24, reg::P5_00, classes, 2))
        return false;
    r.drive.inertia = classes[0];
    r.drive.power = classes[1];
    int16_t motor = 0;
    // Not a step: if P6-49 cannot be read, the motor code is 0 and the read goes on without a fail
    // code.
    r.drive.motorCode = gComm.ReadRegs(ComStat, reg::P6_49, &motor, 1) ? motor : 0;
    // These steps run left to right and stop at the first failure, which leaves 26, 27 or 28 in
    // failCode.
    return s.read(26, reg::P1_31, &v) && s.write(27, reg::P2_08, 0) && s.write(28, reg::P2_08, f2);
}

// Opens like ORVA-A with codes 30-33. It then writes the motor code access to P2-08, selects
// monitor item 13 in P0-04 and reads P0-04 back as the motor code, pausing 10 ms before each of
// those last two steps; the access code is written once more at the end.
bool ReadOrvaB(SysInfResult& r) {
    Steps s(r);
    int16_t v = 0, classes[2] = {};
    const int motorAccess = DriveCode(drivecode::kMotorCodeAccess);
    if (!s.read(30, reg::P0_00, &v)) return false;
    r.drive.firmware = v;
    if (!s.write(31, reg::P2_08, DriveCode(drivecode::kFactoryAccess1)) ||
        !s.write(32, reg::P2_08, DriveCode(drivecode::kFactoryAccess2)) ||
        !s.read(33, reg::P5_00, classes, 2))
        return false;
    r.drive.inertia = classes[0];
    r.drive.power = classes[1];
    if (!s.write(34, reg::P2_08, motorAccess)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!s.write(35, reg::P0_04, kMonitorMotorCode)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!s.read(36, reg::P0_04, &v)) return false;
    r.drive.motorCode = v;
    return s.write(37, reg::P2_08, motorAccess);
}

}  // namespace

// The COM number shown is one more than the stored port index, so index 0 gives "COM1".
std::array<SysInfPortRow, 5> SysInfPortRows(bool connected) {
    return {
        {
         {SysMsg(1, "Port : "), "COM" + std::to_string(ComPort.load() + 1)},
         {SysMsg(2, "Stataion :"), std::to_string(ComStat.load())},
         {SysMsg(3, "Protocol :"), ProtocolItemText(ComPtrtl)},
         {SysMsg(4, "Baud Rate :"), BaudItemText(ComBaud)},
         {SysMsg(5, "Device"), connected ? std::string() : SysMsg(6, "Un-connected")},
         }
    };
}

// Returns NoDrive when the port cannot be taken or identification fails; in the second case ErrMsg
// gets text 103 in front and the port is released.
SysInfResult ReadSystemInfo() {
    SysInfResult r;
    if (!AcquirePort(kPortUserSysInf)) return r;
    if (!IdentifyDrive(kIdentifyPortAsIs)) {
        ErrMsg = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
        ReleasePort();
        return r;
    }
    r.drive.identityCode = DevTypeCode;
    r.drive.subType = DevSubType;
    bool ok = true;
    if (r.drive.identityCode == kIdentityOrvaA) {
        ok = ReadOrvaA(r);
    } else if (r.drive.identityCode == kIdentityOrvaB) {
        ok = ReadOrvaB(r);
    } else {
        r.status = SysInfStatus::OtherDevice;
    }
    // After identification the port is released on every path, before the result is logged or
    // returned.
    ReleasePort();
    if (!ok) {
        DebugLog("iEr=" + std::to_string(r.failCode));
        return r;
    }
    // OtherDevice keeps its status because `ok` stays true for it; only a completed ORVA-A or
    // ORVA-B read becomes Ok.
    if (r.status != SysInfStatus::OtherDevice) r.status = SysInfStatus::Ok;
    return r;
}

std::string FirmwareVersionText(int firmware) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, firmware * 0.001);
    return std::string(buf, res.ptr);
}

std::array<std::string, 3> SysInfModelTitles() {
    return {SysMsg(8, "Drive Firware Version"), SysMsg(9, "Drive Model"),
            SysMsg(10, "Motor Model")};
}

std::array<std::string, 3> SysInfModelValues(const SysInfResult& r) {
    const SysInfReading& d = r.drive;
    // StepFailed leaves the switch and falls to texts 36, 35 and 34; NoDrive's placeholders also
    // come from the message file, while OtherDevice's dashes are fixed.
    switch (r.status) {
        case SysInfStatus::Ok:
            return {FirmwareVersionText(d.firmware),
                    DriveModelName(d.identityCode, d.subType, d.inertia, d.power),
                    MotorName(d.identityCode, d.subType, d.inertia, d.motorCode, d.power)};
        case SysInfStatus::OtherDevice:
            return {"----", "----", "----"};
        case SysInfStatus::NoDrive:
            return {SysMsg(41, "----"), SysMsg(40, "----"), SysMsg(39, "----")};
        case SysInfStatus::StepFailed:
            break;
    }
    return {SysMsg(36, "----"), SysMsg(35, "----"), SysMsg(34, "----")};
}

MotorSheetChoice SelectMotorSheet(int32_t identityCode, int subType, int inertia, int power,
                                  int motorCode) {
    // The key for the tables: inertia 2 and power 5 give 205, which is motor 10 in kTypeAMotors
    // and motor 8 in kTypeCodedMotors.
    const int k = inertia * 100 + power;
    const bool orvaA = identityCode == kIdentityOrvaA;
    // ORVA-A subtype 0, or subtype 4 with the low nine bits of the motor code all zero, uses type
    // entry 0 and the ORVA-A table.
    if (orvaA && (subType == 0 || (subType == 4 && (motorCode & 0x1FF) == 0)))
        return {0, MotorFor(kTypeAMotors, k)};
    if (orvaA && subType == 1) return {1, std::nullopt};
    // The other subtype-4 ORVA-A drives and every ORVA-B drive use type entry 2 with the coded
    // table; any other drive gets an empty choice.
    if ((orvaA && subType == 4) || identityCode == kIdentityOrvaB)
        return {2, MotorFor(kTypeCodedMotors, k)};
    return {};
}

std::filesystem::path MotorSpec::defaultPath() {
    return Paths().resource("MotorSpc.ini");
}

bool MotorSpec::load(const std::filesystem::path& path, std::string* error) {
    ini_.setPath(path);
    return ini_.load(error);
}

std::vector<std::string> MotorSpec::types() const {
    return ini_.keys(kTypesSection);
}

std::vector<std::string> MotorSpec::motors(std::string_view type) const {
    return ini_.keys(type);
}

// Builds the section name "<type> <motor>" and reads keys "1" to "35" from it, pairing each value
// with title n of section "Motor Inf"; a missing key shows "--".
std::vector<std::pair<std::string, std::string>> MotorSpec::sheet(std::string_view type,
                                                                  std::string_view motor) const {
    const std::string section = std::string(type) + " " + std::string(motor);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int n = 1; n <= kMotorSheetRows; ++n)
        rows.emplace_back(SysSectionText(kMotorInfSection, n, "-----"),
                          ini_.readString(section, std::to_string(n), "--"));
    return rows;
}

}  // namespace orva
