// The language file tool over outside bytes: an INI text (any encoding) extracted into sheets
// and turned into a skeleton, its texts filled into that skeleton, and a translated workbook
// read into a temporary INI. Nothing may crash, a key of language 0 always leaves its empty
// slots in the skeleton, filling nothing changes no line, and every text comes back from the
// INI reader as it was written.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/IniFile.h"
#include "office/Xlsx.h"
#include "tools/LangTool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = orva::IniBytesToUtf8(bytes);
    for (const bool alarm : {false, true}) {
        const orva::LangExtraction x = orva::ExtractLanguages(text, alarm);
        if (x.book.sheets.size() < 3 || x.book.sheets.size() > orva::kLangCount) __builtin_trap();
    }
    orva::LangLog log;
    const orva::LangSkeleton sk = orva::BuildLangSkeleton(text, orva::kLangSkeletonDefault, log);
    if (sk.counts[0] > 0 && sk.text.find("0=\r\n") == std::string::npos) __builtin_trap();
    int copied = 0;
    if (orva::FillLangTarget(sk.text, {}, copied) != sk.text || copied != 0) __builtin_trap();
    orva::LangTexts texts;
    orva::ReadLangTexts(text, texts, log);
    (void)orva::FillLangTarget(sk.text, texts, copied);
    for (const auto& e : texts.entries)
        if (orva::IniUnquoteValue(orva::IniQuoteValue(e.value)) != e.value) __builtin_trap();

    orva::office::XlsxBook book;
    std::string error;
    if (orva::office::ReadXlsx(bytes, book, error)) {
        orva::IniFile temp;
        if (orva::SheetToTempIni(book, temp, log, error) < 0) __builtin_trap();
    }
    return 0;
}
