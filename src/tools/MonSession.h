// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status monitor without a window: the conversation with the monitor thread (starting and
// stopping it, what each of its messages means), the rows shown for the monitored device and
// what happens when the drive on the line is exchanged for another family or sub-type (the
// rows are built again for the new device, its values follow, a log under way goes on with a
// new header), and the CSV log. The monitor window and `orva-cli monitor` share it: each hands
// it the thread's messages (`Handle`) and shows what the observer is told.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "tools/Monstate.h"

namespace orva {

class TMonThread;

class MonSessionObserver {
  public:
    virtual ~MonSessionObserver() = default;
    // The rows were built for a device (the first report of a run, or a drive of another family
    // or sub-type): `Items()`, `DevType()`, `DevSubType()` and `ItemCount()` describe them.
    // `exchanged` is true when rows for another device existed before.
    virtual void MonRowsBuilt(bool exchanged) = 0;
    // The value box of a shown item: a value's text, or kMonBlank after a failed step.
    virtual void MonValue(int item, const std::string& text, std::optional<int16_t> raw) = 0;
    // Every shown item has had its turn: the sweep's values (nothing for a failed step), in the
    // order of `Items()`.
    virtual void MonSweep(const std::vector<std::optional<int16_t>>& /*values*/) {}
    // The thread could not identify the drive or work out its items; `text` says why.
    virtual void MonInitFailed(const std::string& /*text*/) {}
    // The thread runs again (true) or has stopped and sleeps (false). `lostText` is the device's
    // own report when the polling ended because it vanished or fell silent.
    virtual void MonRunning(bool running, const std::string& lostText) = 0;
};

class CMonSession {
  public:
    // The thread must outlive the session; its messages go to the caller's target, which
    // hands them to `Handle`.
    CMonSession(TMonThread& thread, MonSessionObserver& observer);
    CMonSession(const CMonSession&) = delete;
    CMonSession& operator=(const CMonSession&) = delete;

    // Shows only these items (empty: every item of the device); set before `Start`.
    void SetItems(std::vector<int> items);
    // Starts the thread when it sleeps (a running one goes on). Refused (false, with the text
    // to show) while the drive's owner rules the monitor out.
    bool Start(std::string& refusal);
    // Asks a running thread to stop; it answers with the stopped message.
    void RequestStop();
    // Stops the thread and waits until it sleeps; false when it did not in time.
    bool StopAndWait();
    bool Running() const;
    // Forgets the rows (the window freed them): the next report builds them again.
    void Forget();

    // One message of the monitor thread (other messages are ignored). False when the message
    // was not understood (logged).
    bool Handle(const WindowMessage& m);

    // --- The rows (valid once MonRowsBuilt was called) ---
    bool RowsBuilt() const { return built_; }
    int32_t DevType() const { return devType_; }
    int DevSubType() const { return devSubType_; }
    // The device's item count.
    int ItemCount() const { return itemCount_; }
    // The shown items, ascending (empty when none of the asked items exists on the device).
    const std::vector<int>& Items() const { return items_; }
    // The row name "i : caption" of an item for the device the rows were built for.
    std::string RowName(int item) const;
    // The name of the device the rows were built for ("ORVA-B Servo").
    std::string MonitoredName() const;
    // The window's title line: "The monitored device: " + the connected device's name (the
    // device of the link settings).
    static std::string DeviceLine();
    // When `Items()` is empty: why ("The drive has 15 items (0..14); none was asked for.").
    std::string NoItemsText() const;

    // --- The CSV log of the shown items ---
    bool StartLog(const std::filesystem::path& file, std::string& error);
    // Writes what is left and renames the file into place; false with `error`.
    bool StopLog(std::string& error);
    bool Logging() const { return log_.isOpen(); }
    // A value for the log (the window logs each value as it arrives)...
    void LogValue(double seconds, int item, int16_t raw) { log_.value(seconds, item, raw); }
    // ... or a whole row at once (the command line logs a row per printed sweep).
    void LogRow(double seconds, const std::vector<std::optional<int16_t>>& values);
    int LogRows() const { return log_.rows(); }

  private:
    void build(int itemCount);

    TMonThread& thread_;
    MonSessionObserver& observer_;
    std::vector<int> asked_;
    std::vector<int> items_;
    std::vector<std::optional<int16_t>> sweep_;
    bool built_ = false;
    int32_t devType_ = 0;
    int devSubType_ = 0;
    int itemCount_ = 0;
    MonCsvLog log_;
};

}  // namespace orva
