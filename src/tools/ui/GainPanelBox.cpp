// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/GainPanelBox.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "base/State.h"
#include "base/Texts.h"
#include "scope/Scopethread_orva.h"
#include "tools/GainCompute.h"
#include "tools/GainPanel.h"
#include "tools/Monthread.h"
#include "tools/ToolLink.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"

namespace orva {

namespace {

using tools::GainPanel;

// Interval of tmrMonitor, the panel's status read.
constexpr int kMonitorMs = 300;

// The state texts of the panel, shared by the windows that hold it.
QString PanelText(const char* name, const char* def) {
    // Captions come from the "ALL" section, so every window holding the panel shows the same state
    // texts.
    return QString::fromStdString(CaptionByName("ALL", name, def));
}
// After a start the first cycle tick comes 10 ms later. prTick then sets the real period.
constexpr int kPrFirstTickMs = 10;
// onPrStart pauses the GUI thread this long between StartPr and the first tick.
constexpr int kPrStartWaitMs = 100;

// Sends the mouse press and release of a jog button to the box.
class JogFilter : public QObject {
  public:
    // The filter observes events and returns false, so the buttons still get them. A press starts
    // a jog only on an enabled button. A release always stops it, so a jog still ends if the
    // button was disabled while held.
    JogFilter(QObject* parent, std::function<void(bool down)> fn)
        : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* b = qobject_cast<QPushButton*>(o);
        if (e->type() == QEvent::MouseButtonPress && b && b->isEnabled()) fn_(true);
        if (e->type() == QEvent::MouseButtonRelease && b) fn_(false);
        return false;
    }

  private:
    std::function<void(bool)> fn_;
};

}  // namespace

// Registers closePanel as the shared panel's release callback. The scope thread is made when there
// is none, and it is linked to this box only while suspended. guiInvoke runs the work directly
// when already on the GUI thread, because a blocking queued call to its own thread would never
// return. From other threads it blocks until the GUI thread has run the work.
GainPanelBox::GainPanelBox(GainPanelHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("GainPanelBox");
    build();
    SetGainControlPanelRelease([this] { closePanel(); });
    if (!thrdScope) thrdScope = std::make_unique<CScpAThread>();
    if (thrdScope->isSuspended()) {
        thrdScope->pGainPanel = this;
        thrdScope->guiInvoke = [this](const std::function<void()>& work) {
            if (QThread::currentThread() == thread())
                work();
            else
                QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
        };
    } else {
        DebugLog("GainPanelBox: a capture runs, the scope thread does not see the panel");
    }
}

// If the scope thread still points here, it is stopped and given up to 10 s to suspend before its
// pointer and callback are cleared. This way it does not call into a box that is being destroyed.
GainPanelBox::~GainPanelBox() {
    // No message box while the window goes (the program may be ending on a signal): the main
    // window tells what could not be restored when it closes, and retries meanwhile.
    quiet_ = true;
    closePanel();
    SetGainControlPanelRelease(nullptr);
    if (thrdScope && thrdScope->pGainPanel == this) {
        thrdScope->Stop();
        thrdScope->waitSuspended(std::chrono::seconds(10));
        thrdScope->pGainPanel = nullptr;
        thrdScope->guiInvoke = nullptr;
    }
}

// The control group stays hidden until the panel opens. cbDelay and Edit1 are never shown but stay
// wired: cbDelay switches the monitor timer and Edit1 sets the pause between commands.
void GainPanelBox::build() {
    auto* top = new QVBoxLayout(this);
    cbxEnabelPanel_ = new QCheckBox("Enable Control Panel", this);
    cbxEnabelPanel_->setObjectName("cbxEnabelPanel");
    top->addWidget(cbxEnabelPanel_);
    cbDelay_ = new QCheckBox("Delay", this);
    cbDelay_->setObjectName("cbDelay");
    cbDelay_->setChecked(true);
    cbDelay_->hide();
    edit1_ = new QLineEdit("30", this);
    edit1_->setObjectName("Edit1");
    edit1_->hide();

    group_ = new QGroupBox(this);
    group_->setObjectName("GroupBoxPanel");
    top->addWidget(group_);
    auto* g = new QGridLayout(group_);
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, group_);
        l->setObjectName(name);
        l->setAutoFillBackground(true);
        l->setMinimumWidth(70);
        return l;
    };
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, group_);
        b->setObjectName(name);
        return b;
    };
    const auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, group_);
        e->setObjectName(name);
        e->setMaximumWidth(70);
        return e;
    };
    stServoON_ = label("stServoON", PanelText("capServoOff", "Servo Off"));
    stAlarm_ = label("stAlarm", PanelText("capNoAlarm", "No Alarm"));
    bbServoON_ = button("bbServoON", "&ServoON");
    bbAlmRst_ = button("bbAlmRst", "&Alarm Reset");
    g->addWidget(stServoON_, 0, 0);
    g->addWidget(bbServoON_, 0, 1);
    g->addWidget(stAlarm_, 0, 2);
    g->addWidget(bbAlmRst_, 0, 3);

    edJogSpd_ = edit("edJogSpd", "200");
    bbJogP_ = button("bbJogP", "Jog +");
    bbJogN_ = button("bbJogN", "Jog -");
    auto* speedTitle = new QLabel("Speed (rpm)", group_);
    speedTitle->setObjectName("lbPanelSpd");
    g->addWidget(speedTitle, 1, 0);
    g->addWidget(edJogSpd_, 1, 1);
    g->addWidget(bbJogP_, 1, 2);
    g->addWidget(bbJogN_, 1, 3);

    edAcc_ = edit("edAcc", "200");
    edDec_ = edit("edDec", "200");
    edSCurve_ = edit("edSCurve", "20");
    bbDnPara_ = button("bbDnPara", "Download ");
    g->addWidget(edAcc_, 2, 0);
    g->addWidget(edDec_, 2, 1);
    g->addWidget(edSCurve_, 2, 2);
    g->addWidget(bbDnPara_, 2, 3);

    stNowRev_ = label("stNowRev", "0");
    stNowPulse_ = label("stNowPulse", "0");
    g->addWidget(stNowRev_, 3, 0);
    g->addWidget(stNowPulse_, 3, 1);
    bbPt1_ = button("bbPt1", "Pt. 1");
    stRev1_ = label("stRev1", "-");
    stPulse1_ = label("stPulse1", "-");
    g->addWidget(bbPt1_, 4, 0);
    g->addWidget(stRev1_, 4, 1);
    g->addWidget(stPulse1_, 4, 2);
    bbPt2_ = button("bbPt2", "Pt. 2");
    stRev2_ = label("stRev2", "-");
    stPulse2_ = label("stPulse2", "-");
    g->addWidget(bbPt2_, 5, 0);
    g->addWidget(stRev2_, 5, 1);
    g->addWidget(stPulse2_, 5, 2);

    edPrDelay_ = edit("edPrDelay", "500");
    bbPrStart_ = button("bbPrStart", PanelText("capPrStart", "Start"));
    g->addWidget(edPrDelay_, 6, 0);
    g->addWidget(bbPrStart_, 6, 1);
    stJL_ = label("stJL", "--");
    bbExp_J_ = button("bbExp_J", "Set  &J");
    bbExp_J_->setEnabled(false);
    bbFFT_ = button("bbFFT", "&FFT");
    g->addWidget(stJL_, 7, 0);
    g->addWidget(bbExp_J_, 7, 1);
    g->addWidget(bbFFT_, 7, 2);
    group_->setVisible(false);

    tmrMonitor_ = new QTimer(this);
    tmrMonitor_->setObjectName("tmrMonitor");
    tmrMonitor_->setInterval(kMonitorMs);
    tmrPr_ = new QTimer(this);
    tmrPr_->setObjectName("tmrPr");
    // A precise timer keeps the excitation cycle close to prDelay.
    tmrPr_->setTimerType(Qt::PreciseTimer);  // the cycle is the capture's excitation

    // clicked, not toggled, so showOpen's setChecked does not open or close the panel again.
    connect(cbxEnabelPanel_, &QCheckBox::clicked, this, [this](bool on) { setPanelEnabled(on); });
    connect(cbDelay_, &QCheckBox::toggled, this, [this](bool on) { SetMonitorTimer(on); });
    connect(edit1_, &QLineEdit::textChanged, this,
            [](const QString& t) { GainPanel().interCommandPause = t.toInt(); });
    connect(tmrMonitor_, &QTimer::timeout, this, [this] { monitorTick(); });
    connect(tmrPr_, &QTimer::timeout, this, [this] { prTick(); });
    connect(bbServoON_, &QPushButton::clicked, this, [this] { onServoButton(); });
    connect(bbAlmRst_, &QPushButton::clicked, this, [] { GainPanel().AlarmReset(); });
    connect(edJogSpd_, &QLineEdit::editingFinished, this, [this] { onJogSpeedEdited(); });
    bbJogP_->installEventFilter(new JogFilter(this, [this](bool down) { onJog(true, down); }));
    bbJogN_->installEventFilter(new JogFilter(this, [this](bool down) { onJog(false, down); }));
    connect(bbDnPara_, &QPushButton::clicked, this, [this] { onDownload(); });
    connect(bbPt1_, &QPushButton::clicked, this, [this] { onTeach(1); });
    connect(bbPt2_, &QPushButton::clicked, this, [this] { onTeach(2); });
    connect(bbPrStart_, &QPushButton::clicked, this, [this] { onPrStart(); });
    connect(bbExp_J_, &QPushButton::clicked, this, [this] { onTakeOverInertia(); });
    connect(bbFFT_, &QPushButton::clicked, this, [this] { onFft(); });
}

void GainPanelBox::message(const QString& text) {
    ShowMainMessage(this, text);
}

// The host's machine type is locked while the panel is open. FFT is enabled on every open and
// close.
void GainPanelBox::showOpen(bool open) {
    cbxEnabelPanel_->setChecked(open);
    group_->setVisible(open);
    host_.setMachineTypeLocked(open);
    bbFFT_->setEnabled(true);
}

// busyPanel_ blocks re-entry while a message box runs its own event loop. An open copies the
// drive's motion values into the fields. shownServo_ -1 never equals a bool, so the first monitor
// tick always repaints the servo label; shownAlarm_ -2 does the same unless the code read is -2.
// The checkbox ends up showing the panel's real state: after a failed open it is unchecked again.
void GainPanelBox::setPanelEnabled(bool on) {
    if (busyPanel_) return;
    busyPanel_ = true;
    tools::CGainPanel& p = GainPanel();
    if (on && p.controlPanelClosed) {
        const tools::CGainPanel::OpenResult r = p.Open();
        if (r.machine >= 0) host_.selectMachineType(r.machine);
        if (r.ok) {
            edAcc_->setText(QString::number(p.acc));
            edDec_->setText(QString::number(p.dec));
            edSCurve_->setText(QString::number(p.sCurve));
            edJogSpd_->setText(QString::number(p.moveSpeed));
            shownAlarm_ = -2;
            shownServo_ = -1;
            if (r.motorRow >= 0) host_.selectMotorRow(r.motorRow);
            showOpen(true);
            if (cbDelay_->isChecked()) tmrMonitor_->start();
            if (!r.notice.empty()) message(Q(r.notice));
        } else {
            showOpen(false);
            message(Q(r.error));
        }
    } else if (!on) {
        closePanel();
    }
    cbxEnabelPanel_->setChecked(!p.controlPanelClosed);
    busyPanel_ = false;
}

// When the panel is already closed, the result is whether no restore is still pending. Otherwise
// both timers stop first, so no tick talks to a panel that is closing. Errors are only logged
// while quiet_ is set.
bool GainPanelBox::closePanel() {
    tools::CGainPanel& p = GainPanel();
    if (p.controlPanelClosed) return p.PendingRestore().empty();
    tmrMonitor_->stop();
    tmrPr_->stop();
    const tools::CGainPanel::CloseResult r = p.Close();
    showOpen(false);
    if (!r.ok) {
        if (quiet_)
            DebugLog(r.error);
        else
            message(Q(r.error));
    }
    return r.ok;
}

// An alarm label that shows "Alm : N" keeps its text. Only the no-alarm state is re-captioned.
void GainPanelBox::refreshStateTexts() {
    stServoON_->setText(shownServo_ == 1 ? PanelText("capServoOn", "Servo ON")
                                         : PanelText("capServoOff", "Servo Off"));
    if (shownAlarm_ <= 0) stAlarm_->setText(PanelText("capNoAlarm", "No Alarm"));
    setPrButton(prShowsStop_);
}

// prShowsStop_ remembers the caption, so refreshStateTexts can re-translate it.
void GainPanelBox::setPrButton(bool stop) {
    prShowsStop_ = stop;
    bbPrStart_->setText(stop ? PanelText("capPrStop", "Stop") : PanelText("capPrStart", "Start"));
}

void GainPanelBox::showState(QLabel* label, bool on, const QString& onText,
                             const QString& offText) {
    label->setText(on ? onText : offText);
    label->setStyleSheet(on ? "background-color: yellow; color: red;"
                            : "background-color: navy; color: lime;");
}

void GainPanelBox::applyButtons(bool jog, bool prStart, bool fft, bool alarmReset) {
    for (QPushButton* b : {bbJogP_, bbJogN_, bbPt1_, bbPt2_}) b->setEnabled(jog);
    // While a stop is pending the button stays disabled until the cycle has ended.
    if (GainPanel().prCommand || !GainPanel().prRunning) bbPrStart_->setEnabled(prStart);
    bbFFT_->setEnabled(fft);
    bbAlmRst_->setEnabled(alarmReset);
}

// busyMonitor_ guards against overlapping ticks. The labels are repainted only when the alarm code
// or servo state changes. On a failed read the positions show "Error" and the inertia shows "--".
// The button states that Monitor reports are applied either way.
void GainPanelBox::monitorTick() {
    tools::CGainPanel& p = GainPanel();
    if (busyMonitor_ || p.controlPanelClosed) return;
    busyMonitor_ = true;
    const tools::CGainPanel::MonitorTick t = p.Monitor();
    if (t.ok) {
        if (p.alarmCode != shownAlarm_) {
            showState(stAlarm_, p.alarmPresent, "Alm : " + QString::number(p.alarmCode),
                      PanelText("capNoAlarm", "No Alarm"));
            shownAlarm_ = p.alarmCode;
        }
        if (static_cast<int>(p.servoOn) != shownServo_) {
            showState(stServoON_, p.servoOn, PanelText("capServoOn", "Servo ON"),
                      PanelText("capServoOff", "Servo Off"));
            shownServo_ = p.servoOn;
        }
        stNowRev_->setText(QString::number(p.current.rev));
        stNowPulse_->setText(QString::number(p.current.pulse));
        stJL_->setText(Q(tools::InertiaText(p.inertiaRaw)));
    } else {
        stJL_->setText("--");
        stNowRev_->setText("Error");
        stNowPulse_->setText("Error");
    }
    applyButtons(t.buttons.jog, t.buttons.prStart, t.buttons.fft, t.buttons.alarmReset);
    busyMonitor_ = false;
}

// Toggles the servo: it asks for on when the kServoOn bit of diWord is clear, and off otherwise.
void GainPanelBox::onServoButton() {
    std::string error;
    if (!GainPanel().Servo((GainPanel().diWord & tools::diword::kServoOn) == 0, error))
        message(Q(error));
}

void GainPanelBox::Servo(bool on) {
    std::string error;
    if (!GainPanel().SwitchServo(on, error)) message(Q(error));
}

void GainPanelBox::showJogSpeed() {
    edJogSpd_->setText(QString::number(GainPanel().jogSpeed));
}

void GainPanelBox::onJogSpeedEdited() {
    std::string error;
    if (!GainPanel().SetJogSpeed(edJogSpd_->text().toStdString(), error)) {
        message(Q(error));
        edJogSpd_->setFocus();
    }
}

void GainPanelBox::onJog(bool plus, bool down) {
    std::string error;
    const bool ok = down ? GainPanel().JogStart(plus, error) : GainPanel().JogStop(error);
    if (!ok) message(Q(error));
}

// Fields that are not numbers read as 0. The cycle delay field is set to "0" only after a
// successful download.
void GainPanelBox::onDownload() {
    std::string error;
    const auto v = [](QLineEdit* e) { return static_cast<int16_t>(e->text().toInt()); };
    if (!GainPanel().DownloadMotion(v(edAcc_), v(edDec_), v(edSCurve_), v(edJogSpd_), error)) {
        message(Q(error));
        return;
    }
    edPrDelay_->setText("0");
}

// Stores the present position as point 1 or 2 and shows its revolutions and pulses in that point's
// row.
void GainPanelBox::onTeach(int which) {
    tools::CGainPanel& p = GainPanel();
    p.TeachPoint(which);
    const tools::PanelPosition& pt = which == 1 ? p.point1 : p.point2;
    (which == 1 ? stRev1_ : stRev2_)->setText(QString::number(pt.rev));
    (which == 1 ? stPulse1_ : stPulse2_)->setText(QString::number(pt.pulse));
}

void GainPanelBox::PressPrStart() {
    onPrStart();
}

// While a cycle runs, a press asks it to stop: the controls unlock at once, but the button stays
// disabled until PrTick reports the end. A start passes whether a scope capture is running and the
// typed delay; when the panel raised the delay, the field shows the new value. The GUI thread then
// sleeps for kPrStartWaitMs before the first tick.
void GainPanelBox::onPrStart() {
    tools::CGainPanel& p = GainPanel();
    const auto lockWhileRunning = [this](bool running) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{edPrDelay_, bbExp_J_, bbDnPara_, cbxEnabelPanel_})
            w->setEnabled(!running);
    };
    if (p.prRunning) {
        p.RequestPrStop();
        setPrButton(false);
        bbPrStart_->setEnabled(false);
        lockWhileRunning(false);
        return;
    }
    const bool scopeRunning = thrdScope && !thrdScope->isSuspended();
    const tools::CGainPanel::PrStartResult r = p.StartPr(scopeRunning, edPrDelay_->text().toInt());
    if (!r.ok) {
        message(Q(r.error));
        return;
    }
    if (r.delayRaised) edPrDelay_->setText(QString::number(p.prDelay));
    std::this_thread::sleep_for(std::chrono::milliseconds(kPrStartWaitMs));
    tmrPr_->start(kPrFirstTickMs);
    setPrButton(true);
    lockWhileRunning(true);
}

// busyPr_ skips a tick that arrives while one is still running. When PrTick returns false, the
// cycle has ended: the timer stops and the controls locked by onPrStart are enabled again.
void GainPanelBox::prTick() {
    if (busyPr_) return;
    busyPr_ = true;
    tools::CGainPanel& p = GainPanel();
    // The next tick counts from the start of this one (which holds the trigger input for a
    // while): the cycle period is the delay.
    tmrPr_->setInterval(p.prDelay);
    if (!p.PrTick()) {
        tmrPr_->stop();
        setPrButton(false);
        bbPrStart_->setEnabled(true);
        for (QWidget* w :
             std::initializer_list<QWidget*>{edPrDelay_, bbExp_J_, bbDnPara_, cbxEnabelPanel_})
            w->setEnabled(true);
    }
    busyPr_ = false;
}

// Takes the inertia from the label as displayed. The drive's inertia is written only when the host
// accepts the gains computed with that value and its bandwidth.
void GainPanelBox::onTakeOverInertia() {
    tools::CGainPanel& p = GainPanel();
    const QString j = stJL_->text();
    if (!host_.computeGainsWith(j, tools::BandwidthForInertia(j.toDouble()))) return;
    std::string error;
    if (!p.WriteInertia(error)) message(Q(error));
}

// Opening the FFT analysis also takes the pause between commands from the hidden Edit1 field.
void GainPanelBox::onFft() {
    host_.showFftAnalysis();
    GainPanel().interCommandPause = edit1_->text().toInt();
}

// These read the shared panel state, so they need no open window state of their own.
bool GainPanelBox::ControlPanelOpen() {
    return !GainPanel().controlPanelClosed;
}

bool GainPanelBox::BothPointsTaught() {
    return GainPanel().BothPointsTaught();
}

// The timer can start only while the panel is open. Any other call stops it.
void GainPanelBox::SetMonitorTimer(bool on) {
    if (on && !GainPanel().controlPanelClosed)
        tmrMonitor_->start();
    else
        tmrMonitor_->stop();
}

bool GainPanelBox::PrRunning() {
    return GainPanel().prRunning;
}

int GainPanelBox::MinPrDelay() {
    return GainPanel().minPrDelay;
}

int GainPanelBox::InterCommandPause() {
    return GainPanel().interCommandPause;
}

}  // namespace orva
