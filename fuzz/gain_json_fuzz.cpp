// The gains file of `orva-cli gain write` takes any bytes: it is refused with a reason or read
// into gain values that are integers of int's range.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "tools/GainFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto gains = orva::tools::ParseGainJson(
        std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!gains) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto& [name, v] : *gains)
        if (name.size() != 5 ||
            (v && (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())))
            std::abort();
    return 0;
}
