// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ui/ScopeAType_F.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cstdlib>

#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/Scopethread_orva.h"
#include "scope/render/FftRender.h"
#include "scope/render/ScopeRender.h"
#include "scope/ui/PlotImageWidget.h"
#include "ui/DialogHooks.h"
#include "ui/MainWindowHooks.h"
#include "ui/TranslateCaptions.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

namespace {

// The dialog's first size. The constructor keeps the window's x and moves it to y 10.
constexpr int kWidth = 690;
constexpr int kHeight = 605;
constexpr int kImageW = 680;  // the plot's first size; it follows the window
constexpr int kImageH = 400;
// Fixed height of the control panel under the plot. The plot gets all the other height through the
// layout's stretch.
constexpr int kControlsH = 200;  // the controls below the plot
// plotArea leaves kPlotLeft pixels on the left and 50 at the bottom outside the data area, and
// mouse presses there start no drag.
constexpr int kPlotLeft = 50;
// Help page number passed to the main window's showHelp.
constexpr int kHelpId = 521;
// Window colours of the two modes (0x00BBGGRR).
constexpr uint32_t kPassiveColour = 12704711;
constexpr uint32_t kActiveColour = 14348796;

// Looks up message `key` in this window's message section, falling back to `def`.
QString Msg(int key, const char* def) {
    return QString::fromStdString(MsgText(kScopeATypeSection, key, def));
}

// Creates the shared capture thread on first use. Because the same global thrdScope can serve
// other owners, the destructor checks nOwner before touching it.
CScpAThread& Thread() {
    if (!thrdScope) thrdScope = std::make_unique<CScpAThread>();
    return *thrdScope;
}

}  // namespace

// Order matters. image_ must exist before build hands it to the plot widget. target_ routes thread
// messages to onMessage. TranslateCaptions runs after build so it finds every named child. redraw
// gives an empty plot before activation.
TScopeAType_F::TScopeAType_F(QWidget* parent, GainPanelCalls* panel)
    : QDialog(parent), panel_(panel) {
    setObjectName("ScopeAType_F");
    setModal(true);
    resize(kWidth, kHeight);
    move(x(), 10);
    image_ = QImage(kImageW, kImageH, QImage::Format_RGB32);
    target_ = new WindowMessageTarget(this, [this](const WindowMessage& m) { onMessage(m); });
    build();
    TranslateCaptions(this);
    redraw();
}

// target_ is revoked first so no message reaches the window while it is torn down. The thread is
// stopped and cleared only when this window owns it, waiting up to 60 seconds for it to suspend.
// The panel and GUI hand-over are restored only if startStop installed them.
TScopeAType_F::~TScopeAType_F() {
    target_->revoke();
    if (!thrdScope) return;
    CScpAThread& t = *thrdScope;
    if (t.nOwner != kPortUserScopeAType) return;
    if (!t.isSuspended()) {
        t.Stop();
        t.waitSuspended(std::chrono::seconds(60));
    }
    t.hWnd = nullptr;
    t.pCh = {};
    t.nOwner = 0;
    t.bGainPanel = false;
    if (handedOver_) {
        t.pGainPanel = prevPanel_;
        t.guiInvoke = prevInvoke_;
    }
}

// The dialog lives on the stack for the modal run, so it is destroyed, and the thread released, as
// soon as ParaExec returns.
int TScopeAType_F::runModal(QWidget* parent, GainPanelCalls* panel) {
    TScopeAType_F w(parent, panel);
    return ParaExec(&w);
}

void TScopeAType_F::build() {
    // The plot takes the room the window has; the controls keep their places below it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 3);
    layout->setSpacing(2);
    // The plot shares image_ and asks for half the first image size as its minimum.
    plot_ = new PlotImageWidget(this, image_, QSize(kImageW / 2, kImageH / 2));
    plot_->setObjectName("imgFFT");
    // FitImage reports whether the image's size or pixel ratio changed; only then is the plot
    // drawn again.
    plot_->resized = [this] {
        if (plot_->FitImage(image_)) redraw();
    };
    plot_->pressed = [this](QPoint p) { mouseDownAt(p); };
    plot_->released = [this](QPoint p) { mouseUpAt(p); };
    plot_->doubleClicked = [this] { doubleClickAt(); };
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* save = menu.addAction("Save to File ...");
        if (menu.exec(plot_->mapToGlobal(at)) == save) saveToFile();
    });
    // Stretch 1 gives the plot every extra pixel; the controls keep their fixed height.
    layout->addWidget(plot_, 1);
    auto* controls = new QWidget(this);
    controls->setObjectName("pnControls");
    controls->setFixedHeight(kControlsH);
    controls->setMinimumWidth(kImageW);
    layout->addWidget(controls);
    // Places below the plot's first 400 pixels.
    auto below = [](QRect r) { return r.translated(-5, -kImageH); };
    auto label = [controls, below](const char* name, const QString& text, QRect r) {
        auto* l = new QLabel(text, controls);
        l->setObjectName(name);
        l->setGeometry(below(r));
        return l;
    };
    lbMetrics_ = label("lbMetrics", {}, QRect(5, 402, 680, 34));
    lbMetrics_->setWordWrap(true);

    label("lbCapture", "Capture : ", QRect(5, 440, 60, 24));
    cbxCapture_ = new QComboBox(controls);
    cbxCapture_->setObjectName("cbxCapture");
    cbxCapture_->addItems({"Speed", "Current"});
    // Index 1, "Current", is the default capture item.
    cbxCapture_->setCurrentIndex(1);
    cbxCapture_->setGeometry(below(QRect(65, 440, 110, 24)));

    label("lbDomain", "Domain : ", QRect(185, 440, 60, 24));
    cbxDomain_ = new QComboBox(controls);
    cbxDomain_->setObjectName("cbxDomain");
    cbxDomain_->addItems({"Time (msec)", "Freq. (Hz)"});
    cbxDomain_->setGeometry(below(QRect(245, 440, 110, 24)));
    // Index 1 selects the frequency view and any other index selects time. setDomain redraws.
    connect(cbxDomain_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setDomain(i == 1 ? FftDomain::Frequency : FftDomain::Time); });

    label("lbTrigger", "Trigger : ", QRect(365, 440, 60, 24));
    cbxTrigger_ = new QComboBox(controls);
    cbxTrigger_->setObjectName("cbxTrigger");
    cbxTrigger_->addItems({"Right now", "Rising edge", "Falling edge"});
    // Rising edge is only the first choice; activate sets 0 (Right now) in active mode and 1 in
    // passive mode.
    cbxTrigger_->setCurrentIndex(1);
    cbxTrigger_->setGeometry(below(QRect(425, 440, 120, 24)));
    // Trigger level text. Start may send back a rewritten level, which replaces it.
    edRpm_ = new QLineEdit("0", controls);
    edRpm_->setObjectName("edRpm");
    edRpm_->setGeometry(below(QRect(550, 440, 70, 24)));
    label("lbRpm", "rpm", QRect(625, 440, 50, 24));

    cbLongTerm_ = new QCheckBox("Use Long Term ", controls);
    cbLongTerm_->setObjectName("cbLongTerm");
    cbLongTerm_->setGeometry(below(QRect(5, 472, 130, 24)));
    label("lbTarget", "Target :", QRect(140, 472, 55, 24));
    edTarget_ = new QLineEdit(controls);
    edTarget_->setObjectName("edTarget");
    edTarget_->setPlaceholderText("none");
    edTarget_->setToolTip("Target value of the step, for the steady-state error");
    edTarget_->setGeometry(below(QRect(195, 472, 80, 24)));
    // Finishing an edit of the target recomputes the steady-state error shown in lbMetrics_.
    connect(edTarget_, &QLineEdit::editingFinished, this, &TScopeAType_F::redraw);

    bbStart_ = new QPushButton("Start", controls);
    bbStart_->setObjectName("bbStartFFT");
    bbStart_->setGeometry(below(QRect(285, 470, 80, 28)));
    connect(bbStart_, &QPushButton::clicked, this, &TScopeAType_F::startStop);
    // Ctrl+F acts exactly like the Start/Stop button.
    auto* ctrlF = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(ctrlF, &QShortcut::activated, this, &TScopeAType_F::startStop);
    auto* help = new QPushButton("Help", controls);
    help->setObjectName("bbHelp");
    help->setGeometry(below(QRect(370, 470, 70, 28)));
    connect(help, &QPushButton::clicked, this, &TScopeAType_F::showHelpPage);
    progress_ = new QProgressBar(controls);
    progress_->setObjectName("pbProgress");
    progress_->setGeometry(below(QRect(450, 472, 235, 24)));
    // The range is set again on each successful Start, since core_.progressMax is read afresh
    // then.
    progress_->setRange(0, core_.progressMax);
    progress_->setValue(0);

    messages_ = new QListWidget(controls);
    messages_->setObjectName("lbMessages");
    messages_->setGeometry(below(QRect(5, 504, 400, 96)));

    // The advanced capture box, shown with the maintenance option "Open FFT Extention Item".
    gbAdvanced_ = new QWidget(controls);
    gbAdvanced_->setObjectName("gbAdvanced");
    gbAdvanced_->setGeometry(below(QRect(410, 502, 275, 100)));
    cbAdvanced_ = new QCheckBox("Advanced Capture Mode", gbAdvanced_);
    cbAdvanced_->setObjectName("cbAdvanced");
    cbAdvanced_->setGeometry(0, 0, 200, 22);
    QStringList names;
    // Both channel lists get the same catalogue names; channel k starts on entry k.
    for (const CMonItem& item : FftCatalogue()) names << QString::fromStdString(item.strName);
    for (size_t k = 0; k < 2; ++k) {
        // Rows sit at y 24 and 50 inside the advanced box.
        const int y = 24 + 26 * static_cast<int>(k);
        cbCh_[k] = new QCheckBox("CH" + QString::number(k + 1), gbAdvanced_);
        cbCh_[k]->setObjectName(k == 0 ? "cbCh1" : "cbCh2");
        cbCh_[k]->setGeometry(0, y, 50, 22);
        cbxCh_[k] = new QComboBox(gbAdvanced_);
        cbxCh_[k]->setObjectName(k == 0 ? "cbxCh1" : "cbxCh2");
        cbxCh_[k]->addItems(names);
        cbxCh_[k]->setCurrentIndex(static_cast<int>(k));
        cbxCh_[k]->setGeometry(52, y, 220, 22);
    }
    // Diagnostic: presses the panel's point-to-point Start.
    auto* prStart = new QPushButton("PR Start", gbAdvanced_);
    prStart->setObjectName("bbPrStart");
    prStart->setGeometry(200, 76, 72, 22);
    // Does nothing without a panel or while the panel isn't open.
    connect(prStart, &QPushButton::clicked, this, [this] {
        if (panel_ && panel_->IsOpen()) panel_->PressPrStart();
    });
    // The maintenance flag is read again in activate, so a change shows on the next activation.
    gbAdvanced_->setVisible(Maint.fftExtension.load());
}

// activate's result is not used here. A refused drive has already had its text shown, and the
// window stays open.
void TScopeAType_F::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    activate();
}

// The version register is read while the port is held for this window and released right away. A
// failed acquire or read shows ErrMsg and stops activation.
bool TScopeAType_F::activate() {
    gbAdvanced_->setVisible(Maint.fftExtension.load());
    int16_t version = 0;
    bool read = false;
    if (AcquirePort(kPortUserScopeAType)) {
        read = gComm.ReadRegs(ComStat, reg::P0_00, &version, 1);
        ReleasePort();
    }
    if (!read) {
        ParaShow(this, QString::fromStdString(ErrMsg.get()));
        return false;
    }
    // An empty refusal text means the firmware and support setting allow FFT.
    const std::string refusal = FftFirmwareRefusal(version, Maint.fftSupport.load());
    if (!refusal.empty()) {
        ParaShow(this, QString::fromStdString(refusal));
        return false;
    }
    active_ = FftActiveMode(panel_);
    setWindowTitle(active_ ? "FFT Active Mode" + Msg(32, "(Enable Gain Control Panel)")
                           : "FFT Passive Mode" + Msg(33, "(Disable Gain Control Panel)"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor(active_ ? kActiveColour : kPassiveColour));
    setPalette(pal);
    setAutoFillBackground(true);
    // While a capture runs, the trigger choice and message list are left untouched so activation
    // doesn't wipe its progress lines.
    if (!core_.running) {
        cbxTrigger_->setCurrentIndex(active_ ? 0 : 1);
        core_.messages.assign(1, Msg(30, "Press Start to Begin FFT Analysis !").toStdString());
        refreshMessages();
    }
    return true;
}

// A thread that isn't suspended counts as running. StopOrRefuse either stops it or returns a text,
// which is shown.
void TScopeAType_F::startStop() {
    CScpAThread& t = Thread();
    if (!t.isSuspended()) {
        const std::string text = core_.StopOrRefuse(t);
        if (!text.empty()) ParaShow(this, QString::fromStdString(text));
        return;
    }
    FftStartChoice c;
    c.active = active_;
    // Advanced capture counts only when its box is both visible and checked.
    c.advanced = gbAdvanced_->isVisible() && cbAdvanced_->isChecked();
    for (size_t k = 0; k < 2; ++k) {
        c.used[k] = cbCh_[k]->isChecked();
        c.entry[k] = cbxCh_[k]->currentIndex();
    }
    c.captureItem = cbxCapture_->currentIndex();
    c.longTerm = cbLongTerm_->isChecked();
    c.trigChoice = cbxTrigger_->currentIndex();
    c.levelText = edRpm_->text().toStdString();
    // The hand-over happens once per window. The previous panel and invoker are saved so the
    // destructor can put them back.
    if (panel_ && !handedOver_) {
        // The capture drives the panel through the thread, each call on this GUI thread.
        prevPanel_ = t.pGainPanel;
        prevInvoke_ = t.guiInvoke;
        t.pGainPanel = panel_;
        // Thread-side work on the panel is forwarded to the GUI thread.
        t.guiInvoke = [](const std::function<void()>& work) { CallOnGuiThread(work); };
        handedOver_ = true;
    }
    const FftStartResult r = core_.Start(c, t, target_->target(), panel_);
    // These corrections are applied even when the start failed, so the controls show what Start
    // changed.
    if (r.longTermCleared) cbLongTerm_->setChecked(false);
    if (!r.levelText.empty()) edRpm_->setText(QString::fromStdString(r.levelText));
    if (!r.started) {
        ParaShow(this, QString::fromStdString(r.message));
        return;
    }
    progress_->setRange(0, core_.progressMax);
    progress_->setValue(0);
    lockControls(true);
}

// Trigger, level, long-term and target stay editable during a capture; only the listed choices are
// locked.
void TScopeAType_F::lockControls(bool running) {
    bbStart_->setText(running ? "Stop" : "Start");
    for (QWidget* w : {static_cast<QWidget*>(cbxDomain_), static_cast<QWidget*>(cbxCapture_),
                       static_cast<QWidget*>(cbAdvanced_), static_cast<QWidget*>(cbCh_[0]),
                       static_cast<QWidget*>(cbCh_[1]), static_cast<QWidget*>(cbxCh_[0]),
                       static_cast<QWidget*>(cbxCh_[1])})
        w->setEnabled(!running);
}

// Only FFT messages are handled. Handle returns flags saying which parts need refreshing, and
// `finished` unlocks the controls.
void TScopeAType_F::onMessage(const WindowMessage& m) {
    if (m.id != WM_SCOPE_FFT) return;
    const FftUpdate u = core_.Handle(m, Thread());
    if (u.progress) progress_->setValue(core_.progress);
    if (u.messagesChanged) refreshMessages();
    if (u.analysed) redraw();
    if (u.finished) lockControls(false);
    if (!u.errorBox.empty()) ParaShow(this, QString::fromStdString(u.errorBox));
}

// The list is rebuilt from core_.messages each time and scrolled to the newest line.
void TScopeAType_F::refreshMessages() {
    messages_->clear();
    for (const std::string& line : core_.messages) messages_->addItem(QString::fromStdString(line));
    messages_->scrollToBottom();
}

// Uses device-independent size so hi-DPI images match widget coordinates. For example, 680×400
// gives QRect(50, 0, 630, 350).
QRect TScopeAType_F::plotArea() const {
    const QSize size = image_.deviceIndependentSize().toSize();
    return QRect(kPlotLeft, 0, size.width() - kPlotLeft, size.height() - 50);
}

void TScopeAType_F::redraw() {
    FftPlot p;
    p.area = plotArea();
    const bool time = core_.domain == FftDomain::Time;
    // Navy marks the time view, teal the frequency view.
    p.background = time ? QColor(0, 0, 128) : QColor(0, 128, 128);
    for (int c = 0; c < 2; ++c) {
        p.data[static_cast<size_t>(c)] = core_.Shown(c);
        p.names[static_cast<size_t>(c)] =
            QString::fromStdString(core_.CH[static_cast<size_t>(c)].strName);
    }
    p.view = core_.view;
    p.xUnit = core_.XUnit();
    DrawFftPlot(image_, p);
    // Step metrics of the shown time span.
    QStringList lines;
    // Metrics appear only in the time view once a result exists. A blank or non-numeric target
    // gives no target, so no steady-state error.
    if (time && core_.hasResult) {
        std::optional<double> target;
        bool ok = false;
        const double v = edTarget_->text().trimmed().toDouble(&ok);
        if (ok) target = v;
        for (int c = 0; c < 2; ++c)
            if (core_.Shown(c))
                lines << "CH " + QString::number(c + 1) + " : " +
                             QString::fromStdString(
                                 tools::StepMetricsText(core_.Metrics(c, target)));
    }
    lbMetrics_->setText(lines.join("\n"));
    update();
}

void TScopeAType_F::setDomain(FftDomain d) {
    core_.SetDomain(d);
    const int item = d == FftDomain::Frequency ? 1 : 0;
    // Setting the combo only when it differs avoids re-entering through currentIndexChanged.
    if (cbxDomain_->currentIndex() != item) cbxDomain_->setCurrentIndex(item);
    redraw();
}

QString TScopeAType_F::metricsText() const {
    return lbMetrics_->text();
}

QStringList TScopeAType_F::messageLines() const {
    QStringList out;
    for (int i = 0; i < messages_->count(); ++i) out << messages_->item(i)->text();
    return out;
}

int TScopeAType_F::progressValue() const {
    return progress_->value();
}

int TScopeAType_F::progressMaximum() const {
    return progress_->maximum();
}

// Shared by closeEvent and reject so both the close box and Escape are blocked while a capture
// runs.
bool TScopeAType_F::closeAllowed() {
    if (!core_.running) return true;
    ParaShow(this, Msg(3, "Can't Close window while FFT process running !"));
    return false;
}

void TScopeAType_F::closeEvent(QCloseEvent* e) {
    if (closeAllowed())
        e->accept();
    else
        e->ignore();
}

void TScopeAType_F::reject() {
    if (closeAllowed()) QDialog::reject();
}

void TScopeAType_F::saveToFile() {
    QString path = ParaChooseFile(this, Msg(5, "Write BMP file"), "Bitmap (*.bmp)", true);
    if (path.isEmpty()) return;
    // A name without a .bmp ending, in any case, gets ".BMP" appended before the overwrite check.
    if (!path.endsWith(".bmp", Qt::CaseInsensitive)) path += ".BMP";
    if (QFileInfo::exists(path) &&
        !ParaAsk(this, Msg(5, "Write BMP file"), Msg(4, "File Existed,Overwrite it ?")))
        return;
    saveBitmap(path);
}

bool TScopeAType_F::saveBitmap(const QString& path) {
    // On failure the reason in ErrMsg is shown and false returned.
    if (!SavePlotImage(image_, path)) {
        ParaShow(this, QString::fromStdString(ErrMsg.get()));
        return false;
    }
    return true;
}

void TScopeAType_F::showHelpPage() {
    if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpId);
}

// Zooming needs an idle scope, with ScopeState 0, and a finished result.
bool TScopeAType_F::mouseAllowed() const {
    return ScopeState == 0 && core_.hasResult;
}

void TScopeAType_F::mouseDownAt(QPoint p) {
    // The press point is always kept, but a drag starts only inside the data area.
    pressed_ = mouseAllowed() && plotArea().contains(p);
    press_ = p;
}

void TScopeAType_F::mouseUpAt(QPoint p) {
    if (!pressed_) return;
    pressed_ = false;
    const QRect a = plotArea();
    // Only the press has to lie inside the data area; the release point and area bounds go to
    // DragZoom as they are.
    core_.DragZoom(press_.x(), press_.y(), p.x(), p.y(), a.left(), a.width(), a.height());
    redraw();
}

void TScopeAType_F::doubleClickAt() {
    // Cancels any drag that the double-click's first press began, then shows the whole result.
    pressed_ = false;
    if (!mouseAllowed()) return;
    core_.ShowAll();
    redraw();
}

}  // namespace orva
