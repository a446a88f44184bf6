// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The off-line gain computation of the gain tuning window: from a motor model, a target
// bandwidth, the load-to-motor inertia ratio and a rigidity factor, the loop gains P2-00,
// P2-02, P2-04, P2-06, the filters P2-25, P2-26 and (ORVA-A+ and ORVA-B) the inertia ratio
// P1-37. The window and `orva-cli gain compute` both call it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orva::tools {

// The window's message section.
inline constexpr std::string_view kGainSection = "Gain_Jog_F";

// The machine type list of the window, by index (4 and 5 are the keypads, which compute nothing).
enum GainMachine : int {
    kGainOrvaA = 0,
    kGainOrvaAPlus = 1,
    kGainOrvaAB = 2,
    kGainOrvaB = 3,
};

// A motor's three constants: A = P5-12 × 0.01, B = P5-05 × 1e-7, C = P5-07 × 0.001.
struct MotorConstants {
    float a = 0;
    float b = 0;
    float c = 0;
};

struct MotorRow {
    std::string_view name;  // the motor list's entry
    MotorConstants k;
};

// The ORVA-A motor list, twelve rows in list order.
std::span<const MotorRow> MotorTable();

// The constants an ORVA-AB drive holds for its motor.
MotorConstants MotorFromDrive(uint16_t p5_12, uint16_t p5_05, uint16_t p5_07);

// The accepted bandwidth (Hz) and inertia ratio of a machine type; nullopt for one without
// gain computation. The rigidity is 0..20 for every type.
struct GainInputLimits {
    int bwMin;
    int bwMax;
    double jMin;
    double jMax;
};
std::optional<GainInputLimits> GainLimits(int machine);
inline constexpr double kRigidityMax = 20;

struct GainResult {
    int p2_00 = 0;
    int p2_02 = 0;
    int p2_04 = 0;
    int p2_06 = 0;
    int p2_25 = 0;
    int p2_26 = 0;
    std::optional<int> p1_37;  // not computed for ORVA-A and ORVA-AB (shown as "----")
    double load = 0;           // the load term L
    double rmax = 0;           // its limit Rmax
    // Rmax as the window shows it (truncated toward zero).
    int rmaxShown() const;
};

struct GainEntries {
    int bw = 0;  // Hz
    double j = 0;
    double rigidity = 1;
};

// The entry fields' texts checked in turn (bandwidth, inertia ratio, rigidity) with the shared
// number-entry checks against the machine type's limits. Throws EntryError (base/Texts.h) with
// the text to show, also for a machine type without computation.
GainEntries CheckGainEntries(int machine, std::string_view bw, std::string_view j,
                             std::string_view rigidity);

// The computation. `motor` is used by ORVA-A and ORVA-AB only. Every conversion to an
// integer truncates toward zero. Throws EntryError with the text to show for a machine type
// without computation, a bandwidth of 0 and motor constants that cannot give a limit (C = 0,
// or A × 1.732 not below 256).
GainResult ComputeGains(int machine, const GainEntries& in, const MotorConstants& motor);

}  // namespace orva::tools
