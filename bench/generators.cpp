// Cost per sample of the band-limited oscillators and the noise generator at block 64, each
// module's process() called directly on constant inputs (what cables would hand over).
// BLIT: 440 Hz and 5 kHz (edges per block grow with the frequency); Pulse: 20 and 2000
// harmonics (the closed form costs the same for any count); Noise: each of its three types.
// Counter per_sample: time per output sample.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "engine/DSPInfo.h"
#include "modules/audio/BLITGenerator.h"
#include "modules/audio/NoiseGenerator.h"
#include "modules/audio/PulseGenerator.h"

namespace {

using namespace quorel;

constexpr int32_t blockSize = 64;

class BenchContext : public DorvelContext {
public:
    void addGuiIdleListener(GuiIdleListener*) override {}
    void addNonGuiIdleListener(NonGuiIdleListener*) override {}
    void addFFTSyncListener(FFTSyncListener*) override {}
    void addPreClockListener(ClockListener*) override {}
    void addPostClockListener(ClockListener*) override {}
    bool removeGuiIdleListener(GuiIdleListener*) override { return false; }
    bool removeNonGuiIdleListener(NonGuiIdleListener*) override { return false; }
    bool removeFFTSyncListener(FFTSyncListener*) override { return false; }
    bool removePreClockListener(ClockListener*) override { return false; }
    bool removePostClockListener(ClockListener*) override { return false; }
    SyncSourceManager* getSyncSourceManager() override { return nullptr; }
    DSPInfo* getDSPInfo() override { return nullptr; }
    void pushEvent(int32_t, const InstanceEvent*) override {}
    void OnIdle() override {}
    void notifyNonGuiIdleListeners() override {}
};

// A module whose sample inputs read constant blocks of the benchmark's own.
template <class M>
class Driven : public M {
public:
    using M::M;
    void hold(const std::vector<double>& values) {
        blocks.assign(values.size(), {});
        for (size_t i = 0; i < values.size() && i < this->sampleInputs.size(); ++i) {
            blocks[i].assign(this->portBlockSize, values[i]);
            this->sampleInputs[i] = blocks[i].data();
        }
    }
    const double* output() { return this->m_sampleOut[0]; }

private:
    std::vector<std::vector<double>> blocks;
};

struct Rig {
    BenchContext context;
    DSPInfo settings{44100, blockSize, 512, 2, 0, false};
};

template <class M>
void runModule(benchmark::State& state, Driven<M>& module) {
    for (auto _ : state) {
        module.process();
        benchmark::DoNotOptimize(module.output()[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BLIT(benchmark::State& state) {
    Rig rig;
    Driven<BLITGenerator> module;
    module.init(&rig.context, &rig.settings);
    module.hold({static_cast<double>(state.range(0)), 1.0, 0.5});
    runModule(state, module);
}

void BM_Pulse(benchmark::State& state) {
    Rig rig;
    Driven<PulseGenerator> module;
    module.init(&rig.context, &rig.settings);
    module.hold({440.0, 1.0, static_cast<double>(state.range(0))});
    runModule(state, module);
}

void BM_Noise(benchmark::State& state) {
    Rig rig;
    Driven<NoiseGenerator> module(0);
    module.init(&rig.context, &rig.settings);
    Parameter* type = module.getParameter(NoiseGenerator::idNoiseType);
    module.setParameterValue(type, static_cast<double>(state.range(0)));
    module.fireParameterUpdate(type, true);
    runModule(state, module);
}

}  // namespace

BENCHMARK(BM_BLIT)->ArgName("hz")->Arg(440)->Arg(5000);
BENCHMARK(BM_Pulse)->ArgName("harmonics")->Arg(20)->Arg(2000);
BENCHMARK(BM_Noise)->ArgName("type")->Arg(NoiseGenerator::typeWhite)->Arg(NoiseGenerator::typePink)->Arg(NoiseGenerator::typeHPTri);
