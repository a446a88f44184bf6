// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ParamsCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Texts.h"
#include "cli/CliJson.h"
#include "cli/CliProgress.h"
#include "cli/CliRun.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/Interrupt.h"
#include "link/DriveNames.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "office/Pdf.h"
#include "params/FileObj.h"
#include "params/KeypadNames.h"
#include "params/ParaCfgTool.h"
#include "params/ParaDb.h"
#include "params/ParaDocs.h"
#include "params/ParaReport.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"
#include "tools/ParaWizard.h"

namespace orva::cli {

namespace {

// The words after the command name: the sub-command, positional arguments and options.
struct Words {
    // The sub-command word, as given by the invocation.
    std::string sub;
    std::vector<std::string> pos;
    // Valued options only: names that the invocation also lists as flags are left out, so get()
    // returns null for a flag.
    std::map<std::string, std::string> opt;
    // Options given without a value; has() looks only here.
    std::set<std::string> flags;
    std::vector<std::string> sets;  // every --set, in order
    bool has(const std::string& f) const { return flags.count(f) != 0; }
    // Returns null when the option is absent, so callers can tell "not given" apart from an empty
    // value.
    const std::string* get(const std::string& o) const {
        auto it = opt.find(o);
        return it == opt.end() ? nullptr : &it->second;
    }
};

// The words as the command-line description parsed them.
Words WordsOf(const Invocation& inv) {
    // Splits the parsed invocation into valued options and flags, and keeps every --set in the
    // order given.
    Words w;
    w.sub = inv.sub();
    w.pos = inv.args.positional;
    for (const auto& [name, value] : inv.args.options)
        if (!inv.args.flags.count(name)) w.opt[name] = value;
    w.flags = inv.args.flags;
    w.sets = inv.args.all("--set");
    return w;
}

// Runs one params, par, db, keypad or wizard sub-command for one invocation. It owns the database,
// the parameter thread and the session that drives them. Members are built in declaration order,
// so session_ comes after thread_ and db_, which it is given, and progress_ comes after err_. All
// stderr output goes through errMutex_, which is shared with the online run.
class Runner {
  public:
    Runner(const Invocation& inv, std::ostream& out, std::ostream& err, std::mutex& m)
        : inv_(inv), out_(out), err_(err), errMutex_(m) {
        // Session log lines go through logLine, so they clear the progress line and are locked
        // against other writers.
        session_.log = [this](const std::string& s) { logLine(s); };
        // The session polls this callback while it works. Each poll redraws the progress count
        // under the error mutex and then reports whether Ctrl+C or SIGTERM has set the flag.
        session_.interrupted = [this] {
            std::lock_guard lock(errMutex_);
            progress_.update(session_.progressDone(), session_.progressTotal());
            return Interrupted();
        };
    }

    int run();

  private:
    // Reports a failure (the text on stderr; with --json also the failure object on stdout).
    int fail(const std::string& what) {
        // Stopped by Ctrl+C or SIGTERM: how far it got (the drive was put back as it ended).
        const bool interrupted = Interrupted();
        // After an interrupt the message starts with how far the session got, for example
        // "Interrupted after 120 parameter values.", with any other text on the next line.
        const std::string text = interrupted
                                     ? "Interrupted after " + std::to_string(session_.valuesShown) +
                                           " parameter values." + (what.empty() ? "" : "\n" + what)
                                     : what;
        std::lock_guard lock(errMutex_);
        return Fail(name_, text, json_, out_, err_);
    }
    // Every failure of the session's last run, or "Stopped".
    std::string sessionFailure() const {
        std::string all;
        // Failures are joined one per line; with none at all the text is "Stopped".
        for (const std::string& f : session_.failures) all += (all.empty() ? "" : "\n") + f;
        return all.empty() ? std::string("Stopped") : all;
    }
    int usage(const std::string& text) {
        std::lock_guard lock(errMutex_);
        return UsageError(inv_, text, err_);
    }
    void logLine(const std::string& s) {
        std::lock_guard lock(errMutex_);
        // The progress line is cleared first so a log line never runs into it.
        progress_.clear();
        err_ << s << "\n";
    }
    // Text lines, or with --json one object (with "ok" and "command" first).
    int done(JsonObject& j, const std::vector<std::string>& lines) {
        if (json_) {
            // JsonOk starts the object and the command's own fields are appended after it, which
            // puts "ok" and "command" first.
            out_ << JsonOk(name_).append(j).text() << "\n";
        } else {
            for (const std::string& l : lines) out_ << l << "\n";
        }
        return kExitOk;
    }
    bool openDb() {
        // Opens the database only once; any later call returns true at once.
        if (db_.isOpen()) return true;
        return db_.open();
    }
    // A dated copy of the database before a command changes it (see `db backups`).
    bool backupDb(std::string& error) {
        // The backup uses a separate tool handle on the same database path. Any failure to open it
        // or to copy returns false with the error, and the callers then make no change.
        CfgToolDb tool;
        std::string made;
        if (!tool.open(db_.path(), error) || !tool.backup(made, error)) return false;
        logLine("backup: " + made);
        return true;
    }

    bool identify(DEV_INF& dev);
    bool loadParFile(const std::string& path, PARA_CLASS& set);
    bool writeCheck(const PARA_CLASS& set, const DEV_INF& drive);

    int paramsRead();
    int paramsWrite();
    int paramsCompare();
    int parShow();
    int parConvert();
    int parExport();
    int parImport();
    int dbList();
    int dbImport();
    int dbDelete();
    int dbSql();
    int dbExportXlsx();
    int dbBackups();
    int dbRestore();
    int dbDump();
    int keypadList();
    int keypadRead();
    int keypadWrite();
    int keypadRename();
    int keypadDelete();
    int wizardApply();

    const Invocation& inv_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex& errMutex_;
    Progress progress_{err_};
    Words w_;
    bool json_ = false;
    std::string name_;
    ConfigDatabase db_;
    CParaThread thread_;
    ParaSession session_{thread_, db_};
};

bool Runner::identify(DEV_INF& dev) {
    // On failure the localized "connecting failed" text is put in front of whatever ErrMsg already
    // held, and callers report ErrMsg as it stands.
    if (!IdentifyDriveInf(kIdentifyAcquire, dev)) {
        ErrMsg = SysText(103, "Connecting Device Failed!") + "\n\n" + ErrMsg.get();
        return false;
    }
    return true;
}

// A .par file into `set` (configuration as the list editor's Open chooses it, then values).
bool Runner::loadParFile(const std::string& path, PARA_CLASS& set) {
    CFileObj file{std::filesystem::path(path)};
    if (!file.bOpen) return false;
    // The plan picks which stored configuration fits the file. A refusal is copied into ErrMsg so
    // that every failure path of this method can be reported the same way.
    const ParaLoadPlan plan = PlanParFileOpen(db_, file);
    if (!plan.ok) {
        ErrMsg = plan.error;
        return false;
    }
    ApplyPlan(set, plan);
    // The session reads values from fileName, so it has to be set before Run.
    session_.fileName = path;
    if (!session_.Run(set, plan.command, plan.followUp)) {
        ErrMsg = sessionFailure();
        return false;
    }
    // The model information the session read from the file is carried into the set.
    set.MdlInf = session_.modelInfo;
    // When no stored configuration matches the file's version, the plan uses the nearest older
    // one, and that is only logged, not treated as a failure.
    if (plan.bOpenFakePar)
        logLine("Configuration V" + std::to_string(plan.dev.nVer) +
                " used (the nearest older one stored)");
    return true;
}

// The list editor's checks before a write: servo off, same device, same version.
bool Runner::writeCheck(const PARA_CLASS& set, const DEV_INF& drive) {
    // Any verdict other than kOk refuses the write with the check's text. A version mismatch also
    // gets a hint that names the drive's version as the conversion target.
    const WriteCheck check = CheckBeforeWrite(thread_, set.DevInf, drive);
    if (check.verdict == WriteCheck::kOk) return true;
    ErrMsg = check.text;
    if (check.verdict == WriteCheck::kOtherVersion)
        ErrMsg = check.text +
                 "\n(convert the file first: orva-cli par convert FILE.par --to-version " +
                 std::to_string(drive.nVer) + " --out NEW.par)";
    return false;
}

// Reads every parameter from the connected drive into a new .par file. It needs --out and takes no
// positional arguments.
int Runner::paramsRead() {
    const std::string* outFile = w_.get("--out");
    if (!outFile || !w_.pos.empty()) return usage("read needs --out FILE.par");
    // Sets the global BlockRead for the rest of the process when --block is given; without the
    // flag it is left as it was.
    if (w_.has("--block")) BlockRead = true;  // for this run, whatever the settings say
    DEV_INF dev;
    if (!identify(dev)) return fail(ErrMsg.get());
    // Keypads are refused here because they have their own read command, which takes a block
    // number.
    if (IsKeypad(dev.identityCode()))
        return fail(
            "The connected device is a keypad: use orva-cli keypad read BLOCK --out FILE.par");
    const ParaLoadPlan plan = PlanDriveRead(db_, dev);
    if (!plan.ok) return fail(plan.error);
    PARA_CLASS set;
    ApplyPlan(set, plan);
    // The session reads the configuration and values according to the plan's command and follow-up
    // step.
    if (!session_.Run(set, plan.command, plan.followUp)) return fail(sessionFailure());
    if (!Save_Parameter_File(*outFile, set, session_.modelInfo, ProgramVersionText()))
        return fail(ErrMsg.get());
    JsonObject j;
    j.str("file", *outFile)
        .num("version", set.DevInf.nVer)
        .num("parameters", set.totalRecords())
        .boolean("nearestOlderConfiguration", plan.bOpenFakePar)
        .num("missing", static_cast<int64_t>(session_.loggedErrors.size()));
    return done(j, {MsgText("ParaList_F", 27, "Read from Driver OK !"),
                    "version: " + std::to_string(set.DevInf.nVer),
                    "parameters: " + std::to_string(set.totalRecords()), "saved: " + *outFile});
}

// Loads the .par file, then identifies the drive, then runs the write checks, in that order. It
// marks either every writable parameter (--all) or only those that differ from the drive, and
// writes the marked ones.
int Runner::paramsWrite() {
    if (w_.pos.size() != 1) return usage("write needs FILE.par");
    PARA_CLASS set;
    if (!loadParFile(w_.pos[0], set)) return fail(ErrMsg.get());
    DEV_INF drive;
    if (!identify(drive)) return fail(ErrMsg.get());
    if (IsKeypad(drive.identityCode()))
        return fail("The connected device is a keypad: use orva-cli keypad write BLOCK FILE.par");
    if (!writeCheck(set, drive)) return fail(ErrMsg.get());

    const bool all = w_.has("--all");
    int marked = 0;
    if (all) {
        for (auto& g : set.pParAry)
            for (auto& item : g) {
                // With --all an item is marked only when it is present, not read-only and not
                // excluded from write-all. Adding the bool to marked counts each marked item.
                item.bToWrite =
                    !item.Conf.isAbsent() && !item.Conf.isReadOnly() && !item.Conf.noWriteAll();
                marked += item.bToWrite;
            }
    } else {
        // "Changed" here: what differs from the drive's present values.
        session_.compareKind = 1;
        // Logging is off during this compare so its difference lines are not printed, and it is
        // restored right after the compare, before the result is checked.
        session_.log = nullptr;
        const bool compared = session_.Run(set, kParaCmdCompare, kFuNothing);
        session_.log = [this](const std::string& s) { logLine(s); };
        if (!compared) return fail(sessionFailure());
        for (const ParaDifference& d : session_.differences) {
            PARA_ITEM* item = set.FindByNo(d.group, d.number);
            // A difference whose parameter is not in the set, or is read-only, is not marked.
            if (item && !item->Conf.isReadOnly()) {
                item->bToWrite = 1;
                ++marked;
            }
        }
    }
    // When nothing is marked no write is run, and the command still reports success with written
    // 0.
    if (marked > 0) {
        session_.writeOption = all ? kWriteAll : kWriteChanged;
        if (!session_.Run(set, kParaCmdWriteMarked, kFuNothing)) return fail(sessionFailure());
    }
    JsonObject j;
    j.str("file", w_.pos[0]).num("written", marked).boolean("all", all);
    return done(j, {MsgText("ParaList_F", 28, "Write Parameters to Device OK !"),
                    "written: " + std::to_string(marked)});
}

// Compares a set with the drive, or a .par file with something chosen by --kind (default 1,
// allowed 0..2). With no file, the set is read from the drive itself.
int Runner::paramsCompare() {
    int kind = 1;
    if (const std::string* k = w_.get("--kind")) {
        const auto v = ParseInt(*k, 0, 2);
        if (!v) return usage("--kind is 0, 1 or 2");
        kind = *v;
    }
    if (w_.pos.size() > 1) return usage("compare takes at most one FILE.par");
    PARA_CLASS set;
    DEV_INF drive;
    // Kind 2 with a file needs no drive. Every other case identifies one, including kind 2 without
    // a file, because the set is then read from the drive.
    const bool needDrive = kind != 2 || w_.pos.empty();
    if (needDrive && !identify(drive)) return fail(ErrMsg.get());
    if (!w_.pos.empty()) {
        if (!loadParFile(w_.pos[0], set)) return fail(ErrMsg.get());
    } else {
        const ParaLoadPlan plan = PlanDriveRead(db_, drive);
        if (!plan.ok) return fail(plan.error);
        ApplyPlan(set, plan);
        if (!session_.Run(set, plan.command, plan.followUp)) return fail(sessionFailure());
        set.MdlInf = session_.modelInfo;
    }
    // For kinds other than 2, a different device is only warned about, while a different version
    // stops the compare with the localized explanation.
    if (kind != 2) {
        if (drive.identityCode() != set.DevInf.identityCode())
            logLine(
                MsgText("Setting_F", 123,
                        "The device in the workspace is not the same as the connected device!"));
        if (drive.nVer != set.DevInf.nVer)
            return fail(
                MsgText("ParaList_F", 8, "Version of Workspace is NOT Equal to the Driver's !") +
                "\n\n" + MsgText("ParaList_F", 9, "Workspace is : ") +
                std::to_string(set.DevInf.nVer) + "\n\n" +
                MsgText("ParaList_F", 10, "Driver    is : ") + std::to_string(drive.nVer) + "\n\n" +
                MsgText("ParaList_F", 46, "Convert the Version before Comparing !"));
    }
    std::vector<std::string> lines;
    // During the compare the session's lines are collected as output lines instead of going to
    // stderr, and the normal logger is restored right after.
    session_.log = [&lines](const std::string& s) { lines.push_back(s); };
    session_.compareKind = kind;
    const bool ok = session_.Run(set, kParaCmdCompare, kFuNothing);
    session_.log = [this](const std::string& s) { logLine(s); };
    if (!ok) return fail(sessionFailure());
    if (session_.differences.empty())
        lines.push_back(MsgText("ParaList_F", 53, "All Parameters are Equal !"));
    // Model equality is reported only for kinds other than 2, both in the text and as modelEqual
    // in JSON.
    if (kind != 2 && !session_.modelEqual)
        lines.push_back(MsgText("ParaList_F", 57, "Model Compared Not Equal !"));
    lines.push_back(MsgText("ParaList_F", 49, "Parameters Compare Finished !"));
    std::vector<std::string> diffs;
    for (const ParaDifference& d : session_.differences)
        diffs.push_back(JsonObject()
                            .num("group", d.group)
                            .num("number", d.number)
                            .num("value", d.value)
                            .num("other", d.other)
                            .text());
    JsonObject j;
    j.num("kind", kind).raw("differences", JsonArray(diffs));
    if (kind != 2) j.boolean("modelEqual", session_.modelEqual);
    return done(j, lines);
}

// Prints a .par file's header, model information and values without a database or drive. The
// file's own configuration, when present, is used to name, sign and format each value.
int Runner::parShow() {
    if (w_.pos.size() != 1) return usage("show needs FILE.par");
    CFileObj file{std::filesystem::path(w_.pos[0])};
    if (!file.bOpen) return fail(ErrMsg.get());
    const FILE_HEAD_INF& h = file.HeadInf;
    std::vector<PAR_VALUE> values;
    if (!file.ReadValues(values)) return fail(ErrMsg.get());
    MDL_INF mdl;
    if (!file.ReadModelInfo(mdl)) return fail(ErrMsg.get());
    // The configuration, when the file has one, gives numbers, signs and number formats.
    std::vector<PAR_CONF_REC> confs;
    const bool hasConfig = file.ReadConfiguration(confs);
    // Two indexes into confs: by (group, number) for the current format, and by group in stored
    // order for older formats. The pointers stay valid because confs is not changed after this
    // loop.
    std::map<std::pair<int, int>, const PAR_CONF_REC*> byNumber;
    std::map<int, std::vector<const PAR_CONF_REC*>> byGroup;
    for (const PAR_CONF_REC& c : confs) {
        byNumber[{c.gp, c.no}] = &c;
        byGroup[c.gp].push_back(&c);
    }

    char hex[32];
    // Zero-pads to the given width, so an fCode of 0x12 with width 4 becomes "0x0012".
    auto hexText = [&hex](unsigned v, int width) {
        std::snprintf(hex, sizeof hex, "0x%0*X", width, v);
        return std::string(hex);
    };
    std::vector<std::string> lines = {
        "file code: " + hexText(h.fCode, 4),
        "format version: " + hexText(h.fVer, 4),
        "device id: " + hexText(h.nDevID, 5),
        "machine: " + std::to_string(h.nMachine),
        "configuration version: " + std::to_string(h.nCfgVer),
        "parameter version: " + std::to_string(h.nDrvVer),
        "visible groups: " + std::to_string(h.nVisibleGp),
        "hidden groups: " + std::to_string(h.nHiddenGp),
        "configuration: " + std::string(hasConfig ? "yes" : "no"),
        "comment: " + mdl.comment(),
        "keypad name: " + std::string(mdl.KpdFileName, strnlen(mdl.KpdFileName, 3)),
        "J: " + std::to_string(mdl.P5_00_J),
        "watt: " + std::to_string(mdl.P5_01_Watt),
    };
    std::string counts = "group counts:";
    std::vector<std::string> countItems;
    for (int32_t c : h.pGpCap) {
        counts += " " + std::to_string(c);
        countItems.push_back(std::to_string(c));
    }
    // The group counts go in at index 8, just before the "configuration:" line.
    lines.insert(lines.begin() + 8, counts);

    std::vector<std::string> items;
    for (const PAR_VALUE& v : values) {
        const PAR_CONF_REC* conf = nullptr;
        int number = v.no;
        // The current format stores real parameter numbers, so the value is looked up by (group,
        // number).
        if (file.isCurrentParFormat()) {
            auto it = byNumber.find({v.gp, v.no});
            if (it != byNumber.end()) conf = it->second;
        } else {
            // Older formats store values in configuration order.
            auto it = byGroup.find(v.gp);
            // In older formats v.no is a position within the group's configuration list. A
            // position past the list's end leaves conf null and makes number -1.
            if (it != byGroup.end() && v.no < it->second.size()) conf = it->second[v.no];
            number = conf ? conf->no : -1;
        }
        // Only the low 16 bits are shown as raw. With a configuration the value is widened
        // according to its isSigned setting and formatted; without one, the stored raw value is
        // shown as a plain number.
        const auto raw = static_cast<uint16_t>(v.raw);
        const int32_t value = conf ? WidenWord(raw, conf->conf.isSigned()) : v.raw;
        const std::string text = conf ? FormatParaValue(conf->conf, value) : std::to_string(value);
        std::string name = number >= 0
                               ? ParaName(v.gp, number)
                               : "P" + std::to_string(v.gp) + "[" + std::to_string(v.no) + "]";
        // A known number gives names like "P1-05" for group 1, number 5. An unknown one keeps the
        // form "P1[7]", which uses the stored position.
        if (number >= 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "P%d-%02d", v.gp, number);
            name = buf;
        }
        lines.push_back(name + " = " + text);
        JsonObject o;
        o.num("group", v.gp)
            .num("number", number)
            .num("raw", raw)
            .num("value", value)
            .str("text", text);
        // Code and unit text exist only when a configuration record was found.
        if (conf) o.str("code", conf->conf.padsText()).str("unit", conf->conf.paunText());
        items.push_back(o.text());
    }
    JsonObject j;
    j.num("fileCode", h.fCode)
        .num("formatVersion", h.fVer)
        .num("deviceId", h.nDevID)
        .num("machine", h.nMachine)
        .num("configVersion", h.nCfgVer)
        .num("parameterVersion", h.nDrvVer)
        .num("visibleGroups", h.nVisibleGp)
        .num("hiddenGroups", h.nHiddenGp)
        .raw("groupCounts", JsonArray(countItems))
        .boolean("configuration", hasConfig)
        .raw("model",
             JsonObject()
                 .str("comment", mdl.comment())
                 .str("keypadName", std::string(mdl.KpdFileName, strnlen(mdl.KpdFileName, 3)))
                 .num("j", mdl.P5_00_J)
                 .num("watt", mdl.P5_01_Watt)
                 .text())
        .raw("values", JsonArray(items));
    return done(j, lines);
}

// Converts a .par file to another parameter version that the database holds, and saves the result
// to --out. Every question the conversion asks is answered with its default.
int Runner::parConvert() {
    const std::string* to = w_.get("--to-version");
    const std::string* outFile = w_.get("--out");
    if (w_.pos.size() != 1 || !to || !outFile)
        return usage("convert needs FILE.par --to-version V --out FILE.par");
    const auto version = ParseInt(*to, 1, 65535);
    if (!version) return usage("--to-version is a version number such as 1025");
    PARA_CLASS set;
    if (!loadParFile(w_.pos[0], set)) return fail(ErrMsg.get());
    // The model information is kept from the loaded file, because the set is rebuilt below and
    // saved with this copy.
    const MDL_INF mdl = set.MdlInf;
    if (*version == set.DevInf.nVer)
        return fail(MsgText("ParaList_F", 41, "Version is the same !") + "\n\n" +
                    MsgText("ParaList_F", 42, "No Need to Convert !"));
    const DEV_INF target = ConversionTarget(set.DevInf, *version);
    bool exists = false;
    // The target configuration must already be in the database; a lookup error and a missing
    // version fail with different messages.
    if (!db_.Chk_Version_Exist(exists, target)) return fail(ErrMsg.get());
    if (!exists)
        return fail(MsgText("ParaList_F", 36, "Config of Target Version is NOT Existed ! ") +
                    "\n\n" + MsgText("ParaList_F", 22, "Press Config to Load ..."));
    PARA_CLASS old;
    // The old set is copied before the set is cleared, so the session still has the source values
    // to convert from.
    if (!old.CopyClass(set)) return fail(ErrMsg.get());
    logLine(MsgText("ParaList_F", 40, "Start Version Conversion ..."));
    char line[96];
    // Versions are shown in thousandths, so 1025 prints as "V1.025".
    std::snprintf(line, sizeof line, "V%.3f ---->>> V%.3f", old.DevInf.nVer * 0.001,
                  *version * 0.001);
    logLine(line);
    // The set is emptied and given the target device info, with the nearest-older flag cleared.
    // The session then loads the target configuration from the database and converts into it.
    set.DeleteAllocation();
    set.DevInf = target;
    set.bOpenFakePar = 0;
    // The session points at the local copy, which lives until this method returns and so outlasts
    // the Run below.
    session_.source = &old;
    // No one to ask: every question takes the default (and is logged).
    session_.allUseDefault = true;
    if (!session_.Run(set, kParaCmdConfFromDb, kFuConvert)) return fail(sessionFailure());
    logLine(MsgText("ParaList_F", 37, "Version Conversion OK !"));
    if (!Save_Parameter_File(*outFile, set, mdl, ProgramVersionText())) return fail(ErrMsg.get());
    JsonObject j;
    j.str("file", *outFile)
        .num("from", old.DevInf.nVer)
        .num("to", *version)
        .num("parameters", set.totalRecords());
    return done(j, {MsgText("ParaList_F", 37, "Version Conversion OK !"), "saved: " + *outFile});
}

// Writes the set from a .par file to each requested document (--docx, --xlsx, --txt) and, with
// --pdf, to a PDF report. At least one output is needed, and --diff only applies to the PDF.
int Runner::parExport() {
    static const std::pair<const char*, ParaDocKind> kLists[] = {
        {"--docx", ParaDocKind::Word },
        {"--xlsx", ParaDocKind::Excel},
        {"--txt",  ParaDocKind::Text }
    };
    const std::string* pdf = w_.get("--pdf");
    bool any = pdf != nullptr;
    for (const auto& [opt, kind] : kLists) any = any || w_.get(opt);
    if (w_.pos.size() != 1 || !any)
        return usage("export needs FILE.par and --docx OUT, --xlsx OUT, --txt OUT or --pdf OUT");
    if (w_.has("--diff") && !pdf) return usage("--diff goes with --pdf");
    PARA_CLASS set;
    if (!loadParFile(w_.pos[0], set)) return fail(ErrMsg.get());
    JsonObject j;
    std::vector<std::string> lines;
    for (const auto& [opt, kind] : kLists) {
        const std::string* file = w_.get(opt);
        if (!file) continue;
        if (!ExportParaDocument(*file, set, kind)) return fail(ErrMsg.get());
        // opt + 2 drops the leading "--", so the JSON keys are "docx", "xlsx" and "txt".
        j.str(opt + 2, *file);
        lines.push_back("saved: " + *file);
    }
    if (pdf) {
        const bool diff = w_.has("--diff");
        // The same row list feeds both the layout and the reported row count; --diff is passed to
        // the row selection and to the titles.
        const std::vector<ParaPrintRow> rows = ParaPrintRows(set, diff);
        const office::PdfDocument doc = LayoutParaReport(MakeReportTitles(set, diff), rows);
        std::string error;
        if (!office::WritePdf(*pdf, doc, error)) return fail(error);
        j.str("pdf", *pdf)
            .num("rows", static_cast<int64_t>(rows.size()))
            .num("pages", static_cast<int64_t>(doc.pages.size()));
        lines.push_back("saved: " + *pdf + " (" + std::to_string(rows.size()) + " rows, " +
                        std::to_string(doc.pages.size()) + " pages)");
    }
    return done(j, lines);
}

// Reads a parameter list document, chooses a stored configuration from its header, loads the
// values into a set and saves it as a .par file. The document type is chosen from the input file's
// name.
int Runner::parImport() {
    const std::string* outFile = w_.get("--out");
    if (w_.pos.size() != 1 || !outFile)
        return usage("import needs FILE.(docx|xlsx|txt|doc|xls) --out FILE.par");
    const std::string& in = w_.pos[0];
    const auto kind = ParaDocKindOf(in);
    if (!kind) return fail(MsgText("ParaList_F", 84, "Don't support this file format!"));
    ParaDocContent doc;
    std::string error;
    if (!ReadParaDocument(in, *kind, doc, error)) return fail(error);
    const ParaLoadPlan plan = PlanParaDocOpen(db_, doc.header, *kind);
    if (!plan.ok) return fail(plan.error);
    PARA_CLASS set;
    ApplyPlan(set, plan);
    session_.fileName = in;
    if (!session_.Run(set, plan.command, plan.followUp)) return fail(sessionFailure());
    if (plan.bOpenFakePar)
        logLine("Configuration V" + std::to_string(plan.dev.nVer) +
                " used (the nearest older one stored)");
    // A positive loadedInfo means some parameters were not found in the document; it is warned
    // about and reported as "missing".
    if (session_.loadedInfo > 0)
        logLine(MsgText("ParaList_F", 86,
                        "Some Parameters are lost in this file! Please check it and fill it out "
                        "manually!"));
    // A list carries no model information.
    if (!Save_Parameter_File(*outFile, set, MDL_INF{}, ProgramVersionText()))
        return fail(ErrMsg.get());
    JsonObject j;
    j.str("file", *outFile)
        .num("parameters", set.totalRecords())
        .num("missing", session_.loadedInfo);
    return done(j, {MsgText("ParaList_F", 25, "Read from Para File OK !"), "saved: " + *outFile});
}

// Lists every stored configuration of series 1 and 2 with its parameter count. A version counts as
// shipped when it is not among the database's own versions.
int Runner::dbList() {
    std::vector<std::string> lines, items;
    for (int16_t dev1 : {int16_t{1}, int16_t{2}}) {
        std::vector<int32_t> versions, own;
        if (!db_.Versions(dev1, versions) || !db_.OwnVersions(dev1, own)) return fail(ErrMsg.get());
        for (int32_t v : versions) {
            std::vector<ParaCfgRow> rows;
            if (!db_.ReadRows(v, dev1, rows)) return fail(ErrMsg.get());
            const bool shipped = std::find(own.begin(), own.end(), v) == own.end();
            lines.push_back(std::string(dev1 == 1 ? "ORVA-A" : "ORVA-B") + " " + std::to_string(v) +
                            " (" + std::to_string(rows.size()) + " parameters" +
                            (shipped ? ", shipped" : "") + ")");
            items.push_back(JsonObject()
                                .num("series", dev1)
                                .num("version", v)
                                .num("parameters", static_cast<int64_t>(rows.size()))
                                .boolean("shipped", shipped)
                                .text());
        }
    }
    JsonObject j;
    j.raw("configurations", JsonArray(items));
    return done(j, lines);
}

// Stores the configuration found in a .par file into the database, after a backup. The device info
// is taken from the file header, not from a drive.
int Runner::dbImport() {
    if (w_.pos.size() != 1) return usage("import needs FILE.par");
    CFileObj file{std::filesystem::path(w_.pos[0])};
    if (!file.bOpen) return fail(ErrMsg.get());
    PARA_CLASS set;
    // nDevID is split in two: the high 16 bits become nDev0 and the low 16 bits nDev1, so
    // 0x00010002 gives 1 and 2.
    set.DevInf.nDev0 = static_cast<int16_t>(file.HeadInf.nDevID >> 16);
    set.DevInf.nDev1 = static_cast<int16_t>(file.HeadInf.nDevID & 0xFFFF);
    set.DevInf.nDev2 = static_cast<int16_t>(file.HeadInf.nMachine);
    set.DevInf.nVer = file.HeadInf.nCfgVer;
    std::string error;
    if (!backupDb(error)) return fail(error);
    // An import stores the whole configuration, hidden groups included.
    Maint.hiddenParameters = true;
    session_.fileName = w_.pos[0];
    const bool ok = session_.Run(set, kParaCmdConfFromFile, kFuNothing);
    Maint.hiddenParameters = false;
    if (!ok) return fail(sessionFailure());
    JsonObject j;
    j.num("series", set.DevInf.nDev1)
        .num("version", set.DevInf.nVer)
        .num("parameters", set.totalRecords());
    return done(j, {"stored: series " + std::to_string(set.DevInf.nDev1) + " version " +
                    std::to_string(set.DevInf.nVer) + " (" + std::to_string(set.totalRecords()) +
                    " parameters)"});
}

// Deletes one of the database's own configurations, after a backup. Series must be 1 or 2 and
// version 0..65535, and shipped versions are refused before anything is changed.
int Runner::dbDelete() {
    const std::string* s = w_.get("--series");
    const std::string* v = w_.get("--version");
    const auto seriesArg = s ? ParseInt(*s, 1, 2) : std::nullopt;
    const auto versionArg = v ? ParseInt(*v, 0, 65535) : std::nullopt;
    if (!seriesArg || !versionArg || !w_.pos.empty())
        return usage("delete needs --series 1|2 --version V");
    const int32_t series = *seriesArg, version = *versionArg;
    std::vector<int32_t> own;
    if (!db_.OwnVersions(series, own)) return fail(ErrMsg.get());
    if (std::find(own.begin(), own.end(), version) == own.end())
        return fail("No configuration of series " + *s + " version " + *v +
                    " is stored in your database (shipped ones cannot be deleted)");
    std::string error;
    if (!backupDb(error)) return fail(error);
    if (!db_.DeleteConfiguration(version, series)) return fail(ErrMsg.get());
    JsonObject j;
    j.num("series", series).num("version", version);
    return done(j, {"deleted: series " + *s + " version " + *v});
}

// Lists each block of the connected keypad. A block with data shows drive type, J, power and file
// text from its words 1 to 3; any other block is shown as empty.
int Runner::keypadList() {
    DEV_INF dev;
    if (!identify(dev)) return fail(ErrMsg.get());
    if (!IsKeypad(dev.identityCode())) return fail("The connected device is not a keypad");
    int n = 0;
    std::vector<KpdBlockInfo> blocks;
    if (!thread_.ScanKeypadBlocks(n, blocks)) return fail(ErrMsg.get());
    std::vector<std::string> lines, items;
    for (int b = 0; b < n; ++b) {
        const uint16_t(&words)[5] = blocks[size_t(b)].words;
        const std::string& name = blocks[size_t(b)].name;
        char idx[16];
        // Block indexes are zero-padded to three digits, so block 7 prints as "007".
        std::snprintf(idx, sizeof idx, "%03d", b);
        JsonObject o;
        o.num("block", b);
        if (blocks[size_t(b)].hasData()) {
            const std::string text = KpdFileText(words[1], words[2], words[3], name);
            lines.push_back(std::string(idx) + "  " + KpdDriveTypeName(words[1]) + "  " +
                            KpdJTypeName(words[2]) + "  " + KpdPowerName(words[2], words[3]) +
                            "  " + text);
            o.boolean("data", true)
                .num("driveType", words[1])
                .num("j", words[2])
                .num("watt", words[3])
                .str("name", name)
                .str("fileText", text);
        } else {
            lines.push_back(std::string(idx) + "  ----  ----  ----  " +
                            MsgText("ParaKpdFiles_F", 8, "   Empty"));
            o.boolean("data", false);
        }
        items.push_back(o.text());
    }
    JsonObject j;
    j.raw("blocks", JsonArray(items));
    return done(j, lines);
}

// Parses a block number within 0..kKpdMaxBlock, and returns nothing for text that is not such a
// number.
std::optional<int> BlockArg(const std::string& s) {
    return ParseInt(s, 0, kKpdMaxBlock);
}

// Reads one keypad block into a .par file. The block must report type 1, and its stored version
// picks the configuration from the database.
int Runner::keypadRead() {
    const std::string* outFile = w_.get("--out");
    if (w_.pos.size() != 1 || !outFile) return usage("read needs BLOCK --out FILE.par");
    const auto block = BlockArg(w_.pos[0]);
    if (!block) return usage("BLOCK is 0..99");
    DEV_INF dev;
    if (!identify(dev)) return fail(ErrMsg.get());
    if (!IsKeypad(dev.identityCode())) return fail("The connected device is not a keypad");
    int version = 0, type = 0;
    if (!thread_.GetKeypadVersion(*block, version, type)) return fail(ErrMsg.get());
    if (type != 1) return fail(MsgText("ParaList_F", 60, "The Para File is not for ORVA-B !"));
    const ParaLoadPlan plan = PlanKeypadRead(db_, version);
    if (!plan.ok) return fail(plan.error);
    PARA_CLASS set;
    ApplyPlan(set, plan);
    // Tells the session which keypad block to read from.
    session_.keypadBlock = static_cast<int16_t>(*block);
    if (!session_.Run(set, plan.command, plan.followUp)) return fail(sessionFailure());
    if (!Save_Parameter_File(*outFile, set, set.MdlInf, ProgramVersionText()))
        return fail(ErrMsg.get());
    JsonObject j;
    j.str("file", *outFile)
        .num("block", *block)
        .num("version", set.DevInf.nVer)
        .str("comment", set.MdlInf.comment());
    return done(j, {MsgText("ParaList_F", 26, "Read from KeyPad OK !"), "saved: " + *outFile});
}

// Writes every parameter of a .par file into a keypad block. The order is: identify the keypad,
// then load the file, then set the block's file name.
int Runner::keypadWrite() {
    if (w_.pos.size() != 2) return usage("write needs BLOCK FILE.par");
    const auto block = BlockArg(w_.pos[0]);
    if (!block) return usage("BLOCK is 0..99");
    DEV_INF dev;
    if (!identify(dev)) return fail(ErrMsg.get());
    if (!IsKeypad(dev.identityCode())) return fail("The connected device is not a keypad");
    PARA_CLASS set;
    if (!loadParFile(w_.pos[1], set)) return fail(ErrMsg.get());
    // On a kIdentityKeypadA keypad an optional --name sets the two-character file name after
    // CheckKpdName accepts it. On other keypads the name comes from the block number, so block 2
    // gets "03".
    if (dev.identityCode() == kIdentityKeypadA) {
        if (const std::string* n = w_.get("--name")) {
            if (n->size() != 2) return fail("Extended File Name Must be 2 characters!");
            const std::string refusal = CheckKpdName(*n);
            if (!refusal.empty()) return fail(refusal);
            set.MdlInf.KpdFileName[0] = (*n)[0];
            set.MdlInf.KpdFileName[1] = (*n)[1];
            set.MdlInf.KpdFileName[2] = '\0';
        }
    } else {
        set.MdlInf.KpdFileName[0] = '0';
        set.MdlInf.KpdFileName[1] = static_cast<char>('1' + *block);
        set.MdlInf.KpdFileName[2] = '\0';
    }
    // Every item is marked, so the whole set is written to the block.
    for (auto& g : set.pParAry)
        for (auto& item : g) item.bToWrite = 1;
    session_.keypadBlock = static_cast<int16_t>(*block);
    if (!session_.Run(set, kParaCmdWriteKeypad, kFuNothing)) return fail(sessionFailure());
    JsonObject j;
    j.num("block", *block).num("parameters", set.totalRecords());
    return done(j, {MsgText("ParaList_F", 28, "Write Parameters to Device OK !"),
                    "block: " + std::to_string(*block)});
}

// Renames a keypad block after CheckKpdName has accepted the new name; no device identification is
// done first.
int Runner::keypadRename() {
    if (w_.pos.size() != 2) return usage("rename needs BLOCK XY");
    const auto block = BlockArg(w_.pos[0]);
    if (!block) return usage("BLOCK is 0..99");
    const std::string refusal = CheckKpdName(w_.pos[1]);
    if (!refusal.empty()) return fail(refusal);
    if (!thread_.RenameKeypadBlock(*block, w_.pos[1]))
        return fail(MsgText("ParaKpdFiles_F", 10, "Reaname Error! \n") + ErrMsg.get());
    JsonObject j;
    j.num("block", *block).str("name", w_.pos[1]);
    return done(j, {"renamed: block " + std::to_string(*block) + " " + w_.pos[1]});
}

int Runner::keypadDelete() {
    if (w_.pos.size() != 1) return usage("delete needs BLOCK");
    const auto block = ParseInt(w_.pos[0], 0, 9999);
    if (!block) return usage("BLOCK is 0..99");
    if (!thread_.DeleteKeypadBlock(*block))
        return fail("Delete Failed! ROM Block" + std::to_string(*block) + "\n" + ErrMsg.get());
    JsonObject j;
    j.num("block", *block);
    return done(j, {"Delete OK! ROM Block" + std::to_string(*block)});
}

// The setup wizard's pages without a window: the set from a file or the drive, the form filled
// from it, the fields given set, every shown page checked, then the marked parameters written
// to the drive (after the servo and device checks) or the set saved as the wizard's .par.
int Runner::wizardApply() {
    // Needs --mode and exactly one of --to-drive or --out, and takes no positional arguments. An
    // --out path must end in ".par".
    const std::string* modeText = w_.get("--mode");
    const std::string* outFile = w_.get("--out");
    const std::string* from = w_.get("--from");
    const bool toDrive = w_.has("--to-drive");
    if (!modeText || !w_.pos.empty() || toDrive == (outFile != nullptr))
        return usage("apply needs --mode N and one of --to-drive or --out FILE.par");
    const auto mode = ParseInt(*modeText, 0, kWizardModes - 1);
    if (!mode) return usage("--mode is 0..10");
    if (outFile && std::filesystem::path(*outFile).extension() != ".par")
        return fail(MsgText("ParaList_F", 84, "Don't support this file format!"));

    PARA_CLASS set;
    DEV_INF drive;
    // A drive is needed when writing, or when no --from file supplies the set. Keypads are refused
    // in both cases.
    if (toDrive || !from) {
        if (!identify(drive)) return fail(ErrMsg.get());
        if (IsKeypad(drive.identityCode()))
            return fail(toDrive ? "Don't support this device type !"
                                : "Don't Support This Device!");
    }
    if (from) {
        if (!loadParFile(*from, set)) return fail(ErrMsg.get());
    } else {
        const ParaLoadPlan plan = PlanDriveRead(db_, drive);
        if (!plan.ok) return fail(plan.error);
        ApplyPlan(set, plan);
        if (!session_.Run(set, plan.command, plan.followUp))
            return fail("Read Para. Failed! \n" + (sessionFailure()));
        set.MdlInf = session_.modelInfo;
    }
    // Only the two ORVA identity codes have wizard pages; the mode must also be one the wizard
    // offers for that device.
    const int32_t devType = set.DevInf.identityCode();
    if (devType != kIdentityOrvaA && devType != kIdentityOrvaB)
        return fail(MsgText("ParaList_F", 44, "Unknown Connected Device !"));
    const std::vector<int> modes = WizardModesFor(devType);
    if (std::find(modes.begin(), modes.end(), *mode) == modes.end())
        return usage("mode " + std::to_string(*mode) + " is not offered for " +
                     DeviceNameText(devType, set.DevInf.nDev2));

    WizardForm form = FillWizardForm(set, devType);
    form.mode = *mode;
    std::string errors;
    // Each --set is split at its first '=', so "a=1=2" sets field a to "1=2". All bad entries are
    // gathered and reported together as one usage error.
    for (const std::string& s : w_.sets) {
        const size_t eq = s.find('=');
        const std::string why =
            eq == std::string::npos
                ? s + ": expected FIELD=VALUE"
                : SetWizardField(form, devType, std::string_view(s).substr(0, eq),
                                 std::string_view(s).substr(eq + 1));
        if (!why.empty()) errors += (errors.empty() ? "" : "\n") + why;
    }
    if (!errors.empty()) return usage(errors);

    // With --out the form is checked and the set saved as the wizard's .par file, with no drive
    // write at all.
    if (outFile) {
        const std::string report = CheckWizardForm(form, set, devType);
        if (!report.empty()) return fail(report);
        if (!SaveWizardParameterFile(*outFile, set, set.MdlInf)) return fail(ErrMsg.get());
        JsonObject j;
        j.str("file", *outFile).num("mode", *mode);
        return done(j,
                    {MsgText("ParaList_F", 7, "Parameter File Save OK !"), "saved: " + *outFile});
    }
    WizardWriteFacts facts;
    facts.loaded = true;
    // A refusal or a check report stops the write. Otherwise the set's marked items are the ones
    // to write.
    const WizardWriteVerdict verdict = DecideWizardWriteOnDrive(thread_, facts, drive, form, set);
    if (!verdict.refusal.empty()) return fail(verdict.refusal);
    if (!verdict.report.empty()) return fail(verdict.report);
    std::vector<std::string> lines;
    std::vector<std::string> names;
    // The marked names are collected before the write, so the success lines list exactly what was
    // sent.
    for (const auto& g : set.pParAry)
        for (const PARA_ITEM& item : g)
            if (item.bToWrite) {
                char name[16];
                std::snprintf(name, sizeof name, "P%d-%02d", item.nGp, item.nNo);
                names.emplace_back(name);
            }
    session_.writeOption = kWriteChanged;
    if (!session_.Run(set, kParaCmdWriteMarked, kFuNothing)) return fail(sessionFailure());
    lines.reserve(names.size() + 1);
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const std::string& n : names) {
        lines.push_back(n + " " + MsgText("ParaWizard_F", 110, "Parameter Writting Success!"));
        quoted.push_back(JsonQuote(n));
    }
    lines.push_back(MsgText("ParaList_F", 28, "Write Parameters to Device OK !"));
    JsonObject j;
    j.num("mode", *mode).raw("written", JsonArray(quoted));
    return done(j, lines);
}

// A free statement on the program's database, in a transaction of its own.
int Runner::dbSql() {
    // Runs one SQL statement through its own tool handle on the database path. A failed open or
    // statement is reported together with a note that nothing changed.
    if (w_.pos.size() != 1) return usage("sql needs one STATEMENT (quote it)");
    CfgToolDb db;
    std::string error;
    SqlResult r;
    if (!db.open(db_.path(), error) || !db.execute(w_.pos[0], r, error))
        return fail(error + "\n(nothing was changed)");
    // When the result was cut short, the note gives the number of rows that are actually shown.
    if (r.truncated) logLine("only the first " + std::to_string(r.rows.size()) + " rows are shown");
    std::vector<std::string> lines, rows;
    auto tabbed = [](const std::vector<std::string>& cells) {
        std::string l;
        for (size_t i = 0; i < cells.size(); ++i) l += (i ? "\t" : "") + cells[i];
        return l;
    };
    auto quoted = [](const std::vector<std::string>& cells) {
        std::vector<std::string> q;
        q.reserve(cells.size());
        for (const std::string& c : cells) q.push_back(JsonQuote(c));
        return JsonArray(q);
    };
    lines.reserve(r.rows.size() + 1);
    rows.reserve(r.rows.size());
    // A statement with no result columns prints only its change count; otherwise the header and
    // rows are printed tab-separated.
    if (!r.columns.empty()) lines.push_back(tabbed(r.columns));
    for (const auto& row : r.rows) {
        lines.push_back(tabbed(row));
        rows.push_back(quoted(row));
    }
    if (r.columns.empty()) lines.push_back("changes: " + std::to_string(r.changes));
    JsonObject j;
    j.raw("columns", quoted(r.columns)).raw("rows", JsonArray(rows)).num("changes", r.changes);
    return done(j, lines);
}

// The dated copies of the database that changes made first.
int Runner::dbBackups() {
    // Lists the backup names in the database's backup folder. An empty list is noted on stderr,
    // and the JSON still names the folder.
    if (!w_.pos.empty()) return usage("backups takes no arguments");
    CfgToolDb db;
    std::string error;
    if (!db.open(db_.path(), error)) return fail(error);
    std::vector<std::string> lines, names;
    for (const std::string& n : db.backups()) {
        lines.push_back(n);
        names.push_back(JsonQuote(n));
    }
    if (lines.empty()) logLine("no backups yet in " + db.backupDir().string());
    JsonObject j;
    j.str("folder", db.backupDir().string()).raw("backups", JsonArray(names));
    return done(j, lines);
}

// Puts a backup back, after a backup of the present state.
int Runner::dbRestore() {
    // Restores the named backup. made receives the name of the backup of the present state, which
    // is reported so that the restore can be undone.
    if (w_.pos.size() != 1) return usage("restore needs NAME (one of db backups)");
    CfgToolDb db;
    std::string error, made;
    if (!db.open(db_.path(), error) || !db.restore(w_.pos[0], made, error)) return fail(error);
    JsonObject j;
    j.str("restored", w_.pos[0]).str("backup", made);
    return done(j, {"restored: " + w_.pos[0], "backup of the state before: " + made});
}

// The user's configurations as the text the shipped ones are kept in.
int Runner::dbDump() {
    // Needs --series and takes an optional --version. Version text that does not parse is a usage
    // error, not a dump of every version.
    const std::string* s = w_.get("--series");
    const std::string* v = w_.get("--version");
    const auto series = s ? ParseInt(*s, -32768, 65535) : std::nullopt;
    const auto version = v ? ParseInt(*v, 0, 65535) : std::nullopt;
    if (!series || (v && !version) || !w_.pos.empty())
        return usage("dump needs --series 1|2 [--version V]");
    std::string text;
    if (!db_.DumpConfigurations(*series, version ? std::optional<int32_t>(*version) : std::nullopt,
                                text))
        return fail(ErrMsg.get());
    // An empty dump means nothing is stored for that series and version, and it fails rather than
    // printing nothing.
    if (text.empty())
        return fail("No configuration of series " + *s + (v ? " version " + *v : std::string()) +
                    " is stored in your database");
    // The dump text goes to stdout as it is, without the JSON wrapper, even with --json.
    out_ << text;
    return kExitOk;
}

// Every stored version to a spreadsheet, one sheet each.
int Runner::dbExportXlsx() {
    // Exports every stored version, or only one series with --series, to one spreadsheet through a
    // separate tool handle.
    const std::string* s = w_.get("--series");
    const auto series = s ? ParseInt(*s, -32768, 65535) : std::nullopt;
    if (w_.pos.size() != 1 || (s && !series))
        return usage("export-xlsx needs OUT.xlsx [--series N]");
    CfgToolDb db;
    std::string error;
    std::vector<std::string> log;
    if (!db.open(db_.path(), error) ||
        !ExportVersionsToXlsx(db, series ? std::optional<int32_t>(*series) : std::nullopt,
                              w_.pos[0], log, error))
        return fail("Save as Execel File Error!\n\n" + error);
    std::vector<std::string> sheets;
    sheets.reserve(log.size());
    // Each log line's text after its first '=' becomes a version entry. A line without '=' is kept
    // whole, since npos + 1 wraps to 0.
    for (const std::string& l : log) sheets.push_back(JsonQuote(l.substr(l.find('=') + 1)));
    JsonObject j;
    j.str("file", w_.pos[0]).raw("versions", JsonArray(sheets));
    // The closing line is added after the JSON is built, so it appears only in the text output.
    log.push_back("Save as excel ok!");
    return done(j, log);
}

// Installs the signal handling for the whole command, parses the words and opens the database
// before any sub-command runs. It then runs the first table entry that matches both the command
// and the sub-command.
int Runner::run() {
    // Ctrl+C and SIGTERM stop a running command instead of killing it on the spot.
    SignalScope signals;
    w_ = WordsOf(inv_);
    json_ = inv_.json();
    name_ = inv_.name();
    // Files and the database need no drive; the others take the port through the thread.
    if (!openDb()) return fail(ErrMsg.get());
    using Handler = int (Runner::*)();
    struct Entry {
        const char* command;
        const char* sub;
        Handler run;
    };
    static constexpr Entry kEntries[] = {
        {"params", "read",        &Runner::paramsRead   },
        {"params", "write",       &Runner::paramsWrite  },
        {"params", "compare",     &Runner::paramsCompare},
        {"par",    "show",        &Runner::parShow      },
        {"par",    "convert",     &Runner::parConvert   },
        {"par",    "export",      &Runner::parExport    },
        {"par",    "import",      &Runner::parImport    },
        {"db",     "list",        &Runner::dbList       },
        {"db",     "import",      &Runner::dbImport     },
        {"db",     "delete",      &Runner::dbDelete     },
        {"db",     "sql",         &Runner::dbSql        },
        {"db",     "export-xlsx", &Runner::dbExportXlsx },
        {"db",     "backups",     &Runner::dbBackups    },
        {"db",     "restore",     &Runner::dbRestore    },
        {"db",     "dump",        &Runner::dbDump       },
        {"keypad", "list",        &Runner::keypadList   },
        {"keypad", "read",        &Runner::keypadRead   },
        {"keypad", "write",       &Runner::keypadWrite  },
        {"keypad", "rename",      &Runner::keypadRename },
        {"keypad", "delete",      &Runner::keypadDelete },
        {"wizard", "apply",       &Runner::wizardApply  },
    };
    for (const Entry& e : kEntries)
        if (inv_.command() == e.command && w_.sub == e.sub) return (this->*e.run)();
    return usage("unknown sub-command \"" + w_.sub + "\"");
}

}  // namespace

// Sets up the online run from the invocation's options and reports its ErrMsg if that fails. The
// Runner then shares the online run's error mutex, so its stderr output and progress are locked
// together with the online run's.
int RunParamsCommand(const Invocation& inv, std::ostream& out, std::ostream& err) {
    OnLineRun online(inv.options, err);
    if (!online.ok()) return FailWithErrMsg(inv.name(), inv.json(), out, err);
    Runner r(inv, out, err, online.errMutex());
    return r.run();
}

}  // namespace orva::cli
