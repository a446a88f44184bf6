// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ui/ParaList_F.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/Paths.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveOwner.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "params/FileObj.h"
#include "params/ParaDocs.h"
#include "params/ParaListLogic.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"
#include "params/ui/ParaDialogs.h"
#include "params/ui/ParaGridModel.h"
#include "params/ui/ParaListShared.h"
#include "ui/DialogHooks.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

using namespace std::chrono_literals;
using namespace paralist;

// Only one CParaThread is kept. It is created here only when none exists, so a later editor window
// reuses the running thread. workPara_ holds the list shown in the grids, and oldWorkPara_ is the
// session's source for compares and conversions.
TParaList_F::TParaList_F(QWidget* parent) : QWidget(parent) {
    setObjectName("ParaList_F");
    setWindowTitle("Parameter Editor");
    if (!thrdPara) thrdPara = std::make_unique<CParaThread>();
    workPara_ = std::make_unique<PARA_CLASS>();
    oldWorkPara_ = std::make_unique<PARA_CLASS>();
    // A database that fails to open is only logged, and the editor still opens.
    if (!db_.open()) DebugLog("TParaList_F: " + ErrMsg.get());
    // Window messages posted to target_ are handed to the session. The session reports back
    // through this object as its observer (GroupStarted, ValueShown, Done and so on).
    target_ = new WindowMessageTarget(this, [this](const WindowMessage& m) { session_.Handle(m); });
    session_.observer = this;
    session_.source = oldWorkPara_.get();
    session_.log = [this](const std::string& line) { log(line); };
    // The session passes a source item and its target item. The dialog shows both items with their
    // lists' versions and the conversion log text. Ticking all-default sets allUseDefault on the
    // session even when the dialog is cancelled. A cancelled dialog returns no value.
    session_.answer = [this](const PARA_ITEM& src, const PARA_ITEM& tgt) {
        TParaCVTUser_F dlg(this, Q(thr().CvtLogText.get()), src, oldWorkPara_->DevInf.nVer, tgt,
                           workPara_->DevInf.nVer);
        const int rc = ParaExec(&dlg);
        if (dlg.allDefault()) session_.allUseDefault = true;
        return rc == QDialog::Accepted ? dlg.value() : std::nullopt;
    };
    // Remembered so that changeEvent redoes the texts only after the global language really
    // changes.
    lang_ = nLangSW.load();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    buildToolBar();
    lay->addWidget(toolBar_);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("pgcPara");
    lay->addWidget(tabs_, 1);
    lblSaved_ = new QLabel(this);
    lblSaved_->setObjectName("lblSaved");
    lay->addWidget(lblSaved_);
    edtVersion_ = new QLineEdit(this);
    edtVersion_->setObjectName("edtVersion");
    edtVersion_->hide();
    lay->addWidget(edtVersion_);
    // Ctrl+Alt+V toggles the otherwise hidden version field.
    auto* sc = new QShortcut(QKeySequence("Ctrl+Alt+V"), this);
    connect(sc, &QShortcut::activated, this,
            [this] { edtVersion_->setVisible(!edtVersion_->isVisible()); });
    resize(1000, 600);
}

TParaList_F::~TParaList_F() {
    // The message target is revoked first, so no message reaches the session while the window is
    // being torn down.
    target_->revoke();
    if (thrdPara) {
        thrdPara->Stop();
        // The tab switch points at this window; it is only changed while the thread sleeps.
        if (thrdPara->WaitIdle(3000ms)) thrdPara->switchTab = nullptr;
    }
    // Clears the open flag for this window.
    WindowOpen.paraList = false;
}

CParaThread& TParaList_F::thr() {
    // Recreates the thread when it is missing, so callers can always use the reference that is
    // returned.
    if (!thrdPara) thrdPara = std::make_unique<CParaThread>();
    return *thrdPara;
}

QAction* TParaList_F::addTool(const char* name, const QString& hint, const QString& text) {
    QAction* a = toolBar_->addAction(text);
    a->setObjectName(name);
    if (!hint.isEmpty()) a->setToolTip(hint);
    return a;
}

void TParaList_F::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName("tbPara");
    connect(addTool("tbOpen", "Open Para. File (*.par)", "Open"), &QAction::triggered, this,
            &TParaList_F::openFile);
    connect(addTool("tbSave", "Save Para. File (*.par)", "Save"), &QAction::triggered, this,
            &TParaList_F::saveFile);
    connect(addTool("tbReadPara", "Read Parameters", "Read"), &QAction::triggered, this,
            &TParaList_F::readParameters);
    connect(addTool("tbWritePara", "Write Parameters", "Write"), &QAction::triggered, this,
            &TParaList_F::writeParameters);
    connect(addTool("tbCmpaPara", "Compare Parameters", "Compare"), &QAction::triggered, this,
            &TParaList_F::compareParameters);
    connect(addTool("tbCverPara", "Convert Parameters", "Convert"), &QAction::triggered, this,
            &TParaList_F::convertParameters);
    connect(addTool("tbConfig", "Open Configurations", "Config"), &QAction::triggered, this,
            &TParaList_F::configDialog);
    connect(addTool("tbParaPrint", "Print Parameters", "Print"), &QAction::triggered, this,
            [this] { printParameters(false); });
    connect(addTool("tbParaDif", {}, "Print Diff."), &QAction::triggered, this,
            [this] { printParameters(true); });
    // The model, dump, sample and new-thread actions are connected but hidden. setEditorEnabled
    // still enables and disables them with the rest.
    QAction* model = addTool("tbModelInf", "Show Model Information", "Model");
    model->setVisible(false);
    connect(model, &QAction::triggered, this, &TParaList_F::modelInfo);
    connect(addTool("tbHelp", {}, "Help"), &QAction::triggered, this, &TParaList_F::showHelpPage);
    connect(addTool("tbStop", {}, "Stop"), &QAction::triggered, this, &TParaList_F::stopThread);
    QAction* dump = addTool("tbDump", {}, "Dump");
    dump->setVisible(false);
    connect(dump, &QAction::triggered, this, &TParaList_F::dumpSets);
    QAction* sample = addTool("tbSample", {}, "Sample");
    sample->setVisible(false);
    connect(sample, &QAction::triggered, this, &TParaList_F::reloadSampleConfig);
    QAction* renew = addTool("tbNewThread", {}, "New Thread");
    renew->setVisible(false);
    connect(renew, &QAction::triggered, this, &TParaList_F::replaceThread);
}

// --- State ------------------------------------------------------------------------------------

bool TParaList_F::busy() const {
    // Any one of these conditions makes the editor busy. They are: no thread, a nonzero thread
    // status, a thread that is not suspended, or messages the session has not yet handled.
    return !thrdPara || thrdPara->Status.load() != 0 || !thrdPara->isSuspended() ||
           session_.pending() != 0;
}

QString TParaList_F::savedState() const {
    return lblSaved_->text();
}

ParaGridModel* TParaList_F::groupModel(int g) const {
    // Out-of-range groups give null, so handlers for messages about a group without a tab simply
    // do nothing.
    return g >= 0 && g < static_cast<int>(models_.size()) ? models_[static_cast<size_t>(g)]
                                                          : nullptr;
}

QTableView* TParaList_F::groupView(int g) const {
    return g >= 0 && g < static_cast<int>(views_.size()) ? views_[static_cast<size_t>(g)] : nullptr;
}

void TParaList_F::setEditorEnabled(bool on) {
    enabled_ = on;
    for (QAction* a : toolBar_->actions()) {
        const QString n = a->objectName();
        // Stop and both print tools stay usable during a command, so a running command can be
        // stopped and the current list printed.
        if (n == "tbStop" || n == "tbParaPrint" || n == "tbParaDif") continue;
        a->setEnabled(on);
    }
    // Models get loaded_ as well as on, so editing depends on both the toolbar state and a
    // finished load.
    for (ParaGridModel* m : models_) m->setEditable(on, loaded_);
}

void TParaList_F::setCaptionText(const QString& tail) {
    setWindowTitle(Q(CaptionByName("ParaList_F", "Cap", "Parameter Editor")) + " : " + tail);
}

void TParaList_F::log(const std::string& line) {
    log_.push_back(line);
    MessagePanelLine(line);
}

void TParaList_F::showPanel() {
    if (MainWindowHooks()) MainWindowHooks()->setProjectPanelVisible(true);
}

QString TParaList_F::description(int g, int no) const {
    const DEV_INF& d = workPara_->DevInf;
    return Q(ParaDescription(d.identityCode(), d.nDev2, g, no, ""));
}

QStringList TParaList_F::headerTexts() const {
    // Fourteen headers, one for each grid column. Empty strings leave the other columns without a
    // title.
    return {QString(),         QString(),
            QString(),         QString(),
            QString(),         T(13, "   Code"),
            T(14, "   Value"), "*",
            T(15, "   Unit"),  QString(),
            T(16, "   Min"),   T(17, "   Max"),
            T(18, " Default"), T(19, "   Description")};
}

void TParaList_F::deleteTabs() {
    // Tab 0 is removed before its widget is deleted, so the tab widget never keeps a deleted page.
    // The model and compare-page pointers are only forgotten here.
    while (tabs_->count() > 0) {
        QWidget* w = tabs_->widget(0);
        tabs_->removeTab(0);
        delete w;
    }
    models_.clear();
    views_.clear();
    cmpModel_ = nullptr;
    cmpPage_ = nullptr;
}

// Tabs and allocations are cleared before the new device info is copied. loaded_ stays false until
// loadDone.
void TParaList_F::resetWorkPara(const DEV_INF& dev, bool fake, int32_t nGpLimit) {
    deleteTabs();
    workPara_->DeleteAllocation();
    workPara_->DevInf = dev;
    workPara_->bOpenFakePar = fake ? 1 : 0;
    workPara_->nGpLimit = nGpLimit;
    loaded_ = false;
}

void TParaList_F::addGroupTab(int count) {
    // The group number is the count of models so far, so groups must arrive in order 0, 1, 2 for
    // tab g to match list group g.
    const int g = static_cast<int>(models_.size());
    auto* view = new QTableView;
    view->setObjectName(QString("grdPara%1").arg(g));
    auto* model = new ParaGridModel(g, count, view);
    model->setHeaders(headerTexts());
    model->setVersion(workPara_->DevInf.nVer);
    model->setRed(workPara_->bOpenFakePar != 0);
    model->setEditable(enabled_, loaded_);
    // Every edit in the grid goes back through applyEntry with its group, row, text and the now
    // flag.
    model->onEntry = [this, g](int row, const QString& text, bool now) {
        applyEntry(g, row, text, now);
    };
    view->setModel(model);
    view->setItemDelegateForColumn(kColValue, new ParaValueDelegate(view));
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(16);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < kParaColumns; ++c) view->setColumnWidth(c, ParaColumnWidth(c));
    // The code column is 46 pixels at the classic 8-point font; wider fonts need more.
    view->setColumnWidth(kColCode,
                         std::max(ParaColumnWidth(kColCode),
                                  view->fontMetrics().horizontalAdvance("P10 - 00") + 10));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    view->setMouseTracking(true);
    connect(view, &QTableView::clicked, this, [this, g](const QModelIndex& idx) {
        // A click in the pads column rereads that single parameter.
        if (idx.column() == kColPads) rereadParameter(g, idx.row());
    });
    connect(view, &QTableView::doubleClicked, this, [this, g](const QModelIndex& idx) {
        // Rows past the group's record count are ignored, so a double-click on an empty row opens
        // no help page.
        if (idx.column() != kColDesc || idx.row() >= workPara_->recordCount(g)) return;
        const PARA_ITEM& it = workPara_->pParAry[size_t(g)][size_t(idx.row())];
        if (MainWindowHooks())
            MainWindowHooks()->showHelpAddress(
                Q(ParaHelpTopic(workPara_->DevInf, g, it.nNo, nLangSW.load())));
    });
    connect(view, &QTableView::entered, view, [view](const QModelIndex& idx) {
        view->viewport()->setCursor(idx.column() == kColDesc    ? Qt::WhatsThisCursor
                                    : idx.column() == kColValue ? Qt::IBeamCursor
                                                                : Qt::ArrowCursor);
    });
    models_.push_back(model);
    views_.push_back(view);
    // New groups go before the compare page. For example, with groups 0 and 1 and the compare page
    // at index 2, group 2 is inserted at index 2 and the compare page moves to 3.
    const int at = cmpPage_ ? tabs_->indexOf(cmpPage_) : tabs_->count();
    tabs_->insertTab(at, view, Q(ParaTabCaption(g)));
    tabs_->setCurrentIndex(at);
}

void TParaList_F::selectGroupTab(int g) {
    // The tab is switched only when the page is not already current.
    if (QTableView* v = groupView(g))
        if (tabs_->currentWidget() != v) tabs_->setCurrentWidget(v);
}

void TParaList_F::scrollAllTop() {
    for (QTableView* v : views_) v->scrollToTop();
}

// --- Thread ------------------------------------------------------------------------------------

bool TParaList_F::startCommand(int32_t cmd) {
    CParaThread& t = thr();
    // The session is bound to the current thread before anything else, because replaceThread may
    // have swapped it.
    session_.SetThread(t);
    // The thread's fields change only while it sleeps.
    const bool idle = t.WaitIdle(3000ms);
    if (idle) {
        // The thread calls switchTab from its own side. The QPointer plus CallOnGuiThread turn a
        // late call, after this window is gone, into a no-op on the GUI thread.
        QPointer<TParaList_F> self(this);
        t.switchTab = [self](int g) {
            CallOnGuiThread([self, g] {
                if (self) self->selectGroupTab(g);
            });
        };
    }
    // If the thread is not idle within 3 s or the session refuses to begin, the editor is
    // re-enabled and the thread's command is set back to kParaCmdConfFromDb.
    if (!idle || !session_.Begin(*workPara_, cmd, followUp_, target_->target())) {
        ParaShow(this, T(24, "Thread not Response !"));
        setEditorEnabled(true);
        t.Cmd = kParaCmdConfFromDb;
        return false;
    }
    // A single read or write keeps the editor usable.
    if (cmd != kParaCmdWriteOne && cmd != kParaCmdReadOne) setEditorEnabled(false);
    return true;
}

void TParaList_F::stopThread() {
    // Rebinds the session before stopping, so the stop goes to the thread now in use.
    session_.SetThread(thr());
    session_.Stop();
    setEditorEnabled(true);
}

void TParaList_F::replaceThread() {
    // Waits up to 3 s, then drops the old thread whether or not it became idle.
    thr().Stop();
    thr().WaitIdle(3000ms);
    thrdPara = std::make_unique<CParaThread>();
    setEditorEnabled(true);
}

// --- What the session shows ----------------------------------------------------------------

void TParaList_F::CommandStarted(int32_t command) {
    StatusText(4, "ParaThde New Cmd=" + std::to_string(command));
}

void TParaList_F::GroupStarted(int count) {
    addGroupTab(count);
}

void TParaList_F::ConfShown(int g, int i) {
    // Indices beyond the group count or the group's records are logged and skipped.
    if (g >= workPara_->nTotGpNo || i >= workPara_->recordCount(g)) {
        DebugLog("TParaList_F::ParaRead_Get_Conf(): \nrecord out of range");
        return;
    }
    const PARA_ITEM& it = workPara_->pParAry[size_t(g)][size_t(i)];
    if (ParaGridModel* md = groupModel(g)) {
        md->showConf(i, it, description(g, it.nNo));
        if (QTableView* v = groupView(g)) v->scrollTo(md->index(i, 0));
    }
}

void TParaList_F::ValueShown(int g, int i, const PARA_ITEM& item) {
    selectGroupTab(g);
    if (ParaGridModel* m = groupModel(g)) {
        // A value can arrive before its configuration row. The configuration is filled in first so
        // the row is complete.
        if (!m->row(i).confShown) m->showConf(i, item, description(g, item.nNo));
        m->showValue(i, item);
        // Only a full read follows each value with the scroll bar.
        if (session_.current() == kParaCmdReadAll)
            if (QTableView* v = groupView(g)) v->scrollTo(m->index(i, 0));
    }
    // A single read posts no done message, so its end is handled here. The file name is dropped,
    // the saved label is reset and the editor is re-enabled.
    if (session_.current() == kParaCmdReadOne) {
        fileName_.clear();
        lblSaved_->setText(Q(SavedStateText("")));
        setEditorEnabled(true);
    }
}

void TParaList_F::Written(int g, int i) {
    if (ParaGridModel* md = groupModel(g)) md->setMark(i, {});
}

void TParaList_F::CommParamWritten(int64_t lParam) {
    commParamWritten(lParam);
}

void TParaList_F::Failed(const std::string& text, int64_t how) {
    // kFailPanel opens the message panel and kFailLog only logs. Both return without a dialog, and
    // the editor stays disabled until Idle or Done.
    if (how == kFailPanel) showPanel();
    if (how == kFailPanel || how == kFailLog) return;
    setEditorEnabled(true);
    ParaShow(this, Q(text));
}

void TParaList_F::Done(int64_t message) {
    switch (message) {
        case kPmLoaded:
            loadDone();
            return;
        case kPmConfRead:
            setEditorEnabled(true);
            // showCfgMsg_ lets exactly one configuration read announce itself, and it is cleared
            // afterwards.
            if (showCfgMsg_) ParaShow(this, T(23, "Read Configurations OK !"));
            showCfgMsg_ = false;
            return;
        case kPmConfFromDb:
            setEditorEnabled(true);
            // A database configuration load shows its message only when it was the whole job
            // (kFuConfigOnly), not the first step of a longer one.
            if (followUp_ == kFuConfigOnly) {
                showCfgMsg_ = false;
                scrollAllTop();
                ParaShow(this, T(23, "Read Configurations OK !"));
            }
            return;
        case kPmWriteDone:
            setEditorEnabled(true);
            ParaShow(this, T(28, "Write Parameters to Device OK !"));
            return;
        case kPmCmpDone:
            setEditorEnabled(true);
            if (session_.differences.empty()) log(ParaListText(53, "All Parameters are Equal !"));
            log(" ");
            log(ParaListText(49, "Parameters Compare Finished !"));
            ParaShow(this, T(49, "Parameters Compare Finished !"));
            return;
        default:
            return;
    }
}

void TParaList_F::Idle(bool followUp) {
    StatusText(4, "ParaThrad Stop");
    // Also the end of a stopped command, which never posts its done message.
    if (!followUp && !enabled_) setEditorEnabled(true);
}

void TParaList_F::loadDone() {
    setEditorEnabled(true);
    for (ParaGridModel* md : models_) md->refresh();
    const int32_t cmd = session_.current();
    // Conversions keep the model info already shown. A keypad read then replaces the session's
    // model info with the list's own MdlInf.
    if (cmd != kParaCmdConvert && cmd != kParaCmdConvertWrite) mdlInf_ = session_.modelInfo;
    if (cmd == kParaCmdReadKeypad) mdlInf_ = workPara_->MdlInf;
    switch (followUp_) {
        case kFuReadKeypad:
            ParaShow(this, T(26, "Read from KeyPad OK !"));
            break;
        case kFuReadDrive:
        case kFuConfDriveThenValues:
            setCaptionText(Q(ServoTypeName(workPara_->DevInf)) + " - " + T(82, "From Drive"));
            // The first drive read is silent. firstReadShown_ is set afterwards, so later reads
            // show the message.
            if (firstReadShown_) ParaShow(this, T(27, "Read from Driver OK !"));
            firstReadShown_ = true;
            break;
        case kFuReadPar:
        case kFuConfFileThenValues:
            setCaptionText(Q(fileName_));
            ParaShow(this, T(25, "Read from Para File OK !"));
            break;
        case kFuReadWord:
        case kFuReadExcel:
        case kFuReadText:
            mdlInf_ = MDL_INF{};  // a list carries no model information
            setCaptionText(Q(fileName_));
            // loadedInfo is nonzero when the list lacked some parameters, which then have to be
            // filled in by hand.
            ParaShow(this, session_.loadedInfo == 0
                               ? T(25, "Read from Para File OK !")
                               : T(86,
                                   "Some Parameters are lost in this file! Please "
                                   "check it and fill it out manually!"));
            break;
        case kFuConvert:
            log(" ");
            log(ParaListText(37, "Version Conversion OK !"));
            ParaShow(this, T(37, "Version Conversion OK !"));
            break;
        case kFuConvertWrite:
            log(ParaListText(37, "Version Conversion OK !"));
            log(ParaListText(28, "Write Parameters to Device OK !"));
            ParaShow(this, T(69, "Version Conversion OK and Write to Device OK!"));
            break;
        default:
            break;
    }
    // loaded_ is set only after the messages, and the models are told afterwards, so cells become
    // editable only at the very end.
    loaded_ = true;
    for (ParaGridModel* md : models_) md->setEditable(enabled_, loaded_);
    scrollAllTop();
}

// --- Reading -----------------------------------------------------------------------------------

bool TParaList_F::identify(DEV_INF& drv) {
    // On a failed connection the message joins the system text with ErrMsg, and the caller gets
    // false.
    if (!IdentifyDriveInf(kIdentifyAcquire, drv)) {
        ParaShow(this, Q(SysText(103, "Connecting Device Failed!")) + "\n\n" + Q(ErrMsg.get()));
        return false;
    }
    return true;
}

void TParaList_F::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The texts are redone only when the window gains activation and the language has changed
    // since the last time.
    if (e->type() != QEvent::ActivationChange || !isActiveWindow() || lang_ == nLangSW.load())
        return;
    lang_ = nLangSW.load();
    const QStringList headers = headerTexts();
    for (ParaGridModel* m : models_) {
        m->setHeaders(headers);
        const int g = m->group();
        // The loop stops at the smaller of the model's rows and the group's records, so a model
        // longer than the list is never indexed past its end.
        for (int i = 0; i < m->rowCount() && i < workPara_->recordCount(g); ++i)
            m->setDescription(i, description(g, workPara_->pParAry[size_t(g)][size_t(i)].nNo));
    }
    if (cmpModel_) {
        cmpModel_->setHeaders(headers);
        for (int i = 0; i < cmpModel_->rowCount(); ++i)
            cmpModel_->setDescription(
                i, description(cmpModel_->row(i).item.nGp, cmpModel_->row(i).item.nNo));
        if (cmpPage_) tabs_->setTabText(tabs_->indexOf(cmpPage_), T(63, "Compare Result"));
    }
}

}  // namespace orva
