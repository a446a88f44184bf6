#pragma once
// Shared by the list readers' fuzz targets: any bytes must either read whole or fail with a
// message; values that read store into a small set without going out of it.
#include <cstdint>
#include <string>
#include <string_view>

#include "params/ParaDocs.h"

namespace orva::fuzz {

inline void ParaDocument(std::string_view bytes, ParaDocKind kind) {
    std::string error;
    ParaDocContent doc;
    if (!ParseParaDocument(bytes, kind, doc, error)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    PARA_CLASS set;
    set.nVisibleNo = set.nTotGpNo = 2;
    set.AllocateCaps();
    for (int g = 0; g < 2; ++g) {
        set.AllocateGroup(g, 4);
        for (int i = 0; i < 4; ++i) set.StoreRecord(g, i, PARA_ITEM::FromConf({}, g, i));
        set.FinishGroup(g, 4);
    }
    ApplyParaDocValues(set, doc.values, {});
}

}  // namespace orva::fuzz
