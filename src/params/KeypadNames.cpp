// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/KeypadNames.h"

#include <cctype>

#include "base/Texts.h"

namespace orva {

// Codes 0 to 3 have names; any other code gives the placeholder.
std::string KpdDriveTypeName(int type) {
    switch (type) {
        case 0:
            return "ORVA-A";
        case 1:
            return "ORVA-B";
        case 2:
            return "ORVA-C";
        case 3:
            return "KeyPad";
        default:
            return "XXXXX";
    }
}

std::string KpdJTypeName(int j) {
    switch (j) {
        case 0:
            return "#X";
        case 1:
            return "#L";
        case 2:
            return "#M";
        default:
            return "X";
    }
}

// Linear search on the pair, because one watt code names different powers per `j`. For example,
// code 3 is "400W" for j 1, "500W" for j 2 and "300W" for j 3. An unmatched (1, 12) gives "--",
// and an unmatched (2, 103) gives "XXXX".
std::string KpdPowerName(int j, int watt) {
    struct Entry {
        int j, watt;
        const char* name;
    };
    static constexpr Entry kTable[] = {
        {1, 0,   "50W"  },
        {1, 1,   "100W" },
        {1, 2,   "200W" },
        {1, 3,   "400W" },
        {1, 103, "400W" },
        {1, 4,   "750W" },
        {1, 5,   "1KW"  },
        {1, 6,   "1.5KW"},
        {1, 7,   "2KW"  },
        {1, 8,   "3KW"  },
        {1, 9,   "4KW"  },
        {1, 10,  "5KW"  },
        {1, 110, "5KW"  },
        {1, 11,  "7.5KW"},
        {2, 2,   "200W" },
        {2, 3,   "500W" },
        {2, 4,   "750W" },
        {2, 104, "750W" },
        {2, 5,   "1KW"  },
        {2, 6,   "1.5KW"},
        {2, 106, "1.5KW"},
        {2, 7,   "2KW"  },
        {2, 107, "2KW"  },
        {2, 8,   "3KW"  },
        {2, 108, "3KW"  },
        {2, 9,   "4KW"  },
        {2, 109, "4KW"  },
        {2, 10,  "5KW"  },
        {2, 110, "5KW"  },
        {3, 3,   "300W" },
        {3, 4,   "600W" },
        {3, 5,   "900W" },
        {3, 6,   "1.2KW"},
        {3, 7,   "2KW"  },
        {3, 8,   "3KW"  },
        {3, 9,   "4.5KW"},
        {4, 11,  "7KW"  },
        {4, 12,  "11KW" },
        {4, 13,  "15KW" },
    };
    for (const Entry& e : kTable)
        if (e.j == j && e.watt == watt) return e.name;
    // The table's own codes above 12 (103, 110, ...) come first; any other is unknown.
    return watt >= 13 ? "XXXX" : "--";
}

// Type 1, j 1, watt 4, name "01" give "B#L750W - 01". Here type 3 is "KeyPad", not a drive name.
// An unknown power's "XXXX" is shortened to "XXX", while "--" is kept.
std::string KpdFileText(int type, int j, int watt, std::string_view name) {
    static constexpr const char* kCodes[] = {"A", "B", "C", "KeyPad"};
    std::string s = type >= 0 && type <= 3 ? kCodes[type] : "X";
    s += j >= 0 && j <= 2 ? KpdJTypeName(j) : "X";
    const std::string power = KpdPowerName(j, watt);
    s += power == "XXXX" ? "XXX" : power;
    return s + " - " + std::string(name);
}

// Surrounding whitespace is dropped first, so " 7B " passes as "7B". The rest must be exactly two
// characters, each a digit or an uppercase letter. An empty result means the name is accepted.
std::string CheckKpdName(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.size() != 2)
        return MsgText("ParaKpdInputFileName_F", 1, "File Name Must be two digits!");
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'Z'))
            return MsgText("ParaKpdInputFileName_F", 2, "File Name must be numbers!");
    return {};
}

}  // namespace orva
