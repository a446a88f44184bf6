// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time between a scope file's samples.
#include "scope/ScpFile.h"

namespace orva {

// The sample time in ms of the samples [from, to) of a channel: the scope type's own, or for
// the continuous ORVA-A capture (whose blocks bring their own steps) the mean of those steps.
// 0 when the file does not tell.
double ScpSampleTimeMs(const ScpFileData& d, const ScpChannel& c, int from, int to);

}  // namespace orva
