// SPDX-License-Identifier: GPL-3.0-or-later
// Every tool window in each of the three languages, on-line with a virtual ORVA-B, ORVA-A+ and
// ORVA-A. In English each window's texts are loaded (a title, captions on its push buttons). In
// Chinese no text a window shows - title, labels, buttons, group boxes, tabs, table headers,
// list items, menu entries, place-holders, the main window's menus, tool bars and status bar -
// equals its English, apart from names, codes, units and numbers. Each window is checked
// twice: opened in the language, and opened in English and then switched, since a window sets
// some texts again when the language changes.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>
#include <memory>

#include "app/WorkerThreads.h"
#include "app/ui/AppStart.h"
#include "app/ui/Main_F.h"
#include "app/ui/StatusBarApp.h"
#include "base/State.h"
#include "link/Identify.h"
#include "support/TestLine.h"
#include "tools/ShippedTexts.h"
#include "ui/DialogHooks.h"
#include "ui/MainWindowHooks.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

Q_DECLARE_METATYPE(ToolWindow)

namespace {

// Texts that are the same in every language: names (also the firmware's variable names some
// capture lists show, such as "iq_cmd_ter"), codes, units, numbers and signs.
bool SameInEveryLanguage(const QString& text) {
    static const QRegularExpression kNoWord(QStringLiteral("^[^A-Za-z]*$"));
    static const QRegularExpression kNames(QStringLiteral(
        "^(English|[a-z][a-z0-9]*(_[a-z0-9]+)+(\\+\\d)?|CW|CCW|[a-z]|Y=\\d|Pr|N/M|#_\\w+|\\d+ "
        "?Kpps|\\d: MON1\\([-+]\\), "
        "MON2\\([-+]\\)|\\d+ W \\([A-Z]\\)|JL ?/ ?Jm|x "
        "?[\\d.]+|DIO|DI|DO|DI\\d+|DO\\d+|CH\\s?\\d+|FFT|ORVA[-\\w+ ]*|Varne "
        "ORVA-Soft.*|P\\d+-\\d+( X=\\d)?|ed\\w+|"
        "Pn\\d*|ms|s|\\d+\\s?s|rpm|r/min|Hz|kHz|mA|mV|V|W|A|%|x\\d+|X|Y|T|COM\\d*|RS-?\\d+|"
        "ASCII|RTU|Modbus.*|USB|ID|SON|PC|HEX|BIN|\\d+\\s?(ms|s|Hz|W|rpm|bps|kbps))$"));
    const QString t = QString(text).remove('&').trimmed();
    return kNoWord.match(t).hasMatch() || kNames.match(t).hasMatch();
}

void Add(QStringList& out, const QString& where, const QString& text) {
    if (!text.trimmed().isEmpty()) out << where + QStringLiteral(": ") + text;
}

QString Where(const QObject* o) {
    return QString::fromLatin1(o->metaObject()->className()) + ' ' + o->objectName();
}

// The texts a window shows, each as "Class name: text". The walk does not enter other MDI
// children (the main window's area).
void Collect(QObject* o, QStringList& out) {
    // Actions as menus, menu bars and tool bars show them (a shortcut's action shows nothing).
    if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o) || qobject_cast<QToolBar*>(o))
        for (QAction* a : static_cast<QWidget*>(o)->actions())
            if (!a->isSeparator() && a->isVisible()) Add(out, Where(a), a->text());
    if (auto* w = qobject_cast<QWidget*>(o)) {
        if (w->isWindow() && !qobject_cast<QMenu*>(w)) Add(out, Where(o), w->windowTitle());
        if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull())
            Add(out, Where(o), l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) Add(out, Where(o), b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) Add(out, Where(o), g->title());
        if (auto* m = qobject_cast<QMenu*>(w)) Add(out, Where(o), m->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) Add(out, Where(o), e->placeholderText());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) Add(out, Where(o), t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable())
            for (int i = 0; i < c->count(); ++i) Add(out, Where(o), c->itemText(i));
        if (auto* v = qobject_cast<QAbstractItemView*>(w);
            v && v->model() && !qobject_cast<QComboBox*>(w->parentWidget())) {
            QAbstractItemModel* m = v->model();
            for (int c = 0; c < m->columnCount(); ++c)
                Add(out, Where(o) + " header", m->headerData(c, Qt::Horizontal).toString());
        }
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->objectName() != "lbMessage")
            for (int i = 0; i < list->count(); ++i) Add(out, Where(o), list->item(i)->text());
    }
    // Hidden parts count too: other tab pages, panels a key shows, menus.
    for (QObject* child : o->children())
        if (!qobject_cast<QMdiSubWindow*>(child)) Collect(child, out);
}

QString TextOf(const QString& entry) {
    return entry.mid(entry.indexOf(QStringLiteral(": ")) + 2);
}

}  // namespace

class LanguageWalkTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::ShippedTextsHome> home;
    test::SwitchableLine line;
    std::unique_ptr<TMain_F> main;

    QStringList textsOf(QWidget* w) {
        QStringList out;
        Collect(w, out);
        return out;
    }
    // The main window's own texts: menus, tool bar, status bar.
    // The main window's own texts: menus, tool bars and the status bar (its maintenance
    // panels are left out).
    QStringList mainTexts() {
        QStringList out;
        Collect(main->menuBar(), out);
        for (QToolBar* bar : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
            Collect(bar, out);
        Collect(main->statusBar(), out);
        return out;
    }
    QWidget* open(ToolWindow tool) {
        QWidget* w = main->openToolWindow(tool);
        QTest::qWait(150);  // the activation
        return w;
    }
    // Closes every tool window and waits until they are gone (their open flags cleared).
    void closeAll() {
        main->mdiArea()->closeAllSubWindows();
        QTRY_VERIFY(main->mdiArea()->subWindowList().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The entries of `shown` whose text is one of `english` and no name, code or unit.
    static QStringList sameAsEnglish(const QStringList& shown, const QStringList& english) {
        QSet<QString> en;
        for (const QString& e : english) en.insert(TextOf(e).trimmed());
        QStringList found;
        for (const QString& s : shown) {
            const QString t = TextOf(s).trimmed();
            if (en.contains(t) && !SameInEveryLanguage(t)) found << s;
        }
        found.removeDuplicates();
        return found;
    }

  private slots:
    void init() {
        home = std::make_unique<test::ShippedTextsHome>();
        // The drive's family is the second part of the row's name ("scope-A+-1").
        vdrive::DriveOptions o;
        const QStringList tag = QString::fromLatin1(QTest::currentDataTag()).split('-');
        o.family = tag.size() == 3 ? tag[1].toStdString() : "B";
        line.put(std::make_shared<vdrive::VirtualDrive>(o));
        test::UseTestLine(vdrive::InProcessPortFactory(line.endpoint()), 0);
        DEV_INF inf;
        QVERIFY(IdentifyDriveInf(kIdentifyAcquire, inf));
        CurDevInf = inf;
        OnLine = true;
        SetMainMessageHook([](QWidget*, const QString&) {});
        SetParaBoxHook([](QWidget*, const QString&, const QString&, bool) { return false; });
        CreateWorkerThreads();
        main = std::make_unique<TMain_F>();
        RegisterToolWindows(*main);
        main->resize(1366, 768);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }
    void cleanup() {
        if (main) {
            main->mdiArea()->closeAllSubWindows();
            main->setLanguage(0);
        }
        main.reset();
        FreeWorkerThreads();
        SetMainMessageHook(nullptr);
        SetParaBoxHook(nullptr);
        test::ReleaseTestLine();
        home.reset();
        nLangSW = 0;
    }

    void eachWindowInEachLanguage_data() {
        QTest::addColumn<ToolWindow>("tool");
        QTest::addColumn<int>("lang");
        const std::pair<const char*, ToolWindow> tools[] = {
            {"scope",    ToolWindow::Scope     },
            {"gain",     ToolWindow::GainJog   },
            {"dio",      ToolWindow::Dio       },
            {"monitor",  ToolWindow::Monitor   },
            {"analog",   ToolWindow::AnalogZero},
            {"sysinf",   ToolWindow::SysInf    },
            {"alarm",    ToolWindow::Alarm     },
            {"paralist", ToolWindow::ParaList  },
            {"wizard",   ToolWindow::ParaWizard}
        };
        for (const char* family : {"B", "A+", "A"})
            for (const auto& [name, tool] : tools)
                for (int lang : {0, 1, 2})
                    QTest::addRow("%s-%s-%d", name, family, lang) << tool << lang;
    }
    void eachWindowInEachLanguage() {
        QFETCH(ToolWindow, tool);
        QFETCH(int, lang);
        main->setLanguage(0);
        QWidget* w = open(tool);
        QVERIFY(w);
        const QStringList english = textsOf(w) + mainTexts();
        closeAll();
        if (lang == 0) {
            // Loaded: a title, and every push button that has no picture has a caption.
            w = open(tool);
            QVERIFY(w);
            QVERIFY(!w->windowTitle().trimmed().isEmpty());
            QVERIFY2(english.size() > 5, qPrintable(english.join('\n')));
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->icon().isNull())
                    QVERIFY2(!b->text().trimmed().isEmpty(),
                             qPrintable(Where(b) + " has no caption"));
            closeAll();
            return;
        }
        main->setLanguage(lang);
        w = open(tool);
        QVERIFY(w);
        QStringList found = sameAsEnglish(textsOf(w) + mainTexts(), english);
        closeAll();
        main->setLanguage(0);
        w = open(tool);
        QVERIFY(w);
        main->setLanguage(lang);
        QTest::qWait(50);
        for (const QString& f : sameAsEnglish(textsOf(w) + mainTexts(), english))
            if (!found.contains(f)) found << f + " (after switching)";
        closeAll();
        for (const QString& f : found) qInfo().noquote() << "still English:" << f;
        QVERIFY2(found.isEmpty(),
                 qPrintable(QString::number(found.size()) + " texts still English"));
    }
};

QTEST_MAIN(LanguageWalkTest)
#include "language_walk_test.moc"
