// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CSV export of a capture, for analysis tools (pandas, spreadsheets, time-series
// viewers): a header row "time_ms" then one column per used channel named with its variable
// and unit ("Motor speed [rpm]"), then one row per sample from the oldest on. The values are
// the cursor readout's (the channel's scale and format); the time of a sample is its index
// times the capture's sample time (for the polled ORVA-A capture, the sum of its time entries).
#include <filesystem>
#include <span>
#include <string>

#include "scope/ScopeCatalog.h"
#include "scope/ScopeView.h"

namespace orva {

// The CSV text (lines end in CR LF; fields holding a comma or a quote are quoted).
std::string ScpCsvExport(std::span<const CSCP_CHITEM> channels, const ViewData& d);
// Writes it atomically. A capture without samples writes nothing and says so in ErrMsg, as
// does a failed write ("Save Scope Data as CSV Failed!\n\n" + cause).
bool SaveScpCsv(const std::filesystem::path& path, std::span<const CSCP_CHITEM> channels,
                const ViewData& d);

}  // namespace orva
