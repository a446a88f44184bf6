// The DI word of orva-vdrive's --di-file (and --di): any bytes give a word 0..255 or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vdrive/VdriveArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint16_t word = 0xFFFF;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (orva::vdrive::ParseInputsWord(text, word) && word > 255) std::abort();
    return 0;
}
