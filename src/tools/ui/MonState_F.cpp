// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/MonState_F.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/State.h"
#include "base/Texts.h"
#include "tools/Monthread.h"
#include "tools/ToolLink.h"
#include "ui/MainWindowHooks.h"
#include "ui/MdiActivation.h"
#include "ui/QtText.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

namespace {

constexpr const char* kSection = "MonState_F";
constexpr int kHelpId = 516;
constexpr int kRowPitch = 24;
constexpr uint32_t kLabelColour = 10739082;  // a light green, 0x00BBGGRR

// Rows created by any monitor window (also the bound when rows are blanked or freed).
int gMonRowCount = 0;

QString Bgr(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF).name();
}

}  // namespace

// The session is built on the same thread and reports back to this window through the
// MonSessionObserver overrides below.
TMonState_F::TMonState_F(TMonThread& thread, QWidget* parent)
    : QWidget(parent), thread_(thread), session_(thread, *this) {
    setObjectName("MonState_F");
    setWindowTitle("Status Monitor");
    // Messages the monitor thread posts reach the session through onMessage, on the GUI thread.
    target_ = new WindowMessageTarget(this, [this](const WindowMessage& m) { onMessage(m); });
    thread_.SetTargetWindow(target_->target());

    scroll_ = new QScrollArea(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    content_ = new QWidget();
    scroll_->setWidget(content_);
    stMonDev_ = new QLabel(content_);
    stMonDev_->setObjectName("stMonDev");
    stMonDev_->setGeometry(16, 8, 680, 20);
    gpbxMon_ = new QGroupBox(content_);
    gpbxMon_->setObjectName("gpbxMon");
    gpbxMon_->setGeometry(8, 32, 700, 68);
    lbItems_ = new QLabel("Monitor Items", gpbxMon_);
    lbItems_->setObjectName("lbItems");
    lbItems_->setGeometry(16, 24, 400, 16);
    lbValue_ = new QLabel("Value", gpbxMon_);
    lbValue_->setObjectName("lbValue");
    lbValue_->setGeometry(620, 24, 70, 16);
    pnlVal_ = new QWidget(gpbxMon_);
    pnlVal_->setObjectName("pnlVal");
    pnlVal_->setGeometry(610, 40, 80, 9);
    bbStop_ = new QPushButton("Stop", content_);
    bbStop_->setObjectName("bbStop");
    bbHelp_ = new QPushButton("Help", content_);
    bbHelp_->setObjectName("BitBtn1");
    bbLog_ = new QPushButton("Log to file...", content_);
    bbLog_->setObjectName("bbLog");
    bbLog_->setCheckable(true);
    connect(bbStop_, &QPushButton::clicked, this, &TMonState_F::toggleRun);
    connect(bbHelp_, &QPushButton::clicked, this, [] {
        if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpId);
    });
    connect(bbLog_, &QPushButton::clicked, this, &TMonState_F::chooseLogFile);
    layoutButtons();
    resize(720, 400);
    move(10, 10);
}

// The target is revoked first so nothing more is forwarded to this window. Only then are the log
// closed, the thread stopped and detached, and the rows deleted.
TMonState_F::~TMonState_F() {
    target_->revoke();
    stopLog();
    session_.StopAndWait();
    thread_.SetTargetWindow(nullptr);
    freeRows();
    WindowOpen.monitor = false;
}

// Places the buttons 50 px under the group box. Example with the box at (8,32,700,68): bottom is
// 99 and right is 707, so the buttons sit at y 149, Help at x 632, Stop at 552, Log at 8, and
// content_ becomes 717 x 184.
void TMonState_F::layoutButtons() {
    const int below = gpbxMon_->geometry().bottom() + 50;
    const int helpX = gpbxMon_->geometry().right() - 75;
    bbHelp_->setGeometry(helpX, below, 75, 25);
    bbStop_->setGeometry(helpX - 80, below, 75, 25);
    bbLog_->setGeometry(gpbxMon_->x(), below, 130, 25);
    content_->resize(gpbxMon_->geometry().right() + 10, below + 35);
}

void TMonState_F::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // showEvent runs on every show, so the activation watcher is installed once only.
    if (activatedOnce_) return;
    activatedOnce_ = true;
    WatchMdiActivation(this, [this](bool active) {
        if (active) activate();
    });
}

void TMonState_F::activate() {
    std::string refusal;
    // A refused start reports the reason and closes the window later, so no rows are named.
    if (!session_.Start(refusal)) {
        ShowMainMessage(this, "Monitor Form OnActivate Error: \n" + Q(refusal));
        CloseToolWindowLater(this);
        return;
    }
    nameRows();
}

void TMonState_F::refreshActivationTexts() {
    nameRows();
}

// Stopping is only a request; the caption changes when the session reports through MonRunning.
void TMonState_F::toggleRun() {
    if (session_.Running()) {
        session_.RequestStop();
        return;
    }
    std::string refusal;
    if (!session_.Start(refusal)) ShowMainMessage(this, Q(refusal));
}

void TMonState_F::onMessage(const WindowMessage& wm) {
    // An exception from the session is logged and swallowed, so it never reaches Qt's event loop.
    try {
        session_.Handle(wm);
    } catch (const std::exception&) {
        DebugLog("Mon State Get Message Error!");
    }
}

void TMonState_F::MonValue(int item, const std::string& text, std::optional<int16_t> raw) {
    // Values for items outside the built rows, or before rows exist, are dropped.
    if (!allocated_ || item < 0 || item >= rowCount()) return;
    values_[item]->setText(Q(text));
    // Only values that carry a raw number are logged, stamped in seconds since startLog, e.g. 2500
    // ms elapsed gives 2.5.
    if (raw && session_.Logging()) session_.LogValue(logClock_.elapsed() / 1000.0, item, *raw);
}

void TMonState_F::MonRowsBuilt(bool /*exchanged*/) {
    // The row count comes from the session for the device just found.
    nMaxMonItemNo = session_.ItemCount();
    if (!rebuildRows())
        DebugLog("Init Mon VCL Item Failed! nMaxMonItemNo=" + std::to_string(nMaxMonItemNo));
}

void TMonState_F::MonInitFailed(const std::string& /*text*/) {
    // Only when ScopeState is 1 does the device line show the scope notice; any other failure
    // leaves the line as it is.
    if (ScopeState == 1) stMonDev_->setText(Q(SysText(1, "Scope is Running!")));
}

void TMonState_F::MonRunning(bool running, const std::string& lostText) {
    if (running) {
        bbStop_->setText(Q(CaptionByName(kSection, "bbStop", "Stop")));
        return;
    }
    // The blanking is bounded by both the shared row count and this window's own rows.
    for (int i = 0; i < std::min(gMonRowCount, rowCount()); ++i) values_[i]->setText(kMonBlank);
    bbStop_->setText("Run");
    if (!lostText.empty()) {
        // The device vanished or fell silent: the polling has ended.
        stopLog();
        ShowMainMessage(this, Q(lostText));
    }
}

// The session calls this only for a device the rows were not built for.
bool TMonState_F::rebuildRows() {
    // Old rows go first, so allocated_ is false and labels_ empty when the check below runs.
    freeRows();
    try {
        if (allocated_ || !labels_.empty())
            throw std::runtime_error(MsgText(kSection, 34, "VCLs already allocated !"));
        // A negative item count builds no rows.
        const int n = std::max(0, nMaxMonItemNo);
        const QString labelStyle =
            QString("background-color:%1; color:black; font-family:Arial; font-size:10pt;")
                .arg(Bgr(kLabelColour));
        const QString valueStyle =
            "background-color:navy; color:aqua; font-family:Arial; font-size:10pt;";
        for (int i = 0; i < n; ++i) {
            auto* l = new QLabel(gpbxMon_);
            l->setObjectName(QString("lbMonItem%1").arg(i));
            // Rows are 24 px apart from y 48; e.g. row 2 sits at y 96, and its value box at y 56
            // inside pnlVal_, which itself starts 8 px lower.
            l->setGeometry(lbItems_->x(), 48 + kRowPitch * i, lbItems_->width(), 16);
            l->setStyleSheet(labelStyle);
            l->setText(QString("%1 : ").arg(i) + Q(CaptionText("ALL", 100 + i, "< Empty Item >")));
            l->show();
            auto* v = new QLabel(kMonFresh, pnlVal_);
            v->setObjectName(QString("stMonVal%1").arg(i));
            v->setGeometry(7, 8 + kRowPitch * i, 60, 18);
            v->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            v->setAlignment(Qt::AlignCenter);
            v->setStyleSheet(valueStyle);
            v->show();
            labels_.push_back(l);
            values_.push_back(v);
        }
        // The count is shared with other monitor windows, so it is reset by freeRows and by
        // nothing else here.
        gMonRowCount = n;
        allocated_ = true;
        ++rebuilds_;
        // Both boxes grow with the rows; e.g. 5 rows give a group box 188 px high and a value
        // panel 129 px high.
        gpbxMon_->resize(gpbxMon_->width(), kRowPitch * n + 68);
        pnlVal_->resize(pnlVal_->width(), kRowPitch * n + 9);
        layoutButtons();
        ResizeToolWindow(this, QSize(width(), gpbxMon_->height() + 120));
    } catch (const std::exception& e) {
        // A failure leaves its text in ErrMsg and no rows; the caller only logs it.
        ErrMsg = std::string("Init. Mon Item Failed!  ") + e.what();
        return false;
    }
    nameRows();
    return true;
}

void TMonState_F::nameRows() {
    stMonDev_->setText(Q(CMonSession::DeviceLine()));
    if (!allocated_) return;
    // English (nLangSW 0) gets the wider 720 px layout with values at x 620; any other language
    // gets 560 px with values at x 455.
    const bool english = nLangSW == 0;
    const int width = english ? 720 : 560;
    const int valueX = english ? 620 : 455;
    // A maximized window keeps its size; only the inner widgets are moved.
    if (!(windowState() & Qt::WindowMaximized)) ResizeToolWindow(this, QSize(width, height()));
    gpbxMon_->resize(width - 20, gpbxMon_->height());
    lbItems_->resize(valueX - 30, lbItems_->height());
    lbValue_->move(valueX, lbValue_->y());
    pnlVal_->move(valueX - 10, pnlVal_->y());
    content_->resize(width - 10, content_->height());
    layoutButtons();
    // With no name base for the device type the rows keep the "i : caption" texts given by
    // rebuildRows.
    if (MonItemNameBase(session_.DevType(), session_.DevSubType()) < 0) return;
    for (int i = 0; i < rowCount(); ++i) {
        labels_[i]->resize(lbItems_->width(), 16);
        labels_[i]->setText(Q(session_.RowName(i)));
    }
}

void TMonState_F::freeRows() {
    for (QLabel* l : labels_) delete l;
    for (QLabel* v : values_) delete v;
    labels_.clear();
    values_.clear();
    gMonRowCount = 0;
    allocated_ = false;
}

// bbLog_ is checkable, so a click has already flipped its check state; a click during a log stops
// it.
void TMonState_F::chooseLogFile() {
    if (logging()) {
        stopLog();
        return;
    }
    const QString file = QFileDialog::getSaveFileName(this, "Log to file", "monitor.csv",
                                                      "CSV file (*.csv);;All files (*)");
    // A cancelled dialog or a refused start leaves the button unchecked.
    if (file.isEmpty() || !startLog(file)) bbLog_->setChecked(false);
}

bool TMonState_F::startLog(const QString& file, QString* error) {
    // Any log under way is closed before a new one starts.
    stopLog();
    std::string why;
    if (!session_.StartLog(file.toStdString(), why)) {
        // Callers that pass error get the reason there and no message box.
        if (error)
            *error = Q(why);
        else
            ShowMainMessage(this, Q(why));
        bbLog_->setChecked(false);
        return false;
    }
    logClock_.start();
    bbLog_->setChecked(true);
    bbLog_->setText("Stop logging");
    return true;
}

void TMonState_F::stopLog() {
    // Without a running log this does nothing, so it can be called on every close path.
    if (!session_.Logging()) return;
    std::string why;
    if (!session_.StopLog(why)) ShowMainMessage(this, Q(why));
    bbLog_->setChecked(false);
    bbLog_->setText(Q(CaptionByName(kSection, "bbLog", "Log to file...")));
}

void TMonState_F::closeEvent(QCloseEvent* e) {
    // Keeps asking until the thread sleeps, then the rows go.
    session_.StopAndWait();
    stopLog();
    freeRows();
    // After the thread is stopped and the rows freed, the session is told to forget its state.
    session_.Forget();
    WindowOpen.monitor = false;
    e->accept();
}

// Indexes outside the rows give an empty string.
QString TMonState_F::valueText(int i) const {
    return i >= 0 && i < rowCount() ? values_[i]->text() : QString();
}
QString TMonState_F::rowName(int i) const {
    return i >= 0 && i < rowCount() ? labels_[i]->text() : QString();
}
QString TMonState_F::deviceLine() const {
    return stMonDev_->text();
}
QString TMonState_F::runCaption() const {
    return bbStop_->text();
}

}  // namespace orva
