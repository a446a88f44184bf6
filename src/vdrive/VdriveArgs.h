// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of orva-vdrive, parsed apart from main() so that tests can run it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vdrive/Faults.h"
#include "vdrive/NetServer.h"
#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {

struct VdriveArgs {
    DriveOptions drive;
    std::string linkPath;  // --link: a symlink to the pty made at start, removed at exit
    bool pace = false;
    int turnaroundMs = 0;
    FaultSpec faults;       // shares all 0 without --faults
    std::string alarmFile;  // --alarm-file: raises and clears alarms while running (AlarmFile.h)
    bool help = false;
    bool version = false;    // --version: print the version and licence
    uint16_t inputs = 0;     // --di: the physical DI terminals at start
    std::string inputsFile;  // --di-file: a file holding the DI word, read again when it changes
    // --tcp, --rfc2217, --modbus-tcp: the services listening on 127.0.0.1 (port 0: a free one)
    std::vector<std::pair<NetService, uint16_t>> listen;
    // --drive STATION:FAMILY[:FIRMWARE], repeated: the drives on the line (empty: one drive,
    // `drive`). Each is `drive` with its own station, family and firmware.
    std::vector<DriveOptions> drives;
};

// A DI word: decimal 0..255 or 0x-hex, surrounding blanks and line ends allowed (the content
// of a --di-file). False for anything else.
bool ParseInputsWord(std::string_view text, uint16_t& word);

// False with `error` set on a usage error (unknown option, missing or bad value, no family).
bool ParseVdriveArgs(int argc, const char* const* argv, VdriveArgs& out, std::string& error);

// The usage text printed with a usage error or --help.
const char* VdriveUsage();

}  // namespace orva::vdrive
