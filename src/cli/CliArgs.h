// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command line of orva-cli: options, the command table and the argument forms.
//
//   orva-cli [options] COMMAND ARGS...
//
// Parsing is kept apart from running so that it can be tested without a port.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::cli {

// Exit status of the program (src/cli/README.md).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation failed (ErrMsg on stderr)
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // ended by Ctrl+C or SIGTERM (128 + SIGINT)

// --port: a COM name ("COM3"), a 0-based index ("2"), a device path ("/dev/pts/4") or a
// network endpoint ("tcp://10.0.0.5:4001", link/NetEndpoint.h).
struct PortChoice {
    std::optional<int> index;  // set for a COM name or an index
    std::string path;          // set for a path
    bool operator==(const PortChoice&) const = default;
};

struct GlobalOptions {
    std::optional<PortChoice> port;
    std::optional<int> baudIndex;
    std::optional<int> protocolIndex;
    std::optional<int> station;
    std::optional<int> retries;
    std::optional<int> netLatencyMs;  // --net-latency-ms: the network allowance for this run
    bool json = false;
    bool trace = false;
};

enum class CommandId {
    ReadRegs,
    WriteReg,
    WriteRegs,
    ReadConf,
    Identify,
    AutoDetect,
};

// A command with its arguments checked and converted.
struct Command {
    CommandId id = CommandId::Identify;
    std::string name;
    uint16_t address = 0;
    int count = 1;                 // read-regs
    std::vector<uint16_t> values;  // write-reg, write-regs
};

struct ParsedCommandLine {
    GlobalOptions options;
    Command command;
    bool help = false;     // --help: print the usage and succeed
    bool version = false;  // --version: print the version and licence and succeed
};

// A register command: its name and argument count bounds (its arguments are described with
// every other command in CommandLine.cpp).
struct CommandSpec {
    CommandId id;
    std::string_view name;
    int minArgs;
    int maxArgs;
};
const std::vector<CommandSpec>& CommandTable();

// The most values write-regs sends in one frame (what an ASCII frame can carry).
inline constexpr int kMaxWriteRegs = 20;

// Parses argv[1..] of a register command. On a usage error returns nothing and sets *error.
std::optional<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                                  std::string* error);
// The program's usage line.
std::string UsageText();
// Checks and stores one global option ("--station", "5"); false with *error set when its value
// is not valid.
bool ApplyGlobalOption(std::string_view name, std::string_view value, GlobalOptions& o,
                       std::string* error);
// The register command's arguments (ADDR, COUNT, VALUE...) converted into `cmd`.
bool ParseArguments(const CommandSpec& spec, const std::vector<std::string>& args, Command& cmd,
                    std::string* error);

// "COM3" (COM1..COM254), "2" (0..253), a network endpoint, or a path (anything else holding
// a '/'). A text with "scheme://" that is no valid endpoint is refused, with the reason in
// *error when given.
std::optional<PortChoice> ParsePort(std::string_view text, std::string* error = nullptr);
// A register address: decimal, 0x-hex, or a parameter "Pg-nn" (group g, number nn, both
// decimal) = g * 256 + nn.
std::optional<uint16_t> ParseAddress(std::string_view text);
// A 16-bit register value: decimal -32768..65535 or 0x-hex up to 0xFFFF.
std::optional<uint16_t> ParseRegisterValue(std::string_view text);
// A decimal integer within [lo, hi].
std::optional<int> ParseInt(std::string_view text, int lo, int hi);

}  // namespace orva::cli
