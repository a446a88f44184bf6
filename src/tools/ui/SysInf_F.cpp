// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/SysInf_F.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/State.h"
#include "base/Texts.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {

// The help page id the Help button hands to the main window's showHelp().
constexpr int kHelpIdSysInf = 769;

// Builds a read-only grid of `rows` rows and two columns. Column 0 has the fixed width
// `firstWidth` and column 1 stretches to the grid's right edge. Editing, selection, focus and the
// row header are all turned off.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int firstWidth) {
    auto* t = new QTableWidget(rows, 2, parent);
    t->setObjectName(name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setFocusPolicy(Qt::NoFocus);
    t->verticalHeader()->hide();
    t->setColumnWidth(0, firstWidth);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

}  // namespace

TSysInf_F::TSysInf_F(QWidget* parent) : DriveToolWindow(parent) {
    setObjectName("SysInf_F");
    setWindowTitle("System Information");
    std::string error;
    // A failed load is only logged and the window still opens; the type box then lists whatever
    // spec_ holds after the failed load.
    if (!spec_.load(MotorSpec::defaultPath(), &error)) DebugLog("MotorSpc.ini: " + error);

    sgPort_ = MakeGrid(this, "sgPort", 5, 140);
    sgModelInf_ = MakeGrid(this, "sgModelInf", 3, 160);
    // Its row count must match the loop in chooseMotor, which writes kMotorSheetRows rows.
    sgMotor_ = MakeGrid(this, "sgMotor", kMotorSheetRows, 250);
    sgMotor_->horizontalHeader()->hide();
    // The fixed height is the header plus five rows plus 4 pixels, so every port row shows without
    // scrolling. The 5 here, and the 3 below, must match the row counts given to MakeGrid and the
    // loops in refreshActivationTexts.
    sgPort_->setFixedHeight(sgPort_->horizontalHeader()->sizeHint().height() +
                            5 * sgPort_->verticalHeader()->defaultSectionSize() + 4);
    sgModelInf_->setFixedHeight(sgModelInf_->horizontalHeader()->sizeHint().height() +
                                3 * sgModelInf_->verticalHeader()->defaultSectionSize() + 4);
    cbType_ = new QComboBox(this);
    cbType_->setObjectName("cbType");
    cbMoSeries_ = new QComboBox(this);
    cbMoSeries_->setObjectName("cbMoSeries");
    cbMoSeries_->setMinimumContentsLength(16);
    auto* help = new QPushButton("Help", this);
    help->setObjectName("BitBtn1");
    help->setShortcut(QKeySequence::HelpContents);

    auto* grids = new QHBoxLayout;
    grids->addWidget(sgPort_, 1, Qt::AlignTop);
    grids->addWidget(sgModelInf_, 1, Qt::AlignTop);
    auto* motorBar = new QHBoxLayout;
    motorBar->addWidget(cbType_);
    motorBar->addWidget(cbMoSeries_);
    motorBar->addStretch();
    motorBar->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids);
    layout->addLayout(motorBar);
    layout->addWidget(sgMotor_, 1);

    // The boxes are filled before their signals are connected, so the first addItem, which makes
    // index 0 current, does not call chooseType. Index -1 then leaves no type chosen until
    // refreshActivationTexts picks one.
    for (const std::string& t : spec_.types()) cbType_->addItem(Q(t));
    cbType_->setCurrentIndex(-1);
    connect(cbType_, &QComboBox::currentIndexChanged, this, &TSysInf_F::chooseType);
    connect(cbMoSeries_, &QComboBox::currentIndexChanged, this, &TSysInf_F::chooseMotor);
    // MainWindowHooks() is null when no main window exists, so the button then does nothing.
    connect(help, &QPushButton::clicked, this, [] {
        if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpIdSysInf);
    });
    move(10, 10);
}

// The flag is cleared both here and in closeEvent, so it drops whether the window is closed or
// only destroyed.
TSysInf_F::~TSysInf_F() {
    WindowOpen.sysInf = false;
}

void TSysInf_F::closeEvent(QCloseEvent* e) {
    WindowOpen.sysInf = false;
    e->accept();
}

// The caption walk runs first; the grid headers and the model titles are set afterwards, from
// their own texts. The drive is read on every activation. Only when that read counts as connected
// are the type box, the motor box and the sheet chosen again.
void TSysInf_F::refreshActivationTexts() {
    TranslateCaptions(this);
    sgPort_->setHorizontalHeaderLabels(
        {"", Q(MsgText(kSysInfMsgSection, 0, "COM Port Information"))});
    sgModelInf_->setHorizontalHeaderLabels(
        {"", Q(MsgText(kSysInfMsgSection, 7, "Model Information"))});
    const auto titles = SysInfModelTitles();
    for (int r = 0; r < 3; ++r) SetGridCell(sgModelInf_, r, 0, Q(titles[static_cast<size_t>(r)]));

    const SysInfResult r = ReadSystemInfo();
    // OtherDevice counts as connected, so its port and model values are shown and a sheet is
    // chosen for it as well.
    const bool connected = r.status == SysInfStatus::Ok || r.status == SysInfStatus::OtherDevice;
    const auto rows = SysInfPortRows(connected);
    for (int i = 0; i < 5; ++i) {
        SetGridCell(sgPort_, i, 0, Q(rows[static_cast<size_t>(i)].title));
        SetGridCell(sgPort_, i, 1, Q(rows[static_cast<size_t>(i)].value));
    }
    const auto values = SysInfModelValues(r);
    for (int i = 0; i < 3; ++i) SetGridCell(sgModelInf_, i, 1, Q(values[static_cast<size_t>(i)]));
    // On a failed read the error text is shown. The boxes and the motor sheet keep what they
    // showed before.
    if (!connected) {
        message(Q(ErrMsg.get()));
        return;
    }
    const SysInfReading& d = r.drive;
    const MotorSheetChoice c =
        SelectMotorSheet(d.identityCode, d.subType, d.inertia, d.power, d.motorCode);
    // A missing type or motor becomes -1. setCurrentIndex emits a signal only on a change, which
    // is why both handlers are also called directly.
    cbType_->setCurrentIndex(c.type.value_or(-1));
    chooseType(cbType_->currentIndex());  // the list again, even when the type stayed
    // chooseType left the motor box at -1, so a motor of -1 emits nothing. The direct call below
    // still clears the sheet in that case; a real motor runs chooseMotor twice.
    cbMoSeries_->setCurrentIndex(c.motor.value_or(-1));
    chooseMotor(cbMoSeries_->currentIndex());
}

// The blocker keeps clear() and the reset to -1 from calling chooseMotor, so the motor grid keeps
// its old rows until chooseMotor runs. An index below 0 leaves the motor list empty.
void TSysInf_F::chooseType(int index) {
    const QSignalBlocker block(cbMoSeries_);
    cbMoSeries_->clear();
    if (index >= 0)
        for (const std::string& m : spec_.motors(cbType_->itemText(index).toStdString()))
            cbMoSeries_->addItem(Q(m));
    cbMoSeries_->setCurrentIndex(-1);
}

// The sheet is looked up by the current type text and the chosen motor text; with index -1 the
// motor name is the empty string. Entry r of the result fills row r, with its first part in column
// 0 and its second part in column 1.
void TSysInf_F::chooseMotor(int index) {
    const auto sheet =
        spec_.sheet(cbType_->currentText().toStdString(),
                    index >= 0 ? cbMoSeries_->itemText(index).toStdString() : std::string());
    for (int r = 0; r < kMotorSheetRows; ++r) {
        SetGridCell(sgMotor_, r, 0, Q(sheet[static_cast<size_t>(r)].first));
        SetGridCell(sgMotor_, r, 1, Q(sheet[static_cast<size_t>(r)].second));
    }
}

}  // namespace orva
