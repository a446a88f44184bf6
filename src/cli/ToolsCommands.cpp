// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli monitor and dio: the status monitor's items as time-stamped rows (or a CSV log),
// and the DI/O table with forced outputs and software-controlled inputs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "base/MessageTarget.h"
#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliJson.h"
#include "cli/CliRun.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/Interrupt.h"
#include "cli/SubArgs.h"
#include "link/Identify.h"
#include "link/LinkTables.h"
#include "link/ModbusFrames.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "tools/Dio.h"
#include "tools/MonSession.h"
#include "tools/Monstate.h"
#include "tools/Monthread.h"

namespace orva::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Formats v with exactly digits decimals, e.g. Fixed(2.5, 3) gives "2.500".
std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Counts the bytes on the line (for the wire's limit) and prints the frame trace when asked.
struct LineCounter {
    // Atomic because the hook may add to it from another thread while the run reads and resets it.
    std::atomic<uint64_t> bytes{0};
    // Replaces gComm's trace hook; the hook keeps this counter, err and errMutex by reference, so
    // all three must outlive every call of it.
    void install(bool trace, std::ostream& err, std::mutex& errMutex) {
        gComm.SetTraceHook([this, trace, &err, &errMutex](const FrameTrace& f) {
            // Frames in both directions are counted whether or not the trace is printed.
            bytes += f.bytes.size();
            if (!trace) return;
            const std::string text =
                modbus::FrameText(f.rtu ? modbus::Framing::Rtu : modbus::Framing::Ascii, f.bytes);
            // The lock keeps a trace line from interleaving with other writers of err that share
            // errMutex.
            std::lock_guard lock(errMutex);
            err << TimeStamp() << (f.direction == FrameDirection::Sent ? " TX " : " RX ") << text
                << "\n";
        });
    }
};

// Appends each distinct number to items and sorts them: "3,1,3" gives {1,3}; a word that is not an
// integer 0..255 fails, and text yielding no words leaves items empty and returns false.
bool ParseItems(const std::string& text, std::vector<int>& items) {
    std::stringstream s(text);
    std::string word;
    while (std::getline(s, word, ',')) {
        const auto v = ParseInt(word, 0, 255);
        if (!v) return false;
        if (std::find(items.begin(), items.end(), *v) == items.end()) items.push_back(*v);
    }
    std::sort(items.begin(), items.end());
    return !items.empty();
}

// --- monitor ------------------------------------------------------------------------------

struct MonitorRequest {
    std::vector<int> items;  // empty: every item
    // Least milliseconds between shown rows; 0 shows every sweep.
    int intervalMs = 0;
    // Rows to show before stopping; 0 means no limit.
    int count = 0;
    // Seconds to run, counted from the first row build rather than from the start call; 0 means no
    // limit.
    double seconds = 0;
    // CSV log path; when set, no text rows are printed.
    std::string csv;
};

// What the command line shows of the monitor session: a row of each sweep (at most one per
// interval, the first at once), with a header for each device monitored; a drive exchanged
// for another family or sub-type goes on with the new device's items, as in the window.
struct Shown final : MonSessionObserver {
    const MonitorRequest& r;
    bool json;
    std::ostream& out;
    std::ostream& err;
    std::mutex& errMutex;
    LineCounter& counter;
    // Gets this object as its observer; its callbacks update the members below.
    CMonSession session;
    std::vector<int> items;  // of the device monitored now
    int32_t type = 0;
    int sub = 0;
    std::string device;
    // rows counts shown rows of every device, deviceRows those since the last device change;
    // values and failures count item reads only after the start.
    int rows = 0, deviceRows = 0, values = 0, failures = 0;
    // started is set once, at the first non-empty row build; failed or stopped ends the run's
    // loop.
    bool started = false, stopped = false, failed = false;
    std::string failure, stopText;
    // t0 is the time origin of every row and is kept across drive exchanges; lastRow paces the
    // interval.
    Clock::time_point t0{}, lastRow{};
    std::vector<std::string> jsonRows;  // of the device monitored now
    std::vector<std::string> earlier;   // JSON of the devices monitored before

    Shown(const MonitorRequest& req, bool j, std::ostream& o, std::ostream& e, std::mutex& m,
          LineCounter& c, TMonThread& thread)
        : r(req), json(j), out(o), err(e), errMutex(m), counter(c), session(thread, *this) {}

    std::string itemsJson() const {
        std::vector<std::string> shownItems;
        shownItems.reserve(items.size());
        for (int i : items)
            shownItems.push_back(JsonObject()
                                     .num("index", i)
                                     .str("name", MonItemCaption(i, type, sub))
                                     .str("unit", MonItemUnit(i, type, sub))
                                     .text());
        return JsonArray(shownItems);
    }
    // On an exchange, the previous device's items and rows move to earlier before the new device's
    // items replace them, and a device with no items fails the run. The CSV log, t0 and the byte
    // count are set only on the first build, so times and the log run on across exchanges.
    void MonRowsBuilt(bool exchanged) override {
        if (exchanged && !items.empty())
            earlier.push_back(JsonObject()
                                  .str("device", device)
                                  .raw("items", itemsJson())
                                  .raw("rows", JsonArray(jsonRows))
                                  .text());
        jsonRows.clear();
        items = session.Items();
        type = session.DevType();
        sub = session.DevSubType();
        device = session.MonitoredName();
        deviceRows = 0;
        if (items.empty()) {
            failed = true;
            failure = session.NoItemsText();
            return;
        }
        if (exchanged) {
            std::lock_guard lock(errMutex);
            err << "monitor: the drive was exchanged; now " << device << "\n";
        }
        if (started) return;
        if (!r.csv.empty()) {
            if (std::string why; !session.StartLog(r.csv, why)) {
                failed = true;
                failure = why;
                return;
            }
        }
        started = true;
        t0 = lastRow = Clock::now();
        // Bytes exchanged before this point, during identification and setup, are left out of the
        // rate.
        counter.bytes = 0;
    }
    void MonValue(int, const std::string&, std::optional<int16_t> raw) override {
        // A read without a value counts as a failure.
        if (started) raw ? ++values : ++failures;
    }
    void MonSweep(const std::vector<std::optional<int16_t>>& sweep) override {
        if (!started) return;
        const Clock::time_point now = Clock::now();
        // The first row of each device is shown at once; later rows need intervalMs since the last
        // one, e.g. with 1000 ms and sweeps every 300 ms, the sweeps at 0.3, 0.6 and 0.9 s are
        // skipped and the one at 1.2 s is shown.
        if (now - lastRow < std::chrono::milliseconds(r.intervalMs) && deviceRows > 0) return;
        lastRow = now;
        const double t = std::chrono::duration<double>(now - t0).count();
        const bool text = r.csv.empty() && !json;
        // The header repeats for each device, because deviceRows restarts at zero on an exchange.
        if (text && deviceRows == 0) {
            out << "time_s";
            for (int i : items) out << "\t" << MonItemName(i, type, sub);
            out << "\n";
        }
        if (text) out << Fixed(t, 3);
        std::vector<std::string> row{Fixed(t, 3)};
        row.reserve(items.size() + 1);
        for (size_t k = 0; k < items.size(); ++k) {
            // sweep is read by the same index as items, so it must hold at least as many entries;
            // a failed read becomes an empty text cell and null in JSON.
            const std::string v = sweep[k] ? MonValueText(items[k], *sweep[k], type) : "";
            row.push_back(sweep[k] ? v : "null");
            if (text) out << "\t" << v;
        }
        session.LogRow(t, sweep);
        if (json) jsonRows.push_back(JsonArray(row));
        if (text) out << "\n" << std::flush;
        ++rows;
        ++deviceRows;
    }
    void MonInitFailed(const std::string& text) override {
        // A failed re-identification: the sweep goes on.
        if (started) return;
        // Before the start, a failed identification ends the run with its text.
        failed = true;
        failure = text;
    }
    void MonRunning(bool running, const std::string& lostText) override {
        // Only a stop matters here; lostText becomes the failure later only when it is non-empty.
        if (running) return;
        stopped = true;
        stopText = lostText;
    }
};

// Installs the byte counter, attaches the monitor thread to a message queue, starts the session
// and pumps queued messages on this thread until a failure, a stop, Ctrl+C, the row count or the
// time limit; then it stops the thread, closes the log and reports the achieved item rate against
// what the line allowed.
int RunMonitor(const MonitorRequest& r, bool json, bool trace, std::ostream& out,
               std::ostream& err) {
    std::mutex errMutex;
    LineCounter counter;
    counter.install(trace, err, errMutex);
    MessageQueue queue;
    TMonThread thread;
    thread.SetTargetWindow(queue.target());
    SignalScope signals;

    Shown shown(r, json, out, err, errMutex, counter, thread);
    shown.session.SetItems(r.items);

    const Clock::time_point begin = Clock::now();
    // A refused start skips the loop, since failed is checked first.
    if (std::string refusal; !shown.session.Start(refusal)) {
        shown.failed = true;
        shown.failure = refusal;
    }
    auto timeUp = [&] {
        if (gInterrupted) return true;
        // count is compared with the rows of all devices together.
        if (r.count > 0 && shown.rows >= r.count) return true;
        if (r.seconds > 0 && shown.started &&
            Clock::now() - shown.t0 >= std::chrono::duration<double>(r.seconds))
            return true;
        return false;
    };
    while (!shown.failed && !shown.stopped && !timeUp()) {
        // The 100 ms wait bounds how long Ctrl+C or the time limit goes unnoticed when no message
        // arrives.
        if (auto m = queue.take(std::chrono::milliseconds(100))) shown.session.Handle(*m);
    }
    // Taken before the thread is stopped, so the stop's time is not counted; without a start it
    // runs from just before Start was called.
    const double elapsed = shown.started
                               ? std::chrono::duration<double>(Clock::now() - shown.t0).count()
                               : std::chrono::duration<double>(Clock::now() - begin).count();
    const uint64_t bytes = counter.bytes;
    thread.StopAndWait();
    // Removed only after the thread has stopped, so no frame reaches counter or errMutex once they
    // go out of scope.
    gComm.SetTraceHook({});
    bool failed = shown.failed;
    std::string failure = shown.failure;
    // A lost connection's text replaces any earlier failure.
    if (!shown.stopText.empty()) {
        failed = true;
        failure = shown.stopText;
    }
    std::string closeError;
    // A log that fails to close also fails the run, its error appended on a new line.
    if (shown.session.Logging() && !shown.session.StopLog(closeError)) {
        failed = true;
        failure += (failure.empty() ? "" : "\n") + closeError;
    }
    const int values = shown.values, failures = shown.failures, rows = shown.rows;

    // What the line allowed: every byte at the line's rate, plus the drive's settle time and
    // the pause after each step that the monitor keeps.
    const LineSettings line = LineFor(ComBaud, ComPtrtl);
    // Bits per character: a start bit, the data bits, a parity bit if any and the stop bits; 8
    // data bits, even parity and 1 stop bit give 11, so 1200 bytes at 9600 baud take 1200 * 11 /
    // 9600 = 1.375 s.
    const int bits = 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
    const double wireSec = static_cast<double>(bytes) * bits / line.baudRate;
    // Each successful read adds settle plus pauseGood, each failed one settle plus pauseFailed,
    // their counts taken as milliseconds.
    const double waitsSec = values * (thread.settle + thread.pauseGood).count() / 1000.0 +
                            failures * (thread.settle + thread.pauseFailed).count() / 1000.0;
    // Each rate is 0 when its time is 0, so nothing divides by zero; the achieved/limit ratio
    // below is 0 likewise.
    const double rate = elapsed > 0 ? values / elapsed : 0;
    const double wireRate = wireSec > 0 ? values / wireSec : 0;
    const double limitRate = wireSec + waitsSec > 0 ? values / (wireSec + waitsSec) : 0;
    {
        std::lock_guard lock(errMutex);
        err << "monitor: " << values << " items read, " << failures << " failed, " << rows
            << " rows in " << Fixed(elapsed, 2) << " s = " << Fixed(rate, 1) << " items/s; line "
            << line.baudRate << " baud, " << bytes << " bytes = " << Fixed(wireSec, 2)
            << " s on the wire; limit " << Fixed(limitRate, 1)
            << " items/s with the monitor's settle and pause times (wire alone "
            << Fixed(wireRate, 1) << "); achieved/limit "
            << Fixed(limitRate > 0 ? rate / limitRate : 0, 3) << "\n";
        if (failed) err << failure << "\n";
    }
    if (json) {
        JsonObject o;
        o.boolean("ok", !failed).str("command", "monitor");
        if (failed) o.str("error", failure);
        // A drive exchanged while monitoring: what was shown of the devices before it.
        if (!shown.earlier.empty()) o.raw("earlier", JsonArray(shown.earlier));
        // items and rows are those of the device monitored last.
        o.raw("items", shown.itemsJson())
            .raw("rows", JsonArray(shown.jsonRows))
            .num("itemsRead", values)
            .num("itemsFailed", failures)
            .raw("seconds", Fixed(elapsed, 3))
            .raw("itemsPerSecond", Fixed(rate, 2))
            .num("lineBytes", static_cast<int64_t>(bytes))
            .raw("limitItemsPerSecond", Fixed(limitRate, 2))
            .raw("wireItemsPerSecond", Fixed(wireRate, 2));
        out << o.text() << "\n";
    } else if (!r.csv.empty() && !failed) {
        out << "csv: " << r.csv << " (" << shown.session.LogRows() << " rows)\n";
    }
    return failed ? kExitFailed : kExitOk;
}

// --- dio ----------------------------------------------------------------------------------

void PrintDio(const CDioSession& s, bool json, std::ostream& out) {
    if (json) {
        std::vector<std::string> di, dout;
        // Input i uses codes[i], rows[i] and bit i of diWord and diMask, so bit 0 is DI1.
        for (int i = 0; i < s.counts.di; ++i)
            di.push_back(JsonObject()
                             .num("n", i + 1)
                             .num("code", s.codes[i])
                             .str("function", s.rows[i].name)
                             .boolean("on", (s.diWord >> i) & 1)
                             .boolean("software", (s.diMask >> i) & 1)
                             .text());
        // Outputs sit after kDioMaxDi slots in codes and rows, while their bits in forcedDo start
        // at bit 0.
        for (int i = 0; i < s.counts.dout; ++i)
            dout.push_back(JsonObject()
                               .num("n", i + 1)
                               .num("code", s.codes[kDioMaxDi + i])
                               .str("function", s.rows[kDioMaxDi + i].name)
                               .boolean("on", DioOutputOn(s.forcedDo, s.doStatus, i))
                               .boolean("forced", (s.forcedDo >> i) & 1)
                               .text());
        out << JsonOk("dio").raw("di", JsonArray(di)).raw("do", JsonArray(dout)).text() << "\n";
        return;
    }
    // snprintf truncates a line longer than the buffer; the name is padded to 28 columns.
    char buf[160];
    for (int i = 0; i < s.counts.di; ++i) {
        std::snprintf(buf, sizeof buf, "DI%d  %3d  %-28s %s%s\n", i + 1, s.codes[i],
                      s.rows[i].name.c_str(), (s.diWord >> i) & 1 ? "ON" : "Off",
                      (s.diMask >> i) & 1 ? " (software)" : "");
        out << buf;
    }
    for (int i = 0; i < s.counts.dout; ++i) {
        std::snprintf(buf, sizeof buf, "DO%d  %3d  %-28s %s%s\n", i + 1, s.codes[kDioMaxDi + i],
                      s.rows[kDioMaxDi + i].name.c_str(),
                      DioOutputOn(s.forcedDo, s.doStatus, i) ? "ON" : "Off",
                      (s.forcedDo >> i) & 1 ? " (forced)" : "");
        out << buf;
    }
}

// Begins DI/O polling, identifies the drive and polls once; with no sub-command it prints the
// table, otherwise it writes forced outputs ("force-do") or software inputs (any other
// sub-command), polls again, prints, and then either returns at once with --keep or holds for
// --seconds or until Ctrl+C before PutBack hands the change back.
int RunDio(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    const std::string sub = a.positional.empty() ? "" : a.positional[0];
    // Ctrl+C from here on ends the command the way its time running out does: what it forced
    // goes back when the session ends, on every way out.
    SignalScope signals;
    CDioSession s;
    if (std::string refusal; !s.BeginPolling(refusal)) {
        err << refusal << "\n";
        return kExitFailed;
    }
    // As the window's activation: identification opens the port with the link settings.
    if (!IdentifyDrive(kIdentifyAcquire)) {
        err << SysText(103, "Connecting Device Failed!") << "\n\n" << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    // A tick code of 0 means the poll succeeded; any other code is reported with its text.
    auto poll = [&]() -> bool {
        const CDioSession::Tick t = s.Poll();
        if (t.code == 0) return true;
        err << "DI/O poll failed (" << t.code << "): " << t.text << "\n";
        return false;
    };
    if (!poll()) return kExitFailed;
    if (s.counts.di == 0) {
        err << "The connected device has no digital inputs or outputs.\n";
        return kExitFailed;
    }
    if (sub.empty()) {
        PrintDio(s, json, out);
        return kExitOk;
    }
    // positional[1] exists and holds a byte value because RunToolsCommandLine checked the MASK and
    // put the sub-command in front of it.
    const uint16_t mask = *ParseRegisterValue(a.positional[1]);  // checked with the arguments
    std::string error;
    const bool outputs = sub == "force-do";
    bool ok = false;
    if (outputs) {
        ok = s.WriteForcedOutputs(mask, error);
    } else {
        // Without --states the input word just polled is written, so the inputs keep the states
        // they had.
        const uint16_t word = a.has("--states") ? *ParseRegisterValue(a.get("--states")) : s.diWord;
        ok = s.WriteSoftwareInputs(mask, word, error);
    }
    if (!ok) {
        err << error << "\n";
        return kExitFailed;
    }
    if (!poll()) return kExitFailed;
    PrintDio(s, json, out);
    // With --keep the command returns without the hold and without PutBack.
    if (a.has("--keep")) {
        s.Keep();
        return kExitOk;
    }

    // Held until the time is up or the user ends it, then handed back.
    const double seconds = a.has("--seconds") ? std::stod(a.get("--seconds")) : 0;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    // 0 seconds holds until Ctrl+C; the hint is left out of JSON output.
    if (seconds <= 0 && !json)
        err << "Held; Ctrl+C ends it and hands the " << (outputs ? "outputs" : "inputs")
            << " back.\n";
    // Checked every 100 ms, so Ctrl+C ends the hold within about that time.
    while (!gInterrupted && (seconds <= 0 || Clock::now() < end))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!s.PutBack(error)) {
        err << error << "\n";
        return kExitFailed;
    }
    if (!json) out << (outputs ? "outputs no longer forced\n" : "inputs handed back\n");
    return kExitOk;
}

}  // namespace

// Checks the command's arguments before going online, so a usage error never touches the line,
// then runs monitor or the DI/O command.
int RunToolsCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const GlobalOptions& options = inv.options;
    const SubArgs& a = inv.args;
    MonitorRequest r;
    std::string error;
    bool ok = true;
    if (inv.command() == "monitor") {
        // An absent option keeps v's default and passes; a present one must be an integer lo..hi,
        // or error is set and false returned.
        auto num = [&](const char* n, int lo, int hi, int& v) {
            if (!a.has(n)) return true;
            const auto x = ParseInt(a.get(n), lo, hi);
            if (!x)
                error = std::string(n) + ": expected an integer " + std::to_string(lo) + ".." +
                        std::to_string(hi);
            if (x) v = *x;
            return x.has_value();
        };
        int seconds = 0;
        if (ok && a.has("--items") && !ParseItems(a.get("--items"), r.items)) {
            error = "--items: comma-separated item numbers 0..255";
            ok = false;
        }
        ok = ok && num("--interval", 0, 3600000, r.intervalMs) &&
             num("--count", 1, 100000000, r.count) && num("--seconds", 1, 31536000, seconds);
        if (ok && a.has("--count") && a.has("--seconds")) {
            error = "--count and --seconds exclude each other";
            ok = false;
        }
        // Stays 0 when --seconds is absent, meaning no time limit.
        r.seconds = seconds;
        r.csv = a.get("--csv");
    } else {
        const std::string sub = inv.sub();
        // A byte value: accepted by ParseRegisterValue and at most 0xFF.
        const auto byte = [](const std::string& t) {
            const auto v = ParseRegisterValue(t);
            return v && *v <= 0xFF;
        };
        // Before the sub-command is inserted, positional[0] is the MASK.
        if (ok && !sub.empty() && !byte(a.positional[0])) {
            error = "MASK must be 0..255 (decimal or 0x-hex)";
            ok = false;
        }
        if (ok && a.has("--states") && !byte(a.get("--states"))) {
            error = "--states must be 0..255 (decimal or 0x-hex)";
            ok = false;
        }
        if (ok && a.has("--seconds") && !ParseInt(a.get("--seconds"), 1, 31536000)) {
            error = "--seconds: expected an integer 1..31536000";
            ok = false;
        }
    }
    if (!ok) return UsageError(inv, error, err);
    const bool json = inv.json();
    // The DI/O commands count the line's bytes with a trace of their own.
    OnLineRun online(options, err, false);
    if (!online.ok()) return FailWithErrMsg(inv.name(), json, out, err);
    if (inv.command() == "monitor") return RunMonitor(r, json, options.trace, out, err);
    LineCounter counter;
    // The hook shares the online run's errMutex, so trace lines and that run's messages on err do
    // not interleave.
    counter.install(options.trace, err, online.errMutex());
    // The sub-command and its MASK, as the DI/O run reads them.
    SubArgs dio = a;
    if (!inv.sub().empty()) dio.positional.insert(dio.positional.begin(), inv.sub());
    return RunDio(dio, json, out, err);
}

}  // namespace orva::cli
