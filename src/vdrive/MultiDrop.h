// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several drives on one RS-485 line: every drive hears every request heard at its own line
// settings and answers only its own station (reads to 255 are answered by all; station 0
// writes are carried out by all and answered by none). Answers that collide reach the master
// as one garbled frame, the dominant level winning bit by bit, as on a real line.
#include <memory>
#include <vector>

#include "vdrive/DriveWire.h"
#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {

DriveEndpoint MultiDropEndpoint(std::vector<std::shared_ptr<VirtualDrive>> drives);

}  // namespace orva::vdrive
