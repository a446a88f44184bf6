// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/Zip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "base/IniFile.h"

namespace orva::office {

// An archive in memory, seen by minizip through its I/O callbacks.
struct ZipReader::Mem {
    // The whole archive, copied in; minizip reads it from here each time a part is read.
    std::string data;
    // The current offset for every callback. It can lie past the end of data after a seek.
    size_t pos = 0;
};

namespace {

using Mem = ZipReader::Mem;

// Returns the Mem given as opaque as the stream, so every other callback receives it. The file
// name is ignored.
voidpf MemOpen(voidpf opaque, const void*, int) {
    return opaque;
}
uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* m = static_cast<Mem*>(stream);
    // Copies at most what is left after pos; at or past the end it reads 0 bytes.
    const size_t n = m->pos >= m->data.size() ? 0 : std::min<size_t>(size, m->data.size() - m->pos);
    if (n) std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<uLong>(n);
}
uLong MemWrite(voidpf, voidpf stream, const void* buf, uLong size) {
    auto* m = static_cast<Mem*>(stream);
    // A write after a seek past the end first fills the gap with zero bytes, then grows data to
    // fit.
    if (m->pos > m->data.size()) m->data.resize(m->pos);
    const size_t end = m->pos + size;
    if (end > m->data.size()) m->data.resize(end);
    std::memcpy(m->data.data() + m->pos, buf, size);
    m->pos = end;
    return size;
}
ZPOS64_T MemTell(voidpf, voidpf stream) {
    return static_cast<Mem*>(stream)->pos;
}
// The new position is base plus offset for the three origins; an unknown origin fails.
long MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* m = static_cast<Mem*>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = m->pos;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = m->data.size();
            break;
        default:
            return -1;
    }
    // The addition is checked, so a huge offset cannot wrap around.
    if (offset > UINT64_MAX - base) return -1;
    const uint64_t to = base + offset;
    // Reading never goes past the end; writing may extend.
    if (to > m->data.size() + (1u << 30)) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}
// Memory needs no closing, and no stream error is ever reported.
int MemClose(voidpf, voidpf) {
    return 0;
}
int MemError(voidpf, voidpf) {
    return 0;
}

// The opaque pointer is what MemOpen hands back as the stream, so m must live as long as the
// archive is open.
zlib_filefunc64_def MemFuncs(Mem* m) {
    zlib_filefunc64_def f{};
    f.zopen64_file = MemOpen;
    f.zread_file = MemRead;
    f.zwrite_file = MemWrite;
    f.ztell64_file = MemTell;
    f.zseek64_file = MemSeek;
    f.zclose_file = MemClose;
    f.zerror_file = MemError;
    f.opaque = m;
    return f;
}

}  // namespace

ZipReader::ZipReader() = default;

// Releases the minizip handle through close.
ZipReader::~ZipReader() {
    close();
}

// Frees the minizip handle and the name list; mem_ and the last error stay until the next open.
void ZipReader::close() {
    if (uf_) unzClose(static_cast<unzFile>(uf_));
    uf_ = nullptr;
    names_.clear();
}

bool ZipReader::fail(std::string text) {
    error_ = std::move(text);
    return false;
}

// The size limit applies while the file is read, and a read failure leaves its message in error_.
bool ZipReader::openFile(const std::filesystem::path& file, const ZipLimits& limits) {
    std::string bytes;
    if (!ReadWholeFile(file, limits.maxFileBytes, bytes, error_)) return false;
    return openBytes(bytes, limits);
}

bool ZipReader::openBytes(std::string_view bytes, const ZipLimits& limits) {
    // Closing first lets one reader be opened again. limits_ keeps maxEntryBytes for later read
    // calls.
    close();
    limits_ = limits;
    error_.clear();
    if (bytes.size() > limits.maxFileBytes) return fail("The file is too large.");
    // The bytes are copied into mem_ because minizip reads the archive again on every later read
    // call, after the caller's bytes may be gone.
    mem_ = std::make_unique<Mem>();
    mem_->data.assign(bytes);
    zlib_filefunc64_def f = MemFuncs(mem_.get());
    // The name is passed to MemOpen, which ignores it.
    uf_ = unzOpen2_64("memory", &f);
    if (!uf_) return fail("Not a zip archive (or a damaged one).");
    unzFile uf = static_cast<unzFile>(uf_);
    unz_global_info64 gi{};
    if (unzGetGlobalInfo64(uf, &gi) != UNZ_OK) return fail("Damaged zip directory.");
    // The directory's own entry count is checked first, and the walk below checks again as it
    // lists names.
    if (gi.number_entry > limits.maxEntries)
        return fail("The zip archive holds too many entries (" + std::to_string(gi.number_entry) +
                    ").");
    // Lists each entry's name, so has() answers without touching the archive.
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
        char name[512];
        unz_file_info64 fi{};
        if (unzGetCurrentFileInfo64(uf, &fi, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail("Damaged zip directory.");
        if (names_.size() >= limits.maxEntries)
            return fail("The zip archive holds too many entries.");
        names_.emplace_back(name);
    }
    return true;
}

bool ZipReader::has(std::string_view name) const {
    // An exact, case-sensitive match over the listed names.
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool ZipReader::read(std::string_view name, std::string& out) {
    out.clear();
    if (!uf_) return fail("No zip archive open.");
    unzFile uf = static_cast<unzFile>(uf_);
    const std::string n(name);
    // A case-sensitive lookup (flag 1), in line with has.
    if (unzLocateFile(uf, n.c_str(), 1) != UNZ_OK) return fail("Missing part \"" + n + "\".");
    if (unzOpenCurrentFile(uf) != UNZ_OK) return fail("Cannot open part \"" + n + "\".");
    char buf[16384];
    bool ok = true;
    for (;;) {
        const int got = unzReadCurrentFile(uf, buf, sizeof buf);
        if (got < 0) {
            ok = fail("Damaged part \"" + n + "\".");
            break;
        }
        if (got == 0) break;
        // The limit is checked against the bytes actually inflated, chunk by chunk, so a part can
        // never grow past maxEntryBytes, whatever size its header states.
        if (out.size() + static_cast<size_t>(got) > limits_.maxEntryBytes) {
            ok = fail("Part \"" + n + "\" is too large.");
            break;
        }
        out.append(buf, static_cast<size_t>(got));
    }
    // A damaged checksum shows here.
    if (unzCloseCurrentFile(uf) != UNZ_OK && ok) ok = fail("Damaged part \"" + n + "\".");
    // A failing read leaves out empty.
    if (!ok) out.clear();
    return ok;
}

bool BuildZip(const std::vector<ZipEntry>& entries, std::string& out, std::string& error) {
    // The archive is built into m, which must outlive zf until zipClose.
    Mem m;
    zlib_filefunc64_def f = MemFuncs(&m);
    zipFile zf = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &f);
    if (!zf) {
        error = "Cannot create the zip archive.";
        return false;
    }
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo zi{};
        // Entries are deflated at the default level, one at a time and in the given order, each
        // with zeroed file info.
        ok = zipOpenNewFileInZip64(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) ==
                 ZIP_OK &&
             zipCloseFileInZip(zf) == ZIP_OK;
        if (!ok) {
            error = "Cannot write \"" + e.name + "\" into the zip archive.";
            break;
        }
    }
    // zipClose runs after a failure too, so the handle is freed. Its own error counts only when
    // every entry was written.
    if (zipClose(zf, nullptr) != ZIP_OK && ok) {
        error = "Cannot finish the zip archive.";
        ok = false;
    }
    // out is set only on success.
    if (ok) out = std::move(m.data);
    return ok;
}

bool WriteZipFile(const std::filesystem::path& file, const std::vector<ZipEntry>& entries,
                  std::string& error) {
    std::string bytes;
    // The bytes are built in memory first, so nothing is written when building fails.
    return BuildZip(entries, bytes, error) && WriteFileAtomically(file, bytes, &error);
}

bool ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, std::string& out,
                   std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "Cannot open " + file.string() + ".";
        return false;
    }
    out.clear();
    char buf[65536];
    // Reads 64 KiB at a time; the last short read sets eof and ends the loop.
    while (in) {
        in.read(buf, sizeof buf);
        const auto got = static_cast<size_t>(in.gcount());
        // The cap is checked before appending, so out never exceeds maxBytes: with maxBytes 100, a
        // 150-byte file fails on its first chunk.
        if (out.size() + got > maxBytes) {
            error = "The file " + file.string() + " is too large.";
            out.clear();
            return false;
        }
        out.append(buf, got);
    }
    // bad() tells a read error apart from the normal end of the file.
    if (in.bad()) {
        error = "Cannot read " + file.string() + ".";
        return false;
    }
    return true;
}

}  // namespace orva::office
