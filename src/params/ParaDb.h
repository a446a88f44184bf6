// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration database: one row per parameter per configuration in table Para_Cfg,
// a configuration being identified by (VERSION, DEV1).
//
// Every statement binds its values; no text from a drive or a file is ever pasted into SQL.
// One connection per object; a thread that loads while a window stores opens its own (WAL and
// a busy timeout let them share the file).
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
    // empty. False with ErrMsg set on failure.
    bool open(const std::filesystem::path& path = {});
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }

    // exists = the configuration (dev.nVer, dev.nDev1) has rows.
    bool Chk_Version_Exist(bool& exists, const DEV_INF& dev);
    // set.nLatestVer = the highest stored version of the set's series not above set.DevInf.nVer.
    // False when the series has no such version (or on a database error, with ErrMsg set).
    bool Find_Latest_Ver(PARA_CLASS& set);
    // The stored versions of a series, ascending.
    bool Versions(int32_t dev1, std::vector<int32_t>& out);

    // Replaces the configuration (nVer, nDev1) of `set` by its records, in one transaction.
    bool StoreConfiguration(const PARA_CLASS& set);
    bool DeleteConfiguration(int32_t version, int32_t dev1);

    // Reads the rows of a configuration in group and number order.
    bool ReadRows(int32_t version, int32_t dev1, std::vector<ParaCfgRow>& rows);

    // Loads the configuration of set.DevInf (nVer, nDev1) into `set` (thread command 4):
    // counts groups, applies the show-hidden switch and nGpLimit, sizes and fills the groups,
    // skipping absent parameters. The set's identity is kept; its layout is replaced.
    LoadResult LoadConfiguration(PARA_CLASS& set, bool showHidden, ConfigLoadListener& events);

    // The decision of where a drive's configuration comes from, asking this database.
    ConfigChoice ChooseFor(const DEV_INF& dev, ConfigOrigin origin);

  private:
    bool LatestNotAbove(int32_t dev1, int32_t version, std::optional<int32_t>& found);
    bool fail(const std::string& prefix, const std::string& sql);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
};

}  // namespace orva
