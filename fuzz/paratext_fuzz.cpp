// The text list reader: lines of any length, a header block cut short or numbers out of range
// must fail with a message.
#include <cstdint>
#include <string_view>

#include "ParaDocFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orva::fuzz::ParaDocument(std::string_view(reinterpret_cast<const char*>(data), size),
                             orva::ParaDocKind::Text);
    return 0;
}
