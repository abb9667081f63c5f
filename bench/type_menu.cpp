// The canvas's Insert tree: building the module-type tree of the background menu from the whole
// catalogue (order, folders, labels) against a plain std::sort of copies of the same entries
// under the same order in the same run (goal: at most 3 times).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "bench/BenchContext.h"
#include "core/StringRoutines.h"
#include "gui/canvas/CanvasMenus.h"
#include "registry/Factory.h"

namespace {

using namespace quorel;

void BM_InsertTree(benchmark::State& state) {
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    double measured = 0, reference = 0;
    for (auto _ : state) {
        double start = bench::threadNanos();
        auto tree = buildModuleTree(types, false);
        benchmark::DoNotOptimize(tree.get());
        measured += bench::threadNanos() - start;

        start = bench::threadNanos();
        std::vector<std::tuple<std::string, std::string, std::string, size_t>> entries;
        entries.reserve(types.size());
        for (size_t i = 0; i < types.size(); ++i)
            entries.emplace_back(asciiLowercase(types[i].menuPath), types[i].menuPath, types[i].typeId, i);
        std::sort(entries.begin(), entries.end());
        benchmark::DoNotOptimize(entries.data());
        reference += bench::threadNanos() - start;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["types"] = static_cast<double>(types.size());
    state.counters["tree_us"] = measured / rounds * 1e-3;
    state.counters["sort_us"] = reference / rounds * 1e-3;
    state.counters["ratio"] = measured / reference;
}
BENCHMARK(BM_InsertTree)->Unit(benchmark::kMicrosecond);

}  // namespace
