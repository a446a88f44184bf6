// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/ParaConfgTool_F.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "tools/Alarm.h"
#include "tools/AlarmDocs.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"

namespace orva {

namespace {

// Turns a UTF-8 literal into a QString; the captions with Chinese text go through this so that
// their bytes are read as UTF-8 and not as Latin-1.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A combo box that says when its list is about to drop down.
class DropDownBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    // Called, when set, just before the list drops down, so the handler can refill the list and
    // the user sees the new items in that same popup.
    std::function<void()> onDropDown;
    void showPopup() override {
        if (onDropDown) onDropDown();
        QComboBox::showPopup();
    }
};

// Builds a named line edit with its starting text, capped at the given width (80 unless stated);
// the object name is what tests and lookups use to find the box.
QLineEdit* Edit(QWidget* parent, const char* name, const char* text, int width = 80) {
    auto* e = new QLineEdit(U(text), parent);
    e->setObjectName(name);
    e->setMaximumWidth(width);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(U(text), parent);
    b->setObjectName(name);
    return b;
}

QLabel* Label(QWidget* parent, const char* text) {
    return new QLabel(U(text), parent);
}

// Tables built here start read-only; the DB Edit grid turns editing on again after it is built.
QTableWidget* Grid(QWidget* parent, const char* name) {
    auto* g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

// Base 0 takes C-style prefixes: "0x10" gives 16, "010" gives 8 (octal), "12" gives 12.
// Surrounding spaces are trimmed first. Empty text, letters, or a value outside int give no value,
// and each caller treats that as a refusal.
std::optional<int32_t> Number(const QLineEdit* e) {
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok, 0);
    return ok ? std::optional<int32_t>(v) : std::nullopt;
}

}  // namespace

// Builds the database row first and then the tab pages in tab order; the log tab sits between the
// view page and the alarm page, and the language rows are built once at start-up.
TParaConfgTool_F::TParaConfgTool_F(QWidget* parent) : QWidget(parent) {
    setObjectName("ParaConfgTool_F");
    setWindowTitle("ParaConfgTool_F  (070907 update)");
    auto* root = new QVBoxLayout(this);

    // Must come before the DB Edit page, because that page connects to the Assign Dev check box
    // created here.
    buildDatabaseRow(root);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl1");
    root->addWidget(tabs, 1);
    tabs->addTab(buildNumberPage(), "------");
    tabs->addTab(buildDbEditPage(), "DB Edit");
    tabs->addTab(buildCopyPage(), U("參數TB快速新增與修改"));
    tabs->addTab(buildAttributePage(), U("查閱屬性708/709"));
    tabs->addTab(buildViewTablePage(), "View Table");
    // The log.
    memo2_ = new QPlainTextEdit;
    memo2_->setObjectName("Memo2");
    memo2_->setReadOnly(true);
    tabs->addTab(memo2_, "Memo2");
    tabs->addTab(buildAlarmTextPage(), U("Alarm Ini 製作"));
    // Needs the row count box and the rows' group box, which the alarm page has just created, so
    // it must follow that page. The default count "3" gives three rows with languages 0, 1 and 2.
    buildLanguageRows();
    tabs->addTab(buildListingPage(), U("Para_Cfg轉INI"));
    // Index 1 is the DB Edit tab, so the window opens on the SQL grid.
    tabs->setCurrentIndex(1);
    resize(889, 711);
}

// The two database/table pairs share one grid layout. Row 0 is the main database, a table, Assign
// Dev, and the Excel export. Row 1 is the second database, its table, and a label that shows the
// main alias's path.
void TParaConfgTool_F::buildDatabaseRow(QVBoxLayout* root) {
    auto* top = new QGridLayout;
    auto* dbm = new QComboBox(this);
    cbDBM_ = dbm;
    cbDBM_->setObjectName("cbDBM");
    cbDBM_->setEditable(true);
    cbDBM_->addItems({"ORVA_ALL", "ORVAA", "ORVAB_DATA"});
    // The text is set before the path label's handler is connected, so the label for this first
    // alias is filled by hand further down.
    cbDBM_->setEditText("ORVAA");
    auto* tbm = new DropDownBox(this);
    cbTBM_ = tbm;
    cbTBM_->setObjectName("cbTBM");
    cbTBM_->setEditable(true);
    cbTBM_->setEditText("Select Table");
    // Each drop-down opens the main alias if needed and relists its tables, so the list always
    // reflects the database named in the box.
    tbm->onDropDown = [this] { refreshMainTables(); };
    cbDB2_ = new QComboBox(this);
    cbDB2_->setObjectName("cbDB2");
    cbDB2_->setEditable(true);
    cbDB2_->addItems({"ORVAA", "ORVAB_DATA"});
    // Row 0 is "ORVAA", the same alias as the main box's starting text. second() then reuses the
    // main connection rather than opening a second one.
    cbDB2_->setCurrentIndex(0);
    auto* tb2 = new DropDownBox(this);
    cbTB2_ = tb2;
    cbTB2_->setObjectName("cbTB2");
    // Listing the second database's tables opens that connection on demand, through second().
    tb2->onDropDown = [this] { refresh2ndTables(); };
    staticText3_ = new QLabel(this);
    staticText3_->setObjectName("StaticText3");
    cbAssignDev_ = new QCheckBox("Assign Dev:", this);
    cbAssignDev_->setObjectName("cbAssignDev");
    edit13_ = Edit(this, "Edit13", "1");
    auto* excel = Button(this, "Button16", "轉成Excel檔");
    top->addWidget(Label(this, "Database"), 0, 0);
    top->addWidget(cbDBM_, 0, 1);
    top->addWidget(Label(this, "Table"), 0, 2);
    top->addWidget(cbTBM_, 0, 3);
    top->addWidget(cbAssignDev_, 0, 4);
    top->addWidget(edit13_, 0, 5);
    top->addWidget(excel, 0, 6);
    top->addWidget(Label(this, "Database 2"), 1, 0);
    top->addWidget(cbDB2_, 1, 1);
    top->addWidget(Label(this, "Table 2"), 1, 2);
    top->addWidget(cbTB2_, 1, 3);
    top->addWidget(staticText3_, 1, 4, 1, 3);
    root->addLayout(top);
    // Each edit of the alias recomputes the path label, even for an alias not yet opened or
    // unknown; the database itself is not opened here.
    connect(cbDBM_, &QComboBox::currentTextChanged, this, [this] {
        const std::filesystem::path p = CfgAliasPath(cbDBM_->currentText().trimmed().toStdString());
        staticText3_->setText(Q("[PATH=" + p.string() + "],   "));
    });
    staticText3_->setText(Q("[PATH=" + CfgAliasPath("ORVAA").string() + "],   "));
    // Choosing a table opens it in the DB Edit grid as the main table.
    connect(cbTBM_, &QComboBox::textActivated, this, [this] { openMainTable(); });
    // A second-database table is shown in the same DB Edit grid. shownDb_ is pointed at that
    // connection, so cell edits are stored there and not in the main database. The record count
    // label is left as it was.
    connect(cbTB2_, &QComboBox::textActivated, this, [this] {
        CfgToolDb* db = second();
        if (!db) return;
        SqlResult r;
        std::string error;
        if (!db->readTable(cbTB2_->currentText().toStdString(), r, error)) return message(Q(error));
        shownDb_ = db;
        shownTable_ = cbTB2_->currentText().toStdString();
        showResult(dbGrid1_, r, true);
    });
    connect(excel, &QPushButton::clicked, this, [this] { exportToExcel(); });
}

// "------": number conversion.
QWidget* TParaConfgTool_F::buildNumberPage() {
    // Number conversion: a typed value, a type choice, and an output box that collects the lines
    // of each conversion.
    auto* page = new QWidget;
    auto* l = new QGridLayout(page);
    edit11_ = Edit(page, "Edit11", "0", 120);
    numType_ = new QComboBox(page);
    numType_->setObjectName("RadioGroup3");
    numType_->addItems({"signed short", "signed int", "unsigned short", "unsigned int"});
    // No type is chosen at start; convertNumber still prints its lines but then asks for a type.
    numType_->setCurrentIndex(-1);
    auto* conv = Button(page, "Button17", "convert number");
    memo4_ = new QPlainTextEdit(page);
    memo4_->setObjectName("Memo4");
    l->addWidget(edit11_, 0, 0);
    l->addWidget(numType_, 0, 1);
    l->addWidget(conv, 0, 2);
    l->addWidget(memo4_, 1, 0, 1, 3);
    connect(conv, &QPushButton::clicked, this, &TParaConfgTool_F::convertNumber);
    return page;
}

// "DB Edit": the open table or the last statement's result, and free statements.
QWidget* TParaConfgTool_F::buildDbEditPage() {
    // The grid can show a real table (editable, hidden rowid in column 0) or the rows a statement
    // returned (not written back). Which one depends on whether shownTable_ is set.
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    lbTotal_ = new QLabel("Total Record=", page);
    lbTotal_->setObjectName("lbTotal");
    cbFixedWidth_ = new QCheckBox("Fixed Field Width", page);
    cbFixedWidth_->setObjectName("cbFixFieldWidth");
    edFixFieldWidth_ = Edit(page, "edFixFieldWIdth", "60", 50);
    cbEditing_ = new QCheckBox("Editing", page);
    cbEditing_->setObjectName("cbEditing");
    row->addWidget(lbTotal_);
    row->addStretch(1);
    row->addWidget(cbFixedWidth_);
    row->addWidget(edFixFieldWidth_);
    row->addWidget(cbEditing_);
    l->addLayout(row);
    auto* sqlRow = new QHBoxLayout;
    edSQL2_ = new QComboBox(page);
    edSQL2_->setObjectName("edSQL2");
    // The starting history, in this database's table names.
    const QStringList history = {
        QString("update Para_Cfg set attr_709='0x' where  version='100' and  para_gp='0' "
                "and para_no='0'"),
        "update Para_Cfg set Version='0' where  version='0'",
        "select * from Para_Cfg where dev1='1' and version='1024'",
        "update Para_Cfg set dev1='0' where  dev1='0'",
        "delete from Para_Cfg where  version='1016' and  dev1='2'",
    };
    edSQL2_->addItems(history);
    // The statement box starts with the first history entry.
    edSQL_ = new QLineEdit(edSQL2_->itemText(0), page);
    edSQL_->setObjectName("edSQL");
    auto* run = Button(page, "Button2", "Execute SQL");
    // Checked (at start, so that a query shows its rows): the statement's result is the
    // grid; cleared: the statement only runs and the grid shows the main table again.
    cbGridResult_ = new QCheckBox("Grid指定版本", page);
    cbGridResult_->setObjectName("cbGridResult");
    // Starts checked, so that a query shows its rows.
    cbGridResult_->setChecked(true);
    sqlRow->addWidget(edSQL_, 1);
    sqlRow->addWidget(cbGridResult_);
    sqlRow->addWidget(run);
    l->addLayout(sqlRow);
    l->addWidget(edSQL2_);
    dbGrid1_ = Grid(page, "DBGrid1");
    // The main grid is the one editable grid; its cells are written back through the cellChanged
    // handler below.
    dbGrid1_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    l->addWidget(dbGrid1_, 1);
    connect(run, &QPushButton::clicked, this, &TParaConfgTool_F::executeSql);
    // Enter adds the statement to the history only if no entry matches it exactly, so repeats are
    // not listed twice. Then it runs the statement.
    connect(edSQL_, &QLineEdit::returnPressed, this, [this] {
        if (edSQL2_->findText(edSQL_->text(), Qt::MatchExactly) < 0)
            edSQL2_->addItem(edSQL_->text());
        executeSql();
    });
    // Picking a history entry only copies it into the statement box; it does not run it.
    connect(edSQL2_, &QComboBox::textActivated, edSQL_, &QLineEdit::setText);
    connect(cbEditing_, &QCheckBox::toggled, this, [this](bool on) {
        // The Editing box maps to the grid's edit triggers: checked gives NoEditTriggers, cleared
        // gives double-click and key triggers.
        dbGrid1_->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked |
                                           QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
    });
    // Clicking Assign Dev re-emits the Editing box's toggled signal with its current state, which
    // applies the same edit triggers again.
    connect(cbAssignDev_, &QCheckBox::clicked, this,
            [this] { emit cbEditing_->toggled(cbEditing_->isChecked()); });
    // The width applies only when the box becomes checked and the width is a positive number;
    // later results and unchecking keep whatever widths the columns then have.
    connect(cbFixedWidth_, &QCheckBox::toggled, this, [this](bool on) {
        bool ok = false;
        const int w = edFixFieldWidth_->text().trimmed().toInt(&ok);
        if (!on || !ok || w <= 0) return;
        for (int c = 0; c < dbGrid1_->columnCount(); ++c) dbGrid1_->setColumnWidth(c, w);
    });
    // An edited cell is stored at once; a refusal shows the engine's text and the stored
    // value comes back.
    connect(dbGrid1_, &QTableWidget::cellChanged, this, [this](int r, int c) {
        // Skipped while showResult fills the grid, for statement results (shownTable_ empty), and
        // for column 0, which holds the rowid used to find the record.
        if (filling_ || shownTable_.empty() || !shownDb_ || c == 0) return;
        // Column 0 is the hidden rowid written by showResult with withRowid set; text that is not
        // a number gives rowid 0.
        const int64_t rowid = dbGrid1_->item(r, 0)->text().toLongLong();
        const std::string column = dbGrid1_->horizontalHeaderItem(c)->text().toStdString();
        std::string error;
        if (shownDb_->updateCell(shownTable_, rowid, column,
                                 dbGrid1_->item(r, c)->text().toStdString(), error))
            return;
        message(Q(error));
        SqlResult back;
        // On refusal the whole table is read again and redrawn, so the grid shows the stored value
        // and not the rejected edit.
        if (shownDb_->readTable(shownTable_, back, error)) showResult(dbGrid1_, back, true);
    });
    return page;
}

// Copies and the write-all exclusion.
QWidget* TParaConfgTool_F::buildCopyPage() {
    // The edits start at versions 1009 → 1022 and Dev 1/0 → 1/0. The first two copies stay in the
    // main database's chosen table; the third writes into the second database's chosen table.
    auto* page = new QWidget;
    auto* l = new QGridLayout(page);
    edit4_ = Edit(page, "Edit4", "1009");
    edit5_ = Edit(page, "Edit5", "1022");
    edit14_ = Edit(page, "Edit14", "1");
    edit15_ = Edit(page, "Edit15", "0");
    edit16_ = Edit(page, "Edit16", "1");
    edit17_ = Edit(page, "Edit17", "0");
    edit8_ = Edit(page, "Edit8", "1009");
    edit9_ = Edit(page, "Edit9", "1022");
    auto* noDev = Button(page, "Button3", "Copy (NO dev1 and dev2)");
    auto* withDev = Button(page, "Button14", "Copy (with Dev1 and Dev2)");
    auto* to2nd = Button(page, "Button8", "Copy");
    l->addWidget(Label(page, "from version"), 0, 0);
    l->addWidget(edit4_, 0, 1);
    l->addWidget(Label(page, "new version"), 0, 2);
    l->addWidget(edit5_, 0, 3);
    l->addWidget(noDev, 0, 4);
    l->addWidget(Label(page, "from Dev1 / Dev2"), 1, 0);
    l->addWidget(edit14_, 1, 1);
    l->addWidget(edit15_, 1, 2);
    l->addWidget(Label(page, "new Dev1 / Dev2"), 2, 0);
    l->addWidget(edit16_, 2, 1);
    l->addWidget(edit17_, 2, 2);
    l->addWidget(withDev, 2, 4);
    l->addWidget(Label(page, "to the 2nd table: from version / new version"), 3, 0);
    l->addWidget(edit8_, 3, 1);
    l->addWidget(edit9_, 3, 2);
    l->addWidget(to2nd, 3, 4);
    auto* hidden = new QGroupBox(U("將ORVA-A V1002~1024 所有隱藏參數設為write_enable=false"), page);
    hidden->setObjectName("GroupBox3");
    auto* hl = new QHBoxLayout(hidden);
    auto* start = Button(hidden, "Button15", "start");
    hl->addWidget(start);
    hl->addStretch(1);
    // The exclusion button works on the main connection only, through startWriteAllExclusion.
    l->addWidget(hidden, 4, 0, 1, 5);
    l->setRowStretch(5, 1);
    connect(noDev, &QPushButton::clicked, this, &TParaConfgTool_F::copyNoDev);
    connect(withDev, &QPushButton::clicked, this, &TParaConfgTool_F::copyWithDev);
    connect(to2nd, &QPushButton::clicked, this, &TParaConfgTool_F::copyTo2nd);
    connect(start, &QPushButton::clicked, this, &TParaConfgTool_F::startWriteAllExclusion);
    return page;
}

// Attribute search and statistics.
QWidget* TParaConfgTool_F::buildAttributePage() {
    auto* page = new QWidget;
    auto* l = new QGridLayout(page);
    radioGroup1_ = new QListWidget(page);
    radioGroup1_->setObjectName("RadioGroup1");
    // List rows are added in AttrItems() order, so findAttribute can index AttrItems() with the
    // selected row.
    for (const AttrItem& it : AttrItems()) radioGroup1_->addItem(U(it.text));
    radioGroup1_->setMaximumWidth(300);
    edit6_ = Edit(page, "Edit6", "1022");
    cbInverse_ = new QCheckBox("inverse", page);
    cbInverse_->setObjectName("cbInverse");
    auto* find = Button(page, "Button9", "Find");
    auto* stats = Button(page, "Button13", "顯示統計");
    edSG2Width_ = Edit(page, "edSG2Width", "", 50);
    label15_ = new QLabel(page);
    label15_->setObjectName("Label15");
    label16_ = new QLabel(page);
    label16_->setObjectName("Label16");
    sg2_ = Grid(page, "sg2");
    auto* side = new QVBoxLayout;
    side->addWidget(radioGroup1_, 1);
    auto* vr = new QHBoxLayout;
    vr->addWidget(Label(page, "version"));
    vr->addWidget(edit6_);
    vr->addWidget(cbInverse_);
    side->addLayout(vr);
    auto* br = new QHBoxLayout;
    br->addWidget(find);
    br->addWidget(stats);
    br->addWidget(edSG2Width_);
    side->addLayout(br);
    side->addWidget(label15_);
    side->addWidget(label16_);
    l->addLayout(side, 0, 0);
    l->addWidget(sg2_, 0, 1);
    l->setColumnStretch(1, 1);
    connect(find, &QPushButton::clicked, this, &TParaConfgTool_F::findAttribute);
    connect(stats, &QPushButton::clicked, this, &TParaConfgTool_F::showStatistics);
    // A column width applies to all current sg2 columns on each keystroke that leaves a positive
    // number; later results keep those widths only while the column count stays the same.
    connect(edSG2Width_, &QLineEdit::textChanged, this, [this](const QString& t) {
        bool ok = false;
        const int w = t.trimmed().toInt(&ok);
        if (!ok || w <= 0) return;
        for (int c = 0; c < sg2_->columnCount(); ++c) sg2_->setColumnWidth(c, w);
    });
    connect(sg2_, &QTableWidget::cellClicked, this, [this](int r, int c) {
        const QTableWidgetItem* it = sg2_->item(r, c);
        if (!it) return;
        bool ok = false;
        const qlonglong v = it->text().toLongLong(&ok);
        // A numeric cell's tooltip shows the value in hex, e.g. "255" gives "0xFF". A negative
        // value is shown as its 64-bit two's complement, so "-1" gives "0xFFFFFFFFFFFFFFFF". Any
        // other text is shown as it is.
        sg2_->setToolTip(ok ? QString::asprintf("0x%llX", static_cast<unsigned long long>(v))
                            : it->text());
    });
    return page;
}

// Two table views (Part I, Part II) and their comparison.
QWidget* TParaConfgTool_F::buildViewTablePage() {
    // Builds two parallel parts (database box, table box, grid) through one lambda, plus the
    // show/compare check boxes and a hidden compare panel.
    auto* page = new QWidget;
    auto* l = new QGridLayout(page);
    // Fills the three out-references and returns the group box. The grid is created on the page
    // and not in the group, so the caller can place it in its own row.
    auto part = [&](const char* title, const char* dbName, const char* tbName, const char* gridName,
                    QComboBox*& dbBox, QComboBox*& tbBox, QTableWidget*& grid) {
        auto* group = new QGroupBox(U(title), page);
        auto* gl = new QHBoxLayout(group);
        dbBox = new QComboBox(group);
        dbBox->setObjectName(dbName);
        dbBox->addItems({"Main database", "2nd database"});
        auto* tables = new DropDownBox(group);
        tbBox = tables;
        tbBox->setObjectName(tbName);
        tbBox->setEditable(true);
        gl->addWidget(dbBox);
        gl->addWidget(tbBox, 1);
        grid = Grid(page, gridName);
        // Local copies are captured by value, so each part's handlers keep working on that part's
        // own widgets after the references have been filled.
        QComboBox* db = dbBox;
        QTableWidget* view = grid;
        // The table list comes from whichever database the part's box selects, reopened on demand
        // through dbFor.
        tables->onDropDown = [this, db, tables] {
            if (CfgToolDb* c = dbFor(db)) fillTables(*c, tables);
        };
        connect(tables, &QComboBox::textActivated, this,
                [this, db, tables, view] { openViewTable(db, tables, view); });
        return group;
    };
    QTableWidget *part1 = nullptr, *part2 = nullptr;
    l->addWidget(part("Part I", "cbDB3", "cbTB3", "DBGrid2", cbDB3_, cbTB3_, part1), 0, 0);
    part2Group_ = part("Part II", "cbDB4", "cbTB4", "DBGrid3", cbDB4_, cbTB4_, part2);
    l->addWidget(part2Group_, 0, 1);
    l->addWidget(part1, 1, 0);
    l->addWidget(part2, 1, 1);
    // Only the text is set; the Para_Cfg table is not loaded until a table is activated.
    cbTB3_->setEditText("Para_Cfg");
    // Index 1 is "2nd database", so Part II reads the second connection by default.
    cbDB4_->setCurrentIndex(1);
    part2Group_->setEnabled(false);
    part2->hide();

    auto* checks = new QHBoxLayout;
    cbShowPart2_ = new QCheckBox("Show Part II", page);
    cbShowPart2_->setObjectName("cbShowPart2");
    cbEnableCompare_ = new QCheckBox("Enable Compare", page);
    cbEnableCompare_->setObjectName("cbEnableCompare");
    // Comparing needs Part II, so this stays disabled until Show Part II is checked.
    cbEnableCompare_->setEnabled(false);
    checks->addWidget(cbShowPart2_);
    checks->addWidget(cbEnableCompare_);
    checks->addStretch(1);
    l->addLayout(checks, 2, 0, 1, 2);

    comparePanel_ = new QWidget(page);
    comparePanel_->setObjectName("ComparePanel");
    auto* cl = new QGridLayout(comparePanel_);
    cl->setContentsMargins(0, 0, 0, 0);
    edit2_ = Edit(comparePanel_, "Edit2", "1009");
    edit3_ = Edit(comparePanel_, "Edit3", "MAX_V", 120);
    auto* start = Button(comparePanel_, "Button5", "Start");
    memo1_ = new QPlainTextEdit(comparePanel_);
    memo1_->setObjectName("Memo1");
    memo1_->setMaximumHeight(60);
    sgc_ = Grid(comparePanel_, "sgc");
    cl->addWidget(Label(comparePanel_, "Version"), 0, 0);
    cl->addWidget(edit2_, 0, 1);
    cl->addWidget(Label(comparePanel_, "Field"), 0, 2);
    cl->addWidget(edit3_, 0, 3);
    cl->addWidget(start, 0, 4);
    cl->setColumnStretch(5, 1);
    cl->addWidget(memo1_, 1, 0, 1, 6);
    cl->addWidget(sgc_, 2, 0, 1, 6);
    cl->setRowStretch(2, 1);
    comparePanel_->hide();
    l->addWidget(comparePanel_, 3, 0, 1, 2);
    l->setRowStretch(1, 1);
    l->setRowStretch(3, 1);
    // Showing Part II also enables its group and the compare box. Hiding it turns both off but
    // leaves the compare panel's visibility as the compare box set it.
    connect(cbShowPart2_, &QCheckBox::toggled, this, [this, part2](bool on) {
        part2->setVisible(on);
        part2Group_->setEnabled(on);
        cbEnableCompare_->setEnabled(on);
    });
    connect(cbEnableCompare_, &QCheckBox::toggled, comparePanel_, &QWidget::setVisible);
    connect(start, &QPushButton::clicked, this, &TParaConfgTool_F::compareTables);
    return page;
}

// Alarm texts from documents.
QWidget* TParaConfgTool_F::buildAlarmTextPage() {
    // Alarm texts are loaded from .docx documents into the user's AlarmInf.ini, either several
    // languages at once (one row per document) or a single chosen document.
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    radioGroup2_ = new QListWidget(page);
    radioGroup2_->setObjectName("RadioGroup2");
    // The row order must follow AlarmDocLayout, because the selected row is cast straight to that
    // enum when loading.
    radioGroup2_->addItems({U("Format1: 所有名稱和內容位於最上面表格"),
                            U("Format2:所有名稱和表格位於各Alarm的表格中")});
    radioGroup2_->setCurrentRow(0);
    radioGroup2_->setMaximumHeight(50);
    l->addWidget(radioGroup2_);
    auto* multi = new QGroupBox(U("一次載入多國語言"), page);
    multi->setObjectName("GroupBox1");
    auto* ml = new QVBoxLayout(multi);
    auto* mr = new QHBoxLayout;
    auto* build = Button(multi, "Button11", "產生多語數:");
    edit12_ = Edit(multi, "Edit12", "3", 40);
    auto* load = Button(multi, "Button12", "開始載入");
    mr->addWidget(build);
    mr->addWidget(edit12_);
    mr->addWidget(load);
    mr->addStretch(1);
    ml->addLayout(mr);
    groupBox2_ = new QGroupBox(multi);
    groupBox2_->setObjectName("GroupBox2");
    // Holds the per-language rows that buildLanguageRows replaces.
    groupBox2_->setLayout(new QVBoxLayout);
    ml->addWidget(groupBox2_);
    l->addWidget(multi);
    auto* single = new QGroupBox(U("一次載入單一語言"), page);
    single->setObjectName("GroupBox4");
    auto* sl = new QHBoxLayout(single);
    edAlarmFile_ = Edit(single, "edAlarmFile", "", 400);
    // A double-click on the path box opens the document chooser, through eventFilter.
    edAlarmFile_->installEventFilter(this);
    edAlarmLag_ = Edit(single, "edAlarmLag", "0", 40);
    auto* pick = Button(single, "Button10", "指定檔案載入");
    sl->addWidget(edAlarmFile_, 1);
    sl->addWidget(Label(single, "Language"));
    sl->addWidget(edAlarmLag_);
    sl->addWidget(pick);
    l->addWidget(single);
    l->addStretch(1);
    connect(build, &QPushButton::clicked, this, &TParaConfgTool_F::buildLanguageRows);
    connect(load, &QPushButton::clicked, this, &TParaConfgTool_F::loadAlarmLanguages);
    // Choosing a file through the button loads it at once. A double-click on the box only fills in
    // the path.
    connect(pick, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, {}, {}, "Word documents (*.docx)");
        if (f.isEmpty()) return;
        edAlarmFile_->setText(f);
        loadAlarmSingle();
    });
    return page;
}

// Configuration listing.
QWidget* TParaConfgTool_F::buildListingPage() {
    // Listing of the main configuration: the version list is filled on drop-down, and the listing
    // lines collect in the memo.
    auto* page = new QWidget;
    auto* l = new QGridLayout(page);
    auto* versions = new DropDownBox(page);
    comboBox1_ = versions;
    comboBox1_->setObjectName("ComboBox1");
    // Each drop-down reads the distinct versions of Para_Cfg from the main database, opening it
    // first if it is closed; a failed query leaves the old list.
    versions->onDropDown = [this] {
        SqlResult r;
        std::string error;
        if (!main_.isOpen()) refreshMainTables();
        if (!main_.isOpen() ||
            !main_.execute("SELECT DISTINCT VERSION FROM Para_Cfg ORDER BY VERSION", r, error))
            return message(Q(error));
        comboBox1_->clear();
        for (const auto& row : r.rows) comboBox1_->addItem(Q(row[0]));
    };
    cbOneVersion_ = new QCheckBox(U("指定版本"), page);
    cbOneVersion_->setObjectName("cbOneVersion");
    // Checked at start, so a listing needs a version picked from the list unless this box is
    // cleared.
    cbOneVersion_->setChecked(true);
    auto* list = Button(page, "Button18", "轉成INI DB(未完成)");
    memo3_ = new QPlainTextEdit(page);
    memo3_->setObjectName("Memo3");
    l->addWidget(comboBox1_, 0, 0);
    l->addWidget(cbOneVersion_, 0, 1);
    l->addWidget(list, 0, 2);
    l->addWidget(memo3_, 1, 0, 1, 3);
    connect(list, &QPushButton::clicked, this, &TParaConfgTool_F::listConfiguration);
    return page;
}
// Clears the open flag that the main window keeps for this tool, both on destruction and on close,
// since a close may not destroy the widget.
TParaConfgTool_F::~TParaConfgTool_F() {
    WindowOpen.confTool = false;
}

void TParaConfgTool_F::closeEvent(QCloseEvent* e) {
    WindowOpen.confTool = false;
    e->accept();
}

void TParaConfgTool_F::message(const QString& text) {
    ShowMainMessage(this, text);
}

void TParaConfgTool_F::log(const std::string& line) {
    memo2_->appendPlainText(Q(line));
}

// The user's typed text in the box survives the refill: it is saved, the list is replaced, and the
// text is put back. On failure the list is left untouched.
void TParaConfgTool_F::fillTables(CfgToolDb& db, QComboBox* box) {
    std::vector<std::string> names;
    std::string error;
    if (!db.tables(names, error)) return message(Q(error));
    const QString keep = box->currentText();
    box->clear();
    for (const std::string& n : names) box->addItem(Q(n));
    box->setEditText(keep);
}

// A typed alias not yet in the list is added, matched without regard to case. The main connection
// refuses the alias the second connection is open under. It reopens only when the alias changed or
// the connection is closed, then relists the tables.
void TParaConfgTool_F::refreshMainTables() {
    const QString name = cbDBM_->currentText().trimmed();
    if (cbDBM_->findText(name, Qt::MatchFixedString) < 0) cbDBM_->addItem(name);
    if (second_.isOpen() && second_.alias() == name.toStdString())
        return message("Database1 Name is the same as DataBase2");
    std::string error;
    if (main_.alias() != name.toStdString() || !main_.isOpen()) {
        if (!main_.openAlias(name.toStdString(), error)) return message(Q(error));
    }
    fillTables(main_, cbTBM_);
}

// Returns the connection for the second alias, or null after showing the open error. A failed open
// leaves no usable second connection.
CfgToolDb* TParaConfgTool_F::second() {
    const std::string name = cbDB2_->currentText().trimmed().toStdString();
    // The main connection serves when it is open under the same alias.
    if (main_.isOpen() && main_.alias() == name) return &main_;
    if (second_.isOpen() && second_.alias() == name) return &second_;
    std::string error;
    if (!second_.openAlias(name, error)) {
        message(Q(error));
        return nullptr;
    }
    return &second_;
}

// Index 1 ("2nd database") uses the second alias; otherwise the main connection, opened from the
// main box if needed, or null if that fails.
CfgToolDb* TParaConfgTool_F::dbFor(QComboBox* dbBox) {
    if (dbBox->currentIndex() == 1) return second();
    if (!main_.isOpen()) refreshMainTables();
    return main_.isOpen() ? &main_ : nullptr;
}

// Like refreshMainTables but for the second alias; the typed name joins the list even when opening
// it then fails.
void TParaConfgTool_F::refresh2ndTables() {
    const QString name = cbDB2_->currentText().trimmed();
    if (cbDB2_->findText(name, Qt::MatchFixedString) < 0) cbDB2_->addItem(name);
    if (CfgToolDb* db = second()) fillTables(*db, cbTB2_);
}

// Handles every watched line edit: edAlarmFile_ and each language row's file box. A double-click
// is consumed even when the dialog is cancelled, and the box keeps its text then.
bool TParaConfgTool_F::eventFilter(QObject* watched, QEvent* e) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && e->type() == QEvent::MouseButtonDblClick) {
        const QString f = QFileDialog::getOpenFileName(this, {}, {}, "Word documents (*.docx)");
        if (!f.isEmpty()) box->setText(f);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// With withRowid, column 0 is the rowid: read-only and hidden. Without it, column 0 is shown as
// ordinary data.
void TParaConfgTool_F::showResult(QTableWidget* grid, const SqlResult& r, bool withRowid) {
    // filling_ stays set while items are placed, so the cellChanged handler does not store each
    // new item as an edit.
    filling_ = true;
    // clear() drops items and header labels; the counts set next give the new shape. An empty
    // result leaves a grid with no rows and no columns.
    grid->clear();
    grid->setColumnCount(static_cast<int>(r.columns.size()));
    grid->setRowCount(static_cast<int>(r.rows.size()));
    QStringList heads;
    for (const std::string& c : r.columns) heads << Q(c);
    grid->setHorizontalHeaderLabels(heads);
    for (size_t i = 0; i < r.rows.size(); ++i)
        for (size_t c = 0; c < r.rows[i].size(); ++c) {
            auto* it = new QTableWidgetItem(Q(r.rows[i][c]));
            if (withRowid && c == 0) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            grid->setItem(static_cast<int>(i), static_cast<int>(c), it);
        }
    grid->setColumnHidden(0, withRowid);
    filling_ = false;
}

// Shows the main table named in the table box, opening the main alias first if needed. Once
// loaded, it becomes the grid's edit target with its record count.
void TParaConfgTool_F::openMainTable() {
    if (!main_.isOpen()) refreshMainTables();
    if (!main_.isOpen()) return;
    SqlResult r;
    std::string error;
    const std::string table = cbTBM_->currentText().toStdString();
    if (!main_.readTable(table, r, error)) return message(Q(error));
    shownDb_ = &main_;
    shownTable_ = table;
    lbTotal_->setText(QString("Total Record=%1").arg(r.rows.size()));
    showResult(dbGrid1_, r, true);
}

// Runs the statement on the main connection. A failure is reported with the engine's text and the
// grid is left as it was.
void TParaConfgTool_F::executeSql() {
    if (!main_.isOpen()) refreshMainTables();
    if (!main_.isOpen()) return;
    SqlResult r;
    std::string error;
    if (!main_.execute(edSQL_->text().toStdString(), r, error))
        return message(Q(error + "\n\n(nothing was changed)"));
    // Rows are shown only when the statement returned columns and the result box is checked.
    // shownTable_ is cleared, so cell edits in this grid are ignored.
    if (!r.columns.empty() && cbGridResult_->isChecked()) {
        // A result is shown in the grid (read-only: it is not a table).
        shownTable_.clear();
        lbTotal_->setText(QString("Total Record=%1").arg(r.rows.size()) +
                          (r.truncated ? " (only these are shown)" : ""));
        showResult(dbGrid1_, r, false);
        return;
    }
    // Statements without rows, or with the box cleared, log their change count. The main table is
    // then redrawn if one was shown or the typed table name is in the list (exact, case-sensitive
    // match).
    log(edSQL_->text().toStdString() + "  => " + std::to_string(r.changes) + " rows changed");
    if (!shownTable_.empty() || cbTBM_->findText(cbTBM_->currentText()) >= 0) openMainTable();
}

// The source is always the main connection's table from the table box. The copy's log lines are
// written even when it fails, followed by the error.
bool TParaConfgTool_F::runCopy(CfgToolDb& target, const std::string& targetTable,
                               const CfgCopySpec& spec) {
    CfgCopyOutcome out;
    std::string error;
    const bool ok = CopyConfiguration(main_, cbTBM_->currentText().toStdString(), target,
                                      targetTable, spec, out, error);
    for (const std::string& l : out.log) log(l);
    if (!ok) {
        log(error);
        message(Q(error));
    }
    return ok;
}

// A copy inside the main table that leaves the device fields unset in the spec; versions use
// Number's prefixes, so "0x3F1" is read as 1009.
void TParaConfgTool_F::copyNoDev() {
    if (!main_.isOpen()) refreshMainTables();
    const auto from = Number(edit4_), to = Number(edit5_);
    if (!from || !to) return message("The versions must be numbers.");
    if (main_.isOpen())
        runCopy(main_, cbTBM_->currentText().toStdString(),
                CfgCopySpec{*from, *to, {}, {}, {}, {}});
}

// All six boxes must be numbers. The from-devices select the rows and the new-devices go into the
// copies, as CfgCopySpec receives them.
void TParaConfgTool_F::copyWithDev() {
    if (!main_.isOpen()) refreshMainTables();
    const auto from = Number(edit4_), to = Number(edit5_);
    const auto d1 = Number(edit14_), d2 = Number(edit15_), n1 = Number(edit16_),
               n2 = Number(edit17_);
    if (!from || !to || !d1 || !d2 || !n1 || !n2)
        return message("The versions, Dev1 and Dev2 must be numbers.");
    if (main_.isOpen())
        runCopy(main_, cbTBM_->currentText().toStdString(),
                CfgCopySpec{*from, *to, d1, d2, n1, n2});
}

// The target is the second alias's chosen table; if that alias equals the main one, second()
// returns the main connection and the copy lands in the main database.
void TParaConfgTool_F::copyTo2nd() {
    if (!main_.isOpen()) refreshMainTables();
    const auto from = Number(edit8_), to = Number(edit9_);
    if (!from || !to) return message("The versions must be numbers.");
    CfgToolDb* target = main_.isOpen() ? second() : nullptr;
    if (target)
        runCopy(*target, cbTB2_->currentText().toStdString(),
                CfgCopySpec{*from, *to, {}, {}, {}, {}});
}

// Works on the main connection only. The count logged is whatever ExcludeHiddenFromWriteAll
// reports as changed.
void TParaConfgTool_F::startWriteAllExclusion() {
    if (!main_.isOpen()) refreshMainTables();
    if (!main_.isOpen()) return;
    int changed = 0;
    std::string error;
    if (!ExcludeHiddenFromWriteAll(main_, 1, 0, changed, error)) return message(Q(error));
    log(std::to_string(changed) + " rows of groups 5 and 6 set");
    message("set Hidden Para P708 write_all_enable=false (bit val=1) ok!");
}

void TParaConfgTool_F::findAttribute() {
    // currentRow is -1 when nothing is selected, which would index AttrItems() out of range, so it
    // is refused here.
    const int item = radioGroup1_->currentRow();
    if (item < 0) return message("Unknown item! ");
    if (!main_.isOpen()) refreshMainTables();
    const auto version = Number(edit6_);
    if (!main_.isOpen() || !version) return;
    SqlResult hits;
    int total = 0;
    std::string error;
    // Searches the main table for the version with the chosen attribute, inverted when "inverse"
    // is checked. The hits fill sg2, and total feeds the first label.
    if (!FindByAttribute(main_, cbTBM_->currentText().toStdString(), *version,
                         AttrItems()[static_cast<size_t>(item)], cbInverse_->isChecked(), hits,
                         total, error))
        return message(Q(error));
    showResult(sg2_, hits, false);
    label15_->setText(QString("Total para no=%1").arg(total));
    label16_->setText(QString("Find Result no=%1").arg(hits.rows.size()));
}

// Counts come from the second alias's table. Each row is the version followed by its counts, set
// under headings "0" to "8".
void TParaConfgTool_F::showStatistics() {
    CfgToolDb* db = second();
    if (!db) return;
    std::vector<VersionGroupCounts> stats;
    std::string error;
    if (!GroupStatistics(*db, cbTB2_->currentText().toStdString(), stats, error))
        return message(Q(error));
    SqlResult r;
    r.columns = {"version", "0", "1", "2", "3", "4", "5", "6", "7", "8"};
    for (const VersionGroupCounts& v : stats) {
        std::vector<std::string> row{std::to_string(v.version)};
        for (int n : v.counts) row.push_back(std::to_string(n));
        r.rows.push_back(std::move(row));
    }
    showResult(sg2_, r, false);
}

// Fills one view grid from the database its box selects, with the rowid hidden.
void TParaConfgTool_F::openViewTable(QComboBox* dbBox, QComboBox* tbBox, QTableWidget* grid) {
    // The view's table is closed first: a table that cannot be opened leaves the view empty.
    showResult(grid, SqlResult{}, false);
    CfgToolDb* db = dbFor(dbBox);
    if (!db) return;
    SqlResult r;
    std::string error;
    if (!db->readTable(tbBox->currentText().trimmed().toStdString(), r, error))
        return message(Q(error));
    showResult(grid, r, true);
}

void TParaConfgTool_F::compareTables() {
    // A non-empty text from ComparisonBlocker stops the comparison and is shown as the reason.
    const std::string blocker =
        ComparisonBlocker(cbShowPart2_->isChecked(), cbTB3_->currentText().toStdString(),
                          cbTB4_->currentText().toStdString());
    if (!blocker.empty()) return message(Q(blocker));
    CfgToolDb* a = dbFor(cbDB3_);
    CfgToolDb* b = dbFor(cbDB4_);
    const auto version = Number(edit2_);
    // A missing connection has already shown its error; a version that is not a number stops
    // silently.
    if (!a || !b || !version) return;
    CfgCompareOutcome out;
    std::string error;
    if (!CompareTables(*a, cbTB3_->currentText().toStdString(), *b,
                       cbTB4_->currentText().toStdString(), *version,
                       edit3_->text().trimmed().toStdString(), out, error))
        return message(Q(error));
    // The summary is appended, so earlier comparisons stay in the memo above it.
    memo1_->appendPlainText(QString("Part I: %1 records, Part II: %2 records, %3 differ")
                                .arg(out.countA)
                                .arg(out.countB)
                                .arg(out.differing.rows.size()));
    showResult(sgc_, out.differing, false);
}

// An empty chosen path opens a save dialog; a non-empty one skips it, so tests can pass a path.
// Assign Dev, when checked, limits the export to that Dev1 number.
void TParaConfgTool_F::exportToExcel(const QString& chosen) {
    if (!main_.isOpen()) refreshMainTables();
    if (!main_.isOpen()) return;
    std::optional<int32_t> dev1;
    if (cbAssignDev_->isChecked()) {
        dev1 = Number(edit13_);
        if (!dev1) return message("Assign Dev: needs a number");
    }
    const QString file =
        chosen.isEmpty() ? QFileDialog::getSaveFileName(this, {}, {}, "Excel (*.xlsx)") : chosen;
    if (file.isEmpty()) return;
    std::vector<std::string> lines;
    std::string error;
    const bool ok = ExportVersionsToXlsx(main_, dev1, file.toStdString(), lines, error);
    // The exporter's lines go to the debug log, not to the tool's own log tab.
    for (const std::string& l : lines) DebugLog(l);
    if (!ok) {
        // ErrMsg receives the failure text as well as the message box, for code that reads it
        // later.
        ErrMsg = "Save Parameter as Excel File Failed!\n\n" + error;
        return message(Q("Save as Execel File Error!\n\n" + error));
    }
    message("Save as excel ok!");
}

void TParaConfgTool_F::buildLanguageRows() {
    bool ok = false;
    const int n = edit12_->text().trimmed().toInt(&ok);
    // Counts outside 1..20 or non-numeric leave the existing rows as they are.
    if (!ok || n < 1 || n > 20) return;
    // The rows of an earlier build are replaced.
    for (auto& [file, lang] : langRows_) {
        // Each file box's parent is its row widget, so deleting the parent removes both boxes of
        // the row.
        delete file->parentWidget();
    }
    langRows_.clear();
    for (int i = 0; i < n; ++i) {
        auto* row = new QWidget(groupBox2_);
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        auto* file = new QLineEdit(row);
        file->setMinimumWidth(220);
        file->setPlaceholderText("document (.docx): double-click to choose");
        // Each row's language starts as its index: 0, 1, 2 for three rows, and can be edited.
        auto* lang = new QLineEdit(QString::number(i), row);
        lang->setMaximumWidth(50);
        l->addWidget(file, 1);
        l->addWidget(lang);
        groupBox2_->layout()->addWidget(row);
        // A double-click chooses the document.
        file->installEventFilter(this);
        langRows_.emplace_back(file, lang);
    }
}

// Rows with an empty file box are skipped; at least one document is needed.
void TParaConfgTool_F::loadAlarmLanguages() {
    if (langRows_.empty()) return;
    if (radioGroup2_->currentRow() < 0)
        return message("Must Select One Code/Name/Content Position");
    std::vector<AlarmDocFile> files;
    for (auto& [file, lang] : langRows_)
        if (!file->text().trimmed().isEmpty())
            files.push_back(
                {file->text().trimmed().toStdString(), lang->text().trimmed().toStdString()});
    if (files.empty()) return message("Choose the documents first (double-click a file box).");
    std::vector<std::string> lines;
    std::string error;
    const std::filesystem::path ini = Paths().writable("AlarmInf.ini");
    // The user copy starts from the texts in force.
    if (!std::filesystem::exists(ini) && std::filesystem::exists(AlarmInfPath()))
        std::filesystem::copy_file(AlarmInfPath(), ini);
    const bool ok = LoadAlarmDocuments(
        files, static_cast<AlarmDocLayout>(radioGroup2_->currentRow()), ini, lines, error);
    for (const std::string& l : lines) log(l);
    message(ok ? QString("Import Ok!") : Q(error));
}

// Loads the one document in the path box with the language typed beside it, into the same user
// copy of AlarmInf.ini as the multi-language load.
void TParaConfgTool_F::loadAlarmSingle() {
    if (radioGroup2_->currentRow() < 0)
        return message(
            "Read Parameter Value From Word File Failed!\nMust Select One "
            "Code/Name/Content Position");
    std::vector<std::string> lines;
    std::string error;
    const std::filesystem::path ini = Paths().writable("AlarmInf.ini");
    if (!std::filesystem::exists(ini) && std::filesystem::exists(AlarmInfPath()))
        std::filesystem::copy_file(AlarmInfPath(), ini);
    const bool ok = LoadAlarmDocuments(
        {
            {edAlarmFile_->text().trimmed().toStdString(),
             edAlarmLag_->text().trimmed().toStdString()}
    },
        static_cast<AlarmDocLayout>(radioGroup2_->currentRow()), ini, lines, error, true);
    for (const std::string& l : lines) log(l);
    message(ok ? QString("Import Ok!") : Q(error));
}

// With "指定版本" checked the list text must be an integer version; cleared, no version is passed to
// ConfigListing.
void TParaConfgTool_F::listConfiguration() {
    std::optional<int32_t> version;
    if (cbOneVersion_->isChecked()) {
        bool ok = false;
        version = comboBox1_->currentText().trimmed().toInt(&ok);
        if (!ok) return message("Must select one version");
    }
    if (!main_.isOpen()) refreshMainTables();
    if (!main_.isOpen()) return;
    std::vector<std::string> lines;
    std::string error;
    const bool ok = ConfigListing(main_, version, lines, error);
    // Lines are appended even when the listing fails, so partial output stays visible above the
    // error.
    for (const std::string& l : lines) memo3_->appendPlainText(Q(l));
    if (!ok) message(Q(error));
}

void TParaConfgTool_F::convertNumber() {
    bool ok = false;
    // Base 0 as in Number, so "0x1F" gives 31, "017" gives 15 and "-5" gives -5. The 64-bit range
    // accepts values wider than int.
    const qlonglong v = edit11_->text().trimmed().toLongLong(&ok, 0);
    if (!ok) return message("convert number: type an integer");
    for (const std::string& l : NumberConversionLines(v)) memo4_->appendPlainText(Q(l));
    // The type check comes after the lines are printed, so an unchosen type only adds a reminder.
    if (numType_->currentIndex() < 0) message(" Select one Type!");
}

}  // namespace orva
