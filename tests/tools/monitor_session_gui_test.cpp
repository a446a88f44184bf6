// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor window and `orva-cli monitor` share one monitor session: both are driven through
// the same exchange of the drive on the line (an ORVA-B taken off, an ORVA-A put on while they
// poll) against the in-process virtual drive, and what each reports is compared: the rows
// before and after; the window's log and the command line's output go on under the new
// device's header.
#include <QTest>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "app/ui/Main_F.h"
#include "base/ScopeExit.h"
#include "base/State.h"
#include "cli/CliRun.h"
#include "cli/Interrupt.h"
#include "link/Orva_com.h"
#include "tools/Monthread.h"
#include "tools/ShippedTexts.h"
#include "tools/ToolLine.h"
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
        SharedText outText, errText;
        std::ostream out(&outText), err(&errText);
        int status = -1;
        std::thread cli([&] {
            status = cli::RunCommandLine({"--station", "1", "--baud-index", "1",
                                          "--protocol-index", "0", "monitor", "--interval", "0"},
                                         out, err);
        });
        ScopeExit join([&] {
            if (!cli.joinable()) return;
            cli::gInterrupted = true;
            cli.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(ParseCli(outText.text()).rowsUnderLast >= 1, kWait);
        attach("A", 3203);
        QTRY_VERIFY_WITH_TIMEOUT(ParseCli(outText.text()).headers.size() == 2 &&
                                     ParseCli(outText.text()).rowsUnderLast >= 2,
                                 kWait);
        cli::gInterrupted = true;
        cli.join();

        QCOMPARE(status, 0);
        const CliTable table = ParseCli(outText.text());
        QCOMPARE(table.headers.size(), 2);
        QCOMPARE(table.headers[0], windowBefore);
        QCOMPARE(table.headers[1], windowAfter);
        QVERIFY2(errText.text().contains("monitor: the drive was exchanged; now ORVA-A Servo\n"),
                 qPrintable(errText.text()));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }
};

QTEST_MAIN(MonitorSessionGuiTest)
#include "monitor_session_gui_test.moc"
