// SPDX-License-Identifier: GPL-3.0-or-later
// orva-cli bus scan and fleet backup/restore: many drives at once.
//
// bus scan asks every station of a range on one line for its identity. fleet backup and
// restore run `params read` / `params write` of this program for each target, as child
// processes: the link is one per process, so lines work in parallel only as separate
// processes, and a target whose run fails or dies leaves the others untouched. Stations on
// one line run one after the other (one owner per port).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "base/Settings.h"
#include "base/State.h"
#include "base/Texts.h"
#include "cli/CliJson.h"
#include "cli/CliRun.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/SubArgs.h"
#include "link/DriveNames.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"

// Runs the bus scan and the fleet backup and restore commands of orva-cli. RunFleetCommandLine
// checks the shared options and picks the path. bus scan takes the port in this process and asks
// each station of a range for its identity in turn. fleet reads a targets file, groups the targets
// by port, and lets worker threads run each port's targets one after another, each target as child
// processes of this same program: identify, then params read or write. The children's output comes
// back through pipes and is parsed for a few "name: value" fields, and environ hands this
// process's environment to each child.
extern char** environ;

namespace orva::cli {

namespace {

namespace fs = std::filesystem;

// --- bus scan -------------------------------------------------------------------------------

bool ParseStationRange(const std::string& text, int& first, int& last) {
    // Without a dash the whole text is parsed and both ends get the same value: "5" gives 5..5 and
    // "3-7" gives 3..7, while "7-3" or a number outside 1..254 is refused.
    const size_t dash = text.find('-');
    const auto a = ParseInt(text.substr(0, dash), 1, 254);
    const auto b = dash == std::string::npos ? a : ParseInt(text.substr(dash + 1), 1, 254);
    if (!a || !b || *a > *b) return false;
    first = *a;
    last = *b;
    return true;
}

// Runs inside the caller's OnLineRun; PortHold claims the port for the CLI user, and a failed
// claim ends the scan before any station is asked.
int RunBusScan(int first, int last, bool json, std::ostream& out, std::ostream& err) {
    PortHold port(kCliPortUser);
    if (!port.ok()) return FailWithErrMsg("bus scan", json, out, err);
    // One exchange per station: a station that is not there costs one timeout, not four.
    gComm.SetReadRetryCount(0);
    std::vector<std::string> found;
    std::string text;
    bool lost = false;
    // ComStat selects the station each identify exchange addresses. A station that does not answer
    // is reported and skipped; when DeviceGone says the port itself is gone the loop stops, since
    // every later station would fail the same way.
    for (int s = first; s <= last && !lost; ++s) {
        ComStat = s;
        DEV_INF inf;
        if (!IdentifyDriveInf(kIdentifyPortAsIs, inf)) {
            lost = gComm.DeviceGone();
            err << "station " << s << ": " << (lost ? ErrMsg.get() : std::string("no answer"))
                << "\n";
            continue;
        }
        // Progress goes to err as each station answers, while stdout gets the text or JSON only
        // after the whole range, so a lost port leaves no partial result on stdout.
        const std::string type = ServoTypeName(inf);
        err << "station " << s << ": " << type << "\n";
        text += "station " + std::to_string(s) + ": " + type + ", firmware " +
                std::to_string(inf.nVer) + " (" + std::to_string(inf.nDev0) + ", " +
                std::to_string(inf.nDev1) + ", " + std::to_string(inf.nDev2) + ")\n";
        JsonObject j;
        j.num("station", s)
            .str("servoType", type)
            .num("firmware", inf.nVer)
            .num("nDev0", inf.nDev0)
            .num("nDev1", inf.nDev1)
            .num("nDev2", inf.nDev2);
        found.push_back(j.text());
    }
    if (lost) return Fail("bus scan", "the scan stopped: the port went away", json, out, err);
    if (json) {
        out << JsonOk("bus scan").raw("stations", JsonArray(found)).text() << "\n";
    } else {
        // Two answering stations end with "2 stations answer"; none gives "0 stations answer" and
        // still exits ok.
        out << text << found.size()
            << (found.size() == 1 ? " station answers\n" : " stations answer\n");
    }
    return kExitOk;
}

// --- fleet ----------------------------------------------------------------------------------

struct Target {
    // port and station come from the targets file, and name becomes the file <name>.par in the
    // folder; the other fields stay empty, and result stays "not run", until RunTarget fills them.
    std::string port;
    int station = 1;
    std::string name;
    // Filled by the run.
    std::string identity, firmware, parameters, result = "not run";
    // Set only when both the identify run and the params run exit 0; the failed count, the output
    // and the exit status go by it.
    bool ok = false;
};

// Names become file names in the folder, so only letters, digits, '.', '_' and '-' pass, at most
// 100 characters, and a leading '.' is refused, which keeps out "." and "..".
bool ValidName(const std::string& n) {
    return !n.empty() && n.size() <= 100 && n[0] != '.' &&
           std::all_of(n.begin(), n.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ||
                      c == '-';
           });
}

// Every character of the port that is not a letter or digit becomes '_', and leading '_' are
// dropped: "/dev/ttyUSB0" with station 3 gives "dev_ttyUSB0-s3".
std::string DefaultName(const std::string& port, int station) {
    std::string n;
    for (char c : port) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    while (!n.empty() && n.front() == '_') n.erase(n.begin());
    return n + "-s" + std::to_string(station);
}

// Reads PORT STATION [NAME] lines. Text after '#' is dropped, and blank lines are skipped but
// still counted, so each error names the file's real line. The first bad line stops the read with
// a message in error.
bool ReadTargets(const std::string& file, std::vector<Target>& out, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the targets file " + file;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        if (w.size() < 2 || w.size() > 3) {
            error = where + "expected PORT STATION [NAME]";
            return false;
        }
        std::string why;
        if (!ParsePort(w[0], &why)) {
            error = where + (why.empty() ? "not a port: " + w[0] : why);
            return false;
        }
        const auto station = ParseInt(w[1], 1, 254);
        if (!station) {
            error = where + "the station must be 1..254";
            return false;
        }
        Target t;
        t.port = w[0];
        t.station = *station;
        t.name = w.size() == 3 ? w[2] : DefaultName(w[0], *station);
        if (!ValidName(t.name)) {
            error = where + "the name may hold letters, digits, '.', '_' and '-' only";
            return false;
        }
        // Each name is one file and each port and station one drive, so a repeat would overwrite a
        // backup or run a drive twice; both are refused.
        for (const Target& o : out) {
            if (o.name == t.name) {
                error = where + "the name " + t.name + " is used twice";
                return false;
            }
            if (o.port == t.port && o.station == t.station) {
                error = where + "the same port and station are listed twice";
                return false;
            }
        }
        out.push_back(std::move(t));
    }
    if (out.empty()) {
        error = "the targets file " + file + " lists no target";
        return false;
    }
    return true;
}

// status stays -1 when the child could not be started; otherwise it is the exit code, or 128 plus
// the signal number when a signal ended the child.
struct ChildRun {
    int status = -1;
    std::string out, err;
};

// Runs this program with `args` and collects what it prints.
ChildRun RunSelf(const std::vector<std::string>& args) {
    ChildRun r;
    // /proc/self/exe names this running program's binary, so the child runs the same build; the
    // same path also serves as argv[0].
    std::vector<std::string> all = {"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    // argv points into the strings of all, so all must outlive the spawn call.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps these pipe ends out of the child. The dup2 actions give the child copies of
    // the write ends as its stdout and stderr, and those copies do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return r;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent has closed its write ends, so a read returns 0 once the child closes its own.
    // Both pipes are read in one poll loop, so a child that fills one pipe while the parent waits
    // on the other cannot stall the two of them.
    pollfd fds[2] = {
        {outPipe[0], POLLIN, 0},
        {errPipe[0], POLLIN, 0}
    };
    std::string* sinks[2] = {&r.out, &r.err};
    // When the spawn failed, no pipe is read and the loop is skipped.
    int open = spawned == 0 ? 2 : 0;
    char buf[4096];
    while (open > 0) {
        // An interrupted poll starts again; any other poll error leaves the loop with the output
        // read so far.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (spawned != 0) {
        r.err = "cannot start orva-cli again: " + std::string(std::strerror(spawned));
        return r;
    }
    // waitpid is retried when a signal interrupts it.
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    // exit(2) gives 2; a child killed by SIGKILL (9) gives 137.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + (WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
    return r;
}

// "name: value" of a command's text output.
std::string Field(const std::string& text, const std::string& name) {
    // Returns the rest of the first line that starts with name and ": ", or an empty string when
    // no line does: with "nVer: 12" in text, Field(text, "nVer") gives "12".
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);)
        if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    return {};
}

// A failure's report on one line: its lines joined, the tag lines ("#CErr...") left out.
std::string OneLine(const std::string& text, int status) {
    // Trailing spaces and '\r' are cut, then everything from "#CErr" on. Lines left empty are
    // dropped and the rest are joined with " / ", so "open failed \r\nretry later" gives "open
    // failed / retry later". When nothing is left, the exit status is reported instead.
    std::istringstream s(text);
    std::string line, all;
    while (std::getline(s, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (const size_t tag = line.find("#CErr"); tag != std::string::npos) line.resize(tag);
        if (line.empty()) continue;
        all += (all.empty() ? "" : " / ") + line;
    }
    return all.empty() ? "exit status " + std::to_string(status) : all;
}

// Global options every child gets (the port and station are the target's own).
std::vector<std::string> ChildOptions(const GlobalOptions& o) {
    // Only options given on this command line are passed on, so each child otherwise takes its own
    // defaults; RunTarget appends the port and station.
    std::vector<std::string> a;
    if (o.baudIndex) a.insert(a.end(), {"--baud-index", std::to_string(*o.baudIndex)});
    if (o.protocolIndex) a.insert(a.end(), {"--protocol-index", std::to_string(*o.protocolIndex)});
    if (o.retries) a.insert(a.end(), {"--retries", std::to_string(*o.retries)});
    if (o.netLatencyMs) a.insert(a.end(), {"--net-latency-ms", std::to_string(*o.netLatencyMs)});
    return a;
}

// identify runs first, so an absent or wrong drive fails the target before any parameter file is
// read or written. Each failure keeps ok false and puts the child's stderr, made into one line, in
// result.
void RunTarget(Target& t, bool restore, const fs::path& dir, const GlobalOptions& o) {
    std::vector<std::string> base = ChildOptions(o);
    base.insert(base.end(), {"--port", t.port, "--station", std::to_string(t.station)});
    std::vector<std::string> args = base;
    args.push_back("identify");
    const ChildRun id = RunSelf(args);
    if (id.status != 0) {
        t.result = OneLine(id.err, id.status);
        return;
    }
    // identity and firmware come from identify's servoType and nVer lines; a missing line leaves
    // them empty.
    t.identity = Field(id.out, "servoType");
    t.firmware = Field(id.out, "nVer");
    // Backup writes and restore reads the same <dir>/<name>.par, so a restore from a backup folder
    // finds each file under its target's name.
    const std::string file = (dir / (t.name + ".par")).string();
    args = base;
    if (restore)
        args.insert(args.end(), {"params", "write", file});
    else
        args.insert(args.end(), {"params", "read", "--out", file});
    const ChildRun run = RunSelf(args);
    if (run.status != 0) {
        t.result = OneLine(run.err, run.status);
        return;
    }
    // The parameter count comes from the child's "written" line on restore and its "parameters"
    // line on backup.
    t.parameters = restore ? Field(run.out, "written") : Field(run.out, "parameters");
    t.ok = true;
    t.result = "ok";
}

// Quotes a cell only when it holds a comma, a quote or a line break, and doubles any inner quote:
// a"b becomes "a""b" inside outer quotes, while plain text stays as it is.
std::string CsvCell(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Writes the summary beside the files: a temporary file renamed into place.
bool WriteSummary(const fs::path& file, const std::vector<Target>& targets, std::string& error) {
    // The stream lives in its own block so that it is flushed and closed before the rename. A
    // failed write returns before the rename, so an existing summary.csv is not replaced.
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        // firmware and parameters are written unquoted; the other text cells go through CsvCell.
        f << "target,station,name,identity,firmware,parameters,result\n";
        for (const Target& t : targets)
            f << CsvCell(t.port) << "," << t.station << "," << CsvCell(t.name) << ","
              << CsvCell(t.identity) << "," << t.firmware << "," << t.parameters << ","
              << CsvCell(t.result) << "\n";
        f.flush();
        if (!f) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    // fs::rename replaces an existing summary.csv in one step, so a reader sees either the old
    // file or the complete new one.
    fs::rename(temp, file, ec);
    if (ec) {
        error = "cannot write " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Backup creates the --out folder if needed; restore requires --from to exist already. Targets are
// queued per port, so one port never has two children at once, while different ports run in
// parallel threads.
int RunFleet(bool restore, const SubArgs& a, const GlobalOptions& o, bool json, std::ostream& out,
             std::ostream& err) {
    std::vector<Target> targets;
    std::string error;
    if (!ReadTargets(a.get("--targets"), targets, error)) {
        err << "orva-cli: " << error << "\n";
        return kExitFailed;
    }
    const fs::path dir = restore ? a.get("--from") : a.get("--out");
    std::error_code ec;
    if (!restore) fs::create_directories(dir, ec);
    if (!fs::is_directory(dir)) {
        err << "orva-cli: " << dir.string() << " is not a folder"
            << (restore ? "" : " and cannot be made") << "\n";
        return kExitFailed;
    }
    // One queue per line, in the order the file names them.
    std::vector<std::vector<size_t>> lines;
    std::map<std::string, size_t> lineOf;
    for (size_t i = 0; i < targets.size(); ++i) {
        // try_emplace adds a port only on its first appearance, which keeps lines in first-seen
        // order: targets on ports A, B, A give lines [[0, 2], [1]].
        const auto [it, added] = lineOf.try_emplace(targets[i].port, lines.size());
        if (added) lines.emplace_back();
        lines[it->second].push_back(i);
    }
    // One thread per port by default, capped by --parallel: 5 ports with --parallel 2 give 2
    // threads. The dereference relies on RunFleetCommandLine having already checked that
    // --parallel is within 1..64.
    int parallel = static_cast<int>(lines.size());
    if (a.has("--parallel")) parallel = std::min(parallel, *ParseInt(a.get("--parallel"), 1, 64));
    std::atomic<size_t> nextLine{0};
    std::mutex errMutex;
    auto worker = [&] {
        // Each worker takes the next unclaimed line from the atomic counter and runs all of its
        // targets in file order, so no two threads touch the same port or the same Target; a
        // worker ends once the counter passes the last line.
        for (size_t l = nextLine++; l < lines.size(); l = nextLine++) {
            for (size_t i : lines[l]) {
                Target& t = targets[i];
                {
                    // err is shared by all workers, so each message is written under errMutex; out
                    // is only used after every thread has joined.
                    std::lock_guard g(errMutex);
                    err << t.name << ": " << (restore ? "writing" : "reading") << " (" << t.port
                        << ", station " << t.station << ")\n";
                }
                RunTarget(t, restore, dir, o);
                std::lock_guard g(errMutex);
                err << t.name << ": " << t.result << "\n";
            }
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(parallel));
    for (int w = 0; w < parallel; ++w) workers.emplace_back(worker);
    for (std::thread& w : workers) w.join();

    const size_t failed = static_cast<size_t>(
        std::count_if(targets.begin(), targets.end(), [](const Target& t) { return !t.ok; }));
    // Only backup writes summary.csv, and failing to write it fails the whole command even when
    // every target succeeded.
    if (!restore && !WriteSummary(dir / "summary.csv", targets, error)) {
        err << "orva-cli: " << error << "\n";
        return kExitFailed;
    }
    if (json) {
        std::vector<std::string> items;
        for (const Target& t : targets) {
            JsonObject j;
            j.str("target", t.port)
                .num("station", t.station)
                .str("name", t.name)
                .str("identity", t.identity)
                .str("firmware", t.firmware)
                .str("parameters", t.parameters)
                .str("result", t.result);
            items.push_back(j.text());
        }
        JsonObject j;
        j.boolean("ok", failed == 0)
            .str("command", restore ? "fleet restore" : "fleet backup")
            .num("failed", static_cast<int64_t>(failed))
            .raw("targets", JsonArray(items));
        // error is added only when a target failed, as in "2 of 5 targets failed".
        if (failed)
            j.str("error", std::to_string(failed) + " of " + std::to_string(targets.size()) +
                               " targets failed");
        out << j.text() << "\n";
    } else {
        for (const Target& t : targets)
            out << t.name << ": " << t.result
                << (t.ok ? ", " + t.identity + ", firmware " + t.firmware + ", " + t.parameters +
                               " parameters"
                         : "")
                << "\n";
        // 5 targets with 2 failed print "3 of 5 targets read".
        out << (targets.size() - failed) << " of " << targets.size() << " targets "
            << (restore ? "written" : "read") << "\n";
    }
    return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace

// Every option check comes before any port is opened, and without --stations the scan covers
// 1..31. fleet does not go on line in this process, since each child opens its own port; only bus
// scan goes on line here.
int RunFleetCommandLine(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const SubArgs& a = inv.args;
    int first = 1, last = 31;
    if (a.has("--stations") && !ParseStationRange(a.get("--stations"), first, last))
        return UsageError(inv, "--stations: expected A-B within 1..254", err);
    if (a.has("--parallel") && !ParseInt(a.get("--parallel"), 1, 64))
        return UsageError(inv, "--parallel: expected 1..64", err);
    const bool json = inv.json();
    if (inv.command() == "fleet")
        return RunFleet(inv.sub() == "restore", a, inv.options, json, out, err);
    OnLineRun online(inv.options, err);
    if (!online.ok()) return FailWithErrMsg(inv.name(), json, out, err);
    return RunBusScan(first, last, json, out, err);
}

}  // namespace orva::cli
