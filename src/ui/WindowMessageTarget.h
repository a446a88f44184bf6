// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Posted messages to a window: the GUI side of MessageTarget.
//
// A window keeps one WindowMessageTarget (a child object) and hands target() to the threads it
// starts. A post from any thread is queued to the window's thread and handled there in the
// order of arrival. When the window goes, the target is revoked first: later posts are
// dropped, and posts still queued are discarded with this object, so no message ever reaches
// a freed window.
#include <QObject>
#include <functional>

#include "base/MessageTarget.h"

namespace orva {

class WindowMessageTarget : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const WindowMessage&)>;

    WindowMessageTarget(QObject* window, Handler handler);
    ~WindowMessageTarget() override;

    const MessageTargetPtr& target() const { return target_; }
    // Stops delivery now (a window calls it at the start of its own destructor).
    void revoke() { target_->revoke(); }

  private:
    Handler handler_;
    MessageTargetPtr target_;
};

// Runs fn on the GUI thread and waits for it (the blocking call of a worker into a window).
// Runs it directly when called on the GUI thread.
void CallOnGuiThread(const std::function<void()>& fn);

}  // namespace orva
