// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/DriveTables.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <stdexcept>

namespace orva::vdrive {

namespace {

std::string_view Trim(std::string_view s) {
    // Newline is not in the set, because lines are already split on '\n'. An all-blank input gives
    // an empty view.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits off the first whitespace-separated field of `s`.
std::string_view NextField(std::string_view& s) {
    // The rest of the line keeps its separator, which the next call trims away. Once the input is
    // exhausted every further field is empty, and the number parsers then fail on it.
    s = Trim(s);
    const auto e = s.find_first_of(" \t");
    std::string_view f = s.substr(0, e);
    s = e == std::string_view::npos ? std::string_view{} : s.substr(e);
    return f;
}

std::string_view StripComment(std::string_view line) {
    // A '#' anywhere ends the line's content, so neither names nor values can contain one.
    const auto p = line.find('#');
    return Trim(p == std::string_view::npos ? line : line.substr(0, p));
}

// Takes an optional '-' and then decimal digits or a 0x/0X hex body. "-0x10" gives -16, while
// "0x", "+5", "12a" and values that overflow long all fail.
bool ParseNumber(std::string_view s, long& v) {
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    int base = 10;
    // The size test needs at least one digit after "0x". A bare "0x" is parsed as decimal and
    // fails on the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (neg) v = -v;
    return true;
}

bool ParseAttributes(std::string_view list, uint16_t& a708, uint16_t& a709, std::string& why) {
    a708 = 0;
    a709 = 0;
    // "-" stands for an empty attribute list.
    if (list == "-") return true;
    while (!list.empty()) {
        // Words are split on commas and OR'd in, so repeating a word changes nothing. An empty
        // word, as in "a,,b", fails as unknown.
        const auto comma = list.find(',');
        const std::string_view w = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (w == "signed") {
            a708 |= attr::kSigned;
        } else if (w == "nv") {
            // "nv" sets both the non-volatile and the immediate bits, while "reboot" and "ram"
            // each set only one of them.
            a708 |= attr::kNonVolatile | attr::kImmediate;
        } else if (w == "reboot") {
            a708 |= attr::kNonVolatile;
        } else if (w == "ram") {
            a708 |= attr::kImmediate;
        } else if (w == "run") {
            a708 |= attr::kWhileRunning;
        } else if (w == "ro") {
            a708 |= attr::kReadOnly;
        } else if (w == "absent") {
            a708 |= attr::kAbsent;
        } else if (w == "skipwrite") {
            a708 |= attr::kNoWriteAll;
        } else if (w == "norange") {
            a708 |= attr::kNoRange;
        } else if (w == "hex") {
            a709 |= attr::kHex709;
        } else if (w.size() == 4 && w.substr(0, 3) == "dec" && w[3] >= '0' && w[3] <= '9') {
            // A decN word replaces the decimals field instead of adding to it, so the last decN in
            // the list wins.
            a708 = static_cast<uint16_t>((a708 & ~attr::kDecimalsMask) |
                                         ((w[3] - '0') << attr::kDecimalsShift));
        } else {
            why = "unknown attribute '" + std::string(w) + "'";
            return false;
        }
    }
    return true;
}

bool PutText(std::array<uint16_t, 16>& conf, int first, std::string_view text) {
    // "-" writes an empty text. Each of the five characters takes one word, and unused words are
    // zero.
    if (text == "-") text = {};
    if (text.size() > 5) return false;
    for (int i = 0; i < 5; ++i)
        conf[first + i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : 0;
    return true;
}

std::string GetText(const std::array<uint16_t, 16>& conf, int first) {
    std::string s;
    for (int i = 0; i < 5; ++i) {
        // Only the low byte of each word is read, and the first zero word ends the text.
        const char c = static_cast<char>(conf[first + i] & 0xFF);
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

// A parameter row: number, code, unit, min, max, default, attributes, name.
bool ParseRow(std::string_view line, int& no, ParamDef& p, std::string& why) {
    // Fields come in this fixed order, and the name is everything after the attributes, spaces
    // included.
    std::string_view rest = line;
    long n = 0;
    if (!ParseNumber(NextField(rest), n) || n < 0 || n > 255) {
        why = "bad parameter number";
        return false;
    }
    no = static_cast<int>(n);
    const std::string_view code = NextField(rest);
    const std::string_view unit = NextField(rest);
    long lo = 0, hi = 0, def = 0;
    if (!ParseNumber(NextField(rest), lo) || !ParseNumber(NextField(rest), hi) ||
        !ParseNumber(NextField(rest), def)) {
        why = "bad minimum, maximum or default";
        return false;
    }
    uint16_t a708 = 0, a709 = 0;
    if (!ParseAttributes(NextField(rest), a708, a709, why)) return false;
    p.name = std::string(Trim(rest));
    p.conf = {};
    if (!PutText(p.conf, kPads, code) || !PutText(p.conf, kPaun, unit)) {
        why = "code or unit longer than five characters";
        return false;
    }
    // The range is checked against the signedness before the casts below. A signed -1 is then
    // stored as the word 65535.
    const bool isSigned = (a708 & attr::kSigned) != 0;
    const long minAllowed = isSigned ? -32768 : 0;
    const long maxAllowed = isSigned ? 32767 : 65535;
    for (long v : {lo, hi, def}) {
        if (v < minAllowed || v > maxAllowed) {
            why = "value outside the 16-bit range of its signedness";
            return false;
        }
    }
    // Absent and norange rows skip the min ≤ default ≤ max check, though their values must still
    // fit 16 bits.
    if ((a708 & (attr::kNoRange | attr::kAbsent)) == 0 && (lo > hi || def < lo || def > hi)) {
        why = "default outside the limits";
        return false;
    }
    p.conf[kMaxV] = static_cast<uint16_t>(hi);
    p.conf[kMinV] = static_cast<uint16_t>(lo);
    p.conf[kDefV] = static_cast<uint16_t>(def);
    p.conf[kAttr708] = a708;
    p.conf[kAttr709] = a709;
    // The current value starts at the default.
    p.conf[kVal] = static_cast<uint16_t>(def);
    return true;
}

}  // namespace

std::string ParamDef::code() const {
    return GetText(conf, kPads);
}
std::string ParamDef::unit() const {
    return GetText(conf, kPaun);
}

int FirmwareTable::visibleGroups() const {
    return static_cast<int>(
        std::count_if(groups.begin(), groups.end(), [](const GroupDef& g) { return !g.hidden; }));
}

int FirmwareTable::hiddenGroups() const {
    return static_cast<int>(groups.size()) - visibleGroups();
}

int FirmwareTable::parameterCount() const {
    int n = 0;
    for (const GroupDef& g : groups)
        for (const ParamDef& p : g.params) n += p.absent() ? 0 : 1;
    return n;
}

const ParamDef* FirmwareTable::find(uint16_t address) const {
    // The high byte selects the group and the low byte the row. For example, 0x0203 is group 2,
    // row 3, and either index past the end gives nullptr.
    const size_t g = address >> 8, n = address & 0xFF;
    if (g >= groups.size() || n >= groups[g].params.size()) return nullptr;
    return &groups[g].params[n];
}

// Parses one table line by line, in [firmware] and [group N visible|hidden] sections, and then
// checks the whole. On failure it returns false with `out` holding whatever was parsed so far, and
// `error` (if given) is set to "name:line: reason".
bool ParseFirmwareTable(std::string_view name, std::string_view text,
                        const std::function<const FirmwareTable*(std::string_view)>& findBase,
                        FirmwareTable& out, std::string* error) {
    out = FirmwareTable{};
    out.name = std::string(name);
    int lineNo = 0;
    int descriptionLine = 1;
    std::string why;
    enum class Section { None, Firmware, Group } section = Section::None;
    GroupDef* group = nullptr;
    bool sawBase = false;
    auto fail = [&](const std::string& w) {
        if (error) *error = std::string(name) + ":" + std::to_string(lineNo) + ": " + w;
        return false;
    };
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        // The description is the first line's comment, or the second's after a licence line.
        if (lineNo == descriptionLine && Trim(raw).starts_with("#")) {
            const std::string_view comment = Trim(Trim(raw).substr(1));
            if (comment.starts_with("SPDX-License-Identifier:"))
                ++descriptionLine;
            else
                out.description = comment;
        }
        const std::string_view line = StripComment(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("unterminated section");
            std::string_view head = line.substr(1, line.size() - 2);
            const std::string_view kind = NextField(head);
            if (kind == "firmware") {
                section = Section::Firmware;
                continue;
            }
            long n = 0;
            if (kind != "group" || !ParseNumber(NextField(head), n)) return fail("bad section");
            const std::string_view vis = NextField(head);
            if (vis != "visible" && vis != "hidden") return fail("group must be visible or hidden");
            // A number that fails ParseNumber is rejected earlier as "bad section", so this check
            // sees only numeric groups.
            if (n < 0 || n >= kMaxGroups) return fail("group number outside 0..6");
            section = Section::Group;
            // A group that is already present, for example one copied from a base table, is
            // reopened so its rows can be replaced.
            auto it = std::find_if(out.groups.begin(), out.groups.end(),
                                   [&](const GroupDef& g) { return g.number == n; });
            if (it == out.groups.end()) {
                // A new group must take the next number, so group numbers match their index and
                // find() can index groups directly.
                if (n != static_cast<long>(out.groups.size()))
                    return fail("groups must be numbered without gaps");
                // All hidden groups stay after the visible ones.
                if (vis == "visible" && out.hiddenGroups() > 0)
                    return fail("a visible group after a hidden one");
                out.groups.push_back(GroupDef{static_cast<int>(n), vis == "hidden", {}});
                // `group` is set again at every header. The only push_back that can move the
                // vector happens here, so the pointer never outlives a reallocation.
                group = &out.groups.back();
            } else {
                group = &*it;
                if (group->hidden != (vis == "hidden")) return fail("group visibility changed");
            }
            continue;
        }
        if (section == Section::Firmware) {
            const auto eq = line.find('=');
            if (eq == std::string_view::npos) return fail("expected key = value");
            const std::string_view key = Trim(line.substr(0, eq));
            const std::string_view value = Trim(line.substr(eq + 1));
            long n = 0;
            if (key == "base") {
                // The base has to come first because the copy below overwrites everything parsed
                // before it.
                if (sawBase || !out.groups.empty() || !out.family.empty())
                    return fail("base must come first");
                const FirmwareTable* base = findBase ? findBase(value) : nullptr;
                if (!base) return fail("unknown base table '" + std::string(value) + "'");
                const std::string keepName = out.name;
                // The whole base table is copied in, its name replaced by this table's.
                out = *base;
                out.name = keepName;
                out.description.clear();
                sawBase = true;
            } else if (key == "family") {
                out.family = std::string(value);
            } else if (key == "version") {
                if (!ParseNumber(value, n) || n <= 0 || n > 32767) return fail("bad version");
                out.version = static_cast<int>(n);
            } else if (key == "identity") {
                if (value == "none") {
                    out.identity.reset();
                } else {
                    std::string_view rest = value;
                    std::array<uint16_t, 3> id{};
                    for (uint16_t& w : id) {
                        // Exactly three words in 0..65535 are needed. A fourth word fails through
                        // the check on the remaining text.
                        if (!ParseNumber(NextField(rest), n) || n < 0 || n > 65535)
                            return fail("identity needs three words or none");
                        w = static_cast<uint16_t>(n);
                    }
                    if (!Trim(rest).empty()) return fail("identity needs three words or none");
                    out.identity = id;
                }
            } else if (key == "config") {
                if (value != "yes" && value != "no") return fail("config must be yes or no");
                out.configReads = value == "yes";
            } else if (key == "status") {
                if (!ParseNumber(value, n) || n < 0 || n > 0xFFFF) return fail("bad status");
                out.statusRegister = static_cast<uint16_t>(n);
            } else if (key == "keypad") {
                if (!ParseNumber(value, n) || n < 1 || n > 100) return fail("bad keypad blocks");
                out.keypadBlocks = static_cast<int>(n);
            } else {
                return fail("unknown key '" + std::string(key) + "'");
            }
            continue;
        }
        if (section != Section::Group) return fail("row outside a section");
        int no = 0;
        ParamDef p;
        if (!ParseRow(line, no, p, why)) return fail(why);
        auto& params = group->params;
        // A row number already present replaces that row, the next number appends, and a larger
        // number fails.
        if (no < static_cast<int>(params.size())) {
            params[no] = std::move(p);  // a later firmware changes the parameter
        } else if (no == static_cast<int>(params.size())) {
            params.push_back(std::move(p));
        } else {
            return fail("parameters must be numbered without gaps (mark unused ones absent)");
        }
    }
    lineNo = 0;
    if (out.family.empty()) return fail("no family");
    if (out.version == 0) return fail("no version");
    if (out.isKeypad() && !out.groups.empty()) return fail("a keypad has no parameter groups");
    if (!out.isKeypad()) {
        if (out.groups.empty()) return fail("no groups");
        for (const GroupDef& g : out.groups)
            if (g.params.empty()) return fail("an empty group");
        if (!out.find(0x0000) || !out.find(0x0000)->readOnly())
            return fail("P0-00 must be the read-only version");
        // P0-00 is the version: a diff table need not repeat that row.
        ParamDef& ver = out.groups[0].params[0];
        // Setting both the default and the current value from the version keeps P0-00 in step with
        // the version key.
        ver.conf[kDefV] = ver.conf[kVal] = static_cast<uint16_t>(out.version);
    }
    return true;
}

// Parses the embedded tables once, on the first call, and every caller gets the same vector. If
// the lambda throws, std::call_once leaves the flag unset, so a later call tries again.
const std::vector<FirmwareTable>& FirmwareTables() {
    static std::vector<FirmwareTable> tables;
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<const EmbeddedTable*> pending;
        for (size_t i = 0; i < kEmbeddedTableCount; ++i) pending.push_back(&kEmbeddedTables[i]);
        // Diff tables need their base first: parse in rounds until nothing is left.
        std::vector<FirmwareTable> done;
        while (!pending.empty()) {
            std::vector<const EmbeddedTable*> next;
            std::string lastError;
            for (const EmbeddedTable* e : pending) {
                FirmwareTable t;
                std::string err;
                bool missingBase = false;
                // Only tables parsed earlier can serve as a base, and an unknown name marks the
                // table for the next round instead of failing.
                auto findBase = [&](std::string_view base) -> const FirmwareTable* {
                    for (const FirmwareTable& d : done)
                        if (d.name == base) return &d;
                    missingBase = true;
                    return nullptr;
                };
                if (ParseFirmwareTable(e->name, std::string_view(e->text, e->size), findBase, t,
                                       &err)) {
                    done.push_back(std::move(t));
                } else if (missingBase) {
                    next.push_back(e);
                    lastError = err;
                } else {
                    // Any error other than a missing base is fatal.
                    throw std::runtime_error("virtual drive table " + err);
                }
            }
            // A round that parses nothing means each remaining base is unknown or part of a cycle,
            // so the last such error is thrown.
            if (next.size() == pending.size())
                throw std::runtime_error("virtual drive table " + lastError);
            pending = std::move(next);
        }
        tables = std::move(done);
    });
    return tables;
}

const FirmwareTable* FindFirmware(std::string_view family, int version) {
    // "AP" is accepted as a name for "A+".
    if (family == "AP") family = "A+";
    const FirmwareTable* best = nullptr;
    for (const FirmwareTable& t : FirmwareTables()) {
        if (t.family != family) continue;
        // Version 0 picks the highest version of the family. Any other version must match exactly,
        // or the result is nullptr.
        if (version != 0) {
            if (t.version == version) return &t;
        } else if (!best || t.version > best->version) {
            best = &t;
        }
    }
    return best;
}

}  // namespace orva::vdrive
