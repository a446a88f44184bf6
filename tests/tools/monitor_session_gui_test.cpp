// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor window and `orva-cli monitor` share one monitor session: both are driven through
// the same exchange of the drive on the line (an ORVA-B taken off, an ORVA-A put on while they
// poll) against the in-process virtual drive, and what each reports is compared: the rows
// before and after; the window's log and the command line's output go on under the new
// device's header.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "app/ui/Main_F.h"
#include "base/State.h"
#include "cli/CliRun.h"
#include "cli/Interrupt.h"
#include "link/Orva_com.h"
#include "support/TestLine.h"
#include "tools/Monthread.h"
#include "tools/ShippedTexts.h"
#include "tools/ui/MonState_F.h"
#include "vdrive/InProcessPort.h"

using namespace orva;

namespace {

constexpr int kWait = 30000;

// An output stream one thread writes while another reads what it holds so far.
class SharedText : public std::streambuf {
  public:
    QString text() const {
        std::lock_guard lock(m_);
        return QString::fromStdString(s_);
    }

  protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        std::lock_guard lock(m_);
        s_.push_back(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        std::lock_guard lock(m_);
        s_.append(p, static_cast<size_t>(n));
        return n;
    }

  private:
    mutable std::mutex m_;
    std::string s_;
};

// orva-cli on a thread of its own, as a user runs it while the drive on the line changes; it
// ends as on Ctrl+C.
class CliInBackground {
  public:
    explicit CliInBackground(const std::vector<std::string>& words) {
        std::vector<std::string> args = {"--station",        "1", "--baud-index", "1",
                                         "--protocol-index", "0"};
        args.insert(args.end(), words.begin(), words.end());
        thread_ = std::thread([this, args] {
            status_ = cli::RunCommandLine(args, out_, err_);
            done_ = true;
        });
    }
    ~CliInBackground() { interrupt(); }
    CliInBackground(const CliInBackground&) = delete;
    CliInBackground& operator=(const CliInBackground&) = delete;

    // Interrupts the command (again until it has ended: it clears the flag as it starts) and
    // gives its exit status.
    int interrupt() {
        if (!thread_.joinable()) return status_;
        while (!done_) {
            cli::gInterrupted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_.join();
        cli::gInterrupted = false;
        return status_;
    }
    QString out() const { return outText_.text(); }
    QString err() const { return errText_.text(); }

  private:
    SharedText outText_, errText_;
    std::ostream out_{&outText_}, err_{&errText_};
    std::atomic<int> status_{-1};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

QList<int> Indices(const QJsonArray& items) {
    QList<int> v;
    for (const QJsonValue& i : items) v.push_back(i.toObject()["index"].toInt(-1));
    return v;
}

// The row names of each header "time_s<TAB>name<TAB>..." in the command line's output, and the
// number of value rows printed under the last one.
struct CliTable {
    QList<QStringList> headers;
    int rowsUnderLast = 0;
};
CliTable ParseCli(const QString& text) {
    CliTable t;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        QStringList cells = line.split('\t');
        if (cells.first() == "time_s") {
            cells.removeFirst();
            t.headers.push_back(cells);
            t.rowsUnderLast = 0;
        } else if (!t.headers.isEmpty() && cells.size() == t.headers.last().size() + 1) {
            ++t.rowsUnderLast;
        }
    }
    return t;
}

QStringList RowNames(const TMonState_F& w) {
    QStringList names;
    for (int i = 0; i < w.rowCount(); ++i) names.push_back(w.rowName(i));
    return names;
}

}  // namespace

class MonitorSessionGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::ShippedTextsHome> home;
    test::SwitchableLine line;
    std::unique_ptr<TMonThread> thread;
    QStringList boxes;

    void attach(const char* family, int firmware) {
        vdrive::DriveOptions o;
        o.family = family;
        o.firmware = firmware;
        line.put(std::make_shared<vdrive::VirtualDrive>(o));
    }

  private slots:
    void init() {
        home = std::make_unique<test::ShippedTextsHome>();
        test::UseTestLine(vdrive::InProcessPortFactory(line.endpoint()), 0);
        boxes.clear();
        SetMainMessageHook([this](QWidget*, const QString& t) { boxes.push_back(t); });
        thread = std::make_unique<TMonThread>();
        attach("B", 1025);
    }

    void cleanup() {
        thread->StopAndWait();
        thread.reset();
        SetMainMessageHook(nullptr);
        test::ReleaseTestLine();
        home.reset();
    }

    void windowAndCommandLineFollowTheSameExchange() {
        // The window: rows for the ORVA-B, a log under way, then the ORVA-A.
        QStringList windowBefore, windowAfter;
        const auto log = home->path("window.csv");
        {
            TMonState_F w(*thread);
            w.show();
            QTRY_COMPARE_WITH_TIMEOUT(w.rowCount(), 27, kWait);
            windowBefore = RowNames(w);
            QString error;
            QVERIFY2(w.startLog(QString::fromStdString(log.string()), &error), qPrintable(error));
            QTRY_VERIFY_WITH_TIMEOUT(w.valueText(26) != "-----", kWait);
            attach("A", 3203);
            QTRY_COMPARE_WITH_TIMEOUT(w.rowCount(), 15, kWait);
            // A value of the new device arrived in its last row.
            QTRY_VERIFY_WITH_TIMEOUT(w.valueText(14) != "-----" && w.valueText(14) != "-  -  -",
                                     kWait);
            windowAfter = RowNames(w);
            QCOMPARE(w.rebuilds(), 2);
            QCOMPARE(w.runCaption(), QString("Stop"));  // it goes on monitoring
            w.close();
        }
        QCOMPARE(windowBefore.size(), 27);
        QCOMPARE(windowBefore[6], QString("6 : Motor speed"));
        QCOMPARE(windowAfter.size(), 15);

        // The window's log goes on in the same file: the new device's header after an empty
        // line, and its rows have its 15 items.
        {
            std::ifstream in(log);
            std::vector<std::string> lines;
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            QVERIFY(!lines.empty());
            QCOMPARE(std::count(lines[0].begin(), lines[0].end(), ','), 27L);
            const auto blank = std::find(lines.begin(), lines.end(), "");
            QVERIFY(blank != lines.end() && blank + 2 < lines.end());
            QVERIFY2(blank[1].starts_with("time_s,0 : "), blank[1].c_str());
            QCOMPARE(std::count(blank[1].begin(), blank[1].end(), ','), 15L);
            QCOMPARE(std::count(blank[2].begin(), blank[2].end(), ','), 15L);
        }

        // The command line on the same exchange.
        attach("B", 1025);
        CliInBackground run({"monitor", "--interval", "0"});
        QTRY_VERIFY_WITH_TIMEOUT(ParseCli(run.out()).rowsUnderLast >= 1, kWait);
        attach("A", 3203);
        QTRY_VERIFY_WITH_TIMEOUT(
            ParseCli(run.out()).headers.size() == 2 && ParseCli(run.out()).rowsUnderLast >= 2,
            kWait);
        QCOMPARE(run.interrupt(), 0);
        const CliTable table = ParseCli(run.out());
        QCOMPARE(table.headers.size(), 2);
        QCOMPARE(table.headers[0], windowBefore);
        QCOMPARE(table.headers[1], windowAfter);
        QVERIFY2(run.err().contains("monitor: the drive was exchanged; now ORVA-A Servo\n"),
                 qPrintable(run.err()));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }

    // Items asked for that the new device lacks are dropped; the JSON object keeps what was
    // shown of the drive before, and the CSV log goes on under the new header.
    void commandLineKeepsWhatItShowedOfTheDriveBefore() {
        const auto csv = home->path("cli.csv");
        auto part = csv;
        part += ".part";
        CliInBackground run(
            {"monitor", "--items", "6,20", "--interval", "0", "--csv", csv.string(), "--json"});
        QTRY_VERIFY_WITH_TIMEOUT(Lines(part).size() >= 2, kWait);
        attach("A", 3203);
        // The new header after an empty line, and a row under it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto l = Lines(part);
                const auto blank = std::find(l.begin(), l.end(), "");
                return blank != l.end() && l.end() - blank >= 3;
            }(),
            kWait);
        QCOMPARE(run.interrupt(), 0);

        const QJsonObject o = QJsonDocument::fromJson(run.out().toUtf8()).object();
        QVERIFY2(o["ok"].toBool(), qPrintable(run.out()));
        const QJsonArray earlier = o["earlier"].toArray();
        QCOMPARE(earlier.size(), 1);
        const QJsonObject before = earlier[0].toObject();
        QCOMPARE(before["device"].toString(), QString("ORVA-B Servo"));
        QCOMPARE(Indices(before["items"].toArray()), (QList<int>{6, 20}));
        QVERIFY(!before["rows"].toArray().isEmpty());
        for (const QJsonValue& row : before["rows"].toArray())
            QCOMPARE(row.toArray().size(), 3);  // time, item 6, item 20
        QCOMPARE(Indices(o["items"].toArray()), (QList<int>{6}));
        QVERIFY(!o["rows"].toArray().isEmpty());
        for (const QJsonValue& row : o["rows"].toArray()) QCOMPARE(row.toArray().size(), 2);

        const auto lines = Lines(csv);
        const auto blank = std::find(lines.begin(), lines.end(), "");
        QVERIFY(blank != lines.end() && blank + 2 < lines.end());
        QVERIFY2(
            lines[0].starts_with("time_s,6 : ") && lines[0].find(",20 : ") != std::string::npos,
            lines[0].c_str());
        QVERIFY2(
            blank[1].starts_with("time_s,6 : ") && blank[1].find(",20 : ") == std::string::npos,
            blank[1].c_str());
        QCOMPARE(std::count(blank[2].begin(), blank[2].end(), ','), 1L);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }
};

QTEST_MAIN(MonitorSessionGuiTest)
#include "monitor_session_gui_test.moc"
