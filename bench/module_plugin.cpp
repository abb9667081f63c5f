// One 512-sample block through the module-interface plug-in module (sample conversion both ways,
// the MIDI and time records, the bundle's process routine) next to calling the same bundle's
// process routine directly on float buffers of the same kind, in alternating rounds of the same
// run. Our own test bundle's "Plain" type: one input, one output, a gain. Goal: at most 1.2.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "hosting/module/DorvelPlug.h"

namespace {

using namespace quorel;

constexpr int32_t block = 512;

#ifdef DORVEL_TEST_MODULES
const std::string bundlePath = std::string(DORVEL_TEST_MODULES) + "/Testmodule.so";
#else
const std::string bundlePath;
#endif

void BM_ModulePluginBlock(benchmark::State& state) {
    if (bundlePath.empty() || !std::filesystem::exists(bundlePath)) {
        state.SkipWithError("the test bundle is not built (configure with the tests)");
        return;
    }
    bench::Rig rig(block);
    bench::Fed<DorvelPlug> module("com.dorvel.test.Plain", "Plain", bundlePath);
    if (!module.init(&rig.context, &rig.settings) || module.getInstance() == nullptr) {
        state.SkipWithError("the test bundle's Plain type did not load");
        return;
    }
    std::vector<double> input(block);
    for (int32_t s = 0; s < block; ++s) input[s] = 0.5 * std::sin(0.01 * s);
    module.point(0, input.data());
    module.start();

    DorvelSdkInstance* instance = module.getInstance();
    std::vector<float> floatIn(block, 0.25f), floatOut(block);
    float* ins[] = {floatIn.data()};
    float* outs[] = {floatOut.data()};
    DorvelSdkTimeInfo timeOut{};
    const auto [throughModule, direct] = bench::alternate(
        state, 200, [&] {
            module.process();
            benchmark::ClobberMemory();
        },
        [&] {
            instance->process(instance, ins, outs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &timeOut);
            benchmark::ClobberMemory();
        });
    state.counters["module_ns"] = throughModule;
    state.counters["direct_ns"] = direct;
    state.counters["ratio"] = direct > 0.0 ? throughModule / direct : 0.0;
    module.stop();
}
BENCHMARK(BM_ModulePluginBlock);

}  // namespace
