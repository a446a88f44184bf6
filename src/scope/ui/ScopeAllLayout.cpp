// SPDX-License-Identifier: GPL-3.0-or-later
// How the scope window is laid out: the tool bar, the plot with its readouts, the controls
// beside it, the information panel below it and the plot's menu.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "base/State.h"
#include "scope/ScopeCatalog.h"
#include "scope/ui/ScopeALL_F.h"
#include "scope/ui/ScopePlotWidget.h"
#include "ui/DialogHooks.h"
#include "ui/MainWindowHooks.h"

namespace orva {

namespace {

// Creates a label owned by `parent` and sets its object name, so code that looks widgets up by
// name can find it. The text is empty unless one is given.
QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

}  // namespace

// Adds a text-only button to `bar`, whose click calls `slot`. When `key` is not empty, it also
// adds an action on this window with the same slot, so the key works without the button. `bar`
// must really be a QToolBar, because of the static_cast below.
QToolButton* TScopeALL_F::addTool(QWidget* bar, const char* name, const QString& text,
                                  const QKeySequence& key, void (TScopeALL_F::*slot)()) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (!key.isEmpty()) {
        auto* a = new QAction(text, this);
        // Skipping two characters drops the "tb" prefix, so "tbZoomIn" names its action
        // "actZoomIn". Every `name` passed here must therefore have at least two characters.
        a->setObjectName(QString("act") + (name + 2));
        a->setShortcut(key);
        // With this context the key fires only while the focus is in this window or one of its
        // children, so F5 to F8 stay free for other windows.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
    }
    connect(b, &QToolButton::clicked, this, slot);
    static_cast<QToolBar*>(bar)->addWidget(b);
    return b;
}

// Builds the whole window: the tool bar on top, then a row with the plot column on the left and
// the scrolling side controls on the right. The left column ends up holding the plot, the readouts
// and then the hidden information panel. The plot menu comes last because it connects to `plot_`,
// which must already exist.
void TScopeALL_F::build() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    buildToolBar(top);

    auto* body = new QHBoxLayout;
    // Stretch 1 gives all extra height to the body, so the tool bar keeps its natural height.
    top->addLayout(body, 1);
    auto* left = new QVBoxLayout;
    // Only the left column stretches, so widening the window widens the plot while the side panel
    // keeps its minimum width.
    body->addLayout(left, 1);
    plot_ = new ScopePlotWidget(this);
    left->addWidget(plot_, 1);
    left->addLayout(buildReadouts());

    // The controls beside the plot scroll when the window is lower than they are.
    auto* sidePanel = new QWidget;
    sidePanel->setObjectName("pnSide");
    auto* side = new QVBoxLayout(sidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setObjectName("sbSide");
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    body->addWidget(sideScroll);
    buildTypeChoice(side);
    buildChannels(side);
    buildTrigger(side);
    buildRunPanel(side);
    // The information panel is added to the left column, under the readouts, not to the side
    // panel.
    left->addWidget(buildInfoPanel());
    side->addStretch(1);
    // The minimum width is measured only after every control is in the panel. It adds the vertical
    // scroll bar's width, because horizontal scrolling is off and a scroll bar appearing must not
    // cover the controls.
    sideScroll->setWidget(sidePanel);
    sideScroll->setMinimumWidth(sidePanel->minimumSizeHint().width() +
                                sideScroll->verticalScrollBar()->sizeHint().width());

    // Must run after `plot_` is created, since it sets the plot's context menu policy and connects
    // its signal.
    buildPlotMenu();
}

// Open .. Help, and Ctrl+S for the data information.
void TScopeALL_F::buildToolBar(QVBoxLayout* top) {
    auto* bar = new QToolBar(this);
    bar->setObjectName("tbrScope");
    top->addWidget(bar);
    addTool(bar, "tbOpen", "Open", QKeySequence::Open, &TScopeALL_F::openFile);
    addTool(bar, "tbSave", "Save", {}, &TScopeALL_F::saveFile);  // Ctrl+S: Data information
    addTool(bar, "tbShowALL", "Show All", {}, &TScopeALL_F::showAll);
    addTool(bar, "tbZoomIn", "Zoom In", QKeySequence(Qt::Key_F5), &TScopeALL_F::zoomIn);
    addTool(bar, "tbZoomOut", "Zoom Out", QKeySequence(Qt::Key_F6), &TScopeALL_F::zoomOut);
    // Previous is a split button: a click on it calls `previous`, and its arrow opens
    // `previousMenu_`.
    QToolButton* prev =
        addTool(bar, "tbPrevious", "Previous", QKeySequence(Qt::Key_F7), &TScopeALL_F::previous);
    previousMenu_ = new QMenu(prev);
    previousMenu_->setObjectName("pmPrevious");
    prev->setMenu(previousMenu_);
    prev->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu is rebuilt each time just before it shows. A chosen entry is passed on only as its
    // caption text.
    connect(previousMenu_, &QMenu::aboutToShow, this, &TScopeALL_F::refreshPreviousMenu);
    connect(previousMenu_, &QMenu::triggered, this,
            [this](QAction* a) { previousFromCaption(a->text()); });
    addTool(bar, "tbShiftLeft", "<<", QKeySequence(Qt::SHIFT | Qt::Key_F5),
            &TScopeALL_F::shiftLeft);
    addTool(bar, "tbShiftRight", ">>", QKeySequence(Qt::SHIFT | Qt::Key_F6),
            &TScopeALL_F::shiftRight);
    addTool(bar, "tbShiftUp", "Up", QKeySequence(Qt::SHIFT | Qt::Key_F7), &TScopeALL_F::shiftUp);
    addTool(bar, "tbShiftDown", "Down", QKeySequence(Qt::SHIFT | Qt::Key_F8),
            &TScopeALL_F::shiftDown);
    addTool(bar, "tbPrinter", "Print", {}, &TScopeALL_F::printScreen);
    // The button is kept in `tbSecBuff_`, unlike the others; its starting caption is "20 s" and it
    // calls `toggleScreen`.
    tbSecBuff_ = addTool(bar, "tbSecBuff", "20 s", {}, &TScopeALL_F::toggleScreen);
    addTool(bar, "tbClear", "Clear", {}, &TScopeALL_F::clearScope);
    addTool(bar, "tbHelp", "Help", QKeySequence(Qt::Key_F1), &TScopeALL_F::showHelpPage);
    // Data information has no tool button. Ctrl+S and the plot menu's "Data information" entry are
    // the only ways to reach `toggleDataInformation`.
    auto* info = new QAction("Data information", this);
    info->setObjectName("actDataInfo");
    info->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    info->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(info);
    connect(info, &QAction::triggered, this, &TScopeALL_F::toggleDataInformation);
}

// The cursor's time and interval, and the device, under the plot.
QHBoxLayout* TScopeALL_F::buildReadouts() {
    // The layout is returned without a parent; `build` adds it under the plot. The stretch pushes
    // the device label to the right end of the row.
    auto* readouts = new QHBoxLayout;
    lbTime_ = NamedLabel(this, "lbTime", "0.00");
    lbInterval_ = NamedLabel(this, "lbInterval", "0.00");
    readouts->addWidget(NamedLabel(this, "lbTimeTitle", "Time (ms):"));
    readouts->addWidget(lbTime_);
    readouts->addWidget(NamedLabel(this, "lbIntervalTitle", "Interval (ms):"));
    readouts->addWidget(lbInterval_);
    readouts->addStretch(1);
    lbDevice_ = NamedLabel(this, "lbDevice");
    readouts->addWidget(lbDevice_);

    return readouts;
}

// The scope type and the continue/trigger choice.
void TScopeALL_F::buildTypeChoice(QVBoxLayout* side) {
    // Items come from ScopeTypeListItems as string_views, so each is converted with its explicit
    // size rather than relying on a terminating null. `activated` fires only on a user's choice,
    // so setting the index from code does not call `chooseType`.
    cbxType_ = new QComboBox(this);
    cbxType_->setObjectName("cbxScopeType");
    for (std::string_view item : ScopeTypeListItems())
        cbxType_->addItem(QString::fromUtf8(item.data(), int(item.size())));
    connect(cbxType_, qOverload<int>(&QComboBox::activated), this, &TScopeALL_F::chooseType);
    side->addWidget(cbxType_);
    auto* radios = new QHBoxLayout;
    rbContinue_ = new QRadioButton("Continue Scope", this);
    rbContinue_->setObjectName("rbContinue");
    rbTrigger_ = new QRadioButton("Trigger Scope", this);
    rbTrigger_->setObjectName("rbTrigger");
    radios->addWidget(rbContinue_);
    radios->addWidget(rbTrigger_);
    side->addLayout(radios);
    // Continue maps to type index 2 when the current device's `nDev2` is 1, and to 0 otherwise.
    // Trigger always maps to 1. These are the same indices the type combo passes to `chooseType`.
    connect(rbContinue_, &QRadioButton::clicked, this, [this] {
        const DEV_INF dev = CurDevInf.get();
        chooseType(dev.nDev2 == 1 ? 2 : 0);
    });
    connect(rbTrigger_, &QRadioButton::clicked, this, [this] { chooseType(1); });
}

// The three channels (colour, use, variable, readouts), the bit panels, the plot's colours
// and the capture options.
void TScopeALL_F::buildChannels(QVBoxLayout* side) {
    auto* channels = new QGridLayout;
    side->addLayout(channels);
    // Each channel takes two grid rows. Row 2k holds the colour button, the check box and the
    // variable combo spanning columns 2 and 3. Row 2k+1 holds the value and relative labels under
    // the combo. For example, CH2 (k = 1) uses rows 2 and 3.
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        cbCh_[static_cast<size_t>(k)] = new QCheckBox("CH" + n, this);
        cbCh_[static_cast<size_t>(k)]->setObjectName("cbCh" + n);
        cbxCh_[static_cast<size_t>(k)] = new QComboBox(this);
        cbxCh_[static_cast<size_t>(k)]->setObjectName("cbxCh" + n);
        cbxCh_[static_cast<size_t>(k)]->setMinimumContentsLength(18);
        paCh_[static_cast<size_t>(k)] = new QToolButton(this);
        paCh_[static_cast<size_t>(k)]->setObjectName("paCh" + n);
        // Colour targets 0 to 2 are the channels. The background and margin buttons below use 3
        // and 4 with the same `pickColour`.
        connect(paCh_[static_cast<size_t>(k)], &QToolButton::clicked, this,
                [this, k] { pickColour(k); });
        // The temporary UTF-8 bytes last until the end of this statement, which covers the
        // `setObjectName` call inside NamedLabel.
        lbValue_[static_cast<size_t>(k)] =
            NamedLabel(this, ("lbValue" + n).toUtf8().constData(), "---");
        lbRelative_[static_cast<size_t>(k)] =
            NamedLabel(this, ("lbRelative" + n).toUtf8().constData());
        channels->addWidget(paCh_[static_cast<size_t>(k)], k * 2, 0);
        channels->addWidget(cbCh_[static_cast<size_t>(k)], k * 2, 1);
        channels->addWidget(cbxCh_[static_cast<size_t>(k)], k * 2, 2, 1, 2);
        channels->addWidget(lbValue_[static_cast<size_t>(k)], k * 2 + 1, 2);
        channels->addWidget(lbRelative_[static_cast<size_t>(k)], k * 2 + 1, 3);
        // A variable change in any of the three combos refreshes both bit panels.
        connect(cbxCh_[static_cast<size_t>(k)], qOverload<int>(&QComboBox::currentIndexChanged),
                this, [this] { refreshBitPanels(); });
    }
    // Two panels, each holding a title and six boxes numbered 1 to 6. The boxes have a fixed size
    // and fill their background, so a palette colour set on them shows as a lit bit. Both panels
    // start hidden.
    for (int k = 0; k < 2; ++k) {
        auto* panel = new QWidget(this);
        panel->setObjectName("pnBits" + QString::number(k + 1));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        bitTitle_[static_cast<size_t>(k)] = new QLabel(panel);
        row->addWidget(bitTitle_[static_cast<size_t>(k)]);
        for (int b = 0; b < 6; ++b) {
            auto* box = new QLabel(QString::number(b + 1), panel);
            box->setAlignment(Qt::AlignCenter);
            box->setFixedSize(18, 16);
            box->setAutoFillBackground(true);
            bits_[static_cast<size_t>(k)][static_cast<size_t>(b)] = box;
            row->addWidget(box);
        }
        row->addStretch(1);
        bitPanel_[static_cast<size_t>(k)] = panel;
        panel->hide();
        side->addWidget(panel);
    }
    auto* swatches = new QHBoxLayout;
    // Each tuple gives the button's object name, its caption and its colour target. The
    // init-capture below copies the target number into the lambda.
    for (auto [name, text, which] : {
             std::tuple{"paBKclr",  "Background", 3},
             std::tuple{"paIMGclr", "Margin",     4}
    }) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, [this, which = which] { pickColour(which); });
        swatches->addWidget(b);
    }
    side->addLayout(swatches);
    cbHighBaud_ = new QCheckBox("High Baud rate", this);
    cbHighBaud_->setObjectName("cbHighBaud");
    cbFFT_ = new QCheckBox("FFT", this);
    cbFFT_->setObjectName("cbFFT");
    auto* opts = new QHBoxLayout;
    opts->addWidget(cbHighBaud_);
    opts->addWidget(cbFFT_);
    side->addLayout(opts);
}

// The divider, the trigger edge and level, the long-term capture and the sample time.
void TScopeALL_F::buildTrigger(QVBoxLayout* side) {
    // The divider's text field and slider share the range 1 to 1023 and are kept in step in both
    // directions.
    triggerGroup_ = new QGroupBox("Trigger", this);
    triggerGroup_->setObjectName("gbTrigger");
    auto* tg = new QGridLayout(triggerGroup_);
    edDivider_ = new QLineEdit("8", triggerGroup_);
    edDivider_->setObjectName("edDivider");
    edDivider_->setValidator(new QIntValidator(1, 1023, edDivider_));
    tbDivider_ = new QSlider(Qt::Horizontal, triggerGroup_);
    tbDivider_->setObjectName("tbDivider");
    tbDivider_->setRange(1, 1023);
    // `setText` does not emit `textEdited`, so writing the slider's value back to the field does
    // not loop back into the slider.
    connect(tbDivider_, &QSlider::valueChanged, this, [this](int v) {
        edDivider_->setText(QString::number(v));
        refreshSampleTime();
    });
    connect(edDivider_, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int v = t.toInt(&ok);
        // Only text that parses as a number reaches the slider, after being clamped into 1..1023.
        // Setting the slider to the value it already has emits nothing, so the field then keeps
        // the text as typed.
        if (ok) tbDivider_->setValue(std::clamp(v, 1, 1023));
    });
    cbxTrigger_ = new QComboBox(triggerGroup_);
    cbxTrigger_->setObjectName("cbxTrigger");
    cbxTrigger_->addItems({"Right now", "Rising edge", "Falling edge"});
    edRpm_ = new QLineEdit("0", triggerGroup_);
    edRpm_->setObjectName("edRpm");
    cbLongTerm_ = new QCheckBox("Use Long Term ", triggerGroup_);
    cbLongTerm_->setObjectName("cbLongTerm");
    lbSampleTime_ = NamedLabel(this, "lbSampleTime");
    auto* dividerTitle = new QLabel("Divider", triggerGroup_);
    dividerTitle->setObjectName("lbDivider");
    tg->addWidget(dividerTitle, 0, 0);
    tg->addWidget(edDivider_, 0, 1);
    tg->addWidget(tbDivider_, 1, 0, 1, 2);
    tg->addWidget(cbxTrigger_, 2, 0);
    tg->addWidget(edRpm_, 2, 1);
    tg->addWidget(cbLongTerm_, 3, 0, 1, 2);
    tg->addWidget(lbSampleTime_, 4, 0, 1, 2);
    side->addWidget(triggerGroup_);
}

// Run and the stream's state, the progress, the messages, the note and the status.
void TScopeALL_F::buildRunPanel(QVBoxLayout* side) {
    auto* runRow = new QHBoxLayout;
    bbRun_ = new QToolButton(this);
    bbRun_->setObjectName("bbRun");
    // The Run button's caption comes from `runCaption(false)`. Its minimum width leaves room for
    // whatever caption it switches to.
    bbRun_->setText(runCaption(false));
    bbRun_->setMinimumWidth(90);
    connect(bbRun_, &QToolButton::clicked, this, &TScopeALL_F::run);
    lbState_ = NamedLabel(this, "shState");
    // `lbState_` is a fixed 20×20 square that fills its background, so it shows the stream's state
    // as a colour.
    lbState_->setFixedSize(20, 20);
    lbState_->setAutoFillBackground(true);
    runRow->addWidget(bbRun_);
    runRow->addWidget(lbState_);
    side->addLayout(runRow);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("pbProgress");
    side->addWidget(progress_);
    messages_ = new QListWidget(this);
    messages_->setObjectName("lbxMessage");
    messages_->setMaximumHeight(110);
    side->addWidget(messages_);
    edNote_ = new QLineEdit(this);
    edNote_->setObjectName("edNote");
    edNote_->setPlaceholderText(caption("capNote", "Note"));
    side->addWidget(edNote_);
    lbStatus_ = NamedLabel(this, "lbStatus");
    lbStatus_->setWordWrap(true);
    side->addWidget(lbStatus_);
}

// Below the plot: the stop condition, step and buffer check, the step metrics beside the
// information memo. Hidden until "Data information".
QWidget* TScopeALL_F::buildInfoPanel() {
    infoPanel_ = new QWidget(this);
    infoPanel_->setObjectName("pnInfo");
    // Below the plot: the stop condition, step and buffer check beside the information memo.
    auto* ih = new QHBoxLayout(infoPanel_);
    ih->setContentsMargins(0, 0, 0, 0);
    auto* il = new QVBoxLayout;
    ih->addLayout(il);
    lbStop1_ = NamedLabel(this, "lbStop1");
    lbStop2_ = NamedLabel(this, "lbStop2");
    // Both stop labels show a hand cursor. Their events go to this window's event filter, which
    // makes them clickable.
    for (QLabel* l : {lbStop1_, lbStop2_}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        il->addWidget(l);
    }
    auto* stopButton = new QToolButton(infoPanel_);
    stopButton->setObjectName("bbStopCondition");
    stopButton->setText("Stop condition ...");
    connect(stopButton, &QToolButton::clicked, this, &TScopeALL_F::showStopDialog);
    il->addWidget(stopButton);
    edStep_ = new QLineEdit("200", infoPanel_);
    edStep_->setObjectName("edStep");
    // Only a positive integer replaces `session_.view.nStep`. Text such as "0" or "abc" keeps the
    // previous step and is left in the field as typed.
    connect(edStep_, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int v = edStep_->text().toInt(&ok);
        if (ok && v > 0) session_.view.nStep = v;
    });
    il->addWidget(edStep_);
    cbCheckBuffer_ = new QCheckBox("Check SCP Buffer", infoPanel_);
    cbCheckBuffer_->setObjectName("cbCheckBuffer");
    // The buffer check runs only when the box is ticked; unticking it does nothing.
    connect(cbCheckBuffer_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) diagnose("Check SCP Buffer");
    });
    il->addWidget(cbCheckBuffer_);
    // Step metrics of one channel over the shown span.
    auto* metrics = new QGroupBox("Step metrics", infoPanel_);
    metrics->setObjectName("gbStepMetrics");
    auto* ml = new QGridLayout(metrics);
    cbxMetricsCh_ = new QComboBox(metrics);
    cbxMetricsCh_->setObjectName("cbxMetricsCh");
    cbxMetricsCh_->addItems({"CH1", "CH2", "CH3"});
    edMetricsTarget_ = new QLineEdit(metrics);
    edMetricsTarget_->setObjectName("edMetricsTarget");
    edMetricsTarget_->setPlaceholderText(caption("capTarget", "Target"));
    edMetricsTarget_->setToolTip("Target value of the step, for the steady-state error");
    lbStepMetrics_ = new QLabel(metrics);
    lbStepMetrics_->setObjectName("lbStepMetrics");
    lbStepMetrics_->setWordWrap(true);
    ml->addWidget(cbxMetricsCh_, 0, 0);
    ml->addWidget(edMetricsTarget_, 0, 1);
    ml->addWidget(lbStepMetrics_, 1, 0, 1, 2);
    // The metrics are recomputed when the channel changes or when editing of the target value
    // ends.
    connect(cbxMetricsCh_, &QComboBox::currentIndexChanged, this, &TScopeALL_F::refreshStepMetrics);
    connect(edMetricsTarget_, &QLineEdit::editingFinished, this, &TScopeALL_F::refreshStepMetrics);
    il->addWidget(metrics);
    il->addStretch(1);
    infoMemo_ = new QPlainTextEdit(infoPanel_);
    infoMemo_->setObjectName("mmInfo");
    infoMemo_->setReadOnly(true);
    infoMemo_->setMaximumHeight(140);
    ih->addWidget(infoMemo_, 1);
    // The panel stays hidden until `toggleDataInformation` shows it.
    infoPanel_->hide();
    return infoPanel_;
}

// The plot's context menu: the exports, print preview, the other tools, the display options.
void TScopeALL_F::buildPlotMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName("pmScope");
    // Adds a named entry to `popup_` and connects it with this window as the context, so the
    // connection ends with the window. It returns the action for further setup.
    auto item = [this](const char* name, const char* text, auto fn) {
        QAction* a = popup_->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    // The exports ask before they overwrite, as Save does.
    auto exportAs = [this](const char* title, const char* filter, const QString& ext) {
        // An empty path means the user cancelled. A missing extension is appended, ignoring case:
        // "trace" becomes "trace.csv", while "TRACE.CSV" is kept. Nothing is written if the user
        // declines to overwrite an existing file.
        QString path = ParaChooseFile(this, title, filter, true);
        if (path.isEmpty()) return;
        if (!path.endsWith(ext, Qt::CaseInsensitive)) path += ext;
        if (!ParaMayOverwrite(this, path, "ORVA-A S/W",
                              msg(0, "File already Existed ! Overwrite ?")))
            return;
        saveAs(path);
    };
    item("actSaveBMP", "Save BMP",
         [exportAs] { exportAs("Write BMP file", "Bitmap (*.bmp)", ".bmp"); });
    item("actSaveText", "Save data as text",
         [exportAs] { exportAs("Save data as text", "Text (*.txt)", ".txt"); });
    item("actSaveExcel", "Save as Excel",
         [exportAs] { exportAs("Write Parameter file", "Excel (*.xlsx)", ".xlsx"); });
    item("actSaveCsv", "Save as CSV",
         [exportAs] { exportAs("Save as CSV", "CSV (*.csv)", ".csv"); });
    item("actPrintPreview", "Print Preview", [this] { print(true); });
    popup_->addSeparator();
    // Opens the main window's own menu action, found by object name. Nothing happens if the hooks,
    // the main widget or the action is missing.
    item("muServoTuning", "Servo Tuning ...", [] {
        if (QWidget* main = MainWindowHooks() ? MainWindowHooks()->mainWidget() : nullptr)
            if (QAction* a = main->findChild<QAction*>("muGain")) a->trigger();
    });
    item("muParameterSetting", "Parameter Setting ...", [] {
        if (QWidget* main = MainWindowHooks() ? MainWindowHooks()->mainWidget() : nullptr)
            if (QAction* a = main->findChild<QAction*>("muParaList")) a->trigger();
    });
    // The check mark is set from ScopeShakingMode once, here, when the menu is built.
    QAction* shaking = item("actShaking", "Scope Shaking", [this] { toggleShaking(); });
    shaking->setCheckable(true);
    shaking->setChecked(ScopeShakingMode == 2);
    item("actToggleInfo", "Data information", [this] { toggleDataInformation(); });
    // This entry is hidden, so it never shows in the menu; when triggered it flips the memo
    // between shown and hidden.
    item("actToggleData", "Toggle Data Display", [this] {
        infoMemo_->setVisible(infoMemo_->isHidden());
    })->setVisible(false);
    // The menu opens at the clicked point, mapped from plot coordinates to screen coordinates.
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popup_->popup(plot_->mapToGlobal(p)); });
}

}  // namespace orva
