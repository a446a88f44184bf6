// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Diagnostic rows of the scope window for the main window's two scope grids (its debug
// panel): while the window's Data information is shown, each view computation adds a row to
// the view grid, and with "Check SCP Buffer" ticked (maintenance switch "Enable Debug Scope
// Buffer") each redraw replaces the buffer grid with one checked row per channel.
//
// The main window installs the sink; without one the rows go nowhere. GUI thread only.
#include <functional>
#include <string>
#include <vector>

#include "scope/ScopeSession.h"

namespace orva {

enum class ScopeGrid {
    View,    // rows are appended (the grid keeps the newest ones)
    Buffer,  // rows replace the grid's contents
};

using ScopeGridRow = std::vector<std::string>;
using ScopeDiagSink = std::function<void(ScopeGrid, const std::vector<ScopeGridRow>&)>;

void SetScopeDiagSink(ScopeDiagSink sink);
void ScopeDiag(ScopeGrid grid, const std::vector<ScopeGridRow>& rows);

// Column titles of each grid.
const ScopeGridRow& ScopeGridHeader(ScopeGrid grid);

// One view-grid row: the event, the view window, the scales, the cursor index, the x of its
// marker and, per channel, the raw value at the cursor ("---" for an unused channel).
ScopeGridRow ViewDiagRow(const std::string& event, CScopeSession& s, int markerX);

// One buffer-grid row per channel: used, capacity, count, oldest slot, tail, oldest and
// newest sample, minimum and maximum, time span (type 1) and the check: "OK" or what is
// wrong (a used channel without buffer, a count above the capacity or unlike the reference
// channel's, a time entry that is negative or not a number).
std::vector<ScopeGridRow> BufferCheckRows(CScopeSession& s);

}  // namespace orva
