// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy of the program per user: a lock file held (flock) for the program's life.
#include <filesystem>
#include <string>

namespace orva {

// The lock file: ORVA_HOME when set (each portable folder runs its own copy), else
// $XDG_RUNTIME_DIR, else the config folder.
std::filesystem::path InstanceLockPath();

class SingleInstanceLock {
  public:
    enum class Result { Acquired, AlreadyRunning, Error };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock without waiting. Error: the file cannot be created (errorText says why).
    Result acquire(const std::filesystem::path& path);
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& errorText() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace orva
