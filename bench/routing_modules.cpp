// Processing cost of the routing, mixing and monitoring modules at block 64 (44100 Hz), one
// benchmark per module class, called as the engine calls it (process, or the clock tick of an
// output-less module) on inputs holding a sine. Matrices run with one crosspoint per input on
// (the diagonal), mixers with every gain set, crossfaders at a position between the ends.
// Counter per_sample: time per sample of one block. Gain also reports x_plain: its block's time
// over that of a plain multiply loop over the same two blocks, built for the same processors as
// the module's kernel and timed in rounds alternating with the module's (goal: at most 1.2).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/BenchContext.h"
#include "modules/audio/AudioLevelMeter.h"
#include "modules/audio/AudioMatrix.h"
#include "modules/audio/AudioMatrix2.h"
#include "modules/audio/AudioMonitor.h"
#include "modules/audio/AudioStats.h"
#include "modules/audio/AudioSwitcher.h"
#include "modules/audio/AudioSwitcher2.h"
#include "modules/audio/AudioValueDisplay.h"
#include "modules/audio/BasicCrossFader.h"
#include "modules/audio/BasicFrossCader.h"
#include "modules/audio/CrossFader.h"
#include "modules/audio/FrossCader.h"
#include "modules/audio/Gain.h"
#include "modules/audio/Gate.h"
#include "modules/audio/MatrixMixer.h"

namespace {

using namespace quorel;
using bench::countPerSample;
using bench::Rig;
using bench::edit;

constexpr int32_t blockSize = 64;

// A module whose own input blocks hold a sine and whose first input counts as connected.
template <class M>
class Fed : public M {
public:
    using M::M;
    void fill() {
        for (size_t i = 0; i < this->m_sampleIn.size(); ++i) {
            for (uint32_t k = 0; k < this->portBlockSize; ++k) this->m_sampleIn[i][k] = std::sin(0.01 * (k + 7 * i));
            this->sampleInputs[i] = this->m_sampleIn[i];
        }
        if (!this->inputPorts.empty()) this->inputPorts[0].connectionCount = 1;
    }
    const double* input(uint32_t i) const { return this->sampleInputs[i]; }
    double* output(uint32_t i) { return this->m_sampleOut[i]; }
};

template <class M, class Prepare, class... A>
void run(benchmark::State& state, Prepare prepare, A... arguments) {
    Rig rig;
    auto module = std::make_unique<Fed<M>>(arguments...);
    module->init(&rig.context, &rig.settings);
    module->fill();
    prepare(*module);
    int64_t cycle = 0;
    for (auto _ : state) {
        cycle += blockSize;
        if constexpr (std::is_base_of_v<ClockListener, M>) {
            if (module->getPortCount(portOutput, portSample) == 0) {
                module->clockTick(cycle, ClockListener::postClockPhase);
                continue;
            }
        }
        module->process();
        benchmark::ClobberMemory();
    }
    countPerSample(state, blockSize);
}

template <class M>
void diagonal(M& m) {
    for (uint32_t i = 0; i < m.getSize(); ++i) edit(m, static_cast<int32_t>(i * m.getSize() + i), 1.0);
}
template <class M>
void everyGain(M& m) {
    for (uint32_t i = 0; i < m.getSize() * m.getSize(); ++i) edit(m, static_cast<int32_t>(i), 0.5);
}
auto nothing = [](Dorvel&) {};

PLAIN_LOOP_CLONES
void plainMultiply(const double* __restrict in, double* __restrict out, double gain, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) out[k] = gain * in[k];
}

// The module's two inputs into its two outputs at the module's own gain.
template <class M>
void plainGain(M& m) {
    for (uint32_t c = 0; c < 2; ++c) plainMultiply(m.input(c), m.output(c), m.getCurrentGain(), blockSize);
    benchmark::ClobberMemory();
}

void BM_Gain(benchmark::State& s) {
    Rig rig;
    Fed<Gain> module(false);
    module.init(&rig.context, &rig.settings);
    module.fill();
    // Past the start's ramp to the steady gain, the case the plain loop stands for.
    for (int block = 0; block < 1000; ++block) module.process();
    const auto [gain, plain] = bench::alternate(
        s, 64,
        [&] {
            module.process();
            benchmark::ClobberMemory();
        },
        [&] { plainGain(module); });
    s.counters["per_sample"] = gain * 1e-9 / blockSize;
    s.counters["block_ns"] = gain;
    s.counters["plain_ns"] = plain;
    s.counters["x_plain"] = gain / plain;
}

void BM_PlainMultiplyLoop(benchmark::State& s) {
    Rig rig;
    Fed<Gain> module(false);
    module.init(&rig.context, &rig.settings);
    module.fill();
    for (auto _ : s) plainGain(module);
    countPerSample(s, blockSize);
}
void BM_Gate(benchmark::State& s) { run<Gate>(s, [](Dorvel& m) { edit(m, Gate::idGate, 1.0); }); }
void BM_AudioMatrix(benchmark::State& s) { run<AudioMatrix>(s, [](auto& m) { diagonal(m); }); }
void BM_AudioMatrix2Stereo64(benchmark::State& s) { run<AudioMatrix2>(s, [](auto& m) { diagonal(m); }, 64, true); }
void BM_AudioSwitcher(benchmark::State& s) { run<AudioSwitcher>(s, [](Dorvel& m) { edit(m, 17, 1.0); }); }
void BM_AudioSwitcher2Stereo128(benchmark::State& s) {
    run<AudioSwitcher2>(s, [](Dorvel& m) { edit(m, 129, 1.0); }, 128, true);
}
void BM_MatrixMixer16(benchmark::State& s) { run<MatrixMixer>(s, [](auto& m) { everyGain(m); }, 16u, false); }
void BM_MatrixMixerStereo16(benchmark::State& s) { run<MatrixMixer>(s, [](auto& m) { everyGain(m); }, 16u, true); }
void BM_CrossFader(benchmark::State& s) { run<CrossFader>(s, [](Dorvel& m) { edit(m, 0, 0.3); }); }
void BM_FrossCader(benchmark::State& s) { run<FrossCader>(s, [](Dorvel& m) { edit(m, 0, 0.3); }); }
void BM_BasicCrossFader(benchmark::State& s) { run<BasicCrossFader>(s, [](Dorvel& m) { edit(m, 0, 6.0); }); }
void BM_BasicFrossCader(benchmark::State& s) { run<BasicFrossCader>(s, [](Dorvel& m) { edit(m, 0, 6.0); }); }
void BM_AudioMonitor(benchmark::State& s) { run<AudioMonitor>(s, nothing); }
void BM_AudioStats(benchmark::State& s) { run<AudioStats>(s, nothing, false); }
void BM_AudioStatsPassthrough(benchmark::State& s) { run<AudioStats>(s, nothing, true); }
void BM_AudioLevelMeter(benchmark::State& s) { run<AudioLevelMeter>(s, nothing); }
void BM_AudioValueDisplay(benchmark::State& s) { run<AudioValueDisplay>(s, nothing, 0); }

BENCHMARK(BM_Gain);
BENCHMARK(BM_PlainMultiplyLoop);
BENCHMARK(BM_Gate);
BENCHMARK(BM_AudioMatrix);
BENCHMARK(BM_AudioMatrix2Stereo64);
BENCHMARK(BM_AudioSwitcher);
BENCHMARK(BM_AudioSwitcher2Stereo128);
BENCHMARK(BM_MatrixMixer16);
BENCHMARK(BM_MatrixMixerStereo16);
BENCHMARK(BM_CrossFader);
BENCHMARK(BM_FrossCader);
BENCHMARK(BM_BasicCrossFader);
BENCHMARK(BM_BasicFrossCader);
BENCHMARK(BM_AudioMonitor);
BENCHMARK(BM_AudioStats);
BENCHMARK(BM_AudioStatsPassthrough);
BENCHMARK(BM_AudioLevelMeter);
BENCHMARK(BM_AudioValueDisplay);

}  // namespace
