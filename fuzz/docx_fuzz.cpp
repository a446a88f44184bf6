// The Word list reader: a malformed zip, an XML bomb or a table of millions of cells must fail
// with a message within the reader's limits. Whatever tables it returns, the alarm text
// loader files them in both layouts without reading past a table or row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ParaDocFuzz.h"
#include "office/Docx.h"
#include "tools/AlarmDocs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orva::office::DocxText text;
    std::string error;
    if (!orva::office::ReadDocx(bytes, text, error) && error.empty()) __builtin_trap();
    for (auto layout : {orva::AlarmDocLayout::Format1, orva::AlarmDocLayout::Format2}) {
        orva::IniFile ini;
        std::vector<std::string> log;
        // Two languages: the document and one with its first table only.
        orva::AlarmDocInput shorter{{}, "1"};
        if (!text.tables.empty()) shorter.doc.tables.push_back(text.tables[0]);
        orva::FillAlarmTexts(ini,
                             {
                                 {text, "0"},
                                 shorter
        },
                             layout, log);
    }
    orva::fuzz::ParaDocument(bytes, orva::ParaDocKind::Word);
    return 0;
}
