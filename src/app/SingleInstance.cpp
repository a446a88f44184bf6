// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Paths.h"

namespace orva {

namespace {
constexpr const char* kLockName = "ORVA_SOFT_V30214.lock";

// Returns an empty path when the variable is unset or set to an empty string, so callers can test
// with empty() and fall through to the next choice.
std::filesystem::path EnvDir(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}
}  // namespace

// The first non-empty source wins: a set ORVA_HOME is used even when XDG_RUNTIME_DIR is set too,
// and the config folder is used only when both are unset or empty.
std::filesystem::path InstanceLockPath() {
    if (auto home = EnvDir("ORVA_HOME"); !home.empty()) return home / kLockName;
    if (auto run = EnvDir("XDG_RUNTIME_DIR"); !run.empty()) return run / kLockName;
    return Paths().configDir / kLockName;
}

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

SingleInstanceLock::Result SingleInstanceLock::acquire(const std::filesystem::path& path) {
    // Dropping any lock held before means a second acquire never leaves the old descriptor open;
    // clearing error_ makes errorText describe only this attempt.
    release();
    error_.clear();
    std::error_code ec;
    // A failure to create the folder is ignored here; the open below then fails and reports the
    // reason.
    std::filesystem::create_directories(path.parent_path(), ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = path.string() + ": " + std::strerror(errno);
        return Result::Error;
    }
    // flock locks belong to the open file description, so a second open in this very process
    // is refused just as another process is.
    int rc;
    // Retries only when a signal interrupts the call; LOCK_NB makes a held lock fail at once with
    // EWOULDBLOCK instead of waiting.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::AlreadyRunning;
        error_ = path.string() + ": " + std::strerror(err);
        return Result::Error;
    }
    // The descriptor stays open for as long as the lock is held; closing it would drop the lock.
    fd_ = fd;
    return Result::Acquired;
}

void SingleInstanceLock::release() {
    // Does nothing when no lock is held, so the destructor after an explicit release, or after a
    // failed acquire, has no effect.
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace orva
