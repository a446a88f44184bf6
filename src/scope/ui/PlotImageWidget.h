// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plot its window draws into an image: the widget shows the image at the top left, with the
// rubber band of a drag over it, and hands the left button to the window in image
// coordinates. The window keeps the image at the widget's size and device pixel ratio
// (`FitImage`) and draws it again when `resized` says they changed.
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <functional>

namespace orva {

class PlotImageWidget : public QWidget {
  public:
    PlotImageWidget(QWidget* parent, const QImage& image, const QSize& minimum)
        : QWidget(parent), image_(image), minimum_(minimum) {
        setMinimumSize(minimum);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return minimum_; }

    // An empty image of the widget's size at its pixel ratio, unless `image` already is one.
    // True when it was replaced (the window draws it then).
    bool FitImage(QImage& image) const {
        const double ratio = devicePixelRatioF();
        if (image.deviceIndependentSize().toSize() == size() && image.devicePixelRatio() == ratio)
            return false;
        image = QImage(size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        return true;
    }

    std::function<void()> resized;
    std::function<void(QPoint)> pressed, released;
    std::function<void()> doubleClicked;
    // Dotted while a drag is under way, in image coordinates; null otherwise.
    QRect rubber;

  protected:
    void paintEvent(QPaintEvent*) override {
        // Moved to a screen of another pixel ratio: the image follows before it is shown.
        if (image_.devicePixelRatio() != devicePixelRatioF() && resized) resized();
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.drawImage(QRectF(QPointF(0, 0), image_.deviceIndependentSize()), image_);
        if (!rubber.isNull()) {
            p.setPen(QPen(Qt::white, 0, Qt::DotLine));
            p.drawRect(rubber);
        }
    }
    void resizeEvent(QResizeEvent*) override {
        if (resized) resized();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && pressed) pressed(e->position().toPoint());
        drag_ = e->button() == Qt::LeftButton;
        from_ = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!drag_ || !(e->buttons() & Qt::LeftButton)) return;
        rubber = QRect(from_, e->position().toPoint()).normalized();
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        drag_ = false;
        rubber = {};
        if (released) released(e->position().toPoint());
        update();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && doubleClicked) doubleClicked();
    }

  private:
    const QImage& image_;
    QSize minimum_;
    QPoint from_;
    bool drag_ = false;
};

}  // namespace orva
