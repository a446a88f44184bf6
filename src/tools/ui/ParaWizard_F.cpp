// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/ParaWizard_F.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveOwner.h"
#include "link/Identify.h"
#include "params/FileObj.h"
#include "params/ParaListLogic.h"
#include "params/Parathread.h"
#include "tools/Dio.h"
#include "tools/Monthread.h"
#include "tools/ui/ParaWizardShared.h"
#include "ui/DialogHooks.h"
#include "ui/Icons.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"
#include "ui/TranslateCaptions.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

using namespace wizard;

namespace {
using namespace std::chrono_literals;

// The help topic number that showHelpPage hands to the main window's help hook.
constexpr int kHelpIdParaWizard = 1026;
// File-dialog filters, each entry a label followed by its glob in parentheses and separated by
// ";;": openFile uses kFilter and saveFile uses kSaveFilter.
constexpr const char* kFilter = "Parameter File (*.par) (*.par);;ALL(*.*) (*)";
constexpr const char* kSaveFilter = "Parameter File (*.par) (*.par);;ALL (*.*) (*)";

// Pairs a pulse-type code with its picture file. Codes of 100 and above are negative logic, and
// code % 100 picks the pulse form, as PulseLogicText and PulseTypeText read them.
struct PulseType {
    int code;
    const char* picture;
};
// One entry per radio button of the input dialog. PulseTypePixmap looks codes up here, so a code
// not listed gets a null pixmap.
constexpr PulseType kPulseTypes[] = {
    {0,   "Positive-AB.jpg"         },
    {1,   "Positive-PoNaRotaion.JPG"},
    {2,   "Positive-Pulse+Sym.JPG"  },
    {100, "Nagative-AB.JPG"         },
    {101, "Nagative-PoNaRotaion.JPG"},
    {102, "Nagative-Pulse+Sym.JPG"  },
};

}  // namespace

// --- Pulse type --------------------------------------------------------------------------------

QPixmap PulseTypePixmap(int code) {
    // A linear scan where the first entry with a matching code decides the result.
    for (const PulseType& p : kPulseTypes) {
        if (p.code != code) continue;
        // The maker's picture when it is installed, else our own diagram of the same name.
        const std::filesystem::path jpeg = Paths().resource(std::string("icons/") + p.picture);
        // The picture file is used as it is whenever it exists on disk.
        if (std::filesystem::exists(jpeg)) return QPixmap(Q(jpeg.string()));
        const std::string_view file(p.picture);
        // Otherwise the extension is stripped and the tool icon of the bare name is rendered to
        // fit 200x96, e.g. "Positive-AB.jpg" asks for "Positive-AB".
        return ToolIcon(file.substr(0, file.rfind('.'))).pixmap(QSize(200, 96));
    }
    // An unknown code yields a null pixmap, which callers test with isNull before using it.
    return {};
}

QString PulseLogicText(int code) {
    // Codes of 100 and above read as negative logic, e.g. 101 gives Nagative Logic and 2 gives
    // Positive Logic.
    return code >= 100 ? W(122, "Nagative Logic") : W(121, "Positive Logic");
}

QString PulseTypeText(int code) {
    // Only the last two digits choose the text, so 1 and 101 share one, and any remainder other
    // than 0 or 1 falls to Pulse+Direction.
    switch (code % 100) {
        case 0:
            return W(123, "AB phase Pulse");
        case 1:
            return W(124, "CW+CCW pulse");
        default:
            return W(125, "Pulse+Direction");
    }
}

// Builds two group boxes, positive logic then negative, each holding three picture-and-radio
// cells, then preselects the caller's code.
TParaWizardInput_F::TParaWizardInput_F(QWidget* parent, int code) : QDialog(parent) {
    setObjectName("ParaWizardInput_F");
    setWindowTitle("Parameter Wizard Input");
    auto* lay = new QVBoxLayout(this);
    // One button group spans both boxes, so the six radios are exclusive together, and each
    // radio's id is its code.
    group_ = new QButtonGroup(this);
    for (int logic = 0; logic < 2; ++logic) {
        auto* box = new QGroupBox(logic == 0 ? W(121, "Positive Logic") : W(122, "Nagative Logic"));
        auto* row = new QHBoxLayout(box);
        for (int t = 0; t < 3; ++t) {
            // Cell codes are logic * 100 + t, e.g. logic 1 and t 2 give 102, which matches the
            // codes in kPulseTypes.
            const int c = logic * 100 + t;
            auto* cell = new QVBoxLayout;
            auto* picture = new QToolButton(box);
            picture->setObjectName(QString("Image%1").arg(c));
            const QPixmap pix = PulseTypePixmap(c);
            // With a null pixmap the button simply has no icon.
            if (!pix.isNull()) {
                picture->setIcon(pix);
                picture->setIconSize(QSize(160, 80));
            }
            picture->setAutoRaise(true);
            auto* rb = new QRadioButton(PulseTypeText(c), box);
            rb->setObjectName(QString("rbType%1").arg(c));
            group_->addButton(rb, c);
            // Clicking the picture checks its radio, so either control selects the code.
            connect(picture, &QToolButton::clicked, rb, [rb] { rb->setChecked(true); });
            cell->addWidget(picture);
            cell->addWidget(rb);
            row->addLayout(cell);
        }
        lay->addWidget(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    choose(code);
}

void TParaWizardInput_F::choose(int code) {
    // button() finds no button for an id outside the group, so an unknown code leaves the
    // selection as it was.
    if (QAbstractButton* b = group_->button(code)) b->setChecked(true);
}

int TParaWizardInput_F::code() const {
    // checkedId is -1 when nothing is checked, and that case reports code 0.
    return group_->checkedId() < 0 ? 0 : group_->checkedId();
}

// --- The window --------------------------------------------------------------------------------

TParaWizard_F::TParaWizard_F(QWidget* parent) : QWidget(parent) {
    setObjectName("ParaWizard_F");
    setWindowTitle(Caption("Cap", "Parameter Initial Wizard"));
    // The working parameter set: loads fill it through ApplyPlan, and the pages, checks, save and
    // write all work on it.
    set_ = std::make_unique<PARA_CLASS>();
    // A failed database open only warns, and the window is still built.
    if (!db_.open())
        ParaShow(this, "It can't connect to DB! Please set it manually! in ParaWizard");
    // Window messages posted to target_ are passed to the session, which reports back through this
    // window's observer methods.
    target_ = new WindowMessageTarget(this, [this](const WindowMessage& m) { session_.Handle(m); });
    session_.observer = this;
    // The language at creation is remembered so that changeEvent can detect a switch.
    lang_ = nLangSW.load();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The tool bar and the pages are built before hidePages and layoutPages, which use the widgets
    // they create.
    buildToolBar(lay);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("pgcWizard");
    lay->addWidget(tabs_, 1);
    buildPages();
    // Ctrl+A flips the diagnostic tabs (the loaded values and the check report) on and off.
    auto* ctrlA = new QShortcut(QKeySequence("Ctrl+A"), this);
    connect(ctrlA, &QShortcut::activated, this, &TParaWizard_F::toggleDiagnostics);
    // Nothing is shown until a load finishes, and loadDone reveals the pages.
    hidePages();
    refreshHeaders();
    move(10, 10);
    resize(sizeHint());
}

TParaWizard_F::~TParaWizard_F() {
    // The message target is revoked before the thread is stopped and the open flag is cleared.
    target_->revoke();
    // Only a running job is stopped, with up to three seconds allowed for the thread to go idle.
    if (running_ && thrdPara) {
        thrdPara->Stop();
        thrdPara->WaitIdle(3000ms);
    }
    WindowOpen.paraWizard = false;
}

void TParaWizard_F::closeEvent(QCloseEvent* e) {
    // Closing clears the same open flag that the destructor clears.
    WindowOpen.paraWizard = false;
    e->accept();
}

CParaThread& TParaWizard_F::thr() {
    // The parameter thread is created on first use and then kept. session_ is constructed with it,
    // and begin binds the session to it again on each command.
    if (!thrdPara) thrdPara = std::make_unique<CParaThread>();
    return *thrdPara;
}

int32_t TParaWizard_F::wizardDevice() const {
    // The identity code of the loaded set decides which fields, pages and gear rows apply.
    return set_->DevInf.identityCode();
}

bool TParaWizard_F::busy() const {
    return running_;
}

void TParaWizard_F::hidePages() {
    // Every tab, the tab widget and the mode list's tool-bar action are hidden, so no stale page
    // or mode choice shows while no set is loaded.
    for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabVisible(i, false);
    tabs_->setVisible(false);
    modeAction_->setVisible(false);
}

bool TParaWizard_F::pageShown(WizardPage page) const {
    // at() throws for a page that has no widget. Tabs hold scroll areas wrapping the pages, so
    // each scroll area's inner widget is compared, and a match counts as shown only when its tab
    // is visible and the tab widget is not hidden.
    const QWidget* w = pageWidgets_.at(page);
    for (int i = 0; i < tabs_->count(); ++i)
        if (const auto* scroll = qobject_cast<const QScrollArea*>(tabs_->widget(i)))
            if (scroll->widget() == w) return !tabs_->isHidden() && tabs_->isTabVisible(i);
    return false;
}

void TParaWizard_F::layoutPages(int mode) {
    const WizardPages shown = WizardPagesFor(mode);
    // The five flags are set on tabs 0 to 4 in turn, which relies on the first five tabs being
    // General, Position, Speed, Torque and Pr in that order.
    const bool on[] = {shown.general, shown.position, shown.speed, shown.torque, shown.pr};
    for (size_t i = 0; i < 5; ++i) tabs_->setTabVisible(static_cast<int>(i), on[i]);
    // The written-status tab shows when its check box is on or diagnostics are on, while the two
    // diagnostic tabs follow the diagnostics flag alone.
    tabs_->setTabVisible(tabs_->indexOf(tsWrittenStatus_),
                         cbShowWrittenVals_->isChecked() || diagnostics_);
    tabs_->setTabVisible(tabs_->indexOf(diagValues_), diagnostics_);
    tabs_->setTabVisible(tabs_->indexOf(diagReport_), diagnostics_);
    // A switch panel is visible only when the rules place that switch on some page in this mode.
    for (const auto& [name, panel] : panels_)
        panel->setVisible(WizardFieldPage(name, mode).has_value());
    // The shared torque group moves to whichever page holds the torque filter in this mode,
    // inserted just before that layout's last item.
    if (const auto page = WizardFieldPage("torqueFilter", mode)) {
        QVBoxLayout* v = pageLayouts_[*page];
        v->insertWidget(v->count() - 1, gbTorqueShared_);
    }
    // Mode 4 renames the speed zero-input caption and mode 5 the torque one. Other modes keep the
    // digital-input caption.
    stSinSR0_->setText(mode == 4 ? Caption("stSzinSR0", "Speed Command is 0")
                                 : Caption("stSinSR0", "External TREF Digital Input"));
    stTinTR0_->setText(mode == 5 ? Caption("stTzinTR0", "Torque Command is 0")
                                 : Caption("stTinTR0", "External TREF Digital Input"));
    // Only the A drive has the P2-60~P2-62 gear parameters, so the title lists them and the
    // P2-61/P2-62 rows, the filter-width list and the P1-46 radios show only there. The monitor
    // list is likewise enabled only for the A drive.
    const bool a = wizardDevice() == kIdentityOrvaA;
    gbGR_->setTitle(Caption("gbGR", "Electronic Gear") +
                    (a ? "(P1-44,P1-45,P2-60~P2-62)" : "(P1-44,P1-45,P1-15)"));
    for (const char* n : {"edP261", "edP262"}) {
        edits_[n]->setVisible(a);
        ranges_[n]->setVisible(a);
        captions_[n]->setVisible(a);
        gearRatios_[n]->setVisible(a);
        // labelForField finds the form row's own label for the ratio widget, and rows without one
        // are skipped.
        if (QWidget* l = static_cast<QFormLayout*>(gbGR_->layout())->labelForField(gearRatios_[n]))
            l->setVisible(a);
    }
    rgP100Y_->setVisible(a);
    cbxMonitor_->setEnabled(a);
    rbP146Y0_->setVisible(a);
    rbP146Y1_->setVisible(a);
}

// Fills every control from the form, then recomputes switch-dependent enabling and the gear
// ratios. List and switch signals are blocked while they are filled, so their change handlers
// don't run halfway through.
void TParaWizard_F::showForm(const WizardForm& f) {
    const int32_t type = wizardDevice();
    const PARA_CLASS& set = *set_;
    // Every field empty and disabled first; those of parameters the set holds get their value.
    for (auto& [name, e] : edits_) {
        e->clear();
        e->setEnabled(false);
        ranges_[name]->clear();
    }
    for (const WizardField& w : WizardFieldsFor(type)) {
        // A parameter that is missing from the set, or marked absent in its configuration, keeps
        // an empty and disabled field but still gets its caption.
        const PARA_ITEM* r = set.FindByNo(w.gp, w.no);
        QLineEdit* e = edits_[w.edit];
        // The caption is the code plus the description, e.g. gp 1 and no 44 give "P1-44 " followed
        // by the text.
        captions_[w.edit]->setText(Q(ParaCode(w.gp, w.no) + " " +
                                     ParaDescription(type, set.DevInf.nDev2, w.gp, w.no, "")));
        if (!r || r->Conf.isAbsent()) continue;
        const auto it = f.edits.find(w.edit);
        // A present field that the form has no text for is enabled but empty.
        e->setText(it != f.edits.end() ? Q(it->second) : QString());
        e->setEnabled(true);
        // Range labels are filled only for present parameters, and updateSwitchEdits reads an
        // empty range as an absent one.
        ranges_[w.edit]->setText(Q(WizardRangeLabel(r->Conf)));
    }
    // DI/DO rows beyond the drive's count are cleared and disabled.
    const DioCounts counts = DioCountsFor(type);
    auto rows = [&](bool di, std::vector<QComboBox*>& lists, std::vector<QRadioButton*>& as,
                    std::vector<QRadioButton*>& bs, const DioChoice* choices, int count) {
        const auto entries = DioFunctionList(type, set.DevInf.nDev2, di);
        for (size_t r = 0; r < lists.size(); ++r) {
            // Rows from count upward are disabled, e.g. with count 4 only rows 0 to 3 are live.
            const bool present = static_cast<int>(r) < count;
            QSignalBlocker block(lists[r]);
            lists[r]->clear();
            lists[r]->setEnabled(present);
            as[r]->setEnabled(present);
            bs[r]->setEnabled(present);
            // Auto-exclusivity is off while both radios are set, because an exclusive pair cannot
            // be left with neither checked. That is how absent rows end up with both radios clear.
            as[r]->setAutoExclusive(false);
            bs[r]->setAutoExclusive(false);
            as[r]->setChecked(present && choices[r].aContact);
            bs[r]->setChecked(present && !choices[r].aContact);
            as[r]->setAutoExclusive(true);
            bs[r]->setAutoExclusive(true);
            if (!present) continue;
            for (const std::string& e : entries) lists[r]->addItem(Q(e));
            // A function index past the end of the list selects nothing (-1).
            lists[r]->setCurrentIndex(choices[r].function < lists[r]->count() ? choices[r].function
                                                                              : -1);
        }
    };
    // The form's DI and DO arrays are read by row index, so each must have at least as many
    // entries as its combo rows.
    rows(true, di_, diA_, diB_, f.di.data(), counts.di);
    rows(false, do_, doA_, doB_, f.dout.data(), counts.dout);
    (f.cw ? rbCW_ : rbCCW_)->setChecked(true);
    cbEncoderNegative_->setChecked(f.encoderNegative);
    cbxMonitor_->setCurrentIndex(f.monitorPolarity);
    (f.p146Y == 1 ? rbP146Y1_ : rbP146Y0_)->setChecked(true);
    // On the A drive the P1-46 range label follows the radio: option 1 shows 20~2500 and option 0
    // shows 1~125.
    if (type == kIdentityOrvaA) lbP146Range_->setText(f.p146Y == 1 ? "(20~2500)" : "(1~125)");
    rgP100Y_->setCurrentIndex(f.filterWidth);
    showPulseType(f.pulseType);
    const std::pair<const char*, bool> sw[] = {
        {"positionFilter",      f.positionFilter     },
        {"speedFilter",         f.speedFilter        },
        {"torqueFilter",        f.torqueFilter       },
        {"sCurve",              f.sCurve             },
        {"torqueLimitPosition", f.torqueLimitPosition},
        {"torqueLimitSpeed",    f.torqueLimitSpeed   },
        {"speedLimitTorque",    f.speedLimitTorque   },
    };
    // Each name must already be a key of switches_.
    for (const auto& [name, on] : sw) {
        QSignalBlocker block(switches_[name]);
        switches_[name]->setChecked(on);
    }
    // These run last because enabling depends on the switches just set, and the gear texts are
    // read from the filled edits.
    updateSwitchEdits();
    updateGear();
}

void TParaWizard_F::updateSwitchEdits() {
    for (const auto& [name, edits] : switchEdits_) {
        // A field governed by a switch is enabled only when the switch is on and the field has a
        // range, that is, when its parameter is present.
        const bool on = switches_[name]->isChecked();
        for (const std::string& e : edits)
            edits_[e]->setEnabled(on && !ranges_[e]->text().isEmpty());
    }
}

void TParaWizard_F::updateGear() {
    std::map<std::string, std::string> texts;
    for (const char* n : {"edP144", "edP145", "edP260", "edP261", "edP262"})
        texts[n] = edits_[n]->text().toStdString();
    // GearRatioTexts derives an error text and ratio texts from the five gear edits for this
    // device.
    const GearTexts g = GearRatioTexts(wizardDevice(), texts);
    lbGearError_->setText(Q(g.error));
    const char* numerators[] = {"edP144", "edP260", "edP261", "edP262"};
    // Ratio i goes beside numerators[i], and missing ratios clear their labels, e.g. two ratios
    // fill only edP144 and edP260.
    for (size_t i = 0; i < 4; ++i)
        gearRatios_[numerators[i]]->setText(i < g.ratios.size() ? Q(g.ratios[i]) : QString());
}

void TParaWizard_F::showPulseType(int code) {
    // The stored code is what form() reports and what the next input dialog starts from.
    pulseType_ = code;
    // The page's picture button is looked up by its object name.
    auto* image = findChild<QToolButton*>("Image12");
    const QPixmap pix = PulseTypePixmap(code);
    image->setIcon(pix.isNull() ? QIcon() : QIcon(pix));
    image->setText(PulseTypeText(code));
    lbLogic_->setText(PulseLogicText(code));
    lbPulse_->setText(PulseTypeText(code));
}

void TParaWizard_F::choosePulseType() {
    TParaWizardInput_F dlg(this, pulseType_);
    // The code changes only when the dialog is accepted, so Cancel keeps the current one.
    if (ParaExec(&dlg) == QDialog::Accepted) showPulseType(dlg.code());
}

// Reads the on-screen state back into a WizardForm, the reverse of showForm. Save and write both
// check this form.
WizardForm TParaWizard_F::form() const {
    WizardForm f;
    // The mode keeps its default when the list text maps to no mode.
    if (const auto m = WizardModeOfListText(cbCtlMode_->currentText().toStdString())) f.mode = *m;
    for (const auto& [name, e] : edits_) f.edits[name] = e->text().toStdString();
    for (size_t r = 0; r < di_.size(); ++r)
        f.di[r] = {DioFunctionOfEntry(di_[r]->currentText().toStdString()).value_or(0),
                   diA_[r]->isChecked()};
    for (size_t r = 0; r < do_.size(); ++r)
        f.dout[r] = {DioFunctionOfEntry(do_[r]->currentText().toStdString()).value_or(0),
                     doA_[r]->isChecked()};
    f.cw = rbCW_->isChecked();
    f.encoderNegative = cbEncoderNegative_->isChecked();
    // currentIndex is -1 when nothing is selected, which is clamped to 0. The filter width below
    // is handled the same way.
    f.monitorPolarity = std::max(0, cbxMonitor_->currentIndex());
    f.p146Y = rbP146Y1_->isChecked() ? 1 : 0;
    f.pulseType = pulseType_;
    f.filterWidth = std::max(0, rgP100Y_->currentIndex());
    f.positionFilter = switches_.at("positionFilter")->isChecked();
    f.speedFilter = switches_.at("speedFilter")->isChecked();
    f.torqueFilter = switches_.at("torqueFilter")->isChecked();
    f.sCurve = switches_.at("sCurve")->isChecked();
    f.torqueLimitPosition = switches_.at("torqueLimitPosition")->isChecked();
    f.torqueLimitSpeed = switches_.at("torqueLimitSpeed")->isChecked();
    f.speedLimitTorque = switches_.at("speedLimitTorque")->isChecked();
    return f;
}

QLineEdit* TParaWizard_F::edit(const std::string& name) const {
    // An unknown name returns null rather than inserting an entry.
    const auto it = edits_.find(name);
    return it == edits_.end() ? nullptr : it->second;
}

bool TParaWizard_F::selectMode(int mode) {
    // Matching is by the mode each list text maps to, not by position, because the list depends on
    // the device. The result is false when the mode is not offered.
    for (int i = 0; i < cbCtlMode_->count(); ++i)
        if (WizardModeOfListText(cbCtlMode_->itemText(i).toStdString()) == mode) {
            cbCtlMode_->setCurrentIndex(i);
            return true;
        }
    return false;
}

void TParaWizard_F::refreshHeaders() {
    // The table headers lie outside the caption walk, so they are set at construction and again on
    // each activation.
    sgWrittenStatus_->setHorizontalHeaderLabels({W(71, "Parameter"), W(72, "Original Vals"),
                                                 W(73, "Setting Vals"), W(74, "Write Result"),
                                                 W(75, "Reason")});
}

void TParaWizard_F::toggleDiagnostics() {
    // The flag always flips, but the tabs are re-laid only while a set is loaded. Otherwise
    // layoutPages applies the flag at the next load.
    diagnostics_ = !diagnostics_;
    if (!loaded_) return;
    tabs_->setTabVisible(tabs_->indexOf(tsWrittenStatus_),
                         cbShowWrittenVals_->isChecked() || diagnostics_);
    tabs_->setTabVisible(tabs_->indexOf(diagValues_), diagnostics_);
    tabs_->setTabVisible(tabs_->indexOf(diagReport_), diagnostics_);
}

void TParaWizard_F::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Nothing happens unless the window has just become active.
    if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    TranslateCaptions(this);
    refreshHeaders();
    // Captions refresh on every activation, but only a changed language unloads the set and hides
    // the pages until the next read.
    if (lang_ == nLangSW.load()) return;
    // The lists and captions are in the old language until the next load.
    lang_ = nLangSW.load();
    loaded_ = false;
    hidePages();
}

void TParaWizard_F::showHelpPage() {
    // Without main-window hooks, help does nothing.
    if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpIdParaWizard);
}

// --- The thread --------------------------------------------------------------------------------

void TParaWizard_F::setBusy(bool on) {
    running_ = on;
    // While the thread runs, every tool-bar action except help is disabled.
    for (QAction* a : tools_)
        if (a->objectName() != "tbHelp") a->setEnabled(!on);
}

bool TParaWizard_F::begin(int32_t command, int followUp) {
    CParaThread& t = thr();
    // The session is bound to the thread, and its activity tells the drive owner whether this is a
    // wizard write or a read.
    session_.SetThread(t);
    session_.activity =
        command == kParaCmdWriteMarked ? DriveActivity::WizardWrite : DriveActivity::WizardRead;
    // The command is not sent unless the thread goes idle within three seconds.
    if (!t.WaitIdle(3000ms)) {
        ParaShow(this, L(24, "Thread not Response !"));
        return false;
    }
    // When begin is refused, the session's error is shown and the window stays idle.
    if (!session_.Begin(*set_, command, followUp, target_->target())) {
        ParaShow(this, Q(session_.error));
        return false;
    }
    setBusy(true);
    return true;
}

bool TParaWizard_F::startLoad(const ParaLoadPlan& plan, bool fromFile, const std::string& file) {
    // The failure heading depends on the source, with file loads using the list editor's
    // open-failed text.
    const QString head =
        fromFile ? L(87, "Open file failed!") + " \n" : QString("Read Para. Failed! \n");
    // A plan that is not ok is reported before anything changes.
    if (!plan.ok) {
        ParaShow(this, head + Q(plan.error));
        return false;
    }
    // Clears the loaded state and hides the pages before the set is replaced, so old pages cannot
    // be edited during the load.
    loaded_ = false;
    hidePages();
    fromFile_ = fromFile;
    fileName_ = file;
    session_.fileName = file;
    ApplyPlan(*set_, plan);
    // Progress restarts at 0 of 1 until SizesKnown sets the real maximum.
    progress_->setValue(0);
    progress_->setMaximum(1);
    progress_->setVisible(true);
    return begin(plan.command, plan.followUp);
}

void TParaWizard_F::readFromDrive() {
    // A non-empty refusal from the drive owner stops the read.
    if (const std::string r = TheDriveOwner().Refusal(DriveActivity::WizardRead); !r.empty()) {
        ParaShow(this, Q(r));
        return;
    }
    // A monitor thread that is not suspended is stopped and waited for before the drive is
    // identified.
    if (thrdMon && !thrdMon->isSuspended()) thrdMon->StopAndWait();
    DEV_INF drv;
    if (!IdentifyDriveInf(kIdentifyAcquire, drv)) {
        ParaShow(this, Q(SysText(103, "Connecting Device Failed!")) + "\n\n" + Q(ErrMsg.get()));
        return;
    }
    if (IsKeypad(drv.identityCode())) {
        ParaShow(this, "Don't Support This Device!");
        return;
    }
    startLoad(PlanDriveRead(db_, drv), false, {});
}

void TParaWizard_F::openFile() {
    const QString path = ParaChooseFile(this, L(34, "Load Parameter file"), kFilter, false);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) openParFile(path);
}

void TParaWizard_F::openParFile(const QString& path) {
    const std::filesystem::path p(path.toStdString());
    if (!std::filesystem::exists(p)) {
        ParaShow(this, Q(SysText(29, "File not Exists !")));
        return;
    }
    // Only the .par suffix is accepted, compared case-insensitively, so X.PAR passes.
    if (QFileInfo(path).suffix().toLower() != "par") {
        ParaShow(this, L(84, "Don't support this file format!"));
        return;
    }
    const CFileObj file(p);
    if (!file.bOpen) {
        ParaShow(this, L(87, "Open file failed!") + " \n" + Q(ErrMsg.get()));
        return;
    }
    startLoad(PlanParFileOpen(db_, file), true, p.string());
}

void TParaWizard_F::saveFile() {
    // Nothing can be saved until a load has completed.
    if (!loaded_) {
        ParaShow(this, W(4, "No Parameters can be Saved !"));
        return;
    }
    const QString path = ParaChooseFile(this, W(35, "Save to Parameter file"), kSaveFilter, true);
    if (path.isEmpty()) return;
    // Asks before overwriting, and a No ends the save.
    if (QFileInfo::exists(path) &&
        !ParaAsk(this, W(6, "Write Parameter file"), W(5, "File Existed, Overwrite it ?")))
        return;
    if (QFileInfo(path).suffix().toLower() != "par") {
        ParaShow(this, W(70, "Don't support this file format!"));
        return;
    }
    // The form is checked against the set for this device. The report fills the diagnostic tab,
    // and a non-empty report blocks the save.
    const std::string report = CheckWizardForm(form(), *set_, wizardDevice());
    diagReport_->setPlainText(Q(report));
    if (!report.empty()) {
        ParaShow(this, Q(report));
        return;
    }
    if (SaveWizardParameterFile(std::filesystem::path(path.toStdString()), *set_, mdl_))
        ParaShow(this, W(7, "Parameter File Save OK !"));
    else
        ParaShow(this, Q(ErrMsg.get()));
}

void TParaWizard_F::writeToDrive() {
    // The write is refused before the drive is touched whenever WizardWriteStartRefusal returns
    // text.
    const std::string refusal = WizardWriteStartRefusal(loaded_);
    if (!refusal.empty()) {
        ParaShow(this, Q(refusal));
        return;
    }
    DEV_INF drv;
    if (!IdentifyDriveInf(kIdentifyAcquire, drv)) {
        ParaShow(this, Q(SysText(103, "Connecting Device Failed!")) + "\n\n" + Q(ErrMsg.get()));
        return;
    }
    WizardWriteFacts facts;
    facts.loaded = loaded_;
    // The decision uses the drive just identified and the current form. Its report fills the
    // diagnostic tab whatever the outcome, and a refusal text takes precedence over the report
    // when explaining a stop.
    const WizardWriteVerdict v = DecideWizardWriteOnDrive(thr(), facts, drv, form(), *set_);
    diagReport_->setPlainText(Q(v.report));
    if (!v.proceed()) {
        ParaShow(this, Q(v.refusal.empty() ? v.report : v.refusal));
        return;
    }
    // The status table is rebuilt from the items marked to write: code, value as loaded (blank if
    // not recorded), value to write, and two cells that Written and Failed fill later.
    writeLog_.clear();
    sgWrittenStatus_->setRowCount(0);
    for (const auto& g : set_->pParAry)
        for (const PARA_ITEM& item : g) {
            if (!item.bToWrite) continue;
            const int row = sgWrittenStatus_->rowCount();
            sgWrittenStatus_->insertRow(row);
            const auto orig = original_.find({item.nGp, item.nNo});
            const QString cells[] = {
                Q(ParaCode(item.nGp, item.nNo)),
                orig == original_.end() ? QString() : QString::number(orig->second),
                QString::number(item.nValue), QString(), QString()};
            for (int c = 0; c < 5; ++c)
                sgWrittenStatus_->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
    // Only changed values are written, and no follow-up command comes after.
    session_.writeOption = kWriteChanged;
    begin(kParaCmdWriteMarked, kFuNothing);
}

// --- What the session shows --------------------------------------------------------------------

void TParaWizard_F::step() {
    // Progress never passes its maximum.
    progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
}

void TParaWizard_F::SizesKnown() {
    // The maximum is two steps per record plus nTotGpNo, at least 1, e.g. 100 records with
    // nTotGpNo 8 give 208.
    progress_->setMaximum(std::max(1, 2 * set_->totalRecords() + set_->nTotGpNo));
}

void TParaWizard_F::GroupStarted(int /*count*/) {
    // GroupStarted, ConfShown and ValueShown each advance progress by one.
    step();
}

void TParaWizard_F::ConfShown(int /*g*/, int /*index*/) {
    step();
}

void TParaWizard_F::ValueShown(int /*g*/, int /*index*/, const PARA_ITEM& /*item*/) {
    step();
}

void TParaWizard_F::Written(int g, int index) {
    // g indexes the group and index indexes the item within it.
    const PARA_ITEM& item = set_->pParAry[size_t(g)][size_t(index)];
    const std::string name = ParaCode(item.nGp, item.nNo);
    writeLog_ += name + " " + MsgText(kSection, 110, "Parameter Writting Success!") + ", \n";
    // The status row is found by its code in column 0, and its result cell in column 3 is marked
    // successful.
    const auto rows = sgWrittenStatus_->findItems(Q(name), Qt::MatchExactly);
    for (QTableWidgetItem* it : rows)
        if (it->column() == 0)
            sgWrittenStatus_->setItem(it->row(), 3,
                                      new QTableWidgetItem(W(110, "Parameter Writting Success!")));
}

void TParaWizard_F::Failed(const std::string& text, int64_t how) {
    // Panel and log failures only add to the report, leaving the job and the busy state as they
    // are.
    if (how == kFailPanel || how == kFailLog) {
        diagReport_->appendPlainText(Q(text));
        return;
    }
    setBusy(false);
    progress_->hide();
    // A failed write puts the reason in column 4 of every row that has no result yet. The set
    // stays loaded and the pages stay shown.
    if (session_.current() == kParaCmdWriteMarked) {
        for (int r = 0; r < sgWrittenStatus_->rowCount(); ++r)
            if (!sgWrittenStatus_->item(r, 3) || sgWrittenStatus_->item(r, 3)->text().isEmpty())
                sgWrittenStatus_->setItem(r, 4, new QTableWidgetItem(Q(text)));
        ParaShow(this, Q(text));
        return;
    }
    // A failed read or open unloads the set and hides the pages.
    hidePages();
    loaded_ = false;
    ParaShow(this,
             (fromFile_ ? L(87, "Open file failed!") + " \n" : QString("Read Para. Failed! \n")) +
                 Q(text));
}

void TParaWizard_F::Done(int64_t message) {
    // Only the loaded and write-done messages act, and any other message is ignored.
    if (message == kPmLoaded) {
        loadDone();
    } else if (message == kPmWriteDone) {
        setBusy(false);
        ParaShow(this, L(28, "Write Parameters to Device OK !"));
    }
}

void TParaWizard_F::Idle(bool followUp) {
    // While a follow-up command is pending, the window stays busy.
    if (!followUp) setBusy(false);
}

void TParaWizard_F::loadDone() {
    setBusy(false);
    progress_->hide();
    // The session's model info is copied into the window and into the set.
    mdl_ = session_.modelInfo;
    set_->MdlInf = mdl_;
    const int32_t type = wizardDevice();
    // Only the two known identities go on. Any other leaves the set unloaded and the pages hidden,
    // as startLoad left them.
    if (type != kIdentityOrvaA && type != kIdentityOrvaB) {
        ParaShow(this, L(44, "Unknown Connected Device !"));
        return;
    }
    // Every value is snapshotted as loaded, and writeToDrive shows these in its original column.
    original_.clear();
    QString values;
    for (const auto& g : set_->pParAry)
        for (const PARA_ITEM& item : g) {
            original_[{item.nGp, item.nNo}] = item.nValue;
            values += Q(ParaCode(item.nGp, item.nNo)) + " = " + QString::number(item.nValue) + "\n";
        }
    diagValues_->setPlainText(values);
    if (fromFile_) {
        setWindowTitle(Caption("Cap", "Parameter Initial Wizard") + " : " +
                       Q(DeviceNameText(type, set_->DevInf.nDev2)) + " [" + Q(fileName_) + "]");
        ParaShow(this, L(25, "Read from Para File OK !"));
    } else {
        ParaShow(this, L(27, "Read from Driver OK !"));
    }
    loaded_ = true;
    // The mode list is refilled for the device with signals blocked, falling back to the first
    // entry when the set's mode is not offered.
    WizardForm f = FillWizardForm(*set_, type);
    {
        QSignalBlocker block(cbCtlMode_);
        cbCtlMode_->clear();
        for (const std::string& t : WizardModeListTexts(type)) cbCtlMode_->addItem(Q(t));
        if (!selectMode(f.mode)) cbCtlMode_->setCurrentIndex(0);
    }
    // The mode is read back from the list, so a fallback entry's mode replaces the one derived
    // from the set.
    if (const auto m = WizardModeOfListText(cbCtlMode_->currentText().toStdString())) f.mode = *m;
    lbInfo1_->clear();
    // The tabs and the mode action are shown before layoutPages chooses the visible tabs, then the
    // form is filled and the first tab selected.
    tabs_->setVisible(true);
    modeAction_->setVisible(true);
    layoutPages(f.mode);
    showForm(f);
    tabs_->setCurrentIndex(0);
}

}  // namespace orva
