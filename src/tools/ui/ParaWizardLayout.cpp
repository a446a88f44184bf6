// SPDX-License-Identifier: GPL-3.0-or-later
// How the parameter wizard is laid out: its tool bar and its pages, group by group.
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
#include "tools/ui/ParaWizard_F.h"
#include "ui/DialogHooks.h"
#include "ui/Icons.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"
#include "ui/TranslateCaptions.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

using namespace wizard;

void TParaWizard_F::buildToolBar(QVBoxLayout* lay) {
    auto* bar = new QToolBar(this);
    bar->setObjectName("tbWizard");
    // Adds a tool bar action whose tooltip repeats its text and which calls the given member when
    // triggered. It records the action in tools_ in creation order, so tools_.back() is always the
    // action just made.
    auto tool = [&](const char* name, const char* text, void (TParaWizard_F::*fn)()) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, fn);
        tools_.push_back(a);
    };
    tool("tbRead", "Read", &TParaWizard_F::readFromDrive);
    tool("tbOpen", "Open", &TParaWizard_F::openFile);
    tool("tbSave", "Save", &TParaWizard_F::saveFile);
    tool("tbWrite", "Write", &TParaWizard_F::writeToDrive);
    tool("tbHelp", "Help", &TParaWizard_F::showHelpPage);
    // The help shortcut goes on the last pushed action, so this line must stay directly after the
    // Help entry.
    tools_.back()->setShortcut(QKeySequence::HelpContents);
    bar->addSeparator();
    cbCtlMode_ = new QComboBox(bar);
    cbCtlMode_->setObjectName("cbCtlMode");
    cbCtlMode_->setMinimumWidth(307);
    cbCtlMode_->view()->setMinimumWidth(500);
    modeAction_ = bar->addWidget(cbCtlMode_);
    // The handler runs only after loading and only when the item text names a wizard mode. It
    // refills the form from the current set and device, replaces just the mode, re-lays out the
    // pages for that mode and then shows the form, so the fields land on the pages the new mode
    // gives them.
    connect(cbCtlMode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const auto mode = WizardModeOfListText(cbCtlMode_->itemText(i).toStdString());
        if (!mode || !loaded_) return;
        lbInfo1_->setText(W(116, "Must Reboot to Enable Setting!"));
        WizardForm f = FillWizardForm(*set_, wizardDevice());
        f.mode = *mode;
        layoutPages(*mode);
        showForm(f);
    });
    cbShowWrittenVals_ = new QCheckBox("Show Written Values", bar);
    cbShowWrittenVals_->setObjectName("cbShowWrittenVals");
    bar->addWidget(cbShowWrittenVals_);
    connect(cbShowWrittenVals_, &QCheckBox::toggled, this, [this](bool on) {
        // The Written Values tab stays visible while diagnostics_ is set, even with the box
        // unchecked.
        tabs_->setTabVisible(tabs_->indexOf(tsWrittenStatus_), on || diagnostics_);
    });
    lbInfo1_ = new QLabel(bar);
    lbInfo1_->setObjectName("lbInfo1");
    bar->addWidget(lbInfo1_);
    progress_ = new QProgressBar(bar);
    progress_->setObjectName("ProgressBar1");
    progress_->setMaximumWidth(200);
    // Hidden until an operation shows it; the tool bar keeps its slot.
    progress_->hide();
    bar->addWidget(progress_);
    lay->addWidget(bar);
}

// Creates an edit with a range label and a caption, keyed by the full name in edits_, ranges_ and
// captions_; a repeated name replaces the earlier entries. The name needs at least two characters,
// and its first two are dropped for the label names. For example, "edP146" gives the range label
// "lbP146Range" and the caption "stP146", and the caption text is the name itself.
QLineEdit* TParaWizard_F::addField(QFormLayout* form, const std::string& name) {
    auto* e = new QLineEdit;
    e->setObjectName(Q(name));
    e->setMaximumWidth(110);
    auto* range = new QLabel;
    range->setObjectName(Q("lb" + name.substr(2) + "Range"));
    auto* caption = new QLabel(Q(name));
    caption->setObjectName(Q("st" + name.substr(2)));
    auto* row = new QHBoxLayout;
    row->addWidget(e);
    row->addWidget(range);
    row->addStretch(1);
    form->addRow(caption, row);
    edits_[name] = e;
    ranges_[name] = range;
    captions_[name] = caption;
    return e;
}

// Toggling any switch calls updateSwitchEdits. The box is not stored here; callers put it in
// switches_ under a key whose edits they list in switchEdits_.
QCheckBox* TParaWizard_F::addSwitch(QFormLayout* form, const char* objectName,
                                    const QString& text) {
    auto* cb = new QCheckBox(text);
    cb->setObjectName(objectName);
    form->addRow(cb);
    connect(cb, &QCheckBox::toggled, this, &TParaWizard_F::updateSwitchEdits);
    return cb;
}

namespace {
// A group box with a form layout.
QFormLayout* Group(QVBoxLayout* page, QGroupBox*& box, const char* name, const QString& title) {
    // The box comes back through the reference so callers can keep it, as with gbGR_ and panels_.
    // Boxes appear on the page in the order Group is called.
    box = new QGroupBox(title);
    box->setObjectName(name);
    auto* form = new QFormLayout(box);
    page->addWidget(box);
    return form;
}
}  // namespace

void TParaWizard_F::buildPages() {
    // The enum value of each page indexes kPageNames and kPageCaptions, so those arrays must
    // follow the enum's order. The tabs appear in the order of this table.
    const std::pair<WizardPage, void (TParaWizard_F::*)()> builders[] = {
        {WizardPage::General,  &TParaWizard_F::buildGeneral },
        {WizardPage::Position, &TParaWizard_F::buildPosition},
        {WizardPage::Speed,    &TParaWizard_F::buildSpeed   },
        {WizardPage::Torque,   &TParaWizard_F::buildTorque  },
        {WizardPage::Pr,       &TParaWizard_F::buildPr      },
    };
    for (const auto& [page, build] : builders) {
        const auto i = static_cast<size_t>(page);
        auto* content = new QWidget;
        auto* v = new QVBoxLayout(content);
        // Registered before the builder runs, because each builder fetches its layout from
        // pageLayouts_.
        pageLayouts_[page] = v;
        pageWidgets_[page] = content;
        (this->*build)();
        // The stretch keeps the groups packed at the top of the scroll area.
        v->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(kPageNames[i]);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        tabs_->addTab(scroll, Caption(kPageNames[i], kPageCaptions[i]));
    }
    // The torque filter and scale move to the page the mode puts them on.
    QFormLayout* shared =
        Group(pageLayouts_[WizardPage::Position], gbTorqueShared_, "gbTorqueShared", "Torque");
    // The shared group is appended to the Position layout after that page's stretch. Its switch
    // uses the key "torqueFilter", and switchEdits_ lists edP107 under the same key. Only the edit
    // name is stored, so creating the field afterwards is fine.
    switches_["torqueFilter"] = addSwitch(shared, "cbTorqueFilter", "Torque filter used");
    switchEdits_["torqueFilter"] = {"edP107"};
    addField(shared, "edP107");
    addField(shared, "edP141");

    // Three tabs follow the mode pages: Written Values, a five-column read-only table with no row
    // header, then the read-only Values and Report texts.
    tsWrittenStatus_ = new QWidget;
    tsWrittenStatus_->setObjectName("tsWrittenStatus");
    auto* sl = new QVBoxLayout(tsWrittenStatus_);
    sgWrittenStatus_ = new QTableWidget(0, 5, tsWrittenStatus_);
    sgWrittenStatus_->setObjectName("sgWrittenStatus");
    sgWrittenStatus_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgWrittenStatus_->verticalHeader()->hide();
    sl->addWidget(sgWrittenStatus_);
    tabs_->addTab(tsWrittenStatus_, "Written Values");
    diagValues_ = new QPlainTextEdit;
    diagValues_->setObjectName("mmDiagValues");
    diagValues_->setReadOnly(true);
    tabs_->addTab(diagValues_, "Values");
    diagReport_ = new QPlainTextEdit;
    diagReport_->setObjectName("mmDiagReport");
    diagReport_->setReadOnly(true);
    tabs_->addTab(diagReport_, "Report");
}

void TParaWizard_F::buildGeneral() {
    QVBoxLayout* page = pageLayouts_[WizardPage::General];
    // Builds one row per input or output and pushes the combo and the two buttons into three
    // vectors, so index r of each belongs to the same row. For example, r = 0 with prefix "DI"
    // gives the label "DI1", the combo "cbxDI1" and the buttons "rbDI1a" and "rbDI1b".
    auto dioGroup = [&](const char* name, const QString& title, int rows, const char* prefix,
                        std::vector<QComboBox*>& lists, std::vector<QRadioButton*>& as,
                        std::vector<QRadioButton*>& bs) {
        auto* box = new QGroupBox(title);
        box->setObjectName(name);
        auto* grid = new QGridLayout(box);
        for (int r = 0; r < rows; ++r) {
            const QString n = QString("%1%2").arg(prefix).arg(r + 1);
            grid->addWidget(new QLabel(n), r, 0);
            auto* list = new QComboBox;
            list->setObjectName("cbx" + n);
            list->setMinimumWidth(260);
            grid->addWidget(list, r, 1);
            // Each row's two buttons exclude each other only.
            auto* pair = new QWidget;
            // Radio buttons are exclusive among siblings of one parent, so giving each pair its
            // own widget keeps the rows independent.
            auto* pl = new QHBoxLayout(pair);
            pl->setContentsMargins(0, 0, 0, 0);
            auto* a = new QRadioButton("a", pair);
            a->setObjectName("rb" + n + "a");
            auto* b = new QRadioButton("b", pair);
            b->setObjectName("rb" + n + "b");
            pl->addWidget(a);
            pl->addWidget(b);
            grid->addWidget(pair, r, 2);
            lists.push_back(list);
            as.push_back(a);
            bs.push_back(b);
        }
        page->addWidget(box);
    };
    // Eight input rows fill di_, diA_ and diB_, and five output rows fill do_, doA_ and doB_.
    dioGroup("gbDI", "Digital Inputs (P2-10~P2-17)", 8, "DI", di_, diA_, diB_);
    dioGroup("gbDO", "Digital Outputs (P2-18~P2-22)", 5, "DO", do_, doA_, doB_);

    QGroupBox* box = nullptr;
    QFormLayout* f = Group(page, box, "gbDirection", "Direction (P1-01)");
    auto* dir = new QWidget;
    // CW and CCW share the dir widget, so choosing one clears the other.
    auto* dl = new QHBoxLayout(dir);
    dl->setContentsMargins(0, 0, 0, 0);
    rbCW_ = new QRadioButton("CW", dir);
    rbCW_->setObjectName("rbCW");
    rbCCW_ = new QRadioButton("CCW", dir);
    rbCCW_->setObjectName("rbCCW");
    dl->addWidget(rbCW_);
    dl->addWidget(rbCCW_);
    dl->addStretch(1);
    f->addRow(dir);

    f = Group(page, box, "gbEncoder", "Encoder Output and Monitor (P1-03)");
    cbEncoderNegative_ = new QCheckBox("OA/OB output negative");
    cbEncoderNegative_->setObjectName("cbEncoderNegative");
    f->addRow(cbEncoderNegative_);
    cbxMonitor_ = new QComboBox;
    cbxMonitor_->setObjectName("cbxMonitor");
    // Item index 0 to 3 matches the number at the start of each text.
    cbxMonitor_->addItems({"0: MON1(+), MON2(+)", "1: MON1(+), MON2(-)", "2: MON1(-), MON2(+)",
                           "3: MON1(-), MON2(-)"});
    f->addRow(RowLabel("lbMonitorPolarity", "Monitor polarity"), cbxMonitor_);

    f = Group(page, box, "gbP146", "Encoder Output Pulses (P1-46)");
    addField(f, "edP146");
    // Keeps the range label addField just made for edP146, so the Y handlers can reach it without
    // a map lookup.
    lbP146Range_ = ranges_["edP146"];
    auto* ys = new QWidget;
    auto* yl = new QHBoxLayout(ys);
    yl->setContentsMargins(0, 0, 0, 0);
    rbP146Y0_ = new QRadioButton("Y=0", ys);
    rbP146Y0_->setObjectName("rbP146Y0");
    rbP146Y1_ = new QRadioButton("Y=1", ys);
    rbP146Y1_->setObjectName("rbP146Y1");
    yl->addWidget(rbP146Y0_);
    yl->addWidget(rbP146Y1_);
    yl->addStretch(1);
    f->addRow(ys);
    // Both buttons fire toggled on a change, the one turned on and the one turned off. Both
    // handlers read rbP146Y1_, so they set the same text. The range changes only for the
    // kIdentityOrvaA device; on others this handler leaves the label as it was.
    for (QRadioButton* rb : {rbP146Y0_, rbP146Y1_})
        connect(rb, &QRadioButton::toggled, this, [this] {
            if (wizardDevice() == kIdentityOrvaA)
                lbP146Range_->setText(rbP146Y1_->isChecked() ? "(20~2500)" : "(1~125)");
        });

    f = Group(page, box, "gbBrake", "Brake");
    addField(f, "edP142");
    addField(f, "edP143");
    f = Group(page, box, "gbRegen", "Regenerative Resistor");
    addField(f, "edP152");
    addField(f, "edP153");
}

void TParaWizard_F::buildPosition() {
    QVBoxLayout* page = pageLayouts_[WizardPage::Position];
    QGroupBox* box = nullptr;
    QFormLayout* f = Group(page, box, "gbPulse", "Pulse Command (P1-00)");
    auto* image = new QToolButton;
    image->setObjectName("Image12");
    image->setIconSize(QSize(200, 90));
    image->setText("...");
    image->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The button starts with "..." text; clicking it runs choosePulseType.
    connect(image, &QToolButton::clicked, this, &TParaWizard_F::choosePulseType);
    f->addRow(image);
    lbLogic_ = new QLabel;
    lbLogic_->setObjectName("lbLogic");
    lbPulse_ = new QLabel;
    lbPulse_->setObjectName("lbPulseType");
    f->addRow(lbLogic_, lbPulse_);
    rgP100Y_ = new QComboBox;
    rgP100Y_->setObjectName("rgP100Y");
    // The item order gives the indices 0 to 3 from 500 down to 80 Kpps.
    rgP100Y_->addItems({"500 Kpps", "200 Kpps", "150 Kpps", "80 Kpps"});
    f->addRow(RowLabel("lbFilterWidth", "Filter width"), rgP100Y_);

    f = Group(page, box, "gbGear", "Electronic Gear");
    gbGR_ = box;
    // Finishing any of the five gear edits recomputes through updateGear. Every edit except edP145
    // gets an N/M label named from the digits after "edP": "edP260" gives "lbGR260". gearRatios_
    // keys that label by the full edit name.
    for (const char* n : {"edP144", "edP145", "edP260", "edP261", "edP262"}) {
        QLineEdit* e = addField(f, n);
        connect(e, &QLineEdit::editingFinished, this, &TParaWizard_F::updateGear);
        if (std::string(n) != "edP145") {
            auto* ratio = new QLabel;
            ratio->setObjectName(Q("lbGR" + std::string(n).substr(3)));
            f->addRow("N/M", ratio);
            gearRatios_[n] = ratio;
        }
    }
    // Added last, so the error text sits below all gear rows.
    lbGearError_ = new QLabel;
    lbGearError_->setObjectName("lbGearError");
    f->addRow(lbGearError_);

    f = Group(page, box, "gbPosFilter", "Position Command Filter");
    switches_["positionFilter"] = addSwitch(f, "cbPosFilter", "Filter used");
    switchEdits_["positionFilter"] = {"edP108"};
    addField(f, "edP108");
    f = Group(page, box, "gbPosOther", "Position");
    addField(f, "edP154");
    addField(f, "edP155");
    addField(f, "edP235");
    f = Group(page, box, "pnTorqueLimitP", "Torque Limit");
    // The panel, its switch and its edits all share the key "torqueLimitPosition" across panels_,
    // switches_ and switchEdits_. The speed and torque pages repeat this pattern with their own
    // keys.
    panels_["torqueLimitPosition"] = box;
    switches_["torqueLimitPosition"] = addSwitch(f, "cbTorqueLimitP", "Torque limit used");
    switchEdits_["torqueLimitPosition"] = {"edTinP1", "edTinP2", "edTinP3"};
    for (const char* n : {"edTinP1", "edTinP2", "edTinP3"}) addField(f, n);
}

void TParaWizard_F::buildSpeed() {
    QVBoxLayout* page = pageLayouts_[WizardPage::Speed];
    QGroupBox* box = nullptr;
    QFormLayout* f = Group(page, box, "gbSpeedSource", "Speed Command");
    // Created empty; its text is set later.
    stSinSR0_ = new QLabel;
    stSinSR0_->setObjectName("stSpeedSource0");
    f->addRow(stSinSR0_);
    for (const char* n : {"edSinS1", "edSinS2", "edSinS3"}) addField(f, n);
    f = Group(page, box, "gbSpeedFilter", "Speed Command Filter");
    switches_["speedFilter"] = addSwitch(f, "cbSpeedFilter", "Filter used");
    switchEdits_["speedFilter"] = {"edP106"};
    addField(f, "edP106");
    f = Group(page, box, "gbSCurve", "S-Curve");
    switches_["sCurve"] = addSwitch(f, "cbSCurve", "S-curve used");
    // One switch governs the three S-curve edits listed under "sCurve".
    switchEdits_["sCurve"] = {"edP134", "edP135", "edP136"};
    for (const char* n : {"edP134", "edP135", "edP136"}) addField(f, n);
    f = Group(page, box, "gbSpeedOther", "Speed");
    // These fields have no switch, so no switchEdits_ entry lists them.
    for (const char* n : {"edP139", "edP140", "edP234"}) addField(f, n);
    f = Group(page, box, "pnTorqueLimitS", "Torque Limit");
    panels_["torqueLimitSpeed"] = box;
    switches_["torqueLimitSpeed"] = addSwitch(f, "cbTorqueLimitS", "Torque limit used");
    switchEdits_["torqueLimitSpeed"] = {"edTinS1", "edTinS2", "edTinS3"};
    for (const char* n : {"edTinS1", "edTinS2", "edTinS3"}) addField(f, n);
}

void TParaWizard_F::buildTorque() {
    QVBoxLayout* page = pageLayouts_[WizardPage::Torque];
    QGroupBox* box = nullptr;
    QFormLayout* f = Group(page, box, "gbTorqueSource", "Torque Command");
    // Created empty like the speed source label; its text is set later.
    stTinTR0_ = new QLabel;
    stTinTR0_->setObjectName("stTorqueSource0");
    f->addRow(stTinTR0_);
    for (const char* n : {"edTinT1", "edTinT2", "edTinT3"}) addField(f, n);
    f = Group(page, box, "pnSpeedLimitT", "Speed Limit");
    panels_["speedLimitTorque"] = box;
    switches_["speedLimitTorque"] = addSwitch(f, "cbSpeedLimitT", "Speed limit used");
    // The speed limit edits on the torque page are governed by the "speedLimitTorque" switch.
    switchEdits_["speedLimitTorque"] = {"edSinT1", "edSinT2", "edSinT3"};
    for (const char* n : {"edSinT1", "edSinT2", "edSinT3"}) addField(f, n);
}

void TParaWizard_F::buildPr() {
    QVBoxLayout* page = pageLayouts_[WizardPage::Pr];
    QGroupBox* box = nullptr;
    QFormLayout* f = Group(page, box, "gbPr", "Internal Positions");
    // The internal position fields always come from the kIdentityOrvaA list, whatever the device.
    // They keep that list's order and include only those WizardFieldPage places on Pr for the
    // given argument.
    for (const WizardField& w : WizardFieldsFor(kIdentityOrvaA))
        if (WizardFieldPage(w.edit, 1) == WizardPage::Pr) addField(f, w.edit);
}

// --- Showing -----------------------------------------------------------------------------------

}  // namespace orva
