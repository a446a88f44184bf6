// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope window's plot: the window's image, drawn at the widget's size and device pixel
// ratio (stretched with "Scope Shaking" 2 when it has not caught up yet), the cursor markers
// and the rubber band over it, and the mouse handed to the window in image coordinates.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <array>

namespace orva {

class TScopeALL_F;

class ScopePlotWidget : public QWidget {
  public:
    explicit ScopePlotWidget(TScopeALL_F* w);
    QSize sizeHint() const override;
    QSize imageSize() const;
    QPoint toImage(QPoint p) const;
    QRect target() const;
    std::array<QPoint, 3> markers{};
    std::array<bool, 3> markerOn{};

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    TScopeALL_F* w_;
    int wheelRest_ = 0;
};

}  // namespace orva
