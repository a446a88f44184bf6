// SPDX-License-Identifier: GPL-3.0-or-later
// A two-second ORVA-B capture from the virtual drive (motor turning), saved as CSV from the
// scope window's menu and by orva-cli from the saved .scp, read back with Python's csv module:
// one row per sample, time_ms growing by the sample time, and at several cursor positions the
// row's values equal the window's readouts.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/WorkerThreads.h"
#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/ScopeSession.h"
#include "scope/ui/ScopeALL_F.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "ui/DialogHooks.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {
// Timeout in milliseconds for each QTRY wait below: the capture must collect two seconds of
// samples and then stop within it.
constexpr int kWait = 30000;
constexpr uint16_t kP2_30 = 0x021E;  // forced servo on: the motor turns

// The script's answer: header, row count, largest step deviation, ragged rows, asked rows.
struct CsvReadBack {
    QStringList header;
    // Every field stays at -1 or empty when the script fails or prints too few lines, so the
    // checks below fail instead of passing on defaults.
    int rows = -1;
    double stepDeviation = -1;
    int ragged = -1;
    QList<QStringList> asked;
};

CsvReadBack ReadBack(const QString& file, double sampleMs, const QList<int>& rows) {
    // Seventeen significant digits carry the full double, so the script checks the steps against
    // the exact sample time the window used.
    QStringList args{CSV_ROWS_SCRIPT, file, QString::number(sampleMs, 'g', 17)};
    for (int r : rows) args << QString::number(r);
    QProcess p;
    p.start("python3", args);
    CsvReadBack out;
    // On a timeout or a nonzero exit, the script's error text goes to the test log and the
    // defaults are returned.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return out;
    }
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (lines.size() < 4 + rows.size()) return out;
    out.header = lines[0].split('\t');
    out.rows = lines[1].toInt();
    out.stepDeviation = lines[2].toDouble();
    out.ragged = lines[3].toInt();
    for (int i = 0; i < rows.size(); ++i) out.asked << lines[4 + i].split('\t');
    return out;
}

// Reads the whole file, or returns an empty array when it cannot be opened; the CLI check compares
// two files byte for byte.
QByteArray Contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class ScopeCsvGuiTest : public QObject {
    Q_OBJECT

  private:
    // A fresh temporary home for each test, made in init.
    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    QStringList boxes;
    // The path the file dialog hook returns, so a save from the menu writes here without a dialog.
    QString chosenFile;

  private slots:
    // Runs before each test: new home and settings files, drive online, scope idle, and hooks in
    // place of the dialogs. Every message box text is recorded in boxes and answered true, and
    // every file dialog returns chosenFile.
    void init() {
        home = std::make_unique<test::TempHome>();
        OpenSettingsFiles();
        OnLine = true;
        ScopeState = 0;
        gComm.SetRetryCount(1);
        boxes.clear();
        SetParaBoxHook([this](QWidget*, const QString&, const QString& text, bool) {
            boxes.push_back(text);
            return true;
        });
        SetParaFileHook([this](QWidget*, const QString&, bool) { return chosenFile; });
    }
    // Stops the acquisition thread and waits up to 30 s for it to suspend before the test line is
    // released. The hooks are then cleared and the scope state reset for the next test.
    void cleanup() {
        if (thrdScope) {
            thrdScope->Stop();
            thrdScope->waitSuspended(std::chrono::seconds(30));
        }
        test::ReleaseTestLine();
        SetParaBoxHook(nullptr);
        SetParaFileHook(nullptr);
        ScopeState = 0;
    }

    void captureSavedAsCsvMatchesTheReadouts() {
        QVERIFY(test::AttachIdentified("B", 1025, drive));
        // Forced servo on makes the motor turn, so the speed channel is nonzero; the moving check
        // at the end relies on this.
        drive->setReg(kP2_30, 1);
        TScopeALL_F w;
        QVERIFY(w.created());
        w.findChild<QComboBox*>("cbxCh1")->setCurrentIndex(6);  // motor speed, scaled
        w.findChild<QComboBox*>("cbxCh2")->setCurrentIndex(0);  // feedback pulses
        // run() toggles the capture: this call starts it, and the call after two seconds of data
        // stops it.
        w.run();
        QVERIFY2(w.running(), qPrintable(boxes.join("|")));
        CQueue_Short& q = *w.session().CH[0].pDataQue;
        const double sampleMs = w.session().dDSP_Data_Ts;
        QVERIFY(sampleMs > 0);
        // Polls until samples times sample time reach 2000 ms; at 0.5 ms per sample that is 4000
        // samples.
        QTRY_VERIFY_WITH_TIMEOUT(q.DataNo() * sampleMs >= 2000, kWait);  // two seconds
        w.run();                                                         // Stop
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), kWait);
        // Taken after the stop, so the CSV must hold exactly this many rows.
        const int count = q.DataNo();

        // Saved from the plot's menu, as a user does.
        chosenFile = QString::fromStdString(home->path("window").string());  // ".csv" is added
        QAction* save = w.findChild<QAction*>("actSaveCsv");
        QVERIFY(save);
        // Cleared so a failure shows only the boxes raised by the save.
        boxes.clear();
        save->trigger();
        const QString csv = chosenFile + ".csv";
        QVERIFY2(QFile::exists(csv), qPrintable(boxes.join("|")));

        // Readouts at a few cursor positions across the plot.
        QList<int> cursors;
        QList<QStringList> readouts;
        const PlotRect& r = w.session().view.rcPlot;
        // Four x positions, just inside the left edge, at a third, at half and just inside the
        // right edge, give cursor rows spread across the capture.
        for (int x : {r.left + 1, r.left + r.width / 3, r.left + r.width / 2, r.right() - 1}) {
            w.mouseMove(QPoint(x, r.top + 50), false);
            // nCursor is the sample index under the pointer; it becomes the row asked of the
            // script.
            cursors << w.session().view.nCursor;
            readouts << QStringList{w.readout("lbTime").trimmed(), w.readout("lbValue1").trimmed(),
                                    w.readout("lbValue2").trimmed()};
        }
        // The cursor moves forward across the plot, so the positions picked different samples.
        QVERIFY(cursors.first() < cursors.last());

        const CsvReadBack back = ReadBack(csv, sampleMs, cursors);
        const QString ch1 = QString::fromStdString(w.session().CH[0].strName);
        const QString ch2 = QString::fromStdString(w.session().CH[1].strName);
        QCOMPARE(back.header, (QStringList{"time_ms", ch1, ch2}));
        QVERIFY2(ch1.contains('[') && ch1.contains(']'), qPrintable(ch1));  // variable [unit]
        QCOMPARE(back.rows, count);
        QCOMPARE(back.ragged, 0);
        // The script's largest deviation of a time step from the sample time must stay under 1e-6
        // ms.
        QVERIFY2(back.stepDeviation >= 0 && back.stepDeviation < 1e-6,
                 qPrintable(QString::number(back.stepDeviation)));
        QCOMPARE(back.asked.size(), cursors.size());
        bool moving = false;
        for (int i = 0; i < cursors.size(); ++i) {
            const QStringList& row = back.asked[i];
            QCOMPARE(row.size(), 3);
            // The time readout shows two decimals.
            QVERIFY2(std::abs(row[0].toDouble() - readouts[i][0].toDouble()) < 0.0051,
                     qPrintable(row[0] + " against " + readouts[i][0]));
            // The CSV time equals index times sample time, within QCOMPARE's tolerance for
            // doubles.
            QCOMPARE(row[0].toDouble(), cursors[i] * sampleMs);
            // Values are compared as text, so the CSV must print each value exactly as the cursor
            // readout does.
            QCOMPARE(row[1], readouts[i][1]);
            QCOMPARE(row[2], readouts[i][2]);
            moving = moving || row[1].toDouble() != 0;
        }
        QVERIFY2(moving, "the motor turned, so the speed is not 0 everywhere");

        // orva-cli from the saved capture writes the same file.
        const QString scp = QString::fromStdString(home->path("cap.scp").string());
        const QString cli = QString::fromStdString(home->path("cli.csv").string());
        // The window writes the capture as .scp, the CLI exports that file, and the two CSV files
        // must be identical byte for byte.
        QVERIFY(w.saveAs(scp));
        QProcess p;
        p.start(QString(ORVA_BINARY_DIR) + "/src/cli/orva-cli",
                {"scope", "export", scp, "--csv", cli});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(Contents(cli), Contents(csv));
    }
};

// Builds the application and runs each private slot, with init before and cleanup after each test.
QTEST_MAIN(ScopeCsvGuiTest)
#include "csv_gui_test.moc"
