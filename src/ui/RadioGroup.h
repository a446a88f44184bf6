// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A titled box of exclusive radio items addressed by index (the caption walk translates its
// title and each item i from "<name><i>.Cap.<L>").
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

namespace orva {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit TRadioGroup(const QString& title = {}, QWidget* parent = nullptr);

    // Appends an item; returns its index.
    int addItem(const QString& text);
    int count() const { return static_cast<int>(buttons_.size()); }
    QString itemText(int i) const;
    void setItemText(int i, const QString& text);
    QRadioButton* itemButton(int i) const;
    // -1 when nothing is chosen.
    int itemIndex() const;
    void setItemIndex(int i);

  signals:
    // The user (or setItemIndex) chose item i.
    void itemIndexChanged(int i);

  private:
    QVBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
};

}  // namespace orva
