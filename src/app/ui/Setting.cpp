// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Setting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Settings.h"
#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/LinkTables.h"
#include "link/PosixSerialPort.h"
#include "link/Thdbackground.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"
#include "ui/RadioGroup.h"
#include "ui/TranslateCaptions.h"
#include "ui/WindowMessageTarget.h"

namespace orva {

namespace {

// A function-local static, so the hook exists on first use. It stays empty until
// SetSettingMessageHook sets it.
SettingMessageFn& MessageHook() {
    static SettingMessageFn hook;
    return hook;
}

// Returns the same pointer, so creating and naming a widget fit in one expression.
template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

void SetSettingMessageHook(SettingMessageFn fn) {
    MessageHook() = std::move(fn);
}

// When a hook is set, it receives the text instead of the message box being shown.
void ShowSettingMessage(QWidget* parent, const QString& text) {
    if (MessageHook()) {
        MessageHook()(parent, text);
        return;
    }
    QMessageBox::information(parent, QStringLiteral("Varne ORVA-Soft"), text);
}

TSetting_F::TSetting_F(QWidget* parent, TAppBackgroundThread* thread)
    : QDialog(parent),
      thread_(thread),
      ownThread_(thread ? nullptr : std::make_unique<TAppBackgroundThread>()),
      detect_(thread ? *thread : *ownThread_),
      deviceScan_([] { return ListSerialDevices(); }) {
    // thread_ is never null after this: it is the given thread or the one this dialog owns.
    if (!thread_) thread_ = ownThread_.get();
    setObjectName(QStringLiteral("Setting_F"));
    setWindowTitle(QStringLiteral("Setting"));
    setModal(true);
    buildControls();

    // The search posts from the background thread; handled on this window's thread.
    msgTarget_ =
        new WindowMessageTarget(this, [this](const WindowMessage& m) { onWindowMessage(m); });
}

// The message target is revoked first. A search still running is then asked to stop, through a
// static call rather than one on detect_.
TSetting_F::~TSetting_F() {
    msgTarget_->revoke();
    if (detect_.running()) TAppBackgroundThread::RequestStop();
}

const MessageTargetPtr& TSetting_F::messageTarget() const {
    return msgTarget_->target();
}

// Builds the Comm Port, Language and hidden Model tabs, then the button row and the two-panel
// status strip. Signals are connected only after every widget exists.
void TSetting_F::buildControls() {
    auto* top = new QVBoxLayout(this);
    pages_ = Named(new QTabWidget(this), "PageControl1");
    top->addWidget(pages_);

    // --- "Comm Port" ---
    tsComm_ = Named(new QWidget, "tsComm");
    auto* comm = new QVBoxLayout(tsComm_);
    auto* modeRow = new QHBoxLayout;
    rbOnLine_ = Named(new QRadioButton(QStringLiteral("On-Line")), "rbOnLine");
    rbOffLine_ = Named(new QRadioButton(QStringLiteral("Off-Line")), "rbOffLine");
    rbOnLine_->setChecked(true);
    modeRow->addWidget(rbOnLine_);
    modeRow->addWidget(rbOffLine_);
    modeRow->addStretch();
    comm->addLayout(modeRow);

    gbPort_ = Named(new QGroupBox(QStringLiteral("Port")), "gbPort");
    portGrid_ = new QGridLayout(gbPort_);
    cbxPort_ = Named(new QComboBox, "cbxPort");
    for (int i = 0; i < kSettingPortCount; ++i) cbxPort_->addItem(Q(PortItemText(i)));
    cbxPortDevice_ = Named(new QComboBox, "cbxPortDevice");
    // Editable, so a device path can be typed as well as picked. onPortDeviceChosen stores it for
    // the selected port.
    cbxPortDevice_->setEditable(true);
    cbxPortDevice_->setMinimumContentsLength(24);
    cbxPortDevice_->setToolTip(QStringLiteral("Serial device of this COM number"));
    bbAutoDetc_ = Named(new QPushButton(QStringLiteral("Auto Detect")), "bbAutoDetc");
    pbAuto_ = Named(new QProgressBar, "pbAuto");
    pbAuto_->setRange(0, kAutoProgressMax);
    pbAuto_->setValue(0);
    cbAssignSta_ = Named(new QCheckBox(QStringLiteral("Assign Sataion")), "cbAssignSta");
    portGrid_->addWidget(cbxPort_, 0, 0);
    portGrid_->addWidget(cbxPortDevice_, 0, 1);
    portGrid_->addWidget(bbAutoDetc_, 1, 0);
    portGrid_->addWidget(pbAuto_, 1, 1);
    portGrid_->addWidget(cbAssignSta_, 2, 0, 1, 2);
    comm->addWidget(gbPort_);

    gbSetting_ = Named(new QGroupBox(QStringLiteral("Setting")), "gbSetting");
    settingGrid_ = new QGridLayout(gbSetting_);
    lbStation_ = Named(new QLabel(QStringLiteral("Station :")), "lbStation");
    cbxStation_ = Named(new QComboBox, "cbxStation");
    cbxStation_->setEditable(true);
    // Items are 1 to 254, so index 0 is station 1. The box is editable, and callers read its text,
    // not its index.
    for (int i = 1; i <= 254; ++i) cbxStation_->addItem(QString::number(i));
    cbxBaud_ = Named(new QComboBox, "cbxBaud");
    for (int i = 0; i < kSettingsBaudCount; ++i) cbxBaud_->addItem(Q(BaudItemText(i)));
    cbxProtocol_ = Named(new QComboBox, "cbxProtocol");
    for (int i = 0; i < kSettingsProtocolCount; ++i) cbxProtocol_->addItem(Q(ProtocolItemText(i)));
    bbWriteCom_ = Named(new QPushButton(QStringLiteral("Write to Drive")), "bbWriteCom");
    settingGrid_->addWidget(lbStation_, 0, 0);
    settingGrid_->addWidget(cbxStation_, 0, 1);
    settingGrid_->addWidget(Named(new QLabel(QStringLiteral("Baud Rate :")), "lbBaud"), 1, 0);
    settingGrid_->addWidget(cbxBaud_, 1, 1);
    settingGrid_->addWidget(Named(new QLabel(QStringLiteral("Protocol :")), "lbProtocol"), 2, 0);
    settingGrid_->addWidget(cbxProtocol_, 2, 1);
    settingGrid_->addWidget(bbWriteCom_, 3, 1);
    comm->addWidget(gbSetting_);

    auto* gbDev = Named(new QGroupBox(QStringLiteral("Device Type")), "gbDevType");
    auto* devLayout = new QVBoxLayout(gbDev);
    cbDevByUser_ = Named(new QComboBox, "cbDevByUser");
    devLayout->addWidget(cbDevByUser_);
    comm->addWidget(gbDev);
    pages_->addTab(tsComm_, QStringLiteral("Comm Port"));

    // --- "Language" ---
    tsLanguage_ = Named(new QWidget, "tsLanguage");
    auto* lang = new QVBoxLayout(tsLanguage_);
    rdgpLang_ = Named(new TRadioGroup(QStringLiteral(" Select Language :  ")), "rdgpLang");
    rdgpLang_->addItem(QStringLiteral("1.  English"));
    rdgpLang_->addItem(QStringLiteral("2.  \u7E41\u9AD4\u4E2D\u6587"));
    rdgpLang_->addItem(QStringLiteral("3.  \u7B80\u4F53\u4E2D\u6587"));
    lang->addWidget(rdgpLang_);
    lang->addStretch();
    pages_->addTab(tsLanguage_, QStringLiteral("Language"));

    // --- Model (hidden) ---
    tsModel_ = Named(new QWidget, "tsModel");
    auto* model = new QGridLayout(tsModel_);
    stVer_ = Named(new QLabel, "stVer");
    stDrv_ = Named(new QLabel, "stDrv");
    stMotor_ = Named(new QLabel, "stMotor");
    model->addWidget(stVer_, 0, 0);
    model->addWidget(stDrv_, 1, 0);
    model->addWidget(stMotor_, 2, 0);
    pages_->addTab(tsModel_, QStringLiteral("Model"));
    // The Model tab is added but never shown. setDriveTexts still fills its three labels.
    pages_->setTabVisible(pages_->indexOf(tsModel_), false);

    // --- Buttons and status bar ---
    auto* buttons = new QHBoxLayout;
    bbOK_ = Named(new QPushButton(QStringLiteral("OK")), "bbOK");
    bbCancel_ = Named(new QPushButton(QStringLiteral("Cancel")), "bbCancel");
    BitBtn1_ = Named(new QPushButton(QStringLiteral("Help")), "BitBtn1");
    bbOK_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(bbOK_);
    buttons->addWidget(bbCancel_);
    buttons->addWidget(BitBtn1_);
    top->addLayout(buttons);
    auto* status = Named(new QWidget, "StatusBar1");
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(2, 0, 2, 0);
    statusPanel0_ = new QLabel;
    statusPanel1_ = new QLabel;
    statusPanel0_->setFrameShape(QFrame::StyledPanel);
    statusPanel1_->setFrameShape(QFrame::StyledPanel);
    statusRow->addWidget(statusPanel0_, 1);
    statusRow->addWidget(statusPanel1_, 2);
    top->addWidget(status);
    // With a fixed size constraint, the dialog resizes to the layout's size hint, for example when
    // onAssignToggled moves the station row.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(rbOnLine_, &QRadioButton::toggled, this, [this] { onModeToggled(); });
    connect(cbDevByUser_, &QComboBox::activated, this, &TSetting_F::onDeviceChanged);
    connect(cbAssignSta_, &QCheckBox::toggled, this, &TSetting_F::onAssignToggled);
    connect(rdgpLang_, &TRadioGroup::itemIndexChanged, this, &TSetting_F::onLanguageChosen);
    connect(cbxPort_, &QComboBox::currentIndexChanged, this, [this] { refreshPortDevices(); });
    connect(cbxPortDevice_, &QComboBox::activated, this, [this] { onPortDeviceChosen(); });
    // editingFinished also catches a typed path that was never chosen from the list.
    connect(cbxPortDevice_->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { onPortDeviceChosen(); });
    connect(bbAutoDetc_, &QPushButton::clicked, this, &TSetting_F::onAutoDetect);
    connect(bbWriteCom_, &QPushButton::clicked, this, &TSetting_F::onWriteToDrive);
    connect(bbOK_, &QPushButton::clicked, this, &TSetting_F::onOk);
    // Cancel goes through the overridden reject, so it does nothing while a search runs.
    connect(bbCancel_, &QPushButton::clicked, this, &TSetting_F::reject);
    connect(BitBtn1_, &QPushButton::clicked, this, &TSetting_F::onHelp);
}

// Any tab value other than 1, including the default -1, shows the Comm Port page. The Model tab
// cannot be selected here.
void TSetting_F::setCurrentTab(int tab) {
    pages_->setCurrentWidget(tab == 1 ? tsLanguage_ : tsComm_);
}

// The new scan runs at once, so the device list reflects it without waiting for a port change.
void TSetting_F::setDeviceScan(std::function<std::vector<std::string>()> scan) {
    deviceScan_ = std::move(scan);
    refreshPortDevices();
}

void TSetting_F::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    activate();
}

// Runs on every show and reloads every control from ChoiceFromState. The language is set under a
// signal blocker, so onLanguageChosen does not fire and nLangSW is not rewritten.
void TSetting_F::activate() {
    try {
        TranslateCaptions(this);
        const SettingChoice c = ChoiceFromState();
        cbxPort_->setCurrentIndex(c.portIndex);
        cbxStation_->setCurrentText(Q(c.stationText));
        cbxBaud_->setCurrentIndex(c.baudIndex);
        cbxProtocol_->setCurrentIndex(c.protocolIndex);
        {
            const QSignalBlocker block(rdgpLang_);
            rdgpLang_->setItemIndex(c.language);
        }
        bbWriteCom_->setEnabled(OnLine);
        cbAssignSta_->setChecked(c.assignStation);
        // On the first show with offerOnLineFirst_ set, On-Line is preselected even when OnLine is
        // false. On later shows, only OnLine decides.
        const bool onLine = OnLine || (firstShow_ && offerOnLineFirst_);
        if (firstShow_) {
            // Clearing the index first makes rebuildDeviceList keep "none". The saved index is
            // then applied, or -1 when it falls outside 0 to kDeviceListCount - 1.
            cbDevByUser_->setCurrentIndex(-1);
            rebuildDeviceList();
            cbDevByUser_->setCurrentIndex(c.devIdx >= 0 && c.devIdx < kDeviceListCount ? c.devIdx
                                                                                       : -1);
            firstShow_ = false;
        } else {
            rebuildDeviceList();
        }
        rbOnLine_->setChecked(onLine);
        rbOffLine_->setChecked(!onLine);
        // Called directly because setChecked emits no toggled signal when the state is unchanged.
        // This keeps the control enabling in step with the radio buttons.
        onModeToggled();
        if (auto* hooks = MainWindowHooks())
            hooks->setStatusPanel(3, Q(OnLineStatusText()));
        else
            StatusText(3, OnLineStatusText());
        refreshPortDevices();
        // While a search runs, the button keeps the caption detect_ supplies instead of the
        // translated "Auto Detect".
        bbAutoDetc_->setText(Q(detect_.running()
                                   ? detect_.buttonText()
                                   : CaptionByName("Setting_F", "bbAutoDetc", "Auto Detect")));
    } catch (const std::exception& ex) {
        // Any exception is shown as a message instead of escaping showEvent.
        message(ex.what());
    }
}

void TSetting_F::refreshActivationTexts() {
    rebuildDeviceList();
    // Rebuilding the device list re-translates its entries. The button caption is refreshed only
    // during a search, because otherwise activate sets it.
    if (detect_.running()) bbAutoDetc_->setText(QString::fromStdString(detect_.buttonText()));
}

// The selected index is kept across the rebuild. Signals are blocked, so onDeviceChanged does not
// reset the assign-station box.
void TSetting_F::rebuildDeviceList() {
    const int keep = cbDevByUser_->currentIndex();
    const QSignalBlocker block(cbDevByUser_);
    cbDevByUser_->clear();
    for (const std::string& t : DeviceListTexts()) cbDevByUser_->addItem(Q(t));
    cbDevByUser_->setCurrentIndex(keep);
}

void TSetting_F::refreshPortDevices() {
    const int port = cbxPort_->currentIndex();
    // Nothing is done while no port is selected.
    if (port < 0) return;
    // Signals are blocked, so filling the list does not call onPortDeviceChosen and overwrite the
    // stored path with the first entry.
    const QSignalBlocker block(cbxPortDevice_);
    cbxPortDevice_->clear();
    const std::vector<std::string> detected =
        deviceScan_ ? deviceScan_() : std::vector<std::string>{};
    for (const std::string& d : PortDeviceChoices(port, detected)) cbxPortDevice_->addItem(Q(d));
    cbxPortDevice_->setCurrentIndex(0);
}

void TSetting_F::onPortDeviceChosen() {
    const int port = cbxPort_->currentIndex();
    const std::string path = cbxPortDevice_->currentText().trimmed().toStdString();
    // An empty path, no port or an unchanged path writes nothing, so only real changes reach
    // SetComDevicePath.
    if (port < 0 || path.empty() || path == ComDevicePath(port)) return;
    SetComDevicePath(port, path);
}

void TSetting_F::onModeToggled() {
    const bool on = rbOnLine_->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbxPort_, cbxPortDevice_, bbAutoDetc_, cbAssignSta_,
                                         cbxStation_, cbxBaud_, cbxProtocol_})
        w->setEnabled(on);
    // Write to Drive also needs the search to be idle.
    bbWriteCom_->setEnabled(on && !detect_.running());
}

void TSetting_F::onDeviceChanged(int idx) {
    // Changing the check box here emits toggled, which moves the station row through
    // onAssignToggled.
    cbAssignSta_->setChecked(AssignStationForDevice(idx));
}

void TSetting_F::onAssignToggled(bool on) {
    // The station moves next to the port list when it is the one the search must probe.
    portGrid_->removeWidget(lbStation_);
    portGrid_->removeWidget(cbxStation_);
    settingGrid_->removeWidget(lbStation_);
    settingGrid_->removeWidget(cbxStation_);
    QGridLayout* grid = on ? portGrid_ : settingGrid_;
    const int row = on ? 3 : 0;
    grid->addWidget(lbStation_, row, 0);
    grid->addWidget(cbxStation_, row, 1);
}

void TSetting_F::onLanguageChosen(int idx) {
    // -1, meaning no item, is ignored.
    if (idx < 0) return;
    // The global language changes at once, before OK, so the captions and device list below
    // re-translate immediately.
    nLangSW = idx;
    TranslateCaptions(this);
    rebuildDeviceList();
}

void TSetting_F::setDriveTexts(const QString& ver, const QString& drv, const QString& motor) {
    stVer_->setText(ver);
    stDrv_->setText(drv);
    stMotor_->setText(motor);
}

void TSetting_F::setDetectRunning(bool running) {
    bbAutoDetc_->setText(Q(detect_.buttonText()));
    // OK and Cancel stay disabled until the search finishes. Write to Drive is disabled here but
    // re-enabled only by a writeEnabled update.
    bbOK_->setEnabled(!running);
    bbCancel_->setEnabled(!running);
    if (running) bbWriteCom_->setEnabled(false);
}

void TSetting_F::onAutoDetect() {
    // Drive texts are blanked only when a press may start a search, not when it stops one.
    if (!detect_.running()) setDriveTexts("---", "---", "---");
    const auto r =
        detect_.press(cbAssignSta_->isChecked(), cbxPort_->currentIndex(), msgTarget_->target());
    switch (r.action) {
        case SettingAutoDetect::Press::Started:
            pbAuto_->setValue(0);
            setDetectRunning(true);
            break;
        case SettingAutoDetect::Press::Refused:
            message(r.message);
            break;
        case SettingAutoDetect::Press::StopRequested:
        case SettingAutoDetect::Press::Ignored:
            break;
    }
}

void TSetting_F::onWindowMessage(const WindowMessage& m) {
    // Only WM_AUTO_DETECT is handled. Each optional field of the update is applied only when set,
    // and a port index past the list is ignored.
    if (m.id != WM_AUTO_DETECT) return;
    const SettingAutoDetect::Update u = detect_.handle(m.wParam, m.lParam);
    statusPanel1_->setText(Q(u.statusText));
    if (u.portIndex && *u.portIndex < kSettingPortCount) cbxPort_->setCurrentIndex(*u.portIndex);
    if (u.baudIndex) cbxBaud_->setCurrentIndex(*u.baudIndex);
    if (u.protocolIndex) cbxProtocol_->setCurrentIndex(*u.protocolIndex);
    if (u.stationText) cbxStation_->setCurrentText(Q(*u.stationText));
    if (u.selectDevice) cbDevByUser_->setCurrentIndex(u.devIdx);
    pbAuto_->setValue(u.progress);
    if (u.clearDriveTexts) {
        stDrv_->clear();
        stMotor_->clear();
    }
    if (u.finished) setDetectRunning(false);
    // Write to Drive is enabled only if On-Line is also checked.
    if (u.writeEnabled) bbWriteCom_->setEnabled(*u.writeEnabled && rbOnLine_->isChecked());
    if (!u.message.empty()) message(u.message);
}

void TSetting_F::onWriteToDrive() {
    const SettingResult r =
        WriteLinkToDrive(cbxStation_->currentText().toStdString(), cbxBaud_->currentIndex(),
                         cbxProtocol_->currentIndex());
    if (r.ok) {
        // On success, the station box shows ComStat, the station now in use, instead of the typed
        // text. The message is shown in both cases.
        cbxStation_->setCurrentText(QString::number(ComStat.load()));
    }
    message(r.message);
}

SettingChoice TSetting_F::choice() const {
    SettingChoice c;
    c.onLine = rbOnLine_->isChecked();
    c.portIndex = cbxPort_->currentIndex();
    c.stationText = cbxStation_->currentText().toStdString();
    c.baudIndex = cbxBaud_->currentIndex();
    c.protocolIndex = cbxProtocol_->currentIndex();
    c.devIdx = cbDevByUser_->currentIndex();
    c.assignStation = cbAssignSta_->isChecked();
    // A radio group with no selection (-1) counts as language 0.
    c.language = std::max(0, rdgpLang_->itemIndex());
    return c;
}

// The on-line panel callback is always set and falls back to StatusText without a main window. The
// other callbacks stay empty when there are no hooks.
SettingEffects TSetting_F::effects() {
    SettingEffects fx;
    fx.setOnLinePanel = [](const std::string& text) {
        if (auto* hooks = MainWindowHooks())
            hooks->setStatusPanel(3, Q(text));
        else
            StatusText(3, text);
    };
    MainWindowHooksIface* hooks = MainWindowHooks();
    if (!hooks) return fx;
    fx.deviceConfirmed = [hooks](int32_t identity) { hooks->deviceConfirmed(identity); };
    fx.releaseGainControlPanel = [hooks] { hooks->releaseGainControlPanel(); };
    fx.languageChanged = [hooks] { hooks->languageChanged(); };
    fx.setDeviceCaption = [hooks](const std::string& name) { hooks->setDeviceCaption(Q(name)); };
    return fx;
}

void TSetting_F::onOk() {
    const SettingChoice c = choice();
    const SettingResult r = ApplySettingOk(c, effects());
    if (!r.message.empty()) message(r.message);
    // On failure, the dialog stays open after showing any message.
    if (!r.ok) return;
    // Off-line clears the drive texts before closing.
    if (!c.onLine) setDriveTexts({}, {}, {});
    accept();
}

// Escape also calls reject, so the dialog cannot be dismissed that way during a search either.
void TSetting_F::reject() {
    // The search reports to this window; it ends with "Stop Auto Detect" first.
    if (detect_.running()) return;
    QDialog::reject();
}

void TSetting_F::done(int result) {
    // Runs for every close path, whether accept from OK or reject from Cancel or Escape, before
    // the dialog finishes.
    SettingWindowClosed(effects());
    QDialog::done(result);
}

void TSetting_F::onHelp() {
    // The help topic depends only on whether the Language page is the one showing.
    const int id = SettingHelpId(pages_->currentWidget() == tsLanguage_);
    if (auto* hooks = MainWindowHooks()) hooks->showHelp(id);
}

void TSetting_F::message(const std::string& text) {
    // All messages go through ShowSettingMessage, so an installed hook applies to them too.
    ShowSettingMessage(this, Q(text));
}

}  // namespace orva
