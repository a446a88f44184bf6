// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work that waits until a window is on the screen: it runs just after the first paint of a
// widget that `which` accepts, once.
#include <QWidget>
#include <functional>

namespace orva {

// Watches `watched` (one widget, or the application object for every widget). The watch ends
// with `watched`; `then` runs from the message loop after the paint has finished.
void AfterFirstPaint(QObject* watched, std::function<bool(QWidget*)> which,
                     std::function<void(QWidget*)> then);

}  // namespace orva
