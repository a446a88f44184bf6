// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/Alarm_f.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/State.h"
#include "base/Texts.h"
#include "link/LinkTexts.h"
#include "tools/Alarm.h"
#include "ui/MainWindowHooks.h"
#include "ui/QtText.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {

constexpr int kHelpIdAlarm = 770;
// One progress step per encoder item read, matching the counter that the read callback increments.
constexpr int kEncProgressMax = kEncGroups * kEncItems;

QString Msg(int id, std::string_view def) {
    return Q(MsgText(kAlarmMsgSection, id, def));
}

// A read-only grid without row headers; buildGrids fills the first column with row labels.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int cols) {
    auto* t = new QTableWidget(rows, cols, parent);
    t->setObjectName(name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->setWordWrap(true);
    return t;
}

}  // namespace

TAlarm_f::TAlarm_f(QWidget* parent) : DriveToolWindow(parent) {
    setObjectName("Alarm_f");
    setWindowTitle("Drive Alarm Information");
    // A load failure is only logged; the window still opens, and look-ups then read the file
    // object as it stands.
    ini_ = std::make_unique<IniFile>(AlarmInfPath());
    std::string error;
    if (!ini_->load(&error)) DebugLog("AlarmInf.ini: " + error);

    auto* top = new QHBoxLayout;
    cbType_ = new QComboBox(this);
    cbType_->setObjectName("cbType");
    cbType_->setMinimumContentsLength(22);
    edit1_ = new QLineEdit("1", this);
    edit1_->setObjectName("Edit1");
    edit1_->setMaxLength(2);
    edit1_->setFixedWidth(48);
    auto* bbShow = new QPushButton("Show", this);
    bbShow->setObjectName("bbShow");
    bbShow->setShortcut(QKeySequence::Refresh);
    auto* btReset = new QPushButton("Reset", this);
    btReset->setObjectName("btAlarmReset");
    btReset->hide();
    auto* help = new QPushButton("Help", this);
    help->setObjectName("BitBtn1");
    help->setShortcut(QKeySequence::HelpContents);
    top->addWidget(cbType_);
    top->addWidget(edit1_);
    top->addWidget(bbShow);
    top->addWidget(btReset);
    top->addStretch();
    top->addWidget(help);

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    // Page 0: the present alarm.
    auto* present = new QWidget;
    present->setObjectName("TabSheet1");
    stCode_ = new QLabel("---", present);
    stCode_->setObjectName("stCode");
    stName_ = new QLabel(present);
    stName_->setObjectName("stName");
    stCont_ = new QLabel(present);
    stCont_->setObjectName("stCont");
    // Whether the alarm shown is the drive's or one looked up in the list.
    stSource_ = new QLabel(present);
    stSource_->setObjectName("stSource");
    stCont_->setWordWrap(true);
    imgAlarm_ = new QLabel(present);
    imgAlarm_->setObjectName("imgAlarm");
    QFont big = stName_->font();
    big.setBold(true);
    stCode_->setFont(big);
    stName_->setFont(big);
    sgAlarm_ = MakeGrid(present, "sgAlarm", kAlarmCauseRows, 4);
    auto* head = new QHBoxLayout;
    head->addWidget(stCode_);
    head->addWidget(stName_, 1);
    auto* texts = new QVBoxLayout;
    texts->addLayout(head);
    texts->addWidget(stSource_);
    texts->addWidget(stCont_);
    texts->addStretch();
    auto* upper = new QHBoxLayout;
    upper->addLayout(texts, 1);
    upper->addWidget(imgAlarm_);
    auto* pl = new QVBoxLayout(present);
    pl->addLayout(upper);
    pl->addWidget(sgAlarm_, 1);
    pages_->addTab(present, "Present Alarm");
    // Page 1: the last five.
    auto* history = new QWidget;
    history->setObjectName("TabSheet2");
    sgHistory_ = MakeGrid(history, "sgALMhistory", 5, 4);
    auto* hl = new QVBoxLayout(history);
    hl->addWidget(sgHistory_);
    pages_->addTab(history, "Alarm History");
    // Page 2: the ORVA-A+ encoder error table.
    auto* enc = new QWidget;
    enc->setObjectName("TabSheet3");
    auto* bbEnc = new QPushButton("Show Encoder Eroor Information", enc);
    bbEnc->setObjectName("bbShowEncErr");
    progress_ = new QProgressBar(enc);
    progress_->setObjectName("ProgressBar1");
    progress_->setRange(0, kEncProgressMax);
    progress_->setValue(0);
    // Two heading rows (item names, then their texts) sit above one row per group, and one title
    // column sits before one column per item.
    sgEncErr_ = MakeGrid(enc, "sgEncErr", 2 + kEncGroups, 1 + kEncItems);
    sgEncErr_->horizontalHeader()->hide();
    auto* encTop = new QHBoxLayout;
    encTop->addWidget(bbEnc);
    encTop->addWidget(progress_, 1);
    auto* el = new QVBoxLayout(enc);
    el->addLayout(encTop);
    el->addWidget(sgEncErr_, 1);
    pages_->addTab(enc, "Encoder Error");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pages_, 1);

    // Each tick starts readEncoderTable. The read runs for seconds inside that call, so ticks that
    // arrive meanwhile meet the encRunning_ guard.
    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");
    timer1_->setInterval(200);
    connect(timer1_, &QTimer::timeout, this, &TAlarm_f::readEncoderTable);

    buildGrids();
    fillSeriesList();
    connect(bbShow, &QPushButton::clicked, this, &TAlarm_f::refreshPage);
    connect(btReset, &QPushButton::clicked, this, &TAlarm_f::resetAlarm);
    connect(bbEnc, &QPushButton::clicked, this, &TAlarm_f::toggleEncoderRead);
    connect(help, &QPushButton::clicked, this, [] {
        if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpIdAlarm);
    });
    // Typing a code or choosing a series shows that alarm from the list; paths that set the series
    // from the drive block these signals.
    connect(edit1_, &QLineEdit::textChanged, this, &TAlarm_f::lookUp);
    connect(cbType_, &QComboBox::currentIndexChanged, this, &TAlarm_f::lookUp);
    // Changing tab clears both grids; the present-alarm and history tabs are reread from the drive
    // at once, while the encoder tab waits for its button.
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        clearGrids();
        if (pages_->currentIndex() < 2) refreshPage();
    });
    move(10, 10);
}

// Clears the open flag here as well as in closeEvent, so the flag drops however the window goes.
TAlarm_f::~TAlarm_f() {
    WindowOpen.alarm = false;
}

void TAlarm_f::buildGrids() {
    sgAlarm_->setHorizontalHeaderLabels(
        {"", Msg(201, "Alarm Reason"), Msg(202, "Alarm Check"), Msg(203, "Alarm Handle")});
    QHeaderView* h = sgAlarm_->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Fixed);
    sgAlarm_->setColumnWidth(0, 24);
    for (int c = 1; c < 4; ++c) h->setSectionResizeMode(c, QHeaderView::Stretch);
    // Cause rows are labelled A, B, C and onward in column 0.
    for (int r = 0; r < kAlarmCauseRows; ++r) SetGridCell(sgAlarm_, r, 0, QString(QChar('A' + r)));

    sgHistory_->setHorizontalHeaderLabels(
        {"", Msg(204, "Alarm Code"), Msg(205, "Alarm Name"), Msg(206, "Alarm Content0")});
    sgHistory_->setColumnWidth(0, 24);
    sgHistory_->setColumnWidth(1, 80);
    sgHistory_->setColumnWidth(2, 200);
    sgHistory_->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < 5; ++r) SetGridCell(sgHistory_, r, 0, QString::number(r + 1));

    sgEncErr_->setColumnWidth(0, 100);
}

void TAlarm_f::fillSeriesList() {
    // The index is kept across the refill and signals are blocked, so relisting the series after a
    // language change neither loses the choice nor triggers a look-up.
    const int keep = cbType_->currentIndex();
    const QSignalBlocker block(cbType_);
    cbType_->clear();
    for (const std::string& t : DeviceListTexts()) cbType_->addItem(Q(t));
    cbType_->setCurrentIndex(keep);
}

// After a language change the captions come first, then the headers and series names, and then the
// current page is read again.
void TAlarm_f::refreshActivationTexts() {
    TranslateCaptions(this);
    buildGrids();
    fillSeriesList();
    refreshPage();
}

void TAlarm_f::closeEvent(QCloseEvent* e) {
    // Ignoring the close and clearing the run request makes the read's callback return false after
    // the current item; readEncoderTable then sees closePending_ and calls close() again, which
    // now goes through.
    if (encRunning_) {
        // The read holds the port: it stops at the next item and the window closes then.
        encRunRequest_ = false;
        closePending_ = true;
        e->ignore();
        return;
    }
    timer1_->stop();
    WindowOpen.alarm = false;
    e->accept();
}

void TAlarm_f::clearAlarm() {
    for (int r = 0; r < kAlarmCauseRows; ++r)
        for (int c = 1; c < 4; ++c) SetGridCell(sgAlarm_, r, c, {});
    stName_->clear();
    stCont_->clear();
    stSource_->clear();
    imgAlarm_->clear();
}

void TAlarm_f::clearGrids() {
    clearAlarm();
    stCode_->setText("---");
    for (int r = 0; r < 5; ++r)
        for (int c = 1; c < 4; ++c) SetGridCell(sgHistory_, r, c, {});
}

// Loads the picture only when a path exists and the image decodes; fills the name, content and
// cause rows from the alarm file in the language nLangSW selects.
void TAlarm_f::showAlarm(const QString& code, int series, bool fromDrive) {
    clearAlarm();
    const std::string c = code.toStdString();
    const std::string section = AlarmSectionName(series, c);
    const std::filesystem::path picture = AlarmPicturePath(series, c);
    if (!picture.empty()) {
        QImageReader reader(QString::fromStdString(picture.string()));
        const QImage img = reader.read();
        if (!img.isNull()) imgAlarm_->setPixmap(QPixmap::fromImage(img));
    }
    const AlarmText t = AlarmTextOf(*ini_, section, nLangSW);
    // A look-up keeps "---" as the code; showPresentAlarm puts the drive's code here after this
    // call.
    stCode_->setText("---");
    stName_->setText(Q(t.name));
    // The drive's code 0 is no alarm; a look-up says it is one, not the drive's.
    if (fromDrive && code == "0" && t.name.empty()) stName_->setText(Msg(411, "No Alarm"));
    stSource_->setText(fromDrive
                           ? Msg(412, "Present alarm of the drive")
                           : Msg(410, "Looked up in the alarm list (not read from the drive)"));
    stCont_->setText(Q(t.content));
    for (int r = 0; r < kAlarmCauseRows; ++r)
        for (int col = 0; col < 3; ++col)
            SetGridCell(sgAlarm_, r, col + 1,
                        Q(t.causes[static_cast<size_t>(r)][static_cast<size_t>(col)]));
    sgAlarm_->resizeRowsToContents();
}

void TAlarm_f::refreshPage() {
    if (pages_->currentIndex() == 1)
        showHistory();
    else
        showPresentAlarm();
}

// The combo box follows the series the drive reports, with signals blocked so the look-up does not
// replace the drive's alarm; an unknown series selects nothing (-1).
void TAlarm_f::showPresentAlarm() {
    PresentAlarm p;
    if (!ReadPresentAlarm(p)) {
        clearGrids();
        message(Q(ErrMsg.get()));
        return;
    }
    {
        const QSignalBlocker block(cbType_);
        cbType_->setCurrentIndex(p.series.value_or(-1));
    }
    const QString code = QString::number(p.code);
    showAlarm(code, p.series.value_or(-1), true);
    stCode_->setText(code);
}

void TAlarm_f::showHistory() {
    AlarmHistory h;
    if (!ReadAlarmHistory(h)) {
        clearGrids();
        message(Q(ErrMsg.get()));
        return;
    }
    {
        const QSignalBlocker block(cbType_);
        cbType_->setCurrentIndex(h.series.entry.value_or(-1));
    }
    for (int n = 0; n < 5; ++n) {
        const auto& code = h.codes[static_cast<size_t>(n)];
        // An empty history slot blanks its row, so no text from an earlier read stays behind.
        if (!code) {
            for (int c = 1; c < 4; ++c) SetGridCell(sgHistory_, n, c, {});
            continue;
        }
        const std::string c = std::to_string(*code);
        // The section name is the history's series prefix joined to the code, not the
        // AlarmSectionName that showAlarm uses.
        const AlarmText t = AlarmTextOf(*ini_, h.series.prefix + c, nLangSW);
        SetGridCell(sgHistory_, n, 1, Q(c));
        SetGridCell(sgHistory_, n, 2, Q(t.name));
        SetGridCell(sgHistory_, n, 3, Q(t.content));
    }
    sgHistory_->resizeRowsToContents();
}

void TAlarm_f::lookUp() {
    const QString code = edit1_->text();
    const int series = cbType_->currentIndex();
    // Nothing happens until a series is chosen and a code is typed; the code text is passed on as
    // typed.
    if (series < 0 || code.isEmpty()) return;
    showAlarm(code, series);
}

void TAlarm_f::resetAlarm() {
    // Three outcomes: a failure clears the page and shows ErrMsg, a pulse rereads the present
    // alarm, and anything else shows the returned text.
    const AlarmResetResult r = ResetAlarmOrvaB();
    if (r.outcome == AlarmResetOutcome::Failed) {
        clearGrids();
        message(Q(ErrMsg.get()));
        return;
    }
    if (r.outcome == AlarmResetOutcome::Pulsed) {
        showPresentAlarm();
        return;
    }
    message(Q(r.text));
}

void TAlarm_f::toggleEncoderRead() {
    // The headings are redrawn and old values cleared on every press.
    for (int i = 0; i < kEncItems; ++i) {
        SetGridCell(sgEncErr_, 0, i + 1, Q(std::string(EncoderItemName(i))));
        SetGridCell(sgEncErr_, 1, i + 1, Msg(EncoderItemTextId(i), ""));
        if (auto* item = sgEncErr_->item(0, i + 1)) item->setTextAlignment(Qt::AlignCenter);
    }
    for (int g = 0; g < kEncGroups; ++g) {
        SetGridCell(sgEncErr_, g + 2, 0, Q(EncoderGroupTitle(g + 1)));
        for (int i = 0; i < kEncItems; ++i) SetGridCell(sgEncErr_, g + 2, i + 1, {});
    }
    sgEncErr_->resizeRowToContents(0);
    sgEncErr_->resizeRowToContents(1);
    // A press while idle starts the timer with a run request; a press while the timer runs clears
    // the request, so the read stops after its current item.
    if (!timer1_->isActive()) {
        encRunRequest_ = true;
        timer1_->start();
    } else {
        encRunRequest_ = false;
    }
}

void TAlarm_f::readEncoderTable() {
    // processEvents inside the read lets timer ticks and clicks re-enter here; this guard keeps to
    // one read at a time.
    if (encRunning_) {
        DebugLog("RUNNING");
        return;
    }
    encRunning_ = true;
    holdActivation_ = true;
    progress_->setValue(0);
    // The window may be deleted during processEvents; the QPointer lets the callback end the read
    // and lets this method return without touching members.
    QPointer<TAlarm_f> self(this);
    int done = 0;
    const EncoderReadResult r = ReadEncoderErrors([&](int g, int i, int16_t v) {
        if (!self) return false;
        progress_->setValue(++done);
        SetGridCell(sgEncErr_, g + 2, i + 1, QString::number(v));
        // The read holds the port for seconds: keep the window alive and hear a stop request.
        QCoreApplication::processEvents();
        // Returning false stops the read after this item, on a deleted window or a cleared
        // request.
        return self && encRunRequest_;
    });
    if (!self) return;
    encRunning_ = false;
    holdActivation_ = false;
    // The timer is stopped after each read, so one press gives one pass over the table.
    timer1_->stop();
    encRunRequest_ = false;
    // Scrolls back to the headings.
    sgEncErr_->scrollToItem(sgEncErr_->item(0, 1));
    if (closePending_) {
        close();
        return;
    }
    // A stopped read reports nothing; not-A-plus and failed reads show the error text.
    switch (r) {
        case EncoderReadResult::Done:
            message(Msg(288, "Read OK!"));
            break;
        case EncoderReadResult::Stopped:
            break;
        case EncoderReadResult::NotAPlus:
        case EncoderReadResult::Failed:
            message(Q(ErrMsg.get()));
            break;
    }
}

}  // namespace orva
