// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaDb.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>

#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"
#include "params/SqliteStmt.h"

namespace orva {

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS Para_Cfg ("
    "Dev0 INTEGER, DEV1 INTEGER, DEV2 INTEGER, VERSION INTEGER, PARA_GP INTEGER, "
    "PARA_NO INTEGER, V_H INTEGER, MAX_V INTEGER, MIN_V INTEGER, DEF_V INTEGER, "
    "ATTR_708 INTEGER, ATTR_709 INTEGER, VAL INTEGER, PADS TEXT, PAUN TEXT);"
    "CREATE INDEX IF NOT EXISTS Para_Cfg_Key ON Para_Cfg (DEV1, VERSION, PARA_GP, PARA_NO);";

constexpr const char* kExistSql = "SELECT 1 FROM Para_Cfg WHERE VERSION = ?1 AND DEV1 = ?2 LIMIT 1";
constexpr const char* kVersionsSql =
    "SELECT DISTINCT VERSION FROM Para_Cfg WHERE DEV1 = ?1 ORDER BY VERSION";
constexpr const char* kDeleteSql = "DELETE FROM Para_Cfg WHERE VERSION = ?1 AND DEV1 = ?2";
constexpr const char* kInsertSql =
    "INSERT INTO Para_Cfg (Dev0, DEV1, DEV2, VERSION, PARA_GP, PARA_NO, V_H, MAX_V, MIN_V, "
    "DEF_V, ATTR_708, ATTR_709, VAL, PADS, PAUN) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
constexpr const char* kCountGroupsSql =
    "SELECT COUNT(DISTINCT PARA_GP) FROM Para_Cfg WHERE VERSION = ?1 AND DEV1 = ?2";
constexpr const char* kReadSql =
    "SELECT Dev0, DEV1, DEV2, VERSION, PARA_GP, PARA_NO, V_H, MAX_V, MIN_V, DEF_V, ATTR_708, "
    "ATTR_709, VAL, PADS, PAUN FROM Para_Cfg WHERE VERSION = ?1 AND DEV1 = ?2 "
    "ORDER BY PARA_GP, PARA_NO";

// A stored number is a signed 16-bit word; a value outside that range keeps its low 16 bits.
uint16_t Word(int64_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}

// The first five characters, the rest zero.
std::string_view First5(const std::string& s) {
    return std::string_view(s).substr(0, 5);
}

// A unit text as read: stored with four blanks after it, so a short unit comes back filled
// with blanks. Rows written with two blanks (by earlier versions) read the same way.
std::string PaunFromDb(const std::string& s) {
    std::string t(First5(s));
    t.resize(5, ' ');
    return t;
}

// A record's text as stored: an empty text is one blank.
std::string FieldText(const std::string& t) {
    return t.empty() ? std::string(" ") : t;
}

}  // namespace

ConfigDatabase::~ConfigDatabase() {
    close();
}

void ConfigDatabase::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool ConfigDatabase::fail(const std::string& prefix, const std::string& sql) {
    const std::string cause = db_ ? sqlite3_errmsg(db_) : "database not open";
    const std::string sys = db_ ? sqlite3_errstr(sqlite3_extended_errcode(db_)) : "";
    ErrMsg = prefix + cause + " :\n" + sys + " \nSQL=" + sql;
    return false;
}

bool ConfigDatabase::open(const std::filesystem::path& path) {
    close();
    path_ = path.empty() ? Paths().database() : path;
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    const int rc = sqlite3_open_v2(
        path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        const std::string cause = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
        ErrMsg = "It can't connect to DB! Please set it manually! in ParaList! \n" +
                 path_.string() + "\n" + cause;
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    char* err = nullptr;
    const std::string setup = std::string("PRAGMA journal_mode=WAL;") + kCreateSql;
    if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        ErrMsg = "It can't connect to DB! Please set it manually! in ParaList! \n" +
                 path_.string() + "\n" + (err ? err : "");
        sqlite3_free(err);
        close();
        return false;
    }
    return true;
}

bool ConfigDatabase::Chk_Version_Exist(bool& exists, const DEV_INF& dev) {
    const std::string prefix = "CParaThread::Chk_Version_Exist() Failed! \n:";
    Stmt s(db_, kExistSql);
    if (!db_ || !s.ok() || !s.bind(1, dev.nVer) || !s.bind(2, dev.nDev1))
        return fail(prefix, kExistSql);
    const int rc = s.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(prefix, kExistSql);
    exists = rc == SQLITE_ROW;
    return true;
}

bool ConfigDatabase::Versions(int32_t dev1, std::vector<int32_t>& out) {
    out.clear();
    Stmt s(db_, kVersionsSql);
    const std::string prefix = "CParaThread::Find_Latest_Ver() Failed! \n:";
    if (!db_ || !s.ok() || !s.bind(1, dev1)) return fail(prefix, kVersionsSql);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) out.push_back(static_cast<int32_t>(s.col(0)));
    if (rc != SQLITE_DONE) return fail(prefix, kVersionsSql);
    return true;
}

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

bool ConfigDatabase::Find_Latest_Ver(PARA_CLASS& set) {
    std::optional<int32_t> found;
    if (!LatestNotAbove(set.DevInf.nDev1, set.DevInf.nVer, found) || !found) return false;
    set.nLatestVer = *found;
    return true;
}

bool ConfigDatabase::DeleteConfiguration(int32_t version, int32_t dev1) {
    Stmt s(db_, kDeleteSql);
    if (!db_ || !s.ok() || !s.bind(1, version) || !s.bind(2, dev1) || s.step() != SQLITE_DONE)
        return fail("", kDeleteSql);
    return true;
}

bool ConfigDatabase::StoreConfiguration(const PARA_CLASS& set) {
    if (!db_) return fail("", "BEGIN");
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("", "BEGIN IMMEDIATE");
    auto rollback = [&](const char* sql) {
        fail("", sql);
        const std::string keep = ErrMsg.get();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        ErrMsg = keep;
        return false;
    };
    const DEV_INF& d = set.DevInf;
    {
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
            ins.reset();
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

bool ConfigDatabase::ReadRows(int32_t version, int32_t dev1, std::vector<ParaCfgRow>& rows) {
    rows.clear();
    Stmt s(db_, kReadSql);
    const std::string prefix = "CParaThread::LoadConfig_From_DB() Failed! \n:";
    if (!db_ || !s.ok() || !s.bind(1, version) || !s.bind(2, dev1)) return fail(prefix, kReadSql);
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
    if (rc != SQLITE_DONE) return fail(prefix, kReadSql);
    return true;
}

LoadResult ConfigDatabase::LoadConfiguration(PARA_CLASS& set, bool showHidden,
                                             ConfigLoadListener& events) {
    const std::string prefix = "CParaThread::LoadConfig_From_DB() Failed! \n:";
    const int32_t ver = set.DevInf.nVer;
    const int32_t dev1 = set.DevInf.nDev1;

    // Both queries read one snapshot, so a store committing meanwhile cannot make the group
    // count disagree with the rows.
    if (!db_ || sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(prefix, "BEGIN");
        return LoadResult::Failed;
    }
    struct ReadSnapshot {
        sqlite3* db;
        void end() {
            if (db) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            db = nullptr;
        }
        ~ReadSnapshot() { end(); }
    } snapshot{db_};

    // 1. Provisional group count: the number of distinct groups.
    int64_t groups = 0;
    {
        Stmt s(db_, kCountGroupsSql);
        if (!db_ || !s.ok() || !s.bind(1, ver) || !s.bind(2, dev1) || s.step() != SQLITE_ROW) {
            fail(prefix, kCountGroupsSql);
            return LoadResult::Failed;
        }
        groups = s.col(0);
    }
    std::vector<ParaCfgRow> rows;
    if (!ReadRows(ver, dev1, rows)) return LoadResult::Failed;
    snapshot.end();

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
        if (r.gp >= 0 && r.gp < groups)
            (r.vh == 1 ? hidden : visible)++;
        else
            ++set.nOutGpNo;
    }
    // 3. Hidden groups only with the switch on; at most nGpLimit groups.
    if (!showHidden) hidden = 0;
    int total = visible + hidden;
    if (set.nGpLimit > 0) total = std::min(total, static_cast<int>(set.nGpLimit));
    if (total > kMaxParaGroups) {
        ErrMsg = MsgText("ParaThread", 0, "Para Group No. > Limit !");
        return LoadResult::Failed;
    }
    set.nVisibleNo = visible;
    set.nHiddenNo = hidden;
    set.nTotGpNo = total;

    // 4. Records per group.
    set.AllocateCaps();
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
    auto startUpTo = [&](int g) {
        for (; started <= g; ++started)
            if (!events.GroupStarts(started, set.pGp_Cap[static_cast<size_t>(started)]))
                return false;
        return true;
    };
    for (const ParaCfgRow& r : rows) {
        if (r.gp < 0) continue;
        if (r.gp >= total) break;
        if (!startUpTo(r.gp)) return LoadResult::Cancelled;
        if (r.conf.isAbsent()) continue;
        PARA_ITEM item = PARA_ITEM::FromConf(r.conf, r.gp, r.no);
        int& idx = stored[static_cast<size_t>(r.gp)];
        if (!set.StoreRecord(r.gp, idx, item)) continue;
        if (!events.RecordStored(r.gp, idx++)) return LoadResult::Cancelled;
    }
    if (total > 0 && !startUpTo(total - 1)) return LoadResult::Cancelled;
    // 7. Each group's count is what was stored in it.
    for (int g = 0; g < total; ++g) set.FinishGroup(g, stored[static_cast<size_t>(g)]);
    return LoadResult::Done;
}

ConfigChoice ConfigDatabase::ChooseFor(const DEV_INF& dev, ConfigOrigin origin) {
    ConfigChoice c;
    bool exists = false;
    if (!Chk_Version_Exist(exists, dev)) {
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

}  // namespace orva
