// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/About_F.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/MainShell.h"
#include "app/ui/Pictures.h"
#include "base/Licence.h"
#include "ui/QtText.h"
#include "ui/TranslateCaptions.h"

namespace orva {

// Builds the whole dialog once, top to bottom in one column: logo, bold name, version, build,
// licence notice, a component table and an OK button.
TORVA_A_About_F::TORVA_A_About_F(QWidget* parent) : QDialog(parent) {
    setObjectName("ORVA_A_About_F");
    setWindowTitle("About");
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(LogoPixmap(360, 120, false));
    layout->addWidget(picture);
    auto* name = new QLabel(Q(kAppTitle), this);
    name->setObjectName("lbProductName");
    QFont f = name->font();
    f.setBold(true);
    // The product name is drawn four points larger than the label's default font.
    f.setPointSize(f.pointSize() + 4);
    name->setFont(f);
    layout->addWidget(name);
    auto* version = new QLabel("Version " + Q(kAppVersion), this);
    version->setObjectName("lbVersion");
    layout->addWidget(version);
    auto* build = new QLabel("Build " + Q(kAppBuild), this);
    build->setObjectName("lbBuild");
    layout->addWidget(build);
    // trimmed drops leading and trailing whitespace so the notice adds no blank lines above or
    // below.
    auto* licence = new QLabel(Q(LicenceNotice()).trimmed(), this);
    licence->setObjectName("lbLicence");
    // Selectable by mouse so the notice can be copied, while it stays read-only.
    licence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(licence);

    // Starts with zero rows and two columns; the loop below appends one row per entry.
    auto* table = new QTableWidget(0, 2, this);
    table->setObjectName("sgComponents");
    table->setHorizontalHeaderLabels({"Component", "Version"});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // NoEditTriggers keeps every cell read-only.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QList<QPair<QString, QString>> rows = {
        {"ORVA-Soft",  Q(kAppVersion) + " (" + Q(kAppBuild) + ")"},
        {"Drive link", "Modbus ASCII / RTU"                      },
        {"Qt",         QString::fromLatin1(qVersion())           },
        {"Compiler",   QString::fromLatin1(__VERSION__)          },
    };
    // rowCount read before insertRow is the index of the new last row: 0 for the first pair, 3 for
    // the fourth.
    for (const auto& [k, v] : rows) {
        const int r = table->rowCount();
        table->insertRow(r);
        table->setItem(r, 0, new QTableWidgetItem(k));
        table->setItem(r, 1, new QTableWidgetItem(v));
    }
    table->setMinimumHeight(140);
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("bbOK");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Captions are translated on every show, before the base class handles the show event.
void TORVA_A_About_F::showEvent(QShowEvent* e) {
    TranslateCaptions(this);
    QDialog::showEvent(e);
}

}  // namespace orva
