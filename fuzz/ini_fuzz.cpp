// The INI reader takes any bytes: UTF-8 or legacy code pages, broken lines, no sections.
// Whatever it reads must write back to a text that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orva::IniFile first;
    first.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = first.text();
    if (!orva::IsValidUtf8(text)) std::abort();
    orva::IniFile second;
    second.parse(text);
    if (second.text() != text) std::abort();
    for (const std::string& s : first.sections())
        for (const std::string& k : first.keys(s)) (void)first.readInteger(s, k, 0);
    return 0;
}
