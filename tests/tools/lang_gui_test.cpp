// The language file tool's window: opened by the maintenance switch "ORVA Tool Set" as one
// MDI child of fixed caption and size, and its buttons over a small INI file.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/ui/MainGod_F.h"
#include "app/ui/Main_F.h"
#include "base/State.h"
#include "office/Xlsx.h"
#include "support/TempHome.h"
#include "tools/ui/ORVA_Tools_F.h"
#include "ui/DialogHooks.h"

using namespace orva;

namespace {

// Drives the language file tool's window through its slots, with message boxes and file dialogs
// replaced by hooks. init installs the hooks: a box records its text and answers questions with
// answer, and a file dialog returns chosen. cleanup removes them. Each test builds its files in a
// TempHome. It sets paths in the window's edits by object name, calls the window's actions
// directly in order, and then compares the boxes shown, the memo text and the files written.
// kSource is the sample INI. It has CRLF line ends and two sections, and key 12.4 uses suffix 4,
// which the copy steps below report as unknown.
const char* const kSource =
    "[Main_F]\r\nCap.0=Main\r\nCap.1=主視窗\r\n12.0=Text\r\n12.4=Fourth\r\n"
    "[Setting_F]\r\n1.0=Port\r\n";

template <typename T>
T* Child(QWidget* w, const char* name) {
    // An object name that is missing stops the run and prints that name, instead of failing later
    // on a null pointer.
    T* c = w->findChild<T*>(name);
    if (!c) qFatal("no control %s", name);
    return c;
}

}  // namespace

class LangGuiTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        // Only question boxes use answer. Plain messages always count as acknowledged, and every
        // box's text is kept in boxes.
        SetParaBoxHook([this](QWidget*, const QString&, const QString& text, bool question) {
            boxes << text;
            return question ? answer : true;
        });
        SetParaFileHook([this](QWidget*, const QString&, bool) { return chosen; });
    }
    void cleanup() {
        SetParaBoxHook({});
        SetParaFileHook({});
        boxes.clear();
    }
    void maintenanceSwitchOpensOneWindow();
    void viewerScratchAndExtraction();
    void skeletonAndCopySteps();
    void skeletonNeverOverwritesTheSourceOrUnasked();

  private:
    QStringList boxes;
    bool answer = true;
    QString chosen;
};

void LangGuiTest::maintenanceSwitchOpensOneWindow() {
    test::TempHome home;
    home.open();
    TMain_F main;
    main.setToolFactory(ToolWindow::CaptionTool, [](TMain_F*) { return new TORVA_Tools_F; });
    main.createResidentWindows();
    main.resize(1600, 1000);
    main.show();
    TMainGod_F* god = main.maintenanceDialog();
    // The zero-delay timer fires once the maintenance dialog's own event loop is running. It ticks
    // the tool's check box and presses OK, because showMaintenanceDialog does not return until the
    // dialog closes.
    QTimer::singleShot(0, god, [god] {
        god->box("cbOrvaTool")->setChecked(true);
        god->findChild<QPushButton*>("bbOK")->click();
    });
    main.showMaintenanceDialog();
    QVERIFY(main.findChild<QAction*>("muOrvaTool")->isVisible());
    QVERIFY(WindowOpen.captionTool);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    auto* w = qobject_cast<TORVA_Tools_F*>(main.mdiArea()->subWindowList().first()->widget());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("ORVA_Tools_F"));
    // The child keeps a fixed 889 x 593 size even though the main window was resized to 1600 x
    // 1000.
    QCOMPARE(w->size(), QSize(889, 593));
    QCOMPARE(Child<QLineEdit>(w, "Edit7")->text(), QString("4"));

    // Triggering the menu again must reuse the open window instead of adding a second child.
    main.findChild<QAction*>("muOrvaTool")->trigger();
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    main.mdiArea()->subWindowList().first()->close();
    // Closing may finish only after events are processed, so the flag is polled until it clears.
    QTRY_VERIFY(!WindowOpen.captionTool);
}

void LangGuiTest::viewerScratchAndExtraction() {
    test::TempHome home;
    home.write("Caption.ini", kSource);
    TORVA_Tools_F w;
    Child<QLineEdit>(&w, "Edit1")->setText(QString::fromStdString(home.path("none.ini").string()));
    w.showIni();
    // A path that does not exist gives one box and nothing else.
    QCOMPARE(boxes, QStringList{"Can't access File"});

    Child<QLineEdit>(&w, "Edit1")
        ->setText(QString::fromStdString(home.path("Caption.ini").string()));
    w.showIni();
    auto* sections = Child<QListWidget>(&w, "ListBox1");
    QCOMPARE(sections->count(), 2);
    QVERIFY(Child<QPlainTextEdit>(&w, "Memo1")->toPlainText().contains("12.4=Fourth"));
    sections->setCurrentRow(1);
    w.listSection();
    QCOMPARE(Child<QListWidget>(&w, "ListBox3")->item(0)->text(), QString("1.0=Port"));
    // Adding the same section twice appends it twice, so the scratch memo keeps duplicates.
    w.addSectionToScratch();
    w.addSectionToScratch();
    QCOMPARE(Child<QPlainTextEdit>(&w, "Memo2")->toPlainText(),
             QString("[Setting_F]\n1.0=Port\n[Setting_F]\n1.0=Port\n"));

    // Save asks before it covers a file; "no" keeps it.
    home.write("scratch.ini", "old");
    chosen = QString::fromStdString(home.path("scratch.ini").string());
    answer = false;
    // The hook returns chosen as the save target. With answer false, the existing file keeps its
    // "old" text.
    w.saveScratch();
    QCOMPARE(home.read("scratch.ini"), std::string("old"));
    QCOMPARE(boxes.last(), QString("File Exist!\n Cover it?"));
    answer = true;
    w.saveScratch();
    // The memo uses \n, but the saved file is written with \r\n line ends.
    QCOMPARE(home.read("scratch.ini"),
             std::string("[Setting_F]\r\n1.0=Port\r\n[Setting_F]\r\n1.0=Port\r\n"));

    Child<QLineEdit>(&w, "Edit2")
        ->setText(QString::fromStdString(home.path("texts.xlsx").string()));
    w.extract();
    QCOMPARE(boxes.last(), QString("Convert OK!"));
    office::XlsxBook book;
    std::string error;
    QVERIFY2(office::ReadXlsxFile(home.path("texts.xlsx"), book, error), error.c_str());
    // Five sheets come out of the two sections. The value of key 12.4 is read back from the last
    // sheet.
    QCOMPARE(book.sheets.size(), size_t{5});
    QCOMPARE(book.sheets[0].text(5, 1), std::string("1.0="));
    QCOMPARE(book.sheets[4].text(2, 2), std::string("Fourth"));
}

void LangGuiTest::skeletonAndCopySteps() {
    test::TempHome home;
    home.write("Caption.ini", kSource);
    office::XlsxBook book;
    office::XlsxSheet s;
    s.name = "ARABIC";
    // The ARABIC sheet gives section Setting_F's key 1.0 the text "AR Port". Step 3 is later
    // checked to put it under 1.3.
    s.set(1, 1, "[Setting_F]");
    s.set(2, 1, "1.0=");
    s.set(2, 2, "AR Port");
    book.sheets.push_back(s);
    std::string error;
    QVERIFY(office::WriteXlsx(home.path("ar.xlsx"), book, error));
    TORVA_Tools_F w;
    // Run with all edits empty: step 2 reports the prompt for source and target files and does
    // nothing else.
    w.step2();
    QCOMPARE(boxes.last(), QString("請輸入來源檔及目的檔!"));
    auto set = [&](const char* edit, const char* file) {
        Child<QLineEdit>(&w, edit)->setText(QString::fromStdString(home.path(file).string()));
    };
    set("Edit3", "ar.xlsx");
    set("Edit4", "Caption.ini");
    set("Edit5", "TMP.ini");
    set("Edit6", "Target.ini");
    w.step1();
    QCOMPARE(boxes.last(), QString("Step 1 OK"));
    QCOMPARE(Child<QPlainTextEdit>(&w, "Memo4")->toPlainText(),
             QString("Row Count=2\n==== End  ===="));
    w.step2();
    QCOMPARE(boxes.last(), QString("OK"));
    // 12.4 has no slot in the skeleton, so step 2 lists it as a write error and still ends with
    // "OK".
    QVERIFY(Child<QPlainTextEdit>(&w, "Memo5")
                ->toPlainText()
                .contains("Write Error! UNKNOWN Lag :12.4=Fourth"));
    // The skeleton turns each key base into suffixes .0 to .3 with empty values. 12.0 and 12.4
    // both give the single base 12.
    QCOMPARE(home.read("Target.ini"),
             std::string("[Main_F]\r\nCap.0=\r\nCap.1=\r\nCap.2=\r\nCap.3=\r\n12.0=\r\n12.1=\r\n"
                         "12.2=\r\n12.3=\r\n[Setting_F]\r\n1.0=\r\n1.1=\r\n1.2=\r\n1.3=\r\n"));
    w.step3();
    QCOMPARE(boxes.last(), QString("OK"));
    IniFile t(home.path("Target.ini"));
    QVERIFY(t.load());
    // Step 3 fills the target from the sheet and copies the existing texts from the source, such
    // as Cap.1.
    QCOMPARE(t.readString("Setting_F", "1.3", "-"), std::string("AR Port"));
    QCOMPARE(t.readString("Main_F", "Cap.1", "-"), std::string("主視窗"));
}

void LangGuiTest::skeletonNeverOverwritesTheSourceOrUnasked() {
    test::TempHome home;
    home.write("Caption.ini", kSource);
    home.write("Target.ini", "[Keep]\r\nme=1\r\n");
    TORVA_Tools_F w;
    auto set = [&](const char* edit, const std::string& file) {
        Child<QLineEdit>(&w, edit)->setText(QString::fromStdString(file));
    };
    set("Edit4", home.path("Caption.ini").string());
    // The source itself, by another spelling of its name: refused, nothing asked.
    set("Edit6", home.dir().string() + "/./Caption.ini");
    w.step2();
    QVERIFY2(boxes.last().contains("is the source file itself"), qPrintable(boxes.last()));
    QCOMPARE(home.read("Caption.ini"), std::string(kSource));
    // An existing target is overwritten only when the user agrees.
    set("Edit6", home.path("Target.ini").string());
    answer = false;
    boxes.clear();
    w.step2();
    // Exactly one box, the question, with nothing written after the No.
    QCOMPARE(boxes, QStringList{"File Exist!\n Cover it?"});
    QCOMPARE(home.read("Target.ini"), std::string("[Keep]\r\nme=1\r\n"));
    answer = true;
    w.step2();
    QCOMPARE(boxes.last(), QString("OK"));
    QVERIFY(home.read("Target.ini").find("Cap.3=") != std::string::npos);
}

QTEST_MAIN(LangGuiTest)
#include "lang_gui_test.moc"
