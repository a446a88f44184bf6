// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaCfgTool.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <tuple>

#include "base/Paths.h"
#include "base/State.h"
#include "office/Xlsx.h"
#include "params/ParaDb.h"
#include "params/SqliteStmt.h"

namespace orva {

namespace {

// The main connection and the backup's source connection wait up to this many milliseconds for a
// lock held by another connection before a step fails as busy.
constexpr int kBusyTimeoutMs = 5000;
// The table that the export and the listing read; ExcludeHiddenFromWriteAll names Para_Cfg in its
// own SQL text, and the other queries take the table from the caller.
constexpr const char* kParaTable = "Para_Cfg";

// ASCII lower-casing. Each char is cast to unsigned char first, so bytes above 127 never reach
// tolower as negative values. It is used to match column names and declared types without regard
// to case.
std::string Lower(std::string_view s) {
    std::string t(s);
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

std::string ErrOf(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "database not open";
}

// The column's value as text (NULL: empty).
std::string CellText(sqlite3_stmt* s, int i) {
    // sqlite3_column_bytes is read after sqlite3_column_text, so the length is that of the text
    // form and bytes after an embedded zero are kept. A NULL and an empty text both come back
    // empty.
    const auto* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

// A transaction that rolls back unless committed.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at the start, so a second writer waits out the busy
    // timeout or fails here, before any statement of the caller runs. begun() is false for a null
    // connection or a failed BEGIN.
    explicit Transaction(sqlite3* db) : db_(db) {
        ok_ = db_ && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Every early return of a caller after begun() lands here and undoes what was written. Nothing
    // is sent when BEGIN failed or COMMIT succeeded.
    ~Transaction() {
        if (ok_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return ok_; }
    // A failed COMMIT leaves done_ false, so the destructor still rolls back.
    bool commit() {
        done_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return done_;
    }

  private:
    sqlite3* db_;
    bool ok_ = false;
    bool done_ = false;
};

// Statements that would end the tool's own transaction are refused.
int RefuseTransactionControl(void*, int action, const char*, const char*, const char*,
                             const char*) {
    // Returning SQLITE_DENY while a statement is prepared makes sqlite3_prepare_v2 fail with
    // SQLITE_AUTH, which execute turns into its own message; every other action passes.
    return action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT ? SQLITE_DENY : SQLITE_OK;
}

// Index of a column by name, ignoring case; -1 when absent.
int IndexOf(const std::vector<std::string>& cols, std::string_view name) {
    // Linear scan comparing lowered names, so "version" finds "VERSION". When two names differ
    // only in case, the first one wins.
    const std::string n = Lower(name);
    for (size_t i = 0; i < cols.size(); ++i)
        if (Lower(cols[i]) == n) return static_cast<int>(i);
    return -1;
}

// Runs a prepared query and keeps every row as text.
bool Collect(sqlite3* db, Stmt& s, SqlResult& out, std::string& error) {
    // Column names come from the prepared statement, so out.columns is filled even when no row
    // comes back. Rows are appended, so callers hand in an empty result; rows read before a failed
    // step stay in it.
    const int n = sqlite3_column_count(s.get());
    out.columns.clear();
    for (int i = 0; i < n; ++i) out.columns.emplace_back(sqlite3_column_name(s.get(), i));
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        std::vector<std::string> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(CellText(s.get(), i));
        out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        error = ErrOf(db);
        return false;
    }
    return true;
}

// Turns a failed prepare (no connection, or a statement that is not ok) into an error ending with
// the SQL text, so the message shows which statement did not compile.
bool Prepare(sqlite3* db, Stmt& s, const std::string& sql, std::string& error) {
    if (db && s.ok()) return true;
    error = ErrOf(db) + "\nSQL=" + sql;
    return false;
}

// The integer a text spells, or nothing.
std::optional<int64_t> AsInteger(std::string_view t) {
    // std::from_chars in base 10 must consume the whole text. "42" and "-7" give numbers; "", "
    // 42", "+42", "4.0", "42x" and values beyond int64 give nothing.
    int64_t v = 0;
    if (t.empty()) return std::nullopt;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

// A number as a REAL or NUMERIC column takes it.
std::optional<double> AsNumber(std::string_view t) {
    // As in AsInteger, the whole text must be read: "2.5", "-3" and "1e3" pass, while "2,5" and "
    // 2" do not.
    double v = 0;
    if (t.empty()) return std::nullopt;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

// Copies the whole database `from` into `to` with SQLite's backup (a consistent snapshot,
// also while other connections use the file).
bool CopyDatabase(sqlite3* from, sqlite3* to, std::string& error) {
    // A page count of -1 copies every page in one step, which ends in SQLITE_DONE; a busy or
    // locked source ends the loop with that code. sqlite3_backup_finish runs on every path to
    // release the backup object, and the step's code is reported before finish's.
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        error = ErrOf(to);
        return false;
    }
    int rc;
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_OK) {
    }
    const int finish = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        error = sqlite3_errstr(rc != SQLITE_DONE ? rc : finish);
        return false;
    }
    return true;
}

// "<stem>-YYYYMMDD-HHMMSS-": the start of a backup's name, NN and ".sqlite" follow; names
// sort in the order they were made.
std::string BackupStem(const std::string& stem) {
    // Local time at one-second resolution. Backups made in the same second share this start and
    // differ only in NN, which backup() counts.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "-%04d%02d%02d-%02d%02d%02d-", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return stem + buf;
}

// The declared type of a column ("" when the table has no such column).
bool DeclaredType(sqlite3* db, const std::string& table, const std::string& column,
                  std::string& type, bool& found, std::string& error) {
    const std::string sql = "SELECT type FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE";
    Stmt s(db, sql.c_str());
    if (!Prepare(db, s, sql, error) || !s.bind(1, table) || !s.bind(2, column)) return false;
    const int rc = s.step();
    found = rc == SQLITE_ROW;
    if (!found && rc != SQLITE_DONE) {
        error = ErrOf(db);
        return false;
    }
    type = found ? Lower(s.text(0)) : "";
    return true;
}

}  // namespace

// Example: "cfgB" becomes cfgB.sqlite in the directory of the program's database, while any alias
// containing a slash, such as "sub/x.sqlite", is used as given.
std::filesystem::path CfgAliasPath(std::string_view alias) {
    if (alias.find('/') != std::string_view::npos) return std::filesystem::path(alias);
    return Paths().database().parent_path() / (std::string(alias) + ".sqlite");
}

// Each double quote is doubled and the whole name is wrapped in quotes, so a"b becomes "a""b" and
// stays one identifier. Every table or column name that a caller supplies passes through here
// before it is spliced into SQL.
std::string QuoteIdent(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

CfgToolDb::~CfgToolDb() {
    close();
}

// sqlite3_close_v2 returns even while statements remain unfinalized; the handle is then freed when
// they finish. A second call does nothing more, since db_ is null.
void CfgToolDb::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    alias_.clear();
}

bool CfgToolDb::open(const std::filesystem::path& file, std::string& error) {
    // A previous connection is closed first, so nothing stays open after a failure. The file is
    // opened READWRITE without CREATE, so a file that does not exist is an error rather than a new
    // empty database.
    close();
    // The program's own database is created with its table, as the parameter list does.
    if (file == Paths().database()) {
        ConfigDatabase own;
        if (!own.open(file)) {
            error = ErrMsg.get();
            return false;
        }
    }
    const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    // sqlite3_open_v2 can return a handle even when it fails. That is why the message prefers that
    // handle's text and close() still runs.
    if (rc != SQLITE_OK) {
        error = "Cannot open the database " + file.string() + ": " +
                (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)) +
                "\nChoose ORVA_ALL (the program's database) or a database file that exists.";
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // With extended codes on, failed calls carry the detailed code. SQLITE_ROW and SQLITE_DONE
    // have no extended forms, so the comparisons against them are unchanged.
    sqlite3_extended_result_codes(db_, 1);
    path_ = file;
    // The file's stem is the alias until openAlias replaces it with the text the user gave.
    alias_ = file.stem().string();
    return true;
}

bool CfgToolDb::openAlias(std::string_view alias, std::string& error) {
    if (!open(CfgAliasPath(alias), error)) return false;
    // The alias is resolved by CfgAliasPath, and the text as typed ("cfgB") is kept as the name
    // rather than the file stem.
    alias_ = std::string(alias);
    return true;
}

bool CfgToolDb::tables(std::vector<std::string>& out, std::string& error) {
    out.clear();
    const std::string sql =
        "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE "
        "'sqlite_%' ORDER BY name";
    Stmt s(db_, sql.c_str());
    SqlResult r;
    if (!Prepare(db_, s, sql, error) || !Collect(db_, s, r, error)) return false;
    for (auto& row : r.rows) out.push_back(row[0]);
    return true;
}

// A table that does not exist gives an empty list and true; CopyConfiguration reads that as "No
// such table".
bool CfgToolDb::columns(const std::string& table, std::vector<std::string>& out,
                        std::string& error) {
    out.clear();
    const std::string sql = "SELECT name FROM pragma_table_info(?1)";
    Stmt s(db_, sql.c_str());
    if (!Prepare(db_, s, sql, error) || !s.bind(1, table)) return false;
    SqlResult r;
    if (!Collect(db_, s, r, error)) return false;
    for (auto& row : r.rows) out.push_back(row[0]);
    return true;
}

// The whole text runs as one IMMEDIATE transaction, with statements prepared and run one at a
// time. The first failure returns and the transaction is rolled back, so either every statement
// takes effect or none does.
bool CfgToolDb::execute(std::string_view sql, SqlResult& out, std::string& error, size_t maxRows) {
    out = {};
    if (!db_) {
        error = "No database is open.";
        return false;
    }
    Transaction tx(db_);
    if (!tx.begun()) {
        error = ErrOf(db_);
        return false;
    }
    // total_changes64 counts rows changed on this connection since it opened, so the difference
    // taken after commit is what this script changed.
    const int64_t changesBefore = sqlite3_total_changes64(db_);
    bool backedUp = false;
    const char* p = sql.data();
    const char* end = sql.data() + sql.size();
    // Each pass compiles the next statement; tail points just past it, so the following pass
    // starts at the statement after.
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        // The authorizer is asked while a statement is prepared, so it guards only the user's.
        sqlite3_set_authorizer(db_, RefuseTransactionControl, nullptr);
        const int prc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &raw, &tail);
        // Removing the authorizer right after preparing keeps the final COMMIT and the
        // destructor's ROLLBACK from being refused, since sqlite3_exec prepares both on this
        // connection.
        sqlite3_set_authorizer(db_, nullptr, nullptr);
        if (prc != SQLITE_OK) {
            error = ErrOf(db_);
            if (sqlite3_extended_errcode(db_) == SQLITE_AUTH)
                error +=
                    " (BEGIN, COMMIT, ROLLBACK and savepoints are not run here: every "
                    "statement runs in a transaction of its own)";
            return false;
        }
        // The statement is finalized on every way out of the loop body, including the early
        // returns.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> s(raw, sqlite3_finalize);
        p = tail ? tail : end;
        if (!s) continue;  // blank or a comment
        // The first statement that may write gets a copy of the database made first.
        std::string made;
        // One backup at most is made per call, before the first statement that
        // sqlite3_stmt_readonly reports as writing; a script of only SELECTs makes none. If the
        // backup fails, this returns before the write runs, and the transaction is rolled back.
        if (!backedUp && !sqlite3_stmt_readonly(s.get())) {
            if (!backup(made, error)) return false;
            backedUp = true;
        }
        const int n = sqlite3_column_count(s.get());
        // A statement without result columns (UPDATE, CREATE) leaves the previous result in place.
        // For "SELECT * FROM t; UPDATE t SET a = 1", out shows the SELECT's rows.
        if (n > 0) {
            out.columns.clear();
            out.rows.clear();
            out.truncated = false;
            for (int i = 0; i < n; ++i) out.columns.emplace_back(sqlite3_column_name(s.get(), i));
        }
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            // Rows past maxRows are still stepped, so the statement finishes its work; an UPDATE
            // ... RETURNING changes every row. Only storing them is skipped, and truncated records
            // that some were dropped.
            if (out.rows.size() >= maxRows) {
                out.truncated = true;
                continue;
            }
            std::vector<std::string> row;
            row.reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) row.push_back(CellText(s.get(), i));
            out.rows.push_back(std::move(row));
        }
        // A constraint error or any other failed step ends the script here, and the destructor
        // rolls back everything already run.
        if (rc != SQLITE_DONE) {
            error = ErrOf(db_);
            return false;
        }
    }
    if (!tx.commit()) {
        error = ErrOf(db_);
        return false;
    }
    out.changes = sqlite3_total_changes64(db_) - changesBefore;
    return true;
}

// rowid comes first in every row, so a cell picked from the result can be written back by
// updateCell with that rowid.
bool CfgToolDb::readTable(const std::string& table, SqlResult& out, std::string& error) {
    out = {};
    const std::string sql = "SELECT rowid, * FROM " + QuoteIdent(table) + " ORDER BY rowid";
    Stmt s(db_, sql.c_str());
    return Prepare(db_, s, sql, error) && Collect(db_, s, out, error);
}

// Runs as one autocommit UPDATE without a Transaction. The column is looked up, the text is
// checked against the column's affinity, a backup is made, and the value is bound in the type the
// column takes. A rowid that matches no row updates nothing and still returns true.
bool CfgToolDb::updateCell(const std::string& table, int64_t rowid, const std::string& column,
                           const std::string& value, std::string& error) {
    std::string type;
    bool found = false;
    if (!db_) {
        error = "No database is open.";
        return false;
    }
    if (!DeclaredType(db_, table, column, type, found, error)) return false;
    if (!found) {
        error = "The table " + table + " has no column " + column + ". Nothing was stored.";
        return false;
    }
    // The column's affinity as SQLite gives it: INT first, then text, then REAL/NUMERIC.
    const bool integer = type.find("int") != std::string::npos;
    const bool text = !integer && (type.find("char") != std::string::npos ||
                                   type.find("clob") != std::string::npos ||
                                   type.find("text") != std::string::npos);
    const bool real = !integer && !text && type.find("blob") == std::string::npos && !type.empty();
    const auto n = AsInteger(value);
    // An empty value is never refused; numeric columns then get NULL. Example: "12.5" for an
    // INTEGER column is refused, while "1e3" for a REAL column passes.
    if (!value.empty() && ((integer && !n) || (real && !AsNumber(value)))) {
        error = "The column " + column + " holds " +
                (integer ? std::string("whole numbers") : std::string("numbers")) + " (" +
                (type.empty() ? std::string("number") : type) + "): \"" + value +
                "\" is not one. Nothing was stored; type a number.";
        return false;
    }
    // Prepared before the backup, so a statement that cannot compile leaves no backup file.
    const std::string sql =
        "UPDATE " + QuoteIdent(table) + " SET " + QuoteIdent(column) + " = ?1 WHERE rowid = ?2";
    Stmt s(db_, sql.c_str());
    if (!Prepare(db_, s, sql, error)) return false;
    std::string made;
    if (!backup(made, error)) return false;
    bool bound;
    // The order picks the bound type. Text columns get the text as typed, so "007" stays "007".
    // Otherwise a text that is an integer binds as int64, even for a REAL column: "5" binds 5 and
    // REAL affinity stores 5.0. A REAL column gets a double, and a blob or untyped column gets the
    // text.
    if (value.empty() && (integer || real))
        bound = sqlite3_bind_null(s.get(), 1) == SQLITE_OK;
    else if (text)
        bound = s.bind(1, value);
    else if (n)
        bound = s.bind(1, *n);
    else if (real)
        bound = sqlite3_bind_double(s.get(), 1, *AsNumber(value)) == SQLITE_OK;
    else
        bound = s.bind(1, value);
    // The UPDATE runs in autocommit, so a failed step leaves the row as it was, while the backup
    // made above stays.
    if (!bound || !s.bind(2, rowid) || s.step() != SQLITE_DONE) {
        error = ErrOf(db_);
        return false;
    }
    return true;
}

// Writes a copy of the open database to backupDir() as "<stem>-YYYYMMDD-HHMMSS-NN.sqlite", then
// prunes old copies, and sets made to the new name. The copy goes first to a ".part" file that is
// renamed only when complete, so backups(), which lists names ending in .sqlite, never sees a
// half-written copy.
bool CfgToolDb::backup(std::string& made, std::string& error) {
    made.clear();
    if (!db_) {
        error = "No database is open.";
        return false;
    }
    const auto dir = backupDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The next number after the newest backup of this second.
    const std::string start = BackupStem(path_.stem().string());
    int next = 1;
    for (const std::string& b : backups())
        if (b.rfind(start, 0) == 0) next = std::max(next, std::atoi(b.c_str() + start.size()) + 1);
    char nn[16];
    std::snprintf(nn, sizeof nn, "%02d.sqlite", next);
    // NN has two digits so names keep sorting by time; a hundredth backup in one second would
    // print three digits and is refused instead.
    const std::string name = next < 100 ? start + nn : std::string();
    const auto target = dir / name;
    auto part = target;
    part += ".part";
    // Each failure removes the .part file and reports that nothing was changed, since no caller
    // writes before its backup succeeds.
    auto refuse = [&](const std::string& why) {
        std::filesystem::remove(part, ec);
        error = "No backup of the database could be made in " + dir.string() + ": " + why +
                "\nNothing was changed.";
        return false;
    };
    if (name.empty()) return refuse("too many backups in one second");
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(part.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // As with opening, a handle may come back on failure, and it is closed here.
        const std::string why = copy ? sqlite3_errmsg(copy) : "cannot create the file";
        sqlite3_close_v2(copy);
        return refuse(why);
    }
    // Read through a connection of its own: this one may hold the transaction that is about
    // to change the database (nothing written yet), which a backup cannot read through.
    sqlite3* src = nullptr;
    std::string why;
    bool copied = false;
    if (sqlite3_open_v2(path_.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(src, kBusyTimeoutMs);
        copied = CopyDatabase(src, copy, why);
    } else {
        why = src ? sqlite3_errmsg(src) : "cannot read the database";
    }
    sqlite3_close_v2(src);
    // The copy is one file (no journal beside it).
    const bool single = copied && sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr,
                                               nullptr) == SQLITE_OK;
    if (copied && !single) why = sqlite3_errmsg(copy);
    // Closing the copy can fail; that is reported only when no earlier reason was found.
    if (sqlite3_close_v2(copy) != SQLITE_OK && why.empty()) why = "cannot close the copy";
    if (!copied || !single || !why.empty()) return refuse(why);
    // The target name is new within this second, so the rename moves the finished copy into place.
    // A rename error ends the backup and removes the .part file.
    std::filesystem::rename(part, target, ec);
    if (ec) return refuse(ec.message());
    made = name;
    lastBackup_ = name;
    // The oldest beyond the kept number go.
    const auto all = backups();
    // Names sort oldest first, so the loop removes from the front until kBackupsKept remain. With
    // kBackupsKept + 2 files, the first two names go; a file that cannot be removed stays.
    for (size_t i = 0; i + kBackupsKept < all.size(); ++i)
        std::filesystem::remove(dir / all[i], ec);
    return true;
}

// Lists regular files in backupDir() whose names start with "<stem>-" and end in ".sqlite", sorted
// by name, which by the timestamp in each name is oldest first. A missing directory gives an empty
// list, since the error code stops the loop.
std::vector<std::string> CfgToolDb::backups() const {
    std::vector<std::string> out;
    std::error_code ec;
    const std::string prefix = path_.stem().string() + "-";
    for (std::filesystem::directory_iterator it(backupDir(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (it->is_regular_file(ec) && n.rfind(prefix, 0) == 0 && n.size() > 7 &&
            n.compare(n.size() - 7, 7, ".sqlite") == 0)
            out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool CfgToolDb::restore(const std::string& name, std::string& made, std::string& error) {
    // `name` is not used after the backup below sets `made`: they may be the same string.
    const auto all = backups();
    // Only a name the list holds is accepted, so name is a bare file name inside backupDir().
    if (std::find(all.begin(), all.end(), name) == all.end()) {
        error = "There is no backup \"" + name + "\" in " + backupDir().string() +
                " (the list of backups names them).";
        return false;
    }
    sqlite3* from = nullptr;
    const auto file = backupDir() / name;
    // sqlite3_open_v2 succeeds even on a file that is not a database; the error shows only when a
    // page is read, which is why the probe below is needed.
    if (sqlite3_open_v2(file.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "The backup " + file.string() +
                " cannot be read: " + (from ? sqlite3_errmsg(from) : "cannot open it");
        sqlite3_close_v2(from);
        return false;
    }
    // Closes the backup's connection on every return from here on.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> own(from, sqlite3_close_v2);
    // It must be a database before the present one is touched.
    Stmt probe(from, "SELECT count(*) FROM sqlite_master");
    if (!probe.ok() || probe.step() != SQLITE_ROW) {
        error = "The backup " + file.string() + " is not a database: " + ErrOf(from);
        return false;
    }
    // Made before the copy, so when the copy fails, made still holds the previous content.
    if (!backup(made, error)) return false;
    std::string why;
    if (!CopyDatabase(from, db_, why)) {
        error = "The backup could not be put back (" + why + "); the database is as it was (" +
                made + " holds it).";
        return false;
    }
    return true;
}

// --- Copies ---

bool CopyConfiguration(CfgToolDb& source, const std::string& sourceTable, CfgToolDb& target,
                       const std::string& targetTable, const CfgCopySpec& spec, CfgCopyOutcome& out,
                       std::string& error) {
    // Copies the rows of one VERSION (and optionally one DEV1 and DEV2) from a source table to a
    // target table, rewriting VERSION and, when asked, DEV1 and DEV2. Only columns both tables
    // share by name are written. A row whose key the target already has is kept rather than
    // inserted. All inserts go into one transaction after one backup of the target.
    out = {};
    std::vector<std::string> srcCols, dstCols;
    if (!source.columns(sourceTable, srcCols, error) ||
        !target.columns(targetTable, dstCols, error))
        return false;
    // columns() gives an empty list without an error for a missing table.
    if (srcCols.empty() || dstCols.empty()) {
        error = "No such table: " + (srcCols.empty() ? sourceTable : targetTable);
        return false;
    }
    const int srcVer = IndexOf(srcCols, "VERSION");
    const int srcDev1 = IndexOf(srcCols, "DEV1");
    const int srcDev2 = IndexOf(srcCols, "DEV2");
    // VERSION is always needed; DEV1 or DEV2 is needed only when the spec filters by it or
    // rewrites it.
    if (srcVer < 0 || ((spec.fromDev1 || spec.toDev1) && srcDev1 < 0) ||
        ((spec.fromDev2 || spec.toDev2) && srcDev2 < 0)) {
        error = "The table " + sourceTable + " has no VERSION, DEV1 or DEV2 column to copy by.";
        return false;
    }

    // The source rows, read whole before the target is touched (it may be the same table).
    std::string select = "SELECT * FROM " + QuoteIdent(sourceTable) + " WHERE VERSION = ?1";
    // Parameter numbers are fixed (?2 for DEV1, ?3 for DEV2), so they match the binds below
    // whether or not the other condition is present.
    if (spec.fromDev1) select += " AND DEV1 = ?2";
    if (spec.fromDev2) select += " AND DEV2 = ?3";
    select += " ORDER BY rowid";
    out.log.push_back(select);
    using Value = std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)>;
    // sqlite3_value_dup keeps each value with its own type (integer, real, text, blob or NULL)
    // after the statement is gone, so the insert binds it unchanged; sqlite3_value_free releases
    // it with the row. Each row is indexed by source column position.
    std::vector<std::vector<Value>> rows;
    {
        Stmt s(source.handle(), select.c_str());
        if (!Prepare(source.handle(), s, select, error) || !s.bind(1, spec.fromVersion) ||
            (spec.fromDev1 && !s.bind(2, *spec.fromDev1)) ||
            (spec.fromDev2 && !s.bind(3, *spec.fromDev2))) {
            // A failed bind leaves error empty, so the connection's message is used; a failed
            // prepare has already set it.
            if (error.empty()) error = ErrOf(source.handle());
            return false;
        }
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            std::vector<Value> row;
            row.reserve(srcCols.size());
            for (int i = 0; i < static_cast<int>(srcCols.size()); ++i)
                row.emplace_back(sqlite3_value_dup(sqlite3_column_value(s.get(), i)),
                                 sqlite3_value_free);
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            error = ErrOf(source.handle());
            return false;
        }
    }
    out.found = static_cast<int>(rows.size());
    out.log.push_back("Total Records=" + std::to_string(out.found));

    // The target's columns that the source also has, by name.
    std::vector<std::pair<int, std::string>> shared;  // source index, target name
    // Target column order decides the insert order. Example: target (VERSION, A, X) and source (a,
    // VERSION) give names "VERSION", "A" and params "?1, ?2". X takes its default, and source
    // columns the target lacks are dropped.
    for (const std::string& c : dstCols)
        if (const int i = IndexOf(srcCols, c); i >= 0) shared.emplace_back(i, c);
    std::string names, params;
    for (size_t k = 0; k < shared.size(); ++k) {
        names += (k ? ", " : "") + QuoteIdent(shared[k].second);
        params += (k ? ", ?" : "?") + std::to_string(k + 1);
    }
    const std::string insert =
        "INSERT INTO " + QuoteIdent(targetTable) + " (" + names + ") VALUES (" + params + ")";
    // A parameter the target already has is kept: the source row is refused.
    const bool keyed = IndexOf(dstCols, "DEV1") >= 0 && IndexOf(dstCols, "VERSION") >= 0 &&
                       IndexOf(dstCols, "PARA_GP") >= 0 && IndexOf(dstCols, "PARA_NO") >= 0 &&
                       IndexOf(srcCols, "DEV1") >= 0 && IndexOf(srcCols, "PARA_GP") >= 0 &&
                       IndexOf(srcCols, "PARA_NO") >= 0;
    const std::string exists = "SELECT 1 FROM " + QuoteIdent(targetTable) +
                               " WHERE DEV1 = ?1 AND VERSION = ?2 AND PARA_GP = ?3 AND "
                               "PARA_NO = ?4 LIMIT 1";

    sqlite3* db = target.handle();
    std::string made;
    // The backup is skipped when there is nothing to insert. It is made before the transaction, so
    // it holds the target as it was.
    if (!rows.empty() && !target.backup(made, error)) return false;
    Transaction tx(db);
    if (!tx.begun()) {
        error = ErrOf(db);
        return false;
    }
    Stmt ins(db, insert.c_str());
    if (!Prepare(db, ins, insert, error)) return false;
    std::unique_ptr<Stmt> probe;
    if (keyed) {
        probe = std::make_unique<Stmt>(db, exists.c_str());
        if (!Prepare(db, *probe, exists, error)) return false;
    }
    // Read only when keyed holds, which guarantees both columns are found.
    const int srcGp = IndexOf(srcCols, "PARA_GP");
    const int srcNo = IndexOf(srcCols, "PARA_NO");
    for (const auto& row : rows) {
        // The value the target gets for source column i.
        auto newValue = [&](int i) -> std::optional<int64_t> {
            if (i == srcVer) return spec.toVersion;
            if (i == srcDev1 && spec.toDev1) return *spec.toDev1;
            if (i == srcDev2 && spec.toDev2) return *spec.toDev2;
            return std::nullopt;
        };
        // Values that are not rewritten are read with sqlite3_value_int64, which turns digit text
        // into the number and NULL into 0.
        auto asInt = [&](int i) {
            const auto v = newValue(i);
            return v ? *v : sqlite3_value_int64(row[static_cast<size_t>(i)].get());
        };
        // Label for the log: PARA_GP 2 and PARA_NO 15 give "P2-15".
        const std::string param =
            keyed ? "P" + std::to_string(asInt(srcGp)) + "-" + std::to_string(asInt(srcNo)) : "";
        if (probe) {
            probe->reset();
            // The probe asks for the key the row will have once written, that is, with the new
            // VERSION and DEV1.
            if (!probe->bind(1, asInt(srcDev1)) || !probe->bind(2, spec.toVersion) ||
                !probe->bind(3, asInt(srcGp)) || !probe->bind(4, asInt(srcNo))) {
                error = ErrOf(db);
                return false;
            }
            const int rc = probe->step();
            // An existing row is neither overwritten nor duplicated; it only counts as kept.
            if (rc == SQLITE_ROW) {
                ++out.kept;
                out.log.push_back(param + " is already there: kept");
                continue;
            }
            if (rc != SQLITE_DONE) {
                error = ErrOf(db);
                return false;
            }
        }
        // reset() readies the statement for new values; every parameter is bound again below, so
        // nothing carries over from the previous row.
        ins.reset();
        for (size_t k = 0; k < shared.size(); ++k) {
            const int i = shared[k].first;
            const int pos = static_cast<int>(k + 1);
            const auto v = newValue(i);
            const int rc =
                v ? sqlite3_bind_int64(ins.get(), pos, *v)
                  : sqlite3_bind_value(ins.get(), pos, row[static_cast<size_t>(i)].get());
            if (rc != SQLITE_OK) {
                error = ErrOf(db);
                return false;
            }
        }
        // A failing insert, such as a constraint violation, returns here, and the transaction
        // takes back every insert of this call while the backup remains.
        if (ins.step() != SQLITE_DONE) {
            error = ErrOf(db) + "\nSQL=" + insert;
            return false;
        }
        ++out.inserted;
        if (keyed) out.log.push_back(param + " inserted");
    }
    if (!tx.commit()) {
        error = ErrOf(db);
        return false;
    }
    // For example "12 inserted, 3 kept"; when keyed is false, kept stays 0.
    out.log.push_back(std::to_string(out.inserted) + " inserted, " + std::to_string(out.kept) +
                      " kept");
    return true;
}

// Sets the kAttrWriteAllExcluded bits in ATTR_708 for Para_Cfg rows of the given DEV1 and DEV2
// with PARA_GP 5 or 6, after one backup and inside one transaction. All row ids are read first and
// updated afterwards, so no UPDATE runs while the SELECT is still stepping over the same table.
// changed counts rows written, including those whose bits were already set.
bool ExcludeHiddenFromWriteAll(CfgToolDb& db, int32_t dev1, int32_t dev2, int& changed,
                               std::string& error) {
    changed = 0;
    sqlite3* h = db.handle();
    std::string made;
    if (!db.backup(made, error)) return false;
    Transaction tx(h);
    if (!tx.begun()) {
        error = ErrOf(h);
        return false;
    }
    const std::string select =
        "SELECT rowid, ATTR_708 FROM Para_Cfg WHERE DEV1 = ?1 AND DEV2 = ?2 AND PARA_GP >= 5 "
        "AND PARA_GP <= 6";
    const std::string update = "UPDATE Para_Cfg SET ATTR_708 = ?1 WHERE rowid = ?2";
    Stmt s(h, select.c_str());
    Stmt u(h, update.c_str());
    if (!Prepare(h, s, select, error) || !Prepare(h, u, update, error) || !s.bind(1, dev1) ||
        !s.bind(2, dev2))
        return false;
    std::vector<std::pair<int64_t, int64_t>> rows;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) rows.emplace_back(s.col(0), s.col(1));
    if (rc != SQLITE_DONE) {
        error = ErrOf(h);
        return false;
    }
    for (const auto& [rowid, attr] : rows) {
        // Stored as the signed 16-bit word, as the configuration store writes it.
        const auto word = static_cast<uint16_t>((attr & 0xFFFF) | kAttrWriteAllExcluded);
        u.reset();
        if (!u.bind(1, static_cast<int16_t>(word)) || !u.bind(2, rowid) ||
            u.step() != SQLITE_DONE) {
            error = ErrOf(h);
            return false;
        }
        ++changed;
    }
    if (!tx.commit()) {
        error = ErrOf(h);
        return false;
    }
    return true;
}

// --- Attribute words ---

const std::array<AttrItem, kAttrItemCount>& AttrItems() {
    // The 27 entries each hold a label, a column and its bits. A mask of several bits, such as
    // 0x0F00 for the decimal position, names a field, and FindByAttribute treats an entry as set
    // when any of its bits is. The array is built once, on the first call.
    static const std::array<AttrItem, kAttrItemCount> items = {
        {
         {"P708 bit0=Byte/Word (0:Byte, 1:word)", "ATTR_708", 0x0001},
         {"P708 bit1=sign bit(0:unsigned, 1:signed)", "ATTR_708", 0x0002},
         {"P708 bit2=RAM changeable (0:Not, 1:Yes)", "ATTR_708", 0x0004},
         {"P708 bit3=EEP changeable(0:Not, 1:Yes)", "ATTR_708", 0x0008},
         {"P708 bit4=PAR. changeable(0:Not, 1:Yes)", "ATTR_708", 0x0010},
         {"P708 bit5=read only", "ATTR_708", 0x0020},
         {"P708 bit6=resetable", "ATTR_708", 0x0040},
         {"P708 bit7=sign mode of dsiplay", "ATTR_708", 0x0080},
         {"P708 bit8~11=decimal position", "ATTR_708", 0x0F00},
         {"P708 bit12=is used", "ATTR_708", 0x1000},
         {"P708 bit13=write all enabled", "ATTR_708", 0x2000},
         {"P708 bit14=Mapping", "ATTR_708", 0x4000},
         {"P708 bit15=", "ATTR_708", 0x8000},
         {"P709 bit0=command", "ATTR_709", 0x0001},
         {"P709 bit1", "ATTR_709", 0x0002},
         {"P709 bit2", "ATTR_709", 0x0004},
         {"P709 bit3", "ATTR_709", 0x0008},
         {"P709 bit4", "ATTR_709", 0x0010},
         {"P709 bit5", "ATTR_709", 0x0020},
         {"P709 bit6", "ATTR_709", 0x0040},
         {"P709 bit7", "ATTR_709", 0x0080},
         {"P709 bit8~10=Data length", "ATTR_709", 0x0700},
         {"P709 bit11=issue command", "ATTR_709", 0x0800},
         {"P709 bit12=issue attached data", "ATTR_709", 0x1000},
         {"P709 bit13=Hex. operation", "ATTR_709", 0x2000},
         {"P709 bit14=Additional data would be handled", "ATTR_709", 0x4000},
         {"P709 bit15=Need to be initialized at power on", "ATTR_709", 0x8000},
         }
    };
    return items;
}

// Reads every row of the version and keeps those where the item's bits are set, or clear when
// inverse is true. Only the low 16 bits count, so a stored -1 has every bit set, while NULL or
// non-integer text counts as 0. Example: mask 0x0F00 with value 0x0200 (512) matches. total is the
// number of rows of the version.
bool FindByAttribute(CfgToolDb& db, const std::string& table, int32_t version, const AttrItem& item,
                     bool inverse, SqlResult& hits, int& total, std::string& error) {
    hits = {};
    total = 0;
    const std::string sql =
        "SELECT * FROM " + QuoteIdent(table) + " WHERE VERSION = ?1 ORDER BY rowid";
    Stmt s(db.handle(), sql.c_str());
    SqlResult all;
    if (!Prepare(db.handle(), s, sql, error) || !s.bind(1, version) ||
        !Collect(db.handle(), s, all, error))
        return false;
    const int col = IndexOf(all.columns, item.column);
    if (col < 0) {
        error = "The table " + table + " has no column " + item.column + ".";
        return false;
    }
    total = static_cast<int>(all.rows.size());
    hits.columns = all.columns;
    for (auto& row : all.rows) {
        const int64_t v = AsInteger(row[static_cast<size_t>(col)]).value_or(0);
        const bool set = (v & 0xFFFF & item.mask) != 0;
        // Rows are moved out of all, which is not read afterwards.
        if (set != inverse) hits.rows.push_back(std::move(row));
    }
    return true;
}

// Builds one entry per VERSION holding, for PARA_GP 0 to 8, the number of distinct PARA_NO. Rows
// arrive sorted by VERSION, so a new entry starts whenever the version changes. Example: rows
// (3,0,10), (3,5,4), (4,1,7) give version 3 with counts[0] 10 and counts[5] 4, then version 4 with
// counts[1] 7. A PARA_GP outside 0 to 8 is left out.
bool GroupStatistics(CfgToolDb& db, const std::string& table, std::vector<VersionGroupCounts>& out,
                     std::string& error) {
    out.clear();
    const std::string sql = "SELECT VERSION, PARA_GP, COUNT(DISTINCT PARA_NO) FROM " +
                            QuoteIdent(table) + " GROUP BY VERSION, PARA_GP ORDER BY VERSION";
    Stmt s(db.handle(), sql.c_str());
    if (!Prepare(db.handle(), s, sql, error)) return false;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        const auto version = static_cast<int32_t>(s.col(0));
        if (out.empty() || out.back().version != version) out.push_back({version, {}});
        const int64_t gp = s.col(1);
        if (gp >= 0 && gp < 9)
            out.back().counts[static_cast<size_t>(gp)] = static_cast<int>(s.col(2));
    }
    if (rc != SQLITE_DONE) {
        error = ErrOf(db.handle());
        return false;
    }
    return true;
}

// Reads the rows of the version from both tables in rowid order and compares them by position: row
// i of A against row i of B, on the field's text. Rows past the shorter list are not compared;
// countA and countB show the difference. Text is compared exactly, so "1" and "1.0" differ.
// differing holds A's rows with A's columns.
bool CompareTables(CfgToolDb& a, const std::string& tableA, CfgToolDb& b, const std::string& tableB,
                   int32_t version, const std::string& field, CfgCompareOutcome& out,
                   std::string& error) {
    out = {};
    SqlResult ra, rb;
    // The same query runs on both connections, writing into ra and rb through the pointers.
    for (auto [db, table, r] : {
             std::tuple{&a, &tableA, &ra},
             std::tuple{&b, &tableB, &rb}
    }) {
        const std::string sql =
            "SELECT * FROM " + QuoteIdent(*table) + " WHERE VERSION = ?1 ORDER BY rowid";
        Stmt s(db->handle(), sql.c_str());
        if (!Prepare(db->handle(), s, sql, error) || !s.bind(1, version) ||
            !Collect(db->handle(), s, *r, error))
            return false;
    }
    out.countA = static_cast<int>(ra.rows.size());
    out.countB = static_cast<int>(rb.rows.size());
    const int ca = IndexOf(ra.columns, field);
    const int cb = IndexOf(rb.columns, field);
    if (ca < 0 || cb < 0) {
        error = "No field " + field + " in both tables.";
        return false;
    }
    out.differing.columns = ra.columns;
    const size_t n = std::min(ra.rows.size(), rb.rows.size());
    for (size_t i = 0; i < n; ++i)
        if (ra.rows[i][static_cast<size_t>(ca)] != rb.rows[i][static_cast<size_t>(cb)])
            out.differing.rows.push_back(ra.rows[i]);
    return true;
}

std::string ComparisonBlocker(bool secondViewOpen, std::string_view tableA,
                              std::string_view tableB) {
    // An empty text means the comparison may go on. Table names must match exactly, case included.
    if (!secondViewOpen) return "Please open part II ";
    if (tableA != tableB) return "The two compared tabled are not the same! ";
    return {};
}

// --- Spreadsheet export ---

std::string HexWithSigned(int64_t stored) {
    // Shows the low 16 bits as four hex digits and as a signed value: 65535 gives "0xFFFF(-1)",
    // 100 gives "0x0064(100)", and 65536 gives "0x0000(0)".
    const auto word = static_cast<uint16_t>(stored & 0xFFFF);
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%04X(%d)", word, static_cast<int16_t>(word));
    return buf;
}

bool ExportVersionsToXlsx(CfgToolDb& db, std::optional<int32_t> dev1,
                          const std::filesystem::path& file, std::vector<std::string>& log,
                          std::string& error) {
    // Builds one sheet per distinct VERSION (limited to one DEV1 when given), named "Ver" plus the
    // number, with the bold filled heads in row 1 and one parameter per row from row 2. The
    // workbook is handed to WriteXlsx only after every version has been read, so a failed query
    // writes nothing.
    sqlite3* h = db.handle();
    std::vector<int32_t> versions;
    {
        const std::string sql = std::string("SELECT DISTINCT VERSION FROM ") + kParaTable +
                                (dev1 ? " WHERE DEV1 = ?1" : "") + " ORDER BY VERSION";
        Stmt s(h, sql.c_str());
        if (!Prepare(h, s, sql, error) || (dev1 && !s.bind(1, *dev1))) return false;
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) versions.push_back(static_cast<int32_t>(s.col(0)));
        if (rc != SQLITE_DONE) {
            error = ErrOf(h);
            return false;
        }
    }
    if (versions.empty()) {
        error = "There is no configuration to export.";
        return false;
    }
    static const char* const kHeads[] = {"Paramter", "Max", "Min",  "Default", "Attr708",
                                         "Attr709",  "Val", "abbr", "unit"};
    constexpr int32_t kHeadFill = 0xFFFF99;  // the spreadsheet's palette colour 36
    const std::string sql =
        std::string(
            "SELECT PARA_GP, PARA_NO, MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, VAL, PADS, "
            "PAUN FROM ") +
        kParaTable + " WHERE VERSION = ?1" + (dev1 ? " AND DEV1 = ?2" : "") +
        " ORDER BY DEV1, PARA_GP, PARA_NO";
    office::XlsxBook book;
    for (size_t i = 0; i < versions.size(); ++i) {
        log.push_back("pVer[" + std::to_string(i) + "]=" + std::to_string(versions[i]));
        office::XlsxSheet sheet;
        sheet.name = "Ver" + std::to_string(versions[i]);
        sheet.columnWidths = {10, 15, 15, 15, 15, 15, 15, 20, 15};
        for (int c = 0; c < 9; ++c) {
            office::XlsxCell& cell = sheet.set(1, c + 1, kHeads[c]);
            cell.bold = true;
            cell.fill = kHeadFill;
        }
        // Prepared again for each version and bound with it; dev1 goes to ?2 only when the WHERE
        // clause carries it.
        Stmt s(h, sql.c_str());
        if (!Prepare(h, s, sql, error) || !s.bind(1, versions[i]) || (dev1 && !s.bind(2, *dev1)))
            return false;
        int row = 2, rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            // Sheet column 1 joins query columns 0 and 1 ("P5-3"). Sheet columns 2 to 7 take query
            // columns 2 to 7 (MAX_V to VAL) as hex with sign, and columns 8 and 9 take the text of
            // PADS and PAUN.
            sheet.set(row, 1, "P" + std::to_string(s.col(0)) + "-" + std::to_string(s.col(1)));
            for (int c = 2; c <= 7; ++c) sheet.set(row, c, HexWithSigned(s.col(c)));
            sheet.set(row, 8, s.text(8));
            sheet.set(row, 9, s.text(9));
            ++row;
        }
        if (rc != SQLITE_DONE) {
            error = ErrOf(h);
            return false;
        }
        book.sheets.push_back(std::move(sheet));
    }
    if (!office::WriteXlsx(file, book, error)) return false;
    return true;
}

bool ConfigListing(CfgToolDb& db, std::optional<int32_t> version, std::vector<std::string>& lines,
                   std::string& error) {
    lines.clear();
    // Produces one line per row in rowid order. VERSION 3, PARA_GP 5, PARA_NO 7 and MIN_V -10 give
    // "3  P5- 7[         -10]:". PARA_NO is padded on the left to 2 characters and MIN_V to 12,
    // and longer text is not cut.
    const std::string sql = std::string("SELECT VERSION, PARA_GP, PARA_NO, MIN_V FROM ") +
                            kParaTable + (version ? " WHERE VERSION = ?1" : "") + " ORDER BY rowid";
    Stmt s(db.handle(), sql.c_str());
    if (!Prepare(db.handle(), s, sql, error) || (version && !s.bind(1, *version))) return false;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        auto right = [](const std::string& t, size_t w) {
            return std::string(w > t.size() ? w - t.size() : 0, ' ') + t;
        };
        lines.push_back(s.text(0) + "  P" + s.text(1) + "-" + right(s.text(2), 2) + "[" +
                        right(s.text(3), 12) + "]:");
    }
    if (rc != SQLITE_DONE) {
        error = ErrOf(db.handle());
        return false;
    }
    return true;
}

std::vector<std::string> NumberConversionLines(int64_t value) {
    // Reads the value four ways: the low 16 bits signed and unsigned, and the low 32 bits signed
    // and unsigned. Example: -1 gives sV=-1, usV=65535, sI=-1, usI=4294967295, while 65535 gives
    // sV=-1, usV=65535, sI=65535, usI=65535.
    return {"------------------------------",
            "sV=" + std::to_string(static_cast<int16_t>(value & 0xFFFF)),
            "usV=" + std::to_string(static_cast<uint16_t>(value & 0xFFFF)),
            "sI=" + std::to_string(static_cast<int32_t>(value & 0xFFFFFFFF)),
            "usI=" + std::to_string(static_cast<uint32_t>(value & 0xFFFFFFFF))};
}

}  // namespace orva
