// Storing and loading one configuration of about 300 parameters in the configuration
// database (the store runs after every configuration read from a drive or a file, the load
// before every read of a drive's values).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "params/ParaDb.h"

namespace {

orva::PARA_CLASS MakeConfiguration() {
    // 10 groups of 30 parameters, like a full ORVA-B configuration.
    orva::PARA_CLASS s;
    s.DevInf = orva::DEV_INF{3, 2, 0, 1023};
    s.SetGroupCounts(9, 1, true);
    s.AllocateCaps();
    for (int g = 0; g < s.nTotGpNo; ++g) {
        s.AllocateGroup(g, 30);
        for (int n = 0; n < 30; ++n) {
            orva::PARA_CONF c;
            c.MAX_V = 30000;
            c.DEF_V = static_cast<uint16_t>(n);
            c.ATTR_708 = 0x0118;
            c.setPads("Pn" + std::to_string(n));
            c.setPaun("rpm");
            s.StoreRecord(g, n, orva::PARA_ITEM::FromConf(c, g, n));
        }
        s.FinishGroup(g, 30);
    }
    return s;
}

struct TempDb {
    TempDb() {
        char tmpl[] = "/tmp/orva-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        db.open(dir / "cfg.sqlite");
    }
    ~TempDb() {
        db.close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    orva::ConfigDatabase db;
};

void BM_StoreConfiguration(benchmark::State& state) {
    TempDb t;
    const orva::PARA_CLASS set = MakeConfiguration();
    for (auto _ : state)
        if (!t.db.StoreConfiguration(set)) state.SkipWithError("store failed");
    state.counters["params"] = set.totalRecords();
}
BENCHMARK(BM_StoreConfiguration)->Unit(benchmark::kMillisecond);

void BM_LoadConfiguration(benchmark::State& state) {
    TempDb t;
    const orva::PARA_CLASS src = MakeConfiguration();
    if (!t.db.StoreConfiguration(src)) state.SkipWithError("store failed");
    orva::ConfigLoadListener none;
    for (auto _ : state) {
        orva::PARA_CLASS set;
        set.DevInf = src.DevInf;
        if (t.db.LoadConfiguration(set, true, none) != orva::LoadResult::Done)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(set.pParAry.data());
    }
    state.counters["params"] = src.totalRecords();
}
BENCHMARK(BM_LoadConfiguration)->Unit(benchmark::kMillisecond);

}  // namespace
