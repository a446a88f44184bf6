// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ui/ParaGridModel.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "params/ParaListLogic.h"
#include "params/ParaSession.h"
#include "ui/QtText.h"

namespace orva {

namespace {
// Pixel widths indexed by ParaColumn: code, the four mark columns, pads, value, the mark column 7,
// unit, spacer, min, max, default and description. The array length must stay kParaColumns.
constexpr int kWidths[kParaColumns] = {46, 16, 16, 16, 16, 60, 60, 12, 60, 3, 60, 60, 60, 400};

// Paints one mark picture on a 14x14 transparent pixmap with antialiasing. Any column other than
// 1-4 yields the blank pixmap. QPainter takes arc angles in sixteenths of a degree, so 180 * 16 is
// a half circle.
QPixmap DrawMark(int column) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (column) {
        case kColReadOnly: {  // a padlock
            p.setPen(QPen(QColor(90, 90, 90), 1.5));
            // The shackle is the upper half of an ellipse, 0 to 180 degrees, drawn above the
            // filled body.
            p.drawArc(QRectF(3.5, 1.5, 7, 8), 0, 180 * 16);
            p.fillRect(QRectF(2, 6, 10, 7), QColor(200, 150, 30));
            break;
        }
        case kColNoRun: {  // a crossed circle: not while running
            p.setPen(QPen(QColor(200, 0, 0), 1.8));
            p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
            p.drawLine(QPointF(3.5, 10.5), QPointF(10.5, 3.5));
            break;
        }
        case kColReboot: {  // a circular arrow: needs a power cycle
            p.setPen(QPen(QColor(0, 110, 0), 1.8));
            // Starts at 60 degrees and sweeps 290, which leaves a 70-degree gap where the
            // arrowhead triangle sits.
            p.drawArc(QRectF(2, 2, 10, 10), 60 * 16, 290 * 16);
            p.setBrush(QColor(0, 110, 0));
            const QPointF tri[3] = {QPointF(9, 0.5), QPointF(13, 3.5), QPointF(8.5, 5.5)};
            p.drawPolygon(tri, 3);
            break;
        }
        case kColRam: {  // a memory chip: kept in RAM only
            p.fillRect(QRectF(3, 3, 8, 8), QColor(0, 70, 160));
            p.setPen(QPen(QColor(0, 70, 160), 1));
            // Three pins on each side, 2.5 px apart, at y = 4.5, 7 and 9.5.
            for (int i = 0; i < 3; ++i) {
                p.drawLine(QPointF(1, 4.5 + 2.5 * i), QPointF(3, 4.5 + 2.5 * i));
                p.drawLine(QPointF(11, 4.5 + 2.5 * i), QPointF(13, 4.5 + 2.5 * i));
            }
            break;
        }
        default:
            break;
    }
    return pm;
}

}  // namespace

// A column outside 0..kParaColumns-1 falls back to 60 px, so no index reads past kWidths.
int ParaColumnWidth(int column) {
    return column >= 0 && column < kParaColumns ? kWidths[column] : 60;
}

const QPixmap& ParaMarkPicture(int column) {
    // A function-local static, built on the first call and shared after that, so each picture is
    // painted once. The order follows kColReadOnly..kColRam, that is columns 1 to 4.
    static const QPixmap pics[4] = {DrawMark(kColReadOnly), DrawMark(kColNoRun),
                                    DrawMark(kColReboot), DrawMark(kColRam)};
    // Column 1 maps to pics[0] and column 4 to pics[3]. Any other column is clamped: 0 returns the
    // padlock and 13 returns the chip.
    return pics[std::clamp(column, 1, 4) - 1];
}

// A negative row count is taken as zero. Each row starts with confShown and valueShown false, so
// data() shows only column 7 until showConf or showValue fills the row. setHeaders can replace
// these default headers, but column 0's header comes from the version.
ParaGridModel::ParaGridModel(int group, int rows, QObject* parent)
    : QAbstractTableModel(parent), group_(group), rows_(static_cast<size_t>(std::max(rows, 0))) {
    headers_ = {QString(), QString(),  QString(),  QString(),       QString(),
                "   Code", "   Value", "*",        "   Unit",       QString(),
                "   Min",  "   Max",   " Default", "   Description"};
}

// A flat table: only the invisible root has children.
int ParaGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ParaGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kParaColumns;
}

// Roles are answered in this order: the foreground colour for every cell, tooltips for three
// columns, pictures for columns 1-4, then display/edit text. Column 7 shows even before the
// configuration arrives; the other text columns stay empty until confShown.
QVariant ParaGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<size_t>(index.row())];
    const PARA_CONF& c = r.item.Conf;
    const int col = index.column();
    // One colour for every cell, switched by setRed, whose refresh() repaints the grid.
    if (role == Qt::ForegroundRole) return QBrush(red_ ? Qt::red : Qt::black);
    if (role == Qt::ToolTipRole) {
        if (col == kColDesc) return Q(ParaListText(72, "Get Help"));
        if (col == kColValue) return Q(ParaListText(73, "Edit Parameter"));
        if (col == kColPads) return Q(ParaListText(74, "Re-read paramete"));
        return {};
    }
    if (role == Qt::DecorationRole && col >= kColReadOnly && col <= kColRam) {
        // No picture while the editor is disabled, before the row's configuration has arrived, or
        // for an absent record.
        if (!enabled_ || !r.confShown || c.isAbsent()) return {};
        const bool on = col == kColReadOnly ? c.markReadOnly()
                        : col == kColNoRun  ? c.markNotWhileRunning()
                        : col == kColReboot ? c.markReboot()
                                            : c.markRam();
        return on ? QVariant(ParaMarkPicture(col)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (col == kColMark) return r.mark;
    if (!r.confShown) return {};
    switch (col) {
        case kColCode:
            return Q(ParaCodeCell(r.item.nGp, r.item.nNo));
        case kColPads:
            return QString::fromLatin1(r.item.szPads);
        case kColValue:
            // Blank until showValue has run for this row, even though the configuration may
            // already be shown.
            return r.valueShown ? Q(FormatParaValue(c, r.item.nValue)) : QString();
        case kColUnit:
            return QString::fromLatin1(r.item.szPaun);
        case kColMin:
            return Q(ParaMinCell(c));
        case kColMax:
            return Q(ParaMaxCell(c));
        case kColDefault:
            return Q(ParaDefaultCell(c));
        case kColDesc:
            return r.description;
        default:
            return {};
    }
}

// Section 0 is built from the version set by setVersion, not from headers_. A shorter header list
// leaves the remaining sections empty.
QVariant ParaGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == kColCode) return Q(ParaVersionHeader(nVer_));
    return section < headers_.size() ? headers_[section] : QVariant();
}

// Only the value column can be editable. It needs the editor enabled and loaded, onEntry set and
// the row's configuration shown. Read-only records still get the flag here; the delegate makes
// their editor read-only.
Qt::ItemFlags ParaGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kColValue && enabled_ && loaded_ && onEntry && index.row() < rowCount() &&
        rows_[static_cast<size_t>(index.row())].confShown)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ParaGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // writeNow is read and reset before the callback, so a later commit by leaving the field never
    // inherits an earlier Enter. The row itself is not changed here; the shown value changes only
    // through showValue.
    if (role != Qt::EditRole || index.column() != kColValue || !onEntry) return false;
    const bool now = writeNow;
    writeNow = false;
    onEntry(index.row(), value.toString(), now);
    return true;
}

// Copies the record and marks its configuration shown, then repaints the whole row, since code,
// unit, limits and description all come from it. valueShown keeps its old state.
void ParaGridModel::showConf(int row, const PARA_ITEM& item, const QString& description) {
    if (row < 0 || row >= rowCount()) return;
    Row& r = rows_[static_cast<size_t>(row)];
    r.item = item;
    r.confShown = true;
    r.description = description;
    emit dataChanged(index(row, 0), index(row, kParaColumns - 1));
}

// A new value clears column 7, for example a pending "R" or write mark, and repaints the row.
void ParaGridModel::showValue(int row, const PARA_ITEM& item) {
    if (row < 0 || row >= rowCount()) return;
    Row& r = rows_[static_cast<size_t>(row)];
    r.item = item;
    r.confShown = true;
    r.valueShown = true;
    r.mark.clear();
    emit dataChanged(index(row, 0), index(row, kParaColumns - 1));
}

void ParaGridModel::setMark(int row, const QString& mark) {
    if (row < 0 || row >= rowCount()) return;
    rows_[static_cast<size_t>(row)].mark = mark;
    emit dataChanged(index(row, kColMark), index(row, kColMark));
}

QString ParaGridModel::mark(int row) const {
    return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].mark : QString();
}

void ParaGridModel::setDescription(int row, const QString& description) {
    if (row < 0 || row >= rowCount()) return;
    rows_[static_cast<size_t>(row)].description = description;
    emit dataChanged(index(row, kColDesc), index(row, kColDesc));
}

// Used by the compare tab's model, which starts with zero rows.
void ParaGridModel::appendRow(const Row& row) {
    beginInsertRows({}, rowCount(), rowCount());
    rows_.push_back(row);
    endInsertRows();
}

// Only header section 0 depends on the version.
void ParaGridModel::setVersion(int32_t nVer) {
    nVer_ = nVer;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void ParaGridModel::setHeaders(const QStringList& headers) {
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kParaColumns - 1);
}

void ParaGridModel::setRed(bool red) {
    red_ = red;
    refresh();
}

void ParaGridModel::setEditable(bool enabled, bool loaded) {
    enabled_ = enabled;
    loaded_ = loaded;
    refresh();
}

// Skipped on an empty model, where the bottom-right index would be invalid.
void ParaGridModel::refresh() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kParaColumns - 1));
}

// The editor is read-only when the record's configuration is, so Enter on it never sets writeNow.
// The delegate filters the editor's own key presses.
QWidget* ParaValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    auto* e = new QLineEdit(parent);
    e->setObjectName("edtValue");
    e->setFrame(false);
    e->setStyleSheet("background: #ffffe0;");
    const auto* m = qobject_cast<const ParaGridModel*>(index.model());
    if (m && index.row() < m->rowCount())
        e->setReadOnly(m->row(index.row()).item.Conf.isReadOnly());
    e->installEventFilter(const_cast<ParaValueDelegate*>(this));
    return e;
}

void ParaValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* e = static_cast<QLineEdit*>(editor);
    // Starts from the displayed text and clears the modified flag, so setModelData can tell typed
    // changes from merely leaving the field.
    e->setText(index.data(Qt::DisplayRole).toString());
    e->setModified(false);
    e->selectAll();
}

void ParaValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    auto* e = static_cast<QLineEdit*>(editor);
    auto* m = qobject_cast<ParaGridModel*>(model);
    if (!m) return;
    // Leaving the field applies only a changed text; Enter always applies.
    if (e->isReadOnly() || (!m->writeNow && !e->isModified())) {
        // Cleared here too, so the flag never carries over to the next edit when nothing is
        // committed.
        m->writeNow = false;
        return;
    }
    // Goes through setData, which reads writeNow and calls onEntry.
    m->setData(index, e->text(), Qt::EditRole);
}

// Enter commits and closes. Up and Down commit and move the editor to the previous or next row.
// Other keys go to the base class.
bool ParaValueDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* e = qobject_cast<QLineEdit*>(object);
    if (e && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The model of the edited cell is the parent view's.
            if (auto* view = qobject_cast<QAbstractItemView*>(e->parentWidget()->parentWidget()))
                if (auto* m = qobject_cast<ParaGridModel*>(view->model()))
                    m->writeNow = !e->isReadOnly();
            // writeNow must be set before commitData, because commitData leads to setModelData,
            // which reads it.
            emit commitData(e);
            emit closeEditor(e, QAbstractItemDelegate::NoHint);
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Arrow keys commit without setting writeNow, so a changed text is applied but only
            // marked for Write.
            emit commitData(e);
            emit closeEditor(e, key == Qt::Key_Up ? QAbstractItemDelegate::EditPreviousItem
                                                  : QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace orva
