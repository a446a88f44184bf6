// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RadioGroup.h"

namespace orva {

// The group is exclusive, and idToggled fires for both the unchecked and the newly checked button.
// Only the checked one is forwarded, so each change emits itemIndexChanged once.
TRadioGroup::TRadioGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), layout_(new QVBoxLayout(this)), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) emit itemIndexChanged(id);
    });
}

// The index is count() before the append and is also the button's id, so checkedId() maps straight
// back to a position in buttons_; the first item gets 0.
int TRadioGroup::addItem(const QString& text) {
    const int index = count();
    // Items carry no objectName of their own: the walk reaches them through the group.
    auto* b = new QRadioButton(text, this);
    layout_->addWidget(b);
    group_->addButton(b, index);
    buttons_.push_back(b);
    return index;
}

// An index out of range gives an empty string instead of failing.
QString TRadioGroup::itemText(int i) const {
    return i >= 0 && i < count() ? buttons_[static_cast<size_t>(i)]->text() : QString();
}

void TRadioGroup::setItemText(int i, const QString& text) {
    if (i >= 0 && i < count()) buttons_[static_cast<size_t>(i)]->setText(text);
}

QRadioButton* TRadioGroup::itemButton(int i) const {
    return i >= 0 && i < count() ? buttons_[static_cast<size_t>(i)] : nullptr;
}

// checkedId() is -1 when no button is checked.
int TRadioGroup::itemIndex() const {
    return group_->checkedId();
}

// A valid index checks that button. Any other index, for example -1, clears the current choice; an
// exclusive group will not uncheck its checked button, so exclusivity is lifted for that one step.
// Clearing emits no itemIndexChanged.
void TRadioGroup::setItemIndex(int i) {
    if (QRadioButton* b = itemButton(i)) {
        b->setChecked(true);
    } else if (QAbstractButton* cur = group_->checkedButton()) {
        group_->setExclusive(false);
        cur->setChecked(false);
        group_->setExclusive(true);
    }
}

}  // namespace orva
