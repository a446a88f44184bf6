// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli scope capture|show|export and fft: captures through the scope acquisition thread,
// the .scp file, its text export and the FFT of a channel.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliJson.h"
#include "cli/CliProgress.h"
#include "cli/CliRun.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/Interrupt.h"
#include "cli/ScopeImage.h"
#include "cli/SubArgs.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/FftEngine.h"
#include "scope/ScopeCatalog.h"
#include "scope/ScopeSession.h"
#include "scope/Scopethread_orva.h"
#include "scope/ScpCsv.h"
#include "scope/ScpExcel.h"
#include "scope/ScpFile.h"
#include "scope/ScpTiming.h"

namespace orva::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Formats v with a fixed number of decimals through printf's "%.*f", so Fixed(1.23456, 3) gives
// "1.235"; the result is used both in text output and as raw JSON numbers.
std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// --- scope capture ------------------------------------------------------------------------

struct CaptureRequest {
    // Scope type code, 0 until parsed; ParseCapture accepts only kScopeAContinue, kScopeATrigger,
    // kScopeAContinueHP and kScopeBStandard.
    int type = 0;
    // Catalogue code for --ch1..--ch3, with -1 meaning the channel is not used; at least one must
    // be set, and the third only for kScopeAContinue.
    int codes[3] = {-1, -1, -1};
    // Run length of the continuous types in seconds, range (0, 3600]; giving --seconds with the
    // trigger type is rejected.
    double seconds = 5;
    // Either 512 or 1024; 1024 turns on longTerm in the run choice and is the progress target of a
    // trigger capture.
    int points = 512;
    // 0 for "now", 1 for "rise", 2 for "fall", as mapped from --trigger.
    int trigType = 0;
    int level = 0;
    int divider = 1;
    bool highBaud = false;
    bool keepPartial = false;  // a capture that fails still saves what it got
    std::string out;
};

// Fills r from the sub-arguments and returns true only if every check passes; on the first failing
// check it sets error and returns false, so the order of the checks decides which message the user
// sees.
bool ParseCapture(const SubArgs& a, CaptureRequest& r, std::string& error) {
    // Parses option n as an integer in [lo, hi] into v; on failure the message names the option
    // and range, for example "--ch1: expected an integer 0..255".
    auto num = [&](const std::string& n, int lo, int hi, int& v) {
        const auto x = ParseInt(a.get(n), lo, hi);
        if (!x) {
            error = n + ": expected an integer " + std::to_string(lo) + ".." + std::to_string(hi);
            return false;
        }
        v = *x;
        return true;
    };
    // A missing --type skips num and leaves error empty, giving "required"; a present but bad
    // value keeps num's range message.
    if (!a.has("--type") || !num("--type", 1, 101, r.type)) {
        if (error.empty()) error = "--type is required";
        return false;
    }
    // The range 1..101 still admits other numbers, so only the four known types pass here.
    if (r.type != kScopeAContinue && r.type != kScopeATrigger && r.type != kScopeAContinueHP &&
        r.type != kScopeBStandard) {
        error = "--type: 1, 2, 3 or 101";
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        const std::string n = "--ch" + std::to_string(k + 1);
        if (a.has(n) && !num(n, 0, 255, r.codes[k])) return false;
    }
    // All three codes still -1 means no --chN was given.
    if (r.codes[0] < 0 && r.codes[1] < 0 && r.codes[2] < 0) {
        error = "at least one channel (--ch1, --ch2, --ch3) is required";
        return false;
    }
    if (a.has("--seconds")) {
        // std::stod throws on text without a leading number; that case becomes -1 so the single
        // range check below reports it.
        try {
            r.seconds = std::stod(a.get("--seconds"));
        } catch (const std::exception&) {
            r.seconds = -1;
        }
        // Written as a negated test so NaN also fails; for example 0 and 3601 are rejected, 3600
        // is accepted.
        if (!(r.seconds > 0 && r.seconds <= 3600)) {
            error = "--seconds: expected a number of seconds (0 .. 3600]";
            return false;
        }
    }
    if (a.has("--points")) {
        // The integer range only bounds the value; the next test narrows it to exactly 512 or
        // 1024.
        if (!num("--points", 512, 1024, r.points)) return false;
        if (r.points != 512 && r.points != 1024) {
            error = "--points: 512 or 1024";
            return false;
        }
    }
    if (a.has("--trigger")) {
        const std::string t = a.get("--trigger");
        // Any word other than now, rise or fall maps to -1 and is rejected.
        r.trigType = t == "now" ? 0 : t == "rise" ? 1 : t == "fall" ? 2 : -1;
        if (r.trigType < 0) {
            error = "--trigger: now, rise or fall";
            return false;
        }
    }
    if (a.has("--level") && !num("--level", 0, 6000, r.level)) return false;
    if (a.has("--divider") && !num("--divider", 1, 1023, r.divider)) return false;
    r.highBaud = a.has("--high-baud");
    r.keepPartial = a.has("--keep-partial");
    r.out = a.get("--out");
    if (r.out.empty()) {
        error = "--out FILE.scp is required";
        return false;
    }
    // These cross-option checks run after all single options parsed, so a bad value is reported
    // before a bad combination.
    if (r.type == kScopeATrigger && (a.has("--seconds"))) {
        error = "--seconds is for the continuous types; a trigger capture takes --points";
        return false;
    }
    if (r.type != kScopeAContinue && r.codes[2] >= 0) {
        error = "type " + std::to_string(r.type) + " takes two channels (--ch1, --ch2)";
        return false;
    }
    return true;
}

// Counts gathered from the thread's messages during one capture; after the loop, missed blocks or
// channel read failures are replaced by the thread's own counter, depending on the start command.
struct CaptureTally {
    int64_t announced = 0;
    int64_t missedBlocks = 0;
    int formatErrors = 0;
    int64_t channelReadFailures = 0;
    bool noPort = false;
    bool streamError = false;
    int triggerStatus = 0;
    bool stopped = false;
};

// Parses the request, prepares a session and run choice, starts the acquisition thread, then pumps
// its message queue until the thread reports kStopped, and finally saves the .scp file and reports
// counts in text or JSON.
int RunCapture(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    CaptureRequest r;
    std::string error;
    if (!ParseCapture(a, r, error)) {
        err << "orva-cli: scope capture: " << error << "\n" << UsageOf("scope capture");
        return kExitUsage;
    }

    // The window's Run, without the window: the same checks and set-up.
    const bool wantB = r.type == kScopeBStandard;
    CScopeSession session;
    // Screen 6 is chosen only for type B runs longer than 6 seconds, so type 101 with --seconds 30
    // gets 6 and with --seconds 5 gets 1.
    session.ScpInf.nScpSec = (wantB && r.seconds > 6) ? 6 : 1;  // the 120-second screen
    std::string error2;
    if (!session.SetType(r.type, error2)) {
        err << error2 << "\n";
        return kExitFailed;
    }
    ScopeRunChoice choice;
    choice.triggerRadio = r.type == kScopeATrigger;
    choice.highBaud = r.highBaud;
    choice.longTerm = r.points == 1024;
    choice.trigChoice = r.trigType;
    choice.levelText = std::to_string(r.level);
    choice.divider = r.divider;
    choice.portUser = kCliPortUser;
    // For each used channel the catalogue of the type is selected and the code looked up; a
    // negative entry index means the code is absent and ends with a usage error.
    for (size_t k = 0; k < 3; ++k) {
        if (r.codes[k] < 0) continue;
        CSCP_CHITEM& ch = session.CH[k];
        SelectCatalogue(ch, r.type, false);
        choice.entry[k] = FindCatalogueEntry(ch, r.codes[k]);
        if (choice.entry[k] < 0) {
            err << "orva-cli: scope capture: code " << r.codes[k] << " is not in the catalogue \""
                << ch.strSection << "\"\n";
            return kExitUsage;
        }
        choice.used[k] = true;
    }

    MessageQueue queue;
    CScpAThread thread;
    // ScopeState is reset before Start, and begin is taken before it, so the reported seconds
    // include the start-up.
    ScopeState = 0;
    const Clock::time_point begin = Clock::now();
    const ScopeStartResult started = session.Start(choice, thread, queue.target());
    if (!started.started) {
        err << started.message << "\n";
        return kExitFailed;
    }
    const bool continuous = r.type != kScopeATrigger;
    // Converts the double seconds to the clock's duration, for example 2.5 to 2500 ms, so it can
    // be compared with elapsed time.
    const auto runFor =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(r.seconds));
    CaptureTally t;
    bool stopSent = false;
    Clock::time_point streamEnd = begin;
    // Ctrl+C stops the capture as its time running out does; what came is saved.
    SignalScope signals;
    Progress progress(err);
    // Each pass updates progress, requests a stop on Ctrl+C or on timeout, then waits up to 50 ms
    // for a message; the loop leaves only when kStopped arrives.
    for (;;) {
        // Continuous captures show whole elapsed seconds against the requested seconds; a trigger
        // capture shows announced samples against the requested points.
        if (continuous)
            progress.update(
                std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - begin).count(),
                static_cast<int64_t>(r.seconds));
        else
            progress.update(t.announced, r.points);
        // stopSent makes sure Stop is requested once, and streamEnd records when, so the measured
        // time ends at the stop request rather than at the kStopped message.
        if (Interrupted() && !stopSent) {
            thread.Stop();
            stopSent = true;
            streamEnd = Clock::now();
        }
        // Only continuous types end on time; a trigger capture waits for the drive.
        if (continuous && !stopSent && Clock::now() - begin >= runFor) {
            thread.Stop();
            stopSent = true;
            streamEnd = Clock::now();
        }
        auto msg = queue.take(std::chrono::milliseconds(50));
        if (!msg) {
            // A trigger capture ends by itself (at the latest after the drive's 50 s wait).
            if (!continuous && Clock::now() - begin > std::chrono::seconds(120)) thread.Stop();
            continue;
        }
        // The session sees every message before the tally does, including the final kStopped.
        session.Handle(*msg);
        const int64_t w = msg->wParam, l = msg->lParam;
        if (w == scpmsg::kStopped) {
            t.stopped = true;
            break;
        }
        if (w == scpmsg::kStream) {
            // For stream messages, lParam 1 counts a missed block and lParam 2 or 3 a format
            // error.
            if (l == 1) ++t.missedBlocks;
            if (l == 2 || l == 3) ++t.formatErrors;
        } else if (w == scpmsg::kNewSamples) {
            t.announced += l;
        } else if (w == scpmsg::kPolledSamples) {
            // Only the low 16 bits of lParam carry the sample count here; lParam 0x00030200 adds
            // 512.
            t.announced += l & 0xFFFF;
        } else if (w == scpmsg::kChannelReadFailed) {
            ++t.channelReadFailures;
        } else if (w == scpmsg::kNoPort) {
            t.noPort = true;
        } else if (w == scpmsg::kStreamError) {
            t.streamError = true;
        } else if (w == scpmsg::kTriggerStep) {
            t.triggerStatus = static_cast<int>(l);
        }
    }
    // When the thread stopped by itself, the stream is taken to end when kStopped arrived.
    if (!stopSent) streamEnd = Clock::now();
    progress.clear();
    // Repeated failures reach the queue only a few times a second; the thread has them all.
    const auto startCmd = FindScopeType(r.type)->startCmd;
    if (startCmd == kScpCmdPolled)
        t.channelReadFailures = thread.nMissedBlocks.load();
    else if (startCmd == kScpCmdAPlusStream || startCmd == kScpCmdBStream)
        t.missedBlocks = thread.nMissedBlocks.load();
    const double seconds = std::chrono::duration<double>(streamEnd - begin).count();

    // The sample count is the reference queue's DataNo, not the announced total, which is reported
    // separately.
    const int64_t samples = session.RefQueue()->DataNo();
    // Snapshots the session's info, channels and reference channels and writes them to r.out;
    // false means SaveScpFile failed with its reason in ErrMsg.
    auto save = [&] {
        const ScpFileData data = ScpSnapshot(session.ScpInf, session.devType, session.machine,
                                             "orva-cli capture", session.CH, session.nRefCh);
        return SaveScpFile(r.out, data);
    };
    // No port, a stream error, or a trigger step of error or user stop make the capture a failure,
    // with exit status kExitFailed.
    if (t.noPort || t.streamError || t.triggerStatus == trigstep::kError ||
        t.triggerStatus == trigstep::kUserStop) {
        // The failure reason is read before any save, since a failed save reports its own ErrMsg
        // afterwards.
        const std::string why = ErrMsg.get();
        err << why << "\n";
        // What arrived before the failure is kept only when asked for, and said so.
        bool kept = false;
        if (r.keepPartial && samples > 0) {
            kept = save();
            if (kept)
                err << "kept the " << samples << " samples captured before the failure in " << r.out
                    << " (--keep-partial)\n";
            else
                err << ErrMsg.get() << "\n";
        } else if (samples > 0) {
            err << samples << " samples captured before the failure were not saved "
                << "(--keep-partial saves them)\n";
        }
        if (t.missedBlocks > 0) err << "missedBlocks: " << t.missedBlocks << "\n";
        // In JSON mode the failure object goes to out while the human-readable lines above went to
        // err.
        if (json)
            out << JsonObject()
                       .boolean("ok", false)
                       .str("command", "scope capture")
                       .str("error", why)
                       .num("samples", samples)
                       .boolean("kept", kept)
                       .num("missedBlocks", t.missedBlocks)
                       .text()
                << "\n";
        return kExitFailed;
    }

    // The normal path saves even when Ctrl+C ended the capture; only after the results are printed
    // is the interruption reported.
    if (!save()) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    if (json) {
        out << JsonOk("scope capture")
                   .str("file", r.out)
                   .num("samples", samples)
                   .num("announced", t.announced)
                   .raw("seconds", Fixed(seconds, 3))
                   .num("missedBlocks", t.missedBlocks)
                   .num("formatErrors", t.formatErrors)
                   .num("channelReadFailures", t.channelReadFailures)
                   .text()
            << "\n";
    } else {
        out << "file: " << r.out << "\n"
            << "samples: " << samples << "\n"
            << "announced: " << t.announced << "\n"
            << "seconds: " << Fixed(seconds, 3) << "\n"
            << "missedBlocks: " << t.missedBlocks << "\n"
            << "formatErrors: " << t.formatErrors << "\n"
            << "channelReadFailures: " << t.channelReadFailures << "\n";
    }
    // An interrupted capture still returns a distinct status, kExitInterrupted, though its file
    // was written.
    if (Interrupted()) {
        err << "Interrupted: the capture was stopped; what came is saved in " << r.out << "\n";
        return kExitInterrupted;
    }
    return kExitOk;
}

// --- scope show / export, fft -------------------------------------------------------------

int RunShow(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    // Prints the header of one .scp file and per-channel counts and minimum and maximum, in text
    // or JSON.
    if (a.positional.size() != 1) {
        err << "orva-cli: scope show: one FILE.scp\n" << UsageOf("scope show");
        return kExitUsage;
    }
    ScpFileData d;
    if (!LoadScpFile(a.positional[0], d)) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    if (json) {
        std::vector<std::string> channels;
        for (const ScpChannel& c : d.channels) {
            std::ostringstream scale;
            // The scale goes through an ostream with default formatting, so it is written with six
            // significant digits as a raw JSON number.
            scale << c.dScale;
            JsonObject ch;
            ch.num("channel", c.nCh)
                .num("code", c.nIdx)
                .str("name", c.strName)
                .raw("scale", scale.str())
                .num("samples", static_cast<int64_t>(c.samples.size()))
                .num("times", static_cast<int64_t>(c.times.size()));
            // Min and max are added only for channels with samples, since minmax_element on an
            // empty range would give end iterators.
            if (!c.samples.empty()) {
                const auto [mn, mx] = std::minmax_element(c.samples.begin(), c.samples.end());
                ch.num("min", *mn).num("max", *mx);
            }
            channels.push_back(ch.text());
        }
        out << JsonOk("scope show")
                   .num("code", d.fCode)
                   .num("version", d.fVer)
                   .num("device", d.nDevID)
                   .num("machine", d.nMachine)
                   .num("scopeType", d.nScopeType)
                   .num("screen", d.nScpSec)
                   .num("trigType", d.nTrigType)
                   .num("trigLevel", d.nTrigLevel)
                   .num("catchFreq", d.nCatchFreq)
                   .num("catchPoints", d.nCatchPoints)
                   .num("dataNo", d.nDataNo)
                   .str("note", d.note)
                   .raw("channels", JsonArray(channels))
                   .text()
            << "\n";
        return kExitOk;
    }
    // Code and version print as four hex digits, for example 0x1A as "0x001A".
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", d.fCode);
    out << "code: " << code << "\n";
    std::snprintf(code, sizeof code, "0x%04X", d.fVer);
    out << "version: " << code << "\n"
        << "device: " << d.nDevID << "\n"
        << "machine: " << d.nMachine << "\n"
        << "scopeType: " << d.nScopeType << "\n"
        << "dataNo: " << d.nDataNo << "\n"
        << "note: " << d.note << "\n";
    for (const std::string& line : ScpLoadInfoLines(d)) out << line << "\n";
    for (const ScpChannel& c : d.channels) {
        out << "CH" << c.nCh << ": code " << c.nIdx << ", " << c.strName << ", scale " << c.dScale
            << ", " << c.samples.size() << " samples";
        if (!c.samples.empty()) {
            const auto [mn, mx] = std::minmax_element(c.samples.begin(), c.samples.end());
            out << ", min " << *mn << ", max " << *mx;
        }
        out << "\n";
    }
    return kExitOk;
}

// --view START:END of a file's samples; false for another text.
bool ParseView(const std::string& text, int& start, int& end) {
    // Accepts "START:END" with both in 0..2^30 and END > START; "100:600" gives 100 and 600, while
    // "5:5", "600:100" and text without a colon are refused.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const auto s = ParseInt(text.substr(0, colon), 0, 1 << 30);
    const auto e = ParseInt(text.substr(colon + 1), 0, 1 << 30);
    if (!s || !e || *e <= *s) return false;
    start = *s;
    end = *e;
    return true;
}

// --size WxH of a bitmap export, within the renderer's limits; false for another text.
bool ParseImageSize(const std::string& text, int& width, int& height) {
    // Splits at the first x or X, so "1900x1000" and "1900X1000" both give 1900 by 1000, each side
    // bounded by the renderer's limits.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    const auto w = ParseInt(text.substr(0, x), kMinPlotImageWidth, kMaxPlotImageWidth);
    const auto h = ParseInt(text.substr(x + 1), kMinPlotImageHeight, kMaxPlotImageHeight);
    if (!w || !h) return false;
    width = *w;
    height = *h;
    return true;
}

// Exports one .scp file to exactly one of text, Excel, CSV or an image, optionally limited to a
// --view span and, for images, sized with --size.
int RunExport(const SubArgs& a, std::ostream& err) {
    int outputs = 0;
    for (const char* o : {"--txt", "--xlsx", "--csv", "--bmp", "--png"})
        outputs += a.has(o) ? 1 : 0;
    if (a.positional.size() != 1 || outputs != 1) {
        err << "orva-cli: scope export: FILE.scp and one of --txt, --xlsx, --csv, --bmp, --png\n"
            << UsageOf("scope export");
        return kExitUsage;
    }
    int viewStart = 0, viewEnd = 0;
    const bool hasView = a.has("--view");
    if (hasView && !ParseView(a.get("--view"), viewStart, viewEnd)) {
        err << "orva-cli: scope export: --view START:END with START < END\n";
        return kExitUsage;
    }
    int width = kPlotImageWidth, height = kPlotImageHeight;
    // --size with a text, spreadsheet or CSV output is a usage error even if its value would
    // parse.
    if (a.has("--size") && (a.has("--txt") || a.has("--xlsx") || a.has("--csv"))) {
        err << "orva-cli: scope export: --size is for --bmp and --png\n";
        return kExitUsage;
    }
    if (a.has("--size") && !ParseImageSize(a.get("--size"), width, height)) {
        err << "orva-cli: scope export: --size WxH from " << kMinPlotImageWidth << "x"
            << kMinPlotImageHeight << " to " << kMaxPlotImageWidth << "x" << kMaxPlotImageHeight
            << " pixels, for example --size 1900x1000\n";
        return kExitUsage;
    }
    CScopeSession session;
    std::string error;
    if (!session.Load(a.positional[0], error)) {
        err << error << "\n";
        return kExitFailed;
    }
    // The tests run in the same order as for the file name below, so --bmp and --png both mean
    // Image and the path given decides the picture format.
    const ScopeExportFormat format = a.has("--txt")    ? ScopeExportFormat::Text
                                     : a.has("--xlsx") ? ScopeExportFormat::Excel
                                     : a.has("--csv")  ? ScopeExportFormat::Csv
                                                       : ScopeExportFormat::Image;
    const std::string file = a.has("--txt")    ? a.get("--txt")
                             : a.has("--xlsx") ? a.get("--xlsx")
                             : a.has("--csv")  ? a.get("--csv")
                             : a.has("--bmp")  ? a.get("--bmp")
                                               : a.get("--png");
    // The span is set before Export so the export covers only START..END.
    if (hasView) session.ShowSpan(viewStart, viewEnd);
    // The spreadsheet holds the file as it was read.
    const bool ok = session.Export(format, file, session.Loaded(),
                                   [&session, width, height](const std::string& picture) {
#ifdef ORVA_CLI_RENDER
                                       return RenderScopeImage(session, picture, width, height);
#else
            (void)session;
            (void)picture;
            (void)width;
            (void)height;
            ErrMsg = "This orva-cli was built without the plot renderer (Qt Gui)";
            return false;
#endif
                                   });
    if (!ok) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

// Loads a .scp file, takes channel N's samples, optionally from --from to --to, zero-pads them to
// an FFT length and prints one magnitude per bin with its frequency.
int RunFft(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    int channel = 0;
    if (a.positional.size() != 1 || !a.has("--channel")) {
        err << "orva-cli: fft: FILE.scp --channel N\n" << UsageOf("fft");
        return kExitUsage;
    }
    if (const auto c = ParseInt(a.get("--channel"), 1, 3)) {
        channel = *c;
    } else {
        err << "orva-cli: fft: --channel 1, 2 or 3\n";
        return kExitUsage;
    }
    ScpFileData d;
    if (!LoadScpFile(a.positional[0], d)) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    const ScpChannel* c = nullptr;
    // The last channel with the requested number is used.
    for (const ScpChannel& x : d.channels)
        if (x.nCh == channel) c = &x;
    if (!c || c->samples.empty()) {
        err << "The file holds no samples of channel " << channel << "\n";
        return kExitFailed;
    }
    const int total = static_cast<int>(c->samples.size());
    int from = 0, to = total;
    if (a.has("--from") || a.has("--to")) {
        // With 1000 samples, --from 100 --to 612 gives a range of n = 512 samples; --to is
        // exclusive.
        const auto f = ParseInt(a.get("--from"), 0, total - 1);
        const auto t = ParseInt(a.get("--to"), 1, total);
        if (!f || !t || *t <= *f) {
            err << "orva-cli: fft: --from I --to J with 0 <= I < J <= " << total << "\n";
            return kExitUsage;
        }
        from = *f;
        to = *t;
    }
    const int n = to - from;
    // The ORVA-A trigger capture pads to 1024 points.
    const double sampleMs = ScpSampleTimeMs(d, *c, from, to);
    int N = FftLengthFor(n);
    // N is never below kFftPoints for a trigger capture; FftLengthFor decides it for the other
    // types.
    if (d.nScopeType == kScopeATrigger) N = std::max(N, kFftPoints);
    // A zero, negative or NaN sample time cannot give bin frequencies, so the run fails here.
    if (!(sampleMs > 0)) {
        err << "The file's sample time is unknown\n";
        return kExitFailed;
    }
    // in is zero-filled, so entries n..N-1 stay 0 as padding.
    std::vector<float> in(static_cast<size_t>(N), 0.0f), spec(static_cast<size_t>(N));
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = c->samples[static_cast<size_t>(from) + static_cast<size_t>(i)];
    RealFft engine(N);
    engine.Forward(spec.data(), in.data());
    // Only the first N/2 bins are kept, the half of a real signal's spectrum up to the Nyquist
    // frequency.
    std::vector<float> mag(static_cast<size_t>(N / 2));
    Magnitudes(spec.data(), N, mag.data());
    // sampleMs is in milliseconds, hence 1000; for example 2 ms and N = 1024 give 1000/2048, about
    // 0.488 Hz per bin.
    const double binHz = 1000.0 / (sampleMs * N);
    if (json) {
        std::vector<std::string> magnitudes;
        magnitudes.reserve(mag.size());
        for (const auto m : mag) magnitudes.push_back(Fixed(m, 4));
        out << JsonOk("fft")
                   .num("channel", channel)
                   .num("samples", static_cast<int64_t>(n))
                   .num("N", static_cast<int64_t>(N))
                   .raw("binHz", Fixed(binHz, 10))
                   .raw("magnitudes", JsonArray(magnitudes))
                   .text()
            << "\n";
        return kExitOk;
    }
    out << "samples: " << n << "\nN: " << N << "\nbinHz: " << Fixed(binHz, 10) << "\n";
    // Each text row is bin index, its frequency i*binHz, and its magnitude.
    for (size_t i = 0; i < mag.size(); ++i)
        out << i << " " << Fixed(binHz * static_cast<double>(i), 4) << " " << Fixed(mag[i], 4)
            << "\n";
    return kExitOk;
}

}  // namespace

// The fft command maps to "fft" itself; show, export and fft only open the settings files, while
// capture first sets up the on-line link; any subcommand other than capture, show and export
// reaches RunFft.
int RunScopeCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const std::string sub = inv.command() == "fft" ? "fft" : inv.sub();
    const SubArgs& a = inv.args;
    const bool json = inv.json();
    if (sub != "capture") {
        // The files need the texts, not the link.
        if (!OpenSettingsFiles()) return FailWithErrMsg(inv.name(), json, out, err);
        if (sub == "show") return RunShow(a, json, out, err);
        if (sub == "export") return RunExport(a, err);
        return RunFft(a, json, out, err);
    }
    // online lives until RunCapture returns, so the link set-up it makes covers the whole capture.
    OnLineRun online(inv.options, err);
    if (!online.ok()) return FailWithErrMsg(inv.name(), json, out, err);
    return RunCapture(a, json, out, err);
}

}  // namespace orva::cli
