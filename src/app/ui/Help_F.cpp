// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Help_F.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Help.h"
#include "base/Paths.h"
#include "base/Texts.h"

namespace orva {

// Qt::Window makes this a top-level window even when it has a parent.
THelp_F::THelp_F(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    setObjectName("Help_F");
    setWindowTitle("Help");
    browser_->setObjectName("tbrHelp");
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(760, 560);
}

bool THelp_F::showAddress(const QString& address) {
    // Stored before parsing, so lastAddress reports even an address that failed to open.
    address_ = address;
    const auto loc = ParseHelpAddress(address.toStdString());
    const std::filesystem::path page =
        loc ? HelpPagePath(Paths().resource("help"), *loc) : std::filesystem::path();
    const QString file = QString::fromStdString(page.string());
    if (!loc || !QFileInfo::exists(file)) {
        DebugLog("Help page not found: " + address.toStdString());
        // The address is HTML-escaped so its text shows literally in the note.
        browser_->setHtml("<h3>" + address.toHtmlEscaped() + "</h3><p>This help page is not " +
                          "installed.</p>");
        return false;
    }
    browser_->setSource(QUrl::fromLocalFile(file));
    // The window title follows the loaded page's document title, falling back to "Help" when the
    // page has none.
    setWindowTitle(browser_->documentTitle().isEmpty() ? QString("Help")
                                                       : browser_->documentTitle());
    return true;
}

}  // namespace orva
