// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The maintenance work on configuration databases behind the configuration database tool and
// `orva-cli db sql` / `db export-xlsx`: free statements, table browsing and cell edits, copies
// of a configuration under a new version or identity, the write-all exclusion of hidden
// parameters, attribute searches and statistics, the side-by-side comparison and the export of
// every version to a spreadsheet.
//
// Free statements are what the user types and are run as typed; everything else binds its
// values and quotes the table and column names it is given.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orva {

// Where a database named by alias lies: "ORVA_ALL" is the program's own database, any other
// alias X is Data/X.sqlite beside it, and a text holding a '/' is a file path as it stands.
std::filesystem::path CfgAliasPath(std::string_view alias);

// A result as text: column names and rows (NULL reads as an empty text).
struct SqlResult {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    int64_t changes = 0;     // rows changed by the statements
    bool truncated = false;  // more rows than the limit; the rest was not kept
};

class CfgToolDb {
  public:
    CfgToolDb() = default;
    ~CfgToolDb();
    CfgToolDb(const CfgToolDb&) = delete;
    CfgToolDb& operator=(const CfgToolDb&) = delete;

    // Opens an existing database file (the program's own one is created with its table when
    // missing). False with `error` set.
    bool open(const std::filesystem::path& file, std::string& error);
    bool openAlias(std::string_view alias, std::string& error);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& alias() const { return alias_; }
    const std::filesystem::path& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // The tables and views, by name.
    bool tables(std::vector<std::string>& out, std::string& error);
    // The column names of a table in table order (empty when there is no such table).
    bool columns(const std::string& table, std::vector<std::string>& out, std::string& error);

    // Runs `sql` (one statement or several separated by ';') in a transaction of its own: all
    // of it takes effect or, on the first failure, none of it, and `error` holds the engine's
    // text. Statements that begin or end transactions themselves are refused. The rows of the
    // last statement that returns rows are kept, at most `maxRows` of them.
    bool execute(std::string_view sql, SqlResult& out, std::string& error, size_t maxRows = 200000);

    // Every row of a table with its rowid first (column "rowid"), in table order.
    bool readTable(const std::string& table, SqlResult& out, std::string& error);
    // Sets one cell of the row `rowid`, after a backup. The text must suit the column's
    // declared type: a whole number for an INTEGER column, a number for a REAL or NUMERIC
    // one (an empty text stores NULL); a refusal says why and stores nothing.
    bool updateCell(const std::string& table, int64_t rowid, const std::string& column,
                    const std::string& value, std::string& error);

    // --- Backups: dated copies in the folder "backups" beside the database file ---
    // Every change made through this class (execute, updateCell, the copies, the write-all
    // exclusion) first copies the database there; the newest kBackupsKept are kept.
    // `made` = the new copy's file name. Without a copy nothing is changed.
    bool backup(std::string& made, std::string& error);
    // Puts the copy `name` (a file name from backups()) back, after a backup of the present
    // state (`made`; on a refusal before that it is left as it was).
    bool restore(const std::string& name, std::string& made, std::string& error);
    // The backups of this database, oldest first.
    std::vector<std::string> backups() const;
    std::filesystem::path backupDir() const { return path_.parent_path() / "backups"; }
    // The last backup made by this object ("" when none).
    const std::string& lastBackup() const { return lastBackup_; }

  private:
    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    std::string alias_;
    std::string lastBackup_;
};

inline constexpr size_t kBackupsKept = 10;

// "name" quoted as an SQL identifier.
std::string QuoteIdent(std::string_view name);

// --- Copies of a configuration ---

// The rows of version `fromVersion` (and, when given, of fromDev1/fromDev2) are offered to the
// target table as new rows with the new version (and the new DEV1/DEV2). Nothing is deleted
// first: a row whose parameter (DEV1, VERSION, PARA_GP, PARA_NO) the target already holds is
// kept as it is and the source row is refused. All inserts of one copy take effect together.
struct CfgCopySpec {
    int32_t fromVersion = 1009;
    int32_t toVersion = 1022;
    std::optional<int32_t> fromDev1, fromDev2, toDev1, toDev2;
};
struct CfgCopyOutcome {
    int found = 0;     // source rows
    int inserted = 0;  // new rows in the target
    int kept = 0;      // source rows refused because the target has that parameter
    std::vector<std::string> log;
};
bool CopyConfiguration(CfgToolDb& source, const std::string& sourceTable, CfgToolDb& target,
                       const std::string& targetTable, const CfgCopySpec& spec, CfgCopyOutcome& out,
                       std::string& error);

// "start": sets bit 13 (write-all excluded) of ATTR_708 in groups 5 and 6 of every version of
// the series (DEV1, DEV2) of Para_Cfg, in one transaction. `changed` = rows updated.
inline constexpr uint16_t kAttrWriteAllExcluded = 0x2000;
bool ExcludeHiddenFromWriteAll(CfgToolDb& db, int32_t dev1, int32_t dev2, int& changed,
                               std::string& error);

// --- Attribute words ---

struct AttrItem {
    const char* text;
    const char* column;  // "ATTR_708" or "ATTR_709"
    uint16_t mask;
};
inline constexpr int kAttrItemCount = 27;
const std::array<AttrItem, kAttrItemCount>& AttrItems();

// The rows of `version` whose column AND mask is non-zero (zero with `inverse`). `total` =
// rows of the version.
bool FindByAttribute(CfgToolDb& db, const std::string& table, int32_t version, const AttrItem& item,
                     bool inverse, SqlResult& hits, int& total, std::string& error);

// Per stored version, the number of distinct parameters in each group 0..8.
struct VersionGroupCounts {
    int32_t version = 0;
    std::array<int, 9> counts{};
};
bool GroupStatistics(CfgToolDb& db, const std::string& table, std::vector<VersionGroupCounts>& out,
                     std::string& error);

// Walks the rows of `version` of both tables in step (table order) until the shorter ends and
// keeps the first table's rows whose field `field` differs from the second's.
struct CfgCompareOutcome {
    int countA = 0, countB = 0;
    SqlResult differing;
};
bool CompareTables(CfgToolDb& a, const std::string& tableA, CfgToolDb& b, const std::string& tableB,
                   int32_t version, const std::string& field, CfgCompareOutcome& out,
                   std::string& error);
// Why a comparison of the two table views cannot start: the second view is not open, or the
// views hold tables of different names. Empty when it can start.
std::string ComparisonBlocker(bool secondViewOpen, std::string_view tableA,
                              std::string_view tableB);

// --- Spreadsheet export ---

// "0x03E8(1000)", "0xFFFF(-1)": the 16-bit pattern and the signed value.
std::string HexWithSigned(int64_t stored);
// One sheet "Ver<version>" per stored version of Para_Cfg (of series `dev1` only, when given),
// each parameter a row: "P<gp>-<no>", MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, VAL, PADS,
// PAUN. `log` gets one line per version.
bool ExportVersionsToXlsx(CfgToolDb& db, std::optional<int32_t> dev1,
                          const std::filesystem::path& file, std::vector<std::string>& log,
                          std::string& error);

// A text listing of Para_Cfg (of one version, when given): per row VERSION, "  P", PARA_GP,
// "-", PARA_NO right-aligned in 2, "[", MIN_V right-aligned in 12, "]:".
bool ConfigListing(CfgToolDb& db, std::optional<int32_t> version, std::vector<std::string>& lines,
                   std::string& error);

// The "convert number" lines: the integer as signed and unsigned 16 and 32 bits.
std::vector<std::string> NumberConversionLines(int64_t value);

}  // namespace orva
