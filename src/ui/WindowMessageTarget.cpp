// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowMessageTarget.h"

#include <QCoreApplication>
#include <QThread>

namespace orva {

WindowMessageTarget::WindowMessageTarget(QObject* window, Handler handler)
    : QObject(window), handler_(std::move(handler)) {
    target_ = std::make_shared<MessageTarget>([this](WindowMessage msg) {
        // Runs under the target's lock, so this object cannot be destroyed meanwhile: revoke()
        // in the destructor waits for it.
        QMetaObject::invokeMethod(
            this, [this, m = std::move(msg)] { handler_(m); }, Qt::QueuedConnection);
    });
}

WindowMessageTarget::~WindowMessageTarget() {
    // No post is running after this and none starts; queued ones die with this QObject.
    target_->revoke();
}

void CallOnGuiThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

}  // namespace orva
