// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScopeCatalog.h"

#include <array>
#include <vector>

#include "base/DriveIdentity.h"
#include "base/Texts.h"

namespace orva {

// Builds an FFT catalogue row; every FFT row shares the "%10.0f" format and differs only in code,
// scale and name.
CMonItem FftItem(int32_t code, double scale, std::string_view name) {
    CMonItem m;
    m.nCode = code;
    m.strName = name;
    m.strFormat = "%10.0f";
    m.dScale = scale;
    return m;
}

// Built on first use (thread-safe static initialisation) and never changed afterwards.
std::span<const CMonItem> ACatalogueContinue() {
    // Each row gives a code, a scale, a printf-style format and a default caption; a row's
    // position is the index FindCatalogueEntry returns and ApplyEntryAtStart takes.
    static const std::vector<CMonItem> items{
        {2,  1,    "%10.0f", "Motor feedback pulse number (absolute value)"   },
        {3,  1,    "%10.0f", "Motor feedback rotation number (absolute value)"},
        {4,  1,    "%10.0f", "Pulse counts of pulse command"                  },
        {5,  1,    "%10.0f", "Rotation number of pulse command"               },
        {6,  1,    "%10.0f", "Position error counts [pulse]"                  },
        {7,  1,    "%10.0f", "Input frequency of pulse command [kHz]"         },
        {8,  1,    "%10.0f", "Motor rotation speed [rpm]"                     },
        {9,  0.01, "%10.2f", "Speed input command [Volt]"                     },
        {10, 1,    "%10.0f", "Speed input command [rpm]"                      },
        {11, 0.01, "%10.2f", "Torque input command [Volt]"                    },
        {12, 1,    "%10.0f", "Torque input command [N-M]"                     },
        {13, 1,    "%10.0f", "Average load [%]"                               },
        {14, 1,    "%10.0f", "Peak load [%]"                                  },
        {15, 1,    "%10.0f", "Main circuit voltage"                           },
        {16, 0.1,  "%10.1f", "Ratio of load inertia to Motor inertia"         },
    };
    return items;
}

std::span<const CMonItem> ACatalogueTrigger() {
    // In this trigger catalogue the scale, and for some codes the format, can be replaced at Start
    // by TriggerScaleReplacement depending on the machine code.
    static const std::vector<CMonItem> items{
        {24, 1,                   "%10.0f", "Motor feedback pulse number (absolute value)"   },
        {23, 1,                   "%10.0f", "Motor feedback rotation number (absolute value)"},
        {47, 1,                   "%10.0f", "Pulse counts of pulse command"                  },
        {46, 1,                   "%10.0f", "Rotation number of pulse command"               },
        {21, 1,                   "%10.0f", "Position error counts [pulse]"                  },
        {49, 0.029326171875,      "%10.1f", "Input frequency of pulse command [kHz]"         },
        {0,  0.29841577035832173, "%10.1f", "Motor speed [rpm]"                              },
        {7,  0.29841577035832173, "%10.1f", "Analog speed  command [r/min]"                  },
        {1,  0.29841577035832173, "%10.1f", "Speed input command [r/min]"                    },
        {16, 0.00451068129330254, "%10.1f", "Analog current command [A]"                     },
        {3,  0.00451068129330254, "%10.1f", "Current command [A]"                            },
        {2,  0.00451068129330254, "%10.1f", "Motor Current [A]"                              },
        {15, 0.03125,             "%10.0f", "Main circuit voltage [Volt]"                    },
    };
    return items;
}

std::span<const CMonItem> ACatalogueContinueHP() {
    // Its values for codes 2, 3, 16 and 49 are the ones TriggerScaleReplacement puts into the
    // trigger catalogue on machine code 1.
    static const std::vector<CMonItem> items{
        {23, 1,                    "%10.0f", "theta_turn_number"        },
        {24, 1,                    "%10.0f", "theta_mach_pulse_xn"      },
        {46, 1,                    "%10.0f", "pulse_cmd_turn_number"    },
        {47, 1,                    "%10.0f", "pulse_cmd_mach_pulse_xn"  },
        {21, 1,                    "%10.0f", "pos_err+1"                },
        {49, 0.234609375,          "%10.0f", "pulse_cmd_difference_lpf" },
        {0,  0.29841577035832173,  "%10.1f", "speed_d10"                },
        {85, 0.00067138671875,     "%10.3f", "spd_cmd_ter_volt"         },
        {7,  0.29841577035832173,  "%10.1f", "spd_cmd_ter_input"        },
        {1,  0.29841577035832173,  "%10.1f", "spd_cmd"                  },
        {86, 0.00067138671875,     "%10.3f", "iq_cmd_ter_volt"          },
        {16, 0.016276041666666668, "%10.0f", "iq_cmd_ter"               },
        {3,  0.016276041666666668, "%10.0f", "lq_cmd"                   },
        {2,  0.016276041666666668, "%10.0f", "iqs_norm"                 },
        {81, 0.016276041666666668, "%10.0f", "iqs_peak"                 },
        {15, 0.03125,              "%10.0f", "vdc_means"                },
        {93, 0.1,                  "%10.1f", "motor_jl_div_j0          "},
        {94, 1,                    "%10.0f", "theta_mach_pulse_xn_hires"},
        {95, 1,                    "%10.0f", "z_distance"               },
        {71, 1,                    "%10.0f", "motor_coil_temper+0"      },
        {77, 1,                    "%10.0f", "break_resistor_energy+0"  },
    };
    return items;
}

std::span<const CMonItem> BCatalogueContinue() {
    // Rows 15 and 16, the DI and DO status items, are the entries BitPanelFor opens a bit panel
    // for.
    static const std::vector<CMonItem> items{
        {25, 1,         "%10.0f", "Feedback pulse [pulse]"      },
        {24, 1,         "%10.0f", "Feedback revolution [rev]"   },
        {48, 1,         "%10.0f", "Command pulse [pulse]"       },
        {47, 1,         "%10.0f", "Command revolution [rev]"    },
        {22, 1,         "%10.0f", "Pulse error counts [pulse]"  },
        {50, 0.0234375, "%10.3f", "Pulse command Freqency [kHz]"},
        {1,  0.2984155, "%10.3f", "Motor speed [rpm]"           },
        {78, 0.2984155, "%10.3f", "Motor speed 15HZ[rpm]"       },
        {8,  0.2984155, "%10.3f", "Analog speed command [rpm]"  },
        {2,  0.2984155, "%10.3f", "Speed command [rpm]"         },
        {3,  0.0045105, "%8.3f",  "Motor current [A rms]"       },
        {17, 0.0045105, "%8.3f",  "Analog torque command [Arms]"},
        {4,  0.0045105, "%8.3f",  "Torque command [Arms]"       },
        {16, 0.03125,   "%8.3f",  "Power bus voltage [V]"       },
        {70, 0.1,       "%6.1f",  "Load inertia ratio [times]"  },
        {75, 1,         "%10.0f", "#_C_debug_DI_Status"         },
        {76, 1,         "%10.0f", "#_C_debug_DO_Status"         },
        {77, 1,         "%10.0f", "Z pulse "                    },
    };
    return items;
}

std::span<const CMonItem> EngineeringList() {
    // The engineering list has codes and captions only; row 0, code 255, is the one ChooseEntry
    // treats as a user-entered address.
    static const std::vector<CMonItem> items{
        {255, "Assign Address ..."        },
        {1,   "#speed_d10"                },
        {2,   "#spd_cmd "                 },
        {3,   "#Iqs"                      },
        {4,   "#Iq_cmd    "               },
        {5,   "#Ids"                      },
        {6,   "#Id_cmd   "                },
        {7,   "#spd_cmd_reg"              },
        {8,   "#spd_cmd_ter_input "       },
        {9,   "#Vqs"                      },
        {10,  "#Vds   "                   },
        {11,  "#vqs_norm"                 },
        {12,  "#vds_norm "                },
        {13,  "#Ias"                      },
        {14,  "#Ibs  "                    },
        {15,  "#Ics"                      },
        {16,  "#vdc_meas "                },
        {17,  "#iq_cmd_ter"               },
        {18,  "#iq_cmd_reg  "             },
        {19,  "#T2CNT"                    },
        {20,  "#T4CNTB "                  },
        {21,  "#(pos_cmd+1)"              },
        {22,  "#(pos_err+1) "             },
        {23,  "#(pos_cmd_reg+1)"          },
        {24,  "#theta_turn_number"        },
        {25,  "#theta_mach_pulse_xn"      },
        {26,  "#iq_cmd_spd "              },
        {27,  "#spd_kp"                   },
        {28,  "#spd_kp_norm "             },
        {29,  "#spd_ki"                   },
        {30,  "#spd_err_d10 "             },
        {31,  "#spd_kf"                   },
        {32,  "#Id_err      "             },
        {33,  "#Iq_err"                   },
        {34,  "#Uq          "             },
        {35,  "#Ud"                       },
        {36,  "#pos_kp      "             },
        {37,  "#pos_kp_norm"              },
        {38,  "#pos_eq_sfg  "             },
        {39,  "#j_div_j0_est"             },
        {40,  "#j_div_j0_instant"         },
        {41,  "#gravity_negative_speed"   },
        {42,  "#gravity_positive_speed"   },
        {43,  "#speed_d10_difference"     },
        {44,  "#j_const"                  },
        {45,  "#iqs_norm_lpf"             },
        {46,  "#iqs_norm_sum"             },
        {47,  "#pulse_cmd_turn_number"    },
        {48,  "pulse_cmd_mach_pulse_xn"   },
        {49,  "#pulse_cmd_difference"     },
        {50,  "#pulse_cmd_difference_lpf" },
        {51,  "#error_status"             },
        {52,  "#general_flag"             },
        {53,  "#warning_flags"            },
        {54,  "#mcu_switch_flag"          },
        {55,  "#mcu_switch_flag2"         },
        {56,  "#_dsp_servo_status"        },
        {57,  "#gain_change_condition"    },
        {58,  "#kvi_kpp_gain_down"        },
        {59,  "#gain_adjust_flag"         },
        {60,  "#_inter_flag"              },
        {61,  "#control_mode"             },
        {62,  "#spd_cmd_zero_offset"      },
        {63,  "#spd_cmd_zero_offset2"     },
        {64,  "#iq_cmd_zero_offset"       },
        {65,  "#spd_cmd_ter_volt"         },
        {66,  "#iq_cmd_input"             },
        {67,  "#iq_cmd_reg_ter"           },
        {68,  "#iqs_lpf"                  },
        {69,  "#iqs_peak"                 },
        {70,  "#motor_j1_div_j0"          },
        {71,  "#(break_resistor_energy+0)"},
        {72,  "#(break_resistor_energy+1)"},
        {73,  "#(motor_coil_temper+0)"    },
        {74,  "#motor_protect_temper"     },
    };
    return items;
}

std::span<const CMonItem> FftCatalogue() {
    // Row 2 (speed_d10) and row 5 (Iqs) are the rows the simple FFT capture uses; Start refuses
    // any advanced row outside 0 .. 18, the 19 rows here.
    static const std::vector<CMonItem> items{
        FftItem(24, 1, "theta_mach_pulse_xn "),
        FftItem(21, 1, "(Pos_err+1)  (pulse)"),
        FftItem(0, 0.29841577035832173, "speed_d10   (rpm)"),
        FftItem(7, 0.29841577035832173, "spd_cmd_ter_input  (rpm)"),
        FftItem(1, 0.29841577035832173, "speed_cmd   (rpm)"),
        FftItem(2, 0.0451068129330254, "Iqs      (0.1 x Amp)"),
        FftItem(16, 0.0451068129330254, "iq_cmd_ter  (0.1 x Amp)"),
        FftItem(3, 0.0451068129330254, "Iqs_cmd  (0.1 x Amp)"),
        FftItem(15, 0.03125, "vdc_meas  (Volt)"),
        FftItem(29, 0.29841577035832173, "spd_err_d10 (rpm)"),
        FftItem(20, 1, "(Pos_cmd+1)  (pulse)"),
        FftItem(6, 0.29841577035832173, "spd_cmd_reg   (rpm)"),
        FftItem(17, 0.078125, "iq_cmd_reg  (0.1 x Amp)"),
        FftItem(25, 0.078125, "iq_cmd_spd  (0.1 x Amp)"),
        FftItem(18, 1, "T2CNT   (pulse)"),
        FftItem(19, 1, "T4CNTB  (pulse)"),
        FftItem(61, 1, "spd_cmd_zero_offset"),
        FftItem(62, 1, "spd_cmd_zero_offset2"),
        FftItem(63, 1, "iq_cmd_zero_offset"),
    };
    return items;
}

namespace {

// Each row gives the scope type, its text section and its position in the type list; the file-only
// type has position -1, so it never appears in the list, and it shares the A continue section.
constexpr ScopeTypeInfo kScopeTypes[] = {
    {kScopeAContinue,   kSecAContinue,   0,  33},
    {kScopeATrigger,    kSecATrigger,    1,  36},
    {kScopeAContinueHP, kSecAContinueHP, 2,  37},
    {kScopeFileOnly,    kSecAContinue,   -1, 0 },
    {kScopeBStandard,   kSecBContinue,   3,  39},
};

// Indexed by the list position in kScopeTypes: 0 A continue, 1 A trigger, 2 A+ continue, 3 B
// standard.
constexpr std::string_view kListItems[] = {
    "ORVA-A / ORVA-AB  Continue Scope",
    "ORVA-A / ORVA-AB / ORVA-A+ Trigger Scope",
    "ORVA-A+  Continue Scope",
    "ORVA-B  Standard Scope",
};

// The file-only type reads with the A continue catalogue; an unknown type gets an empty span.
std::span<const CMonItem> CatalogueOfType(int nScopeType) {
    switch (nScopeType) {
        case kScopeAContinue:
        case kScopeFileOnly:
            return ACatalogueContinue();
        case kScopeATrigger:
            return ACatalogueTrigger();
        case kScopeAContinueHP:
            return ACatalogueContinueHP();
        case kScopeBStandard:
            return BCatalogueContinue();
        default:
            return {};
    }
}

}  // namespace

// Linear search over the table; null for a type not in it.
const ScopeTypeInfo* FindScopeType(int nScopeType) {
    for (const ScopeTypeInfo& t : kScopeTypes)
        if (t.nScopeType == nScopeType) return &t;
    return nullptr;
}

// The -1 guard keeps the file-only type out of reach; an item not in the list gives 0.
int ScopeTypeOfListItem(int item) {
    for (const ScopeTypeInfo& t : kScopeTypes)
        if (t.listItem >= 0 && t.listItem == item) return t.nScopeType;
    return 0;
}

// Views the static array, so the span stays valid for the program's whole run.
std::span<const std::string_view> ScopeTypeListItems() {
    return kListItems;
}

// Sample capacity of the capture queue per type; only the B standard type grows with the seconds
// chosen, so 3 seconds gives 120000. Unknown types give 0.
int QueueCapacity(int nScopeType, int nScpSec) {
    switch (nScopeType) {
        case kScopeAContinue:
        case kScopeATrigger:
            return 4000;
        case kScopeAContinueHP:
            return 50000;
        case kScopeFileOnly:
            return 2500;
        case kScopeBStandard:
            return 40000 * nScpSec;
        default:
            return 0;
    }
}

double SampleTimeMs(int nScopeType, int nCatchFreq, int32_t identityCode, int machineCode,
                    bool highBaud) {
    switch (nScopeType) {
        case kScopeATrigger: {
            // Base sampling rates 15.015 kHz, or 13.986 kHz on the A family's codes 4 and 5.
            const bool slowBase =
                identityCode == kIdentityOrvaA && (machineCode == 4 || machineCode == 5);
            // With divider 8 this is 8000 / 15015, about 0.533 ms, or 8000 / 13986, about 0.572
            // ms, on the slower base.
            return nCatchFreq * 1000.0 / (slowBase ? 13986 : 15015);
        }
        // The HP continue and file-only types use fixed steps of 0.4 ms and 8 ms; the B standard
        // step depends only on the baud flag, 0.5 ms or about 0.167 ms.
        case kScopeAContinueHP:
            return 0.4;
        case kScopeFileOnly:
            return 8.0;
        case kScopeBStandard:
            return highBaud ? 0.16666667 : 0.5;
        default:
            return 0;  // type 1: each block brings its own time step
    }
}

// Without shift the channel gets its type's catalogue and section; with shift only the B standard
// type has a list, the engineering list with an empty section, so shift on any other type leaves
// the channel with no entries.
void SelectCatalogue(CSCP_CHITEM& ch, int nScopeType, bool shiftHeld) {
    ch.bEngList = shiftHeld;
    std::span<const CMonItem> items;
    std::string_view section;
    if (!shiftHeld) {
        items = CatalogueOfType(nScopeType);
        if (const ScopeTypeInfo* t = FindScopeType(nScopeType)) section = t->section;
    } else if (nScopeType == kScopeBStandard) {
        items = EngineeringList();
    }
    // An empty list is stored as a null pointer with count 0 rather than as a pointer into an
    // empty vector.
    ch.catalogue = items.empty() ? nullptr : items.data();
    ch.nItemCount = static_cast<int32_t>(items.size());
    ch.strSection = section;
}

// The caption stored under the section and code, falling back to def when none is found.
std::string CatalogueCaption(std::string_view section, int code, std::string_view def) {
    return SysSectionText(section, code, def);
}

// One caption per catalogue entry, in catalogue order, each looked up by code in the channel's
// section with the table's name as the default.
std::vector<std::string> CatalogueCaptions(const CSCP_CHITEM& ch) {
    std::vector<std::string> out;
    for (const CMonItem& m : ch.items())
        out.push_back(CatalogueCaption(ch.strSection, m.nCodeScp, m.strNameScp));
    return out;
}

// The first entry with the code wins when codes repeat; -1 when none matches.
int FindCatalogueEntry(const CSCP_CHITEM& ch, int code) {
    const auto items = ch.items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].nCodeScp == code) return static_cast<int>(i);
    return -1;
}

// Only engineering-list row 0 with an address entered marks the channel as assigned; any other
// choice clears the flag but leaves the last nAssignAddr in place.
void ChooseEntry(CSCP_CHITEM& ch, int index, std::optional<int16_t> enteredAddr) {
    if (ch.bEngList && index == 0 && enteredAddr) {
        ch.nAssignAddr = *enteredAddr;
        ch.bAssigned = true;
    } else {
        ch.bAssigned = false;
    }
}

// Bit panels exist only for the B standard type's own catalogue on channels 1 and 2; entries 15
// and 16 there are the DI and DO status rows.
BitPanel BitPanelFor(int nScopeType, int channel, bool engList, int entryIndex) {
    if (nScopeType != kScopeBStandard || engList || (channel != 1 && channel != 2))
        return BitPanel::None;
    if (entryIndex == 15) return BitPanel::DI;
    if (entryIndex == 16) return BitPanel::DO;
    return BitPanel::None;
}

// Returns whether anything was replaced; only the machine code 1 current case also changes the
// format, the other two keep the caller's format, so machine code 4 with code 49 changes the scale
// alone.
bool TriggerScaleReplacement(int machineCode, int code, double& scale, std::string& format) {
    if (machineCode == 4 && code == 49) {
        scale = 0.02731640625;
        return true;
    }
    if (machineCode == 1 && (code == 2 || code == 3 || code == 16)) {
        // These values equal the HP continue catalogue's for the same codes.
        scale = 0.016276041666666668;
        format = "%10.0f";
        return true;
    }
    if (machineCode == 1 && code == 49) {
        scale = 0.234609375;
        return true;
    }
    return false;
}

// An index outside the channel's entries leaves it unchanged; otherwise code, scale, name and
// format come from the row, and only the trigger type then has them adjusted for the machine code.
void ApplyEntryAtStart(CSCP_CHITEM& ch, int index, int nScopeType, int machineCode) {
    const auto items = ch.items();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
    const CMonItem& m = items[static_cast<size_t>(index)];
    // The code is narrowed to 16 bits, the width of nIdx.
    ch.nIdx = static_cast<int16_t>(m.nCodeScp);
    ch.dScale = m.dScale;
    ch.strName = m.strNameScp;
    ch.strFormat = m.strFormatScp;
    if (nScopeType == kScopeATrigger)
        TriggerScaleReplacement(machineCode, ch.nIdx, ch.dScale, ch.strFormat);
}

}  // namespace orva
