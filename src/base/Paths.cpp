// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace orva {

namespace {

// An unset variable and one set to the empty string both give an empty path, so callers handle
// both with one empty() test.
std::filesystem::path EnvPath(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}

// Falls back to the system temporary folder when HOME is unset or empty, so the config and data
// folders never turn into paths relative to the working folder.
std::filesystem::path HomeDir() {
    std::filesystem::path h = EnvPath("HOME");
    return h.empty() ? std::filesystem::temp_directory_path() : h;
}

// The shipped files: $ORVA_SHARE_DIR, the share folder beside the installed program, the
// configured install folder, and last the build tree's share folder (running from a build).
std::filesystem::path FindShareDir() {
    std::error_code ec;
    if (auto p = EnvPath("ORVA_SHARE_DIR"); !p.empty()) return p;
    // The running program's own path; two parent_path() steps go from /usr/bin/orva-soft to /usr,
    // so the candidate is /usr/share/orva-soft.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = exe.parent_path().parent_path() / "share" / "orva-soft";
        if (std::filesystem::is_directory(beside, ec)) return beside;
    }
#ifdef ORVA_SHARE_DIR
    if (std::filesystem::is_directory(ORVA_SHARE_DIR, ec)) return ORVA_SHARE_DIR;
#endif
#ifdef ORVA_BUILD_SHARE_DIR
    // The build-tree folder is returned without checking that it exists; with neither macro
    // defined the result is empty, which resource() reads as having no share folder.
    return ORVA_BUILD_SHARE_DIR;
#else
    return {};
#endif
}

// gPaths is filled on the first Paths() call; the mutex covers that fill and SetPaths, so two
// threads cannot both run fromEnvironment() into it.
std::mutex gPathsMutex;
std::optional<AppPaths> gPaths;

}  // namespace

AppPaths AppPaths::fromEnvironment() {
    AppPaths p;
    // Portable mode: all three folders are the same one, and the XDG variables and HOME are not
    // read.
    if (auto home = EnvPath("ORVA_HOME"); !home.empty()) {
        p.configDir = p.dataDir = p.shareDir = home;
        return p;
    }
    auto config = EnvPath("XDG_CONFIG_HOME");
    if (config.empty()) config = HomeDir() / ".config";
    auto data = EnvPath("XDG_DATA_HOME");
    if (data.empty()) data = HomeDir() / ".local" / "share";
    p.configDir = config / "orva-soft";
    p.dataDir = data / "orva-soft";
    p.shareDir = FindShareDir();
    return p;
}

std::filesystem::path AppPaths::resource(std::string_view name) const {
    std::error_code ec;
    auto user = configDir / name;
    // The user copy wins when present; with no share folder the config path is returned even if
    // nothing is there, so the caller sees a missing file rather than an empty path.
    if (std::filesystem::exists(user, ec) || shareDir.empty()) return user;
    return shareDir / name;
}

AppPaths Paths() {
    std::lock_guard lock(gPathsMutex);
    if (!gPaths) gPaths = AppPaths::fromEnvironment();
    // A copy is returned, so a caller holding it is not changed by a later SetPaths.
    return *gPaths;
}

void SetPaths(const AppPaths& paths) {
    std::lock_guard lock(gPathsMutex);
    gPaths = paths;
}

}  // namespace orva
