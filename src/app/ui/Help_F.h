// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help window: shows a help address "<file>::/HTML/<page>" from the shipped HTML pages
// (help/<ENG|CHT|CHS>/HTML/ in the share folder). One window, reused.
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace orva {

class THelp_F : public QWidget {
    Q_OBJECT
  public:
    explicit THelp_F(QWidget* parent = nullptr);

    // Opens the address; false (with a note in the window) when it names no shipped page.
    bool showAddress(const QString& address);
    const QString& lastAddress() const { return address_; }
    QTextBrowser* browser() const { return browser_; }

  private:
    QTextBrowser* browser_;
    QString address_;
};

}  // namespace orva
