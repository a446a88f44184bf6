// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A prepared SQLite statement that finalizes itself (the configuration database's code).
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace orva {

// A prepared statement that finalizes itself.
class Stmt {
  public:
    // A failed prepare leaves s_ null so that ok() reports it; the length -1 makes SQLite read the
    // SQL text up to its terminating zero.
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
    }
    // sqlite3_finalize accepts a null handle, so a statement that never prepared is destroyed
    // without effect.
    ~Stmt() { sqlite3_finalize(s_); }
    // Copies are refused because two copies would finalize the same handle twice.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return s_ != nullptr; }
    sqlite3_stmt* get() const { return s_; }
    bool bind(int i, int64_t v) { return sqlite3_bind_int64(s_, i, v) == SQLITE_OK; }
    bool bind(int i, const std::string& t) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so `t` may go away once bind returns;
        // the explicit size keeps any embedded zero bytes.
        return sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    int step() { return sqlite3_step(s_); }
    // Clearing the bindings as well as resetting means the next run starts with every parameter
    // NULL again.
    void reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    int64_t col(int i) const { return sqlite3_column_int64(s_, i); }
    // A NULL column gives an empty string; the byte count is taken after the text so that it
    // matches the text's form.
    std::string text(int i) const {
        const auto* p = sqlite3_column_text(s_, i);
        const int n = sqlite3_column_bytes(s_, i);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
                 : std::string();
    }

  private:
    sqlite3_stmt* s_ = nullptr;
};

}  // namespace orva
