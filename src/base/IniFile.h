// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An INI file held in memory: the whole file is read once, lookups read memory, and the file
// is rewritten only by save(), which writes a temporary file beside it and renames it over
// the old one. Values are trimmed; a value in double quotes keeps its blanks (IniQuoteValue).
// Section and key names compare without regard to ASCII case; the order of sections and keys is
// kept. Values are UTF-8; a file that is not valid UTF-8 is decoded line by line from the legacy
// code page of its key's language (".1" Big5, ".2" GBK, others Windows-1252). Safe to use from
// several threads.
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

class IniFile {
  public:
    IniFile() = default;
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads the file at path(). A missing file gives an empty object and true; false (with
    // *error set) only when the file exists and cannot be read.
    bool load(std::string* error = nullptr);
    // Replaces the contents with the parsed text (raw bytes, decoded as load() does).
    void parse(std::string_view bytes);

    const std::filesystem::path& path() const { return path_; }
    void setPath(std::filesystem::path p) { path_ = std::move(p); }

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // The value as a decimal (or 0x-hex) integer; `def` when absent or not a number.
    int readInteger(std::string_view section, std::string_view key, int def) const;
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);
    void clear();

    // The file's text as save() writes it (UTF-8, "\r\n" line ends, a blank line between
    // sections).
    std::string text() const;
    // Writes text() to path() atomically; false with *error set on failure.
    bool save(std::string* error = nullptr) const;

  private:
    struct Entry {
        std::string key;  // the whole line for a comment or a line without "="
        std::string value;
        bool rawLine = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* findSection(std::string_view name) const;
    Section& sectionFor(std::string_view name);
    void parseLocked(std::string_view bytes);

    std::filesystem::path path_;
    mutable std::shared_mutex m_;
    std::vector<Section> sections_;
};

// A value as the file holds it: the reader trims blanks around a value and takes one pair of
// double quotes off a value that begins and ends with one, so a value with a blank at either
// end, or that is itself quoted, is written inside double quotes. Everything else as it is.
std::string IniQuoteValue(std::string_view value);
// A value as the reader gives it back: blanks at the ends trimmed, then one pair of enclosing
// double quotes taken off.
std::string_view IniUnquoteValue(std::string_view stored);

// Section and key names compare so: equal without regard to ASCII case.
bool EqualNoCaseAscii(std::string_view a, std::string_view b);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
// Decodes bytes of the named code page ("BIG5", "GBK", "WINDOWS-1252") to UTF-8 with iconv;
// undecodable bytes become U+FFFD.
std::string DecodeLegacy(std::string_view bytes, const char* codePage);
// The text of an INI file's bytes in UTF-8, as load() reads it: a leading byte-order mark
// dropped, and a file that is not valid UTF-8 decoded line by line from its legacy code page.
std::string IniBytesToUtf8(std::string_view bytes);
// Writes `data` to `path` through a temporary file in the same folder ("<name>.tmp.<pid>.<n>")
// and a rename: a killed or failed save leaves the old file as it was. A failure (a full disk)
// removes the temporary file and says why in `error`.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::string* error = nullptr);
// Removes the temporary files of `path` left by saves that were killed (their process is
// gone). Done by each save, IniFile::load and CFileObj's open, so the next start (or the
// next open of that file) cleans up after a kill.
void RemoveStaleTempFiles(const std::filesystem::path& path);

}  // namespace orva
