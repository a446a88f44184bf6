// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program's files live.
//
// With ORVA_HOME set every file is below that folder (portable mode). Otherwise shipped,
// read-only files come from the share folder unless the user has a copy of the same name in
// the config folder; writable files live in $XDG_CONFIG_HOME/orva-soft and the database in
// $XDG_DATA_HOME/orva-soft/Data.
#include <filesystem>
#include <string_view>

namespace orva {

struct AppPaths {
    std::filesystem::path configDir;  // ORVA_SOFT.ini, LOG.ini, user copies of shipped files
    std::filesystem::path dataDir;    // Data/ (database)
    std::filesystem::path shareDir;   // shipped texts, icons, help

    // The location from the environment (ORVA_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, HOME).
    static AppPaths fromEnvironment();

    // A shipped file: the user copy in configDir when present, else the one in shareDir.
    std::filesystem::path resource(std::string_view name) const;
    // A file the program writes.
    std::filesystem::path writable(std::string_view name) const { return configDir / name; }
    std::filesystem::path database() const { return dataDir / "Data" / "ORVA_ALL.sqlite"; }
    // The configurations shipped with the program (read-only, built at build time).
    std::filesystem::path shippedDatabase() const {
        return shareDir / "Data" / "Shipped_Cfg.sqlite";
    }
};

// The paths in force; fromEnvironment() until set otherwise.
AppPaths Paths();
void SetPaths(const AppPaths& paths);

}  // namespace orva
