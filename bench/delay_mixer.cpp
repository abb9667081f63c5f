// Cost per sample of the delay line and of the channel-strip mixers at a block of 64 samples,
// measured on process alone (the inputs are the benchmark's own blocks, no cable pull).
//   BM_DelayLine/<kind>: "Delay Line" with a slowly moving delay near 1000 samples, one run
//     per interpolation kind 0 to 5.
//   BM_DelayLine2Hermite: "Delay Line 2" at 10 ms, "4-point hermite".
//   BM_Mixer/<form>/<ramp>: every strip fed; ramp 0 = settled gains (the vector path of the bus
//     forms), 1 = a volume change every block (the per-sample ramp path).
// Counter per_sample: time per sample of one module.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "modules/audio/DelayLine.h"
#include "modules/audio/MixerITUOut.h"
#include "modules/audio/MixerStereoOut.h"
#include "modules/audio/MixerStraightOut.h"

namespace {

using namespace quorel;
using bench::change;
using bench::countPerSample;
using bench::Fed;
using bench::Rig;

constexpr int32_t blockSize = 64;

std::vector<double> sine(double step, double offset, double scale) {
    std::vector<double> block(blockSize);
    for (int32_t j = 0; j < blockSize; ++j) block[static_cast<size_t>(j)] = offset + scale * std::sin(step * j);
    return block;
}

void BM_DelayLine(benchmark::State& state) {
    Rig rig;
    Fed<DelayLine> module(0);
    module.init(&rig.context, &rig.settings);
    change(module, DelayLine::idInterpolation, static_cast<double>(state.range(0)));
    const std::vector<std::vector<double>> inputs = {sine(0.1, 0.0, 1.0), sine(0.01, 1000.0, 3.5),
                                                     std::vector<double>(blockSize, 0.0)};
    module.point(inputs);
    for (auto _ : state) {
        module.process();
        benchmark::ClobberMemory();
    }
    countPerSample(state, blockSize);
}
BENCHMARK(BM_DelayLine)->DenseRange(0, 5);

void BM_DelayLine2Hermite(benchmark::State& state) {
    Rig rig;
    Fed<DelayLine> module(1);
    module.init(&rig.context, &rig.settings);
    change(module, DelayLine::idInterpolation, 4.0);
    const std::vector<std::vector<double>> inputs = {sine(0.1, 0.0, 1.0), std::vector<double>(blockSize, 0.0)};
    module.point(inputs);  // the blocks live as long as the run
    for (auto _ : state) {
        module.process();
        benchmark::ClobberMemory();
    }
    countPerSample(state, blockSize);
}
BENCHMARK(BM_DelayLine2Hermite);

// A running mixer of form M whose every input is a sine of its own.
template <class M, class... A>
std::unique_ptr<Mixer> runningMixer(Rig& rig, std::vector<std::vector<double>>& inputs, A... arguments) {
    auto mixer = std::make_unique<Fed<M>>(arguments...);
    mixer->init(&rig.context, &rig.settings);
    for (uint32_t i = 0; i < mixer->getPorts(0).size(); ++i) inputs.push_back(sine(0.01 * (i + 1), 0.0, 0.5));
    mixer->point(inputs);
    return mixer;
}

// Forms: 0 Mono Mixer 8, 1 Stereo Mixer 8, 2 Mono Mixer 32, 3 Mono ITU Mixer 8, 4 Multi Gain 8.
std::unique_ptr<Mixer> makeMixer(int64_t form, Rig& rig, std::vector<std::vector<double>>& inputs) {
    switch (form) {
        case 0: return runningMixer<MixerStereoOut>(rig, inputs, 8u, 1u);
        case 1: return runningMixer<MixerStereoOut>(rig, inputs, 8u, 2u);
        case 2: return runningMixer<MixerStereoOut>(rig, inputs, 32u, 1u);
        case 3: return runningMixer<MixerITUOut>(rig, inputs, 8u, 1u);
        default: return runningMixer<MixerStraightOut>(rig, inputs, 8u);
    }
}

void BM_Mixer(benchmark::State& state) {
    Rig rig;
    std::vector<std::vector<double>> inputs;
    std::unique_ptr<Mixer> mixer = makeMixer(state.range(0), rig, inputs);
    for (int b = 0; b < 8; ++b) mixer->process();  // past the fade-in
    const bool ramp = state.range(1) != 0;
    double volume = 1.0;
    for (auto _ : state) {
        if (ramp) {
            volume = volume == 1.0 ? 0.5 : 1.0;
            change(*mixer, Mixer::volumeId(0), volume);
        }
        mixer->process();
        benchmark::ClobberMemory();
    }
    countPerSample(state, blockSize);
}
BENCHMARK(BM_Mixer)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

}  // namespace
