// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status monitor's rules that do not need a window: the monitor message's layout, how an
// item's raw value is shown, how the rows are named, and the CSV log of a monitoring run.
// The monitor window and `orva-cli monitor` share them.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/MessageTarget.h"

namespace orva {

// Kinds of the monitor message (high word of wParam).
enum MonEvent : int {
    kMonValue = 1,    // lParam: item index, value
    kMonError = 2,    // wParam low: error code; lParam: item index, item count
    kMonInit = 3,     // wParam low 0: lParam low = item count; 1: initialisation failed
    kMonStopped = 4,  // the thread has stopped and is about to suspend
};

// Texts of a value box.
inline constexpr const char* kMonBlank = "-  -  -";  // no value (failed step, stopped)
inline constexpr const char* kMonFresh = "-----";    // a new row

// wParam / lParam of the monitor message: high word, low word (16 bits each).
int64_t MonPack(int high, int low);

struct MonMessage {
    int kind = 0;
    int code = 0;   // wParam low word
    int index = 0;  // lParam high word
    int value = 0;  // lParam low word, signed 16-bit
};
MonMessage DecodeMonMessage(const WindowMessage& m);

// Decimal places of an item: items 7 and 9 two, item 14 one, item 10 two on ORVA-B, else none.
int MonDecimals(int item, int32_t devType);
// The value a raw item stands for (raw x 0.01 / 0.1 / 1 by the decimals).
double MonScaled(int item, int16_t raw, int32_t devType);
// The text of a value box: "%0.2f", "%0.1f" or the signed decimal integer.
std::string MonValueText(int item, int16_t raw, int32_t devType);

// First caption number (section ALL) of a device's item names: 200 ORVA-B, 150 ORVA-A
// sub-type 1, 100 the other ORVA-A sub-types; -1 for other devices.
int MonItemNameBase(int32_t devType, int subType);
// The item's caption (default "< Empty Item >"); empty for devices without items.
std::string MonItemCaption(int item, int32_t devType, int subType);
// The row name "i : " + caption.
std::string MonItemName(int item, int32_t devType, int subType);
// The item's unit for logs ("rpm", "V", ...; empty when it has none).
std::string MonItemUnit(int item, int32_t devType, int subType);

// A CSV log of monitor values: a header of item names and units, then one row per full sweep
// (time in seconds since the start, then every item; an item without a value in that sweep is
// left empty). It is written to "<file>.part" beside the target and renamed to the target
// when closed, so an existing file is never half overwritten.
class MonCsvLog {
  public:
    MonCsvLog() = default;
    ~MonCsvLog();
    MonCsvLog(const MonCsvLog&) = delete;
    MonCsvLog& operator=(const MonCsvLog&) = delete;

    // Starts a log of `items` (indices into the device's items). False with `error` set when
    // the file cannot be created.
    bool open(const std::filesystem::path& file, const std::vector<int>& items, int32_t devType,
              int subType, std::string& error);
    bool isOpen() const { return out_.is_open(); }
    // The drive was exchanged: the row under way is written, then an empty line and the header
    // of the new device's `items`; the log goes on in the same file.
    void restart(const std::vector<int>& items, int32_t devType, int subType);
    // One value arrived (items not logged are ignored); a value of an item already seen in this
    // row ends the row first.
    void value(double seconds, int item, int16_t raw);
    // Ends the row under way (if any) and writes it.
    void flushRow();
    // Writes what is left and renames the file into place. False with `error` set when writing
    // failed (the partial file is then kept under its ".part" name and named in the error).
    bool close(std::string& error);
    int rows() const { return rows_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    void writeHeader(int subType);
    std::filesystem::path file_, part_;
    std::ofstream out_;
    std::vector<int> items_;
    std::vector<std::string> cells_;
    double rowTime_ = 0;
    bool rowUnderWay_ = false;
    int32_t devType_ = 0;
    int rows_ = 0;
};

}  // namespace orva
