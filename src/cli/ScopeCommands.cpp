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
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliRun.h"
#include "cli/SubArgs.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "scope/FftEngine.h"
#include "scope/ScopeCatalog.h"
#include "scope/Scopethread_orva.h"
#include "scope/ScpFile.h"

namespace orva::cli {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kScopeUsage =
    "usage: orva-cli [options] scope capture --type 1|2|3|101 --ch1 CODE [--ch2 CODE] [--ch3 "
    "CODE]\n"
    "                 [--seconds S | --points 512|1024] [--trigger now|rise|fall --level RPM\n"
    "                 --divider N] [--high-baud] [--keep-partial] --out FILE.scp\n"
    "       orva-cli scope show FILE.scp [--json]\n"
    "       orva-cli scope export FILE.scp --txt OUT.txt\n"
    "       orva-cli fft FILE.scp --channel N [--from I --to J] [--json]\n";

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// --- scope capture ------------------------------------------------------------------------

struct CaptureRequest {
    int type = 0;
    int codes[3] = {-1, -1, -1};
    double seconds = 5;
    int points = 512;
    int trigType = 0;
    int level = 0;
    int divider = 1;
    bool highBaud = false;
    bool keepPartial = false;  // a capture that fails still saves what it got
    std::string out;
};

bool ParseCapture(const SubArgs& a, CaptureRequest& r, std::string& error) {
    auto num = [&](const std::string& n, int lo, int hi, int& v) {
        const auto x = ParseInt(a.get(n), lo, hi);
        if (!x) {
            error = n + ": expected an integer " + std::to_string(lo) + ".." + std::to_string(hi);
            return false;
        }
        v = *x;
        return true;
    };
    if (!a.has("--type") || !num("--type", 1, 101, r.type)) {
        if (error.empty()) error = "--type is required";
        return false;
    }
    if (r.type != kScopeAContinue && r.type != kScopeATrigger && r.type != kScopeAContinueHP &&
        r.type != kScopeBStandard) {
        error = "--type: 1, 2, 3 or 101";
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        const std::string n = "--ch" + std::to_string(k + 1);
        if (a.has(n) && !num(n, 0, 255, r.codes[k])) return false;
    }
    if (r.codes[0] < 0 && r.codes[1] < 0 && r.codes[2] < 0) {
        error = "at least one channel (--ch1, --ch2, --ch3) is required";
        return false;
    }
    if (a.has("--seconds")) {
        try {
            r.seconds = std::stod(a.get("--seconds"));
        } catch (const std::exception&) {
            r.seconds = -1;
        }
        if (!(r.seconds > 0 && r.seconds <= 3600)) {
            error = "--seconds: expected a number of seconds (0 .. 3600]";
            return false;
        }
    }
    if (a.has("--points")) {
        if (!num("--points", 512, 1024, r.points)) return false;
        if (r.points != 512 && r.points != 1024) {
            error = "--points: 512 or 1024";
            return false;
        }
    }
    if (a.has("--trigger")) {
        const std::string t = a.get("--trigger");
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

int RunCapture(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    CaptureRequest r;
    std::string error;
    if (!ParseCapture(a, r, error)) {
        err << "orva-cli: scope capture: " << error << "\n" << kScopeUsage;
        return kExitUsage;
    }

    // The drive decides the catalogue scales (machine code) and the file's device type.
    DEV_INF inf;
    if (!AcquirePort(kCliPortUser)) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    const bool identified = IdentifyDriveInf(kIdentifyPortAsIs, inf);
    ReleasePort();
    if (!identified) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    const bool wantB = r.type == kScopeBStandard;
    const int32_t identity = inf.identityCode();
    if ((wantB && identity != static_cast<int32_t>(kDevOrvaB)) ||
        (!wantB && identity != static_cast<int32_t>(kDevOrvaA))) {
        err << "The connected drive does not offer scope type " << r.type << "\n";
        return kExitFailed;
    }

    CSCP_INF info;
    info.nScopeType = static_cast<int16_t>(r.type);
    info.nScpSec = 1;
    if (wantB && r.seconds > 6) info.nScpSec = 6;  // the 120-second screen
    info.nTrigType = static_cast<int16_t>(r.trigType);
    info.nTrigLevel = r.level;
    info.nCatchFreq = static_cast<int16_t>(r.divider);
    info.nCatchPoints = static_cast<int16_t>(r.points);
    info.nSubFlag = (r.type == kScopeATrigger && r.points == 1024) ? 1 : 0;
    info.nScpMode = wantB ? (r.highBaud ? kScpModeHighBaud : kScpModeNormal) : int16_t{0};

    std::array<CSCP_CHITEM, 3> ch;
    int used = 0, ref = -1;
    for (int k = 0; k < 3; ++k) {
        ch[k].nColor = kChannelColor[k];
        if (!ch[k].pDataQue->SetSize(QueueCapacity(r.type, info.nScpSec))) {
            err << "Setup Scope Queue size Failed : " << ErrMsg.get() << "\n";
            return kExitFailed;
        }
        if (r.codes[k] < 0) continue;
        SelectCatalogue(ch[k], r.type, false);
        const int entry = FindCatalogueEntry(ch[k], r.codes[k]);
        if (entry < 0) {
            err << "orva-cli: scope capture: code " << r.codes[k] << " is not in the catalogue \""
                << ch[k].strSection << "\"\n";
            return kExitUsage;
        }
        ApplyEntryAtStart(ch[k], entry, r.type, inf.nDev2);
        ch[k].bUsed = true;
        ++used;
        if (ref < 0) ref = k;
    }

    MessageQueue queue;
    CScpAThread thread;
    thread.hWnd = queue.target();
    thread.nMsgId = static_cast<int32_t>(WM_SCOPE_THREAD);
    thread.nOwner = kPortUserScopeAll;
    for (int k = 0; k < 3; ++k) {
        thread.pCh[k] = &ch[k];
        thread.pQue[k] = ch[k].pDataQue.get();
    }
    thread.nChUsed = used;
    thread.nCatchFreq = info.nCatchFreq;
    thread.nTrigType = info.nTrigType;
    thread.nTrigLevel = info.nTrigLevel;
    thread.bTwoCh = true;
    thread.nScpMode = info.nScpMode;
    CatchPoints = r.points;
    ScopeState = 0;

    const ScopeTypeInfo* typeInfo = FindScopeType(r.type);
    const Clock::time_point begin = Clock::now();
    if (!thread.Start(typeInfo->startCmd)) {
        err << "The scope thread could not be started\n";
        return kExitFailed;
    }
    const bool continuous = r.type != kScopeATrigger;
    const auto runFor =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(r.seconds));
    CaptureTally t;
    bool stopSent = false;
    Clock::time_point streamEnd = begin;
    for (;;) {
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
        const int64_t w = msg->wParam, l = msg->lParam;
        if (w == scpmsg::kStopped) {
            t.stopped = true;
            break;
        }
        if (w == scpmsg::kStream) {
            if (l == 1) ++t.missedBlocks;
            if (l == 2 || l == 3) ++t.formatErrors;
        } else if (w == scpmsg::kNewSamples) {
            t.announced += l;
        } else if (w == scpmsg::kPolledSamples) {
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
    if (!stopSent) streamEnd = Clock::now();
    // Repeated failures reach the queue only a few times a second; the thread has them all.
    if (typeInfo->startCmd == kScpCmdPolled)
        t.channelReadFailures = thread.nMissedBlocks.load();
    else if (typeInfo->startCmd == kScpCmdAPlusStream || typeInfo->startCmd == kScpCmdBStream)
        t.missedBlocks = thread.nMissedBlocks.load();
    ScopeState = 0;  // the window's part once its capture has ended
    const double seconds = std::chrono::duration<double>(streamEnd - begin).count();

    const int64_t samples = ch[static_cast<size_t>(ref)].pDataQue->DataNo();
    auto save = [&] {
        const ScpFileData data =
            ScpSnapshot(info, static_cast<uint32_t>(identity), static_cast<uint16_t>(inf.nDev2),
                        "orva-cli capture", ch, ref);
        return SaveScpFile(r.out, data);
    };
    if (t.noPort || t.streamError || t.triggerStatus == trigstep::kError ||
        t.triggerStatus == trigstep::kUserStop) {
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
        if (json)
            out << "{\"ok\":false,\"command\":\"scope capture\",\"error\":" << JsonQuote(why)
                << ",\"samples\":" << samples << ",\"kept\":" << (kept ? "true" : "false")
                << ",\"missedBlocks\":" << t.missedBlocks << "}\n";
        return kExitFailed;
    }

    if (!save()) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    if (json) {
        out << "{\"ok\":true,\"command\":\"scope capture\",\"file\":" << JsonQuote(r.out)
            << ",\"samples\":" << samples << ",\"announced\":" << t.announced
            << ",\"seconds\":" << Fixed(seconds, 3) << ",\"missedBlocks\":" << t.missedBlocks
            << ",\"formatErrors\":" << t.formatErrors
            << ",\"channelReadFailures\":" << t.channelReadFailures << "}\n";
    } else {
        out << "file: " << r.out << "\n"
            << "samples: " << samples << "\n"
            << "announced: " << t.announced << "\n"
            << "seconds: " << Fixed(seconds, 3) << "\n"
            << "missedBlocks: " << t.missedBlocks << "\n"
            << "formatErrors: " << t.formatErrors << "\n"
            << "channelReadFailures: " << t.channelReadFailures << "\n";
    }
    return kExitOk;
}

// --- scope show / export, fft -------------------------------------------------------------

int RunShow(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1) {
        err << "orva-cli: scope show: one FILE.scp\n" << kScopeUsage;
        return kExitUsage;
    }
    ScpFileData d;
    if (!LoadScpFile(a.positional[0], d)) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    if (json) {
        out << "{\"ok\":true,\"command\":\"scope show\",\"code\":" << d.fCode
            << ",\"version\":" << d.fVer << ",\"device\":" << d.nDevID
            << ",\"machine\":" << d.nMachine << ",\"scopeType\":" << d.nScopeType
            << ",\"screen\":" << d.nScpSec << ",\"trigType\":" << d.nTrigType
            << ",\"trigLevel\":" << d.nTrigLevel << ",\"catchFreq\":" << d.nCatchFreq
            << ",\"catchPoints\":" << d.nCatchPoints << ",\"dataNo\":" << d.nDataNo
            << ",\"note\":" << JsonQuote(d.note) << ",\"channels\":[";
        for (size_t i = 0; i < d.channels.size(); ++i) {
            const ScpChannel& c = d.channels[i];
            const auto [mn, mx] = std::minmax_element(c.samples.begin(), c.samples.end());
            out << (i ? "," : "") << "{\"channel\":" << c.nCh << ",\"code\":" << c.nIdx
                << ",\"name\":" << JsonQuote(c.strName) << ",\"scale\":" << c.dScale
                << ",\"samples\":" << c.samples.size() << ",\"times\":" << c.times.size();
            if (!c.samples.empty()) out << ",\"min\":" << *mn << ",\"max\":" << *mx;
            out << "}";
        }
        out << "]}\n";
        return kExitOk;
    }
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

int RunExport(const SubArgs& a, std::ostream& err) {
    if (a.positional.size() != 1 || a.get("--txt").empty()) {
        err << "orva-cli: scope export: FILE.scp --txt OUT.txt\n" << kScopeUsage;
        return kExitUsage;
    }
    ScpFileData d;
    CSCP_INF inf;
    std::array<CSCP_CHITEM, 3> ch;
    int used = 0, ref = -1;
    if (!OpenScpForWindow(a.positional[0], d, inf, std::span<CSCP_CHITEM, 3>(ch), used, ref) ||
        !SaveScpText(a.get("--txt"), ch, ref)) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

int RunFft(const SubArgs& a, bool json, std::ostream& out, std::ostream& err) {
    int channel = 0;
    if (a.positional.size() != 1 || !a.has("--channel")) {
        err << "orva-cli: fft: FILE.scp --channel N\n" << kScopeUsage;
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
    for (const ScpChannel& x : d.channels)
        if (x.nCh == channel) c = &x;
    if (!c || c->samples.empty()) {
        err << "The file holds no samples of channel " << channel << "\n";
        return kExitFailed;
    }
    const int total = static_cast<int>(c->samples.size());
    int from = 0, to = total;
    if (a.has("--from") || a.has("--to")) {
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
    // Sample time of the file's scope type; the ORVA-A trigger capture pads to 1024 points.
    double sampleMs = 0;
    int N = FftLengthFor(n);
    if (d.nScopeType == kScopeATrigger) {
        sampleMs = SampleTimeMs(kScopeATrigger, d.nCatchFreq, static_cast<int32_t>(d.nDevID),
                                d.nMachine, false);
        N = std::max(N, kFftPoints);
    } else if (d.nScopeType == kScopeAContinue && !c->times.empty()) {
        double sum = 0;
        for (int i = from; i < to; ++i) sum += c->times[static_cast<size_t>(i)];
        sampleMs = sum / n;
    } else {
        sampleMs = SampleTimeMs(d.nScopeType, d.nCatchFreq, static_cast<int32_t>(d.nDevID),
                                d.nMachine, false);
    }
    if (!(sampleMs > 0)) {
        err << "The file's sample time is unknown\n";
        return kExitFailed;
    }
    std::vector<float> in(static_cast<size_t>(N), 0.0f), spec(static_cast<size_t>(N));
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = c->samples[static_cast<size_t>(from) + static_cast<size_t>(i)];
    RealFft engine(N);
    engine.Forward(spec.data(), in.data());
    std::vector<float> mag(static_cast<size_t>(N / 2));
    Magnitudes(spec.data(), N, mag.data());
    const double binHz = 1000.0 / (sampleMs * N);
    if (json) {
        out << "{\"ok\":true,\"command\":\"fft\",\"channel\":" << channel << ",\"samples\":" << n
            << ",\"N\":" << N << ",\"binHz\":" << Fixed(binHz, 10) << ",\"magnitudes\":[";
        for (size_t i = 0; i < mag.size(); ++i) out << (i ? "," : "") << Fixed(mag[i], 4);
        out << "]}\n";
        return kExitOk;
    }
    out << "samples: " << n << "\nN: " << N << "\nbinHz: " << Fixed(binHz, 10) << "\n";
    for (size_t i = 0; i < mag.size(); ++i)
        out << i << " " << Fixed(binHz * static_cast<double>(i), 4) << " " << Fixed(mag[i], 4)
            << "\n";
    return kExitOk;
}

}  // namespace

bool IsScopeCommandLine(const std::vector<std::string>& args) {
    const Split s = SplitArgs(args);
    return s.command == "scope" || s.command == "fft";
}

int RunScopeCommandLine(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    const Split s = SplitArgs(args);
    std::string error;
    const auto globals = ParseGlobals(s, error);
    if (!globals) {
        err << "orva-cli: " << error << "\n" << kScopeUsage;
        return kExitUsage;
    }
    GlobalOptions options = *globals;

    std::string sub;
    std::vector<std::string> rest = s.rest;
    if (s.command == "scope") {
        if (rest.empty()) {
            err << "orva-cli: scope: capture, show or export\n" << kScopeUsage;
            return kExitUsage;
        }
        sub = rest.front();
        rest.erase(rest.begin());
    } else {
        sub = "fft";
    }
    SubArgs a;
    bool ok = false;
    if (sub == "capture") {
        ok = ParseSub(rest,
                      {"--type", "--ch1", "--ch2", "--ch3", "--seconds", "--points", "--trigger",
                       "--level", "--divider", "--out"},
                      {"--high-baud", "--keep-partial", "--json"}, a, error);
    } else if (sub == "show") {
        ok = ParseSub(rest, {}, {"--json"}, a, error);
    } else if (sub == "export") {
        ok = ParseSub(rest, {"--txt"}, {}, a, error);
    } else if (sub == "fft") {
        ok = ParseSub(rest, {"--channel", "--from", "--to"}, {"--json"}, a, error);
    } else {
        error = "unknown scope command \"" + sub + "\"";
    }
    if (!ok) {
        err << "orva-cli: " << error << "\n" << kScopeUsage;
        return kExitUsage;
    }
    const bool json = options.json || a.has("--json");

    if (!OpenSettingsFiles()) {
        err << ErrMsg.get() << "\n";
        return kExitFailed;
    }
    if (sub == "show") return RunShow(a, json, out, err);
    if (sub == "export") return RunExport(a, err);
    if (sub == "fft") return RunFft(a, json, out, err);

    LoadStartupSettings();
    ApplyOptions(options);
    OnLine = true;
    const int status = RunCapture(a, json, out, err);
    gComm.ClosePort();
    return status;
}

}  // namespace orva::cli
