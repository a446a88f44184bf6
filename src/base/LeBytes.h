// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Little-endian reading and writing of the program's file formats (.par, .scp, and the
// spreadsheet and document readers to come). One error style: a read that does not fit in
// what is left returns false and moves nothing, and the caller names what was being read.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace orva {

class LeReader {
  public:
    explicit LeReader(std::string_view bytes, int64_t pos = 0) : b_(bytes), pos_(pos) {}

    int64_t pos() const { return pos_; }
    int64_t size() const { return static_cast<int64_t>(b_.size()); }
    int64_t left() const { return std::max<int64_t>(size() - pos_, 0); }
    // `n` more bytes are there (a negative n never fits).
    bool fits(int64_t n) const {
        return n >= 0 && pos_ >= 0 && pos_ <= size() && n <= size() - pos_;
    }

    bool u8(uint8_t& v) { return get(v); }
    bool u16(uint16_t& v) { return get(v); }
    bool u32(uint32_t& v) { return get(v); }
    bool u64(uint64_t& v) { return get(v); }
    bool i16(int16_t& v) { return as<uint16_t>(v); }
    bool i32(int32_t& v) { return as<uint32_t>(v); }
    bool f32(float& v) { return as<uint32_t>(v); }
    bool f64(double& v) { return as<uint64_t>(v); }
    bool bytes(void* dst, int64_t n) {
        if (!fits(n)) return false;
        std::copy_n(b_.data() + pos_, n, static_cast<char*>(dst));
        pos_ += n;
        return true;
    }
    bool text(int64_t n, std::string& s) {
        if (!fits(n)) return false;
        s.assign(b_.substr(static_cast<size_t>(pos_), static_cast<size_t>(n)));
        pos_ += n;
        return true;
    }
    // Moves forward; past the end fails.
    bool skip(int64_t n) {
        if (!fits(n)) return false;
        pos_ += n;
        return true;
    }
    // Moves to an absolute position within the bytes (the end included).
    bool seek(int64_t at) {
        if (at < 0 || at > size()) return false;
        pos_ = at;
        return true;
    }

  private:
    template <typename U>
    bool get(U& v) {
        if (!fits(sizeof(U))) return false;
        U r = 0;
        for (size_t i = 0; i < sizeof(U); ++i)
            r |= static_cast<U>(static_cast<U>(static_cast<uint8_t>(b_[size_t(pos_) + i]))
                                << (8 * i));
        pos_ += sizeof(U);
        v = r;
        return true;
    }
    template <typename U, typename T>
    bool as(T& v) {
        U u = 0;
        if (!get(u)) return false;
        v = std::bit_cast<T>(u);
        return true;
    }

    std::string_view b_;
    int64_t pos_;
};

// Appends little-endian values to a string.
class LeWriter {
  public:
    explicit LeWriter(std::string& out) : s_(out) {}

    void u8(uint8_t v) { s_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { put(v); }
    void u32(uint32_t v) { put(v); }
    void u64(uint64_t v) { put(v); }
    void i16(int16_t v) { put(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v)); }
    void f32(float v) { put(std::bit_cast<uint32_t>(v)); }
    void f64(double v) { put(std::bit_cast<uint64_t>(v)); }
    void bytes(const void* p, size_t n) { s_.append(static_cast<const char*>(p), n); }
    void bytes(std::string_view b) { s_.append(b); }
    void fill(size_t n, char c) { s_.append(n, c); }
    // n zero bytes (none for n <= 0).
    void zeros(int64_t n) { s_.append(static_cast<size_t>(std::max<int64_t>(n, 0)), '\0'); }
    size_t size() const { return s_.size(); }

  private:
    template <typename U>
    void put(U v) {
        for (size_t i = 0; i < sizeof(U); ++i)
            s_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    std::string& s_;
};

}  // namespace orva
