// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot of both FFT windows drawn into a QImage: background, the used channels as
// polylines over the view, the fuchsia axis labels and the channel legends.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>

#include "scope/FftEngine.h"

namespace orva {

struct FftPlot {
    QRect area;         // the plot inside the image; labels and legends go around it
    QColor background;  // of the plot (the rest of the image is black)
    // The shown values of channels 1 and 2 (indices view.first .. view.last); null: unused.
    std::array<const float*, 2> data{};
    std::array<QString, 2> names;
    FftView view;
    double xUnit = 1;  // x label value of one index (ms per sample or Hz per bin)
    int yLabelX = 1;   // where the value labels start
};

// Channel colours of both windows: yellow and white.
inline const std::array<QColor, 2> kFftChannelColors = {QColor(255, 255, 0), QColor(255, 255, 255)};

// The plot size the label counts kXLabels and kYLabels are for; a larger or smaller plot
// gets proportionally more or fewer.
inline constexpr int kFftLabelWidth = 630;
inline constexpr int kFftLabelHeight = 350;

// `p.area` is in the image's device-independent pixels; an image with a device pixel ratio
// gets its traces drawn in its own pixels.
void DrawFftPlot(QImage& img, const FftPlot& p);

}  // namespace orva
