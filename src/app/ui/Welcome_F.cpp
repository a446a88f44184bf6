// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Welcome_F.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "app/ui/Pictures.h"

namespace orva {

TWelcome_F::TWelcome_F(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Welcome_F");
    resize(480, 240);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void TWelcome_F::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawLogo(p, rect(), true);
}

void ShowWelcome(int ms) {
    TWelcome_F w;
    w.show();
    w.repaint();
    // Keep painting while waiting, so the picture shows on a slow display too.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orva
