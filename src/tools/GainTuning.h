// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The gain window's drive work: reading the gains from the drive, downloading computed gains
// with a read-back check, and driving an ORVA-B drive's own on-line auto-tuning. The window
// and `orva-cli gain read|write|autotune` both call it. No step here leaves the port taken.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/DriveOwner.h"
#include "tools/GainCompute.h"

namespace orva::tools {

// The gain table's halves, each in this order.
enum GainSlot : int {
    kSlotP2_00,
    kSlotP2_01,
    kSlotP2_02,
    kSlotP2_03,
    kSlotP2_04,
    kSlotP2_05,
    kSlotP2_06,
    kSlotP2_23,
    kSlotP2_24,
    kSlotP2_25,
    kSlotP2_26,
    kSlotP1_37,
    kGainSlots
};
using GainValues = std::array<int16_t, kGainSlots>;

// The gains a download writes and checks, in its order (P1-37 only where HasInertiaRatio).
struct DownloadItem {
    GainSlot slot;
    std::string_view name;  // "P2-00"
};
std::span<const DownloadItem> DownloadOrder();
// "P2-00" .. "P1-37" for a slot.
std::string_view GainSlotName(GainSlot slot);

// Machine types whose drive holds the inertia ratio P1-37 (ORVA-A+ and ORVA-B).
inline bool HasInertiaRatio(int machine) {
    return machine == kGainOrvaAPlus || machine == kGainOrvaB;
}

// The machine-type index of a device (0 ORVA-A, 1 ORVA-A+, 2 ORVA-AB, 3 ORVA-B, 4 and 5 the
// keypads), or -1 for any other.
int GainMachineOf(int32_t identityCode, int subType);
// The machine type the gain window starts with: the entry of the connected device (of the one
// chosen while off-line), CurDevInf, when it is ORVA-A, ORVA-A+, ORVA-AB or ORVA-B; else -1.
int ConnectedGainMachine();

// Upload: identifies the drive (it takes the port itself), refuses a keypad, then reads P1-37,
// P2-00..P2-06 and P2-23..P2-26 as port user 522.
struct GainUpload {
    int machine = -1;
    GainValues values{};
};
std::optional<GainUpload> UploadGains(std::string& error);
// The gains to download: each slot given, the drive's own value for every other (a
// computation that does not set a gain, a file that leaves it out).
std::array<int, kGainSlots> GainsOverDrive(const std::array<std::optional<int>, kGainSlots>& given,
                                           const GainValues& drive);

// The bandwidth the speed loop gain stands for (P2-04 / 6.28, truncated).
int BandwidthOfP2_04(int p2_04);

// What a download asks the user; both may be left empty (then the answer is Yes).
struct DownloadQuestions {
    std::function<bool()> confirm;  // "Download to Drive?"
    // The drive is not in manual tuning mode: switch it (Yes) or give up.
    std::function<bool()> switchToManual;
};

enum class DownloadOutcome { Done, Cancelled, Failed };

struct DownloadReport {
    DownloadOutcome outcome = DownloadOutcome::Failed;
    std::string error;      // the text to show when Failed
    bool readBack = false;  // `values` holds what the drive reads back
    GainValues values{};    // the "In Drive" column after the download
};

// Downloads the values of the slots in DownloadOrder() to the connected drive, which must be
// the machine type `machine` (the window's selection): identification, the device check (a
// different device is refused before anything is written), a value that does not fit a 16-bit
// register (refused before anything is written), the question, the manual-mode check of
// P2-32, the writes one register each, the read-back and its check.
DownloadReport DownloadGains(int machine, const std::array<int, kGainSlots>& values,
                             const DownloadQuestions& ask);

// --- ORVA-B on-line auto-tuning ----------------------------------------------------------

// The bandwidth P2-31 selects, in Hz (index 0..15).
int TuningBandwidthHz(int index);
inline constexpr int kTuningBandwidths = 16;
// "0 --> B.W. = 10 Hz" .. "F --> B.W. = 250 Hz" ("B.W." in the current language).
std::string TuningBandwidthText(int index);

// What the on-line page shows.
struct TuningPage {
    int bwIndex = 0;  // P2-31
    int p2_32 = 0;    // tuning mode
    int p2_47 = 0;    // tuning control
    int turns = 0;    // P2-44
    int freqX10 = 0;  // P2-45
    int timeS = 0;    // P2-46
    bool bandwidthAssigned() const { return (p2_47 / 10) % 10 != 0; }
    int mode() const { return p2_32 % 10; }  // 1 X1, 2 X2, else none
};
// Identifies the drive (an ORVA-B, else text 28) and reads the page as port user 514.
std::optional<TuningPage> ReadTuningPage(std::string& error);
// P2-31 and P2-32 alone, as port user 514 (the bandwidth assigned by P2-31 was ticked).
bool ReadTuningBandwidth(int& bwIndex, int& p2_32, std::string& error);

// The three settings checked: rotations 1..3, frequency (Hz, 0.1 steps) 1..10, time 1..60 s.
struct TuningSettings {
    int turns = 0;
    int freqX10 = 0;
    int timeS = 0;
};
// Throws EntryError with the text to show.
TuningSettings CheckTuningSettings(std::string_view turns, std::string_view freq,
                                   std::string_view time);

struct TuningRequest {
    std::string turns, freq, time;  // the entries' texts
    bool assignBandwidth = false;   // bandwidth from P2-31 (else the drive chooses)
    int bwIndex = 0;                // P2-31
    int mode = 0;                   // 1 X1, 2 X2, 0 none chosen
};

// "Write Now": the settings written without starting. False with the text in `error`.
bool WriteTuningSettings(const TuningRequest& r, std::string& error);

// One tuning run: start, the supervision ticks (every kTuningTickMs), stop.
inline constexpr int kTuningTickMs = 250;

class CAutoTuning {
  public:
    enum class Outcome { Idle, Running, Complete, TimeOut, PortError };

    // Asks the drive's owner, checks the settings, takes the port (514), asks `confirm`
    // ("Motor will Run,Are you Ready ?"; empty = Yes) only then, sets the mode and bandwidth,
    // refuses a drive whose previous tuning has not finished, writes the settings, the tuning
    // enable code and the start value. False with `error` empty when the user said No, else with
    // the text to show.
    bool start(const TuningRequest& r, const std::function<bool()>& confirm, std::string& error);
    // Stops a running tuning: P2-47's last digit cleared (retried by the drive's owner when
    // the line is down).
    void stop();
    // One supervision step (Idle when no run is going on). Complete, TimeOut and PortError
    // end the run; PortError leaves the link's report in `error`. A time-out writes P2-47 = 0.
    Outcome tick(std::string& error);

    bool running() const { return running_; }
    int startValue() const { return startValue_; }
    int timeOutMs() const { return timeOutMs_; }
    int timeLeftMs() const { return timeLeftMs_; }
    int progress() const { return progress_; }
    int progressMax() const { return progressMax_; }

  private:
    // Ends the run; the tuning mode is put back unless the drive finished it itself.
    void finish(bool putBack);
    // The drive while a run goes on; its undo clears the tuning start (P2-47's last digit).
    DriveOwner::Hold hold_;
    bool running_ = false;
    bool busy_ = false;
    int startValue_ = 1;
    int timeOutMs_ = 0;
    int timeLeftMs_ = 0;
    int progress_ = 0;
    int progressMax_ = 1;
};

}  // namespace orva::tools
