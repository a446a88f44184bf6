#pragma once
// A parameter set with every kind of value a list must carry (hexadecimal, decimals, signed),
// and a way to run a small script of a test's independent checks.
#include <cstdio>
#include <string>
#include <vector>

#include "params/ParaFixtures.h"
#include "params/ParaModel.h"

namespace orva::test {

inline uint16_t Decimals(int d) {
    return static_cast<uint16_t>(0x18 | (d << 8));
}

// `groups` groups (the last one hidden) of `perGroup` records; group 0 holds P0-00 = the
// version, a hexadecimal 0x1A2B, 1.5 with one decimal, -5 signed, -12.34 signed with two
// decimals and 0.0 with one decimal.
inline PARA_CLASS RichSet(int groups, int perGroup = 3, int32_t version = 1023) {
    std::vector<int> counts(static_cast<size_t>(groups), perGroup);
    counts[0] = 6;
    PARA_CLASS s = MakeSet(counts, groups > 1 ? groups - 1 : 1, version);
    auto put = [&](int no, PARA_CONF c, uint16_t raw) {
        PARA_ITEM it = PARA_ITEM::FromConf(c, 0, no);
        it.setRaw(raw);
        s.StoreRecord(0, no, it);
    };
    put(0, Conf(65535, 0, 0, 0x38, 0, "Ver", ""), static_cast<uint16_t>(version));
    put(1, Conf(0xFFFF, 0, 0x0010, 0x18, kAttrHex, "Hx", ""), 0x1A2B);
    put(2, Conf(3000, 0, 10, Decimals(1), 0, "Dec", "ms"), 15);
    put(3, Conf(100, static_cast<uint16_t>(-100), 0, 0x18 | kAttrSigned, 0, "Sgn", "r"),
        static_cast<uint16_t>(-5));
    put(4, Conf(10000, static_cast<uint16_t>(-10000), 0, Decimals(2) | kAttrSigned, 0, "D2", "V"),
        static_cast<uint16_t>(-1234));
    put(5, Conf(100, 0, 0, Decimals(1), 0, "Z", ""), 0);
    s.nParaVer = version;
    return s;
}

// Runs a shell command; its standard output, and the exit status in `status`.
inline std::string RunCapture(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = ::pclose(p);
    return out;
}

}  // namespace orva::test
