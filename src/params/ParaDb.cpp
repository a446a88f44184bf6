// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaDb.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "params/SqliteStmt.h"

namespace orva {

namespace {

// How long a statement waits on a locked database before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// Run on every open. IF NOT EXISTS keeps an existing table and index. The index covers the
// series-and-version lookups of the queries below.
constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS Para_Cfg ("
    "Dev0 INTEGER, DEV1 INTEGER, DEV2 INTEGER, VERSION INTEGER, PARA_GP INTEGER, "
    "PARA_NO INTEGER, V_H INTEGER, MAX_V INTEGER, MIN_V INTEGER, DEF_V INTEGER, "
    "ATTR_708 INTEGER, ATTR_709 INTEGER, VAL INTEGER, PADS TEXT, PAUN TEXT);"
    "CREATE INDEX IF NOT EXISTS Para_Cfg_Key ON Para_Cfg (DEV1, VERSION, PARA_GP, PARA_NO);";

// Only presence matters, so one row is enough.
constexpr const char* kExistSql = "SELECT 1 FROM Para_Cfg WHERE VERSION = ?1 AND DEV1 = ?2 LIMIT 1";
// Ascending per series. VersionsOf appends, so the two databases' lists are merged in Versions.
constexpr const char* kVersionsSql =
    "SELECT DISTINCT VERSION FROM Para_Cfg WHERE DEV1 = ?1 ORDER BY VERSION";
constexpr const char* kDeleteSql = "DELETE FROM Para_Cfg WHERE VERSION = ?1 AND DEV1 = ?2";
constexpr const char* kInsertSql =
    "INSERT INTO Para_Cfg (Dev0, DEV1, DEV2, VERSION, PARA_GP, PARA_NO, V_H, MAX_V, MIN_V, "
    "DEF_V, ATTR_708, ATTR_709, VAL, PADS, PAUN) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// Ordered by group and number. LoadConfiguration counts groups by comparing neighbouring rows and
// stops at the first group past its total, so both rely on this order.
constexpr const char* kReadSql =
    "SELECT Dev0, DEV1, DEV2, VERSION, PARA_GP, PARA_NO, V_H, MAX_V, MIN_V, DEF_V, ATTR_708, "
    "ATTR_709, VAL, PADS, PAUN FROM Para_Cfg WHERE VERSION = ?1 AND DEV1 = ?2 "
    "ORDER BY PARA_GP, PARA_NO";

// A stored number is a signed 16-bit word; a value outside that range keeps its low 16 bits.
uint16_t Word(int64_t v) {
    // Example: 70000 (0x11170) becomes 0x1170; -1 becomes 0xFFFF.
    return static_cast<uint16_t>(v & 0xFFFF);
}

// The first five characters, the rest zero.
std::string_view First5(const std::string& s) {
    // substr clamps, so a text shorter than five characters comes back whole.
    return std::string_view(s).substr(0, 5);
}

// A unit text as read: stored with four blanks after it, so a short unit comes back filled
// with blanks. Rows written with two blanks (by earlier versions) read the same way.
std::string PaunFromDb(const std::string& s) {
    // Example: a cell holding "A" becomes "A" plus four blanks. Anything past the fifth character
    // is dropped.
    std::string t(First5(s));
    t.resize(5, ' ');
    return t;
}

// A record's text as stored: an empty text is one blank.
std::string FieldText(const std::string& t) {
    return t.empty() ? std::string(" ") : t;
}

// ?2 NULL selects every version of the series. quote() turns the two text columns into literals
// that can be written straight into an INSERT line.
constexpr const char* kDumpSql =
    "SELECT Dev0, DEV1, DEV2, VERSION, PARA_GP, PARA_NO, V_H, MAX_V, MIN_V, DEF_V, ATTR_708, "
    "ATTR_709, VAL, quote(PADS), quote(PAUN) FROM Para_Cfg "
    "WHERE DEV1 = ?1 AND (?2 IS NULL OR VERSION = ?2) ORDER BY VERSION, PARA_GP, PARA_NO";
// Shared by the dump and the shipped-text check, so every line DumpConfigurations writes has the
// form BuildShippedDatabase accepts.
constexpr std::string_view kInsertPrefix = "INSERT INTO Para_Cfg VALUES(";

// The authorizer of a shipped-text build: one INSERT into Para_Cfg per statement and
// nothing else (the statements are read from files).
int OnlyInsertIntoParaCfg(void*, int action, const char* a, const char*, const char*, const char*) {
    if (action == SQLITE_INSERT && a && std::string_view(a) == "Para_Cfg") return SQLITE_OK;
    return SQLITE_DENY;
}

}  // namespace

ConfigDatabase::~ConfigDatabase() {
    close();
}

void ConfigDatabase::close() {
    // Both handles are reset to null, so closing twice does nothing more.
    if (db_) sqlite3_close_v2(db_);
    if (shipped_) sqlite3_close_v2(shipped_);
    db_ = nullptr;
    shipped_ = nullptr;
}

bool ConfigDatabase::fail(const std::string& prefix, const std::string& sql) {
    return failOn(db_, prefix, sql);
}

bool ConfigDatabase::failOn(sqlite3* h, const std::string& prefix, const std::string& sql) {
    // Always returns false, so callers can return its result. A null handle gives "database not
    // open" and an empty engine part.
    const std::string cause = h ? sqlite3_errmsg(h) : "database not open";
    const std::string sys = h ? sqlite3_errstr(sqlite3_extended_errcode(h)) : "";
    ErrMsg = prefix + cause + " :\n" + sys + " \nSQL=" + sql;
    return false;
}

// The shipped database is opened read-only and replaces any earlier shipped handle. On failure it
// stays null, so every lookup uses the user's database alone.
bool ConfigDatabase::useShipped(const std::filesystem::path& file) {
    if (shipped_) sqlite3_close_v2(shipped_);
    shipped_ = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &shipped_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The file must be a configuration database: a query of its table proves it.
    if (rc == SQLITE_OK) {
        Stmt probe(shipped_, "SELECT 1 FROM Para_Cfg LIMIT 1");
        const int step = probe.ok() ? probe.step() : SQLITE_ERROR;
        if (step == SQLITE_ROW || step == SQLITE_DONE) return true;
    }
    // The cause is read before the close, since the handle's message goes with it. When the open
    // left no handle, the return code's text is used.
    const std::string cause = shipped_ ? sqlite3_errmsg(shipped_) : sqlite3_errstr(rc);
    sqlite3_close_v2(shipped_);
    shipped_ = nullptr;
    ErrMsg = "The shipped configurations cannot be read: " + file.string() + "\n" + cause;
    return false;
}

bool ConfigDatabase::open(const std::filesystem::path& path) {
    close();
    // An empty path means the program's default database. Only in that case is a shipped database
    // attached below.
    path_ = path.empty() ? Paths().database() : path;
    std::error_code ec;
    // A failure here is not reported itself; it shows up as a failed open.
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    const int rc = sqlite3_open_v2(
        path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        // The open can fail yet still give a handle; its message is read before close() frees it.
        const std::string cause = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
        ErrMsg = "It can't connect to DB! Please set it manually! in ParaList! \n" +
                 path_.string() + "\n" + cause;
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    char* err = nullptr;
    // Write-ahead journal plus table and index creation, run as one exec.
    const std::string setup = std::string("PRAGMA journal_mode=WAL;") + kCreateSql;
    if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        ErrMsg = "It can't connect to DB! Please set it manually! in ParaList! \n" +
                 path_.string() + "\n" + (err ? err : "");
        sqlite3_free(err);
        close();
        return false;
    }
    if (path.empty()) {
        // A missing or unreadable shipped file leaves the user's database alone in use.
        std::error_code exists;
        const auto shipped = Paths().shippedDatabase();
        // A shipped file that cannot be used is only logged; the open still succeeds.
        if (std::filesystem::exists(shipped, exists) && !useShipped(shipped))
            DebugLog("ConfigDatabase: " + ErrMsg.get());
    }
    return true;
}

// A null handle counts as success with no rows, so shipped lookups cost nothing when no shipped
// file is attached.
bool ConfigDatabase::HasRows(sqlite3* h, const DEV_INF& dev, bool& exists) {
    exists = false;
    if (!h) return true;
    const std::string prefix = "CParaThread::Chk_Version_Exist() Failed! \n:";
    Stmt s(h, kExistSql);
    if (!s.ok() || !s.bind(1, dev.nVer) || !s.bind(2, dev.nDev1))
        return failOn(h, prefix, kExistSql);
    const int rc = s.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failOn(h, prefix, kExistSql);
    exists = rc == SQLITE_ROW;
    return true;
}

// The shipped database is asked only when the user's has no rows. HasRows resets `exists` before
// that second lookup.
bool ConfigDatabase::Chk_Version_Exist(bool& exists, const DEV_INF& dev) {
    if (!db_) return fail("CParaThread::Chk_Version_Exist() Failed! \n:", kExistSql);
    if (!HasRows(db_, dev, exists)) return false;
    return exists || HasRows(shipped_, dev, exists);
}

bool ConfigDatabase::VersionsOf(sqlite3* h, int32_t dev1, std::vector<int32_t>& out) {
    if (!h) return true;
    Stmt s(h, kVersionsSql);
    const std::string prefix = "CParaThread::Find_Latest_Ver() Failed! \n:";
    if (!s.ok() || !s.bind(1, dev1)) return failOn(h, prefix, kVersionsSql);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) out.push_back(static_cast<int32_t>(s.col(0)));
    if (rc != SQLITE_DONE) return failOn(h, prefix, kVersionsSql);
    return true;
}

bool ConfigDatabase::OwnVersions(int32_t dev1, std::vector<int32_t>& out) {
    out.clear();
    if (!db_) return fail("CParaThread::Find_Latest_Ver() Failed! \n:", kVersionsSql);
    return VersionsOf(db_, dev1, out);
}

// Example: own {1009, 1022} and shipped {1000, 1022} give {1000, 1009, 1022}.
bool ConfigDatabase::Versions(int32_t dev1, std::vector<int32_t>& out) {
    if (!OwnVersions(dev1, out) || !VersionsOf(shipped_, dev1, out)) return false;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Example: with {1000, 1009, 1022} and version 1015 the result is 1009; with version 999 nothing
// is found.
bool ConfigDatabase::LatestNotAbove(int32_t dev1, int32_t version, std::optional<int32_t>& found) {
    found.reset();
    std::vector<int32_t> versions;
    if (!Versions(dev1, versions)) return false;
    // Ascending: the last one not above the version is the nearest older one. When every
    // stored version is newer there is none (never a stale earlier result).
    for (int32_t v : versions) {
        if (v > version) break;
        found = v;
    }
    return true;
}

// False both on an error and when no version is found; nLatestVer stays unchanged in either case.
bool ConfigDatabase::Find_Latest_Ver(PARA_CLASS& set) {
    std::optional<int32_t> found;
    if (!LatestNotAbove(set.DevInf.nDev1, set.DevInf.nVer, found) || !found) return false;
    set.nLatestVer = *found;
    return true;
}

// Works on the user's database only; the shipped one is read-only.
bool ConfigDatabase::DeleteConfiguration(int32_t version, int32_t dev1) {
    Stmt s(db_, kDeleteSql);
    if (!db_ || !s.ok() || !s.bind(1, version) || !s.bind(2, dev1) || s.step() != SQLITE_DONE)
        return fail("", kDeleteSql);
    return true;
}

// Replaces one version of one series: it deletes the old rows and inserts every record in one
// transaction, so a failure at any step leaves the old rows in place. IMMEDIATE takes the write
// lock up front, so any busy wait happens before the delete.
bool ConfigDatabase::StoreConfiguration(const PARA_CLASS& set) {
    if (!db_) return fail("", "BEGIN");
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("", "BEGIN IMMEDIATE");
    // fail() runs before ROLLBACK so the message still describes the failing step; that message is
    // put back as ErrMsg afterwards.
    auto rollback = [&](const char* sql) {
        fail("", sql);
        const std::string keep = ErrMsg.get();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        ErrMsg = keep;
        return false;
    };
    const DEV_INF& d = set.DevInf;
    {
        // Scoped so the delete statement is finalized before the inserts start.
        Stmt del(db_, kDeleteSql);
        if (!del.ok() || !del.bind(1, d.nVer) || !del.bind(2, d.nDev1) || del.step() != SQLITE_DONE)
            return rollback(kDeleteSql);
    }
    Stmt ins(db_, kInsertSql);
    if (!ins.ok()) return rollback(kInsertSql);
    for (int g = 0; g < set.nTotGpNo; ++g) {
        const int n = set.recordCount(g);
        for (int i = 0; i < n; ++i) {
            const PARA_ITEM& it = set.pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
            const PARA_CONF& c = it.Conf;
            // One prepared insert is reused for every record; reset() lets it run again with new
            // bindings.
            ins.reset();
            // V_H is 1 for groups numbered at or past nVisibleNo, which marks them hidden; VAL is
            // always stored as 0. Limits and attributes are stored signed, so 0xFFFF is stored as
            // -1 and Word() turns it back on reading.
            const bool ok = ins.bind(1, d.nDev0) && ins.bind(2, d.nDev1) && ins.bind(3, d.nDev2) &&
                            ins.bind(4, d.nVer) && ins.bind(5, it.nGp) && ins.bind(6, it.nNo) &&
                            ins.bind(7, g >= set.nVisibleNo ? 1 : 0) &&
                            ins.bind(8, static_cast<int16_t>(c.MAX_V)) &&
                            ins.bind(9, static_cast<int16_t>(c.MIN_V)) &&
                            ins.bind(10, static_cast<int16_t>(c.DEF_V)) &&
                            ins.bind(11, static_cast<int16_t>(c.ATTR_708)) &&
                            ins.bind(12, static_cast<int16_t>(c.ATTR_709)) && ins.bind(13, 0) &&
                            // Stored padded: the code text with one blank, the unit text
                            // with four.
                            ins.bind(14, FieldText(c.padsText()) + " ") &&
                            ins.bind(15, FieldText(c.paunText()) + "    ");
            if (!ok || ins.step() != SQLITE_DONE) return rollback(kInsertSql);
        }
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback("COMMIT");
    return true;
}

// The user's rows win. The shipped rows are read only when the user's database has none for that
// version and series.
bool ConfigDatabase::ReadRows(int32_t version, int32_t dev1, std::vector<ParaCfgRow>& rows) {
    if (!db_) return fail("CParaThread::LoadConfig_From_DB() Failed! \n:", kReadSql);
    if (!ReadRowsFrom(db_, version, dev1, rows)) return false;
    if (!rows.empty() || !shipped_) return true;
    return ReadRowsFrom(shipped_, version, dev1, rows);
}

bool ConfigDatabase::ReadRowsFrom(sqlite3* h, int32_t version, int32_t dev1,
                                  std::vector<ParaCfgRow>& rows) {
    // Cleared first, so the shipped fallback replaces the empty result rather than appending to
    // it.
    rows.clear();
    Stmt s(h, kReadSql);
    const std::string prefix = "CParaThread::LoadConfig_From_DB() Failed! \n:";
    if (!s.ok() || !s.bind(1, version) || !s.bind(2, dev1)) return failOn(h, prefix, kReadSql);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        ParaCfgRow r;
        r.dev0 = static_cast<int32_t>(s.col(0));
        r.dev1 = static_cast<int32_t>(s.col(1));
        r.dev2 = static_cast<int32_t>(s.col(2));
        r.version = static_cast<int32_t>(s.col(3));
        r.gp = static_cast<int32_t>(s.col(4));
        r.no = static_cast<int32_t>(s.col(5));
        r.vh = static_cast<int32_t>(s.col(6));
        r.conf.MAX_V = Word(s.col(7));
        r.conf.MIN_V = Word(s.col(8));
        r.conf.DEF_V = Word(s.col(9));
        r.conf.ATTR_708 = Word(s.col(10));
        r.conf.ATTR_709 = Word(s.col(11));
        r.conf.VAL = Word(s.col(12));
        r.conf.setPads(First5(s.text(13)));
        r.conf.setPaun(PaunFromDb(s.text(14)));
        rows.push_back(r);
    }
    if (rc != SQLITE_DONE) return failOn(h, prefix, kReadSql);
    return true;
}

// Reads the user's database only and writes one INSERT line per row, in version, group and number
// order.
bool ConfigDatabase::DumpConfigurations(int32_t dev1, std::optional<int32_t> version,
                                        std::string& text) {
    text.clear();
    Stmt s(db_, kDumpSql);
    if (!db_ || !s.ok() || !s.bind(1, dev1) ||
        (version ? !s.bind(2, *version) : sqlite3_bind_null(s.get(), 2) != SQLITE_OK))
        return fail("", kDumpSql);
    int rc;
    std::ostringstream out;
    while ((rc = s.step()) == SQLITE_ROW) {
        out << kInsertPrefix;
        for (int i = 0; i < 13; ++i) out << s.col(i) << ',';
        // quote() gives SQL literals: '...' with '' inside, or X'..' for a blob.
        out << s.text(13) << ',' << s.text(14) << ");\n";
    }
    if (rc != SQLITE_DONE) return fail("", kDumpSql);
    text = out.str();
    return true;
}

LoadResult ConfigDatabase::LoadConfiguration(PARA_CLASS& set, bool showHidden,
                                             ConfigLoadListener& events) {
    const int32_t ver = set.DevInf.nVer;
    const int32_t dev1 = set.DevInf.nDev1;

    // 1. The rows (one statement, so one snapshot) and the provisional group count: the
    //    number of distinct groups among them.
    std::vector<ParaCfgRow> rows;
    if (!ReadRows(ver, dev1, rows)) return LoadResult::Failed;
    int64_t groups = 0;
    // Since rows are sorted by group, each change between neighbours marks a new group. Example:
    // groups 0, 0, 1, 3 give 3.
    for (size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i].gp != rows[i - 1].gp) ++groups;

    // 2. Visible and hidden groups at each change of group; groups numbered past the count
    //    (a gap in the numbering) are only counted as outside.
    int visible = 0, hidden = 0;
    set.nOutGpNo = 0;
    bool first = true;
    int32_t lastGp = 0;
    for (const ParaCfgRow& r : rows) {
        if (!first && r.gp == lastGp) continue;
        first = false;
        lastGp = r.gp;
        // Continuing the example: group 3 is not below 3, so it is counted as outside. A group's
        // hidden mark is taken from its first row.
        if (r.gp >= 0 && r.gp < groups)
            (r.vh == 1 ? hidden : visible)++;
        else
            ++set.nOutGpNo;
    }
    // 3. Hidden groups only with the switch on; at most nGpLimit groups.
    if (!showHidden) hidden = 0;
    int total = visible + hidden;
    if (set.nGpLimit > 0) total = std::min(total, static_cast<int>(set.nGpLimit));
    // The check applies after the nGpLimit cap, so a cap can keep a larger table loadable.
    if (total > kMaxParaGroups) {
        ErrMsg = MsgText("ParaThread", 0, "Para Group No. > Limit !");
        return LoadResult::Failed;
    }
    set.nVisibleNo = visible;
    set.nHiddenNo = hidden;
    set.nTotGpNo = total;

    // 4. Records per group.
    set.AllocateCaps();
    // The capacities also count absent rows, which step 6 skips; step 7 therefore sets each
    // group's final count from what was actually stored.
    for (const ParaCfgRow& r : rows) {
        if (r.gp >= 0 && r.gp < total)
            ++set.pGp_Cap[static_cast<size_t>(r.gp)];
        else
            ++set.nOutGpNo;
    }
    // 5. Sizes known.
    if (!events.SizesKnown()) return LoadResult::Cancelled;

    // 6. Fill the groups in row order. Every group gets its start, also one without rows, so
    //    that a window's tabs stay one per group.
    for (int g = 0; g < total; ++g) set.AllocateGroup(g, set.pGp_Cap[static_cast<size_t>(g)]);
    std::vector<int> stored(static_cast<size_t>(total), 0);
    int started = 0;  // groups whose start was announced
    // Announces every group up to g in order, including those without rows. Example: rows only in
    // groups 0 and 2 announce 1 as well when 2 starts.
    auto startUpTo = [&](int g) {
        for (; started <= g; ++started)
            if (!events.GroupStarts(started, set.pGp_Cap[static_cast<size_t>(started)]))
                return false;
        return true;
    };
    for (const ParaCfgRow& r : rows) {
        if (r.gp < 0) continue;
        // Rows are sorted by group, so the first group past the total ends the walk.
        if (r.gp >= total) break;
        if (!startUpTo(r.gp)) return LoadResult::Cancelled;
        if (r.conf.isAbsent()) continue;
        PARA_ITEM item = PARA_ITEM::FromConf(r.conf, r.gp, r.no);
        int& idx = stored[static_cast<size_t>(r.gp)];
        // A record the set refuses is skipped without using up an index.
        if (!set.StoreRecord(r.gp, idx, item)) continue;
        if (!events.RecordStored(r.gp, idx++)) return LoadResult::Cancelled;
    }
    // Groups after the last row's group are still announced.
    if (total > 0 && !startUpTo(total - 1)) return LoadResult::Cancelled;
    // 7. Each group's count is what was stored in it.
    for (int g = 0; g < total; ++g) set.FinishGroup(g, stored[static_cast<size_t>(g)]);
    return LoadResult::Done;
}

// The exact version is looked up in the user's database first. The shipped one is asked only when
// the source supplies no configuration of its own. The nearest older version is looked up only
// when no exact match was found.
ConfigChoice ConfigDatabase::ChooseFor(const DEV_INF& dev, ConfigOrigin origin) {
    ConfigChoice c;
    bool exists = false;
    if (!db_ || !HasRows(db_, dev, exists)) {
        c.error = db_ ? ErrMsg.get() : std::string("database not open");
        return c;
    }
    // A configuration the drive or the file supplies itself wins over a shipped one; the
    // shipped rows stand in only where the source has none of its own.
    const bool sourceSupplies =
        (origin == ConfigOrigin::Drive && dev.seriesCode() != kSeriesPlainOrvaA) ||
        origin == ConfigOrigin::ParFileWithConfig;
    if (!exists && !sourceSupplies && !HasRows(shipped_, dev, exists)) {
        c.error = ErrMsg.get();
        return c;
    }
    std::optional<int32_t> latest;
    if (!exists && !LatestNotAbove(dev.nDev1, dev.nVer, latest)) {
        c.error = ErrMsg.get();
        return c;
    }
    return ChooseConfiguration(dev, origin, exists, latest);
}

bool BuildShippedDatabase(const std::vector<std::filesystem::path>& texts,
                          const std::filesystem::path& out, std::string& error) {
    // The build goes to out + ".part" and is renamed only when complete, so `out` never holds a
    // half-built file.
    std::filesystem::path tmp = out;
    tmp += ".part";
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    {
        // An explicit path, so no shipped database is attached. The object closes at the end of
        // the block, before the file is reopened below.
        ConfigDatabase create;  // the table and its index, as the program makes them
        if (!create.open(tmp)) {
            error = ErrMsg.get();
            return false;
        }
    }
    sqlite3* db = nullptr;
    // On failure the .part file is removed together with the -wal and -shm files the write-ahead
    // journal may have left.
    auto finish = [&](bool ok, const std::string& why) {
        if (db) sqlite3_close_v2(db);
        if (!ok) {
            error = why;
            std::filesystem::remove(tmp, ec);
            std::filesystem::path wal = tmp, shm = tmp;
            wal += "-wal";
            shm += "-shm";
            std::filesystem::remove(wal, ec);
            std::filesystem::remove(shm, ec);
        }
        return ok;
    };
    // No CREATE flag: the file must be the one made just above.
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return finish(false, tmp.string() + ": " + sqlite3_errmsg(db));
    // Rollback journal, so that readers need no -shm file beside it.
    if (sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return finish(false, tmp.string() + ": " + sqlite3_errmsg(db));
    // Set after BEGIN so that the BEGIN itself is not denied, and removed before COMMIT for the
    // same reason.
    sqlite3_set_authorizer(db, OnlyInsertIntoParaCfg, nullptr);
    for (const auto& file : texts) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return finish(false, file.string() + ": cannot be read");
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            // Carriage returns are stripped for CRLF files. n counts every line, so the reported
            // positions match the file.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
            const std::string where = file.string() + ":" + std::to_string(n) + ": ";
            if (line.compare(first, kInsertPrefix.size(), kInsertPrefix) != 0)
                return finish(false, where + "not an INSERT INTO Para_Cfg VALUES(...) line");
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            // The authorizer is consulted while the statement is prepared, so a line that reads or
            // touches anything besides an insert into Para_Cfg fails here with the engine's
            // message.
            if (sqlite3_prepare_v2(db, line.c_str() + first, -1, &st, &tail) != SQLITE_OK) {
                const std::string why = where + sqlite3_errmsg(db);
                sqlite3_finalize(st);
                return finish(false, why);
            }
            // Only blanks and semicolons may follow the statement. Otherwise the line is refused
            // without running even its first statement.
            const bool oneStatement =
                std::string_view(tail).find_first_not_of(" \t;") == std::string_view::npos;
            const int rc = oneStatement ? sqlite3_step(st) : SQLITE_MISUSE;
            sqlite3_finalize(st);
            if (!oneStatement) return finish(false, where + "more than one statement");
            if (rc != SQLITE_DONE) return finish(false, where + sqlite3_errmsg(db));
        }
        // bad() tells a read error apart from the normal end of file.
        if (in.bad()) return finish(false, file.string() + ": read error");
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return finish(false, tmp.string() + ": " + sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    db = nullptr;
    // The rename puts the finished file at `out`; if it fails, finish() removes the .part file.
    std::filesystem::rename(tmp, out, ec);
    if (ec) return finish(false, out.string() + ": " + ec.message());
    return true;
}

}  // namespace orva
