// SPDX-License-Identifier: GPL-3.0-or-later
// The list editor's commands: read, write, convert, compare, the configuration dialog, open
// and save.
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
#include "params/ui/ParaList_F.h"
#include "ui/DialogHooks.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

using namespace std::chrono_literals;
using namespace paralist;

// Reads the drive's or keypad's parameters into a fresh work set. It checks that the drive may be
// used, identifies it and builds a load plan. It then clears the file name and starts the plan's
// command on the thread. For a keypad, the user first picks a block, whose version and type are
// read; a type other than 1 stops with the error follow-up.
void TParaList_F::readParameters() {
    if (!DriveAllows(this, DriveActivity::ParaRead)) return;
    DEV_INF drv;
    if (!identify(drv)) return;
    ParaLoadPlan plan;
    if (IsKeypad(drv.identityCode())) {
        TParaKpdFiles_F dlg(this, thr(), drv.identityCode(), false);
        // Cancel, or no selected row (-1), ends the read with nothing changed.
        if (ParaExec(&dlg) != QDialog::Accepted || dlg.selectedBlock() < 0) return;
        session_.keypadBlock = static_cast<int16_t>(dlg.selectedBlock());
        int ver = 0, type = 0;
        if (!thr().GetKeypadVersion(session_.keypadBlock, ver, type)) {
            ParaShow(this, Q(ErrMsg.get()));
            return;
        }
        if (type != 1) {
            ParaShow(this, T(60, "The Para File is not for ORVA-B !"));
            followUp_ = kFuError;
            return;
        }
        plan = PlanKeypadRead(db_, ver);
    } else {
        plan = PlanDriveRead(db_, drv);
    }
    // A failed plan leaves the previous set in place and re-enables the editor.
    if (!plan.ok) {
        ParaShow(this, Q(plan.error));
        followUp_ = kFuError;
        setEditorEnabled(true);
        return;
    }
    followUp_ = plan.followUp;
    fileName_.clear();
    lblSaved_->setText(Q(SavedStateText("")));
    // -1 means no group limit here, as for conversion and configuration loads; only a file open
    // passes the plan's own limit.
    resetWorkPara(plan.dev, plan.bOpenFakePar, -1);
    setCaptionText(QString());
    startCommand(plan.command);
}

// Ignored while a command runs, before loading, or for a row past the group's record count. The
// "R" mark stays until showValue clears it when the value comes back. The thread takes its target
// from nGpIdx and nRecIdx, so both are set before the command starts.
void TParaList_F::rereadParameter(int group, int row) {
    if (busy() || !loaded_ || row >= workPara_->recordCount(group)) return;
    if (ParaGridModel* m = groupModel(group)) m->setMark(row, "R");
    thr().nGpIdx = group;
    thr().nRecIdx = row;
    startCommand(kParaCmdReadOne);
}

// --- Editing -----------------------------------------------------------------------------------

void TParaList_F::applyEntry(int group, int row, const QString& text, bool writeNow) {
    // The grid's entry callback. It rejects entries before loading and out-of-range indexes, and
    // never changes a read-only or absent record.
    if (!loaded_ || group >= workPara_->nTotGpNo || row >= workPara_->recordCount(group)) return;
    PARA_ITEM& it = workPara_->pParAry[size_t(group)][size_t(row)];
    if (it.Conf.isReadOnly() || it.Conf.isAbsent()) return;
    // The text is checked against the record's configuration. On error the stored value is kept
    // and the grid still shows the old one.
    const ParaEntryResult r = CheckParaEntry(it.Conf, text.toStdString());
    if (!r.ok) {
        ParaShow(this, Q(r.error));
        return;
    }
    // bToWrite flags the record for a later Write.
    it.setValue(r.value);
    it.bToWrite = 1;
    ParaGridModel* m = groupModel(group);
    if (m) m->showValue(row, it);
    // Writes at once only for Enter, when no command runs and the thread turns idle within 3 s.
    // Otherwise the record stays flagged and shows the write mark.
    if (writeNow && !busy() && thr().WaitIdle(3000ms)) {
        CParaThread& t = thr();
        t.nGpIdx = group;
        t.nRecIdx = row;
        startCommand(kParaCmdWriteOne);
    } else if (m) {
        // Not written now (or the thread is busy): kept for Write.
        m->setMark(row, QString(QChar(kMarkWrite)));
    }
}

// After the user agrees, the decoded change (which 0, 1 or 2) replaces ComStat, ComBaud or
// ComPtrtl, and the port is closed and reopened with the current settings. Any other which changes
// no setting but still reopens the port.
void TParaList_F::commParamWritten(int64_t lParam) {
    if (!ParaAsk(this, "ORV-B S/W", Q(CommParamQuestion()))) return;
    const CommParamChange c = DecodeCommParam(lParam);
    if (c.which == 0) ComStat = c.value;
    if (c.which == 1) ComBaud = c.value;
    if (c.which == 2) ComPtrtl = c.value;
    gComm.ClosePort();
    std::this_thread::sleep_for(5ms);
    if (!gComm.OpenPort(ComPort, ComBaud, ComPtrtl)) {
        // The open failure's text is captured first so the message can show it.
        const std::string cause = ErrMsg.get();
        gComm.ClosePort();
        ParaShow(this, T(202, "Faile to reopen Com Port!") + "\n" +
                           Q(SysText(102, "Can't connect Device!")) + "\n" + Q(cause));
    }
}

// Shared guard for write, convert and compare. It refuses, with the reason, while ScopeState is 1
// or nothing is loaded.
bool TParaList_F::loadedAndScopeIdle() {
    if (ScopeState.load() == 1) {
        ParaShow(this, ScopeRunningText());
        return false;
    }
    if (!loaded_) {
        ParaShow(this, T(43, "No Parameters Opened !"));
        return false;
    }
    return true;
}

// --- Writing -----------------------------------------------------------------------------------

void TParaList_F::writeParameters() {
    // Keypad path: every record is flagged, marked "*" and written to the chosen block. Drive
    // path: a version mismatch becomes a conversion followed by a write of everything; otherwise
    // the user picks changed or all.
    if (!loadedAndScopeIdle()) return;
    if (!DriveAllows(this, DriveActivity::ParaWrite)) return;
    DEV_INF drv;
    if (!identify(drv)) return;
    const int32_t id = drv.identityCode();
    if (IsKeypad(id)) {
        TParaKpdFiles_F dlg(this, thr(), id, true);
        if (ParaExec(&dlg) != QDialog::Accepted || dlg.selectedBlock() < 0) return;
        session_.keypadBlock = static_cast<int16_t>(dlg.selectedBlock());
        std::string name;
        if (id == kIdentityKeypadA) {
            const QString text = dlg.selectedFileText();
            // On keypad A the user edits the last two characters of the block's file text; the
            // rest is a fixed prefix. "B#L400W - A1" gives prefix "B#L400W - " and name "A1". A
            // text shorter than two characters gives an empty prefix.
            TParaKpdInputFileName_F in(this, text, text.left(std::max<int>(0, text.size() - 2)),
                                       text.right(2), true);
            if (ParaExec(&in) != QDialog::Accepted) return;
            name = in.name().toStdString();
        } else {
            // On keypad B the name comes from the block number alone.
            name = KeypadBBlockName(session_.keypadBlock);
        }
        // Padded with spaces to two characters and terminated, so "7" becomes "7 ".
        for (int k = 0; k < 2; ++k)
            mdlInf_.KpdFileName[k] = k < int(name.size()) ? name[size_t(k)] : ' ';
        mdlInf_.KpdFileName[2] = 0;
        workPara_->MdlInf = mdlInf_;
        for (int g = 0; g < workPara_->nTotGpNo; ++g)
            for (int i = 0; i < workPara_->recordCount(g); ++i) {
                workPara_->pParAry[size_t(g)][size_t(i)].bToWrite = 1;
                if (ParaGridModel* m = groupModel(g)) m->setMark(i, "*");
            }
        followUp_ = kFuNothing;
        startCommand(kParaCmdWriteKeypad);
        return;
    }
    // Any verdict other than ok or other version stops with the check's text.
    const WriteCheck check = CheckBeforeWrite(thr(), workPara_->DevInf, drv);
    if (check.verdict != WriteCheck::kOk && check.verdict != WriteCheck::kOtherVersion) {
        ParaShow(this, Q(check.text));
        return;
    }
    if (check.verdict == WriteCheck::kOtherVersion) {
        if (!ParaAsk(this, T(12, "Write Parameters"),
                     Q(WriteVersionQuestion(workPara_->DevInf.nVer, drv.nVer))))
            return;
        // The drive's version must exist in the configuration database; if not, nothing is
        // changed.
        bool exists = false;
        if (!db_.Chk_Version_Exist(exists, drv) || !exists) {
            ParaShow(this, Q(TargetVersionMissingText()));
            return;
        }
        // After a conversion every record has to go to the drive, so the option is forced to all.
        // The follow-up kFuConvertWrite chains the write.
        session_.writeOption = kWriteAll;
        startConversion(drv, kFuConvertWrite);
        return;
    }
    TParaWriteDlg_F dlg(this);
    if (ParaExec(&dlg) != QDialog::Accepted) return;
    session_.writeOption = dlg.option();
    if (session_.writeOption == kWriteAll) {
        // One mark character per record per group, shown in column 7 before the thread starts
        // writing.
        const auto marks = MarkWriteAll(*workPara_);
        for (size_t g = 0; g < marks.size(); ++g)
            if (ParaGridModel* m = groupModel(static_cast<int>(g)))
                for (size_t i = 0; i < marks[g].size(); ++i)
                    m->setMark(int(i), QString(QChar(marks[g][i])));
    }
    followUp_ = kFuNothing;
    startCommand(kParaCmdWriteMarked);
}

// --- Conversion --------------------------------------------------------------------------------

bool TParaList_F::startConversion(const DEV_INF& target, int followUp) {
    // Keeps the current set in oldWorkPara_ as the conversion source, resets the work set for the
    // target, and loads the target's configuration from the database. The follow-up decides what
    // runs after loading. A failed copy resets nothing. allUseDefault is cleared so the user-value
    // dialog asks again.
    const DEV_INF old = workPara_->DevInf;
    if (!oldWorkPara_->CopyClass(*workPara_)) {
        ParaShow(this, Q(ErrMsg.get()));
        return false;
    }
    oldWorkPara_->MdlInf = mdlInf_;
    fileName_.clear();
    lblSaved_->setText({});
    resetWorkPara(target, false, -1);
    workPara_->MdlInf = mdlInf_;
    showPanel();
    if (followUp == kFuConvertWrite) {
        log(ParaListText(68, "<<Start to auto Version Conversion and download to Drive>>"));
        log("");
    }
    session_.allUseDefault = false;
    log(ParaListText(40, "Start Version Conversion ..."));
    log(MsgText("Setting_F", 124, "The device in workspace:") + DevName(old));
    char line[96];
    // Versions are kept in thousandths: 1234 is logged as V1.234.
    std::snprintf(line, sizeof line, "V%.3f ---->>> V%.3f", old.nVer * 0.001, target.nVer * 0.001);
    log(line);
    log(" ");
    followUp_ = followUp;
    return startCommand(kParaCmdConfFromDb);
}

// Offers the database versions for the workspace's series, filled only for ORVA-A or ORVA-B
// identities, or the connected drive's version.
void TParaList_F::convertParameters() {
    if (!loadedAndScopeIdle()) return;
    const DEV_INF ws = workPara_->DevInf;
    std::vector<int32_t> versions;
    if (ws.identityCode() == kIdentityOrvaA || ws.identityCode() == kIdentityOrvaB)
        db_.Versions(ws.nDev1, versions);
    TParaChgVer_F dlg(this, ws.identityCode(), versions);
    if (ParaExec(&dlg) != QDialog::Accepted) return;
    DEV_INF target = ws;
    if (dlg.toDriver()) {
        DEV_INF drv;
        if (!identify(drv)) return;
        // The drive must have the same identity code as the workspace.
        if (drv.identityCode() != ws.identityCode()) {
            ParaShow(this, Q(DeviceMismatchText(DevName(ws), DevName(drv))));
            return;
        }
        target = drv;
    } else {
        const auto v = dlg.selectedVersion();
        // Without a selected version nothing is converted.
        if (!v) return;
        target = ConversionTarget(ws, *v);
    }
    // Compared after the target is resolved, so both choices stop here on the same version.
    if (target.nVer == ws.nVer) {
        ParaShow(this, T(41, "Version is the same !") + "\n\n" + T(42, "No Need to Convert !"));
        return;
    }
    bool exists = false;
    if (!db_.Chk_Version_Exist(exists, target) || !exists) {
        ParaShow(this, Q(TargetVersionMissingText()));
        return;
    }
    startConversion(target, kFuConvert);
}

// --- Compare -----------------------------------------------------------------------------------

void TParaList_F::compareParameters() {
    // Kind 2 compares the workspace with its own defaults and needs no drive. Kinds 0 and 1
    // identify the drive and ask before going on with a different device.
    if (!loadedAndScopeIdle()) return;
    TParaCmpType_F dlg(this);
    if (ParaExec(&dlg) != QDialog::Accepted) return;
    const int kind = dlg.kind();
    DEV_INF drv = workPara_->DevInf;
    if (kind != 2) {
        if (!identify(drv)) return;
        if (drv.identityCode() != workPara_->DevInf.identityCode() &&
            !ParaAsk(this, T(47, "Compare Parameters"),
                     Q(DeviceMismatchText(DevName(workPara_->DevInf), DevName(drv))) + "\n" +
                         "Continue to compare?"))
            return;
    }
    // The previous compare tab goes.
    if (cmpPage_) {
        // Removed before the version check, so a compare that stops leaves no stale results.
        tabs_->removeTab(tabs_->indexOf(cmpPage_));
        delete cmpPage_;
        cmpPage_ = nullptr;
        cmpModel_ = nullptr;
    }
    // Only sets of the same version are compared against the drive.
    if (kind != 2 && drv.nVer != workPara_->DevInf.nVer) {
        ParaShow(this, Q(CompareVersionStop(workPara_->DevInf.nVer, drv.nVer)),
                 T(47, "Compare Parameters"));
        return;
    }
    auto* view = new QTableView;
    view->setObjectName("grdCompare");
    // Group -1 with zero rows; Compared appends a row for each difference. The view owns the
    // model.
    cmpModel_ = new ParaGridModel(-1, 0, view);
    cmpModel_->setHeaders(headerTexts());
    cmpModel_->setVersion(workPara_->DevInf.nVer);
    view->setModel(cmpModel_);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(16);
    for (int c = 0; c < kParaColumns; ++c) view->setColumnWidth(c, ParaColumnWidth(c));
    cmpPage_ = view;
    tabs_->addTab(view, T(63, "Compare Result"));
    // Every present record shows "C" until Compared clears it (equal) or replaces it with the
    // compare mark.
    for (int g = 0; g < workPara_->nTotGpNo; ++g)
        if (ParaGridModel* m = groupModel(g))
            for (int i = 0; i < workPara_->recordCount(g); ++i)
                if (!workPara_->pParAry[size_t(g)][size_t(i)].Conf.isAbsent()) m->setMark(i, "C");
    showPanel();
    log(ParaListText(50, "Start Parameter Comparing ..."));
    log(MsgText("Setting_F", 124, "The device in workspace:") + DevName(workPara_->DevInf));
    if (kind != 2) log(MsgText("Setting_F", 120, "The connected device type:") + DevName(drv));
    char ver[48];
    // %g drops trailing zeros, so 1200 logs as 1.2.
    std::snprintf(ver, sizeof ver, "%g", workPara_->DevInf.nVer / 1000.0);
    log(ParaListText(51, "Version is : V") + ver);
    static const char* kKinds[3] = {
        "Current Values in Working Area VS. Default Values in Drive",
        "Current Values in Working Area VS. Current Values in Drive",
        "Current Values in Working Area VS. Default Values in Working Area"};
    // Message texts 90-92 follow the kind index 0-2.
    log(ParaListText(90 + kind, kKinds[kind]));
    log(" ");
    session_.compareKind = kind;
    followUp_ = kFuNothing;
    startCommand(kParaCmdCompare);
}

// Logs each model-information difference between the workspace and the drive.
void TParaList_F::ModelCompared(const MDL_INF& drive) {
    for (const std::string& line : ModelCompareLines(workPara_->DevInf, mdlInf_, drive)) log(line);
}

// Called for each compared record after its group tab is brought to front. Equal rows lose their
// mark. A differing row gets the compare mark, is copied into the compare tab and is marked in its
// group grid.
void TParaList_F::Compared(int g, int i, bool differs) {
    selectGroupTab(g);
    ParaGridModel* m = groupModel(g);
    if (!m) return;
    if (!differs) {
        m->setMark(i, {});
        return;
    }
    // A copy, so the compare row keeps the record as it is at this moment.
    ParaGridModel::Row row = m->row(i);
    row.mark = QString(QChar(CompareMark(session_.compareKind)));
    if (cmpModel_) cmpModel_->appendRow(row);
    m->setMark(i, row.mark);
}

// --- Configuration -----------------------------------------------------------------------------

void TParaList_F::configDialog() {
    // The series defaults to ORVA-B when the last connected device was ORVA-B or a keypad. The
    // dialog fills its version list from the database through the callback.
    const int32_t last = CurDevInf.get().identityCode();
    TParaConfig_F dlg(this, last == kIdentityOrvaB || IsKeypad(last), [this](int dev1) {
        std::vector<int32_t> v;
        db_.Versions(dev1, v);
        return v;
    });
    if (ParaExec(&dlg) != QDialog::Accepted) return;
    DEV_INF dev;
    int32_t cmd = kParaCmdNone;
    // Each source sets the device and the thread command. The work set is reset only after the
    // source passes all its checks.
    switch (dlg.source()) {
        case TParaConfig_F::Spec: {
            const auto v = VersionFromListText(dlg.versionText().toStdString());
            if (!v) {
                ParaShow(this, T(89, "Please select one version!"));
                return;
            }
            // Spec source: nDev0 3, the dialog's series and the chosen version. For ORVA-A (dev1
            // 1), nDev2 is the subtype for that version, never below 0.
            dev = DEV_INF{3, static_cast<int16_t>(dlg.dev1()), 0, *v};
            if (dlg.dev1() == 1) dev.nDev2 = std::max<int16_t>(0, OrvaASubTypeForVersion(*v));
            bool exists = false;
            if (!db_.Chk_Version_Exist(exists, dev) || !exists) {
                ParaShow(
                    this,
                    T(94, "This Version of Configuration does NOT exist in Configure Database! ") +
                        "\n" +
                        T(95,
                          "Please load this version of configuration from parameter files(*.par) "
                          "first!"));
                return;
            }
            followUp_ = kFuConfigOnly;
            cmd = kParaCmdConfFromDb;
            break;
        }
        case TParaConfig_F::File: {
            const QString path =
                ParaChooseFile(this, "Select a Parameter file to Load Config ", kFilters, false);
            if (path.isEmpty()) return;
            // Only .par files carry a configuration.
            if (QFileInfo(path).suffix().toLower() != "par") {
                ParaShow(this, T(99, "The Parameter Configuration only exists in (*.par) files!"));
                return;
            }
            const CFileObj file(std::filesystem::path(path.toStdString()));
            if (!file.bOpen) {
                ParaShow(this, Q(ErrMsg.get()));
                return;
            }
            // nDevID holds nDev0 in the high 16 bits and nDev1 in the low 16, so 0x00030002 gives
            // nDev0 3 and nDev1 2.
            dev.nDev0 = static_cast<int16_t>(file.HeadInf.nDevID >> 16);
            dev.nDev1 = static_cast<int16_t>(file.HeadInf.nDevID & 0xFFFF);
            dev.nDev2 = static_cast<int16_t>(file.HeadInf.nMachine);
            dev.nVer = file.HeadInf.nCfgVer;
            bool exists = false;
            // A version already in the database is reloaded only if the user agrees; a failed
            // lookup goes ahead without asking.
            if (db_.Chk_Version_Exist(exists, dev) && exists &&
                !ParaAsk(this, "Load Config",
                         "Config of this Version already Existed ! Reload Config ?\nVersion :" +
                             QString::number(dev.nVer)))
                return;
            session_.fileName = path.toStdString();
            followUp_ = kFuNothing;
            cmd = kParaCmdConfFromFile;
            break;
        }
        case TParaConfig_F::Servo: {
            if (ScopeState.load() == 1) {
                ParaShow(this, ScopeRunningText());
                return;
            }
            if (!identify(dev)) return;
            // A plain ORVA-A drive cannot supply its configuration.
            if (dev.seriesCode() == kSeriesPlainOrvaA) {
                ParaShow(this, "Can't Load Configuration From ORVA-A Servo!");
                return;
            }
            bool exists = false;
            if (db_.Chk_Version_Exist(exists, dev) && exists &&
                !ParaAsk(this, "Load Config",
                         "Config of this Version already Existed ! Reload Config ?\nVersion :" +
                             QString::number(dev.nVer)))
                return;
            followUp_ = kFuNothing;
            cmd = kParaCmdConfFromDrive;
            break;
        }
        default:
            ParaShow(this, T(98, "Please select a correct configuration source!"));
            return;
    }
    showCfgMsg_ = true;
    fileName_.clear();
    lblSaved_->setText(Q(SavedStateText("")));
    resetWorkPara(dev, false, -1);
    startCommand(cmd);
}

// Loads SamplePara.PAR from the configuration directory without asking, decoding its header as the
// file source does.
void TParaList_F::reloadSampleConfig() {
    const std::filesystem::path p = Paths().configDir / "SamplePara.PAR";
    if (!std::filesystem::exists(p)) {
        StatusText(4, "Sameple Configure File Not Exist!");
        return;
    }
    const CFileObj file(p);
    if (!file.bOpen) {
        ParaShow(this, Q(ErrMsg.get()));
        return;
    }
    DEV_INF dev;
    dev.nDev0 = static_cast<int16_t>(file.HeadInf.nDevID >> 16);
    dev.nDev1 = static_cast<int16_t>(file.HeadInf.nDevID & 0xFFFF);
    dev.nDev2 = static_cast<int16_t>(file.HeadInf.nMachine);
    dev.nVer = file.HeadInf.nCfgVer;
    session_.fileName = p.string();
    followUp_ = kFuNothing;
    resetWorkPara(dev, false, -1);
    startCommand(kParaCmdConfFromFile);
}

// Writes both sets to the log: the version and group count, then each record's code and value.
void TParaList_F::dumpSets() {
    for (const PARA_CLASS* s : {workPara_.get(), oldWorkPara_.get()}) {
        log("Ver=" + std::to_string(s->DevInf.nVer) + " groups=" + std::to_string(s->nTotGpNo));
        for (int g = 0; g < s->nTotGpNo; ++g)
            for (int i = 0; i < s->recordCount(g); ++i) {
                const PARA_ITEM& it = s->pParAry[size_t(g)][size_t(i)];
                log(ParaCodeCell(g, it.nNo) + " = " + std::to_string(it.nValue));
            }
    }
}

// --- Files -------------------------------------------------------------------------------------

void TParaList_F::openFile() {
    // .par files open as parameter files; other files go to the document reader when ParaDocKindOf
    // recognises them.
    const QString path = ParaChooseFile(this, T(34, "Load Parameter file"), kFilters, false);
    if (path.isEmpty()) return;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "par") {
        openParFile(path);
        return;
    }
    if (ParaDocKindOf(path.toStdString())) {
        openDocFile(path);
        return;
    }
    ParaShow(this, T(84, "Don't support this file format!"));
}

void TParaList_F::openParFile(const QString& path) {
    const std::filesystem::path p(path.toStdString());
    if (!std::filesystem::exists(p)) {
        ParaShow(this, T(29, "File not Exists !"));
        return;
    }
    CFileObj file(p);
    if (!file.bOpen) {
        ParaShow(this, Q(ErrMsg.get()));
        return;
    }
    // When the version field is visible, a valid number there overrides the header's configuration
    // version before planning. The number is cast to 16 bits.
    if (edtVersion_->isVisible()) {
        bool ok = false;
        const int v = edtVersion_->text().toInt(&ok);
        if (ok) file.HeadInf.nCfgVer = static_cast<uint16_t>(v);
    }
    startLoad(PlanParFileOpen(db_, file), p.string());
}

// A failed plan changes nothing. Otherwise the file name is kept both for the window and for the
// thread's session.
void TParaList_F::startLoad(const ParaLoadPlan& plan, const std::string& file) {
    if (!plan.ok) {
        ParaShow(this, Q(plan.error));
        return;
    }
    followUp_ = plan.followUp;
    fileName_ = file;
    session_.fileName = file;
    lblSaved_->setText(Q(SavedStateText(fileName_)));
    resetWorkPara(plan.dev, plan.bOpenFakePar, plan.nGpLimit);
    startCommand(plan.command);
}

void TParaList_F::saveFile() {
    if (!loaded_) {
        ParaShow(this, T(4, "No Parameters can be Saved !"));
        return;
    }
    const QString path = ParaChooseFile(this, T(35, "Save to Parameter file"), kSaveFilters, true);
    if (path.isEmpty()) return;
    // An existing file is overwritten only after the user agrees.
    if (QFileInfo::exists(path) &&
        !ParaAsk(this, T(6, "Write Parameter file"), T(5, "File Existed, Overwrite it ?")))
        return;
    // The file name and saved label are set before saving, even if the save then fails.
    fileName_ = path.toStdString();
    lblSaved_->setText(Q(SavedStateText(fileName_)));
    const QString ext = QFileInfo(path).suffix().toLower();
    // Any extension other than par goes to the document writer.
    if (ext != "par") {
        saveDocFile(path);
        return;
    }
    if (Save_Parameter_File(std::filesystem::path(fileName_), *workPara_, mdlInf_,
                            ProgramVersionText())) {
        ParaShow(this, T(7, "Parameter File Save OK !"));
        setWindowTitle(T(81, "ORVA-B Parameters List") + " : " + path);
    } else {
        ParaShow(this, Q(ErrMsg.get()));
    }
}

// Edits a copy; mdlInf_ is replaced only on accept. The work set takes it at the next keypad write
// or conversion.
void TParaList_F::modelInfo() {
    if (!loaded_) {
        ParaShow(this, T(32, "No Parameters Loaded OK !  Can't Show Model Info !"));
        return;
    }
    TParaModel_F dlg(this, mdlInf_);
    if (ParaExec(&dlg) == QDialog::Accepted) mdlInf_ = dlg.result();
}

void TParaList_F::showHelpPage() {
    // Does nothing when no main-window hooks are set.
    if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpIdParaList);
}

}  // namespace orva
