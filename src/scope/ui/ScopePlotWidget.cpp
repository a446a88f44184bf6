// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ui/ScopePlotWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "base/State.h"
#include "scope/ui/ScopeALL_F.h"

namespace orva {

ScopePlotWidget::ScopePlotWidget(TScopeALL_F* w) : QWidget(w), w_(w) {
    setObjectName("imgScope");
    setMouseTracking(true);
    setMinimumSize(400, 250);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize ScopePlotWidget::sizeHint() const {
    return PlotImageSize(PlotRect{});
}

QSize ScopePlotWidget::imageSize() const {
    return w_->plotImage().deviceIndependentSize().toSize();
}

// In mode 2 the image is stretched over the whole widget, so mouse positions are scaled: with the
// widget 800 wide and the image 640, x = 400 becomes 320. In every other case the image is drawn
// 1:1 at the top left, so positions pass through unchanged. The zero-size check avoids dividing by
// zero.
QPoint ScopePlotWidget::toImage(QPoint p) const {
    if (ScopeShakingMode != 2 || width() == 0 || height() == 0) return p;
    const QSize s = imageSize();
    return QPoint(p.x() * s.width() / width(), p.y() * s.height() / height());
}

QRect ScopePlotWidget::target() const {
    return ScopeShakingMode == 2 ? rect() : QRect(QPoint(0, 0), imageSize());
}

void ScopePlotWidget::paintEvent(QPaintEvent*) {
    // Moved to a screen of another pixel ratio: the image follows before it is shown.
    if (w_->plotImage().devicePixelRatio() != devicePixelRatioF()) w_->fitPlot();
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QImage& img = w_->plotImage();
    const QRect t = target();
    p.drawImage(t, img);
    const QSize logical = imageSize();
    // The painter is scaled from image coordinates to the drawn rectangle, so the markers and the
    // rubber band, which are kept in image coordinates, line up with the stretched picture. The
    // `max` with 1 avoids dividing by zero.
    const double sx = double(t.width()) / std::max(1, logical.width());
    const double sy = double(t.height()) / std::max(1, logical.height());
    p.scale(sx, sy);
    for (int k = 0; k < 3; ++k) {
        if (!markerOn[static_cast<size_t>(k)]) continue;
        p.setPen(Qt::white);
        p.setBrush(w_->colors().channel[static_cast<size_t>(k)]);
        p.drawRect(QRect(markers[static_cast<size_t>(k)], QSize(8, 8)));
    }
    if (!w_->rubberBand().isNull()) {
        // XOR drawing keeps the dotted rectangle visible over any background colour.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(w_->rubberBand());
    }
}

void ScopePlotWidget::resizeEvent(QResizeEvent*) {
    w_->fitPlot();
}

void ScopePlotWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint at = toImage(e->position().toPoint());
    if (e->button() == Qt::LeftButton) w_->mouseDown(at);
    if (e->button() == Qt::MiddleButton) w_->panBegin(at);
}

void ScopePlotWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = toImage(e->position().toPoint());
    if (e->buttons() & Qt::MiddleButton) {
        w_->panMove(at);
        return;
    }
    w_->mouseMove(at, e->buttons() & Qt::LeftButton);
}

void ScopePlotWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = toImage(e->position().toPoint());
    if (e->button() == Qt::LeftButton) w_->mouseUp(at);
    if (e->button() == Qt::MiddleButton) w_->panEnd();
}

void ScopePlotWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) w_->doubleClick(toImage(e->position().toPoint()));
}

void ScopePlotWidget::wheelEvent(QWheelEvent* e) {
    // One step a notch (120 eighths of a degree); a touchpad's small deltas add up.
    wheelRest_ += e->angleDelta().y();
    // Integer division truncates toward zero, so a remainder of either sign is carried over.
    // Deltas of 50, 50 and 50 make 150, which gives one step and leaves 30; −130 gives −1 and
    // leaves −10.
    const int steps = wheelRest_ / 120;
    wheelRest_ -= steps * 120;
    if (steps != 0)
        w_->wheelZoom(toImage(e->position().toPoint()), steps,
                      e->modifiers() & Qt::ControlModifier);
    e->accept();
}

}  // namespace orva
