// The Excel list reader: a malformed zip, an XML bomb, a huge shared-string table or sheet
// must fail with a message within the reader's limits.
#include <cstdint>
#include <string>
#include <string_view>

#include "ParaDocFuzz.h"
#include "office/Xlsx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orva::office::XlsxBook book;
    std::string error;
    if (!orva::office::ReadXlsx(bytes, book, error) && error.empty()) __builtin_trap();
    orva::fuzz::ParaDocument(bytes, orva::ParaDocKind::Excel);
    return 0;
}
