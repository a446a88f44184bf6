/*
 * Builds test inputs for the parameter tests. Conf fills a configuration block. MakeSet fills a
 * parameter set group by group, calling AllocateCaps once, then AllocateGroup, StoreRecord and
 * FinishGroup for each group, in that order. Bytes assembles little-endian file contents by hand,
 * and U16At and U32At read such values back from a byte string.
 */
#pragma once
// Small builders for parameter sets and raw file bytes used by the parameter tests.
#include <cstdint>
#include <string>
#include <vector>

#include "params/ParaModel.h"

namespace orva::test {

// A configuration block with readable defaults.
inline PARA_CONF Conf(uint16_t max, uint16_t min, uint16_t def, uint16_t attr708 = 0,
                      uint16_t attr709 = 0, const char* pads = "Code", const char* paun = "rpm",
                      uint16_t val = 0) {
    // Each argument is copied into its field, and pads and paun are set through their setters.
    PARA_CONF c;
    c.MAX_V = max;
    c.MIN_V = min;
    c.DEF_V = def;
    c.ATTR_708 = attr708;
    c.ATTR_709 = attr709;
    c.setPads(pads);
    c.setPaun(paun);
    c.VAL = val;
    return c;
}

// A set of `counts.size()` groups (the first `visible` visible), group g holding counts[g]
// records numbered 0.. with value g*100 + number and default = number.
inline PARA_CLASS MakeSet(const std::vector<int>& counts, int visible, int32_t version = 1023,
                          int16_t dev1 = 2) {
    // Hidden groups are the total minus `visible`. Record n of group g gets the value g * 100 + n,
    // so group 2, record 5 holds 205, and its default is n.
    PARA_CLASS s;
    s.DevInf = DEV_INF{3, dev1, 0, version};
    s.nParaVer = version;
    s.nVisibleNo = visible;
    s.nHiddenNo = static_cast<int>(counts.size()) - visible;
    s.nTotGpNo = static_cast<int>(counts.size());
    s.AllocateCaps();
    // Caps are allocated before any group, and each group is allocated, filled and finished before
    // the next one starts.
    for (int g = 0; g < s.nTotGpNo; ++g) {
        s.AllocateGroup(g, counts[static_cast<size_t>(g)]);
        for (int n = 0; n < counts[static_cast<size_t>(g)]; ++n) {
            PARA_CONF c = Conf(30000, 0, static_cast<uint16_t>(n), 0x18, 0, "Pc", "ms",
                               static_cast<uint16_t>(g * 100 + n));
            s.StoreRecord(g, n, PARA_ITEM::FromConf(c, g, n));
        }
        s.FinishGroup(g, counts[static_cast<size_t>(g)]);
    }
    return s;
}

// Little-endian byte builder for hand-made files.
class Bytes {
  public:
    // All values are appended low byte first, so u16(0x1234) appends 0x34 and then 0x12, and u32
    // writes its low half before its high half.
    Bytes& u8(uint8_t v) {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Bytes& u32(uint32_t v) {
        return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16));
    }
    Bytes& zeros(size_t n) {
        s_.append(n, '\0');
        return *this;
    }
    Bytes& conf(const PARA_CONF& c, int32_t gp, int32_t no) {
        // Writes the kWords 16-bit words of the block, then the group and the number as 32-bit
        // values.
        for (int w = 0; w < PARA_CONF::kWords; ++w) u16(c.word(w));
        return u32(static_cast<uint32_t>(gp)).u32(static_cast<uint32_t>(no));
    }
    size_t size() const { return s_.size(); }
    const std::string& str() const { return s_; }

  private:
    std::string s_;
};

inline uint16_t U16At(const std::string& b, size_t at) {
    // Reads the two bytes at `at`, low byte first. The caller must make sure that at + 1 is inside
    // the string, because operator[] does no bounds check.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                                 (static_cast<uint8_t>(b[at + 1]) << 8));
}
inline uint32_t U32At(const std::string& b, size_t at) {
    // Joins two 16-bit halves, the one at `at` being the low half.
    return U16At(b, at) | (static_cast<uint32_t>(U16At(b, at + 2)) << 16);
}

}  // namespace orva::test
