// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language file tool (maintenance): an INI file shown section by section with a scratch
// text gathered from chosen sections, the extraction of its texts into a workbook with one
// sheet per language, and the three steps that add a further language from a translated
// workbook (tools/LangTool.h). Captions and messages are fixed; it never talks to a drive.
#include <QWidget>
#include <memory>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace orva {

class IniFile;
struct LangLog;

class TORVA_Tools_F : public QWidget {
    Q_OBJECT
  public:
    explicit TORVA_Tools_F(QWidget* parent = nullptr);
    ~TORVA_Tools_F() override;

    QSize sizeHint() const override { return QSize(889, 593); }

    // The buttons' work, callable from tests.
    void showIni();
    void listSection();
    void addSectionToScratch();
    void saveScratch();
    void extract();
    void step1();
    void step2();
    void step3();

  private:
    // A file button with its edit box; the button chooses the file through a dialog.
    QLineEdit* addFileRow(QWidget* page, QGridLayout* grid, int row, const char* button,
                          const QString& caption, const char* edit, bool save,
                          const QString& filters);
    void showLog(const LangLog& log);

    std::unique_ptr<IniFile> ini_;  // the file shown, until the next "顯示INI檔"
    bool extracting_ = false;
    int extractCalls_ = 0;

    QTabWidget* pages_ = nullptr;  // the two tabs
    QTabWidget* views_ = nullptr;  // source text, section view, scratch, messages
    QLineEdit* edits_[8] = {};     // Edit1 .. Edit7 (index 0 unused)
    QListWidget* listBox1_ = nullptr;
    QListWidget* listBox3_ = nullptr;
    QPlainTextEdit* memo_[7] = {};  // Memo1 .. Memo6 (index 0 unused)
    QCheckBox* cbAlarm_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
};

}  // namespace orva
