// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tool window's activation and deactivation: the first showing counts as an activation (on
// the next turn of the event loop, once the window is in place); later ones come from the MDI
// frame's sub-window. And the size a tool window may take in the MDI area.
#include <QMdiArea>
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

// Resizes a tool window to `wanted` as far as the MDI area it is in has room from where its
// frame stands (what does not fit scrolls inside the window); outside an MDI area as asked.
inline void ResizeToolWindow(QWidget* w, const QSize& wanted) {
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) {
        w->resize(wanted);
        return;
    }
    if (sub->isMaximized() || sub->isMinimized()) return;
    const QSize frame = sub->size() - w->size();
    const QSize room = area->viewport()->size() - QSize(sub->x(), sub->y());
    sub->resize((wanted + frame).boundedTo(room).expandedTo(sub->minimumSizeHint()));
}

}  // namespace orva
