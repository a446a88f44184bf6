// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration database tool (maintenance): free statements and table editing on the
// configuration databases, copies of a configuration, the write-all exclusion of hidden
// parameters, attribute searches, statistics, two table views and their comparison, the
// spreadsheet export of every version, and the loader that fills AlarmInf.ini from documents.
// The work is done by params/ParaCfgTool.h and tools/AlarmDocs.h; this window only gathers the
// entries.
#include <QWidget>
#include <vector>

#include "params/ParaCfgTool.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QVBoxLayout;

namespace orva {

class TParaConfgTool_F : public QWidget {
    Q_OBJECT
  public:
    explicit TParaConfgTool_F(QWidget* parent = nullptr);
    ~TParaConfgTool_F() override;

    QSize sizeHint() const override { return QSize(889, 711); }

    // The operations behind the buttons, for the tests as much as for the window.
    void refreshMainTables();
    void refresh2ndTables();
    void openMainTable();
    void executeSql();
    void copyNoDev();
    void copyWithDev();
    void copyTo2nd();
    void startWriteAllExclusion();
    void findAttribute();
    void showStatistics();
    void compareTables();
    void exportToExcel(const QString& file = {});
    void buildLanguageRows();
    void loadAlarmLanguages();
    void loadAlarmSingle();
    void listConfiguration();
    void convertNumber();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    // The database and table choices above the pages, and each page of the tabs.
    void buildDatabaseRow(QVBoxLayout* root);
    QWidget* buildNumberPage();
    QWidget* buildDbEditPage();
    QWidget* buildCopyPage();
    QWidget* buildAttributePage();
    QWidget* buildViewTablePage();
    QWidget* buildAlarmTextPage();
    QWidget* buildListingPage();

    void message(const QString& text);
    void log(const std::string& line);
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The connection of the 2nd selection (the main one when it is open under that alias).
    CfgToolDb* second();
    CfgToolDb* dbFor(QComboBox* dbBox);
    void showResult(QTableWidget* grid, const SqlResult& r, bool withRowid);
    void fillTables(CfgToolDb& db, QComboBox* box);
    // Opens the table of a view's boxes in its grid.
    void openViewTable(QComboBox* dbBox, QComboBox* tbBox, QTableWidget* grid);
    // A copy from the main table; the log gets its lines, a failure also a message box.
    bool runCopy(CfgToolDb& target, const std::string& targetTable, const CfgCopySpec& spec);

    CfgToolDb main_, second_;
    QComboBox *cbDBM_ = nullptr, *cbTBM_ = nullptr, *cbDB2_ = nullptr, *cbTB2_ = nullptr;
    QLabel* staticText3_ = nullptr;
    QCheckBox* cbAssignDev_ = nullptr;
    QCheckBox* cbGridResult_ = nullptr;  // "Grid指定版本": a statement's rows go to the grid
    QLineEdit* edit13_ = nullptr;
    // DB Edit
    QTableWidget* dbGrid1_ = nullptr;
    QLabel* lbTotal_ = nullptr;
    QLineEdit *edSQL_ = nullptr, *edFixFieldWidth_ = nullptr;
    QComboBox* edSQL2_ = nullptr;
    QCheckBox *cbEditing_ = nullptr, *cbFixedWidth_ = nullptr;
    std::string shownTable_;  // the table in dbGrid1_ (empty: a statement's result)
    CfgToolDb* shownDb_ = nullptr;
    bool filling_ = false;
    // Copies
    QLineEdit *edit4_ = nullptr, *edit5_ = nullptr, *edit8_ = nullptr, *edit9_ = nullptr;
    QLineEdit *edit14_ = nullptr, *edit15_ = nullptr, *edit16_ = nullptr, *edit17_ = nullptr;
    QPlainTextEdit* memo2_ = nullptr;
    // Attribute search
    QListWidget* radioGroup1_ = nullptr;
    QLineEdit *edit6_ = nullptr, *edSG2Width_ = nullptr;
    QCheckBox* cbInverse_ = nullptr;
    QTableWidget* sg2_ = nullptr;
    QLabel *label15_ = nullptr, *label16_ = nullptr;
    // Table views and their comparison
    QComboBox *cbDB3_ = nullptr, *cbTB3_ = nullptr, *cbDB4_ = nullptr, *cbTB4_ = nullptr;
    QGroupBox* part2Group_ = nullptr;
    QCheckBox *cbShowPart2_ = nullptr, *cbEnableCompare_ = nullptr;
    QWidget* comparePanel_ = nullptr;
    QLineEdit *edit2_ = nullptr, *edit3_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QTableWidget* sgc_ = nullptr;
    // Alarm documents
    QListWidget* radioGroup2_ = nullptr;
    QLineEdit* edit12_ = nullptr;
    QGroupBox* groupBox2_ = nullptr;
    std::vector<std::pair<QLineEdit*, QLineEdit*>> langRows_;
    QLineEdit *edAlarmFile_ = nullptr, *edAlarmLag_ = nullptr;
    // Listing and number conversion
    QComboBox* comboBox1_ = nullptr;
    QCheckBox* cbOneVersion_ = nullptr;
    QPlainTextEdit *memo3_ = nullptr, *memo4_ = nullptr;
    QLineEdit* edit11_ = nullptr;
    QComboBox* numType_ = nullptr;
};

}  // namespace orva
