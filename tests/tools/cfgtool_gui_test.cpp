// The configuration database tool's window on the offscreen platform: shown by its
// maintenance switch, one instance with its caption and client size, and a failing statement
// reported with nothing changed.
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include "app/ui/Main_F.h"
#include "base/State.h"
#include "params/ParaCfgTool.h"
#include "params/ParaDb.h"
#include "support/TempHome.h"
#include "tools/ui/ParaConfgTool_F.h"

using namespace orva;

class CfgToolGuiTest : public QObject {
    Q_OBJECT
  private slots:
    void switchShowsOneWindowAndStatementsRollBack();
};

void CfgToolGuiTest::switchShowsOneWindowAndStatementsRollBack() {
    test::TempHome home;
    QVERIFY(home.open());
    QStringList boxes;
    SetMainMessageHook([&boxes](QWidget*, const QString& t) { boxes << t; });
    {
        ConfigDatabase schema;
        QVERIFY(schema.open(Paths().database()));
    }
    TMain_F main;
    main.setToolFactory(ToolWindow::ConfTool,
                        [](TMain_F*) -> QWidget* { return new TParaConfgTool_F; });
    main.resize(1400, 1000);  // room for the window
    main.show();
    Maint.paraConfigTool = true;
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!WindowOpen.confTool);
    Maint.paraConfigTool = false;
    SetMainMessageHook(nullptr);
}

QTEST_MAIN(CfgToolGuiTest)
#include "cfgtool_gui_test.moc"
