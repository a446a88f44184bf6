// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The alarms of a virtual drive: which codes a family raises, the present alarm (P0-01) and
// the history (P4-00..P4-04, most recent first), what clears an alarm (a pulse of the
// alarm-reset input, the cause going away, a restart), and the ORVA-A+ encoder error records
// read through P6-48/P6-52. Whether the alarm-reset input is active is the drive's DI model's
// to say (IoModel.h). Not thread-safe: VirtualDrive calls it under its lock.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orva::vdrive {

// What clears an alarm besides the cause going away (clearAlarm()).
enum class AlarmClear {
    Reset,   // an alarm-reset input pulse
    Source,  // nothing: it goes when its cause goes
    Reboot,  // a restart after the cause is gone
    Never,   // hardware (EEPROM): a restart, and only when the memory reads well again
};

// The codes a family can raise, ascending; empty for keypads.
std::vector<int> RaisableAlarms(const std::string& family);
// Reset for codes the family does not raise.
AlarmClear AlarmClearRule(const std::string& family, int code);

class DriveAlarms {
  public:
    using Get = std::function<uint16_t(uint16_t)>;
    using Set = std::function<void(uint16_t, uint16_t)>;
    using Active = std::function<bool()>;
    // `resetInput`: whether the alarm-reset function is active on an input now.
    DriveAlarms(std::string family, Get get, Set set, Active resetInput);

    // False (and nothing changes) for a code the family does not raise. Raising the code
    // already present adds no history entry.
    bool raise(int code);
    // The cause is gone: the present alarm clears whatever its kind (the hand of a tester
    // who fixed the wiring and power-cycled the drive).
    void clear();
    int present() const;

    // After anything that may change the inputs (a register write, the terminals): the
    // alarm-reset input going active resets the present alarm when a reset clears it.
    void inputsChanged();
    // ORVA-A+ encoder diagnosis value (P6-52) for the item selected in P6-48; false for any
    // other register or family.
    bool read(uint16_t address, uint16_t& v) const;

  private:
    std::string family_;
    Get get_;
    Set set_;
    Active resetActive_;
    bool resetInput_ = false;
    // Encoder error records (ORVA-A+), newest first, 16 items each.
    std::vector<std::array<int16_t, 16>> records_;
};

}  // namespace orva::vdrive
