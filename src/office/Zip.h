// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Zip containers of the office files (.docx, .xlsx), built and read in memory.
//
// A reader never trusts the sizes a zip claims: an entry is inflated at most up to
// ZipLimits::maxEntryBytes and the archive may hold at most maxEntries entries, so a
// malformed or hostile file fails with a message in bounded memory.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orva::office {

struct ZipLimits {
    size_t maxFileBytes = 64u << 20;   // the whole archive
    size_t maxEntries = 4096;          // entries in the central directory
    size_t maxEntryBytes = 32u << 20;  // one inflated entry
};

class ZipReader {
  public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens an archive held in `bytes` (copied). False with error() set.
    bool openBytes(std::string_view bytes, const ZipLimits& limits = {});
    // Reads the file (at most limits.maxFileBytes) and opens it.
    bool openFile(const std::filesystem::path& file, const ZipLimits& limits = {});
    // The entry names, in archive order.
    const std::vector<std::string>& names() const { return names_; }
    bool has(std::string_view name) const;
    // Inflates one entry. False with error() set when missing, damaged or too large.
    bool read(std::string_view name, std::string& out);
    const std::string& error() const { return error_; }

    struct Mem;  // the archive's bytes and read position

  private:
    bool fail(std::string text);
    void close();

    std::unique_ptr<Mem> mem_;
    ZipLimits limits_;
    void* uf_ = nullptr;
    std::vector<std::string> names_;
    std::string error_;
};

struct ZipEntry {
    std::string name;
    std::string data;
};
// Builds an archive of deflated entries in memory. False with `error` set.
bool BuildZip(const std::vector<ZipEntry>& entries, std::string& out, std::string& error);
// Builds the archive and writes it to `file` through a temporary file beside it.
bool WriteZipFile(const std::filesystem::path& file, const std::vector<ZipEntry>& entries,
                  std::string& error);

// Reads a whole file of at most `maxBytes`. False with `error` set.
bool ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, std::string& out,
                   std::string& error);

}  // namespace orva::office
