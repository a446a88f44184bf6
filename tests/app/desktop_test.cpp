// What a desktop user sees before any drive work: one icon for every tool button, Qt's own
// texts in the chosen language, and Chinese captions drawn with real glyphs, not boxes.
// ORVA_SHOT_DIR=folder saves pictures of the main window for each language.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <set>

#include "app/ui/Main_F.h"
#include "app/ui/QtTranslations.h"
#include "app/ui/Setting.h"
#include "base/Settings.h"
#include "base/State.h"
#include "params/Parathread.h"
#include "params/ui/ParaList_F.h"
#include "support/TempHome.h"
#include "ui/Icons.h"

using namespace orva;

namespace {

// A portable home with the shipped caption texts.
struct Home : test::TempHome {
    Home() {
        qputenv("ORVA_HOME", QByteArray::fromStdString(dir().string()));
        std::filesystem::copy_file(ORVA_BINARY_DIR "/share/orva-soft/Caption.ini",
                                   path("Caption.ini"));
        open();
        LoadStartupSettings();
    }
    ~Home() {
        ApplyQtTranslations(0);
        qunsetenv("ORVA_HOME");
    }
};

// Every caption a window shows: title, buttons, labels, group and menu titles, actions, tabs,
// combo box items.
QStringList Captions(QWidget* w) {
    QStringList out{w->windowTitle()};
    for (auto* b : w->findChildren<QAbstractButton*>()) out << b->text();
    for (auto* l : w->findChildren<QLabel*>()) out << l->text();
    for (auto* g : w->findChildren<QGroupBox*>()) out << g->title();
    for (auto* m : w->findChildren<QMenu*>()) out << m->title();
    for (auto* a : w->findChildren<QAction*>()) out << a->text();
    for (auto* t : w->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
    for (auto* c : w->findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

QImage Glyph(const QFont& font, char32_t c) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignCenter, QString::fromUcs4(&c, 1));
    return img;
}

// The characters of `texts` that `font` (with Qt's fallback fonts) draws as the missing-glyph
// box: drawn exactly like code points that no font has.
QString MissingGlyphs(QFont font, const QStringList& texts) {
    font.setPixelSize(24);
    const QImage box1 = Glyph(font, 0x0378), box2 = Glyph(font, 0x10FFFD);
    std::set<char32_t> seen;
    QString missing;
    for (const QString& t : texts) {
        for (char32_t c : t.toUcs4()) {
            if (c <= 0x20 || !seen.insert(c).second) continue;
            const QImage g = Glyph(font, c);
            if (g == box1 || g == box2) missing += QString::fromUcs4(&c, 1);
        }
    }
    return missing;
}

bool HasCjk(const QStringList& texts) {
    for (const QString& t : texts)
        for (char32_t c : t.toUcs4())
            if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void everyToolHasItsIcon();
    void qtTextsFollowTheLanguage();
    void missingGlyphsAreFound();
    void chineseCaptionsHaveGlyphs_data();
    void chineseCaptionsHaveGlyphs();
};

void DesktopTest::everyToolHasItsIcon() {
    Home home;
    const char* names[] = {
        "settings", "scope",           "gain",          "dio",         "monitor",     "analog-zero",
        "sysinfo",  "alarm",           "para-list",     "para-wizard", "run",         "stop",
        "zoom-in",  "zoom-out",        "zoom-fit",      "shift-left",  "shift-right", "mark",
        "cascade",  "tile-horizontal", "tile-vertical", "open",        "save",        "print",
        "help",     "para-help",       "about"};
    std::set<QByteArray> pictures;
    for (const char* n : names) {
        const QImage img = ToolIcon(n).pixmap(24, 24).toImage();
        QVERIFY2(!img.isNull(), n);
        // Drawn, and unlike every other.
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) inked += qAlpha(img.pixel(x, y)) > 128;
        QVERIFY2(inked > 20, n);
        QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        QVERIFY2(pictures.insert(bytes).second, n);
    }
    QVERIFY(ToolIcon("no-such-tool").isNull());
    QVERIFY(!AppIcon().isNull());

    // Every button of both tool bars shows one; none is drawn from its text any more. They
    // come once the first settings dialog has been drawn, so that they do not delay it.
    TMain_F main;
    main.createResidentWindows();
    main.show();
    const auto buttons = main.findChildren<QToolButton*>(QRegularExpression("^tb"));
    QCOMPARE(buttons.size(), 16);
    for (QToolButton* b : buttons) QVERIFY2(b->icon().isNull(), qPrintable(b->objectName()));
    QStringList withoutIcon;
    bool closed = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, &main, [&] {
        auto* dlg = qobject_cast<QDialog*>(main.settingsDialog());
        if (closed || !dlg || !dlg->isVisible()) return;
        withoutIcon.clear();
        for (QToolButton* b : buttons)
            if (b->icon().isNull()) withoutIcon << b->objectName();
        if (!withoutIcon.isEmpty()) return;  // the dialog is not drawn yet
        closed = true;
        dlg->reject();
    });
    driver.start(20);
    main.startFirstSettingsTimer();
    QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
    QVERIFY2(withoutIcon.isEmpty(), qPrintable(withoutIcon.join(' ')));
    QVERIFY(!main.findChild<QAction*>("muParaList")->icon().isNull());
}

void DesktopTest::qtTextsFollowTheLanguage() {
    Home home;
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    QCOMPARE(cancel(), QString("Cancel"));
    QVERIFY(ApplyQtTranslations(1));
    QCOMPARE(cancel(), QString::fromUtf8("取消"));
    QVERIFY(ApplyQtTranslations(2));
    QCOMPARE(cancel(), QString::fromUtf8("取消"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QString::fromUtf8("打开(&O)"));
    // The main window's language switch takes Qt's texts with it.
    TMain_F main;
    main.setLanguage(1);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QString::fromUtf8("開啟(&O)"));
    main.setLanguage(0);
    QCOMPARE(cancel(), QString("Cancel"));
}

void DesktopTest::missingGlyphsAreFound() {
    // A font that may not borrow from others has no Chinese: the check must see that.
    QFont latinOnly("DejaVu Sans");
    latinOnly.setStyleStrategy(QFont::NoFontMerging);
    QCOMPARE(MissingGlyphs(latinOnly, {QString::fromUtf8("A設定")}), QString::fromUtf8("設定"));
    QCOMPARE(MissingGlyphs(latinOnly, {"Scope"}), QString());
}

void DesktopTest::chineseCaptionsHaveGlyphs_data() {
    QTest::addColumn<int>("lang");
    QTest::newRow("Traditional Chinese") << 1;
    QTest::newRow("Simplified Chinese") << 2;
}

// The main window with the parameter list open, and the settings window.
void DesktopTest::chineseCaptionsHaveGlyphs() {
    QFETCH(int, lang);
    Home home;
    if (!thrdPara) thrdPara = std::make_unique<CParaThread>();
    {
        TMain_F main;
        main.setToolFactory(ToolWindow::ParaList, [](TMain_F*) { return new TParaList_F; });
        main.createResidentWindows();
        main.resize(1280, 800);
        main.show();
        QVERIFY(main.openToolWindow(ToolWindow::ParaList));
        main.setLanguage(lang);
        // The main window's own captions switch too, not only its tool windows'.
        QCOMPARE(main.findChild<QMenu*>("muFile")->title(),
                 QString::fromUtf8(lang == 1 ? "檔案" : "文件"));
        QCOMPARE(main.findChild<QToolButton*>("tbSetting")->text(),
                 QString::fromUtf8(lang == 1 ? "設定" : "设置"));
        for (QWidget* w : {static_cast<QWidget*>(&main), main.settingsDialog()}) {
            const QStringList captions = Captions(w);
            QVERIFY2(HasCjk(captions), qPrintable(w->objectName()));
            const QString missing = MissingGlyphs(w->font(), captions);
            QVERIFY2(missing.isEmpty(),
                     qPrintable(w->objectName() + " draws boxes for: " + missing));
            QVERIFY(!w->grab().isNull());
        }
        if (const QByteArray dir = qgetenv("ORVA_SHOT_DIR"); !dir.isEmpty()) {
            for (int l : {0, lang}) {
                main.setLanguage(l);
                QApplication::processEvents();
                main.grab().save(QString("%1/main-%2.png").arg(QString(dir)).arg(l));
            }
            main.settingsDialog()->grab().save(
                QString("%1/setting-%2.png").arg(QString(dir)).arg(lang));
        }
    }
    thrdPara.reset();
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
