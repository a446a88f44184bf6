// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/FirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace orva {

namespace {

// Parented to the watched object, so the watch is destroyed with it even if no matching paint ever
// comes.
class FirstPaintWatch : public QObject {
  public:
    FirstPaintWatch(QObject* watched, std::function<bool(QWidget*)> which,
                    std::function<void(QWidget*)> then)
        : QObject(watched), watched_(watched), which_(std::move(which)), then_(std::move(then)) {
        watched_->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // fired_ stops any second match that arrives before the removal below takes effect;
        // returning false always lets the event reach its widget.
        if (e->type() != QEvent::Paint || fired_ || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!which_(w)) return false;
        fired_ = true;
        watched_->removeEventFilter(this);
        // The paint this event starts comes first; the widget may go before the call.
        QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(w)] {
            if (w) then_(w);
            deleteLater();
        });
        return false;
    }

  private:
    QObject* watched_;
    std::function<bool(QWidget*)> which_;
    std::function<void(QWidget*)> then_;
    bool fired_ = false;
};

}  // namespace

// The watch is kept alive by its parent, so the caller holds no pointer to it.
void AfterFirstPaint(QObject* watched, std::function<bool(QWidget*)> which,
                     std::function<void(QWidget*)> then) {
    new FirstPaintWatch(watched, std::move(which), std::move(then));
}

}  // namespace orva
