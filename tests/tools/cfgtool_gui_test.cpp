// The configuration database tool's window on the offscreen platform: shown by its
// maintenance switch, one instance with its caption and client size, a failing statement
// reported with nothing changed, and the two table views with the checks before a comparison.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QtTest>

#include "app/ui/Main_F.h"
#include "base/State.h"
#include "params/ParaCfgTool.h"
#include "params/ParaDb.h"
#include "support/TempHome.h"
#include "tools/ui/ParaConfgTool_F.h"

using namespace orva;

// QTEST_MAIN runs each private slot as one test case.
class CfgToolGuiTest : public QObject {
    Q_OBJECT
  private slots:
    void switchShowsOneWindowAndStatementsRollBack();
    void tableViewsAndComparisonChecks();
    void gridResultBoxAndCheckedGridEdits();
};

// The schema is opened in its own scope before the main window is built, so its object is gone
// before the tool uses the same database.
void CfgToolGuiTest::switchShowsOneWindowAndStatementsRollBack() {
    test::TempHome home;
    QVERIFY(home.open());
    QStringList boxes;
    // The hook collects message box texts instead of showing them, so the test can check each one.
    SetMainMessageHook([&boxes](QWidget*, const QString& t) { boxes << t; });
    {
        ConfigDatabase schema;
        QVERIFY(schema.open(Paths().database()));
    }
    TMain_F main;
    // The factory lets the main window create the tool when its maintenance switch is applied.
    main.setToolFactory(ToolWindow::ConfTool,
                        [](TMain_F*) -> QWidget* { return new TParaConfgTool_F; });
    main.resize(1400, 1000);  // room for the window
    main.show();
    Maint.paraConfigTool = true;
    // The second apply must show the window already in place, leaving one sub-window.
    main.applyMaintenanceSwitches(false);
    main.applyMaintenanceSwitches(false);  // the window in place is shown again
    auto* mdi = main.findChild<QMdiArea*>();
    QVERIFY(mdi);
    QCOMPARE(mdi->subWindowList().size(), 1);
    auto* tool = qobject_cast<TParaConfgTool_F*>(mdi->subWindowList()[0]->widget());
    QVERIFY(tool);
    QVERIFY(WindowOpen.confTool);
    QCOMPARE(tool->windowTitle(), QString("ParaConfgTool_F  (070907 update)"));
    QCOMPARE(tool->size(), QSize(889, 711));

    // The first INSERT would succeed and the second fails on a missing table. One box reports the
    // error, and the row count of 0 below shows the first insert was undone too.
    tool->findChild<QComboBox*>("cbDBM")->setEditText("ORVA_ALL");
    auto* sql = tool->findChild<QLineEdit*>("edSQL");
    sql->setText("INSERT INTO Para_Cfg (VERSION) VALUES (5); INSERT INTO Missing VALUES (1)");
    tool->executeSql();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains("no such table: Missing"), qPrintable(boxes[0]));
    CfgToolDb db;
    std::string error;
    SqlResult r;
    QVERIFY(db.openAlias("ORVA_ALL", error));
    QVERIFY(db.execute("SELECT COUNT(*) FROM Para_Cfg", r, error));
    QCOMPARE(r.rows[0][0], std::string("0"));

    mdi->subWindowList()[0]->close();
    // Posted deferred deletions run here, so the closed window is gone before the open flag is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!WindowOpen.confTool);
    // The switch and hook are reset so later cases start from the same globals.
    Maint.paraConfigTool = false;
    SetMainMessageHook(nullptr);
}

namespace {

// Drops a table box down (which fills it) and chooses `table` in it.
bool ChooseTable(QComboBox* box, const QString& table) {
    // findText looks only after the popup has been shown and hidden.
    box->showPopup();
    box->hidePopup();
    const int i = box->findText(table);
    if (i < 0) return false;
    box->setCurrentIndex(i);
    // setCurrentIndex does not emit textActivated, which Qt sends only on a user choice, so it is
    // emitted by hand to load the table.
    emit box->textActivated(table);
    return true;
}

// Cell finds the column by header text and returns a marker string when it is missing, so the
// comparison shows which column was not found.
QString Cell(const QTableWidget* grid, int row, const QString& column) {
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->horizontalHeaderItem(c)->text() == column) return grid->item(row, c)->text();
    return "<no column " + column + ">";
}

}  // namespace

void CfgToolGuiTest::tableViewsAndComparisonChecks() {
    test::TempHome home;
    QVERIFY(home.open());
    QStringList boxes;
    SetMainMessageHook([&boxes](QWidget*, const QString& t) { boxes << t; });
    {
        ConfigDatabase schema;
        QVERIFY(schema.open(Paths().database()));
    }
    {
        // Para_Cfg gets two rows (PARA_NO 1 and 2, MAX_V 100 and 200) plus a separate table Other
        // holding 7. Both database boxes then name the same alias.
        CfgToolDb db;
        std::string error;
        SqlResult r;
        QVERIFY(db.openAlias("ORVA_ALL", error));
        QVERIFY2(db.execute("INSERT INTO Para_Cfg (DEV1, VERSION, PARA_GP, PARA_NO, MAX_V) VALUES "
                            "(1, 1009, 0, 1, 100), (1, 1009, 0, 2, 200);"
                            "CREATE TABLE Other (x INTEGER); INSERT INTO Other VALUES (7)",
                            r, error),
                 error.c_str());
    }
    TParaConfgTool_F tool;
    tool.show();
    tool.findChild<QComboBox*>("cbDBM")->setEditText("ORVA_ALL");
    tool.findChild<QComboBox*>("cbDB2")->setEditText("ORVA_ALL");
    auto* tb3 = tool.findChild<QComboBox*>("cbTB3");
    auto* tb4 = tool.findChild<QComboBox*>("cbTB4");
    auto* part1 = tool.findChild<QTableWidget*>("DBGrid2");
    auto* part2 = tool.findChild<QTableWidget*>("DBGrid3");
    auto* showPart2 = tool.findChild<QCheckBox*>("cbShowPart2");
    auto* enableCompare = tool.findChild<QCheckBox*>("cbEnableCompare");
    auto* panel = tool.findChild<QWidget*>("ComparePanel");
    auto* memo1 = tool.findChild<QPlainTextEdit*>("Memo1");
    auto* sgc = tool.findChild<QTableWidget*>("sgc");
    QVERIFY(tb3 && tb4 && part1 && part2 && showPart2 && enableCompare && panel && memo1 && sgc);
    QCOMPARE(tb3->currentText(), QString("Para_Cfg"));
    // At the start Part II is hidden, its table box and the compare check are disabled, and the
    // compare panel is hidden.
    QVERIFY(part2->isHidden() && !tb4->isEnabled() && !enableCompare->isEnabled());
    QVERIFY(panel->isHidden());

    // Part I, from the main database: the chosen table's rows.
    QVERIFY(ChooseTable(tb3, "Para_Cfg"));
    QCOMPARE(part1->rowCount(), 2);
    QCOMPARE(Cell(part1, 0, "PARA_NO"), QString("1"));
    QCOMPARE(Cell(part1, 1, "MAX_V"), QString("200"));

    // With Part II closed the comparison does not start.
    tool.compareTables();
    // Comparing with Part II closed shows only a box and writes nothing to Memo1.
    QCOMPARE(boxes, QStringList{"Please open part II "});
    QVERIFY(memo1->toPlainText().isEmpty());

    // Checking the Part II box shows the grid and enables its table box and the compare check.
    // Enabling the comparison then shows the panel.
    showPart2->setChecked(true);
    QVERIFY(!part2->isHidden() && tb4->isEnabled() && enableCompare->isEnabled());
    enableCompare->setChecked(true);
    QVERIFY(!panel->isHidden());

    // Part II from the 2nd database (the same file here) holding another table.
    QVERIFY(ChooseTable(tb4, "Other"));
    // Part II now shows Other's single row. The comparison of two different tables must stop with
    // a box, an empty memo and no result rows.
    QCOMPARE(part2->rowCount(), 1);
    QCOMPARE(Cell(part2, 0, "x"), QString("7"));
    boxes.clear();
    tool.compareTables();
    QCOMPARE(boxes, QStringList{"The two compared tabled are not the same! "});
    QVERIFY(memo1->toPlainText().isEmpty());
    QCOMPARE(sgc->rowCount(), 0);

    // The same table on both sides: the comparison runs.
    QVERIFY(ChooseTable(tb4, "Para_Cfg"));
    // With Para_Cfg on both sides no box appears, and the memo reports 2 records for each part.
    boxes.clear();
    tool.compareTables();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    QVERIFY(memo1->toPlainText().contains("Part I: 2 records, Part II: 2 records"));
    SetMainMessageHook(nullptr);
}

// "Grid指定版本" decides whether a statement's rows replace the grid; an edit in the grid is
// checked against its column's type, refused with a message, and stored after a backup.
void CfgToolGuiTest::gridResultBoxAndCheckedGridEdits() {
    // A single Para_Cfg row holds MAX_V 100. The grid-result box is checked by default and shows
    // it once the table is chosen.
    test::TempHome home;
    QVERIFY(home.open());
    QStringList boxes;
    SetMainMessageHook([&boxes](QWidget*, const QString& t) { boxes << t; });
    CfgToolDb db;
    std::string error;
    SqlResult r;
    {
        ConfigDatabase schema;
        QVERIFY(schema.open(Paths().database()));
    }
    QVERIFY(db.openAlias("ORVA_ALL", error));
    QVERIFY(
        db.execute("INSERT INTO Para_Cfg (DEV1, VERSION, PARA_GP, PARA_NO, MAX_V, PADS) "
                   "VALUES (1, 1009, 0, 1, 100, 'ab')",
                   r, error));
    TParaConfgTool_F tool;
    tool.show();
    tool.findChild<QComboBox*>("cbDBM")->setEditText("ORVA_ALL");
    auto* grid = tool.findChild<QTableWidget*>("DBGrid1");
    auto* box = tool.findChild<QCheckBox*>("cbGridResult");
    QVERIFY(grid && box);
    QCOMPARE(box->text(), QString("Grid指定版本"));
    QVERIFY(box->isChecked());
    QVERIFY(ChooseTable(tool.findChild<QComboBox*>("cbTBM"), "Para_Cfg"));
    QCOMPARE(Cell(grid, 0, "MAX_V"), QString("100"));

    auto* sql = tool.findChild<QLineEdit*>("edSQL");
    // With the box checked, the statement's rows replace the grid: 1009 * 2 gives 2018 in the one
    // column "twice", with a total of 1.
    sql->setText("SELECT VERSION * 2 AS twice FROM Para_Cfg");
    tool.executeSql();
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(Cell(grid, 0, "twice"), QString("2018"));
    QCOMPARE(tool.findChild<QLabel*>("lbTotal")->text(), QString("Total Record=1"));
    // With the box cleared, the statement still runs, but the grid goes back to the table's rows.
    box->setChecked(false);
    tool.executeSql();  // runs; the grid shows the table again
    QCOMPARE(Cell(grid, 0, "MAX_V"), QString("100"));

    // Edits in the table's grid.
    const size_t before = db.backups().size();
    // The column is found by header. It must not be the first column, and that first column is not
    // edited here.
    int col = -1;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->horizontalHeaderItem(c)->text() == "MAX_V") col = c;
    QVERIFY(col > 0);
    boxes.clear();
    // Setting the cell's text triggers the type check. The text "lots" in a whole-number column
    // gives one box, puts 100 back in the grid, and leaves both the database and the backup count
    // unchanged.
    grid->item(0, col)->setText("lots");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains("holds whole numbers"), qPrintable(boxes[0]));
    QCOMPARE(Cell(grid, 0, "MAX_V"), QString("100"));  // the stored value is back
    QVERIFY(db.execute("SELECT MAX_V FROM Para_Cfg", r, error));
    QCOMPARE(r.rows[0][0], std::string("100"));
    QCOMPARE(db.backups().size(), before);
    // "250" passes the check, is stored with SQLite type integer, and adds exactly one backup.
    grid->item(0, col)->setText("250");
    QVERIFY(db.execute("SELECT MAX_V, typeof(MAX_V) FROM Para_Cfg", r, error));
    QCOMPARE(r.rows[0], (std::vector<std::string>{"250", "integer"}));
    QCOMPARE(db.backups().size(), before + 1);
    SetMainMessageHook(nullptr);
}

// The moc include is needed because the Q_OBJECT test class is declared in this file.
QTEST_MAIN(CfgToolGuiTest)
#include "cfgtool_gui_test.moc"
