// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Monstate.h"

#include <cstdio>
#include <system_error>

#include "base/DriveIdentity.h"
#include "base/Texts.h"

namespace orva {

namespace {

// The caption section that holds the item names; MonItemCaption looks up base + item in it, so
// ORVA-B item 3 is caption 203 of this section.
constexpr const char* kItemsSection = "ALL";

// Units of the items, in caption order (see resources/texts/Caption/ALL.ini).
const char* const kUnitsA[] = {"pulse", "rev", "pulse", "rev", "pulse", "kpps", "rpm",  "V",
                               "rpm",   "V",   "N-m",   "%",   "%",     "V",    "times"};
// 27 units for ORVA-B items 0..26, against 15 for ORVA-A. An empty entry means the item has no
// unit, and MonCsvLog::writeHeader then adds no bracket. An item past the end of its table gets no
// unit at all.
const char* const kUnitsB[] = {"pulse", "rev", "pulse", "rev", "pulse", "kpps", "rpm",
                               "V",     "rpm", "V",     "N-m", "%",     "%",    "",
                               "times", "V",   "degC",  "Hz",  "",      "",     "",
                               "",      "",    "mA",    "rpm", "pulse", "h"};

}  // namespace

// The high half is masked to 16 bits and shifted; the low half is cast to uint16 so a negative
// value keeps its two's-complement bits. MonPack(1, -1) gives 0x10000 | 0xFFFF = 0x1FFFF, and
// DecodeMonMessage splits that back into 1 and -1.
int64_t MonPack(int high, int low) {
    return static_cast<int64_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) |
                                static_cast<uint16_t>(low));
}

MonMessage DecodeMonMessage(const WindowMessage& m) {
    MonMessage r;
    r.kind = static_cast<int>((m.wParam >> 16) & 0xFFFF);
    r.code = static_cast<int>(m.wParam & 0xFFFF);
    r.index = static_cast<int>((m.lParam >> 16) & 0xFFFF);
    // The int16_t cast restores the sign of the packed value: a low word of 0xFFFF decodes as -1,
    // not 65535.
    r.value = static_cast<int16_t>(m.lParam & 0xFFFF);
    return r;
}

int MonDecimals(int item, int32_t devType) {
    if (item == 7 || item == 9) return 2;
    if (item == 14) return 1;
    // The device type matters only here. Item 10 has two decimals on ORVA-B and none on any other
    // device.
    if (item == 10 && devType == kIdentityOrvaB) return 2;
    return 0;
}

// The raw value is multiplied by the factor MonDecimals picks. Item 7 with raw 1234 gives 12.34;
// item 14 with raw 1234 gives 123.4.
double MonScaled(int item, int16_t raw, int32_t devType) {
    switch (MonDecimals(item, devType)) {
        case 2:
            return raw * 0.01;
        case 1:
            return raw * 0.1;
        default:
            return raw;
    }
}

// Whole-number items print the raw integer, so item 0 with raw -25 is "-25". Scaled items use the
// matching printf precision, so item 14 with raw -25 is "-2.5".
std::string MonValueText(int item, int16_t raw, int32_t devType) {
    const int decimals = MonDecimals(item, devType);
    if (decimals == 0) return std::to_string(raw);
    char buf[32];
    std::snprintf(buf, sizeof buf, decimals == 2 ? "%0.2f" : "%0.1f",
                  MonScaled(item, raw, devType));
    return buf;
}

int MonItemNameBase(int32_t devType, int subType) {
    if (devType == kIdentityOrvaB) return 200;
    if (devType == kIdentityOrvaA) return subType == 1 ? 150 : 100;
    return -1;
}

std::string MonItemCaption(int item, int32_t devType, int subType) {
    const int base = MonItemNameBase(devType, subType);
    // A device without a base gets an empty caption, and MonItemName then yields just "i : ".
    if (base < 0) return {};
    return CaptionText(kItemsSection, base + item, "< Empty Item >");
}

std::string MonItemName(int item, int32_t devType, int subType) {
    return std::to_string(item) + " : " + MonItemCaption(item, devType, subType);
}

std::string MonItemUnit(int item, int32_t devType, int /*subType*/) {
    if (item < 0) return {};
    if (devType == kIdentityOrvaA && item < static_cast<int>(std::size(kUnitsA)))
        return kUnitsA[item];
    if (devType == kIdentityOrvaB && item < static_cast<int>(std::size(kUnitsB)))
        return kUnitsB[item];
    return {};
}

// --- CSV log ------------------------------------------------------------------------------

namespace {

// Quotes only when the text holds a comma, quote, CR or LF, and doubles each embedded quote. a"b
// becomes "a""b"; a plain name passes through unchanged.
std::string CsvCell(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace

MonCsvLog::~MonCsvLog() {
    std::string ignored;
    // Closing writes the row under way and renames the .part file into place; the error text is
    // discarded because a destructor cannot report it.
    if (isOpen()) close(ignored);
}

bool MonCsvLog::open(const std::filesystem::path& file, const std::vector<int>& items,
                     int32_t devType, int subType, std::string& error) {
    // Reopening first closes the current log, which renames that file into place, before the new
    // .part file is created.
    if (isOpen()) close(error);
    file_ = file;
    part_ = file;
    part_ += ".part";
    items_ = items;
    devType_ = devType;
    rows_ = 0;
    rowUnderWay_ = false;
    // One empty cell per logged item; cells_[k] always pairs with items_[k], and restart resizes
    // both together.
    cells_.assign(items.size(), {});
    out_.open(part_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        error = "Cannot create " + part_.string() + ": " +
                std::error_code(errno, std::generic_category()).message();
        return false;
    }
    writeHeader(subType);
    return true;
}

void MonCsvLog::writeHeader(int subType) {
    std::string header = "time_s";
    for (int item : items_) {
        std::string name = MonItemName(item, devType_, subType);
        const std::string unit = MonItemUnit(item, devType_, subType);
        if (!unit.empty()) name += " [" + unit + "]";
        header += "," + CsvCell(name);
    }
    out_ << header << "\n";
}

// Does nothing when no log is open. The pending row is written with the old items before items_
// and cells_ are replaced, so no value lands under the new header.
void MonCsvLog::restart(const std::vector<int>& items, int32_t devType, int subType) {
    if (!isOpen()) return;
    flushRow();
    items_ = items;
    devType_ = devType;
    cells_.assign(items.size(), {});
    out_ << "\n";
    writeHeader(subType);
    out_.flush();
}

void MonCsvLog::value(double seconds, int item, int16_t raw) {
    if (!isOpen()) return;
    for (size_t k = 0; k < items_.size(); ++k) {
        if (items_[k] != item) continue;
        // A second value for an item already filled closes the row, so a row holds at most one
        // sweep. With items {0, 2}, the values 0, 2, 0 write the first row as the third value
        // arrives. The row's time is its first value's time.
        if (rowUnderWay_ && !cells_[k].empty()) flushRow();
        if (!rowUnderWay_) {
            rowUnderWay_ = true;
            rowTime_ = seconds;
        }
        cells_[k] = MonValueText(item, raw, devType_);
        return;
    }
}

void MonCsvLog::flushRow() {
    if (!isOpen() || !rowUnderWay_) return;
    char t[32];
    // The time goes out with three decimals; cells without a value stay empty between commas, and
    // each is cleared for the next row.
    std::snprintf(t, sizeof t, "%.3f", rowTime_);
    out_ << t;
    for (std::string& c : cells_) {
        out_ << ',' << c;
        c.clear();
    }
    out_ << '\n';
    out_.flush();
    rowUnderWay_ = false;
    ++rows_;
}

bool MonCsvLog::close(std::string& error) {
    if (!isOpen()) return true;
    flushRow();
    out_.flush();
    // The stream state is taken before close, so a failed write and a failed close both keep the
    // .part file and return the error.
    const bool wrote = static_cast<bool>(out_);
    out_.close();
    if (!wrote || out_.fail()) {
        error = "Writing the log failed; what was written is in " + part_.string();
        return false;
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing target file, so the old log is swapped only
    // once the new one is complete.
    std::filesystem::rename(part_, file_, ec);
    if (ec) {
        error = "Cannot rename " + part_.string() + " to " + file_.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace orva
