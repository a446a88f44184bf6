// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/MainGod_F.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

#include "base/State.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {
// One entry per check box: its object name, its caption, a pointer to the matching atomic flag in
// MaintenanceSwitches, and which group box holds it.
struct SwitchBox {
    const char* name;
    const char* text;
    std::atomic<bool> MaintenanceSwitches::* flag;
    bool second;  // in the second group
};
// Six entries go into the first group and four into the second; their order here is their order on
// screen.
constexpr SwitchBox kBoxes[] = {
    {"cbHiddenPara",    "Enable Hidden Parameters",  &MaintenanceSwitches::hiddenParameters, false},
    {"cbDebugScopeBuf", "Enable Debug Scope Buffer", &MaintenanceSwitches::debugScopeBuffer, false},
    {"cbBurn",          "Enable Burn Functions",     &MaintenanceSwitches::burnFunctions,    false},
    {"cbParaCfgTool",   "Para. Config. Tool",        &MaintenanceSwitches::paraConfigTool,   false},
    {"cbOrvaTool",      "ORVA Tool Set",             &MaintenanceSwitches::orvaToolSet,      false},
    {"cbFftExt",        "Open FFT Extention Item",   &MaintenanceSwitches::fftExtension,     false},
    {"cbControlPanel",  "Control Panel",             &MaintenanceSwitches::controlPanel,     true },
    {"cbFftSupport",    "FFT Support",               &MaintenanceSwitches::fftSupport,       true },
    {"cbP2_30",         "P2-30 = 5 Enable",          &MaintenanceSwitches::p2_30Enable,      true },
    {"cbDsp1k",         "DSP 1K Trigger ",           &MaintenanceSwitches::dsp1kTrigger,     true },
};
}  // namespace

TMainGod_F::TMainGod_F(QWidget* parent) : QDialog(parent) {
    setObjectName("MainGod_F");
    setWindowTitle("God Mode Setting");
    auto* layout = new QVBoxLayout(this);
    auto* first = new QGroupBox(this);
    first->setObjectName("gbFunctions");
    auto* second = new QGroupBox(this);
    second->setObjectName("gbSpecial");
    auto* l1 = new QVBoxLayout(first);
    auto* l2 = new QVBoxLayout(second);
    // Each box is parented to its group and added to that group's layout, chosen by the entry's
    // second field.
    for (const SwitchBox& b : kBoxes) {
        auto* cb = new QCheckBox(QString::fromUtf8(b.text), b.second ? second : first);
        cb->setObjectName(b.name);
        (b.second ? l2 : l1)->addWidget(cb);
    }
    layout->addWidget(first);
    layout->addWidget(second);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("bbOK");
    auto* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("bbCancel");
    layout->addWidget(buttons);
    // OK writes every box to the switches before closing; Cancel closes without writing, so the
    // switches keep their old values.
    connect(ok, &QPushButton::clicked, this, [this] {
        storeSwitches();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Finds a child check box by object name and returns null when none matches, so every name used
// must appear in kBoxes.
QCheckBox* TMainGod_F::box(const char* objectName) const {
    return findChild<QCheckBox*>(QString::fromUtf8(objectName));
}

// Reads the box itself, not the stored switch, so it reports what is ticked even before OK stores
// it.
bool TMainGod_F::orvaToolTicked() const {
    return box("cbOrvaTool")->isChecked();
}

void TMainGod_F::showEvent(QShowEvent* e) {
    TranslateCaptions(this);
    // Reloading on each show resets any box changed and then cancelled to the stored value.
    loadSwitches();
    QDialog::showEvent(e);
}

void TMainGod_F::loadSwitches() {
    // Maint.*(b.flag) selects the member named in the table entry, and the value is read through
    // the atomic's load.
    for (const SwitchBox& b : kBoxes) box(b.name)->setChecked((Maint.*(b.flag)).load());
}

void TMainGod_F::storeSwitches() {
    // Each box's state is written through the atomic's store, so all ten switches are stored,
    // changed or not.
    for (const SwitchBox& b : kBoxes) (Maint.*(b.flag)).store(box(b.name)->isChecked());
}

}  // namespace orva
