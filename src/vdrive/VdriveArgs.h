#pragma once
// The command line of orva-vdrive, parsed apart from main() so that tests can run it.
#include <string>

#include "vdrive/Faults.h"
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
};

// False with `error` set on a usage error (unknown option, missing or bad value, no family).
bool ParseVdriveArgs(int argc, const char* const* argv, VdriveArgs& out, std::string& error);

// The usage text printed with a usage error or --help.
const char* VdriveUsage();

}  // namespace orva::vdrive
