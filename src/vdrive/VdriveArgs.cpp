// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/VdriveArgs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orva::vdrive {

namespace {

// "AP" is the drive model's other name for A+ (no "+" to quote in a shell).
constexpr std::array<std::string_view, 8> kFamilies = {"A",  "A+", "AP",  "AB",
                                                       "AW", "B",  "KPA", "KPB"};

// Parses all of `text` as an Int within [lo, hi]. Trailing characters, a leading '+' or blank,
// overflow and an empty text all fail. `out` changes only on success.
template <typename Int>
bool ParseInt(std::string_view text, Int lo, Int hi, Int& out) {
    Int v{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc{} || ptr != end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "A,B", both within [lo, hi].
bool ParsePair(std::string_view text, int lo, int hi, std::optional<std::pair<int, int>>& out) {
    // Splits at the first comma, so "1,2,3" fails on "2,3". `out` is set only when both halves
    // parse.
    const size_t comma = text.find(',');
    std::pair<int, int> p;
    if (comma == std::string_view::npos || !ParseInt(text.substr(0, comma), lo, hi, p.first) ||
        !ParseInt(text.substr(comma + 1), lo, hi, p.second))
        return false;
    out = p;
    return true;
}

// "P2-04,P2-25": parameters Pg-nn (group 0..7, number 0..255) as register addresses.
bool ParseParameterList(std::string_view text, std::vector<uint16_t>& out) {
    // Each item is P or p, one group digit 0..7, '-', then a number 0..255. "P2-04" gives 2 << 8 |
    // 4 = 0x0204. Items are appended as they parse, so after a failure `out` may hold the earlier
    // ones.
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        int g = 0, n = 0;
        if (item.size() < 4 || (item[0] != 'P' && item[0] != 'p') || item[2] != '-' ||
            !ParseInt(item.substr(1, 1), 0, 7, g) || !ParseInt(item.substr(3), 0, 255, n))
            return false;
        out.push_back(static_cast<uint16_t>(g << 8 | n));
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
    // Reached for an empty list or after a trailing comma ("P2-04," leaves an empty rest); both
    // are refused.
    return false;
}

// "STATION:FAMILY[:FIRMWARE]"; the other settings are filled in after parsing.
bool ParseDrive(std::string_view text, std::vector<DriveOptions>& out) {
    DriveOptions d;
    const size_t c1 = text.find(':');
    // The station, 1..254, comes before the first colon. "3:A+:1012" gives station 3, family A+
    // and firmware 1012.
    if (c1 == std::string_view::npos || !ParseInt(text.substr(0, c1), 1, 254, d.station))
        return false;
    std::string_view family = text.substr(c1 + 1);
    // A second colon brings an optional firmware 0..65535; without it the firmware keeps the
    // DriveOptions default.
    if (const size_t c2 = family.find(':'); c2 != std::string_view::npos) {
        if (!ParseInt(family.substr(c2 + 1), 0, 65535, d.firmware)) return false;
        family = family.substr(0, c2);
    }
    // The family must match an entry of kFamilies exactly, so case matters.
    if (std::find(kFamilies.begin(), kFamilies.end(), family) == kFamilies.end()) return false;
    for (const DriveOptions& o : out)
        if (o.station == d.station) return false;  // one drive per station
    // Only station, family and firmware are set here; ParseVdriveArgs later copies the shared
    // settings into each entry.
    d.family = std::string(family);
    out.push_back(d);
    return true;
}

}  // namespace

bool ParseInputsWord(std::string_view text, uint16_t& word) {
    // Trimming lets the content of a --di-file end in a line break.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    int base = 10;
    // Only a 0x prefix switches to hex. "0x" alone leaves an empty text and fails, while " 0x1F\n"
    // gives 31.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, base);
    // Values above 255 fail, though the word is 16 bits wide.
    if (text.empty() || ec != std::errc{} || ptr != end || v > 255) return false;
    word = static_cast<uint16_t>(v);
    return true;
}

// --family also takes AP (see kFamilies), which this text does not list.
const char* VdriveUsage() {
    return "usage: orva-vdrive --family A|A+|AB|AW|B|KPA|KPB [--firmware N] [--station N]\n"
           "                   [--baud-index N] [--protocol-index N] [--link PATH] [--pace]\n"
           "                   [--turnaround-ms N]\n"
           "                   [--faults drop=P,corrupt=P,truncate=P,delay=P --seed N]\n"
           "                   [--faults vanish-after=N | silent-after=N[,for=MS]]\n"
           "                   [--state FILE] [--di WORD] [--di-file FILE]\n"
           "                   [--alarm CODE] [--alarm-file FILE] [--motor-class J,W]\n"
           "                   [--analog-offsets S,T] [--inertia-ratio X]\n"
           "                   [--ignore-writes Pg-nn,...] [--tuning-hangs]\n"
           "                   [--drive STATION:FAMILY[:FIRMWARE]]...\n"
           "                   [--tcp PORT] [--rfc2217 PORT] [--modbus-tcp PORT]\n"
           "       orva-vdrive --help | --version\n"
           "\n"
           "Runs a virtual ORVA drive or copy keypad on a pseudo-terminal. The first line on\n"
           "stdout names the device to open (\"device: /dev/pts/N\").\n"
           "\n"
           "  --family          drive family, or KPA/KPB for a copy keypad\n"
           "  --firmware N      firmware version (default: the family's newest)\n"
           "  --station N       station 1..254 (default 1)\n"
           "  --baud-index N    baud index 0..5 (default 1: 9600)\n"
           "  --protocol-index N  protocol index 0..8 (default 0: 7,N,2 ASCII)\n"
           "  --link PATH       also make a symbolic link PATH to the device\n"
           "  --pace            send at the line's real speed\n"
           "  --turnaround-ms N delay before each answer (default 0)\n"
           "  --faults LIST     share (0..1) of answers dropped, corrupted, truncated, delayed\n"
           "                    vanish-after=N: close the line after N answers (and exit)\n"
           "                    silent-after=N[,for=MS]: answer nothing after N answers\n"
           "                    (for MS milliseconds, or for good)\n"
           "  --seed N          seed of the fault injection (default 1)\n"
           "  --state FILE      keep non-volatile parameter values in FILE between runs\n"
           "  --di WORD         physical DI terminals at start, bit i = DI i+1 (0..255, 0x-hex)\n"
           "  --di-file FILE    read the DI word from FILE, and again whenever FILE changes\n"
           "  --alarm CODE      start with this alarm present\n"
           "  --alarm-file FILE raise the alarm code FILE holds whenever it changes (0 clears)\n"
           "  --motor-class J,W inertia class P5-00 (0..2) and power class P5-01 (0..12)\n"
           "  --analog-offsets S,T  speed and torque analog input offsets P4-22/P4-23 in mV\n"
           "  --inertia-ratio X modelled load-to-motor inertia ratio JL/Jm, 0..100 (default 1)\n"
           "  --ignore-writes LIST  parameters (P2-04,P2-25) whose writes are answered but not\n"
           "                    stored: they read back their old value\n"
           "  --tuning-hangs    an ORVA-B auto-tuning never ends\n"
           "  --drive S:F[:V]   a drive of family F (firmware V) at station S on the line;\n"
           "                    repeat for several stations on one line (replaces --family)\n"
           "  --tcp PORT        also serve the line on 127.0.0.1:PORT as raw TCP (0: any port)\n"
           "  --rfc2217 PORT    ... as Telnet with the COM-port option (RFC 2217)\n"
           "  --modbus-tcp PORT ... as a Modbus TCP gateway\n"
           "                    (each prints \"listening: SCHEME://127.0.0.1:PORT\" on stdout)\n";
}

bool ParseVdriveArgs(int argc, const char* const* argv, VdriveArgs& out, std::string& error) {
    // Everything is parsed into a local copy, and `out` is assigned only on success, so a failed
    // parse leaves it unchanged.
    VdriveArgs a;
    bool haveFamily = false;
    std::string faultText;
    bool haveFaults = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool inlineValue = false;
        // "--name=value" is split only for arguments that start with "--". "-h" and values given
        // as the next argument are taken whole.
        if (const size_t eq = arg.find('=');
            arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Flags first; every other option takes one value.
        if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--pace" ||
            arg == "--tuning-hangs") {
            // Flags refuse an inline value, so "--pace=1" is an error rather than being ignored.
            if (inlineValue) {
                error = std::string(arg) + " takes no value";
                return false;
            }
            if (arg == "--pace")
                a.pace = true;
            else if (arg == "--tuning-hangs")
                a.drive.tuningHangs = true;
            else if (arg == "--version")
                a.version = true;
            else
                a.help = true;
            continue;
        }
        // The options that take a value. Anything else, including a stray value with no option
        // before it, is reported as unknown with its full text.
        const bool known = arg == "--family" || arg == "--firmware" || arg == "--station" ||
                           arg == "--baud-index" || arg == "--protocol-index" || arg == "--link" ||
                           arg == "--turnaround-ms" || arg == "--faults" || arg == "--seed" ||
                           arg == "--state" || arg == "--di" || arg == "--di-file" ||
                           arg == "--alarm" || arg == "--alarm-file" || arg == "--motor-class" ||
                           arg == "--analog-offsets" || arg == "--inertia-ratio" ||
                           arg == "--ignore-writes" || arg == "--drive" || arg == "--tcp" ||
                           arg == "--rfc2217" || arg == "--modbus-tcp";
        if (!known) {
            error = "unknown option: " + std::string(argv[i]);
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so in "--link --pace"
        // the text "--pace" becomes the link path.
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        // The name is copied for the error message below.
        const std::string name(arg);
        bool ok = true;
        if (arg == "--family") {
            // The family is stored before it is checked. A bad one fails through `ok`, and
            // haveFamily follows the last --family given.
            ok = false;
            for (std::string_view f : kFamilies)
                if (value == f) ok = true;
            a.drive.family = std::string(value);
            haveFamily = ok;
        } else if (arg == "--firmware") {
            ok = ParseInt(value, 0, 65535, a.drive.firmware);
        } else if (arg == "--station") {
            ok = ParseInt(value, 1, 254, a.drive.station);
        } else if (arg == "--baud-index") {
            ok = ParseInt(value, 0, 5, a.drive.baudIndex);
        } else if (arg == "--protocol-index") {
            ok = ParseInt(value, 0, 8, a.drive.protocolIndex);
        } else if (arg == "--turnaround-ms") {
            ok = ParseInt(value, 0, 60000, a.turnaroundMs);
        } else if (arg == "--seed") {
            // The seed takes the whole unsigned 64-bit range.
            ok = ParseInt<uint64_t>(value, 0, UINT64_MAX, a.faults.seed);
        } else if (arg == "--link") {
            // Path options refuse only an empty value; the path itself is used elsewhere.
            ok = !value.empty();
            a.linkPath = std::string(value);
        } else if (arg == "--state") {
            ok = !value.empty();
            a.drive.stateFile = std::string(value);
        } else if (arg == "--alarm") {
            // An alarm code must be within 1..999; 0 is not accepted here.
            ok = ParseInt(value, 1, 999, a.drive.alarm);
        } else if (arg == "--alarm-file") {
            ok = !value.empty();
            a.alarmFile = std::string(value);
        } else if (arg == "--motor-class") {
            ok = ParsePair(value, 0, 12, a.drive.motorClass);
        } else if (arg == "--analog-offsets") {
            ok = ParsePair(value, -5000, 5000, a.drive.analogOffsetsMv);
        } else if (arg == "--inertia-ratio") {
            try {
                size_t used = 0;
                const std::string v(value);
                // std::stod skips leading blanks and may stop early, so `used` must reach the end
                // of the text. Text that is not a number, or is out of double's range, throws and
                // is caught below. A NaN fails both range comparisons.
                a.drive.inertiaRatio = std::stod(v, &used);
                ok = used == v.size() && a.drive.inertiaRatio >= 0 && a.drive.inertiaRatio <= 100;
            } catch (const std::exception&) {
                ok = false;
            }
        } else if (arg == "--ignore-writes") {
            ok = ParseParameterList(value, a.drive.ignoreWrites);
        } else if (arg == "--di") {
            ok = ParseInputsWord(value, a.inputs);
        } else if (arg == "--di-file") {
            ok = !value.empty();
            a.inputsFile = std::string(value);
        } else if (arg == "--tcp" || arg == "--rfc2217" || arg == "--modbus-tcp") {
            uint16_t port = 0;
            // The service is added before `ok` is checked. A bad port still ends the parse with an
            // error, so the entry never reaches `out`.
            ok = ParseInt<uint16_t>(value, 0, 65535, port);
            a.listen.emplace_back(arg == "--tcp"       ? NetService::Tcp
                                  : arg == "--rfc2217" ? NetService::Rfc2217
                                                       : NetService::ModbusTcp,
                                  port);
        } else if (arg == "--drive") {
            ok = ParseDrive(value, a.drives);
        } else if (arg == "--faults") {
            // Given more than once, the lists add up.
            faultText += (haveFaults ? "," : "") + std::string(value);
            haveFaults = true;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + std::string(value);
            return false;
        }
    }
    // With --help or --version no family is needed and the fault list is not parsed. Unknown
    // options and bad values anywhere on the line have already failed in the loop.
    if (a.help || a.version) {
        out = a;
        return true;
    }
    if (!a.drives.empty()) {
        if (haveFamily) {
            error = "--family and --drive exclude each other";
            return false;
        }
        // A state file belongs to one drive, so it is allowed only with a single --drive.
        if (!a.drive.stateFile.empty() && a.drives.size() > 1) {
            error = "--state keeps one drive: give it with a single --drive";
            return false;
        }
        // Each drive on the line shares the line and model settings.
        for (DriveOptions& d : a.drives) {
            DriveOptions full = a.drive;
            full.station = d.station;
            full.family = d.family;
            full.firmware = d.firmware;
            d = full;
        }
        // The first --drive also becomes `drive`, so code that reads only `drive` sees a complete
        // set.
        a.drive = a.drives.front();
        haveFamily = true;
    }
    if (!haveFamily) {
        error = "--family or --drive is required";
        return false;
    }
    // The joined fault text is parsed once, and its error is prefixed with the option name.
    if (haveFaults && !ParseFaultSpec(faultText, a.faults, error)) {
        error = "bad value for --faults: " + error;
        return false;
    }
    out = a;
    return true;
}

}  // namespace orva::vdrive
