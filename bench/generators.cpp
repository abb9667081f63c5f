// Cost per sample of the band-limited oscillators and the noise generator at block 64, each
// module's process() called directly on constant inputs (what cables would hand over).
// BLIT: 440 Hz and 5 kHz (edges per block grow with the frequency); Pulse: 20 and 2000
// harmonics (the closed form costs the same for any count); Noise: each of its three types.
// Counter per_sample: time per output sample.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "modules/audio/BLITGenerator.h"
#include "modules/audio/NoiseGenerator.h"
#include "modules/audio/PulseGenerator.h"

namespace {

using namespace quorel;
using bench::change;
using bench::countPerSample;
using bench::Fed;
using bench::Rig;

constexpr int32_t blockSize = 64;

template <class M>
void runModule(benchmark::State& state, Fed<M>& module) {
    for (auto _ : state) {
        module.process();
        benchmark::DoNotOptimize(module.output()[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    countPerSample(state, blockSize);
}

void BM_BLIT(benchmark::State& state) {
    Rig rig;
    Fed<BLITGenerator> module;
    module.init(&rig.context, &rig.settings);
    module.hold({static_cast<double>(state.range(0)), 1.0, 0.5});
    runModule(state, module);
}

void BM_Pulse(benchmark::State& state) {
    Rig rig;
    Fed<PulseGenerator> module;
    module.init(&rig.context, &rig.settings);
    module.hold({440.0, 1.0, static_cast<double>(state.range(0))});
    runModule(state, module);
}

void BM_Noise(benchmark::State& state) {
    Rig rig;
    Fed<NoiseGenerator> module(0);
    module.init(&rig.context, &rig.settings);
    change(module, NoiseGenerator::idNoiseType, static_cast<double>(state.range(0)));
    runModule(state, module);
}

}  // namespace

BENCHMARK(BM_BLIT)->ArgName("hz")->Arg(440)->Arg(5000);
BENCHMARK(BM_Pulse)->ArgName("harmonics")->Arg(20)->Arg(2000);
BENCHMARK(BM_Noise)->ArgName("type")->Arg(NoiseGenerator::typeWhite)->Arg(NoiseGenerator::typePink)->Arg(NoiseGenerator::typeHPTri);
