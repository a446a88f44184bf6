// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/ORVA_Tools_F.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/IniFile.h"
#include "base/State.h"
#include "office/Zip.h"
#include "tools/LangTool.h"
#include "ui/DialogHooks.h"
#include "ui/QtText.h"

namespace orva {

namespace {

constexpr const char* kIniFilter = "INI files (*.ini);;All files (*)";
constexpr const char* kXlsxFilter = "Excel workbooks (*.xlsx *.xls);;All files (*)";
// The extraction lets the window repaint its progress line every so many lines.
constexpr size_t kRepaintEvery = 256;

// Whitespace is trimmed, so an edit holding only blanks yields an empty path, which the steps
// refuse.
std::filesystem::path PathOf(const QLineEdit* e) {
    return std::filesystem::path(e->text().trimmed().toStdString());
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QPlainTextEdit* Memo(QWidget* parent, const QString& name, bool readOnly) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(readOnly);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// Each string becomes one line of the memo; an empty vector clears it.
void SetLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    QStringList l;
    for (const std::string& s : lines) l << Q(s);
    memo->setPlainText(l.join('\n'));
}

}  // namespace

// ini_ holds the last INI parsed by showIni; listSection and addSectionToScratch read it.
TORVA_Tools_F::TORVA_Tools_F(QWidget* parent) : QWidget(parent), ini_(std::make_unique<IniFile>()) {
    setObjectName("ORVA_Tools_F");
    setWindowTitle("ORVA_Tools_F");
    resize(sizeHint());

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    auto* top = new QVBoxLayout(this);
    top->addWidget(pages_);

    // Tab 1: the INI viewer, the scratch text and the extraction.
    auto* edit = new QWidget(pages_);
    edit->setObjectName("TabSheet1");
    pages_->addTab(edit, "多國語言版編輯工具");
    auto* files = new QGridLayout;
    addFileRow(edit, files, 0, "bbSource", "來源", "Edit1", false, kIniFilter);
    addFileRow(edit, files, 1, "bbTarget", "目的", "Edit2", true, kXlsxFilter);
    auto* show = Button(edit, "bbShowIni", "顯示INI檔");
    cbAlarm_ = new QCheckBox("Alarm.ini", edit);
    cbAlarm_->setObjectName("cbAlarm");
    auto* toExcel = Button(edit, "bbToExcel", "將INI檔依各語言抽出至EXCEL ");
    label2_ = new QLabel(edit);
    label2_->setObjectName("Label2");
    label3_ = new QLabel(edit);
    label3_->setObjectName("Label3");
    auto* actions = new QHBoxLayout;
    actions->addWidget(show);
    actions->addStretch();
    actions->addWidget(cbAlarm_);
    actions->addWidget(toExcel);
    actions->addWidget(label2_);

    listBox1_ = new QListWidget(edit);
    listBox1_->setObjectName("ListBox1");
    auto* list = Button(edit, "bbListSection", "===列出此Section所有值==>");
    auto* add = Button(edit, "bbAddSection", "===加入此Section所有值至幕地區==>");
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(list);
    middle->addWidget(add);
    middle->addStretch();

    views_ = new QTabWidget(edit);
    views_->setObjectName("PageControl2");
    memo_[1] = Memo(views_, "Memo1", false);
    views_->addTab(memo_[1], "原始檔內容");
    listBox3_ = new QListWidget(views_);
    listBox3_->setObjectName("ListBox3");
    views_->addTab(listBox3_, "暫時檢視區");
    auto* scratch = new QWidget(views_);
    memo_[2] = Memo(scratch, "Memo2", false);
    auto* clear = Button(scratch, "bbClear", "Clear");
    auto* save = Button(scratch, "bbSave", "Save");
    save->setShortcut(QKeySequence::Save);
    auto* scratchButtons = new QHBoxLayout;
    scratchButtons->addStretch();
    scratchButtons->addWidget(clear);
    scratchButtons->addWidget(save);
    auto* scratchLayout = new QVBoxLayout(scratch);
    scratchLayout->addWidget(memo_[2]);
    scratchLayout->addLayout(scratchButtons);
    views_->addTab(scratch, "目的檔暫存區");
    memo_[3] = Memo(views_, "Memo3", true);
    views_->addTab(memo_[3], "訊息");

    auto* body = new QHBoxLayout;
    body->addWidget(listBox1_, 1);
    body->addLayout(middle);
    body->addWidget(views_, 3);
    auto* editLayout = new QVBoxLayout(edit);
    editLayout->addLayout(files);
    editLayout->addLayout(actions);
    editLayout->addWidget(label3_);
    editLayout->addLayout(body, 1);

    // Tab 2: the three steps that add a language.
    auto* load = new QWidget(pages_);
    load->setObjectName("TabSheet2");
    pages_->addTab(load, "多國語載入到INI");
    auto* stepFiles = new QGridLayout;
    addFileRow(load, stepFiles, 0, "bbXlsSource", "xls來源", "Edit3", false, kXlsxFilter);
    addFileRow(load, stepFiles, 1, "bbIniSource", "來源INI", "Edit4", false, kIniFilter);
    addFileRow(load, stepFiles, 2, "bbTemIni", "TEM INI", "Edit5", true, kIniFilter);
    addFileRow(load, stepFiles, 3, "bbDestIni", "目的INI", "Edit6", true, kIniFilter);
    auto* lagLabel = new QLabel("Total Lag. No", load);
    lagLabel->setObjectName("Label7");
    // Edit7 is made here and not by addFileRow, so it has no browse button; it starts at the
    // skeleton's default language count.
    edits_[7] = new QLineEdit(QString::number(kLangSkeletonDefault), load);
    edits_[7]->setObjectName("Edit7");
    edits_[7]->setMaximumWidth(60);
    stepFiles->addWidget(lagLabel, 4, 0);
    stepFiles->addWidget(edits_[7], 4, 1, Qt::AlignLeft);
    auto* b1 = Button(load, "bbStep1", "1. 第三語xls TO TMP.int");
    auto* b2 = Button(load, "bbStep2", "2. 建立空的INI");
    auto* b3 = Button(load, "bbStep3", "3. 將各語言檔轉到目的檔");
    auto* steps = new QHBoxLayout;
    for (QPushButton* b : {b1, b2, b3}) steps->addWidget(b);
    steps->addStretch();
    auto* logs = new QHBoxLayout;
    // memo_[4], [5] and [6] show a LangLog's progress, problems and names, in that order (see
    // showLog).
    for (int i = 4; i <= 6; ++i) {
        memo_[i] = Memo(load, "Memo" + QString::number(i), true);
        logs->addWidget(memo_[i]);
    }
    auto* loadLayout = new QVBoxLayout(load);
    loadLayout->addLayout(stepFiles);
    loadLayout->addLayout(steps);
    loadLayout->addLayout(logs, 1);

    connect(show, &QPushButton::clicked, this, &TORVA_Tools_F::showIni);
    connect(list, &QPushButton::clicked, this, &TORVA_Tools_F::listSection);
    connect(add, &QPushButton::clicked, this, &TORVA_Tools_F::addSectionToScratch);
    // Clear empties the scratch memo directly, with no question.
    connect(clear, &QPushButton::clicked, memo_[2], &QPlainTextEdit::clear);
    connect(save, &QPushButton::clicked, this, &TORVA_Tools_F::saveScratch);
    connect(toExcel, &QPushButton::clicked, this, &TORVA_Tools_F::extract);
    connect(b1, &QPushButton::clicked, this, &TORVA_Tools_F::step1);
    connect(b2, &QPushButton::clicked, this, &TORVA_Tools_F::step2);
    connect(b3, &QPushButton::clicked, this, &TORVA_Tools_F::step3);
}

TORVA_Tools_F::~TORVA_Tools_F() {
    WindowOpen.captionTool = false;
}

// Adds a browse button and a path edit on one grid row; the button fills the edit with the chosen
// file, and an empty choice leaves the edit as it was.
QLineEdit* TORVA_Tools_F::addFileRow(QWidget* page, QGridLayout* grid, int row, const char* button,
                                     const QString& caption, const char* edit, bool save,
                                     const QString& filters) {
    auto* b = Button(page, button, caption);
    auto* e = new QLineEdit(page);
    e->setObjectName(edit);
    // The edit is filed by the number after "Edit": "Edit3".mid(4) is "3", so edits_[3]; the other
    // handlers read paths by these numbers.
    edits_[QString(edit).mid(4).toInt()] = e;
    grid->addWidget(b, row, 0);
    grid->addWidget(e, row, 1);
    connect(b, &QPushButton::clicked, this, [this, e, caption, save, filters] {
        const QString file = ParaChooseFile(this, caption, filters, save);
        if (!file.isEmpty()) e->setText(file);
    });
    return e;
}

void TORVA_Tools_F::showLog(const LangLog& log) {
    SetLines(memo_[4], log.progress);
    SetLines(memo_[5], log.problems);
    SetLines(memo_[6], log.names);
}

void TORVA_Tools_F::showIni() {
    std::string bytes, error;
    // The file is read up to kLangMaxIniBytes; any read failure shows one fixed message.
    if (!office::ReadWholeFile(PathOf(edits_[1]), kLangMaxIniBytes, bytes, error)) {
        ParaShow(this, "Can't access File");
        return;
    }
    // The bytes are turned into UTF-8 before parsing, so the section list and the raw view show
    // the same text.
    const std::string text = IniBytesToUtf8(bytes);
    ini_->parse(text);
    listBox1_->clear();
    for (const std::string& s : ini_->sections()) listBox1_->addItem(Q(s));
    // CRLF line ends are made plain newlines for display.
    memo_[1]->setPlainText(Q(text).replace("\r\n", "\n"));
    views_->setCurrentIndex(0);
}

void TORVA_Tools_F::listSection() {
    const QListWidgetItem* item = listBox1_->currentItem();
    // Nothing happens without a selected, non-empty section.
    if (!item || item->text().isEmpty()) return;
    listBox3_->clear();
    for (const std::string& l : SectionLines(*ini_, item->text().toStdString()))
        listBox3_->addItem(Q(l));
    views_->setCurrentIndex(1);
}

void TORVA_Tools_F::addSectionToScratch() {
    const QListWidgetItem* item = listBox1_->currentItem();
    if (!item || item->text().isEmpty()) return;
    // The block is built from the lines now shown in listBox3_ by the last listSection, headed by
    // the currently selected section name.
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(listBox3_->count()));
    for (int i = 0; i < listBox3_->count(); ++i)
        lines.push_back(listBox3_->item(i)->text().toStdString());
    QString text = memo_[2]->toPlainText();
    // A newline is added if needed so the new block starts on its own line.
    if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
    memo_[2]->setPlainText(text + Q(ScratchBlock(item->text().toStdString(), lines)));
    views_->setCurrentIndex(2);
}

void TORVA_Tools_F::saveScratch() {
    const QString file = ParaChooseFile(this, "Save", kIniFilter, true);
    if (file.isEmpty()) return;
    // An existing file is written over only after the user agrees.
    if (!ParaMayOverwrite(this, file, "Save", "File Exist!\n Cover it?")) return;
    std::string error;
    // The scratch text goes out with CRLF line ends through WriteFileAtomically; a failure shows
    // its error.
    if (!WriteFileAtomically(file.toStdString(), WithCrLf(memo_[2]->toPlainText().toStdString()),
                             &error))
        ParaShow(this, Q(error));
}

void TORVA_Tools_F::extract() {
    // If extract is entered again while a run is under way (the run pumps events), it only counts
    // the call in label2_ and returns.
    if (extracting_) {
        label2_->setText("Timer is Running" + QString::number(++extractCalls_));
        return;
    }
    // The target workbook must be chosen before anything is read.
    const std::filesystem::path target = PathOf(edits_[2]);
    if (target.empty()) {
        ParaShow(this, "Choose the workbook to write (目的) first.");
        return;
    }
    extracting_ = true;
    std::string current;
    // Extraction works on the text shown in Memo1, not on the file, so showIni must have run
    // first.
    const LangExtraction x =
        ExtractLanguages(memo_[1]->toPlainText().toStdString(), cbAlarm_->isChecked(),
                         [this, &current](size_t n, std::string_view line) {
                             current = line;
                             // Every line is remembered, but the progress label is repainted only
                             // every 256th line; user input stays excluded while events are
                             // pumped.
                             if (n % kRepaintEvery != 0) return;
                             label3_->setText("Line" + QString::number(n) + ":" + Q(current));
                             QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                         });
    // Lines reported as unreadable are listed in Memo3, even when the save then fails.
    SetLines(memo_[3], x.unreadable);
    std::string error;
    const bool ok = SaveLangExtraction(target, x, error);
    // The flag is cleared before any message box, so a new extraction can start afterwards.
    extracting_ = false;
    if (!ok) {
        ParaShow(this, Q(LangExtractionErrorText(4, current, error, x.nextRow,
                                                 "Save all text, not save to File!")));
        return;
    }
    // The label shows one less than the first nextRow entry, e.g. 120 gives "Line119", or 0 when
    // nextRow is empty.
    label3_->setText("Line" + QString::number(x.nextRow.empty() ? 0 : x.nextRow[0] - 1) + ":" +
                     Q(current));
    ParaShow(this, "Convert OK!");
}

void TORVA_Tools_F::step1() {
    const std::filesystem::path book = PathOf(edits_[3]);
    const std::filesystem::path temp = PathOf(edits_[5]);
    if (book.empty() || temp.empty()) {
        ParaShow(this, "請輸入來源檔及目的檔!");
        return;
    }
    LangLog log;
    office::XlsxBook workbook;
    IniFile tempIni(temp);
    std::string error;
    // The chain stops at the first failure, so error holds that step's text; a negative sheet
    // result counts as failure.
    const bool ok = office::ReadXlsxFile(book, workbook, error) &&
                    SheetToTempIni(workbook, tempIni, log, error) >= 0 && tempIni.save(&error);
    // The failure is added to the progress log as well as shown in the box.
    if (!ok) log.progress.push_back("Catch Failed: " + error);
    showLog(log);
    ParaShow(this, ok ? QString("Step 1 OK") : Q(error));
}

void TORVA_Tools_F::step2() {
    const std::filesystem::path source = PathOf(edits_[4]);
    const std::filesystem::path target = PathOf(edits_[6]);
    if (source.empty() || target.empty()) {
        ParaShow(this, "請輸入來源檔及目的檔!");
        return;
    }
    bool number = false;
    // The count must be a whole number from 1 to kLangCount; "0" or "abc" is refused before any
    // file is touched.
    const int languages = edits_[7]->text().trimmed().toInt(&number);
    if (!number || languages < 1 || languages > kLangCount) {
        ParaShow(this, "Total Lag. No: 1 .. " + QString::number(kLangCount));
        return;
    }
    // The skeleton has empty texts: written over the source it would empty every text.
    if (const std::string why = LangTargetRefusal(source, target); !why.empty()) {
        ParaShow(this, Q(why));
        return;
    }
    // The target path is checked for overwrite only after the refusal test, so no question is
    // asked for a refused pair.
    if (!ParaMayOverwrite(this, QString::fromStdString(target.string()), "Save",
                          "File Exist!\n Cover it?"))
        return;
    std::string bytes, error;
    if (!office::ReadWholeFile(source, kLangMaxIniBytes, bytes, error)) {
        ParaShow(this, "Open File Source Failed!\n" + Q(error));
        return;
    }
    LangLog log;
    // The skeleton is built from the UTF-8 source and written whole; on failure the problems log
    // gets the error.
    const LangSkeleton sk = BuildLangSkeleton(IniBytesToUtf8(bytes), languages, log);
    const bool ok = WriteFileAtomically(target, sk.text, &error);
    if (!ok) log.problems.push_back("Error!" + error);
    showLog(log);
    ParaShow(this, ok ? QString("OK") : "Open File Destenation Failed!\n" + Q(error));
}

void TORVA_Tools_F::step3() {
    const std::filesystem::path source = PathOf(edits_[4]);
    const std::filesystem::path target = PathOf(edits_[6]);
    const std::filesystem::path temp = PathOf(edits_[5]);
    if (source.empty() || target.empty()) {
        ParaShow(this, "請輸入來源檔及目的檔!");
        return;
    }
    std::error_code ec;
    // A missing source stops the step before any file is read.
    if (!std::filesystem::exists(source, ec)) {
        ParaShow(this, "Open File Source Failed!");
        return;
    }
    if (const std::string why = LangTargetRefusal(source, target); !why.empty()) {
        ParaShow(this, Q(why));
        return;
    }
    // Every line of the target stays (comments, blank lines); its keys get the source's texts
    // as written (blanks at the end kept), then the translations of step 1.
    IniFile tempIni(temp);
    std::string sourceBytes, targetBytes, error;
    bool ok = office::ReadWholeFile(source, kLangMaxIniBytes, sourceBytes, error) &&
              office::ReadWholeFile(target, kLangMaxIniBytes, targetBytes, error) &&
              (temp.empty() || tempIni.load(&error));
    LangLog log;
    if (ok) {
        LangTexts texts;
        ReadLangTexts(IniBytesToUtf8(sourceBytes), texts, log);
        if (!temp.empty()) ReadLangTexts(tempIni, texts, log);
        int copied = 0;
        // The target is read and rewritten in one pass; nothing is written when any read failed.
        ok = WriteFileAtomically(target, FillLangTarget(IniBytesToUtf8(targetBytes), texts, copied),
                                 &error);
    }
    // The log is shown whether or not the step succeeded.
    showLog(log);
    ParaShow(this, ok ? QString("OK") : Q(error));
}

}  // namespace orva
