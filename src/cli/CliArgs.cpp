// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliArgs.h"

#include <cctype>
#include <charconv>

#include "base/Settings.h"
#include "cli/CommandLine.h"
#include "link/NetEndpoint.h"

namespace orva::cli {

namespace {

// ASCII letters only, compared without case; "com" equals "COM".
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An empty text, or one with a sign, is not all digits.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Decimal digits, or hex digits after 0x/0X, into a non-negative value; nothing on overflow.
std::optional<long long> ParseUnsigned(std::string_view s) {
    // A bare "0x" stays decimal, reads only the "0" and then fails the end check. "0x1F" gives 31.
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return std::nullopt;
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // from_chars reads a leading '-', so "-5" (or "0x-5") parses and is refused by v < 0. Overflow
    // of long long sets ec.
    if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

}  // namespace

bool ApplyGlobalOption(std::string_view name, std::string_view value, GlobalOptions& o,
                       std::string* error) {
    // The field is overwritten either way: a bad value leaves it empty, not at its previous value.
    auto intOption = [&](std::optional<int>& field, int lo, int hi) {
        field = ParseInt(value, lo, hi);
        if (!field)
            *error = std::string(name) + ": expected an integer " + std::to_string(lo) + ".." +
                     std::to_string(hi) + ", got \"" + std::string(value) + "\"";
        return field.has_value();
    };
    if (name == "--port") {
        std::string why;
        // why is filled only when an endpoint text fails; every other refusal gets the generic
        // message.
        o.port = ParsePort(value, &why);
        if (!o.port)
            *error = "--port: " + (why.empty() ? "expected COMn, an index, a device path or " +
                                                     std::string(kNetEndpointForms)
                                               : why);
        return o.port.has_value();
    }
    if (name == "--baud-index") return intOption(o.baudIndex, 0, 7);
    if (name == "--protocol-index") return intOption(o.protocolIndex, 0, 9);
    if (name == "--station") return intOption(o.station, 1, 255);
    if (name == "--retries") return intOption(o.retries, 1, 100);
    if (name == "--net-latency-ms") return intOption(o.netLatencyMs, 0, kMaxNetLatencyMs);
    // The flags take no value. Any name not listed here leaves o unchanged and returns true.
    if (name == "--json") o.json = true;
    if (name == "--trace") o.trace = true;
    return true;
}

const std::vector<CommandSpec>& CommandTable() {
    using C = CommandId;
    // Built once, on the first call. The counts include the address, so write-regs takes the
    // address plus 1 to 20 values.
    static const std::vector<CommandSpec> table = {
        {C::ReadRegs,   "read-regs",  1, 2                },
        {C::WriteReg,   "write-reg",  2, 2                },
        {C::WriteRegs,  "write-regs", 2, 1 + kMaxWriteRegs},
        {C::ReadConf,   "read-conf",  1, 1                },
        {C::Identify,   "identify",   0, 0                },
        {C::AutoDetect, "autodetect", 0, 0                },
    };
    return table;
}

bool ParseArguments(const CommandSpec& spec, const std::vector<std::string>& args, Command& cmd,
                    std::string* error) {
    const int n = static_cast<int>(args.size());
    // write-reg with one argument gives "write-reg: 2..2 arguments".
    if (n < spec.minArgs || n > spec.maxArgs) {
        *error = std::string(spec.name) + ": " + std::to_string(spec.minArgs) + ".." +
                 std::to_string(spec.maxArgs) + " arguments";
        return false;
    }
    // identify and autodetect take no arguments, so address and values keep their defaults.
    if (n == 0) return true;
    const auto address = ParseAddress(args[0]);
    if (!address) {
        *error =
            std::string(spec.name) + ": bad address \"" + args[0] + "\" (decimal, 0x-hex or Pg-nn)";
        return false;
    }
    cmd.address = *address;
    // Without a COUNT, read-regs keeps Command's default count of 1.
    if (spec.id == CommandId::ReadRegs) {
        if (n > 1) {
            const auto count = ParseInt(args[1], 1, 65535);
            if (!count) {
                *error = "read-regs: bad count \"" + args[1] + "\"";
                return false;
            }
            cmd.count = *count;
        }
        return true;
    }
    // Every argument after the address is a value; for read-conf (exactly one argument) this loop
    // does not run.
    for (int i = 1; i < n; ++i) {
        const auto v = ParseRegisterValue(args[static_cast<size_t>(i)]);
        if (!v) {
            *error = std::string(spec.name) + ": bad value \"" + args[static_cast<size_t>(i)] +
                     "\" (-32768..65535 or 0x0000..0xFFFF)";
            return false;
        }
        cmd.values.push_back(*v);
    }
    return true;
}

std::string UsageText() {
    return UsageOf("");
}

std::optional<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                                  std::string* error) {
    std::string scratch;
    // Callers may pass null; the code below then writes into scratch instead.
    if (!error) error = &scratch;
    ParseOutcome parsed = ParseInvocation(args);
    ParsedCommandLine out;
    out.help = parsed.help;
    out.version = parsed.version;
    // --help and --version return before any command is checked, and the options are not copied.
    if (out.help || out.version) return out;
    if (!parsed.invocation) {
        *error = parsed.error.empty() ? "no command given" : parsed.error;
        return std::nullopt;
    }
    const Invocation& inv = *parsed.invocation;
    out.options = inv.options;
    out.command.name = inv.command();
    const CommandSpec* spec = nullptr;
    // The table's names are distinct, so the last match is the only one.
    for (const CommandSpec& c : CommandTable())
        if (c.name == inv.command()) spec = &c;
    if (!spec) {
        *error = "\"" + inv.command() + "\" is not a register command";
        return std::nullopt;
    }
    out.command.id = spec->id;
    if (!ParseArguments(*spec, inv.args.positional, out.command, error)) return std::nullopt;
    return out;
}

std::optional<PortChoice> ParsePort(std::string_view text, std::string* error) {
    if (IsNetEndpoint(text)) {
        std::string why;
        if (!ParseNetEndpoint(text, why)) {
            if (error) *error = why;
            return std::nullopt;
        }
        return PortChoice{std::nullopt, std::string(text)};
    }
    if (text.find('/') != std::string_view::npos)
        return PortChoice{std::nullopt, std::string(text)};
    // "COM3" and "com3" both give index 2; "COM0" and "COM255" fail the range.
    if (text.size() > 3 && IEquals(text.substr(0, 3), "COM") && AllDigits(text.substr(3))) {
        const auto n = ParseInt(text.substr(3), 1, 254);
        if (!n) return std::nullopt;
        return PortChoice{*n - 1, {}};
    }
    if (AllDigits(text)) {
        // A bare index 0..253 covers the same ports as COM1..COM254.
        const auto n = ParseInt(text, 0, 253);
        if (!n) return std::nullopt;
        return PortChoice{*n, {}};
    }
    return std::nullopt;
}

std::optional<uint16_t> ParseAddress(std::string_view text) {
    // "P3-05" gives 3 * 256 + 5 = 773. "P-12" fails, because the empty group is not all digits. A
    // 'P' text shorter than 4 goes to ParseUnsigned and fails there.
    if (text.size() >= 4 && (text[0] == 'P' || text[0] == 'p')) {
        const size_t dash = text.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        const std::string_view g = text.substr(1, dash - 1);
        const std::string_view nn = text.substr(dash + 1);
        if (!AllDigits(g) || !AllDigits(nn)) return std::nullopt;
        const auto group = ParseInt(g, 0, 255);
        const auto number = ParseInt(nn, 0, 255);
        if (!group || !number) return std::nullopt;
        // Both parts are at most 255, so the largest result, 65535, fits in 16 bits.
        return static_cast<uint16_t>(*group * 256 + *number);
    }
    const auto v = ParseUnsigned(text);
    // 65536 and 0x10000 are refused.
    if (!v || *v > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

std::optional<uint16_t> ParseRegisterValue(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // A negative hex value such as "-0x10" is refused.
    if (negative && hex) return std::nullopt;
    const auto v = ParseUnsigned(text);
    if (!v) return std::nullopt;
    if (negative) {
        if (*v > 32768) return std::nullopt;
        // Negative values wrap to two's complement: "-1" gives 0xFFFF and "-32768" gives 0x8000.
        return static_cast<uint16_t>(static_cast<int16_t>(-*v));
    }
    if (*v > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

std::optional<int> ParseInt(std::string_view text, int lo, int hi) {
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    // At most nine digits always fit in an int, so the conversion below cannot overflow. "-" alone
    // and "+5" are refused.
    if (!AllDigits(digits) || digits.size() > 9) return std::nullopt;
    int v = 0;
    // The digits were checked above, so the result of from_chars needs no test.
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (negative) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace orva::cli
