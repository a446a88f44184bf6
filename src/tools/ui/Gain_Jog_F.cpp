// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/Gain_Jog_F.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveOwner.h"
#include "link/LinkTexts.h"
#include "scope/ui/ScopeAType_F.h"
#include "tools/GainCompute.h"
#include "tools/GainDrive.h"
#include "tools/ToolLink.h"
#include "tools/ui/GainPanelBox.h"
#include "ui/MainWindowHooks.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {

using namespace tools;

constexpr int kHelpIdGainJog = 522;
constexpr int kOffLinePage = 0;
constexpr int kOnLinePage = 1;
// Wide enough for the control panel beside the gains, or the gains alone; a narrower window
// scrolls over the content's width.
constexpr int kWidthWithPanel = 831;
constexpr int kWidthWithoutPanel = 551;
constexpr int kScrollWidthWithPanel = 810;
constexpr int kScrollWidthWithoutPanel = 540;

GainQuestionFn gQuestion;

QString Msg(int id, std::string_view def) {
    return QString::fromStdString(MsgText(kGainSection, id, def));
}

bool Ask(QWidget* parent, const QString& text) {
    if (gQuestion) return gQuestion(parent, text);
    return QMessageBox::question(parent, parent->windowTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The edits and texts of the two columns, in the order the window lays them out.
constexpr GainSlot kShownSlots[] = {kSlotP1_37, kSlotP2_00, kSlotP2_02, kSlotP2_04, kSlotP2_06,
                                    kSlotP2_23, kSlotP2_24, kSlotP2_25, kSlotP2_26};

QString ControlName(const char* prefix, GainSlot s) {
    QString name = QString::fromUtf8(GainSlotName(s).data(), GainSlotName(s).size());
    return prefix + name.mid(1).replace('-', '_');  // "P2-00" -> "<prefix>2_00"
}

}  // namespace

void SetGainQuestionHook(GainQuestionFn fn) {
    gQuestion = std::move(fn);
}

TGainMsg_F::TGainMsg_F(QWidget* parent) : QDialog(parent) {
    setObjectName("GainMsg_F");
    setWindowTitle("Auto Controller Computation  Warning Message ");
    // Each label's object name is a fixed name, and TranslateCaptions runs on every show, so the
    // four lines are translated each time the dialog opens.
    auto* v = new QVBoxLayout(this);
    const std::pair<const char*, const char*> lines[] = {
        {"Label1", "Warning : "                             },
        {"Label2", "Not in Manual Tuning Mode !"            },
        {"Label3", "Ready to Change to Manual Tuning Mode ?"},
        {"Label4", "( Turn Servo OFF before change Mode)"   },
    };
    for (const auto& [name, text] : lines) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        v->addWidget(l);
    }
    // Yes accepts and No rejects, so exec() returns Accepted only for Yes; download's manual-mode
    // question relies on this.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
    buttons->button(QDialogButtonBox::Yes)->setObjectName("bbYes");
    buttons->button(QDialogButtonBox::No)->setObjectName("bbNo");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

void TGainMsg_F::showEvent(QShowEvent* e) {
    // Captions are translated before the base class shows the dialog, so each showing uses the
    // current language.
    TranslateCaptions(this);
    QDialog::showEvent(e);
}

namespace {
// Sets the object name and hands back the same pointer, so a control can be created, named and
// stored in one expression.
template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}
}  // namespace

TGain_Jog_F::TGain_Jog_F(QWidget* parent) : DriveToolWindow(parent) {
    setObjectName("Gain_Jog_F");
    setWindowTitle("Auto Gain Tuning");

    // Both pages are built before the layout and the connections below, because they assign the
    // member pointers (ckAssignBW0_, bbWriteNow_, cbxP2_31_ and others) that those lines use. The
    // order of addTab gives the indices kOffLinePage and kOnLinePage.
    cbMacType_ = Named(new QComboBox(this), "cbMacType");
    pgctlMethod_ = Named(new QTabWidget(this), "pgctlMethod");

    pgctlMethod_->addTab(buildOffLinePage(), "Off - line Computation");
    pgctlMethod_->addTab(buildOnLinePage(), "On - line Auto Tuning");

    progress_ = Named(new QProgressBar(this), "ProgressBar1");
    progress_->setTextVisible(false);
    bbCompute_ = Named(new QPushButton("Compute", this), "bbCompute");

    // This must run before the layout, which places gbInDrive_ and gbCalc_.
    buildGainColumns();

    auto* bbUpload = Named(new QPushButton("Upload", this), "bbUpload");
    auto* bbImport = Named(new QPushButton("<<=", this), "bbImport");
    auto* bbDownload = Named(new QPushButton("=>>", this), "bbDownload");
    auto* help = Named(new QPushButton("HELP", this), "BitBtn1");
    help->setShortcut(QKeySequence::HelpContents);
    memo1_ = Named(new QPlainTextEdit(this), "Memo1");
    memo1_->setReadOnly(true);
    for (const char* hidden : {"Memo2", "Memo3"}) Named(new QPlainTextEdit(this), hidden)->hide();
    // The panel box starts hidden inside panelArea_. adaptToMachineType shows it only for machine
    // types that carry the panel. The window passes itself as the panel's GainPanelHost.
    panelArea_ = Named(new QWidget(this), "panelArea");
    panelArea_->hide();
    panel_ = new GainPanelBox(*this, panelArea_);
    (new QVBoxLayout(panelArea_))->addWidget(panel_);

    // Layout: machine type, method pages and the columns on the left, the panel on the right.
    auto* left = new QVBoxLayout;
    left->addWidget(cbMacType_);
    left->addWidget(pgctlMethod_);
    left->addWidget(progress_);
    left->addWidget(bbCompute_);
    auto* columns = new QHBoxLayout;
    columns->addWidget(gbInDrive_);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(bbUpload);
    arrows->addWidget(bbImport);
    arrows->addWidget(bbDownload);
    arrows->addStretch();
    columns->addLayout(arrows);
    columns->addWidget(gbCalc_);
    left->addLayout(columns);
    left->addWidget(help, 0, Qt::AlignRight);
    auto* right = new QVBoxLayout;
    right->addWidget(panelArea_);
    right->addWidget(memo1_);
    // content_ is created without a parent; setWidget below hands it to the scroll area, which
    // then owns it.
    content_ = Named(new QWidget, "content");
    auto* top = new QHBoxLayout(content_);
    top->addLayout(left);
    top->addLayout(right);
    scroll_ = Named(new QScrollArea(this), "scroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(content_);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroll_);

    // While a tuning runs, this timer calls tuneTick every kTuningTickMs; startTuning starts it
    // and endTuning and closeEvent stop it.
    tmrWaitTuneOK_ = new QTimer(this);
    tmrWaitTuneOK_->setObjectName("tmrWaitTuneOK");
    tmrWaitTuneOK_->setInterval(kTuningTickMs);
    connect(tmrWaitTuneOK_, &QTimer::timeout, this, &TGain_Jog_F::tuneTick);

    // One button has three roles. On the off-line page it computes; on the on-line page it starts
    // a tuning, or stops a running one, which counts as an Idle outcome. refreshComputeCaption
    // keeps its text in step.
    connect(bbCompute_, &QPushButton::clicked, this, [this] {
        if (offLinePage())
            compute();
        else if (tuning_.running())
            endTuning(tools::CAutoTuning::Outcome::Idle, {});
        else
            startTuning();
    });
    connect(bbUpload, &QPushButton::clicked, this, &TGain_Jog_F::upload);
    connect(bbImport, &QPushButton::clicked, this, &TGain_Jog_F::import);
    connect(bbDownload, &QPushButton::clicked, this, &TGain_Jog_F::download);
    connect(bbWriteNow_, &QPushButton::clicked, this, &TGain_Jog_F::writeNow);
    connect(pgctlMethod_, &QTabWidget::currentChanged, this, &TGain_Jog_F::pageChanged);
    // The two bandwidth boxes behave as a pair. Each click goes through assignBandwidth, which
    // sets both boxes, so exactly one stays checked.
    connect(ckAssignBW0_, &QCheckBox::clicked, this, [this] { assignBandwidth(false); });
    connect(ckAssignBW_, &QCheckBox::clicked, this, [this] { assignBandwidth(true); });
    connect(cbMacType_, &QComboBox::currentIndexChanged, this, &TGain_Jog_F::adaptToMachineType);
    connect(help, &QPushButton::clicked, this, [] {
        if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpIdGainJog);
    });

    // The list is filled after currentIndexChanged is connected. The first addItem and
    // setCurrentIndex may therefore already call adaptToMachineType; every control it touches
    // exists by then.
    for (const std::string& name : DeviceListTexts())
        cbMacType_->addItem(QString::fromStdString(name));
    cbMacType_->setCurrentIndex(ConnectedGainMachine());
    // The start state matches assignBandwidth(false): the bandwidth comes from the drive, so P2-32
    // is hidden and the P2-31 list is off. The progress bar appears only on the on-line page.
    ckAssignBW0_->setChecked(true);
    gbP2_32_->hide();
    cbxP2_31_->setEnabled(false);
    progress_->hide();
    move(10, 10);
    // This explicit call covers a starting index that did not change, which emits no signal.
    adaptToMachineType();
    refreshComputeCaption();
}

// The off-line computation's page: motor, bandwidth, inertia ratio, rigidity.
QWidget* TGain_Jog_F::buildOffLinePage() {
    auto* off = Named(new QWidget, "tsOffLine");
    cbMotorType_ = Named(new QComboBox(off), "cbMotorType");
    for (const MotorRow& m : MotorTable())
        cbMotorType_->addItem(QString::fromUtf8(m.name.data(), m.name.size()));
    edBW_ = Named(new QLineEdit(off), "edBW");
    edJ_Ratio_ = Named(new QLineEdit(off), "edJ_Ratio");
    cbxRigid_ = Named(new QComboBox(off), "cbxRigid");
    // The rigidity choices run from 0.5 to 4.0 in steps of 0.5 (i = 1 gives 0.5, i = 8 gives 4).
    // The box is editable, so any typed text reaches CheckGainEntries in compute.
    for (int i = 1; i <= 8; ++i) cbxRigid_->addItem(QString::number(i * 0.5));
    cbxRigid_->setEditable(true);
    cbxRigid_->setCurrentText("1");
    // compute fills this label with the result's rmaxShown(); it is not an input.
    st_r_max_ = Named(new QLabel(off), "st_r_max");
    auto* offGrid = new QGridLayout(off);
    int row = 0;
    for (const auto& [label, name, w] :
         std::initializer_list<std::tuple<const char*, const char*, QWidget*>>{
             {"Motor",     "lbMotor", cbMotorType_},
             {"B.W. (Hz)", "lbBW",    edBW_       },
             {"JL / Jm",   "lbJ",     edJ_Ratio_  },
             {"Rigidity",  "lbRigid", cbxRigid_   },
             {"R max",     "lbRmax",  st_r_max_   }
    }) {
        // Each label goes in column 0 with its own object name, and its widget goes beside it in
        // column 1. The stretch after the last row keeps the rows at the top.
        offGrid->addWidget(Named(new QLabel(label, off), name), row, 0);
        offGrid->addWidget(w, row++, 1);
    }
    offGrid->setRowStretch(row, 1);
    return off;
}

// The on-line tuning's page (ORVA-B): the bandwidth's source and the motor's run.
QWidget* TGain_Jog_F::buildOnLinePage() {
    auto* on = Named(new QWidget, "tsOnLine");
    ckAssignBW0_ = Named(new QCheckBox("B.W. assigned by drive", on), "ckAssignBW0");
    ckAssignBW_ = Named(new QCheckBox("B.W. assigned by P2-31", on), "ckAssignBW");
    cbxP2_31_ = Named(new QComboBox(on), "cbxP2_31");
    // The items are indexed by bandwidth number; refreshActivationTexts rewrites them by the same
    // index, so the list order must not change.
    for (int i = 0; i < kTuningBandwidths; ++i)
        cbxP2_31_->addItem(QString::fromStdString(TuningBandwidthText(i)));
    gbP2_32_ = Named(new QGroupBox("P2-32", on), "gbP2_32");
    rbX1_ = Named(new QRadioButton("P2-32 X=1", gbP2_32_), "rbX1");
    rbX2_ = Named(new QRadioButton("P2-32 X=2", gbP2_32_), "rbX2");
    auto* rb = new QHBoxLayout(gbP2_32_);
    rb->addWidget(rbX1_);
    rb->addWidget(rbX2_);
    edTurn_ = Named(new QLineEdit(on), "edTurn");
    edFreq_ = Named(new QLineEdit(on), "edFreq");
    edTime_ = Named(new QLineEdit(on), "edTime");
    bbWriteNow_ = Named(new QPushButton("Write Now", on), "bbWriteNow");
    auto* onGrid = new QGridLayout(on);
    onGrid->addWidget(ckAssignBW0_, 0, 0, 1, 2);
    onGrid->addWidget(ckAssignBW_, 1, 0);
    onGrid->addWidget(cbxP2_31_, 1, 1);
    onGrid->addWidget(gbP2_32_, 2, 0, 1, 2);
    int row = 3;
    for (const auto& [label, name, w] :
         std::initializer_list<std::tuple<const char*, const char*, QWidget*>>{
             {"Motor Rotation Number",         "lbTurn", edTurn_},
             {"Motor Rotation Frequency (Hz)", "lbFreq", edFreq_},
             {"Motor Rotation Time (s)",       "lbTime", edTime_}
    }) {
        onGrid->addWidget(Named(new QLabel(label, on), name), row, 0);
        onGrid->addWidget(w, row++, 1);
    }
    onGrid->addWidget(bbWriteNow_, row++, 1);
    onGrid->setRowStretch(row, 1);
    return on;
}

// The two columns of gains: "In Drive" and "Calculation".
void TGain_Jog_F::buildGainColumns() {
    gbInDrive_ = Named(new QGroupBox("In Drive", this), "gbInDrive");
    gbCalc_ = Named(new QGroupBox("Calculation", this), "gbCalc");
    auto* inGrid = new QGridLayout(gbInDrive_);
    auto* calcGrid = new QGridLayout(gbCalc_);
    int row = 0;
    // For every shown slot, one row is added to each column: a name label and stC_ on the In Drive
    // side, a name label and ed_ on the Calculation side. Both columns use the same row numbers,
    // so they line up. stC_ and ed_ are indexed by slot.
    for (GainSlot s : kShownSlots) {
        const QString name = QString::fromUtf8(GainSlotName(s).data(), GainSlotName(s).size());
        auto* l = new QLabel(name, gbInDrive_);
        l->setObjectName(ControlName("lbIn", s));
        stC_[s] = new QLabel(gbInDrive_);
        stC_[s]->setObjectName(ControlName("stC", s));
        stC_[s]->setMinimumWidth(60);
        inGrid->addWidget(l, row, 0);
        inGrid->addWidget(stC_[s], row, 1);
        auto* lc = new QLabel(name, gbCalc_);
        lc->setObjectName(ControlName("lbCalc", s));
        ed_[s] = new QLineEdit(gbCalc_);
        ed_[s]->setObjectName(ControlName("edP", s));
        calcGrid->addWidget(lc, row, 0);
        calcGrid->addWidget(ed_[s], row++, 1);
    }
    // Row 0 is P1-37's row, the first of kShownSlots. adaptToMachineType shows this unit label
    // only for ORVA-B.
    lbP1_37Unit_ = Named(new QLabel("x 0.1", gbCalc_), "lbP1_37Unit");
    calcGrid->addWidget(lbP1_37Unit_, 0, 2);
    // The bandwidth row follows the last gain row and exists only in the In Drive column;
    // showInDrive and download fill it from P2-04.
    stBW_ = Named(new QLabel(gbInDrive_), "stBW");
    inGrid->addWidget(Named(new QLabel("B.W.", gbInDrive_), "lbBWIn"), row, 0);
    inGrid->addWidget(stBW_, row, 1);
}

TGain_Jog_F::~TGain_Jog_F() {
    // The flag is also cleared here, so it falls even when the window is destroyed without a close
    // event.
    WindowOpen.gainJog = false;
}

void TGain_Jog_F::closeEvent(QCloseEvent* e) {
    // The timer stops before the tuning does, so no tuneTick fires after tuning_ has stopped.
    tmrWaitTuneOK_->stop();
    // A tuning the user started stops with the window rather than running unwatched.
    tuning_.stop();
    closeControlPanel();
    WindowOpen.gainJog = false;
    e->accept();
}

void TGain_Jog_F::closeControlPanel() {
    panel_->closePanel();  // restores the drive; a failed restore is shown and retried
}

void TGain_Jog_F::showFftAnalysis() {
    // The panel box is handed to the modal scope window; this call returns only when that window
    // closes.
    TScopeAType_F::runModal(this, panel_);
}

void TGain_Jog_F::refreshActivationTexts() {
    TranslateCaptions(this);
    QStringList lines;
    // Message ids 101 to 118 each give one line with an empty default. trimmed() drops blank lines
    // at either end, for example when the last ids have no text.
    for (int id = 101; id <= 118; ++id) lines << Msg(id, "");
    memo1_->setPlainText(lines.join('\n').trimmed());
    panel_->showJogSpeed();
    panel_->refreshStateTexts();
    for (int i = 0; i < cbxP2_31_->count(); ++i)
        cbxP2_31_->setItemText(i, QString::fromStdString(TuningBandwidthText(i)));
    // The list is rebuilt under a signal blocker, so clear and addItem cannot run
    // adaptToMachineType with passing indices. Because the blocker also hides the final
    // setCurrentIndex, the adaptation is called explicitly afterwards.
    const int keep = cbMacType_->currentIndex();
    const QSignalBlocker block(cbMacType_);
    cbMacType_->clear();
    for (const std::string& name : DeviceListTexts())
        cbMacType_->addItem(QString::fromStdString(name));
    cbMacType_->setCurrentIndex(keep);
    adaptToMachineType();
    refreshComputeCaption();
}

bool TGain_Jog_F::offLinePage() const {
    return pgctlMethod_->currentIndex() == kOffLinePage;
}

void TGain_Jog_F::adaptToMachineType() {
    const int m = cbMacType_->currentIndex();
    // The motor list applies only to ORVA-A, and the on-line tab exists only for ORVA-B. Leaving a
    // hidden on-line page switches back to the off-line page, and that change runs pageChanged.
    cbMotorType_->setEnabled(m == kGainOrvaA);
    pgctlMethod_->setTabVisible(kOnLinePage, m == kGainOrvaB);
    if (m != kGainOrvaB && !offLinePage()) pgctlMethod_->setCurrentIndex(kOffLinePage);
    // The panel belongs to the machine indices kGainOrvaA through kGainOrvaAB. Its area shows only
    // when it also holds a child widget (the panel box). The outer frame, the parent when there is
    // one, is resized only when the window is not maximized.
    const bool panel = m >= kGainOrvaA && m <= kGainOrvaAB;
    lbP1_37Unit_->setVisible(m == kGainOrvaB);
    panelArea_->setVisible(panel && panelArea_->findChild<QWidget*>() != nullptr);
    content_->setMinimumWidth(panel ? kScrollWidthWithPanel : kScrollWidthWithoutPanel);
    if (!isMaximized()) {
        QWidget* frame = parentWidget() ? parentWidget() : this;
        frame->resize(panel ? kWidthWithPanel : kWidthWithoutPanel, frame->height());
    }
}

// Off-line page: "Compute" in blue. On-line page: "Stop Tuning" in red while a run is active, else
// "Start Tuning" in navy. Each text comes from the message table, with the given default.
void TGain_Jog_F::refreshComputeCaption() {
    if (offLinePage()) {
        bbCompute_->setText(Msg(5, "Compute"));
        bbCompute_->setStyleSheet("color: blue;");
    } else if (tuning_.running()) {
        bbCompute_->setText(Msg(6, "Stop Tuning"));
        bbCompute_->setStyleSheet("color: red;");
    } else {
        bbCompute_->setText(Msg(7, "Start Tuning"));
        bbCompute_->setStyleSheet("color: navy;");
    }
}

// Each call flips the column's colour between red and blue as a visible sign that it was
// refreshed. computeGainsWith detects a successful computation through this flip.
void TGain_Jog_F::toggleColour(QGroupBox* box, bool& red) {
    red = !red;
    box->setStyleSheet(red ? "color: red;" : "color: blue;");
}

void TGain_Jog_F::compute() {
    const int m = cbMacType_->currentIndex();
    // CheckGainEntries throws EntryError on entries it refuses, and the motor lookup reports its
    // own error text. In both cases the message is shown and nothing in the Calculation column
    // changes.
    try {
        const GainEntries in =
            CheckGainEntries(m, edBW_->text().toStdString(), edJ_Ratio_->text().toStdString(),
                             cbxRigid_->currentText().toStdString());
        std::string error;
        const auto motor = MotorConstantsFor(m, cbMotorType_->currentIndex(), error);
        if (!motor) {
            message(QString::fromStdString(error));
            return;
        }
        const GainResult g = ComputeGains(m, in, *motor);
        st_r_max_->setText(QString::number(g.rmaxShown()));
        const std::pair<GainSlot, int> results[] = {
            {kSlotP2_00, g.p2_00},
            {kSlotP2_02, g.p2_02},
            {kSlotP2_04, g.p2_04},
            {kSlotP2_06, g.p2_06},
            {kSlotP2_25, g.p2_25},
            {kSlotP2_26, g.p2_26}
        };
        // Computed values go to the second half of gainTable_ (kGainSlots + slot); the first half
        // holds the drive's values (see showInDrive).
        for (const auto& [slot, v] : results) {
            ed_[slot]->setText(QString::number(v));
            gainTable_[kGainSlots + slot] = static_cast<int16_t>(v);
        }
        // P1-37 is filled only when the computation returns one. Otherwise the edit shows "----"
        // and the table keeps its old entry.
        ed_[kSlotP1_37]->setText(g.p1_37 ? QString::number(*g.p1_37) : QString("----"));
        if (g.p1_37) gainTable_[kGainSlots + kSlotP1_37] = static_cast<int16_t>(*g.p1_37);
        toggleColour(gbCalc_, calcRed_);
    } catch (const EntryError& e) {
        message(QString::fromStdString(e.what()));
    }
}

void TGain_Jog_F::showInDrive(int machine, const GainValues& v) {
    // The shown slots go to the labels, but all kGainSlots values are copied into the first half
    // of gainTable_. P1-37 shows "----" for machines without an inertia ratio, and the bandwidth
    // is derived from P2-04.
    for (GainSlot s : kShownSlots) stC_[s]->setText(QString::number(v[s]));
    if (!HasInertiaRatio(machine)) stC_[kSlotP1_37]->setText("----");
    for (int i = 0; i < kGainSlots; ++i) gainTable_[i] = v[i];
    stBW_->setText(QString::number(BandwidthOfP2_04(v[kSlotP2_04])));
    toggleColour(gbInDrive_, inDriveRed_);
}

void TGain_Jog_F::upload() {
    std::string error;
    const auto up = UploadGains(error);
    if (!up) {
        message(QString::fromStdString(error));
        return;
    }
    // The machine type is taken from the drive before the values are shown. Changing it runs
    // adaptToMachineType, so the layout matches the uploaded machine.
    cbMacType_->setCurrentIndex(up->machine);
    showInDrive(up->machine, up->values);
}

void TGain_Jog_F::import() {
    // This copies the label texts as they stand, including "----" or empty texts.
    for (GainSlot s : kShownSlots) ed_[s]->setText(stC_[s]->text());
    toggleColour(gbCalc_, calcRed_);
}

void TGain_Jog_F::download() {
    const int m = cbMacType_->currentIndex();
    // An empty edit (a gain the computation does not set) keeps the drive's value; text that
    // is not a number is refused before anything is sent.
    std::array<std::optional<int>, kGainSlots> given{};
    bool missing = false;
    // P1-37 is skipped before the empty check on machines without an inertia ratio, so it neither
    // counts as missing nor is parsed. Any text that is not an integer stops the download before
    // an upload or a write.
    for (GainSlot s : kShownSlots) {
        const QString text = ed_[s]->text().trimmed();
        if (s == kSlotP1_37 && !HasInertiaRatio(m)) continue;
        if (text.isEmpty()) {
            missing = true;
            continue;
        }
        bool ok = false;
        given[s] = text.toInt(&ok);
        if (!ok) {
            message("'" + ed_[s]->text() + "' is not a valid integer value (" +
                    QString::fromUtf8(GainSlotName(s).data(), GainSlotName(s).size()) + ")");
            return;
        }
    }
    GainValues drive{};
    // The drive is read only when some edit is empty. GainsOverDrive then fills those slots from
    // the drive. For example, with P2-25 empty and the rest given, only P2-25 keeps the drive's
    // value.
    if (missing) {
        std::string error;
        const auto up = UploadGains(error);
        if (!up) {
            message(QString::fromStdString(error));
            return;
        }
        drive = up->values;
    }
    std::array<int, kGainSlots> values = GainsOverDrive(given, drive);
    stBW_->setText(QString::number(BandwidthOfP2_04(values[kSlotP2_04])));
    DownloadQuestions ask;
    ask.confirm = [this] { return Ask(this, Msg(14, "Download to Drive?")); };
    // With a hook installed, the hook gets a fixed text. Otherwise TGainMsg_F asks, and only its
    // Yes lets the download switch to manual mode.
    ask.switchToManual = [this] {
        if (gQuestion) return gQuestion(this, "Not in Manual Tuning Mode !");
        TGainMsg_F dlg(this);
        return dlg.exec() == QDialog::Accepted;
    };
    // The flag is true only while DownloadGains runs, including any modal questions it asks.
    holdActivation_ = true;
    const DownloadReport r = DownloadGains(m, values, ask);
    holdActivation_ = false;
    // The second half of gainTable_ records the values handed to DownloadGains, whatever the
    // outcome. The In Drive column is updated only when the report carries read-back values, and
    // an error is shown only for Failed.
    for (GainSlot s : kShownSlots) gainTable_[kGainSlots + s] = static_cast<int16_t>(values[s]);
    if (r.readBack) showInDrive(m, r.values);
    if (r.outcome == DownloadOutcome::Failed) message(QString::fromStdString(r.error));
}

// --- on-line auto-tuning ----------------------------------------------------------------

void TGain_Jog_F::pageChanged(int page) {
    refreshComputeCaption();
    // The progress bar is visible only on the on-line page. Leaving that page needs no drive
    // access, so the function returns here.
    progress_->setVisible(page == kOnLinePage);
    if (page != kOnLinePage) return;
    bool ok = false;
    // The drive's P1-37 is in tenths: 35 gives 3.5 in the inertia-ratio edit. "----" or an empty
    // label fails to parse and leaves the edit alone.
    const int j = stC_[kSlotP1_37]->text().toInt(&ok);
    if (ok) edJ_Ratio_->setText(QString::number(j * 0.1));
    // A refusal or a failed read shows its text and returns to the off-line page. That re-entry
    // into pageChanged stops at the page check above.
    auto back = [this](const QString& text) {
        message(text);
        pgctlMethod_->setCurrentIndex(kOffLinePage);
    };
    if (const std::string r = TheDriveOwner().Refusal(DriveActivity::Tuning); !r.empty()) {
        back(QString::fromStdString(r));
        return;
    }
    std::string error;
    const auto p = ReadTuningPage(error);
    if (!p) {
        back(QString::fromStdString(error));
        return;
    }
    ckAssignBW_->setChecked(p->bandwidthAssigned());
    ckAssignBW0_->setChecked(!p->bandwidthAssigned());
    cbxP2_31_->setEnabled(p->bandwidthAssigned());
    gbP2_32_->setVisible(p->bandwidthAssigned());
    cbxP2_31_->setCurrentIndex(p->bwIndex);
    // Auto-exclusive is turned off so both buttons can end up unchecked when the mode is neither 1
    // nor 2. Qt does not uncheck the checked button of an auto-exclusive pair.
    rbX1_->setAutoExclusive(false);
    rbX2_->setAutoExclusive(false);
    rbX1_->setChecked(p->mode() == 1);
    rbX2_->setChecked(p->mode() == 2);
    rbX1_->setAutoExclusive(true);
    rbX2_->setAutoExclusive(true);
    edTurn_->setText(QString::number(p->turns));
    // The frequency is read in tenths: 125 shows as 12.5.
    edFreq_->setText(QString::number(p->freqX10 * 0.1));
    edTime_->setText(QString::number(p->timeS));
}

void TGain_Jog_F::assignBandwidth(bool byP2_31) {
    ckAssignBW_->setChecked(byP2_31);
    ckAssignBW0_->setChecked(!byP2_31);
    cbxP2_31_->setEnabled(byP2_31);
    gbP2_32_->setVisible(byP2_31);
    // Only assignment by P2-31 reads the drive. Switching back to the drive's bandwidth changes
    // only the controls.
    if (!byP2_31) return;
    int index = 0, p2_32 = 0;
    std::string error;
    if (!ReadTuningBandwidth(index, p2_32, error)) {
        message(QString::fromStdString(error));
        return;
    }
    cbxP2_31_->setCurrentIndex(index);
    // Only the last decimal digit of P2-32 selects the radio button: 21 gives 1 and checks X=1.
    rbX1_->setChecked(p2_32 % 10 == 1);
    rbX2_->setChecked(p2_32 % 10 == 2);
}

TuningRequest TGain_Jog_F::tuningRequest() const {
    TuningRequest r;
    // The three texts are passed as typed, not parsed here. A mode of 0 means neither radio button
    // is checked.
    r.turns = edTurn_->text().toStdString();
    r.freq = edFreq_->text().toStdString();
    r.time = edTime_->text().toStdString();
    r.assignBandwidth = ckAssignBW_->isChecked();
    r.bwIndex = cbxP2_31_->currentIndex();
    r.mode = rbX1_->isChecked() ? 1 : rbX2_->isChecked() ? 2 : 0;
    return r;
}

void TGain_Jog_F::writeNow() {
    std::string error;
    // This writes the on-line settings without starting a run.
    if (!WriteTuningSettings(tuningRequest(), error)) message(QString::fromStdString(error));
}

void TGain_Jog_F::startTuning() {
    std::string error;
    // tuning_.start asks the motor-run question through Ask. When start fails with an empty error,
    // nothing is shown.
    const bool started = tuning_.start(
        tuningRequest(), [this] { return Ask(this, Msg(13, "Motor will Run,Are you Ready ?")); },
        error);
    if (!started) {
        if (!error.empty()) message(QString::fromStdString(error));
        return;
    }
    refreshComputeCaption();
    // The pages are locked while a run is active, so the page cannot change under the timer.
    // endTuning unlocks them.
    pgctlMethod_->setEnabled(false);
    progress_->setRange(0, tuning_.progressMax());
    progress_->setValue(0);
    tmrWaitTuneOK_->start();
}

void TGain_Jog_F::tuneTick() {
    std::string error;
    const auto outcome = tuning_.tick(error);
    progress_->setValue(tuning_.progress());
    // Every outcome other than Running ends the run, with the error text for a port error.
    if (outcome != tools::CAutoTuning::Outcome::Running)
        endTuning(outcome, QString::fromStdString(error));
}

void TGain_Jog_F::endTuning(tools::CAutoTuning::Outcome outcome, const QString& error) {
    using Outcome = tools::CAutoTuning::Outcome;
    tmrWaitTuneOK_->stop();
    tuning_.stop();  // the user's Stop; after an outcome the run has ended already
    // A user's Stop (Idle) fills the bar; other outcomes keep the run's last progress.
    progress_->setValue(outcome == Outcome::Idle ? progress_->maximum() : tuning_.progress());
    refreshComputeCaption();
    pgctlMethod_->setEnabled(true);
    // Only the Idle outcome skips the upload. Complete, time-out and port error each show their
    // message and then read the drive's gains back into the In Drive column.
    if (outcome == Outcome::Idle) return;
    if (outcome == Outcome::Complete) message(Msg(9, "Auto Tuning Complete !"));
    if (outcome == Outcome::TimeOut) message(Msg(8, "Auto Tuning Time-out Error !"));
    if (outcome == Outcome::PortError) message(error);
    upload();
}

// --- GainPanelHost ------------------------------------------------------------------------

int TGain_Jog_F::machineTypeIndex() const {
    // This is -1 when the list has no current item.
    return cbMacType_->currentIndex();
}

void TGain_Jog_F::selectMachineType(int index) {
    cbMacType_->setCurrentIndex(index);
}

void TGain_Jog_F::setMachineTypeLocked(bool locked) {
    cbMacType_->setEnabled(!locked);
}

void TGain_Jog_F::selectMotorRow(int row) {
    cbMotorType_->setCurrentIndex(row);
}

// The inputs go into the off-line edits and the off-line page is selected; if that changes the
// page, pageChanged runs first.
bool TGain_Jog_F::computeGainsWith(const QString& inertiaRatio, int bandwidth) {
    edJ_Ratio_->setText(inertiaRatio);
    edBW_->setText(QString::number(bandwidth));
    pgctlMethod_->setCurrentIndex(kOffLinePage);
    // A computation that took its inputs switches the panel's colour.
    const bool redBefore = calcRed_;
    compute();
    // This is true only when compute reached toggleColour, that is, when both the entry check and
    // the motor lookup accepted the inputs.
    return calcRed_ != redBefore;
}

}  // namespace orva
