// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tool window's activation and deactivation: the first showing counts as an activation (on
// the next turn of the event loop, once the window is in place); later ones come from the MDI
// frame's sub-window.
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace orva {

// Call from the window's first showEvent.
inline void WatchMdiActivation(QWidget* w, const std::function<void(bool active)>& changed) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        QObject::connect(sub, &QMdiSubWindow::windowStateChanged, w,
                         [changed](Qt::WindowStates before, Qt::WindowStates now) {
                             const bool was = before & Qt::WindowActive;
                             const bool is = now & Qt::WindowActive;
                             if (was != is) changed(is);
                         });
    QTimer::singleShot(0, w, [changed] { changed(true); });
}

// Closes a tool window from inside (a refused start, a failed creation) on the next turn of the
// event loop: its MDI frame goes with it, so no empty frame is left behind.
inline void CloseToolWindowLater(QWidget* w) {
    QTimer::singleShot(0, w, [w] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->close();
        else
            w->close();
    });
}

}  // namespace orva
