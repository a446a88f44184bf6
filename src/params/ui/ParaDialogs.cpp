// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ui/ParaDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DriveIdentity.h"
#include "base/Texts.h"
#include "params/KeypadNames.h"
#include "params/ParaListLogic.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"
#include "ui/DialogHooks.h"
#include "ui/QtText.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {
// Looks up the text `id` of `section` and falls back to `def` when there is none, returned as a
// QString.
QString M(const char* section, int id, const char* def) {
    return Q(MsgText(section, id, def));
}

// The button belongs to `parent`, and every control in these dialogs gets a fixed object name this
// way.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

// Ok and Cancel close the dialog with accept() and reject(). An empty `okText` keeps the standard
// caption, while the write dialog passes "Write".
QDialogButtonBox* Buttons(QDialog* d, const QString& okText) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    box->button(QDialogButtonBox::Ok)->setObjectName("bbOK");
    box->button(QDialogButtonBox::Cancel)->setObjectName("bbCancel");
    if (!okText.isEmpty()) box->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// A record as the conversion dialog shows it.
QString RecordText(const PARA_ITEM& it) {
    // Builds "code   description   value unit   ( min ~ max )   signedness, base" from the
    // record's own value. The conversion dialog therefore passes a copy with the default value in
    // it when it wants the default shown.
    const PARA_CONF& c = it.Conf;
    return Q(ParaCodeCell(it.nGp, it.nNo)) + "   " + QString::fromLatin1(it.szPads) + "   " +
           Q(FormatParaValue(c, it.nValue)) + " " + QString::fromLatin1(it.szPaun) + "   ( " +
           Q(FormatParaLimit(c, c.MIN_V)) + " ~ " + Q(FormatParaLimit(c, c.MAX_V)) + " )   " +
           (c.isSigned() ? M("ParaCVTUser_F", 8, "Signed") : M("ParaCVTUser_F", 7, "Unsigned")) +
           ", " +
           (c.isHex() ? M("ParaCVTUser_F", 9, "hexadecimal") : M("ParaCVTUser_F", 10, "decimal"));
}
}  // namespace

// ---------------------------------------------------------------------------------------------

TParaWriteDlg_F::TParaWriteDlg_F(QWidget* parent) : QDialog(parent) {
    setObjectName("ParaWriteDlg_F");
    setWindowTitle("Write Parameters to Driver");
    auto* lay = new QVBoxLayout(this);
    rbChanged = Radio(this, "rbChanged", M("ParaWriteDlg_F", 10, "Write Changed Parameters"));
    rbAll = Radio(this, "rbAll", M("ParaWriteDlg_F", 11, "Write All Parameters"));
    // Changed is preselected, so accepting at once gives kWriteChanged.
    rbChanged->setChecked(true);
    lay->addWidget(rbChanged);
    lay->addWidget(rbAll);
    lay->addWidget(Buttons(this, "Write"));
}

// Gives the writeOption that command 9 expects: kWriteAll only when "Write All" is checked.
int TParaWriteDlg_F::option() const {
    return rbAll->isChecked() ? kWriteAll : kWriteChanged;
}

// ---------------------------------------------------------------------------------------------

TParaCmpType_F::TParaCmpType_F(QWidget* parent) : QDialog(parent) {
    setObjectName("ParaCmpType_F");
    setWindowTitle("Compare Parameters");
    auto* lay = new QVBoxLayout(this);
    static const char* kTexts[3] = {
        "Current Values in Working Area VS. Default Values in Drive",
        "Current Values in Working Area VS. Current Values in Drive",
        "Current Values in Working Area VS. Default Values in Working Area"};
    static const char* kNames[3] = {"rbKind0", "rbKind1", "rbKind2"};
    for (int i = 0; i < 3; ++i) {
        // The text id equals the button's index, and kind() returns that index as the compare kind
        // 0..2 of command 15.
        rbKind[i] = Radio(this, kNames[i], M("ParaCmpType_F", i, kTexts[i]));
        lay->addWidget(rbKind[i]);
    }
    // Kind 1 (working area against the drive's current values) is the preselected choice.
    rbKind[1]->setChecked(true);
    lay->addWidget(Buttons(this, {}));
}

// Returns the checked index, or 1 (the preselected kind) when no button is checked.
int TParaCmpType_F::kind() const {
    for (int i = 0; i < 3; ++i)
        if (rbKind[i]->isChecked()) return i;
    return 1;
}

// ---------------------------------------------------------------------------------------------

TParaConfig_F::TParaConfig_F(QWidget* parent, bool orvaB,
                             std::function<std::vector<int32_t>(int)> versions)
    : QDialog(parent), versions_(std::move(versions)) {
    setObjectName("ParaConfig_F");
    setWindowTitle("Open Configurations");
    auto* lay = new QVBoxLayout(this);
    rbSpec = Radio(this, "rbSpec", "Specified Version");
    cbxSeries = new QComboBox(this);
    cbxSeries->setObjectName("cbxSeries");
    cbxSeries->addItems({"ORVA-A Series", "ORVA-B Series"});
    // Index 0 is the A series and index 1 the B series; dev1() maps them to 1 and 2.
    cbxSeries->setCurrentIndex(orvaB ? 1 : 0);
    cbxVersion = new QComboBox(this);
    cbxVersion->setObjectName("cbxVersion");
    rbFile = Radio(this, "rbFile", "Parameter File (*.par)");
    rbServo = Radio(this, "rbServo", "Connected Drive");
    lay->addWidget(rbSpec);
    lay->addWidget(cbxSeries);
    lay->addWidget(cbxVersion);
    lay->addWidget(rbFile);
    lay->addWidget(rbServo);
    lay->addWidget(Buttons(this, {}));
    // Changing the series refills the version list for that series.
    connect(cbxSeries, &QComboBox::currentIndexChanged, this, [this] { fillVersions(); });
    fillVersions();
}

// Asks the `versions` callback for the versions of dev1() and lists them. Without a callback the
// list stays empty. Index -1 leaves no version chosen, so versionText() is empty until the user
// picks one.
void TParaConfig_F::fillVersions() {
    cbxVersion->clear();
    if (!versions_) return;
    for (int32_t v : versions_(dev1())) cbxVersion->addItem(Q(VersionListText(v)));
    cbxVersion->setCurrentIndex(-1);
}

// None of the source buttons is preselected, so None is returned when the user accepts without
// choosing.
TParaConfig_F::Source TParaConfig_F::source() const {
    if (rbSpec->isChecked()) return Spec;
    if (rbFile->isChecked()) return File;
    if (rbServo->isChecked()) return Servo;
    return None;
}

// Series index 1 gives 2 and anything else gives 1, e.g. "ORVA-A Series" gives 1.
int TParaConfig_F::dev1() const {
    return cbxSeries->currentIndex() == 1 ? 2 : 1;
}

QString TParaConfig_F::versionText() const {
    return cbxVersion->currentIndex() < 0 ? QString() : cbxVersion->currentText();
}

// ---------------------------------------------------------------------------------------------

TParaModel_F::TParaModel_F(QWidget* parent, const MDL_INF& mdl) : QDialog(parent), mdl_(mdl) {
    setObjectName("ParaModel_F");
    setWindowTitle("Edit Parameter information");
    auto* form = new QFormLayout(this);
    cbxModel = new QComboBox(this);
    cbxModel->setObjectName("cbxModel");
    for (const std::string& e : ModelEntries()) cbxModel->addItem(Q(e));
    lblPrefix = new QLabel(this);
    lblPrefix->setObjectName("lblPrefix");
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    // Two characters, matching the two name characters of KpdFileName.
    edtName->setMaxLength(2);
    edtName->setText(
        QString::fromLatin1(mdl.KpdFileName, static_cast<int>(strnlen(mdl.KpdFileName, 2))));
    edtComment = new QLineEdit(this);
    edtComment->setObjectName("edtComment");
    edtComment->setMaxLength(30);
    edtComment->setText(Q(mdl.comment()));
    form->addRow("Motor", cbxModel);
    form->addRow(lblPrefix, edtName);
    form->addRow("Comment", edtComment);
    form->addRow(Buttons(this, {}));
    // The prefix label follows the chosen model.
    connect(cbxModel, &QComboBox::currentIndexChanged, this,
            [this](int i) { lblPrefix->setText(Q(ModelNamePrefix(i))); });
    cbxModel->setCurrentIndex(ModelEntryOf(mdl.P5_00_J, mdl.P5_01_Watt));
    // Set explicitly because setCurrentIndex emits nothing when the entry is already the current
    // one, e.g. entry 0 right after the items were added.
    lblPrefix->setText(Q(ModelNamePrefix(cbxModel->currentIndex())));
}

void TParaModel_F::accept() {
    const int entry = cbxModel->currentIndex();
    // Only entries 0..9 are accepted; anything else (-1 when nothing is chosen) shows the message
    // and keeps the dialog open.
    if (entry < 0 || entry >= 10) {
        ParaShow(this, "Unknown Model !\n\nChoose a Correct one !");
        return;
    }
    // The dialog edits its own copy mdl_, which the caller reads after Accepted.
    mdl_.setComment(edtComment->text().toStdString());
    const QByteArray name = edtName->text().toLatin1();
    // Pads the name with spaces to two characters and ends it with a zero, e.g. "A" becomes 'A', '
    // ', 0.
    for (int i = 0; i < 2; ++i) mdl_.KpdFileName[i] = i < name.size() ? name[i] : ' ';
    mdl_.KpdFileName[2] = 0;
    // Stores the J and watt codes of the chosen entry, so that they match the motor shown in the
    // list.
    ModelJWattOf(entry, mdl_.P5_00_J, mdl_.P5_01_Watt);
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TParaChgVer_F::TParaChgVer_F(QWidget* parent, int32_t identityCode,
                             const std::vector<int32_t>& versions)
    : QDialog(parent) {
    setObjectName("ParaChgVer_F");
    setWindowTitle("Convert Version");
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(M("ParaChgVer_F", 0, "Target Version : "), this));
    rbDriver = Radio(this, "rbDriver", M("ParaChgVer_F", 1, "to the Connected Driver's"));
    rbSelect = Radio(this, "rbSelect", M("ParaChgVer_F", 2, "to Selected :"));
    cbxVersion = new QComboBox(this);
    cbxVersion->setObjectName("cbxVersion");
    for (int32_t v : versions) cbxVersion->addItem(Q(VersionListText(v)));
    // The first version is preselected when there is any, so selectedVersion() has a value unless
    // the list is empty.
    if (cbxVersion->count() > 0) cbxVersion->setCurrentIndex(0);
    lblSeries = new QLabel(Q(SeriesName(identityCode)), this);
    lblSeries->setObjectName("lblSeries");
    // The default target is the connected drive's version.
    rbDriver->setChecked(true);
    lay->addWidget(rbDriver);
    lay->addWidget(rbSelect);
    lay->addWidget(cbxVersion);
    lay->addWidget(lblSeries);
    lay->addWidget(Buttons(this, {}));
    // Replaces the captions with their translated texts once all the controls exist.
    TranslateCaptions(this);
}

bool TParaChgVer_F::toDriver() const {
    return rbDriver->isChecked();
}

// Empty when no version is listed; otherwise the shown text is turned back into a version number.
std::optional<int32_t> TParaChgVer_F::selectedVersion() const {
    if (cbxVersion->currentIndex() < 0) return std::nullopt;
    return VersionFromListText(cbxVersion->currentText().toStdString());
}

// ---------------------------------------------------------------------------------------------

TParaCVTUser_F::TParaCVTUser_F(QWidget* parent, const QString& logText, const PARA_ITEM& source,
                               int32_t oldVer, const PARA_ITEM& target, int32_t newVer)
    : QDialog(parent), target_(target) {
    setObjectName("ParaCVTUser_F");
    setWindowTitle("Version Conversion Needs User  Input Para. Value ");
    auto* lay = new QVBoxLayout(this);
    lblMessage = new QLabel(
        logText + "\n" + M("ParaCVTUser_F", 4, "Please Input the Correct Value !"), this);
    lblMessage->setObjectName("lblMessage");
    lay->addWidget(lblMessage);
    auto* src = new QGroupBox(
        M("ParaCVTUser_F", 6, "Source : V") + Q(VersionListText(oldVer)).trimmed(), this);
    src->setObjectName("gbSource");
    auto* sl = new QVBoxLayout(src);
    lblSource = new QLabel(RecordText(source), src);
    lblSource->setObjectName("lblSource");
    sl->addWidget(lblSource);
    lay->addWidget(src);
    auto* tgt = new QGroupBox(
        M("ParaCVTUser_F", 5, "Target : V") + Q(VersionListText(newVer)).trimmed(), this);
    tgt->setObjectName("gbTarget");
    auto* tl = new QVBoxLayout(tgt);
    // The target is shown with its default value, not with the value it carries, because the
    // default is what the conversion proposes.
    PARA_ITEM shown = target;
    shown.setValue(target.Conf.defValue());
    lblTarget = new QLabel(RecordText(shown), tgt);
    lblTarget->setObjectName("lblTarget");
    tl->addWidget(lblTarget);
    edtValue = new QLineEdit(tgt);
    edtValue->setObjectName("edtValue");
    // The edit box starts with the same default, formatted as the record's configuration shows
    // values.
    edtValue->setText(Q(FormatParaValue(target.Conf, target.Conf.defValue())));
    tl->addWidget(edtValue);
    lay->addWidget(tgt);
    cbAllDefault = new QCheckBox("All use Default Value", this);
    cbAllDefault->setObjectName("cbAllDefault");
    lay->addWidget(cbAllDefault);
    auto* row = new QHBoxLayout;
    btnEnter = new QPushButton("Enter", this);
    btnEnter->setObjectName("btnEnter");
    btnDefault = new QPushButton("Default", this);
    btnDefault->setObjectName("btnDefault");
    row->addWidget(btnEnter);
    row->addWidget(btnDefault);
    lay->addLayout(row);
    connect(btnEnter, &QPushButton::clicked, this, &TParaCVTUser_F::enter);
    // Default closes with Rejected and leaves value_ as it was; only enter() stores a value and
    // accepts.
    connect(btnDefault, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the edit box runs the same check as the Enter button.
    connect(edtValue, &QLineEdit::returnPressed, this, &TParaCVTUser_F::enter);
    TranslateCaptions(this);
}

bool TParaCVTUser_F::allDefault() const {
    return cbAllDefault->isChecked();
}

void TParaCVTUser_F::enter() {
    // Checks the text against the target's configuration (range, format). A refusal is shown and
    // the dialog stays open for another try.
    const ParaEntryResult r = CheckCvtUserEntry(target_.Conf, edtValue->text().toStdString());
    if (!r.ok) {
        ParaShow(this, Q(r.error));
        return;
    }
    value_ = r.value;
    accept();
}

// ---------------------------------------------------------------------------------------------

TParaKpdInputFileName_F::TParaKpdInputFileName_F(QWidget* parent, const QString& fileText,
                                                 const QString& prefix, const QString& name,
                                                 bool extended)
    : QDialog(parent), extended_(extended) {
    setObjectName("ParaKpdInputFileName_F");
    setWindowTitle("Keypad File Name");
    auto* lay = new QVBoxLayout(this);
    lblFile = new QLabel(fileText, this);
    lblFile->setObjectName("lblFile");
    lblPrefix = new QLabel(prefix, this);
    lblPrefix->setObjectName("lblPrefix");
    edtName = new QLineEdit(name, this);
    edtName->setObjectName("edtName");
    // At most two characters, as a keypad block name holds.
    edtName->setMaxLength(2);
    lay->addWidget(lblFile);
    auto* row = new QHBoxLayout;
    row->addWidget(lblPrefix);
    row->addWidget(edtName);
    lay->addLayout(row);
    lay->addWidget(Buttons(this, {}));
}

QString TParaKpdInputFileName_F::name() const {
    // An extended name keeps its spaces; a plain name is trimmed, e.g. "A " gives "A".
    return extended_ ? edtName->text() : edtName->text().trimmed();
}

void TParaKpdInputFileName_F::accept() {
    const std::string text = edtName->text().toStdString();
    // The untrimmed text is checked by the rule of the dialog's kind. A non-empty answer is the
    // reason for the refusal, which is shown while the dialog stays open.
    const std::string refusal = extended_ ? CheckExtendedName(text) : CheckKpdName(text);
    if (!refusal.empty()) {
        ParaShow(this, Q(refusal));
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TParaKpdFiles_F::TParaKpdFiles_F(QWidget* parent, CParaThread& thread, int32_t keypadId,
                                 bool writeMode)
    : QDialog(parent), thread_(thread), keypadId_(keypadId) {
    setObjectName("ParaKpdFiles_F");
    setWindowTitle(writeMode ? M("ParaKpdFiles_F", 2, "Select Keypad File to Write to")
                             : M("ParaKpdFiles_F", 0, "Select Keypad File to Read from"));
    // The background colour tells write mode (olive) from read mode (aqua).
    setStyleSheet(writeMode ? "QDialog { background: olive; }" : "QDialog { background: aqua; }");
    auto* lay = new QVBoxLayout(this);
    // Only keypad A gets the fifth column, the file name; other keypads show four columns.
    const bool withName = keypadId == kIdentityKeypadA;
    grdFiles = new QTableWidget(1, withName ? 5 : 4, this);
    grdFiles->setObjectName("grdFiles");
    grdFiles->setHorizontalHeaderLabels(
        {M("ParaKpdFiles_F", 11, "Idx"), M("ParaKpdFiles_F", 12, "Drv Type"),
         M("ParaKpdFiles_F", 13, "J Type"), M("ParaKpdFiles_F", 14, "  Watt"),
         M("ParaKpdFiles_F", 15, "    File Name ")});
    if (withName) grdFiles->setColumnWidth(4, 185);
    // Row 0 holds no block; block b is shown in row b + 1.
    grdFiles->setRowCount(1);
    grdFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    grdFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    lay->addWidget(grdFiles);
    pbScan = new QProgressBar(this);
    pbScan->setObjectName("pbScan");
    pbScan->hide();
    lay->addWidget(pbScan);
    auto* row = new QHBoxLayout;
    btnScan = new QPushButton("Scan", this);
    btnScan->setObjectName("btnScan");
    btnOK = new QPushButton(
        writeMode ? M("ParaKpdFiles_F", 3, "Write KeyPad") : M("ParaKpdFiles_F", 1, "Read KeyPad"),
        this);
    btnOK->setObjectName("btnOK");
    // OK stays disabled until a scan has run, and a failed scan disables it again.
    btnOK->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("bbCancel");
    row->addWidget(btnScan);
    row->addWidget(btnOK);
    row->addWidget(cancel);
    lay->addLayout(row);
    timer_ = new QTimer(this);
    // The scan runs from a 10 ms single-shot timer, so the click handler returns before the keypad
    // is read.
    timer_->setSingleShot(true);
    timer_->setInterval(10);
    connect(timer_, &QTimer::timeout, this, &TParaKpdFiles_F::scan);
    connect(btnScan, &QPushButton::clicked, this, [this] {
        // A click while the timer is still pending sets stop_ and does not start a second scan.
        if (timer_->isActive()) {
            stop_ = true;
            return;
        }
        stop_ = false;
        timer_->start();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdFiles, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
        // A double click accepts only on a block row, not row 0, and only while OK is enabled.
        if (r > 0 && btnOK->isEnabled()) accept();
    });
    connect(grdFiles, &QWidget::customContextMenuRequested, this, &TParaKpdFiles_F::contextMenu);
}

int TParaKpdFiles_F::selectedBlock() const {
    // Row r maps to block r - 1; row 0 and no selection give -1.
    const int r = grdFiles->currentRow();
    return r >= 1 ? r - 1 : -1;
}

QString TParaKpdFiles_F::selectedFileText() const {
    const int r = grdFiles->currentRow();
    // Empty for row 0, for no selection, and for a four-column grid that has no name column.
    if (r < 1 || grdFiles->columnCount() < 5) return {};
    const QTableWidgetItem* it = grdFiles->item(r, 4);
    return it ? it->text() : QString();
}

bool TParaKpdFiles_F::hasData(int block) const {
    // Any block outside 0..99 reports no data rather than reading past hasData_.
    return block >= 0 && block < 100 && hasData_[block];
}

void TParaKpdFiles_F::scan() {
    auto set = [this](int r, int c, const QString& t) {
        // Columns beyond the grid's count are skipped, so the name column is silently left out on
        // four-column keypads.
        if (c < grdFiles->columnCount()) grdFiles->setItem(r, c, new QTableWidgetItem(t));
    };
    btnOK->setEnabled(true);
    pbScan->show();
    // Clears the flags of an earlier scan, so blocks not read this time count as empty.
    std::fill(std::begin(hasData_), std::end(hasData_), false);
    int n = 0;
    std::vector<KpdBlockInfo> blocks;
    const bool ok = thread_.ScanKeypadBlocks(n, blocks, [&](int done, int count) {
        // Done 0 arrives once the block count is known. For a count of 3, the bar maximum is 4 and
        // rows 1..3 are labelled 000, 001 and 002. Each later call moves the bar to done + 1, so
        // after the last block it is full.
        if (done == 0) {
            pbScan->setMaximum(count + 1);
            grdFiles->setRowCount(count + 1);
            for (int i = 0; i < count; ++i) set(i + 1, 0, QString::asprintf("%03d", i));
        }
        pbScan->setValue(done + 1);
    });
    // The failure text is kept before the grid is filled and the message box is built.
    const std::string cause = ok ? std::string() : ErrMsg.get();
    // The blocks read, also those before a failure.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const uint16_t(&words)[5] = blocks[i].words;
        // Only a block whose first word is the keypad signature gets type, J, power and file text.
        // Any other block shows "----" and "Empty".
        if (blocks[i].hasData()) {
            // Blocks arrive in order from block 0, so position i is block i.
            hasData_[i] = true;
            set(r, 1, Q(KpdDriveTypeName(words[1])));
            set(r, 2, Q(KpdJTypeName(words[2])));
            set(r, 3, Q(KpdPowerName(words[2], words[3])));
            set(r, 4, Q(KpdFileText(words[1], words[2], words[3], blocks[i].name)));
        } else {
            for (int c = 1; c <= 3; ++c) set(r, c, "----");
            set(r, 4, M("ParaKpdFiles_F", 8, "   Empty"));
        }
    }
    // The bar is emptied after every scan, whether it succeeded or failed.
    pbScan->setValue(0);
    if (!ok) {
        stop_ = true;
        // A failed scan leaves the rows read so far on show but cannot be accepted.
        btnOK->setEnabled(false);
        ParaShow(this,
                 M("ParaKpdFiles_F", 9, "Reading KeyPad Information Error !") + "\n\n" + Q(cause));
    }
}

bool TParaKpdFiles_F::renameBlock(int block, const QString& name) {
    // The thread's direct method runs the exchange on this window's thread. On failure ErrMsg
    // holds the reason and false tells the caller to keep the old name.
    if (!thread_.RenameKeypadBlock(block, name.toStdString())) {
        ParaShow(this, M("ParaKpdFiles_F", 10, "Reaname Error! \n") + Q(ErrMsg.get()));
        return false;
    }
    return true;
}

bool TParaKpdFiles_F::deleteBlock(int block) {
    // Both outcomes are reported. The grid row and hasData_ keep their old content; only a new
    // scan shows the emptied block.
    if (!thread_.DeleteKeypadBlock(block)) {
        ParaShow(this, QString("Delete Failed! ROM Block") + QString::number(block) + "\n" +
                           Q(ErrMsg.get()));
        return false;
    }
    ParaShow(this, QString("Delete OK! ROM Block") + QString::number(block));
    return true;
}

void TParaKpdFiles_F::contextMenu(const QPoint& pos) {
    if (keypadId_ != kIdentityKeypadA) return;
    const QModelIndex idx = grdFiles->indexAt(pos);
    // The menu only appears for keypad A, on the file name cell of a row whose block has data.
    if (!idx.isValid() || idx.column() != 4 || idx.row() < 1 || !hasData(idx.row() - 1)) return;
    const int block = idx.row() - 1;
    QMenu menu(this);
    QAction* ren = menu.addAction("Rename");
    QAction* del = menu.addAction("Delete");
    QAction* chosen = menu.exec(grdFiles->viewport()->mapToGlobal(pos));
    const QString text = grdFiles->item(idx.row(), 4)->text();
    if (chosen == ren) {
        // The last two characters are the editable name and the rest is the fixed prefix, e.g.
        // "XYZ-AB" gives prefix "XYZ-" and name "AB".
        TParaKpdInputFileName_F dlg(this, text, text.left(text.size() - 2), text.right(2), false);
        // The cell is updated only when the dialog is accepted and the keypad took the new name.
        // It becomes the old prefix plus the trimmed name.
        if (ParaExec(&dlg) == QDialog::Accepted && renameBlock(block, dlg.name()))
            grdFiles->item(idx.row(), 4)->setText(text.left(text.size() - 2) + dlg.name());
    } else if (chosen == del) {
        deleteBlock(block);
    }
}

}  // namespace orva
