#pragma once
// The program's own pictures, drawn rather than shipped: the logo (welcome window, about box,
// background of the MDI area) and the tool-button icons.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>

class QPainter;

namespace orva {

// The logo and name on a dark gradient, filling `r`.
void DrawLogo(QPainter& p, const QRect& r, bool withTitle);
QPixmap LogoPixmap(int w, int h, bool withTitle);
// A rounded square with a short text, for a tool button.
QIcon ToolIcon(const QString& text, const QColor& color);

}  // namespace orva
