// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/DIO_F.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/State.h"
#include "base/Texts.h"
#include "link/Identify.h"
#include "ui/MainWindowHooks.h"
#include "ui/MdiActivation.h"
#include "ui/QtText.h"

namespace orva {

namespace {

// Message section that holds the Start and Stop captions of bbStart.
constexpr const char* kSection = "DIO_F";
constexpr int kHelpId = 515;
// Poll period of tmr1: 250 ms gives four reads a second.
constexpr int kPollMs = 250;

// Optional replacement for the standard Yes/No box. Ask uses it when it is set.
DioQuestionFn gQuestion;

// Unpacks a colour stored as 0x00BBGGRR: the low byte is red, the next green, the third blue. For
// example, 0x0000FF becomes "#ff0000".
QString Bgr(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF).name();
}

// Builds a style sheet from a background colour and a text colour, both in the same byte order as
// Bgr.
QString Style(uint32_t back, uint32_t font) {
    return QString("background-color:%1; color:%2;").arg(Bgr(back), Bgr(font));
}

// Returns true only for Yes. The hook, when set, replaces the box entirely.
bool Ask(QWidget* parent, const QString& text) {
    if (gQuestion) return gQuestion(parent, text);
    return QMessageBox::question(parent, "Varne ORVA-Soft", text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

// Passing an empty function brings back the standard question box.
void SetDioQuestionHook(DioQuestionFn fn) {
    gQuestion = std::move(fn);
}

// lb_ and st_ hold every row: the DI rows first, then the DO rows from kDioMaxDi on. ck_ and bbDi_
// exist for DI rows only, and sbDo_ for DO rows only, indexed from 0. The poll timer is made here
// but started only by activate.
TDIO_F::TDIO_F(QWidget* parent) : QWidget(parent) {
    setObjectName("DIO_F");
    setWindowTitle("DI/O Diagnostic");
    auto* v = new QVBoxLayout(this);

    auto* di = new QGroupBox("Digital Inputs", this);
    di->setObjectName("grpbxDI");
    auto* dg = new QGridLayout(di);
    auto* hdrEnable = new QLabel("Enable Control", di);
    hdrEnable->setObjectName("lbEnable");
    auto* hdrOnOff = new QLabel("On / Off", di);
    hdrOnOff->setObjectName("lbOnOff");
    dg->addWidget(hdrEnable, 0, 2);
    dg->addWidget(hdrOnOff, 0, 3);
    // Grid row i + 1 holds DI i, because row 0 carries the two column headers.
    for (int i = 0; i < kDioMaxDi; ++i) {
        lb_[i] = new QLabel(di);
        lb_[i]->setObjectName(QString("lbDI%1").arg(i + 1));
        lb_[i]->setMinimumWidth(220);
        st_[i] = new QLabel(di);
        st_[i]->setObjectName(QString("stDI%1").arg(i + 1));
        st_[i]->setAlignment(Qt::AlignCenter);
        st_[i]->setMinimumWidth(70);
        ck_[i] = new QCheckBox(di);
        ck_[i]->setObjectName(QString("ckDI%1").arg(i + 1));
        bbDi_[i] = new QPushButton("On / Off", di);
        bbDi_[i]->setObjectName(QString("bbDI%1").arg(i + 1));
        dg->addWidget(new QLabel(QString("DI%1").arg(i + 1), di), i + 1, 0);
        dg->addWidget(lb_[i], i + 1, 1);
        dg->addWidget(ck_[i], i + 1, 2);
        dg->addWidget(bbDi_[i], i + 1, 3);
        dg->addWidget(st_[i], i + 1, 4);
        // A user's click, not the poll's display update (which blocks the signals).
        connect(ck_[i], &QCheckBox::toggled, this,
                [this, i](bool on) { onSoftwareControl(i, on); });
        connect(bbDi_[i], &QPushButton::clicked, this, [this, i] { onSwitch(i); });
    }
    v->addWidget(di);

    auto* dout = new QGroupBox("Digital Outputs", this);
    dout->setObjectName("grpbxDO");
    auto* og = new QGridLayout(dout);
    for (int i = 0; i < kDioMaxDo; ++i) {
        // r is the row index shared with lb_ and st_. If kDioMaxDi is 8, DO1 goes to row 8.
        const int r = kDioMaxDi + i;
        lb_[r] = new QLabel(dout);
        lb_[r]->setObjectName(QString("lbDO%1").arg(i + 1));
        lb_[r]->setMinimumWidth(220);
        st_[r] = new QLabel(dout);
        st_[r]->setObjectName(QString("stDO%1").arg(i + 1));
        st_[r]->setAlignment(Qt::AlignCenter);
        st_[r]->setMinimumWidth(70);
        sbDo_[i] = new QPushButton("On / Off", dout);
        sbDo_[i]->setObjectName(QString("sbDO%1").arg(i + 1));
        // The pressed state mirrors the forced-output bit; showStates sets it from forcedDo on
        // each poll.
        sbDo_[i]->setCheckable(true);
        og->addWidget(new QLabel(QString("DO%1").arg(i + 1), dout), i, 0);
        og->addWidget(lb_[r], i, 1);
        og->addWidget(sbDo_[i], i, 2);
        og->addWidget(st_[r], i, 3);
        // clicked carries the new checked state, and only user clicks emit it. The poll's
        // setChecked does not call onForce.
        connect(sbDo_[i], &QPushButton::clicked, this, [this, i](bool on) { onForce(i, on); });
    }
    v->addWidget(dout);

    auto* jog = new QGroupBox("Jog", this);
    jog->setObjectName("grpbxJog");
    auto* jg = new QGridLayout(jog);
    auto* lbSpd = new QLabel("Jog speed (r/min)", jog);
    lbSpd->setObjectName("lbJogSpd");
    // Jog speed starts at 100 r/min until the user edits it.
    edJogSpd_ = new QLineEdit("100", jog);
    edJogSpd_->setObjectName("edJogSpd");
    ckJogINV_ = new QCheckBox("Dir. Invert", jog);
    ckJogINV_->setObjectName("ckJogINV");
    ckForceSvOn_ = new QCheckBox("Forced Srv ON", jog);
    ckForceSvOn_->setObjectName("ckForceSvOn");
    bbJogP_ = new QPushButton("Jog +", jog);
    bbJogP_->setObjectName("BitBtn2");
    bbJogN_ = new QPushButton("Jog -", jog);
    bbJogN_->setObjectName("BitBtn3");
    jg->addWidget(lbSpd, 0, 0);
    jg->addWidget(edJogSpd_, 0, 1);
    jg->addWidget(ckJogINV_, 0, 2);
    jg->addWidget(ckForceSvOn_, 0, 3);
    // The two jog buttons share their row alike, minus on the left.
    auto* jogRow = new QHBoxLayout;
    jogRow->addWidget(bbJogN_, 1);
    jogRow->addWidget(bbJogP_, 1);
    jg->addLayout(jogRow, 1, 0, 1, 4);
    v->addWidget(jog);
    connect(edJogSpd_, &QLineEdit::editingFinished, this, &TDIO_F::onJogSpeedEdited);
    connect(ckJogINV_, &QCheckBox::toggled, this, [this](bool on) { s_.jogInvert = on; });
    // clicked rather than toggled, so only a user click sends the servo command.
    connect(ckForceSvOn_, &QCheckBox::clicked, this, &TDIO_F::onServo);
    // Jog runs only while a button is held: press starts the motion and release stops it.
    connect(bbJogP_, &QPushButton::pressed, this, [this] { onJog(true, true); });
    connect(bbJogP_, &QPushButton::released, this, [this] { onJog(true, false); });
    connect(bbJogN_, &QPushButton::pressed, this, [this] { onJog(false, true); });
    connect(bbJogN_, &QPushButton::released, this, [this] { onJog(false, false); });

    auto* bottom = new QHBoxLayout();
    status_ = new QLabel(this);
    status_->setObjectName("lbStatus");
    status_->setWordWrap(true);
    bbStart_ = new QPushButton("Start", this);
    bbStart_->setObjectName("bbStart");
    // bbStart stays hidden, but its caption still follows the timer: Stop while polling, Start
    // otherwise.
    bbStart_->hide();
    auto* help = new QPushButton("Help", this);
    help->setObjectName("BitBtn1");
    connect(help, &QPushButton::clicked, this, [] {
        if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpId);
    });
    bottom->addWidget(status_, 1);
    bottom->addWidget(help);
    v->addLayout(bottom);

    tmr1_ = new QTimer(this);
    tmr1_->setObjectName("tmr1");
    tmr1_->setInterval(kPollMs);
    connect(tmr1_, &QTimer::timeout, this, &TDIO_F::pollTick);
    // The window starts with blank, disabled rows and a stopped timer until activation.
    clearDisplay();
    move(10, 10);
}

TDIO_F::~TDIO_F() {
    WindowOpen.dio = false;
}

// The activation watcher is installed on the first show only, so repeated shows do not add more
// callbacks.
void TDIO_F::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (activatedOnce_) return;
    activatedOnce_ = true;
    WatchMdiActivation(this, [this](bool active) { active ? activate() : deactivate(); });
}

void TDIO_F::refreshActivationTexts() {
    showRows();
    bbStart_->setText(
        Q(tmr1_->isActive() ? MsgText(kSection, 68, "Stop") : MsgText(kSection, 67, "Start")));
}

bool TDIO_F::polling() const {
    return tmr1_->isActive();
}

// Each activation clears busy and paused_ and enables the jog controls only when online. The drive
// is identified only when BeginPolling accepts and the link is online. A refusal from either step
// closes the window. An offline activation leaves the display cleared and the timer stopped.
void TDIO_F::activate() {
    s_.busy = false;
    paused_ = false;
    const bool online = OnLine;
    for (QWidget* w :
         std::initializer_list<QWidget*>{edJogSpd_, ckJogINV_, ckForceSvOn_, bbJogP_, bbJogN_})
        w->setEnabled(online);
    std::string refusal;
    // The && order means IdentifyDrive runs only after BeginPolling has succeeded, so a failed
    // identify overwrites the still-empty refusal.
    if (s_.BeginPolling(refusal) && online && !IdentifyDrive(kIdentifyAcquire))
        refusal = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
    if (!refusal.empty()) {
        ShowMainMessage(this, "DIO Form OnAcitvate Error!:" + Q(refusal));
        WindowOpen.dio = false;
        // The close is queued rather than done inside the activation callback that is running now.
        CloseToolWindowLater(this);
        return;
    }
    if (online) {
        tmr1_->start();
        bbStart_->setText(Q(MsgText(kSection, 68, "Stop")));
    } else {
        clearDisplay();
    }
    showRows();
}

// paused_ makes the next successful tick stop the timer after it has drawn once. The state cells
// are blanked unless ScopeState is 1.
void TDIO_F::deactivate() {
    paused_ = true;
    if (ScopeState != 1)
        for (int r = 0; r < kDioRows; ++r) setState(r, DioBlankState());
}

// Stops polling, makes the session forget its rows, and blanks and disables every row. The signal
// blocker keeps setChecked(false) from reaching onSoftwareControl, which would send a command to
// the drive.
void TDIO_F::clearDisplay() {
    paused_ = true;
    tmr1_->stop();
    bbStart_->setText(Q(MsgText(kSection, 67, "Start")));
    s_.Forget();
    for (int r = 0; r < kDioRows; ++r) {
        lb_[r]->setText({});
        lb_[r]->setStyleSheet(Style(kDioColourOpen, kColourBlack));
        setState(r, DioBlankState());
        if (r < kDioMaxDi) {
            const QSignalBlocker block(ck_[r]);
            ck_[r]->setChecked(false);
            ck_[r]->setEnabled(false);
            bbDi_[r]->setEnabled(false);
        } else {
            sbDo_[r - kDioMaxDi]->setEnabled(false);
        }
    }
}

// Does nothing until the session has its rows. A row that is not present shows "---" and its
// controls are disabled. A DI's On/Off button also needs its bit in diMask: with diMask 0b101,
// only DI1 and DI3 can be switched.
void TDIO_F::showRows() {
    if (!s_.rowsSet) return;
    for (int r = 0; r < kDioRows; ++r) {
        const DioRow& row = s_.rows[r];
        lb_[r]->setText(Q(row.name));
        lb_[r]->setStyleSheet(Style(row.colour, row.fontColour));
        if (!row.present) setState(r, {"---", kDioColourClosed, kColourBlack});
        if (r < kDioMaxDi) {
            ck_[r]->setEnabled(row.present);
            bbDi_[r]->setEnabled(row.present && (s_.diMask & (1u << r)));
        } else {
            sbDo_[r - kDioMaxDi]->setEnabled(row.present);
        }
    }
}

void TDIO_F::setState(int row, const DioStateText& t) {
    st_[row]->setText(Q(t.text));
    st_[row]->setStyleSheet(Style(t.colour, t.fontColour));
}

// Updates only the rows the drive reports (counts.di and counts.dout), not the maximum. The
// checkbox mirrors the diMask bit under a signal blocker, so the update is not read as a user's
// click.
void TDIO_F::showStates() {
    for (int i = 0; i < s_.counts.di; ++i) {
        setState(i, DioOnOff(s_.diWord & (1u << i)));
        const bool soft = s_.diMask & (1u << i);
        const QSignalBlocker block(ck_[i]);
        ck_[i]->setChecked(soft);
        bbDi_[i]->setEnabled(soft);
    }
    for (int i = 0; i < s_.counts.dout; ++i) {
        // The shown output state comes from both the forced mask and the drive's output status,
        // through DioOutputOn.
        setState(kDioMaxDi + i, DioOnOff(DioOutputOn(s_.forcedDo, s_.doStatus, i)));
        sbDo_[i]->setChecked(s_.forcedDo & (1u << i));
    }
}

// A tick is skipped while the session is busy. Code 0 means a good read: the rows are rebuilt if
// the session says so, then the states are drawn. A port error or a stop request ends polling with
// a message. Any other error marks every row with the error state and keeps polling, so a later
// tick can recover.
void TDIO_F::pollTick() {
    if (s_.busy) return;
    const CDioSession::Tick t = s_.Poll();
    if (t.code == 0) {
        status_->clear();
        StatusText(2, {});
        if (t.rebuilt) showRows();
        showStates();
        if (paused_) tmr1_->stop();
        return;
    }
    status_->setText(Q(t.text));
    StatusText(2, t.text);
    if (t.code == dioerr::kPort || t.stop) {
        clearDisplay();
        ShowMainMessage(
            this, "DIO tmr1Timer() Error at ier=" + QString::number(t.code) + " :" + Q(t.text));
        return;
    }
    for (int r = 0; r < kDioRows; ++r) setState(r, DioErrorState());
}

// Ask gives the session the Yes/No question that it may put before turning a control off. A
// failure is only logged.
void TDIO_F::onSoftwareControl(int i, bool on) {
    std::string error;
    if (!s_.SetSoftwareControl(
            i, on, [this](const std::string& q) { return Ask(this, Q(q)); }, error))
        DebugLog("DI Check OnClick Exception: " + error);
}

void TDIO_F::onSwitch(int i) {
    std::string error;
    if (!s_.SwitchInput(i, error)) DebugLog("DI Button OnClick Exception: " + error);
}

void TDIO_F::onForce(int i, bool on) {
    std::string error;
    if (!s_.ForceOutput(i, on, error)) DebugLog("DI SpeedButton OnClick Exception: " + error);
}

void TDIO_F::onServo(bool on) {
    std::string error;
    if (!s_.ForceServoOn(on, error))
        ShowMainMessage(this, "DIO Form ckForceSvOn_NOClick()" + Q(error));
}

// The error text gets a prefix only for the plus button. The minus button shows the bare error.
void TDIO_F::onJog(bool plus, bool down) {
    std::string error;
    const bool ok = down ? s_.JogStart(plus, error) : s_.JogStop(error);
    if (ok) return;
    if (!plus)
        ShowMainMessage(this, Q(error));
    else
        ShowMainMessage(
            this, (down ? "DIO Form bbJogPMouseDown()" : "DIO Form bbJogPMouseUp():") + Q(error));
}

// A speed the session refuses leaves the focus on the field, so the user can correct it.
void TDIO_F::onJogSpeedEdited() {
    std::string error;
    if (s_.SetJogSpeed(edJogSpd_->text().toStdString(), error)) return;
    ShowMainMessage(this, Q(error));
    edJogSpd_->setFocus();
}

// The timer stops before the session closes, so no tick polls a closed session.
void TDIO_F::closeEvent(QCloseEvent* e) {
    tmr1_->stop();
    if (std::string error; !s_.Close(error))
        ShowMainMessage(this, "DIO Form OnClose Error : " + Q(error));
    WindowOpen.dio = false;
    e->accept();
}

// stateText, functionText, rowEnabled and statusText read back what the widgets now show, by the
// row numbering used above.
QString TDIO_F::stateText(int row) const {
    return st_[row]->text();
}
QString TDIO_F::functionText(int row) const {
    return lb_[row]->text();
}
bool TDIO_F::rowEnabled(int row) const {
    // A DI row counts as enabled by its checkbox, a DO row by its force button.
    return row < kDioMaxDi ? ck_[row]->isEnabled() : sbDo_[row - kDioMaxDi]->isEnabled();
}
QString TDIO_F::statusText() const {
    return status_->text();
}

}  // namespace orva
