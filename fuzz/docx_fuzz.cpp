// The Word list reader: a malformed zip, an XML bomb or a table of millions of cells must fail
// with a message within the reader's limits.
#include <cstdint>
#include <string>
#include <string_view>

#include "ParaDocFuzz.h"
#include "office/Docx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orva::office::DocxText text;
    std::string error;
    if (!orva::office::ReadDocx(bytes, text, error) && error.empty()) __builtin_trap();
    orva::fuzz::ParaDocument(bytes, orva::ParaDocKind::Word);
    return 0;
}
