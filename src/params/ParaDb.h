// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration database: one row per parameter per configuration in table Para_Cfg,
// a configuration being identified by (VERSION, DEV1).
//
// Every statement binds its values; no text from a drive or a file is ever pasted into SQL.
// One connection per object; a thread that loads while a window stores opens its own (WAL and
// a busy timeout let them share the file).
//
// Beside the user's database the program ships the configurations it knows, built from the
// text in resources/configurations/ into a read-only database (Paths().shippedDatabase()).
// A configuration is looked up in the user's rows first and only then in the shipped ones;
// the shipped database is never written, and nothing from it is copied into the user's.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "params/ParaModel.h"

struct sqlite3;

namespace orva {

// One row of Para_Cfg as the loaders read it.
struct ParaCfgRow {
    int32_t dev0 = 0, dev1 = 0, dev2 = 0, version = 0;
    int32_t gp = 0, no = 0, vh = 0;
    PARA_CONF conf;  // VAL is the stored VAL column
};

class ConfigDatabase {
  public:
    ConfigDatabase() = default;
    ~ConfigDatabase();
    ConfigDatabase(const ConfigDatabase&) = delete;
    ConfigDatabase& operator=(const ConfigDatabase&) = delete;

    // Opens (creating when missing) the database file: `path`, or Paths().database() when
    // empty; the program's own database (empty `path`) also gets the shipped configurations
    // of Paths().shippedDatabase() when that file exists. False with ErrMsg set on failure.
    bool open(const std::filesystem::path& path = {});
    // Consults the shipped configurations of `file` (read-only) from now on; false with
    // ErrMsg set when it cannot be opened.
    bool useShipped(const std::filesystem::path& file);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    bool hasShipped() const { return shipped_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }

    // exists = the configuration (dev.nVer, dev.nDev1) has rows (the user's or shipped ones).
    bool Chk_Version_Exist(bool& exists, const DEV_INF& dev);
    // set.nLatestVer = the highest stored version of the set's series not above set.DevInf.nVer.
    // False when the series has no such version (or on a database error, with ErrMsg set).
    bool Find_Latest_Ver(PARA_CLASS& set);
    // The stored versions of a series (the user's and the shipped ones), ascending.
    bool Versions(int32_t dev1, std::vector<int32_t>& out);
    // The user's own versions of a series only, ascending.
    bool OwnVersions(int32_t dev1, std::vector<int32_t>& out);

    // Replaces the configuration (nVer, nDev1) of `set` by its records, in one transaction.
    bool StoreConfiguration(const PARA_CLASS& set);
    bool DeleteConfiguration(int32_t version, int32_t dev1);

    // Reads the rows of a configuration in group and number order: the user's when there
    // are any, else the shipped ones.
    bool ReadRows(int32_t version, int32_t dev1, std::vector<ParaCfgRow>& rows);

    // The user's configurations of a series (one version, or all of them when `version` is
    // empty) as the text the shipped configurations are kept in: one INSERT statement per
    // row, in version, group and number order.
    bool DumpConfigurations(int32_t dev1, std::optional<int32_t> version, std::string& text);

    // Loads the configuration of set.DevInf (nVer, nDev1) into `set` (thread command 4):
    // counts groups, applies the show-hidden switch and nGpLimit, sizes and fills the groups,
    // skipping absent parameters. The set's identity is kept; its layout is replaced.
    LoadResult LoadConfiguration(PARA_CLASS& set, bool showHidden, ConfigLoadListener& events);

    // The decision of where a drive's configuration comes from, asking this database.
    ConfigChoice ChooseFor(const DEV_INF& dev, ConfigOrigin origin);

  private:
    bool LatestNotAbove(int32_t dev1, int32_t version, std::optional<int32_t>& found);
    bool fail(const std::string& prefix, const std::string& sql);
    bool failOn(sqlite3* h, const std::string& prefix, const std::string& sql);
    bool HasRows(sqlite3* h, const DEV_INF& dev, bool& exists);
    bool VersionsOf(sqlite3* h, int32_t dev1, std::vector<int32_t>& out);
    bool ReadRowsFrom(sqlite3* h, int32_t version, int32_t dev1, std::vector<ParaCfgRow>& rows);

    sqlite3* db_ = nullptr;
    sqlite3* shipped_ = nullptr;
    std::filesystem::path path_;
};

// Builds the shipped configuration database `out` from the text files `texts` (each line a
// comment "-- ...", blank, or one "INSERT INTO Para_Cfg VALUES(...);" statement as
// DumpConfigurations writes them). Any other statement is refused. The file is written beside
// `out` and renamed, in rollback-journal mode so that it can be read from a read-only folder.
bool BuildShippedDatabase(const std::vector<std::filesystem::path>& texts,
                          const std::filesystem::path& out, std::string& error);

}  // namespace orva
