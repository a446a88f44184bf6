// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One group's grid of the parameter list editor (and the compare tab): 14 columns over a
// display copy of the group's records. The window copies a record in when the thread reports
// it (configuration, value), so painting never reads the set while the thread fills it.
#include <QAbstractTableModel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

#include "params/ParaModel.h"

namespace orva {

inline constexpr int kParaColumns = 14;
enum ParaColumn : int {
    kColCode = 0,
    kColReadOnly = 1,
    kColNoRun = 2,
    kColReboot = 3,
    kColRam = 4,
    kColPads = 5,
    kColValue = 6,
    kColMark = 7,
    kColUnit = 8,
    kColSpacer = 9,
    kColMin = 10,
    kColMax = 11,
    kColDefault = 12,
    kColDesc = 13,
};
// Column widths in pixels.
int ParaColumnWidth(int column);
// The marks' small pictures (drawn once).
const QPixmap& ParaMarkPicture(int column);

class ParaGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Row {
        PARA_ITEM item;
        bool confShown = false;
        bool valueShown = false;
        QString mark;
        QString description;
    };

    ParaGridModel(int group, int rows, QObject* parent = nullptr);

    int group() const { return group_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Message 3: columns 0, 5, 8, 10-13.
    void showConf(int row, const PARA_ITEM& item, const QString& description);
    // Messages 4, 10, 18: the value; column 7 cleared.
    void showValue(int row, const PARA_ITEM& item);
    // Column 7.
    void setMark(int row, const QString& mark);
    QString mark(int row) const;
    void setDescription(int row, const QString& description);
    // The compare tab: a copied row.
    void appendRow(const Row& row);
    const Row& row(int r) const { return rows_[static_cast<size_t>(r)]; }

    void setVersion(int32_t nVer);
    void setHeaders(const QStringList& headers);
    void setRed(bool red);
    // Marks and editing only while the editor is enabled and loaded.
    void setEditable(bool enabled, bool loaded);
    void refresh();

    // Called by setData on the value column: (row, text, writeNow).
    std::function<void(int row, const QString& text, bool writeNow)> onEntry;
    // Set by the delegate before it commits: Enter writes at once.
    bool writeNow = false;

  private:
    int group_;
    std::vector<Row> rows_;
    QStringList headers_;
    int32_t nVer_ = 0;
    bool red_ = false;
    bool enabled_ = true;
    bool loaded_ = false;
};

// The value edit: Enter applies and writes, arrow keys return to the grid, leaving the field
// applies a changed text without writing.
class ParaValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

}  // namespace orva
