// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's logo, drawn rather than shipped: welcome window, about box, background of the
// MDI area.
#include <QPixmap>
#include <QRect>

class QPainter;

namespace orva {

// The logo and name on a dark gradient, filling `r`.
void DrawLogo(QPainter& p, const QRect& r, bool withTitle);
QPixmap LogoPixmap(int w, int h, bool withTitle);

}  // namespace orva
