// The list editor's Word, Excel and text lists and its printed report, against the virtual
// drive in-process: save a read set as a list, open the list in a new editor, preview the
// report, and print the report to PDF.
#include <QDialog>
#include <QPrinter>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/ParaReport.h"
#include "params/Parathread.h"
#include "params/ui/ParaList_F.h"
#include "params/ui/ParaPrint.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "ui/DialogHooks.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {
// Timeout in milliseconds for the QTRY waits, giving 30 seconds for a full read or a file load
// against the virtual drive.
constexpr int kWait = 30000;

// Counts PDF pages by having pdftoppm write one low-resolution PNG per page into dir and counting
// the .png files there. Returns -1 when the command fails. Any .png already in dir is counted too,
// so dir must hold none beforehand.
int PdfPages(const std::filesystem::path& pdf, const std::filesystem::path& dir) {
    const std::string cmd = "pdftoppm -r 20 -png " + pdf.string() + " " + (dir / "pg").string();
    if (std::system(cmd.c_str()) != 0) return -1;
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".png") ++n;
    return n;
}
}  // namespace

class ParaPrintGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    // Message-box texts in the order the box hook saw them. The hook answers true, so no box waits
    // for a user.
    QStringList boxes;
    // Each dialog recorded as "objectName:windowTitle". The hook rejects it at once, so opening a
    // dialog never blocks the test.
    QStringList dialogTitles;
    // The path the file hook hands back for any save or open prompt. It is set before each call
    // that asks for a file.
    QString chosenFile;

  private slots:
    // Runs before each test: a fresh temporary home and settings, link globals for the in-process
    // port with one retry, and a virtual ORVA-B drive of firmware 1023.
    void init() {
        home = std::make_unique<test::TempHome>();
        OpenSettingsFiles();
        OnLine = true;
        ComPort = 0;
        ComStat = 1;
        ComBaud = 1;
        ComPtrtl = 0;
        gComm.SetRetryCount(1);
        vdrive::DriveOptions o;
        o.family = "B";
        o.firmware = 1023;
        drive = test::PutDrive(o);
        boxes.clear();
        dialogTitles.clear();
        SetParaBoxHook([this](QWidget*, const QString&, const QString& text, bool) {
            boxes.push_back(text);
            return true;
        });
        SetParaDialogHook([this](QDialog* d) {
            dialogTitles.push_back(d->objectName() + ":" + d->windowTitle());
            return int(QDialog::Rejected);
        });
        SetParaFileHook([this](QWidget*, const QString&, bool) { return chosenFile; });
    }

    // The parameter thread is stopped and waited for before it is destroyed, and the hooks are
    // cleared before the temporary home goes.
    void cleanup() {
        if (thrdPara) {
            thrdPara->Stop();
            thrdPara->WaitIdle(std::chrono::seconds(30));
        }
        thrdPara.reset();
        test::ReleaseTestLine();
        SetParaBoxHook(nullptr);
        SetParaDialogHook(nullptr);
        SetParaFileHook(nullptr);
        home.reset();
    }

    void listsSavedAndOpenedByTheEditor() {
        TParaList_F w;
        // Printing before anything is read gives only the "No Parameters Opened" box.
        w.printParameters(false);
        QCOMPARE(boxes.value(0), QString("No Parameters Opened !"));
        w.readParameters();
        QTRY_VERIFY_WITH_TIMEOUT(w.loaded() && !w.busy() && w.editorEnabled(), kWait);
        // Each format round-trips: save the read set, open it in a second editor, then compare the
        // group count and every value.
        for (const char* name : {"list.xlsx", "list.docx", "list.txt"}) {
            chosenFile = QString::fromStdString(home->path(name).string());
            boxes.clear();
            w.saveFile();
            QCOMPARE(boxes.value(0), QString("Parameter File Save OK !"));

            TParaList_F other;
            boxes.clear();
            other.openFileByName(chosenFile);
            QTRY_VERIFY_WITH_TIMEOUT(other.loaded() && !other.busy() && other.editorEnabled(),
                                     kWait);
            QCOMPARE(boxes.value(0), QString("Read from Para File OK !"));
            const PARA_CLASS& a = w.workPara();
            const PARA_CLASS& b = other.workPara();
            QCOMPARE(b.nTotGpNo, a.nTotGpNo);
            // Bounds come from the saved set; the equal group count checked just above keeps the
            // indexing of b in range.
            for (int g = 0; g < a.nTotGpNo; ++g)
                for (int i = 0; i < a.recordCount(g); ++i)
                    QCOMPARE(b.pParAry[size_t(g)][size_t(i)].nValue,
                             a.pParAry[size_t(g)][size_t(i)].nValue);
            QVERIFY(other.windowTitle().contains(QString(name)));
        }
        // Print and Print Diff. open the preview.
        QAction* print = w.findChild<QAction*>("tbParaPrint");
        QAction* diff = w.findChild<QAction*>("tbParaDif");
        QVERIFY(print && diff && print->isEnabled() && diff->isEnabled());
        // The hook rejects the preview, so its recorded title is the whole observable effect of
        // the trigger.
        diff->trigger();
        QCOMPARE(dialogTitles, QStringList{"ParaPrintPreview:Parameter Print Preview"});
    }

    void reportPrintsToPdf() {
        const int per = ParaReportRowsPerPage();
        std::vector<ParaPrintRow> rows;
        // All rows sit in group 0, so the report carries exactly one group band.
        for (int i = 0; i < per * 2; ++i) rows.push_back({0, i, "1", "Pc", "ms", "", "0"});
        const office::PdfDocument doc = LayoutParaReport(ParaReportTitles{}, rows);
        // Twice the rows per page plus the one band line need one line more than two pages. With
        // per = 40, 81 lines fill pages of 40, 40 and 1.
        QCOMPARE(doc.pages.size(), size_t(3));  // the group band takes one line
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const auto pdf = home->path("report.pdf");
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        QVERIFY(RenderParaReport(printer, doc));
        // The rendered PDF must have the same three pages as the layout.
        QCOMPARE(PdfPages(pdf, home->dir()), 3);
    }
};

// QTEST_MAIN builds the Qt application and runs each private slot as a test, with init before it
// and cleanup after it.
QTEST_MAIN(ParaPrintGuiTest)
#include "paraprint_gui_test.moc"
