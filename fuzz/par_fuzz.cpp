// The .par reader takes any bytes: a short or lying file must fail with a text, never read
// past its end. A current-format file that reads whole must write back to the same values,
// model information and configuration.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "params/FileObj.h"

namespace {

// Rebuilds a parameter set from the header and the records read, writes it with BuildParFile,
// reads that file back, and aborts on any difference in group capacities, configuration version,
// device ID, model information, values, or each record's configuration, group and number.
void RoundTrip(const orva::CFileObj& f, const std::vector<orva::PAR_VALUE>& values,
               const std::vector<orva::PAR_CONF_REC>& conf, const orva::MDL_INF& mdl) {
    const orva::FILE_HEAD_INF& h = f.HeadInf;
    // A group count above kMaxParaGroups, or value and configuration lists of different lengths,
    // skip the check rather than fail it, since k below walks both lists in step.
    if (h.groups() > orva::kMaxParaGroups || values.size() != conf.size()) return;
    orva::PARA_CLASS set;
    // The 32-bit device ID is split into its high and low 16 bits, so the rebuilt header must
    // carry the same nDevID back.
    set.DevInf.nDev0 = static_cast<int16_t>(h.nDevID >> 16);
    set.DevInf.nDev1 = static_cast<int16_t>(h.nDevID & 0xFFFF);
    set.DevInf.nDev2 = static_cast<int16_t>(h.nMachine);
    set.DevInf.nVer = h.nCfgVer;
    set.nParaVer = h.nDrvVer;
    // Group counts the set refuses end the check quietly; only files the set can hold are required
    // to round-trip.
    if (!set.SetGroupCounts(h.nVisibleGp, h.nHiddenGp, true)) return;
    set.AllocateCaps();
    size_t k = 0;
    for (int g = 0; g < set.nTotGpNo; ++g) {
        const int n = h.pGpCap[static_cast<size_t>(g)];
        set.AllocateGroup(g, n);
        for (int i = 0; i < n; ++i, ++k) {
            if (conf[k].conf.isAbsent()) return;  // never written
            orva::PARA_ITEM it = orva::PARA_ITEM::FromConf(conf[k].conf, conf[k].gp, conf[k].no);
            // The raw value is stored as 16 bits, and the read-back raw is later compared with the
            // original raw.
            it.setRaw(static_cast<uint16_t>(values[k].raw));
            set.StoreRecord(g, i, it);
        }
        set.FinishGroup(g, n);
    }
    const orva::CFileObj back =
        orva::CFileObj::FromBytes(orva::BuildParFile(set, mdl, "", false), "back.par");
    std::vector<orva::PAR_VALUE> v2;
    std::vector<orva::PAR_CONF_REC> c2;
    orva::MDL_INF m2;
    if (!back.bOpen || !back.ReadValues(v2) || !back.ReadConfiguration(c2) ||
        !back.ReadModelInfo(m2))
        std::abort();
    // pGpCap is compared whole, so every group's capacity must survive the rewrite.
    if (back.HeadInf.pGpCap != h.pGpCap || back.HeadInf.nCfgVer != h.nCfgVer ||
        back.HeadInf.nDevID != h.nDevID || !(m2 == mdl) || v2.size() != values.size())
        std::abort();
    for (size_t i = 0; i < v2.size(); ++i)
        if (v2[i].raw != values[i].raw || !(c2[i].conf == conf[i].conf) || c2[i].gp != conf[i].gp ||
            c2[i].no != conf[i].no)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const orva::CFileObj f =
        orva::CFileObj::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "f.par");
    if (!f.bOpen) return 0;
    (void)f.MainHeaderLength();
    (void)f.SubHeaderLength();
    std::vector<orva::PAR_VALUE> values;
    std::vector<orva::PAR_CONF_REC> conf;
    orva::MDL_INF mdl;
    // All three reads run even when one fails, so each reader meets every input, while the round
    // trip needs all three and the current format.
    const bool gotValues = f.ReadValues(values);
    const bool gotModel = f.ReadModelInfo(mdl);
    const bool gotConf = f.ReadConfiguration(conf);
    if (gotValues && gotModel && gotConf && f.isCurrentParFormat()) RoundTrip(f, values, conf, mdl);
    return 0;
}
