// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/MainShell.h"

namespace orva {

// Saves the caller's painter state and restores it at the end, so the antialiasing, pens, brushes
// and fonts set here do not leak out. The gradient runs diagonally from the top-left corner to the
// bottom-right corner.
void DrawLogo(QPainter& p, const QRect& r, bool withTitle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(18, 38, 66));
    g.setColorAt(1, QColor(44, 92, 140));
    p.fillRect(r, g);

    // A stylised motor flange: ring, shaft and four bolt holes.
    const int d = std::min(r.width(), r.height()) * 2 / 5;
    // The flange sits at a quarter of the width, centred vertically, with diameter d equal to 2/5
    // of the shorter side. For example, a 400x200 rect gives d = 80, c = (100,100) and a ring from
    // 60 to 140.
    const QPoint c(r.left() + r.width() / 4, r.center().y());
    const QRect ring(c.x() - d / 2, c.y() - d / 2, d, d);
    p.setPen(QPen(QColor(230, 160, 40), std::max(2, d / 12)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setBrush(QColor(230, 160, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, d / 8, d / 8);
    // i % 2 picks left or right and i / 2 picks top or bottom, so the four holes form a square.
    // With d = 80, each offset is ±24 px and the radius is 5.
    for (int i = 0; i < 4; ++i) {
        const int dx = (i % 2 ? 1 : -1) * d * 3 / 10;
        const int dy = (i / 2 ? 1 : -1) * d * 3 / 10;
        p.drawEllipse(QPoint(c.x() + dx, c.y() + dy), d / 20 + 1, d / 20 + 1);
    }
    if (withTitle) {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(std::max(10, r.height() / 7));
        p.setFont(f);
        p.setPen(Qt::white);
        // The text box starts a twentieth of the width left of centre and spans half the width. A
        // 400-wide rect gives x from 180 to 380.
        const QRect text(r.left() + r.width() / 2 - r.width() / 20, r.top(), r.width() / 2,
                         r.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   QString::fromUtf8(kAppTitle.data(), static_cast<int>(kAppTitle.size())));
        f.setBold(false);
        f.setPixelSize(std::max(8, r.height() / 16));
        p.setFont(f);
        p.setPen(QColor(200, 215, 235));
        // The version line is the same box pushed down by a quarter of the height, so it sits
        // below the title.
        p.drawText(text.adjusted(0, r.height() / 4, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8(kAppVersion.data(), static_cast<int>(kAppVersion.size())));
    }
    p.restore();
}

// The pixmap is not cleared first. DrawLogo's fillRect covers the whole rect with the gradient.
QPixmap LogoPixmap(int w, int h, bool withTitle) {
    QPixmap pm(w, h);
    QPainter p(&pm);
    DrawLogo(p, QRect(0, 0, w, h), withTitle);
    return pm;
}

}  // namespace orva
