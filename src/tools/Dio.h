// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The digital I/O diagnostic without a window: how DI/DO rows are named and coloured, the
// 250 ms poll of the drive's input/output words, and the user's writes (software-controlled
// inputs, forced outputs, forced servo on, jog, and handing the inputs back to the hardware).
// The DI/O window and `orva-cli dio` share it. Everything runs on the caller's thread and
// takes the port as the DI/O window (515).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/DriveOwner.h"
#include "tools/ToolLink.h"

namespace orva {

inline constexpr int kDioMaxDi = 8;
inline constexpr int kDioMaxDo = 5;
inline constexpr int kDioRows = kDioMaxDi + kDioMaxDo;

// Platform colour values (0x00BBGGRR) of the rows.
inline constexpr uint32_t kDioColourOpen = 10739082;   // normally-open contact
inline constexpr uint32_t kDioColourClosed = 7898292;  // normally-closed contact, unused row
inline constexpr uint32_t kColourNavy = 0x800000;
inline constexpr uint32_t kColourAqua = 0xFFFF00;
inline constexpr uint32_t kColourYellow = 0x00FFFF;
inline constexpr uint32_t kColourRed = 0x0000FF;
inline constexpr uint32_t kColourBlack = 0x000000;
inline constexpr uint32_t kColourWhite = 0xFFFFFF;

struct DioCounts {
    int di = 0;
    int dout = 0;
};
// ORVA-A 8 DI / 5 DO, ORVA-B 6 / 3, any other device none.
DioCounts DioCountsFor(int32_t devType);
// The SysMessage.ini section of the function names; empty for other devices.
std::string DioFunctionSection(int32_t devType, int subType, bool di);

struct DioRow {
    bool present = false;
    bool normallyClosed = false;
    std::string name;  // function name, + " (B)" for a normally-closed contact; "---" unused
    uint32_t colour = kDioColourClosed;
    uint32_t fontColour = kColourBlack;
};
// The row of a function code: code mod 100 names the function; below 100 is a normally-closed
// contact.
DioRow DioRowFor(int16_t code, int32_t devType, int subType, bool di);
// All 13 rows (DI 1-8, DO 1-5) for a device and its function codes; rows beyond the device's
// counts are unused.
std::array<DioRow, kDioRows> DioRowsFor(int32_t devType, int subType,
                                        const std::array<int16_t, kDioRows>& codes);

// A state box.
struct DioStateText {
    std::string text;
    uint32_t colour;
    uint32_t fontColour;
};
DioStateText DioOnOff(bool on);  // "ON" / "Off" in the current language
DioStateText DioBlankState();    // "- - -", nothing known
DioStateText DioErrorState();    // "-=====-", the last poll failed

// DO i: from the forced word when it is not 0, else from the drive's DO status.
bool DioOutputOn(uint16_t forcedDo, uint16_t doStatus, int i);

// Poll failure codes (see CDioSession::Poll).
namespace dioerr {
inline constexpr int kPort = 1;
inline constexpr int kIdentify = 2;
inline constexpr int kKeypad = 3;
inline constexpr int kVersion = 4;
inline constexpr int kDiCodes = 5;
inline constexpr int kDoCodes = 6;
inline constexpr int kWords = 7;
inline constexpr int kDoStatus = 8;
inline constexpr int kDiMask = 9;
}  // namespace dioerr

class CDioSession {
  public:
    struct Tick {
        int code = 0;  // 0 good, else dioerr
        std::string text;
        bool rebuilt = false;  // the rows were built for a new device
        // Polling must end: the port stayed busy five times, or the device vanished or fell
        // silent (text: the device's own report).
        bool stop = false;
    };

    // The attempts of a poll to take the port.
    static constexpr int kPortAttempts = 5;
    // Attempts of each put-back.
    static constexpr int kRestoreAttempts = 3;

    // One poll: port, identification, rows on a device change, the four words.
    Tick Poll();
    // Forgets the device (cleared display): the next poll rebuilds the rows.
    void Forget();

    // Takes DI i under software control (on) or gives it back. `ask` is asked the question
    // (" is ON. Turn off?") when the input is on; true = switch it off. False with `error`.
    bool SetSoftwareControl(int i, bool on, const std::function<bool(const std::string&)>& ask,
                            std::string& error);
    // Toggles DI i in the DI word and writes it.
    bool SwitchInput(int i, std::string& error);
    // Forces DO i on or off (writes the forced DO word).
    bool ForceOutput(int i, bool on, std::string& error);
    // Writes whole words (command line): the forced DO word; the DI mask and DI word.
    bool WriteForcedOutputs(uint16_t word, std::string& error);
    bool WriteSoftwareInputs(uint16_t mask, uint16_t word, std::string& error);
    // P2-30 = 1 / 0.
    bool ForceServoOn(bool on, std::string& error);
    // Jog: turn (plus or minus, inverted when `invert`) at jogSpeed; stop.
    bool JogStart(bool plus, std::string& error);
    bool JogStop(std::string& error);
    // Leaving jogSpeed's edit: 1..3000, else the window's text 49/50 in `error`.
    bool SetJogSpeed(const std::string& text, std::string& error);
    // The drive's owner: polling holds it from activation to close; each forcing write
    // registers how to put it back (inputs to the hardware, outputs unforced, servo not
    // forced on, jog stopped), and the forcing ends with the session whatever the way out.
    bool BeginPolling(std::string& refusal);
    // Puts back everything forced so far. False with the text to show when something could
    // not be (it is retried when the drive answers again).
    bool PutBack(std::string& error);
    // The window's close: the inputs go back to the hardware even if nothing was changed (once
    // the rows were set for a drive, on-line), then PutBack; the polling ends.
    bool Close(std::string& error);
    // What was forced stays as it is when the session ends (the command line's --keep).
    void Keep();
    // Something forced waits to be put back.
    bool forcing() const { return force_.running(); }

    // --- State (the last poll) ---
    int32_t devType = 0;
    int devSubType = 0;
    int16_t version = 0;
    DioCounts counts;
    std::array<int16_t, kDioRows> codes{};
    std::array<DioRow, kDioRows> rows{};
    uint16_t diMask = 0;    // P3-06
    uint16_t diWord = 0;    // P4-07
    uint16_t forcedDo = 0;  // P4-06
    uint16_t doStatus = 0;  // P4-09
    int jogSpeed = 100;
    bool jogInvert = false;
    bool busy = false;
    bool firstPollDone = false;
    bool rowsSet = false;

  private:
    bool WriteWithPort(const std::function<bool()>& writes, std::string& error);
    // Takes the drive for forcing (refused while the panel or tuning runs).
    bool beginForce(std::string& error);
    void undoInputs();
    LinkLossWatch watch_;
    DriveOwner::Hold poll_;
    DriveOwner::Hold force_;
};

}  // namespace orva
