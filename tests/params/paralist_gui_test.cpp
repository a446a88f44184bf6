// The parameter list editor against the virtual drive in-process: read, entry checks, write
// all, the communication question, compare and conversion between the two ORVA-B firmwares,
// .par files, and the keypad name dialog. Boxes and dialogs go through the editor's hooks.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "base/State.h"
#include "base/Texts.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/FileObj.h"
#include "params/ParaDb.h"
#include "params/ParaListLogic.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"
#include "params/ui/ParaDialogs.h"
#include "params/ui/ParaGridModel.h"
#include "params/ui/ParaList_F.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "ui/DialogHooks.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {
// Timeout in milliseconds for every QTRY wait below, so a stuck read, write or compare fails after
// 30 s instead of hanging the run.
constexpr int kWait = 30000;

// Returns the row position of record number `no` inside group `g`, or -1 when the group has no
// such record. The models, `applyEntry` and the mark checks take this position, not the parameter
// number, so every lookup by P-number goes through here.
int IndexOf(const PARA_CLASS& set, int g, int no) {
    for (int i = 0; i < set.recordCount(g); ++i)
        if (set.pParAry[size_t(g)][size_t(i)].nNo == no) return i;
    return -1;
}
}  // namespace

// Each slot runs the editor widget in-process against a `VirtualDrive`. Message boxes, dialogs and
// file choosers are answered through the hooks set in `init`, so no test ever waits on a user.
class ParaListGuiTest : public QObject {
    Q_OBJECT

  private:
    // Recreated in each `init` and dropped last in `cleanup`, so every test starts from an empty
    // user directory.
    std::unique_ptr<test::TempHome> home;
    // Replaced by every `attach`; a test calls `attach` between steps to make the same editor meet
    // a different drive.
    std::shared_ptr<vdrive::VirtualDrive> drive;
    QStringList boxes;  // every box text shown
    QStringList asked;  // every question
    // What the box hook returns for a question; `init` resets it to true.
    bool answer = true;
    // Fills a dialog by its objectName; none: Rejected.
    std::map<QString, std::function<int(QDialog*)>> dialogs;
    // Returned by the file hook for every open or save chooser, whatever its title or mode.
    QString chosenFile;

    // Builds a fresh virtual drive of the given family and firmware through `test::PutDrive` and
    // keeps it, so the registers can be read and set later.
    void attach(int firmware, const char* family = "B") {
        vdrive::DriveOptions o;
        o.family = family;
        o.firmware = firmware;
        drive = test::PutDrive(o);
    }

    // Reads the drive into the editor and waits for the end.
    void readInto(TParaList_F& w) {
        w.readParameters();
        // All three conditions are needed: `loaded` alone can turn true before the thread is
        // finished and the editor is enabled again.
        QTRY_VERIFY_WITH_TIMEOUT(w.loaded() && !w.busy() && w.editorEnabled(), kWait);
    }

    // Same wait as `readInto` without `loaded`, for after writes, compares and conversions on a
    // workspace that is already loaded.
    void waitIdle(TParaList_F& w) {
        QTRY_VERIFY_WITH_TIMEOUT(!w.busy() && w.editorEnabled(), kWait);
    }

  private slots:
    // Qt Test runs this before every test slot.
    void init() {
        home = std::make_unique<test::TempHome>();
        // The shipped parameter descriptions.
        std::filesystem::copy_file(
            std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft/SysMessage.ini",
            home->path("SysMessage.ini"));
        // Runs after the copy, so the descriptions in the temporary home are present when the
        // settings are opened.
        OpenSettingsFiles();
        OnLine = true;
        ComPort = 0;
        ComStat = 1;
        ComBaud = 1;
        ComPtrtl = 0;
        // One retry keeps a failing exchange with the virtual drive short.
        gComm.SetRetryCount(1);
        // When the port has to be reopened, it is closed and opened again with the current
        // `ComPort`, `ComBaud` and `ComPtrtl` globals.
        SetPortReopenHook([] {
            gComm.ClosePort();
            return gComm.OpenPort(ComPort, ComBaud, ComPtrtl);
        });
        boxes.clear();
        asked.clear();
        answer = true;
        dialogs.clear();
        // Questions go to `asked` and get `answer`; every other box goes to `boxes` and counts as
        // confirmed. Tests read `boxes.last()` to see the outcome of an action.
        SetParaBoxHook([this](QWidget*, const QString&, const QString& text, bool question) {
            (question ? asked : boxes).push_back(text);
            return question ? answer : true;
        });
        // Looks up the dialog's `objectName` in `dialogs`. A dialog with no handler is rejected,
        // so an unexpected dialog cancels its action instead of blocking.
        SetParaDialogHook([this](QDialog* d) {
            auto it = dialogs.find(d->objectName());
            return it == dialogs.end() ? int(QDialog::Rejected) : it->second(d);
        });
        SetParaFileHook([this](QWidget*, const QString&, bool) { return chosenFile; });
        // The default drive for every test: family B, firmware 1023.
        attach(1023);
    }

    // Stops and joins the parameter thread before resetting it, and before the port is released,
    // so no exchange is still running. The hooks are cleared before `home` goes because their
    // lambdas capture `this`.
    void cleanup() {
        if (thrdPara) {
            thrdPara->Stop();
            thrdPara->WaitIdle(std::chrono::seconds(30));
        }
        thrdPara.reset();
        ForceReleasePort();
        SetPortReopenHook(nullptr);
        test::ReleaseTestLine();
        SetParaBoxHook(nullptr);
        SetParaDialogHook(nullptr);
        SetParaFileHook(nullptr);
        home.reset();
    }

    void readFillsEveryGroupAndChecksEntries() {
        TParaList_F w;
        readInto(w);
        PARA_CLASS& set = w.workPara();
        // One tab per group, and each group's model has exactly one row per record.
        QVERIFY(set.nTotGpNo >= 5);
        QCOMPARE(w.tabs()->count(), set.nTotGpNo);
        for (int g = 0; g < set.nTotGpNo; ++g) {
            ParaGridModel* m = w.groupModel(g);
            QVERIFY(m);
            QCOMPARE(m->rowCount(), set.recordCount(g));
            for (int i = 0; i < m->rowCount(); ++i) {
                // Absent records show no value, so only the present ones are checked against
                // `FormatParaValue`.
                if (set.pParAry[size_t(g)][size_t(i)].Conf.isAbsent()) continue;
                QVERIFY2(m->row(i).valueShown, qPrintable(QString("P%1 row %2").arg(g).arg(i)));
                QCOMPARE(
                    m->data(m->index(i, kColValue), Qt::DisplayRole).toString().toStdString(),
                    FormatParaValue(m->row(i).item.Conf, set.pParAry[size_t(g)][size_t(i)].nValue));
            }
        }
        // Nothing has been saved to a file yet.
        QCOMPARE(w.savedState(), QString("No Saved !"));
        // The descriptions of the shipped texts fill the last column.
        QCOMPARE(
            w.groupModel(1)->data(w.groupModel(1)->index(0, kColDesc), Qt::DisplayRole).toString(),
            QString("Pulse input type"));

        // 3000 for a maximum of 2000 (P1-61) is refused and changes nothing.
        const int i61 = IndexOf(set, 1, 61);
        QVERIFY(i61 >= 0);
        const int32_t before = set.pParAry[1][size_t(i61)].nValue;
        // With false the entry stays in the workspace; `writingStationAsksForThePcSetting` passes
        // true.
        w.applyEntry(1, i61, "3000", false);
        // `value(size - 1)` gives an empty string instead of failing when no box was shown.
        QCOMPARE(boxes.value(boxes.size() - 1),
                 QString("Value Exceeds Min or Max Limit !\n\nMax Value is : 2000"));
        QCOMPARE(set.pParAry[1][size_t(i61)].nValue, before);
        // An empty mark means the row is not queued for writing.
        QCOMPARE(w.groupModel(1)->mark(i61), QString());

        // "1.5" for one decimal place (P1-37) is stored as 15 and marked for writing.
        const int i37 = IndexOf(set, 1, 37);
        w.applyEntry(1, i37, "1.5", false);
        QCOMPARE(set.pParAry[1][size_t(i37)].nValue, 15);
        QCOMPARE(w.groupModel(1)->mark(i37), QString("*"));
        QCOMPARE(set.pParAry[1][size_t(i37)].bToWrite, uint8_t(1));

        // Through the cell editor: Enter writes at once.
        QTableView* v = w.groupView(1);
        w.tabs()->setCurrentWidget(v);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QModelIndex cell = w.groupModel(1)->index(i37, kColValue);
        v->setCurrentIndex(cell);  // selecting the cell opens the edit field
        auto* ed = v->viewport()->findChild<QLineEdit*>("edtValue");
        // If selecting the cell did not open the editor, it is opened explicitly.
        if (!ed) {
            v->edit(cell);
            ed = v->viewport()->findChild<QLineEdit*>("edtValue");
        }
        QVERIFY(ed);
        ed->selectAll();
        QTest::keyClicks(ed, "2.5");
        // Return commits "2.5", stored as 25 with one decimal, and starts the write at once. The
        // drive register then holds 25 and the write mark is cleared.
        QTest::keyClick(ed, Qt::Key_Return);
        QCOMPARE(set.pParAry[1][size_t(i37)].nValue, 25);
        waitIdle(w);
        QCOMPARE(drive->reg(ParaAddress(1, 37)), uint16_t(25));
        QCOMPARE(w.groupModel(1)->mark(i37), QString());
    }

    // A plain ORVA-A cannot hand out its configuration: on a fresh install the shipped one
    // of its version is used, and nothing is stored in the user's database.
    void plainOrvaAReadsWithTheShippedConfiguration() {
        std::filesystem::create_directories(home->path("Data"));
        std::filesystem::copy_file(
            std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft/Data/Shipped_Cfg.sqlite",
            home->path("Data/Shipped_Cfg.sqlite"));
        // Replaces the default drive with a family A drive of firmware 1012, after the shipped
        // database has been copied into `Data`.
        attach(1012, "A");
        TParaList_F w;
        readInto(w);
        // The read must finish without showing any box.
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join("|")));
        PARA_CLASS& set = w.workPara();
        QCOMPARE(set.nParaVer, 1012);
        // Zero here, unlike the nearest-older case in
        // `parFilesRoundTripAndOlderConfigurationInRed`, where the flag is set.
        QCOMPARE(set.bOpenFakePar, uint8_t(0));
        QVERIFY(set.totalRecords() > 100);
        QCOMPARE(w.tabs()->count(), set.nTotGpNo);
        ConfigDatabase own;
        QVERIFY(own.open(home->path("Data/ORVA_ALL.sqlite")));
        std::vector<int32_t> versions;
        // The user's own database opens, but holds no versions of its own for 1, so the shipped
        // configuration was used without being copied into it.
        QVERIFY(own.OwnVersions(1, versions));
        QVERIFY(versions.empty());
    }

    void writeAllSkipsReadOnlyAndExcluded() {
        TParaList_F w;
        readInto(w);
        PARA_CLASS& set = w.workPara();
        const int i2 = IndexOf(set, 1, 2);
        // Changes P1-02 so that at least one real difference is written.
        w.applyEntry(1, i2, "7", false);
        // The write dialog is answered with "all", which sends every writable record, not only the
        // edited ones.
        dialogs["ParaWriteDlg_F"] = [](QDialog* d) {
            d->findChild<QRadioButton*>("rbAll")->setChecked(true);
            return int(QDialog::Accepted);
        };
        // The box count before the write, so the wait below reacts only to a new box.
        const qsizetype shown = boxes.size();
        w.writeParameters();
        // The marks are set before the thread starts.
        QCOMPARE(w.groupModel(0)->mark(IndexOf(set, 0, 0)), QString("/"));  // read-only
        QCOMPARE(w.groupModel(0)->mark(IndexOf(set, 0, 3)), QString("/"));  // excluded
        QTRY_VERIFY_WITH_TIMEOUT(boxes.size() > shown, kWait);
        QCOMPARE(boxes.last(), QString("Write Parameters to Device OK !"));
        waitIdle(w);
        QCOMPARE(drive->reg(ParaAddress(1, 2)), uint16_t(7));
        // After the write the skipped records keep their "/" mark, while the edited record's mark
        // is cleared.
        QCOMPARE(w.groupModel(0)->mark(IndexOf(set, 0, 0)), QString("/"));
        QCOMPARE(w.groupModel(0)->mark(IndexOf(set, 0, 3)), QString("/"));
        QCOMPARE(w.groupModel(1)->mark(i2), QString());  // written
    }

    void writingStationAsksForThePcSetting() {
        TParaList_F w;
        readInto(w);
        // P3-00 is entered with true, so it is written at once. The question comes only after the
        // drive's reply, so the test waits for it.
        w.applyEntry(3, IndexOf(w.workPara(), 3, 0), "1", true);
        QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), kWait);
        QCOMPARE(
            asked.last(),
            QString("Comm Parameter has been changed !\n\nChange PC setting for matching Drv ?"));
        waitIdle(w);
        // `answer` is true, yet `ComStat` still reads 1 and the port is open again after the
        // exchange.
        QCOMPARE(ComStat.load(), 1);
        QVERIFY(gComm.bOpened.load());
    }

    void compareWithAnotherVersionStops() {
        TParaList_F w;
        readInto(w);
        // The workspace holds 1023 while the drive now reports 1025.
        attach(1025);
        dialogs["ParaCmpType_F"] = [](QDialog* d) {
            d->findChild<QRadioButton*>("rbKind1")->setChecked(true);
            return int(QDialog::Accepted);
        };
        // The version mismatch is found before any thread work starts: the box appears at once and
        // the editor is not busy.
        w.compareParameters();
        QCOMPARE(boxes.last(), QString::fromStdString(CompareVersionStop(1023, 1025)));
        QVERIFY(boxes.last().endsWith("Convert the Version before Comparing !"));
        QVERIFY(!w.busy());

        // Against the same drive all values are equal.
        attach(1023);
        w.compareParameters();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.last() == "Parameters Compare Finished !", kWait);
        waitIdle(w);
        QVERIFY(std::find(w.logLines().begin(), w.logLines().end(), "All Parameters are Equal !") !=
                w.logLines().end());
    }

    void conversionAsksForTheChangedAndDefaultsTheNew() {
        // Both configurations in the database: read the newer drive first.
        {
            // Reading a 1025 drive in a scope stores its configuration in the database. The scope
            // then destroys that editor before the real one is created.
            attach(1025);
            TParaList_F w0;
            readInto(w0);
        }
        attach(1023);
        TParaList_F w;
        readInto(w);
        const int i09 = IndexOf(w.workPara(), 1, 9);
        // 150 in P1-09, one of the values whose kind changes in 1025.
        w.applyEntry(1, i09, "150", false);
        dialogs["ParaChgVer_F"] = [](QDialog* d) {
            d->findChild<QRadioButton*>("rbSelect")->setChecked(true);
            auto* c = d->findChild<QComboBox*>("cbxVersion");
            // Picks 1025 from the version list by its list text, e.g. "  1.025".
            c->setCurrentIndex(c->findText(QString::fromStdString(VersionListText(1025))));
            return int(QDialog::Accepted);
        };
        QStringList askedFor;
        // Records each target label, types "-150" and presses Enter. For P1-09 this is accepted;
        // for P2-31 the entry is refused, so the dialog result is not Accepted and the default
        // stays.
        dialogs["ParaCVTUser_F"] = [&askedFor](QDialog* d) {
            askedFor.push_back(d->findChild<QLabel*>("lblTarget")->text());
            auto* dlg = static_cast<TParaCVTUser_F*>(d);
            dlg->edtValue->setText("-150");
            dlg->enter();
            return d->result();
        };
        // The first box after this index is the refusal for P2-31; the box at `shown` is checked
        // below.
        const qsizetype shown = boxes.size();
        w.convertParameters();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty() && boxes.last() == "Version Conversion OK !",
                                 kWait);
        waitIdle(w);
        PARA_CLASS& set = w.workPara();
        QCOMPARE(set.DevInf.nVer, 1025);
        // The three speeds became signed and P2-31 hexadecimal: asked; the new P2-74 took its
        // default.
        QCOMPARE(askedFor.size(), 4);
        QVERIFY(askedFor[0].startsWith("P1 - 09"));
        QVERIFY(askedFor[3].startsWith("P2 - 31"));
        // "-150" is below a hexadecimal minimum of 0: refused, the default stays.
        QCOMPARE(boxes.value(shown), QString("Value Exceeds Min Limit !\n\nMin Value is 0x 0000"));
        QCOMPARE(set.FindByNo(2, 31)->nValue, int32_t(set.FindByNo(2, 31)->Conf.defValue()));
        QCOMPARE(set.FindByNo(1, 9)->nValue, -150);
        // 100 is the default P2-74 received as a new parameter.
        QCOMPARE(set.FindByNo(2, 74)->nValue, 100);
        // P0-00 carries the version after conversion.
        QCOMPARE(set.FindByNo(0, 0)->nValue, 1025);
        const auto& lines = w.logLines();
        auto at = std::find(lines.begin(), lines.end(), "P2 - 74 : A New Parameter !(3)");
        QVERIFY(at != lines.end());
        // The line right after the new-parameter report says the default was used.
        QCOMPARE(*(at + 1), std::string("       Use Default Value !"));
    }

    // The editor and orva-cli share one session: read a 1.023 drive, convert to 1.025 (the
    // group 1 questions answered -150, the others left at the default), compare with a 1.025
    // drive; both log the same conversion and compare lines.
    void editorAndCliSessionLogTheSameChain() {
        {
            attach(1025);
            TParaList_F w0;
            readInto(w0);
        }
        // Used for both the editor run and the `ParaSession` run, so both chains start from the
        // same register values.
        auto setUpOldDrive = [this] {
            attach(1023);
            drive->setReg(0x0137, 4500);  // P1-55
            drive->setReg(0x0109, 300);   // P1-09, becomes signed
        };
        // A line of the session: a parameter's report or its outcome.
        auto sessionLines = [](const std::vector<std::string>& all) {
            // Keeps lines like "P1 - 55 = ..." (`P`, a digit, " - " at position 2, longer than 4
            // characters) and outcome lines starting with seven blanks. It drops status lines such
            // as "Parameters Compare Finished !", which the two callers report differently.
            std::vector<std::string> out;
            for (const std::string& s : all)
                if ((s.size() > 4 && s[0] == 'P' &&
                     std::isdigit(static_cast<unsigned char>(s[1])) && s.find(" - ") == 2) ||
                    s.rfind("       ", 0) == 0)
                    out.push_back(s);
            return out;
        };

        setUpOldDrive();
        TParaList_F w;
        readInto(w);
        dialogs["ParaChgVer_F"] = [](QDialog* d) {
            d->findChild<QRadioButton*>("rbSelect")->setChecked(true);
            auto* c = d->findChild<QComboBox*>("cbxVersion");
            c->setCurrentIndex(c->findText(QString::fromStdString(VersionListText(1025))));
            return int(QDialog::Accepted);
        };
        // Only P1 targets get "-150". Any other target returns 0 without accepting, which keeps
        // the default, like the session's `nullopt` below.
        dialogs["ParaCVTUser_F"] = [](QDialog* d) {
            if (!d->findChild<QLabel*>("lblTarget")->text().startsWith("P1")) return 0;
            auto* dlg = static_cast<TParaCVTUser_F*>(d);
            dlg->edtValue->setText("-150");
            dlg->enter();
            return d->result();
        };
        // Lines logged by the read are left out of the comparison; only the conversion and compare
        // lines count.
        const size_t before = w.logLines().size();
        w.convertParameters();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty() && boxes.last() == "Version Conversion OK !",
                                 kWait);
        waitIdle(w);
        attach(1025);
        // P1-55 differs from the converted 4500, so the compare logs at least one difference line.
        drive->setReg(0x0137, 4000);
        dialogs["ParaCmpType_F"] = [](QDialog* d) {
            d->findChild<QRadioButton*>("rbKind1")->setChecked(true);
            return int(QDialog::Accepted);
        };
        w.compareParameters();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.last() == "Parameters Compare Finished !", kWait);
        waitIdle(w);
        const std::vector<std::string> editor = sessionLines(
            std::vector<std::string>(w.logLines().begin() + long(before), w.logLines().end()));

        // The same chain as orva-cli runs it.
        ConfigDatabase db;
        QVERIFY(db.open());
        CParaThread thread;
        ParaSession session(thread, db);
        std::vector<std::string> cli;
        session.log = [&cli](const std::string& s) { cli.push_back(s); };
        // Mirrors the dialog handler: group 1 targets get -150, every other target takes the
        // default.
        session.answer = [](const PARA_ITEM&, const PARA_ITEM& t) -> std::optional<int32_t> {
            if (t.nGp == 1) return -150;
            return std::nullopt;
        };
        setUpOldDrive();
        PARA_CLASS old, work;
        // `old` is shaped by the plan for the 1023 drive and filled by running that plan's own
        // command and follow-up.
        const ParaLoadPlan read = PlanDriveRead(db, DEV_INF{3, 2, 0, 1023});
        ApplyPlan(old, read);
        QVERIFY(session.Run(old, read.command, read.followUp));
        // `work` takes the 1025 layout. With `source` set to `old`, the conversion run fills it
        // from `old` using the configuration in the database.
        ApplyPlan(work, PlanDriveRead(db, DEV_INF{3, 2, 0, 1025}));
        session.source = &old;
        QVERIFY(session.Run(work, kParaCmdConfFromDb, kFuConvert));
        attach(1025);
        drive->setReg(0x0137, 4000);
        // Kind 1 is the session's counterpart of the editor's `rbKind1` button.
        session.compareKind = 1;
        QVERIFY(session.Run(work, kParaCmdCompare, kFuNothing));

        QVERIFY(std::find(cli.begin(), cli.end(), "       A New Value Entered !") != cli.end());
        QVERIFY(std::any_of(cli.begin(), cli.end(),
                            [](const std::string& s) { return s.rfind("P1 - 55 = ", 0) == 0; }));
        // Every line the session logged is a parameter or outcome line, so the filter applied to
        // the editor output removes nothing the session would keep.
        QCOMPARE(cli, sessionLines(cli));
        QCOMPARE(editor, cli);
    }

    void parFilesRoundTripAndOlderConfigurationInRed() {
        TParaList_F w;
        readInto(w);
        const int i2 = IndexOf(w.workPara(), 1, 2);
        w.applyEntry(1, i2, "9", false);
        // The save and open choosers both return this path through the file hook.
        chosenFile = QString::fromStdString(home->path("set.par").string());
        w.saveFile();
        QCOMPARE(boxes.last(), QString("Parameter File Save OK !"));
        // After a save, the saved-state text shows the file path instead of "No Saved !".
        QCOMPARE(w.savedState(), chosenFile);

        TParaList_F w2;
        w2.openParFile(chosenFile);
        QTRY_VERIFY_WITH_TIMEOUT(w2.loaded() && !w2.busy(), kWait);
        QCOMPARE(boxes.last(), QString("Read from Para File OK !"));
        QCOMPARE(w2.workPara().FindByNo(1, 2)->nValue, 9);
        QCOMPARE(w2.savedState(), chosenFile);

        // A file of version 1024 without its configuration: the nearest older one, in red.
        PARA_CLASS copy;
        QVERIFY(copy.CopyClass(w.workPara()));
        copy.DevInf.nVer = 1024;
        std::string bytes = BuildParFile(copy, MDL_INF{}, "test", false);
        bytes[128] = 0;
        bytes.resize(bytes.size() - size_t(40 * copy.totalRecords()));
        home->write("old.par", bytes);
        TParaList_F w3;
        w3.openParFile(QString::fromStdString(home->path("old.par").string()));
        QTRY_VERIFY_WITH_TIMEOUT(w3.loaded() && !w3.busy(), kWait);
        // Opening falls back to 1023, the nearest older configuration, and sets `bOpenFakePar`.
        // The code column is painted red, and the value 9 still comes through.
        QCOMPARE(w3.workPara().DevInf.nVer, 1023);
        QVERIFY(w3.workPara().bOpenFakePar);
        const QVariant fg =
            w3.groupModel(1)->data(w3.groupModel(1)->index(0, kColCode), Qt::ForegroundRole);
        QCOMPARE(fg.value<QBrush>().color(), QColor(Qt::red));
        QCOMPARE(w3.workPara().FindByNo(1, 2)->nValue, 9);
    }

    void keypadBlockWrittenAndReadBack() {
        TParaList_F w;
        readInto(w);
        const int i2 = IndexOf(w.workPara(), 1, 2);
        w.applyEntry(1, i2, "11", false);
        // After the read, the editor is switched to a keypad drive, so the write goes through the
        // keypad file and name dialogs.
        attach(105, "KPA");
        QString scannedBefore;
        dialogs["ParaKpdFiles_F"] = [&scannedBefore](QDialog* d) {
            auto* dlg = static_cast<TParaKpdFiles_F*>(d);
            dlg->scan();
            // Only the first scan is kept, because the handler can run more than once; that scan
            // must show the target cell as empty.
            if (scannedBefore.isEmpty()) scannedBefore = dlg->grdFiles->item(4, 4)->text();
            dlg->grdFiles->setCurrentCell(4, 4);  // block 3
            return int(QDialog::Accepted);
        };
        dialogs["ParaKpdInputFileName_F"] = [](QDialog* d) {
            auto* dlg = static_cast<TParaKpdInputFileName_F*>(d);
            dlg->edtName->setText("A1");
            dlg->accept();
            return d->result();
        };
        w.writeParameters();
        QTRY_VERIFY_WITH_TIMEOUT(
            !boxes.isEmpty() && boxes.last() == "Write Parameters to Device OK !", kWait);
        waitIdle(w);
        // Before the write, cell (4, 4) read "   Empty".
        QCOMPARE(scannedBefore, QString("   Empty"));

        TParaList_F r;
        QString scannedAfter;
        dialogs["ParaKpdFiles_F"] = [&scannedAfter](QDialog* d) {
            auto* dlg = static_cast<TParaKpdFiles_F*>(d);
            dlg->scan();
            scannedAfter = dlg->grdFiles->item(4, 4)->text();
            dlg->grdFiles->setCurrentCell(4, 4);
            return int(QDialog::Accepted);
        };
        r.readParameters();
        QTRY_VERIFY_WITH_TIMEOUT(r.loaded() && !r.busy(), kWait);
        QCOMPARE(boxes.last(), QString("Read from KeyPad OK !"));
        // Reading back, the same cell shows a "B…" name ending in the extended name " - A1", and
        // the values and identity come from the written block.
        QVERIFY2(scannedAfter.startsWith("B") && scannedAfter.endsWith(" - A1"),
                 qPrintable(scannedAfter));
        QCOMPARE(r.workPara().FindByNo(1, 2)->nValue, 11);
        QCOMPARE(r.workPara().DevInf.identityCode(), 0x30002);
    }

    void keypadNameOfOneCharacterRefused() {
        // Built directly with true; the one-character name is refused with the two-character text
        // and the dialog stays open.
        TParaKpdInputFileName_F dlg(nullptr, "B#L400W - A1", "B#L400W - ", "A1", true);
        dlg.edtName->setText("A");
        dlg.accept();
        QCOMPARE(boxes.last(), QString("Extended File Name Must be 2 characters!"));
        QVERIFY(dlg.result() != QDialog::Accepted);
        // Lowercase "a1" passes in this mode.
        dlg.edtName->setText("a1");
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // A rename takes digits and capitals only.
        TParaKpdInputFileName_F ren(nullptr, "B#L400W - A1", "B#L400W - ", "A1", false);
        ren.edtName->setText("a1");
        ren.accept();
        QCOMPARE(boxes.last(), QString("File Name must be numbers!"));
        QVERIFY(ren.result() != QDialog::Accepted);
    }
};

// `QTEST_MAIN` supplies `main` with the `QApplication` the widgets need. The moc include is
// required because `Q_OBJECT` sits in this .cpp.
QTEST_MAIN(ParaListGuiTest)
#include "paralist_gui_test.moc"
