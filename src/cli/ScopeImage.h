// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope plot of a loaded capture as a bitmap, drawn without a display (Qt's offscreen
// platform). Built only when the plot renderer is (ORVA_CLI_RENDER).
#include <string>

#include "scope/ScopeSession.h"

namespace orva::cli {

// Draws the session's view (Show All unless a view was set) and saves it as .bmp or .png by
// the name. False with ErrMsg set.
bool RenderScopeImage(CScopeSession& session, const std::string& path);

}  // namespace orva::cli
