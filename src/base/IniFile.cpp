// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/IniFile.h"

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace orva {

// Compares byte by byte after folding only A–Z to lower case. Bytes above 0x7F must match exactly,
// so UTF-8 or code-page letters such as 'É' and 'é' differ.
bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

namespace {

// Strips space, tab, CR, LF, form feed and vertical tab from both ends. An empty or all-blank
// input gives an empty view.
std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The code page of a line in a legacy file: by the language suffix of its key.
const char* LegacyCodePageOf(std::string_view line) {
    // A key ending in ".1" is read as Big5 and one ending in ".2" as GBK. Every other key, and any
    // line without '=' (section headers, comments), is read as Windows-1252. For example,
    // "Title.1=..." maps to BIG5.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "WINDOWS-1252";
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.size() >= 2 && key[key.size() - 2] == '.') {
        if (key.back() == '1') return "BIG5";
        if (key.back() == '2') return "GBK";
    }
    return "WINDOWS-1252";
}

// Takes an optional sign, then decimal, "0x"/"0X" hex or "$" hex. The whole trimmed text must be
// consumed, so "12abc" fails and leaves out unchanged.
bool ParseInt(std::string_view s, int& out) {
    s = Trim(s);
    if (s.empty()) return false;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // The size > 2 test needs a digit after "0x". A bare "0x" therefore stays decimal and fails at
    // the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    long long v = 0;
    // Parsed into long long so a value just outside int reaches the range test below rather than
    // failing inside from_chars.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    if (neg) v = -v;
    // Only unsigned hex up to 0xFFFFFFFF wraps to its 32-bit pattern. "-0x1" is simply -1 and in
    // range, while decimal "4294967295" and "-0x80000001" fail.
    if (v < INT32_MIN || v > INT32_MAX) {
        // Hexadecimal texts name bit patterns: 0xFFFFFFFF is -1.
        if (base == 16 && !neg && v <= 0xFFFFFFFFLL) {
            out = static_cast<int>(static_cast<uint32_t>(v));
            return true;
        }
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// A lead byte 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4. A stray continuation byte
// (10xxxxxx) or a lead byte 0xF8–0xFF fails at once.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, which catches a line ending in the
        // middle of a character.
        if (i + static_cast<size_t>(len) > n) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // Example: bytes C0 80 decode to cp 0 with len 2 and are rejected above as overlong.
        i += static_cast<size_t>(len);
    }
    return true;
}

// Converts with iconv into 1024-byte output chunks. The result is UTF-8 with U+FFFD (EF BF BD) for
// each byte that cannot be converted.
std::string DecodeLegacy(std::string_view bytes, const char* codePage) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: keep the ASCII part and mark the rest.
        for (char c : bytes)
            out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : "\xEF\xBF\xBD";
        return out;
    }
    // iconv advances a non-const input pointer, so the bytes are first copied into a modifiable
    // string.
    std::string in(bytes);
    char* inp = in.data();
    size_t inLeft = in.size();
    char buf[1024];
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Output written before iconv stopped is kept on every pass, including a pass that failed.
        out.append(buf, static_cast<size_t>(outp - buf));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means buf is full. Its contents were just appended, so the loop resumes
            // where iconv stopped.
            if (errno == E2BIG) continue;
            // Invalid or truncated sequence: replace one byte and go on.
            out += "\xEF\xBF\xBD";
            ++inp;
            --inLeft;
            // Resets the converter's shift state after skipping a byte, so a stateful encoding
            // carries nothing past the bad byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Strips a UTF-8 byte-order mark, and returns text that is valid UTF-8 as a whole unchanged.
// Otherwise each line is checked and decoded on its own, so UTF-8 lines and Big5, GBK or
// Windows-1252 lines can share one file.
std::string IniBytesToUtf8(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // A two-byte Big5 or GBK character becomes three UTF-8 bytes, hence 1.5× the input. This is
    // only a capacity hint.
    out.reserve(bytes.size() + bytes.size() / 2);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) end = bytes.size();
        const std::string_view raw = bytes.substr(pos, end - pos);
        // raw excludes the '\n' but keeps a trailing '\r', which is decoded together with the
        // line.
        if (IsValidUtf8(raw))
            out += raw;
        else
            out += DecodeLegacy(raw, LegacyCodePageOf(raw));
        if (!last) out += '\n';
        // Example: "a\nb" gives lines "a" and "b". "a\n" stops after the first line with pos = 2
        // and keeps the final newline without adding an empty line.
        pos = end + 1;
    }
    return out;
}

// Only names of the exact form prefix, pid, '.', digits are touched. Listing and removal errors
// are swallowed, so this never makes a load or save fail.
void RemoveStaleTempFiles(const std::filesystem::path& path) {
    // Our temporary files are "<name>.tmp.<pid>.<n>"; one whose writer no longer runs was left
    // by a killed save.
    const std::string prefix = path.filename().string() + ".tmp.";
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // increment(ec) instead of ++ so that a directory read error ends the loop rather than
    // throwing.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const size_t dot = rest.find('.');
        long pid = 0;
        const auto [p, perr] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        // Skips a non-numeric pid, digits that do not end at the dot, and a counter that is
        // missing, empty or not all digits. "a.ini.tmp.123.4" passes, while "a.ini.tmp.123." and
        // "a.ini.tmp.12x.4" do not.
        if (perr != std::errc{} || dot == std::string_view::npos || p != rest.data() + dot ||
            rest.find_first_not_of("0123456789", dot + 1) != std::string_view::npos ||
            dot + 1 == rest.size())
            continue;
        // Files of this process may belong to a save that is still running, so they stay.
        if (pid == ::getpid() || pid <= 0) continue;
        // Signal 0 only tests whether the process exists. Only ESRCH (no such process) removes the
        // file, so a live writer or one this process may not signal (EPERM) keeps it.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code rm;
        std::filesystem::remove(it->path(), rm);
    }
}

// Writes a temporary file beside the target, syncs it and renames it over path, so a reader sees
// either the old contents or all of the new. On failure the temporary file is unlinked and *error,
// if given, holds the step, the path and strerror.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::string* error) {
    // The counter makes names unique within the process, such as "x.ini.tmp.4242.0" then ".1", so
    // concurrent saves never share a temporary file.
    static std::atomic<unsigned> counter{0};
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + " " + path.string() + ": " + std::strerror(err);
        return false;
    };
    std::error_code ec;
    // A failure to create the directory is not checked here; it shows up when open fails below.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    RemoveStaleTempFiles(path);
    std::filesystem::path tmp = path;
    tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("Cannot create", errno);
    size_t done = 0;
    // write may accept fewer bytes than asked, so it repeats until every byte is written. EINTR is
    // retried.
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail("Cannot write", err);
        }
        done += static_cast<size_t>(w);
    }
    // fsync puts the data on disk before the name points to it.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail("Cannot write", err);
    }
    // The temporary file sits in the same directory as path, so rename replaces the target in one
    // step.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail("Cannot replace", err);
    }
    return true;
}

// A file that does not exist counts as an empty ini and as success. An existing file that cannot
// be opened or read fails with the message in *error and leaves the loaded sections as they were.
bool IniFile::load(std::string* error) {
    RemoveStaleTempFiles(path_);
    std::ifstream f(path_, std::ios::binary);
    if (!f) {
        std::error_code ec;
        if (!std::filesystem::exists(path_, ec)) {
            clear();
            return true;
        }
        if (error) *error = "Cannot read " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    // Binary mode passes code-page bytes and CRLF to parse unchanged; Trim later drops the '\r'.
    ss << f.rdbuf();
    if (f.bad()) {
        if (error) *error = "Cannot read " + path_.string();
        return false;
    }
    parse(ss.str());
    return true;
}

// Takes the write lock; parseLocked replaces every section.
void IniFile::parse(std::string_view bytes) {
    std::unique_lock lock(m_);
    parseLocked(bytes);
}

// The caller must hold m_. Lines before the first [section] are dropped. Lines starting with ';'
// or '#' and lines without '=' are kept as raw lines, so text() writes them back.
void IniFile::parseLocked(std::string_view bytes) {
    sections_.clear();
    const std::string text = IniBytesToUtf8(bytes);
    const std::string_view all = text;
    Section* cur = nullptr;
    size_t pos = 0;
    // The <= test lets a last line without a newline be read. The checks of end == size stop the
    // loop after it, even when that line is blank.
    while (pos <= all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = Trim(all.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) {
            if (end == all.size()) break;
            continue;
        }
        // Names match ignoring ASCII case, so a later "[Port]" adds entries to an earlier
        // "[PORT]".
        if (line.front() == '[' && line.back() == ']') {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            cur = &sectionFor(name);
        } else if (cur) {
            const size_t eq = line.find('=');
            if (line.front() == ';' || line.front() == '#' || eq == std::string_view::npos) {
                cur->entries.push_back({std::string(line), std::string(), true});
            } else {
                // A repeated key is stored twice. Reads return the first copy and writeString
                // updates the first copy.
                cur->entries.push_back({std::string(Trim(line.substr(0, eq))),
                                        std::string(IniUnquoteValue(line.substr(eq + 1))), false});
            }
        }
        if (end == all.size()) break;
    }
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    for (const Section& s : sections_)
        if (EqualNoCaseAscii(s.name, name)) return &s;
    return nullptr;
}

// Appends a new section at the end when none matches ignoring case, so text() writes sections in
// the order first seen.
IniFile::Section& IniFile::sectionFor(std::string_view name) {
    for (Section& s : sections_)
        if (EqualNoCaseAscii(s.name, name)) return s;
    sections_.push_back(Section{std::string(name), {}});
    return sections_.back();
}

// Raw lines never match, and def is returned when either the section or the key is missing.
std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    std::shared_lock lock(m_);
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.rawLine && EqualNoCaseAscii(e.key, key)) return e.value;
    return std::string(def);
}

// An absent key and an unparsable value both give def: "Baud=abc" gives def and "Mask=0xFFFFFFFF"
// gives -1.
int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    int v;
    return ParseInt(readString(section, key, {}), v) ? v : def;
}

// Any non-zero integer is true. Words such as "true" do not parse and give def.
bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

// Updates the first matching key in place, keeping its position and its stored spelling. Otherwise
// the key is appended, and the section is created if needed.
void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::unique_lock lock(m_);
    Section& s = sectionFor(section);
    for (Entry& e : s.entries)
        if (!e.rawLine && EqualNoCaseAscii(e.key, key)) {
            e.value.assign(value);
            return;
        }
    s.entries.push_back({std::string(key), std::string(value), false});
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(std::string_view section) const {
    std::shared_lock lock(m_);
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    std::shared_lock lock(m_);
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.rawLine && EqualNoCaseAscii(e.key, key)) return true;
    return false;
}

std::vector<std::string> IniFile::sections() const {
    std::shared_lock lock(m_);
    std::vector<std::string> out;
    for (const Section& s : sections_) out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::shared_lock lock(m_);
    std::vector<std::string> out;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.rawLine) out.push_back(e.key);
    return out;
}

void IniFile::eraseSection(std::string_view section) {
    std::unique_lock lock(m_);
    std::erase_if(sections_, [&](const Section& s) { return EqualNoCaseAscii(s.name, section); });
}

// Drops every entry of that key ignoring case, duplicates included; raw lines stay.
void IniFile::deleteKey(std::string_view section, std::string_view key) {
    std::unique_lock lock(m_);
    for (Section& s : sections_)
        if (EqualNoCaseAscii(s.name, section))
            std::erase_if(s.entries, [&](const Entry& e) {
                return !e.rawLine && EqualNoCaseAscii(e.key, key);
            });
}

void IniFile::clear() {
    std::unique_lock lock(m_);
    sections_.clear();
}

// Adds quotes only when IniUnquoteValue would otherwise change the value: leading or trailing
// blanks would be trimmed, and an outer quote pair would be stripped. For example, ' x' becomes '"
// x"' and '"a"' becomes '""a""'.
std::string IniQuoteValue(std::string_view value) {
    if (value.empty()) return std::string();
    const bool blankEnd = Trim(value).size() != value.size();
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (!blankEnd && !quoted) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

// Only one outer pair of quotes is removed, and the inside is not trimmed again, so quoted blanks
// survive.
std::string_view IniUnquoteValue(std::string_view stored) {
    std::string_view v = Trim(stored);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

// Every line ends in CRLF, a blank line separates sections, and raw lines are written back as they
// were stored after trimming.
std::string IniFile::text() const {
    std::shared_lock lock(m_);
    std::string out;
    bool first = true;
    for (const Section& s : sections_) {
        if (!first) out += "\r\n";
        first = false;
        out += "[" + s.name + "]\r\n";
        for (const Entry& e : s.entries) {
            if (e.rawLine)
                out += e.key;
            else
                out += e.key + "=" + IniQuoteValue(e.value);
            out += "\r\n";
        }
    }
    return out;
}

// Fails without a file name; otherwise the whole text() replaces the file through
// WriteFileAtomically.
bool IniFile::save(std::string* error) const {
    if (path_.empty()) {
        if (error) *error = "No file name";
        return false;
    }
    return WriteFileAtomically(path_, text(), error);
}

}  // namespace orva
