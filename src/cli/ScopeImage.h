// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope plot of a loaded capture as a bitmap, drawn without a display (Qt's offscreen
// platform). Built only when the plot renderer is (ORVA_CLI_RENDER).
#include <string>

#include "scope/ScopeSession.h"

namespace orva::cli {

// The image's size: by default the window's plot at its first size, 780 x 400.
inline constexpr int kPlotImageWidth = 780;
inline constexpr int kPlotImageHeight = 400;
inline constexpr int kMinPlotImageWidth = 240;
inline constexpr int kMinPlotImageHeight = 140;
inline constexpr int kMaxPlotImageWidth = 7680;
inline constexpr int kMaxPlotImageHeight = 4320;

// Draws the session's view (Show All unless a view was set) into an image of width x height
// pixels, the plot filling what the labels leave, and saves it as .bmp or .png by the name.
// False with ErrMsg set.
bool RenderScopeImage(CScopeSession& session, const std::string& path, int width = kPlotImageWidth,
                      int height = kPlotImageHeight);

}  // namespace orva::cli
