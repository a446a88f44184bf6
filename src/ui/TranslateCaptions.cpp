// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TranslateCaptions.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <exception>
#include <string>

#include "base/Texts.h"
#include "ui/RadioGroup.h"

namespace orva {

namespace {

QString Caption(const std::string& section, const QString& name, const QString& current) {
    return QString::fromStdString(
        CaptionByName(section, name.toStdString(), current.toStdString()));
}

// Another window's controls belong to that window's own walk.
bool IsOtherWindow(const QObject* o) {
    if (qobject_cast<const QMdiSubWindow*>(o)) return true;
    const auto* w = qobject_cast<const QWidget*>(o);
    return w && w->isWindow() && !qobject_cast<const QMenu*>(w);
}

void TranslateOne(const std::string& section, QObject* o) {
    const QString name = o->objectName();
    if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
        // Tab pages are named widgets; their caption is the tab's text.
        for (int i = 0; i < tabs->count(); ++i) {
            const QString page = tabs->widget(i)->objectName();
            if (!page.isEmpty()) tabs->setTabText(i, Caption(section, page, tabs->tabText(i)));
        }
    }
    if (name.isEmpty()) return;
    if (auto* rg = qobject_cast<TRadioGroup*>(o)) {
        rg->setTitle(Caption(section, name, rg->title()));
        for (int i = 0; i < rg->count(); ++i)
            rg->setItemText(i, Caption(section, name + QString::number(i), rg->itemText(i)));
    } else if (auto* tb = qobject_cast<QToolButton*>(o)) {
        const QString text = Caption(section, name, tb->text());
        tb->setText(text);
        tb->setToolTip(text);
        tb->setStatusTip(text);
    } else if (auto* c = qobject_cast<QComboBox*>(o)) {
        for (int i = 0; i < c->count(); ++i)
            c->setItemText(i, Caption(section, name + QString::number(i), c->itemText(i)));
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(Caption(section, name, b->text()));
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        if (l->pixmap().isNull()) l->setText(Caption(section, name, l->text()));
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(Caption(section, name, g->title()));
    } else if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(Caption(section, name, m->title()));
    } else if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(Caption(section, name, a->text()));
    }
    // Controls without a caption of their own say what they are in a tooltip (after a tool
    // button's caption, which is its tooltip otherwise).
    if (auto* w = qobject_cast<QWidget*>(o)) {
        const std::string hint = CaptionHint(section, name.toStdString());
        if (!hint.empty()) w->setToolTip(QString::fromStdString(hint));
    }
}

void Walk(const std::string& section, QObject* parent) {
    for (QObject* child : parent->children()) {
        if (IsOtherWindow(child)) continue;
        TranslateOne(section, child);
        Walk(section, child);
    }
}

}  // namespace

void TranslateCaptions(QWidget* window) {
    if (!window) return;
    const std::string section = window->objectName().toStdString();
    try {
        const QString title = Caption(section, QStringLiteral("Cap"), window->windowTitle());
        window->setWindowTitle(title);
        // A tool window in the MDI area is named there by the main window while it is the
        // active one; a dialog names itself.
        if (!qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            StatusText(1, title.toStdString());
        Walk(section, window);
    } catch (const std::exception& e) {
        DebugLog(std::string("TranslateCaptions(") + section + "): " + e.what());
    }
}

}  // namespace orva
