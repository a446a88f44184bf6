// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Compar.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/SettingLogic.h"
#include "app/ui/Setting.h"
#include "link/Orva_com.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The label is made without a parent and gets one when the form adds it to the dialog.
QLabel* Label(const char* text, const char* name) {
    return Named(new QLabel(QString::fromLatin1(text)), name);
}

}  // namespace

TComPar_F::TComPar_F(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ComPar_F"));
    setWindowTitle(QStringLiteral("COM Parameter Setting"));
    setModal(true);

    // The fields live in the link (they must outlast this window); start from there.
    const ManualCommSetting m = gComm.GetManualSetting();
    // The fields start from the link's stored manual setting; getCurrentSetting on each show may
    // then replace them.
    auto* top = new QVBoxLayout(this);
    bbGetCurrent_ = Named(new QPushButton(QStringLiteral("Get Current Setting")), "bbGetCurrent");
    cbManual_ = Named(new QCheckBox(QStringLiteral("Use Manual Setting")), "cbManual");
    cbManual_->setChecked(m.use);
    top->addWidget(bbGetCurrent_);
    top->addWidget(cbManual_);

    auto* form = new QFormLayout;
    edReadInterval_ =
        Named(new QLineEdit(QString::fromStdString(m.readIntervalTimeout)), "edReadInterval");
    edReadTotal_ =
        Named(new QLineEdit(QString::fromStdString(m.readTotalTimeoutConstant)), "edReadTotal");
    edRetryCount_ = Named(new QLineEdit(QString::fromStdString(m.retryCount)), "edRetryCount");
    edReadRetryCount_ =
        Named(new QLineEdit(QString::fromStdString(m.readRetryCount)), "edReadRetryCount");
    form->addRow(Label("ReadIntervalTimeout:", "lbReadInterval"), edReadInterval_);
    form->addRow(Label("ReadTotalTimeoutConstant:", "lbReadTotal"), edReadTotal_);
    bbSetTimeout_ = Named(new QPushButton(QStringLiteral("Set Timeout")), "bbSetTimeout");
    form->addRow(nullptr, bbSetTimeout_);
    form->addRow(Label("Retry Count:", "lbRetryCount"), edRetryCount_);
    form->addRow(Label("Read Retry Count:", "lbReadRetryCount"), edReadRetryCount_);
    bbSetRetry_ = Named(new QPushButton(QStringLiteral("Set Retry Count")), "bbSetRetry");
    form->addRow(nullptr, bbSetRetry_);
    top->addLayout(form);

    auto* buttons = new QHBoxLayout;
    bbClose_ = Named(new QPushButton(QStringLiteral("Close")), "bbClose");
    buttons->addStretch();
    buttons->addWidget(bbClose_);
    top->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Called by hand because the toggled signal is connected only after setChecked, so it never
    // fired for the starting value; this sets the enabled state and pushes the loaded values back
    // to the link.
    onManualToggled(m.use);
    connect(cbManual_, &QCheckBox::toggled, this, &TComPar_F::onManualToggled);
    // Every edit in any of the four fields stores the whole manual setting in the link, so the
    // link follows what the window shows.
    for (QLineEdit* e : {edReadInterval_, edReadTotal_, edRetryCount_, edReadRetryCount_})
        connect(e, &QLineEdit::textChanged, this, [this] { pushManualSetting(); });
    connect(bbGetCurrent_, &QPushButton::clicked, this, &TComPar_F::getCurrentSetting);
    connect(bbSetTimeout_, &QPushButton::clicked, this, &TComPar_F::onSetTimeout);
    connect(bbSetRetry_, &QPushButton::clicked, this, &TComPar_F::onSetRetryCount);
    connect(bbClose_, &QPushButton::clicked, this, &TComPar_F::accept);
}

void TComPar_F::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    TranslateCaptions(this);
    // Runs after the base show and translation, so each opening refreshes the fields from the
    // link; any field this changes fires textChanged and is pushed back as the manual setting.
    getCurrentSetting();
}

void TComPar_F::getCurrentSetting() {
    const ComParFields f = CurrentComParFields(gComm);
    // The two timeouts are replaced only when the read total timeout comes back non-empty, so an
    // empty answer leaves both timeout fields as they were; the retry counts are always
    // overwritten, even with empty text.
    if (!f.readTotalTimeoutConstant.empty()) {
        edReadTotal_->setText(QString::fromStdString(f.readTotalTimeoutConstant));
        edReadInterval_->setText(QString::fromStdString(f.readIntervalTimeout));
    }
    edRetryCount_->setText(QString::fromStdString(f.retryCount));
    edReadRetryCount_->setText(QString::fromStdString(f.readRetryCount));
}

// Unticking disables the four fields and both Set buttons, while Get Current Setting and Close
// stay usable; the push afterwards lets the link learn the new checkbox state at once.
void TComPar_F::onManualToggled(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{edReadInterval_, edReadTotal_, edRetryCount_,
                                         edReadRetryCount_, bbSetTimeout_, bbSetRetry_})
        w->setEnabled(on);
    pushManualSetting();
}

// Builds a complete setting from the checkbox and the raw field texts, without checking the
// numbers here.
void TComPar_F::pushManualSetting() {
    ManualCommSetting m;
    m.use = cbManual_->isChecked();
    m.readIntervalTimeout = edReadInterval_->text().toStdString();
    m.readTotalTimeoutConstant = edReadTotal_->text().toStdString();
    m.retryCount = edRetryCount_->text().toStdString();
    m.readRetryCount = edReadRetryCount_->text().toStdString();
    gComm.SetManualSetting(m);
}

// An empty returned string means the timeouts were applied; any other text is shown as a message
// over this window.
void TComPar_F::onSetTimeout() {
    const std::string error = ApplyComParTimeouts(edReadInterval_->text().toStdString(),
                                                  edReadTotal_->text().toStdString());
    if (!error.empty()) ShowSettingMessage(this, QString::fromStdString(error));
}

// Same pattern as onSetTimeout: the two retry texts go to ApplyComParRetryCounts and any non-empty
// result is shown.
void TComPar_F::onSetRetryCount() {
    const std::string error = ApplyComParRetryCounts(edRetryCount_->text().toStdString(),
                                                     edReadRetryCount_->text().toStdString());
    if (!error.empty()) ShowSettingMessage(this, QString::fromStdString(error));
}

}  // namespace orva
