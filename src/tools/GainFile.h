// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The gains as `orva-cli gain compute --json` and `gain read --json` print them: one flat JSON
// object whose "P2-00" .. "P1-37" members are integers (or null where a value does not apply).
// Other members (ok, command, L, Rmax, ...) are passed over, but for the machine type.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orva::tools {

// The gain members found, by name ("P2-04" -> 3140; null members map to nullopt). Nothing,
// with `error` set, for text that is not one flat JSON object, or a gain member that is
// neither an integer within -2147483648..2147483647 nor null.
// `machine`, when given, receives the "machine" member ("A", "A+", "AB", "B": the machine type
// the gains were computed or read for), empty when the file has none.
std::optional<std::map<std::string, std::optional<long long>>> ParseGainJson(
    std::string_view text, std::string& error, std::string* machine = nullptr);

}  // namespace orva::tools
