// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ui/ScopeALL_F.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/PortArbiter.h"
#include "scope/ScopeDiag.h"
#include "scope/Scopethread_orva.h"
#include "scope/ScpFile.h"
#include "scope/ui/ScopeBFFT_F.h"
#include "scope/ui/ScopePlotWidget.h"
#include "scope/ui/ScopeStop_F.h"
#include "ui/DialogHooks.h"
#include "ui/MainWindowHooks.h"
#include "ui/MdiActivation.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

namespace {

// Every caption and message of this window is looked up under this section name, through
// CaptionByName in caption() and MsgText in msg() and refreshActivationTexts.
constexpr const char* kSection = "ScopeALL_F";
constexpr int kLiveIntervalMs = 50;  // live drawing at most 20 times a second

// Text colour for a channel's list and check box. A colour with lightness above 200 is darkened by
// a factor of 1.8 so it stays readable on a light background; white (lightness 255) becomes a
// grey, while a mid red (lightness about 128) is kept as it is.
QColor ChannelListColour(const QColor& c) {
    return c.lightness() > 200 ? c.darker(180) : c;
}

}  // namespace

// The image is sized from the session's plot rectangle before build() runs. Messages from the
// capture thread reach onMessage through the message target. The session is created only after the
// widgets exist, because a failure is reported through them.
TScopeALL_F::TScopeALL_F(QWidget* parent) : QWidget(parent) {
    setObjectName("ScopeALL_F");
    setWindowTitle("Data Scope");
    title_ = windowTitle();
    // The capture thread object is created only when none exists yet; otherwise the existing one
    // is reused, and nOwner records which window holds it.
    if (!thrdScope) thrdScope = std::make_unique<CScpAThread>();
    target_ = new WindowMessageTarget(this, [this](const WindowMessage& m) { onMessage(m); });
    image_ = QImage(PlotImageSize(session_.view.rcPlot), QImage::Format_RGB32);
    build();

    const DEV_INF dev = CurDevInf.get();
    std::string error;
    // If the session cannot be created for the current device, the error is shown and the window
    // is scheduled to close. created_ then stays false, so fitPlot only fills the image with the
    // margin colour, and openFileByName does nothing.
    if (!session_.Create(dev.identityCode(), dev.nDev2, error)) {
        tell(QString::fromStdString(error));
        CloseToolWindowLater(this);
        return;
    }
    created_ = true;
    // The divider is set to 8 before applyType and refreshSampleTime, so the first sample-time
    // label is the one for divider 8.
    tbDivider_->setValue(8);
    applyType();
    redrawEmpty();
    setIdleControls();
    refreshSampleTime();
    refreshStopLabels();

    // Sender and receiver are the same object in one thread, so openFft runs directly inside the
    // emit in mouseUp.
    connect(this, &TScopeALL_F::fftSpanChosen, this, &TScopeALL_F::openFft);
    // onMessage only adds to pending_; this timer drains the count every 50 ms through
    // drawPending, so a burst of messages is drawn in one pass.
    liveTimer_ = new QTimer(this);
    liveTimer_->setInterval(kLiveIntervalMs);
    connect(liveTimer_, &QTimer::timeout, this, &TScopeALL_F::drawPending);
    liveTimer_->start();
}

TScopeALL_F::~TScopeALL_F() {
    // The message target is revoked before anything else is torn down.
    target_->revoke();
    // A capture still writing into this window's queues ends before they go.
    if (thrdScope && thrdScope->nOwner == kPortUserScopeAll && !thrdScope->isSuspended()) {
        // Stop is requested, then the destructor waits up to 60 seconds for the thread to suspend.
        thrdScope->Stop();
        thrdScope->waitSuspended(std::chrono::seconds(60));
    }
    // Only while this window is still the owner are the thread's window handle, channel and queue
    // references dropped and nOwner reset to 0, so a thread held by another owner is left alone.
    if (thrdScope && thrdScope->nOwner == kPortUserScopeAll) {
        thrdScope->hWnd = nullptr;
        thrdScope->pCh = {};
        thrdScope->pQue = {};
        thrdScope->nOwner = 0;
    }
}

QString TScopeALL_F::caption(const char* name, const char* def) {
    return QString::fromStdString(CaptionByName(kSection, name, def));
}

QString TScopeALL_F::msg(int key, const char* def) {
    return QString::fromStdString(MsgText(kSection, key, def));
}

// title_ is the caption without any " : file" suffix; run, openScpFile and saveAs build their
// titles from it.
QString TScopeALL_F::titleBase() const {
    return title_;
}

void TScopeALL_F::tell(const QString& text) {
    ParaShow(this, text);
}

// The texts are applied again on every show, so the current language and maintenance settings take
// effect.
void TScopeALL_F::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refreshActivationTexts();
}

void TScopeALL_F::refreshActivationTexts() {
    // The caption (translated) is the title base; a file name is added to it.
    if (!windowTitle().contains(" : ")) title_ = windowTitle();
    // Maps a tool button's object name to its message key (101 to 114) and its default tooltip.
    static const std::pair<const char*, std::pair<int, const char*>> hints[] = {
        {"tbOpen",       {101, "Open a SCP file"}              },
        {"tbSave",       {102, "Save as a SCP file"}           },
        {"tbShowALL",    {103, "Show All Screen"}              },
        {"tbZoomIn",     {104, "Zoom in"}                      },
        {"tbZoomOut",    {105, "Zoom out"}                     },
        {"tbPrevious",   {106, "Privous Screen"}               },
        {"tbShiftLeft",  {107, "Shift Left"}                   },
        {"tbShiftRight", {108, "Shift Right"}                  },
        {"tbShiftUp",    {109, "Shift Up"}                     },
        {"tbShiftDown",  {110, "Shift Down"}                   },
        {"tbPrinter",    {111, "Print Screen"}                 },
        {"tbSecBuff",    {112, "Scree second swithe(20<->120)"}},
        {"tbClear",      {113, "Clear Sreen"}                  },
        {"tbHelp",       {114, "He6p"}                         },
    };
    // A name with no matching tool button is skipped.
    for (const auto& [name, text] : hints)
        if (auto* b = findChild<QToolButton*>(name)) b->setToolTip(msg(text.first, text.second));
    // The buffer check box and the data toggle action are shown only while the maintenance debug
    // flag is on.
    const bool debug = Maint.debugScopeBuffer;
    cbCheckBuffer_->setVisible(debug);
    if (QAction* a = popup_->findChild<QAction*>("actToggleData")) a->setVisible(debug);
    // Refilling the type list resets its selection, so the index is saved and restored. Keys 200
    // to 203 default to "Scope Type1" to "Scope Type4".
    const int keep = cbxType_->currentIndex();
    cbxType_->clear();
    for (int k = 0; k < 4; ++k)
        cbxType_->addItem(QString::fromStdString(
            MsgText(kSection, 200 + k, "Scope Type" + std::to_string(k + 1))));
    cbxType_->setCurrentIndex(keep);
    // Texts the caption walk leaves alone: the run button's state and the place-holders.
    bbRun_->setText(runCaption(running_));
    edNote_->setPlaceholderText(caption("capNote", "Note"));
    edMetricsTarget_->setPlaceholderText(caption("capTarget", "Target"));
    refreshStopLabels();
    refreshChannelCaptions();
    refreshSampleTime();
}

// Relabels the existing items of each channel list in place, up to the shorter of the list and the
// catalogue. The item count and the selection are not touched.
void TScopeALL_F::refreshChannelCaptions() {
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> captions =
            CatalogueCaptions(session_.CH[static_cast<size_t>(k)]);
        QComboBox* box = cbxCh_[static_cast<size_t>(k)];
        for (int i = 0; i < box->count() && i < static_cast<int>(captions.size()); ++i)
            box->setItemText(i, QString::fromStdString(captions[static_cast<size_t>(i)]));
    }
}

QString TScopeALL_F::runCaption(bool running) {
    return running ? caption("capStop", "Stop") : caption("capRun", "Run");
}

// --- type, channels, controls -------------------------------------------------------------

void TScopeALL_F::applyType() {
    // Sets the controls from the session's scope type. For B Standard, for example, Trigger is
    // disabled, FFT and high baud are shown, channels 1 and 2 are checked and locked, and channel
    // 3 is unchecked and disabled along with its list.
    const int type = session_.ScpInf.nScopeType;
    cbxType_->setCurrentIndex(session_.listItem);
    rbTrigger_->setChecked(type == kScopeATrigger);
    rbContinue_->setChecked(type != kScopeATrigger);
    // The FFT box is unchecked on every type change. mouseUp treats a drag as an FFT span only
    // when the box is visible and checked.
    cbFFT_->setChecked(false);
    cbFFT_->setVisible(type == kScopeBStandard);
    tbSecBuff_->setEnabled(type == kScopeBStandard);
    // An nScpSec of 6 shows "120 s"; any other value shows "20 s".
    tbSecBuff_->setText(session_.ScpInf.nScpSec == 6 ? "120 s" : "20 s");
    rbTrigger_->setEnabled(type != kScopeBStandard);
    triggerGroup_->setEnabled(type == kScopeATrigger);
    cbHighBaud_->setVisible(type == kScopeBStandard);
    const bool forced = type == kScopeAContinueHP || type == kScopeBStandard;
    for (int k = 0; k < 3; ++k) {
        const bool ch3 = k == 2;
        // Channel 3 is allowed only for A Continue and file-only types. Channels 1 and 2 are
        // always allowed.
        const bool allowed = !ch3 || type == kScopeAContinue || type == kScopeFileOnly;
        if (!allowed) cbCh_[static_cast<size_t>(k)]->setChecked(false);
        if (forced && k < 2) cbCh_[static_cast<size_t>(k)]->setChecked(true);
        cbCh_[static_cast<size_t>(k)]->setEnabled(allowed && !(forced && k < 2));
        cbxCh_[static_cast<size_t>(k)]->setEnabled(allowed);
    }
    fillChannelLists();
    refreshSampleTime();
}

void TScopeALL_F::fillChannelLists() {
    const int type = session_.ScpInf.nScopeType;
    for (int k = 0; k < 3; ++k) {
        CSCP_CHITEM& ch = session_.CH[static_cast<size_t>(k)];
        // The English catalogue variant is used only when the channel asks for it and the type is
        // B Standard.
        SelectCatalogue(ch, type, ch.bEngList && type == kScopeBStandard);
        QComboBox* box = cbxCh_[static_cast<size_t>(k)];
        // The selection is kept if it still fits the new list. Otherwise channel k selects item k;
        // for example, with a two-item list channel 2 selects nothing (-1).
        const int keep = box->currentIndex();
        box->clear();
        for (const std::string& c : CatalogueCaptions(ch)) box->addItem(QString::fromStdString(c));
        // A fresh list starts on a different variable per channel.
        box->setCurrentIndex(keep >= 0 && keep < box->count() ? keep : (k < box->count() ? k : -1));
        // The readable variant of the channel colour goes to the list text and the check box text;
        // the raw colour goes to the swatch.
        QPalette pal = box->palette();
        pal.setColor(QPalette::Text, ChannelListColour(colors_.channel[static_cast<size_t>(k)]));
        box->setPalette(pal);
        QPalette cp = cbCh_[static_cast<size_t>(k)]->palette();
        cp.setColor(QPalette::WindowText,
                    ChannelListColour(colors_.channel[static_cast<size_t>(k)]));
        cbCh_[static_cast<size_t>(k)]->setPalette(cp);
        QPalette sp = paCh_[static_cast<size_t>(k)]->palette();
        sp.setColor(QPalette::Button, colors_.channel[static_cast<size_t>(k)]);
        paCh_[static_cast<size_t>(k)]->setPalette(sp);
        paCh_[static_cast<size_t>(k)]->setAutoFillBackground(true);
    }
    // The bit panels depend on the selected list entries, so they are refreshed after the lists
    // are refilled.
    refreshBitPanels();
}

void TScopeALL_F::chooseType(int item) {
    // Ignored while a capture is active, whether by the global ScopeState or by this window's
    // running_.
    if (ScopeState != 0 || running_) return;
    // Clear, then the type of the item.
    for (CSCP_CHITEM& ch : session_.CH) ch.pDataQue->Clear();
    std::string error;
    // If the session refuses the type, the queues are already cleared and listItem keeps the old
    // item.
    if (!session_.SetType(CScopeSession::TypeOfItem(item), error)) {
        tell(QString::fromStdString(error));
        return;
    }
    session_.listItem = item;
    ResetView(session_.view, session_.Data());
    // A trigger scope starts on the fixed sample range 0 to 1024, with the scales recomputed for
    // it. Other types keep the range ResetView gave.
    if (session_.ScpInf.nScopeType == kScopeATrigger) {
        session_.view.w.nStart = 0;
        session_.view.w.nEnd = 1024;
        CalcScales(session_.view, session_.Data());
    }
    applyType();
    redrawEmpty();
}

// Returns the controls to idle. For A Continue HP, for example, lists 1 and 2 are enabled and list
// 3 is not; check boxes 1 and 2 are enabled by the loop and then locked below.
void TScopeALL_F::setIdleControls() {
    running_ = false;
    bbRun_->setText(runCaption(false));
    // ScopeState 0 is what viewAllowed, chooseType and closeEvent test for an idle scope.
    ScopeState = 0;
    const int type = session_.ScpInf.nScopeType;
    for (int k = 0; k < 3; ++k) {
        cbxCh_[static_cast<size_t>(k)]->setEnabled(k < 2 || type == kScopeAContinue);
        cbCh_[static_cast<size_t>(k)]->setEnabled(type != kScopeBStandard &&
                                                  (k < 2 || type == kScopeAContinue));
    }
    if (type == kScopeAContinueHP) {  // channels 1 and 2 are locked on
        cbCh_[0]->setEnabled(false);
        cbCh_[1]->setEnabled(false);
    }
    cbxType_->setEnabled(true);
    // The state label goes back to teal; onMessage paints it red when an update sets stateRed.
    QPalette p = lbState_->palette();
    p.setColor(QPalette::Window, QColor(0, 128, 128));  // teal
    lbState_->setPalette(p);
}

// Channel and type controls stay locked until setIdleControls runs on an idle update or a load.
void TScopeALL_F::setRunningControls() {
    running_ = true;
    bbRun_->setText(runCaption(true));
    for (int k = 0; k < 3; ++k) {
        cbCh_[static_cast<size_t>(k)]->setEnabled(false);
        cbxCh_[static_cast<size_t>(k)]->setEnabled(false);
    }
    cbxType_->setEnabled(false);
}

// After a load, the type is applied first, then each channel's check box and list entry are taken
// from the session. An unused channel selects no entry (-1).
void TScopeALL_F::syncChannelsFromSession() {
    applyType();
    for (int k = 0; k < 3; ++k) {
        CSCP_CHITEM& ch = session_.CH[static_cast<size_t>(k)];
        cbCh_[static_cast<size_t>(k)]->setChecked(ch.bUsed);
        const int entry = ch.bUsed ? FindCatalogueEntry(ch, ch.nIdx) : -1;
        cbxCh_[static_cast<size_t>(k)]->setCurrentIndex(entry);
    }
    // The note is cleared here; openScpFile sets it from the file afterwards.
    edNote_->setText(QString());
}

// --- Run and the thread's messages --------------------------------------------------------

void TScopeALL_F::run() {
    // Resetting to titleBase drops any file name from the title.
    setWindowTitle(titleBase());
    CScpAThread& t = *thrdScope;
    // The run button doubles as stop. While the thread is not suspended, the session either stops
    // it or returns a refusal text, which is shown if non-empty. Nothing new starts in this case.
    if (!t.isSuspended()) {
        const std::string refusal = session_.StopOrRefuse(t);
        if (!refusal.empty()) tell(QString::fromStdString(refusal));
        return;
    }
    // The user's choices are collected here. Start may clear long term or rewrite the level text,
    // and both are written back to the controls even when the start fails.
    ScopeRunChoice c;
    c.triggerRadio = rbTrigger_->isChecked();
    for (int k = 0; k < 3; ++k) {
        c.used[static_cast<size_t>(k)] = cbCh_[static_cast<size_t>(k)]->isChecked();
        c.entry[static_cast<size_t>(k)] = cbxCh_[static_cast<size_t>(k)]->currentIndex();
    }
    c.highBaud = cbHighBaud_->isChecked();
    c.longTerm = cbLongTerm_->isChecked();
    c.trigChoice = cbxTrigger_->currentIndex();
    c.levelText = edRpm_->text().toStdString();
    c.divider = tbDivider_->value();
    // The thread's first stream block follows; nothing of the old capture is pending.
    pending_ = 0;
    live_.Reset();
    const ScopeStartResult r = session_.Start(c, t, target_->target());
    if (r.longTermCleared) cbLongTerm_->setChecked(false);
    if (!r.levelText.empty()) edRpm_->setText(QString::fromStdString(r.levelText));
    if (!r.started) {
        tell(QString::fromStdString(r.message));
        return;
    }
    // The progress bar and message list are reset only for a trigger capture.
    if (session_.ScpInf.nScopeType == kScopeATrigger) {
        progress_->setMaximum(session_.progressMax);
        progress_->setValue(0);
        messages_->clear();
    }
    redrawEmpty();
    setRunningControls();
    lbDevice_->setText(QString::fromStdString(DeviceName(static_cast<int32_t>(session_.devType))));
}

void TScopeALL_F::onMessage(const WindowMessage& m) {
    // Handle turns each thread message into a set of flags. They are acted on in a fixed order:
    // samples, state colour, status, progress, messages, idle, show-all, error box.
    const ScopeUpdate u = session_.Handle(m);
    if (u.liveSamples) {
        // Drawn by the live timer, never once per message.
        const int n = session_.ScpInf.nScopeType == kScopeAContinue
                          ? static_cast<int>(u.liveValue & 0xFFFF)
                          : static_cast<int>(u.liveValue);
        pending_ += n;
    }
    if (u.stateRed) {
        QPalette p = lbState_->palette();
        p.setColor(QPalette::Window, Qt::red);
        lbState_->setPalette(p);
    }
    if (!u.statusText.empty()) lbStatus_->setText(QString::fromStdString(u.statusText));
    if (u.progress) {
        // The maximum is at least 1 and the value is clamped to it. A progress of 130 against a
        // maximum of 100 shows 100, and a maximum of 0 becomes 1.
        progress_->setMaximum(std::max(session_.progressMax, 1));
        progress_->setValue(std::min(session_.progress, progress_->maximum()));
    }
    if (u.messagesChanged) {
        messages_->clear();
        for (const std::string& line : session_.messages)
            messages_->addItem(QString::fromStdString(line));
        messages_->scrollToBottom();
    }
    if (u.idle) {
        // Samples still pending are drawn before the controls go idle.
        drawPending();
        setIdleControls();
    }
    if (u.clearAndShowAll || u.showAll) {
        // A full redraw replaces the live drawing, so pending counts are dropped rather than drawn
        // over it. The plot is redrawn only when ShowAll reports a change.
        pending_ = 0;
        if (ShowAll(session_.view, session_.Data())) redraw();
        refreshSampleTime();
    }
    // The error box comes last, after the controls already reflect the update.
    if (!u.errorBox.empty()) tell(QString::fromStdString(u.errorBox));
}

void TScopeALL_F::drawPending() {
    if (pending_ <= 0) return;
    // The count is taken and zeroed before drawing, so the next tick starts from zero. live_ draws
    // just those n newest samples onto the current image.
    const int n = pending_;
    pending_ = 0;
    live_.Draw(image_, session_, colors_, n);
    refreshReadouts();
    plot_->update();
}

int TScopeALL_F::progressValue() const {
    return progress_->value();
}
int TScopeALL_F::progressMaximum() const {
    return progress_->maximum();
}
QStringList TScopeALL_F::messageLines() const {
    QStringList out;
    for (int i = 0; i < messages_->count(); ++i) out << messages_->item(i)->text();
    return out;
}
QString TScopeALL_F::readout(const char* name) const {
    // The label is found by object name; an empty string is returned when there is none.
    const auto* l = findChild<QLabel*>(name);
    return l ? l->text() : QString();
}

// --- drawing and readouts -----------------------------------------------------------------

void TScopeALL_F::redraw() {
    // The cursor markers are hidden because their pixel positions belong to the previous scale.
    // The step metrics and the diagnostic row then follow the new view.
    DrawStaticPlot(image_, session_, colors_);
    plot_->markerOn = {};
    plot_->update();
    refreshStepMetrics();
    diagnose("Redraw");
}

void TScopeALL_F::diagnose(const char* event, int markerX) {
    // Nothing is reported while the info panel is hidden. Buffer rows also need both the
    // maintenance flag and the check box.
    if (infoPanel_->isHidden()) return;
    ScopeDiag(ScopeGrid::View, {ViewDiagRow(event, session_, markerX)});
    if (Maint.debugScopeBuffer && cbCheckBuffer_->isChecked())
        ScopeDiag(ScopeGrid::Buffer, BufferCheckRows(session_));
}

void TScopeALL_F::refreshStepMetrics() {
    if (infoPanel_->isHidden() || running_) return;
    // The metrics channel comes from its list, with index -1 treated as channel 1. At least 2
    // samples are needed.
    const size_t k = static_cast<size_t>(std::max(cbxMetricsCh_->currentIndex(), 0));
    const CSCP_CHITEM& ch = session_.CH[k];
    if (!ch.bUsed || ch.pDataQue->DataNo() < 2) {
        lbStepMetrics_->setText("---");
        return;
    }
    std::optional<double> target;
    bool ok = false;
    // A target is passed only when the trimmed text parses as a number. "1500" gives 1500, while
    // "" or "abc" gives none.
    const double v = edMetricsTarget_->text().trimmed().toDouble(&ok);
    if (ok) target = v;
    lbStepMetrics_->setText(QString::fromStdString(tools::StepMetricsText(
        ViewStepMetrics(*ch.pDataQue, ch.dScale, session_.view, session_.Data(), target))));
}

QString TScopeALL_F::stepMetricsText() const {
    return lbStepMetrics_->text();
}

void TScopeALL_F::redrawEmpty() {
    // axesCleared tells fitPlot to draw empty axes after a resize instead of the old data.
    session_.axesCleared = true;
    DrawEmptyPlot(image_, session_, colors_);
    plot_->markerOn = {};
    plot_->update();
}

void TScopeALL_F::refreshReadouts() {
    // Live: the newest sample of each used channel.
    for (int k = 0; k < 3; ++k) {
        const CSCP_CHITEM& ch = session_.CH[static_cast<size_t>(k)];
        QString text = "---";
        // The queue must hold a sample before its last position is read. A Continue shows the raw
        // value; other types show the converted ChannelReadout.
        if (ch.bUsed && ch.pDataQue->DataNo() > 0) {
            const int16_t v = ch.pDataQue->ValueAt(ch.pDataQue->GetLastPos());
            text = session_.ScpInf.nScopeType == kScopeAContinue
                       ? QString::number(v)
                       : QString::fromStdString(ChannelReadout(ch, v));
        }
        lbValue_[static_cast<size_t>(k)]->setText(text);
    }
}

// Each used channel shows its value at the cursor minus the reference taken in mouseDown. A
// reference of 100 and a cursor value of 140 give the readout of 40.
void TScopeALL_F::refreshRelative() {
    const ViewData d = session_.Data();
    lbInterval_->setText(QString::fromStdString(Fixed82(MarkInterval(session_.view, d))));
    for (int k = 0; k < 3; ++k) {
        CSCP_CHITEM& ch = session_.CH[static_cast<size_t>(k)];
        if (!ch.bUsed) {
            lbRelative_[static_cast<size_t>(k)]->clear();
            continue;
        }
        const int16_t v = ValueAtIndex(*ch.pDataQue, d, session_.view.nCursor);
        lbRelative_[static_cast<size_t>(k)]->setText(
            QString::fromStdString(ChannelReadout(ch, v - reference_[static_cast<size_t>(k)])));
    }
}

void TScopeALL_F::refreshSampleTime() {
    const DEV_INF dev = CurDevInf.get();
    // The sample-time text is derived from the divider and the device's nDev2.
    lbSampleTime_->setText(QString::fromStdString(SampleTimeLabel(tbDivider_->value(), dev.nDev2)));
}

void TScopeALL_F::refreshStopLabels() {
    // Built from the four stop fields that showStopDialog replaces on acceptance.
    ScopeStopCondition c{stopChannel_, stopOp_, stopValue_, stopMs_};
    lbStop1_->setText(StopConditionText(c));
    lbStop2_->setText(StopLastingText(c));
}

void TScopeALL_F::refreshBitPanels() {
    // Only channels 1 and 2 have bit panels. A DO panel shows boxes 0 to 2, a DI panel all six,
    // and the lamps start from value 0.
    for (int k = 0; k < 2; ++k) {
        const CSCP_CHITEM& ch = session_.CH[static_cast<size_t>(k)];
        const BitPanel panel = BitPanelFor(session_.ScpInf.nScopeType, k + 1, ch.bEngList,
                                           cbxCh_[static_cast<size_t>(k)]->currentIndex());
        bitPanel_[static_cast<size_t>(k)]->setVisible(panel != BitPanel::None);
        bitTitle_[static_cast<size_t>(k)]->setText(panel == BitPanel::DO ? "DO" : "DI");
        for (int b = 0; b < 6; ++b)
            bits_[static_cast<size_t>(k)][static_cast<size_t>(b)]->setVisible(
                panel == BitPanel::DI || b < 3);
        colourBits(k, 0);
    }
}

void TScopeALL_F::colourBits(int k, int16_t value) {
    for (int b = 0; b < 6; ++b) {
        QLabel* box = bits_[static_cast<size_t>(k)][static_cast<size_t>(b)];
        QPalette p = box->palette();
        // Bit b of value lights box b yellow. A value of 5 (binary 101) lights boxes 0 and 2; bits
        // above 5 are ignored.
        p.setColor(QPalette::Window, (value >> b) & 1 ? QColor(Qt::yellow) : WinColor(11323573));
        box->setPalette(p);
    }
}

bool TScopeALL_F::bitPanelShown(int k) const {
    return !bitPanel_[static_cast<size_t>(k)]->isHidden();
}
QString TScopeALL_F::bitPanelTitle(int k) const {
    return bitTitle_[static_cast<size_t>(k)]->text();
}
// Reads the lamps back from their palettes; after colourBits(k, 5) this returns 5.
int TScopeALL_F::litBits(int k) const {
    int lit = 0;
    for (int b = 0; b < 6; ++b)
        if (bits_[static_cast<size_t>(k)][static_cast<size_t>(b)]->palette().color(
                QPalette::Window) == QColor(Qt::yellow))
            lit |= 1 << b;
    return lit;
}

// Rebuilt from the history entries each time. previousFromCaption parses these captions back into
// a view window.
void TScopeALL_F::refreshPreviousMenu() {
    previousMenu_->clear();
    for (const auto& [slot, view] : session_.view.History.Entries())
        previousMenu_->addAction(QString::fromStdString(HistoryCaption(slot, view)));
}

// --- view commands ------------------------------------------------------------------------

bool TScopeALL_F::viewAllowed() const {
    // View commands need an idle scope, no run in this window, and data to show.
    return ScopeState == 0 && !running_ && session_.Data().HasData();
}

void TScopeALL_F::viewMoved(ViewMove m) {
    // Any outcome other than these two does nothing.
    if (m == ViewMove::OutOfBounds)
        tell(msg(120, "Out of Boundaries"));
    else if (m == ViewMove::Moved)
        redraw();
}

void TScopeALL_F::showAll() {
    // Unlike the other view commands, only ScopeState is checked here; running_ and empty data are
    // left to ShowAll.
    if (ScopeState != 0) return;
    if (ShowAll(session_.view, session_.Data())) redraw();
}
void TScopeALL_F::zoomIn() {
    if (viewAllowed() && ZoomIn(session_.view, session_.Data())) redraw();
}
void TScopeALL_F::zoomOut() {
    if (viewAllowed() && ZoomOut(session_.view, session_.Data())) redraw();
}
void TScopeALL_F::previous() {
    if (viewAllowed() && Previous(session_.view)) redraw();
}
void TScopeALL_F::previousFromCaption(const QString& caption) {
    if (!viewAllowed()) return;
    // An unparsable caption does nothing; a valid one replaces the view window directly.
    if (const auto v = ParseHistoryCaption(caption.toStdString())) {
        session_.view.w = *v;
        redraw();
    }
}
void TScopeALL_F::shiftLeft() {
    if (viewAllowed()) viewMoved(ShiftLeft(session_.view, session_.Data()));
}
void TScopeALL_F::shiftRight() {
    if (viewAllowed()) viewMoved(ShiftRight(session_.view, session_.Data()));
}
void TScopeALL_F::shiftUp() {
    if (viewAllowed()) viewMoved(ShiftUp(session_.view, session_.Data()));
}
void TScopeALL_F::shiftDown() {
    if (viewAllowed()) viewMoved(ShiftDown(session_.view, session_.Data()));
}

void TScopeALL_F::clearScope() {
    // The empty plot is drawn only when the session reports that something was cleared.
    if (session_.Clear()) redrawEmpty();
}

void TScopeALL_F::toggleScreen() {
    if (ScopeState != 0 || running_) return;
    std::string error;
    if (!session_.ToggleScreen(error)) {
        // A refusal with an empty error text is silent.
        if (!error.empty()) tell(QString::fromStdString(error));
        return;
    }
    applyType();
    redrawEmpty();
}

// --- mouse --------------------------------------------------------------------------------

void TScopeALL_F::mouseDown(QPoint p) {
    // Records the press point for the rubber band and fixes each used channel's value at the
    // current cursor as the reference for relative readouts. Unused channels get a reference of 0.
    if (!viewAllowed()) return;
    press_ = p;
    pressed_ = true;
    rubber_ = QRect();
    const ViewData d = session_.Data();
    for (int k = 0; k < 3; ++k) {
        CSCP_CHITEM& ch = session_.CH[static_cast<size_t>(k)];
        reference_[static_cast<size_t>(k)] =
            ch.bUsed ? ValueAtIndex(*ch.pDataQue, d, session_.view.nCursor) : int16_t{0};
    }
    refreshRelative();
}

void TScopeALL_F::mouseMove(QPoint p, bool buttonHeld) {
    if (!viewAllowed()) return;
    // With the button held after an allowed press, only the rubber band follows; the cursor stays
    // where it was.
    if (buttonHeld && pressed_) {
        rubber_ = QRect(press_, p).normalized();
        plot_->update();
        return;
    }
    const PlotRect& r = session_.view.rcPlot;
    // Edges count as inside (right() and bottom()); points beyond them leave the cursor unchanged.
    if (p.x() < r.left || p.x() > r.right() || p.y() < r.top || p.y() > r.bottom()) return;
    const ViewData d = session_.Data();
    ScopeView& v = session_.view;
    v.nCursor = CursorAt(v, d, p.x());
    // Markers sit 4 pixels left of and above the sample point. A Continue takes x from the slot
    // position; other types take it from X of the cursor.
    const int markerX = d.scopeType == kScopeAContinue
                            ? static_cast<int>(XOfSlot(v, d, v.nCursor)) - 4
                            : static_cast<int>(v.X(v.nCursor)) - 4;
    for (int k = 0; k < 3; ++k) {
        CSCP_CHITEM& ch = session_.CH[static_cast<size_t>(k)];
        plot_->markerOn[static_cast<size_t>(k)] = ch.bUsed;
        if (!ch.bUsed) {
            lbValue_[static_cast<size_t>(k)]->clear();
            continue;
        }
        const int16_t value = ValueAtIndex(*ch.pDataQue, d, v.nCursor);
        plot_->markers[static_cast<size_t>(k)] = QPoint(markerX, v.Y(value) - 4);
        // The bit lamps follow the cursor value only for channels 1 and 2 of B Standard whose
        // index is 75 or 76.
        if (k < 2 && d.scopeType == kScopeBStandard && (ch.nIdx == 75 || ch.nIdx == 76))
            colourBits(k, value);
        lbValue_[static_cast<size_t>(k)]->setText(
            QString::fromStdString(ChannelReadout(ch, value)));
    }
    lbTime_->setText(QString::fromStdString(CursorTimeText(v, d)));
    refreshRelative();
    plot_->update();
    diagnose("Cursor", markerX);
}

void TScopeALL_F::mouseUp(QPoint p) {
    // A release without an accepted press is ignored. The band is cleared even when the view is no
    // longer allowed.
    if (!pressed_) return;
    pressed_ = false;
    rubber_ = QRect();
    if (!viewAllowed()) {
        plot_->update();
        return;
    }
    // MouseUp classifies the drag from the press and release points. The FFT flag is passed only
    // when the box is visible and checked.
    const DragOutcome o = MouseUp(session_.view, session_.Data(), press_.x(), press_.y(), p.x(),
                                  p.y(), !cbFFT_->isHidden() && cbFFT_->isChecked());
    switch (o.kind) {
        case DragOutcome::Mark:
            refreshRelative();
            plot_->update();
            diagnose("Mark");
            break;
        case DragOutcome::Zoom:
            redraw();
            break;
        case DragOutcome::FftSpan:
            diagnose("FFT span");
            emit fftSpanChosen(o.view.nStart, o.view.nEnd);
            plot_->update();
            break;
        case DragOutcome::None:
            plot_->update();
            break;
    }
}

void TScopeALL_F::wheelZoom(QPoint p, int steps, bool values) {
    if (!viewAllowed()) return;
    const ViewData d = session_.Data();
    // values zooms the value axis around the pointer's y; otherwise the time axis is zoomed around
    // its x.
    if (values ? WheelZoomValue(session_.view, d, p.y(), steps)
               : WheelZoomTime(session_.view, d, p.x(), steps))
        redraw();
}

void TScopeALL_F::panBegin(QPoint p) {
    // Panning is decided once, at the press. panFrom_ keeps the starting window.
    panning_ = viewAllowed();
    panPushed_ = false;
    panPress_ = p;
    panFrom_ = session_.view.w;
}

void TScopeALL_F::panMove(QPoint p) {
    if (!panning_ || !viewAllowed()) return;
    const QPoint moved = p - panPress_;
    // Each move pans from the same starting window by the total offset since the press, not by the
    // step since the last move.
    if (!Pan(session_.view, session_.Data(), panFrom_, moved.x(), moved.y())) return;
    // One history entry a drag: the view it started from.
    if (!panPushed_) session_.view.History.Push(panFrom_);
    panPushed_ = true;
    redraw();
}

void TScopeALL_F::panEnd() {
    panning_ = false;
}

void TScopeALL_F::fitPlot() {
    // The image is rebuilt only when its logical size or pixel ratio differs. For example, the
    // same size moved to a screen of ratio 2 triggers a rebuild.
    const PlotRect r = PlotRectFor(plot_->size());
    const QSize logical = PlotImageSize(r);
    const double ratio = plot_->devicePixelRatioF();
    if (image_.deviceIndependentSize().toSize() == logical && image_.devicePixelRatio() == ratio)
        return;
    session_.view.rcPlot = r;
    image_ = QImage(logical * ratio, QImage::Format_RGB32);
    image_.setDevicePixelRatio(ratio);
    // Before the session exists there is nothing to scale, so only the margin colour is filled.
    if (!created_) {
        image_.fill(colors_.margin);
        return;
    }
    CalcScales(session_.view, session_.Data());
    // A running trigger capture shows bare axes until its next data arrives. Other types redraw
    // their newest nQueSize samples (at least 1) from scratch.
    if (running_) {
        // The axes of the capture, then its newest samples over the whole width.
        redrawEmpty();
        if (session_.ScpInf.nScopeType != kScopeATrigger) {
            live_.Reset();
            live_.Draw(image_, session_, colors_, std::max(1, session_.nQueSize));
        }
    } else if (!session_.axesCleared && session_.Data().HasData()) {
        redraw();
    } else {
        redrawEmpty();
    }
}

void TScopeALL_F::doubleClick(QPoint p) {
    if (!viewAllowed()) return;
    // Clearing pressed_ makes the release that follows the double click do nothing in mouseUp.
    pressed_ = false;
    rubber_ = QRect();
    if (DoubleClick(session_.view, session_.Data(), p.y())) redraw();
}

// --- files, exports, print ----------------------------------------------------------------

void TScopeALL_F::openFile() {
    if (!ScopeFileActionsAllowed() || running_) return;
    const QString path = ParaChooseFile(this, "Open", "Scope file (*.scp)", false);
    if (!path.isEmpty()) openScpFile(path);
}

bool TScopeALL_F::openScpFile(const QString& path) {
    if (!ScopeFileActionsAllowed() || running_) return false;
    // The mark and the channel boxes are reset before the load, so a failed load leaves them
    // cleared.
    session_.view.nMark = 0;
    for (QCheckBox* b : cbCh_) b->setChecked(false);
    std::string error;
    if (!session_.Load(path.toStdString(), error)) {
        redrawEmpty();
        // Message 87 is shown only when the session gave no error text of its own.
        tell(QString::fromStdString(error.empty() ? MsgText(kSection, 87, "Open file failed!")
                                                  : error));
        return false;
    }
    syncChannelsFromSession();
    // A trigger capture's file brings back the trigger controls it was made with; the other
    // types select "Continue Scope".
    const CSCP_INF& inf = session_.ScpInf;
    rbTrigger_->setChecked(inf.nScopeType == kScopeATrigger);
    rbContinue_->setChecked(inf.nScopeType != kScopeATrigger);
    if (inf.nScopeType == kScopeATrigger) {
        // Stored values are clamped: trigger type to 0..2 and divider to 1..1023, so a stored 0
        // shows as 1 and 5000 as 1023. Long term comes from bit 0 of nSubFlag.
        cbxTrigger_->setCurrentIndex(std::clamp<int>(inf.nTrigType, 0, 2));
        edRpm_->setText(QString::number(inf.nTrigLevel));
        tbDivider_->setValue(std::clamp<int>(inf.nCatchFreq, 1, 1023));
        edDivider_->setText(QString::number(tbDivider_->value()));
        cbLongTerm_->setChecked((inf.nSubFlag & 1) != 0);
    }
    const ScpFileData& d = session_.Loaded();
    // The load lines are appended, so information from earlier loads stays in the memo.
    for (const std::string& line : ScpLoadInfoLines(d))
        infoMemo_->appendPlainText(QString::fromStdString(line));
    edNote_->setText(QString::fromStdString(d.note));
    lbDevice_->setText(QString::fromStdString(DeviceName(static_cast<int32_t>(session_.devType))));
    setIdleControls();
    refreshSampleTime();
    redraw();
    // refreshActivationTexts recognises the " : " and keeps the base title.
    setWindowTitle(titleBase() + " : " + QFileInfo(path).fileName());
    return true;
}

void TScopeALL_F::saveFile() {
    if (!ScopeFileActionsAllowed() || running_) return;
    const QString path = ParaChooseFile(
        this, "Save",
        "Scope file (*.scp);;Text (*.txt);;Excel (*.xlsx);;CSV (*.csv);;Bitmap (*.bmp);;PNG "
        "picture (*.png)",
        true);
    if (path.isEmpty()) return;
    // The existing-file question uses message 0; declining ends the save.
    if (!ParaMayOverwrite(this, path, "ORVA-A S/W", msg(0, "File already Existed ! Overwrite ?")))
        return;
    saveAs(path);
}

bool TScopeALL_F::saveAs(const QString& path) {
    if (!ScopeFileActionsAllowed() || running_) return false;
    const std::string file = path.toStdString();
    // The format comes from the file name; an unknown one gives message 84.
    const auto format = ScopeExportFormatOf(file);
    if (!format) {
        tell(msg(84, "Don't support this file format!"));
        return false;
    }
    // The scope file and the spreadsheet hold the capture with the note as edited.
    const bool withData = *format == ScopeExportFormat::Scp || *format == ScopeExportFormat::Excel;
    // The other formats get an empty capture.
    const ScpFileData capture =
        withData ? session_.Snapshot(edNote_->text().toStdString()) : ScpFileData{};
    // The callback ignores its argument and writes the current image to the chosen path.
    const bool ok = session_.Export(*format, file, capture, [this, &path](const std::string&) {
        return SavePlotImage(image_, path);
    });
    if (!ok) {
        // On failure the title drops any file name and the error text comes from ErrMsg.
        setWindowTitle(titleBase());
        tell(QString::fromStdString(ErrMsg.get()));
        return false;
    }
    // Only an SCP save renames the window after the file.
    if (*format == ScopeExportFormat::Scp)
        setWindowTitle(titleBase() + " : " + QFileInfo(path).fileName());
    tell(msg(7, "Scope Data File Save OK !"));
    return true;
}

void TScopeALL_F::print(bool preview) {
    if (!ScopeFileActionsAllowed() || running_) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The same render is used for the preview and for direct printing.
    auto render = [this](QPrinter* pr) {
        QPainter p;
        if (!p.begin(pr)) {
            tell("Printer Error!");
            return;
        }
        // The plot drawn again as vectors at the printer's resolution, then the legend.
        // In the window's colours: a white margin would hide labels of a white channel.
        const QSize page = pr->pageLayout().paintRectPixels(pr->resolution()).size();
        DrawPrintPage(p, QRect(QPoint(0, 0), page), session_, colors_);
        if (!p.end()) tell("Printer Error!");
    };
    if (preview) {
        // The preview dialog calls render on each paint request. The method returns after the
        // dialog whatever its result.
        QPrintPreviewDialog dlg(&printer, this);
        dlg.setObjectName("ScopePrintPreview");
        connect(&dlg, &QPrintPreviewDialog::paintRequested, this, render);
        ParaExec(&dlg);
        return;
    }
    QPrintDialog dlg(&printer, this);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    // Printing to a file is offered; render runs only when the dialog is accepted.
    if (ParaExec(&dlg) == QDialog::Accepted) render(&printer);
}

// --- dialogs and switches -----------------------------------------------------------------

void TScopeALL_F::showStopDialog() {
    // The dialog edits a copy; the fields are replaced only on acceptance.
    TScopeStop_F dlg(ScopeStopCondition{stopChannel_, stopOp_, stopValue_, stopMs_}, this);
    if (ParaExec(&dlg) != QDialog::Accepted) return;
    const ScopeStopCondition c = dlg.condition();
    stopChannel_ = c.channel;
    stopOp_ = c.op;
    stopValue_ = c.value;
    stopMs_ = c.lastingMs;
    refreshStopLabels();
}

void TScopeALL_F::toggleDataInformation() {
    infoPanel_->setVisible(infoPanel_->isHidden());
    // Step metrics are skipped while the panel is hidden, so they are recomputed when it toggles.
    refreshStepMetrics();
}

void TScopeALL_F::toggleShaking() {
    // 2 becomes 1 and any other value becomes 2. A failed save is only logged.
    ScopeShakingMode = ScopeShakingMode == 2 ? 1 : 2;
    if (!SaveScopeShakingMode()) DebugLog("Saving ScopeShakingMode failed");
    plot_->update();
}

void TScopeALL_F::showHelpPage() {
    constexpr int kScopeHelpId = 518;
    // Help opens only when main window hooks are present.
    if (MainWindowHooks()) MainWindowHooks()->showHelp(kScopeHelpId);
}

void TScopeALL_F::openFft(int start, int end) {
    const int n = end - start;
    CQueue_Short* ref = session_.RefQueue();
    // Spans under 3 samples, or no reference queue, open nothing.
    if (n < 3 || !ref) return;
    TScopeBFFT_F dlg(this);
    if (!dlg.Prepare(n)) {
        tell(QString::fromStdString(ErrMsg.get()));
        return;
    }
    // The span's latest sample first: `end` counts from the oldest sample, the copy from the
    // newest.
    const int fromTail = std::max(0, ref->DataNo() - 1 - end);
    CSCP_CHITEM& a = session_.CH[0];
    CSCP_CHITEM& b = session_.CH[1];
    // An unused channel is passed as null.
    dlg.Fill(a.bUsed ? a.pDataQue.get() : nullptr, b.bUsed ? b.pDataQue.get() : nullptr, fromTail);
    dlg.SetNames(a.strName, b.strName);
    dlg.Compute();
    ParaExec(&dlg);
}

bool TScopeALL_F::eventFilter(QObject* o, QEvent* e) {
    // A release on either stop label opens the dialog and consumes the event.
    if ((o == lbStop1_ || o == lbStop2_) && e->type() == QEvent::MouseButtonRelease) {
        showStopDialog();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TScopeALL_F::pickColour(int which) {
    // 0 to 2 pick a channel, 3 the background, and anything else the margin. Cancelling leaves the
    // colour unchanged.
    QColor& target = which < 3 ? colors_.channel[static_cast<size_t>(which)]
                               : (which == 3 ? colors_.back : colors_.margin);
    const QColor c = QColorDialog::getColor(target, this);
    if (!c.isValid()) return;
    target = c;
    fillChannelLists();
    // While running, the plot restarts from empty axes in the new colours instead of redrawing
    // data.
    if (session_.Data().HasData() && !running_)
        redraw();
    else
        redrawEmpty();
}

void TScopeALL_F::closeEvent(QCloseEvent* e) {
    // Ending on a signal the capture has been stopped (or is stopped as the window goes).
    if (ScopeState != 0 && !ProgramEnding) {
        tell(msg(3, "Please Stop The Scope before Exit !"));
        e->ignore();
        return;
    }
    e->accept();
}

void TScopeALL_F::openFileByName(const QString& path) {
    // Ignored when the session was never created.
    if (created()) openScpFile(path);
}

}  // namespace orva
