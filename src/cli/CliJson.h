// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON output of the commands that print their own objects.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliRun.h"

namespace orva::cli {

// A JSON object built field by field.
class JsonObject {
  public:
    // json is inserted as given, unchecked; a comma goes only between fields, so the first field
    // has none.
    JsonObject& raw(const std::string& name, const std::string& json) {
        s_ += (s_.empty() ? "" : ",") + JsonQuote(name) + ":" + json;
        return *this;
    }
    JsonObject& str(const std::string& name, const std::string& v) {
        return raw(name, JsonQuote(v));
    }
    JsonObject& num(const std::string& name, int64_t v) { return raw(name, std::to_string(v)); }
    JsonObject& boolean(const std::string& name, bool v) { return raw(name, v ? "true" : "false"); }
    // An empty object adds nothing, so no stray comma appears. Names repeated across the two
    // objects are kept twice.
    JsonObject& append(const JsonObject& o) {
        if (!o.s_.empty()) s_ += (s_.empty() ? "" : ",") + o.s_;
        return *this;
    }
    // An object with no fields gives "{}".
    std::string text() const { return "{" + s_ + "}"; }

  private:
    std::string s_;
};

// The items are already JSON text: {"1", "\"a\""} gives [1,"a"].
inline std::string JsonArray(const std::vector<std::string>& items) {
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
    return s + "]";
}

}  // namespace orva::cli
