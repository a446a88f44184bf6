// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ui/ScopeStop_F.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "base/Texts.h"
#include "ui/DialogHooks.h"

namespace orva {

namespace {
// The order of these operators matches the op field, 0 to 2, and the operator combo box. The
// dialog stores the box's currentIndex directly as op, so reordering this array would change what
// a stored op means.
const char* const kOps[] = {">=", "=", "<="};
}  // namespace

// The scope window's caption of a text with %1.. in it, in the current language.
QString ScopeCaption(const char* name, const char* def) {
    return QString::fromStdString(CaptionByName("ScopeALL_F", name, def));
}

// The channel is shown 1-based, so channel 0 reads "Ch 1". The op index is reduced modulo 3 before
// it picks from kOps, and the value is written as FloatToText produces it.
QString StopConditionText(const ScopeStopCondition& c) {
    return ScopeCaption("capStopCondition", "Stop : Ch %1%2 %3")
        .arg(c.channel + 1)
        .arg(QString::fromLatin1(kOps[c.op % 3]), QString::fromStdString(FloatToText(c.value)));
}

QString StopLastingText(const ScopeStopCondition& c) {
    return ScopeCaption("capStopLasting", "Lasting for %1 msec").arg(c.lastingMs);
}

// c_ starts as a copy of the given condition, so condition() returns the caller's input unchanged
// when the dialog is cancelled.
TScopeStop_F::TScopeStop_F(const ScopeStopCondition& c, QWidget* parent) : QDialog(parent), c_(c) {
    setObjectName("ScopeStop_F");
    setWindowTitle("Stop Condition");
    auto* form = new QFormLayout(this);
    cbxChannel_ = new QComboBox(this);
    cbxChannel_->setObjectName("cbxChannel");
    cbxChannel_->addItems({"Channel 1", "Channel 2"});
    cbxChannel_->setCurrentIndex(c.channel);
    cbxOp_ = new QComboBox(this);
    cbxOp_->setObjectName("cbxOperation");
    for (const char* op : kOps) cbxOp_->addItem(op);
    cbxOp_->setCurrentIndex(c.op);
    edValue_ = new QLineEdit(QString::fromStdString(FloatToText(c.value)), this);
    edValue_->setObjectName("edValue");
    edTime_ = new QLineEdit(QString::number(c.lastingMs), this);
    edTime_->setObjectName("edTime");
    form->addRow("Channel", cbxChannel_);
    form->addRow("Condition", cbxOp_);
    form->addRow("Value", edValue_);
    form->addRow("Lasting (ms)", edTime_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("bbOK");
    connect(buttons, &QDialogButtonBox::accepted, this, &TScopeStop_F::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// When a text fails its check, the exception's message is shown and the dialog stays open. If the
// lasting time is the one that fails, c_.value has already taken the new value.
void TScopeStop_F::accept() {
    try {
        c_.value = CheckFloatText(edValue_->text().toStdString(), 99999999999.0, -9999999999.0);
        c_.lastingMs = CheckIntText(edTime_->text().toStdString(), 20000, 0);
    } catch (const std::exception& e) {
        ParaShow(this, QString::fromStdString(e.what()));
        return;
    }
    // The combo indices are stored only after both texts have passed their checks.
    c_.channel = cbxChannel_->currentIndex();
    c_.op = cbxOp_->currentIndex();
    QDialog::accept();
}

}  // namespace orva
