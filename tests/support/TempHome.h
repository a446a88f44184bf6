#pragma once
// A fresh portable home folder for one test: the program-wide state is reset, Paths() point
// into a temporary folder, and the five settings files are opened from it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/Paths.h"
#include "base/State.h"
#include "base/Texts.h"

namespace orva::test {

class TempHome {
  public:
    TempHome() {
        char tmpl[] = "/tmp/orva-test-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        ResetProgramState();
        SetPaths(AppPaths{dir_, dir_, dir_});
        ReleaseSettingsFiles();
    }
    ~TempHome() {
        ReleaseSettingsFiles();
        ResetProgramState();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream f(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Opens the five files from this folder.
    bool open() const { return OpenSettingsFiles(); }

  private:
    std::filesystem::path dir_;
};

}  // namespace orva::test
