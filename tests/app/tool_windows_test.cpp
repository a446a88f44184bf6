// SPDX-License-Identifier: GPL-3.0-or-later
// Every tool window opened from the main window on a 1366 x 768 screen, on-line with a
// virtual ORVA-B: each opens once, inside the MDI area where it places itself; opening it
// again brings the same window forward; a start the drive's owner refuses leaves no window.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "app/WorkerThreads.h"
#include "app/ui/AppStart.h"
#include "app/ui/Main_F.h"
#include "app/ui/StatusBarApp.h"
#include "base/State.h"
#include "link/DriveOwner.h"
#include "link/Identify.h"
#include "support/TestLine.h"
#include "tools/ShippedTexts.h"
#include "ui/DialogHooks.h"
#include "ui/MainWindowHooks.h"
#include "ui/TranslateCaptions.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

Q_DECLARE_METATYPE(ToolWindow)

class ToolWindowsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::ShippedTextsHome> home;
    test::SwitchableLine line;
    std::unique_ptr<TMain_F> main;
    QStringList boxes;

    QList<QMdiSubWindow*> frames() const { return main->mdiArea()->subWindowList(); }

    // Whether the user can reach a button: each widget from it up to the MDI area's viewport
    // shows the part of it that holds the button, except a scroll area's viewport, which may
    // hold it anywhere in the scrolled widget (the scroll area itself must then be shown).
    // Empty when it can, else the first widget that cuts it off.
    QString outOfReach(const QAbstractButton* b) const {
        const QWidget* viewport = main->mdiArea()->viewport();
        QRect r = b->rect();
        const QWidget* w = b;
        while (w != viewport) {
            const QWidget* parent = w->parentWidget();
            if (!parent) return "no MDI area above it";
            r.translate(w->pos());
            const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            if (scroll && scroll->viewport() == parent && scroll != main->mdiArea()) {
                w = scroll;
                r = scroll->rect();
                continue;
            }
            if (!parent->rect().contains(r))
                return QString("%1 (%2) cuts it off at %3,%4 %5x%6 of %7x%8")
                    .arg(parent->objectName(), parent->metaObject()->className())
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height())
                    .arg(parent->width())
                    .arg(parent->height());
            w = parent;
        }
        return {};
    }

  private slots:
    void init() {
        home = std::make_unique<test::ShippedTextsHome>();
        vdrive::DriveOptions o;
        o.family = "B";
        line.put(std::make_shared<vdrive::VirtualDrive>(o));
        test::UseTestLine(vdrive::InProcessPortFactory(line.endpoint()), 0);
        DEV_INF inf;
        QVERIFY(IdentifyDriveInf(kIdentifyAcquire, inf));
        CurDevInf = inf;
        boxes.clear();
        const auto keep = [this](QWidget*, const QString& t) { boxes << t; };
        SetMainMessageHook(keep);
        SetParaBoxHook([this](QWidget*, const QString&, const QString& t, bool) {
            boxes << t;
            return false;
        });
        CreateWorkerThreads();
        main = std::make_unique<TMain_F>();
        RegisterToolWindows(*main);
        main->resize(1366, 768);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }
    void cleanup() {
        if (main) main->mdiArea()->closeAllSubWindows();
        main.reset();
        FreeWorkerThreads();
        SetMainMessageHook(nullptr);
        SetParaBoxHook(nullptr);
        test::ReleaseTestLine();
        home.reset();
    }

    void eachOpensOnceInsideTheArea_data() {
        QTest::addColumn<ToolWindow>("tool");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("scope") << ToolWindow::Scope << QPoint(0, 0);
        QTest::newRow("gain") << ToolWindow::GainJog << QPoint(10, 10);
        QTest::newRow("dio") << ToolWindow::Dio << QPoint(10, 10);
        QTest::newRow("monitor") << ToolWindow::Monitor << QPoint(10, 10);
        QTest::newRow("analog") << ToolWindow::AnalogZero << QPoint(10, 10);
        QTest::newRow("sysinf") << ToolWindow::SysInf << QPoint(10, 10);
        QTest::newRow("alarm") << ToolWindow::Alarm << QPoint(10, 10);
        QTest::newRow("paralist") << ToolWindow::ParaList << QPoint(0, 0);
        QTest::newRow("wizard") << ToolWindow::ParaWizard << QPoint(10, 10);
    }
    void eachOpensOnceInsideTheArea() {
        QFETCH(ToolWindow, tool);
        QFETCH(QPoint, place);
        QWidget* w = main->openToolWindow(tool);
        QVERIFY(w);
        QTest::qWait(100);  // the activation
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        QCOMPARE(frames().size(), 1);
        QMdiSubWindow* sub = frames().first();
        QCOMPARE(sub->widget(), w);
        QCOMPARE(sub->pos(), place);
        const QRect area(QPoint(0, 0), main->mdiArea()->viewport()->size());
        QVERIFY2(area.contains(sub->geometry()),
                 qPrintable(QString("frame %1,%2 %3x%4 in an area of %5x%6")
                                .arg(sub->x())
                                .arg(sub->y())
                                .arg(sub->width())
                                .arg(sub->height())
                                .arg(area.width())
                                .arg(area.height())));
        // Again: the same window, no second frame.
        QCOMPARE(main->openToolWindow(tool), w);
        QCOMPARE(frames().size(), 1);
        sub->close();
        QTRY_VERIFY(frames().isEmpty());
    }

    // With the main window at 1366 x 768 every button of every tool window can be reached:
    // it lies inside the visible MDI area, or inside a scroll area that does.
    void everyButtonWithinReach_data() {
        QTest::addColumn<ToolWindow>("tool");
        QTest::newRow("scope") << ToolWindow::Scope;
        QTest::newRow("gain") << ToolWindow::GainJog;
        QTest::newRow("dio") << ToolWindow::Dio;
        QTest::newRow("monitor") << ToolWindow::Monitor;
        QTest::newRow("analog") << ToolWindow::AnalogZero;
        QTest::newRow("sysinf") << ToolWindow::SysInf;
        QTest::newRow("alarm") << ToolWindow::Alarm;
        QTest::newRow("paralist") << ToolWindow::ParaList;
        QTest::newRow("wizard") << ToolWindow::ParaWizard;
        QTest::newRow("conftool") << ToolWindow::ConfTool;
        QTest::newRow("captiontool") << ToolWindow::CaptionTool;
    }
    void everyButtonWithinReach() {
        QFETCH(ToolWindow, tool);
        QCOMPARE(main->size(), QSize(1366, 768));
        QWidget* w = main->openToolWindow(tool);
        QVERIFY(w);
        // The activation, and for the monitor the rows of the drive's status items.
        QTest::qWait(300);
        QCOMPARE(frames().size(), 1);
        const QList<QAbstractButton*> buttons = w->findChildren<QAbstractButton*>();
        QVERIFY(!buttons.isEmpty());
        int checked = 0;
        for (const QAbstractButton* b : buttons) {
            // Shown and of some size (a table's corner button without headers has none).
            if (!b->isVisible() || b->rect().isEmpty()) continue;
            const QString why = outOfReach(b);
            QVERIFY2(why.isEmpty(),
                     qPrintable(QString("%1 \"%2\": %3").arg(b->objectName(), b->text(), why)));
            ++checked;
        }
        QVERIFY(checked > 0);
    }

    // The monitor refused while the control panel is open: the refusal is shown, no frame is
    // left, and once the panel has closed the monitor opens once.
    void aRefusedStartLeavesNoWindow() {
        std::string refusal;
        DriveOwner::Hold panel = TheDriveOwner().Begin(DriveActivity::ControlPanel, refusal);
        QVERIFY(main->openToolWindow(ToolWindow::Monitor));
        QTRY_VERIFY(frames().isEmpty());
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].startsWith("Monitor Form OnActivate Error: "));
        QVERIFY(!WindowOpen.monitor);
        panel.End();
        boxes.clear();
        QWidget* w = main->openToolWindow(ToolWindow::Monitor);
        QTest::qWait(100);
        QCOMPARE(frames().size(), 1);
        QCOMPARE(main->openToolWindow(ToolWindow::Monitor), w);
        QCOMPARE(frames().size(), 1);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
    }

    // The Window menu lists the open windows and switches between them; status panel 1 names
    // the active one; File has Exit on Ctrl+Q; controls without a caption say what they are.
    void windowMenuStatusAndHints() {
        QWidget* gain = main->openToolWindow(ToolWindow::GainJog);
        QWidget* dio = main->openToolWindow(ToolWindow::Dio);
        QTest::qWait(100);
        auto* bar = qobject_cast<TStatusBar*>(main->statusBar());
        QVERIFY(bar);
        QCOMPARE(main->mdiArea()->activeSubWindow()->widget(), dio);
        QCOMPARE(bar->panelText(1), dio->windowTitle());
        auto* window = main->findChild<QMenu*>("muWindow");
        QVERIFY(window);
        emit window->aboutToShow();
        QAction* first = main->findChild<QAction*>("muOpenWindow1");
        QAction* second = main->findChild<QAction*>("muOpenWindow2");
        QVERIFY(first && second);
        QCOMPARE(first->text(), "&1 " + gain->windowTitle());
        QVERIFY(!first->isChecked() && second->isChecked());
        first->trigger();
        QCOMPARE(main->mdiArea()->activeSubWindow()->widget(), gain);
        QCOMPARE(bar->panelText(1), gain->windowTitle());
        emit window->aboutToShow();  // listed again, not twice
        QCOMPARE(main->findChildren<QAction*>(QRegularExpression("^muOpenWindow")).size(), 2);

        QAction* exit = main->findChild<QAction*>("muExit");
        QVERIFY(exit);
        QCOMPARE(exit->shortcut(), QKeySequence(QKeySequence::Quit));

        // Controls without a caption say what they are; a tool button's hint wins over its
        // empty caption.
        QWidget* scope = main->openToolWindow(ToolWindow::Scope);
        QVERIFY(scope);
        auto* type = gain->findChild<QWidget*>("cbMacType");
        auto* colour = scope->findChild<QWidget*>("paCh1");
        QCOMPARE(type->toolTip(), QString("Machine type the gains are computed for"));
        QCOMPARE(colour->toolTip(), QString("Colour of channel 1 (click to change it)"));
        nLangSW = 1;
        TranslateCaptions(gain);
        TranslateCaptions(scope);
        QCOMPARE(type->toolTip(), QString::fromUtf8("計算增益所用的機種"));
        QCOMPARE(colour->toolTip(), QString::fromUtf8("通道1的顏色(按一下可變更)"));
        nLangSW = 0;
    }
};

QTEST_MAIN(ToolWindowsTest)
#include "tool_windows_test.moc"
