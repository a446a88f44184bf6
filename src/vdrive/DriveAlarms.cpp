// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/DriveAlarms.h"

#include <algorithm>

#include "vdrive/Registers.h"

namespace orva::vdrive {

namespace {

constexpr int kHistory = 5;
constexpr int kEncItemBase = 48;  // P6-48 item of group 1, item 1
constexpr size_t kEncRecords = 12;

bool IsAFamily(const std::string& f) {
    // The family is matched exactly against these four names.
    return f == "A" || f == "A+" || f == "AB" || f == "AW";
}

}  // namespace

std::vector<int> RaisableAlarms(const std::string& family) {
    std::vector<int> codes;
    // Any other family, keypads included, gets an empty list. "A+" gets 1..20 plus 24 and 25,
    // which is 22 codes.
    if (family != "B" && !IsAFamily(family)) return codes;
    for (int c = 1; c <= 20; ++c) codes.push_back(c);
    if (family == "B") {
        codes.push_back(21);
    } else if (family == "A+") {
        codes.insert(codes.end(), {24, 25});
    } else if (family == "AB") {
        codes.insert(codes.end(), {30, 31});
    }
    return codes;
}

AlarmClear AlarmClearRule(const std::string& family, int code) {
    // Code 17 is Never for every family, before the family is looked at.
    if (code == 17) return AlarmClear::Never;
    // Family B differs from the others: 10, 18, 19 and 20 clear by Source here but by Reset
    // elsewhere. B has no 24/25/30/31 Reboot cases, so those codes fall to Reset.
    if (family == "B") {
        switch (code) {
            case 2:
            case 3:
            case 10:
            case 13:
            case 14:
            case 15:
            case 16:
            case 18:
            case 19:
            case 20:
                return AlarmClear::Source;
            case 4:
            case 11:
                return AlarmClear::Reboot;
            default:
                return AlarmClear::Reset;
        }
    }
    switch (code) {
        case 2:
        case 3:
        case 13:
        case 14:
        case 15:
        case 16:
            return AlarmClear::Source;
        case 4:
        case 11:
        case 24:
        case 25:
        case 30:
        case 31:
            return AlarmClear::Reboot;
        default:
            return AlarmClear::Reset;
    }
}

DriveAlarms::DriveAlarms(std::string family, Get get, Set set, Active resetInput)
    : family_(std::move(family)),
      get_(std::move(get)),
      set_(std::move(set)),
      resetActive_(std::move(resetInput)) {}

int DriveAlarms::present() const {
    // The present alarm is the P0-01 register itself, so anything that writes P0-01 through the
    // same callbacks changes it.
    return get_(reg::P0_01);
}

bool DriveAlarms::raise(int code) {
    const std::vector<int> codes = RaisableAlarms(family_);
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) return false;
    // Returning early here keeps a repeated raise out of the history.
    if (present() == code) return true;
    set_(reg::P0_01, static_cast<uint16_t>(code));
    // The history is shifted from the oldest slot down, so each entry is copied before it is
    // overwritten. History 7,3,9,1,4 raising 5 becomes 5,7,3,9,1.
    for (int n = kHistory - 1; n > 0; --n)
        set_(static_cast<uint16_t>(reg::P4_00 + n),
             get_(static_cast<uint16_t>(reg::P4_00 + n - 1)));
    set_(reg::P4_00, static_cast<uint16_t>(code));
    if (family_ == "A+" && (code == 24 || code == 25)) {
        // What the encoder interface latched when the error struck: offsets, counters, the
        // raw frame words, the sine/cosine pair and the error flags.
        const auto k = static_cast<int16_t>(records_.size() + 1);
        const std::array<int16_t, 16> record{static_cast<int16_t>(2048 + 3 * k),
                                             2043,
                                             static_cast<int16_t>(1237 * k % 10000),
                                             static_cast<int16_t>(0x5A00 | code),
                                             0x0101,
                                             0x0203,
                                             static_cast<int16_t>(code == 24 ? 0x3C04 : 0x00C4),
                                             812,
                                             -430,
                                             static_cast<int16_t>(4096 * k % 32768),
                                             2,
                                             3,
                                             1,
                                             0x0011,
                                             0,
                                             static_cast<int16_t>(code == 24 ? 0x0101 : 0x0002)};
        // The newest record goes first, and once there are more than kEncRecords the oldest is
        // dropped.
        records_.insert(records_.begin(), record);
        if (records_.size() > kEncRecords) records_.pop_back();
    }
    return true;
}

void DriveAlarms::clear() {
    set_(reg::P0_01, 0);
}

void DriveAlarms::inputsChanged() {
    const bool on = resetActive_();
    // Only a rising edge counts, so an input held active resets once. resetInput_ is updated on
    // every call, even when nothing is cleared.
    const bool rising = on && !resetInput_;
    resetInput_ = on;
    // Alarms with Source, Reboot or Never rules ignore the reset input and clear only through
    // clear().
    if (rising && present() != 0 && AlarmClearRule(family_, present()) == AlarmClear::Reset)
        clear();
}

bool DriveAlarms::read(uint16_t address, uint16_t& v) const {
    if (family_ != "A+" || address != reg::P6_52) return false;
    // Each record covers 16 consecutive items starting at item 48. P6-48 = 65 gives index 17,
    // which is record 1, item 1.
    const int index = get_(reg::P6_48) - kEncItemBase;
    v = 0;
    // A selection below the base or past the stored records reads 0. The register still counts as
    // handled, so it returns true.
    if (index >= 0 && static_cast<size_t>(index / 16) < records_.size())
        v = static_cast<uint16_t>(records_[static_cast<size_t>(index / 16)][index % 16]);
    return true;
}

}  // namespace orva::vdrive
