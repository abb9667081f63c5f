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

#include "core/Parameter.h"
#include "engine/DSPInfo.h"
#include "modules/audio/DelayLine.h"
#include "modules/audio/MixerITUOut.h"
#include "modules/audio/MixerStereoOut.h"
#include "modules/audio/MixerStraightOut.h"
#include "tests/core/DorvelTestModules.h"

namespace {

using namespace quorel;

constexpr int32_t blockSize = 64;

// A module whose sample inputs read the benchmark's blocks.
template <class M>
class Driven : public M {
public:
    using M::M;
    void feed(const std::vector<std::vector<double>>& blocks) {
        for (size_t i = 0; i < blocks.size() && i < this->sampleInputs.size(); ++i)
            this->sampleInputs[i] = blocks[i].data();
    }
};

std::vector<double> sine(double step, double offset, double scale) {
    std::vector<double> block(blockSize);
    for (int32_t j = 0; j < blockSize; ++j) block[static_cast<size_t>(j)] = offset + scale * std::sin(step * j);
    return block;
}

void setValue(Dorvel& module, int32_t id, double value) {
    module.setParameterValue(module.getParameter(id), value);
    module.fireParameterUpdate(module.getParameter(id), true);
}

void perSample(benchmark::State& state) {
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DelayLine(benchmark::State& state) {
    test::FakeContext context;
    DSPInfo settings(44100, blockSize, 512, 2, 0, false);
    Driven<DelayLine> module(0);
    module.init(&context, &settings);
    setValue(module, DelayLine::idInterpolation, static_cast<double>(state.range(0)));
    const std::vector<std::vector<double>> inputs = {sine(0.1, 0.0, 1.0), sine(0.01, 1000.0, 3.5),
                                                     std::vector<double>(blockSize, 0.0)};
    module.feed(inputs);
    for (auto _ : state) {
        module.process();
        benchmark::ClobberMemory();
    }
    perSample(state);
}
BENCHMARK(BM_DelayLine)->DenseRange(0, 5);

void BM_DelayLine2Hermite(benchmark::State& state) {
    test::FakeContext context;
    DSPInfo settings(44100, blockSize, 512, 2, 0, false);
    Driven<DelayLine> module(1);
    module.init(&context, &settings);
    setValue(module, DelayLine::idInterpolation, 4.0);
    module.feed({sine(0.1, 0.0, 1.0), std::vector<double>(blockSize, 0.0)});
    for (auto _ : state) {
        module.process();
        benchmark::ClobberMemory();
    }
    perSample(state);
}
BENCHMARK(BM_DelayLine2Hermite);

// A running mixer of form M whose every input is a sine of its own.
template <class M, class... A>
std::unique_ptr<Mixer> runningMixer(test::FakeContext& context, DSPInfo& settings,
                                    std::vector<std::vector<double>>& inputs, A... arguments) {
    auto mixer = std::make_unique<Driven<M>>(arguments...);
    mixer->init(&context, &settings);
    for (uint32_t i = 0; i < mixer->getPorts(0).size(); ++i) inputs.push_back(sine(0.01 * (i + 1), 0.0, 0.5));
    mixer->feed(inputs);
    return mixer;
}

// Forms: 0 Mono Mixer 8, 1 Stereo Mixer 8, 2 Mono Mixer 32, 3 Mono ITU Mixer 8, 4 Multi Gain 8.
std::unique_ptr<Mixer> makeMixer(int64_t form, test::FakeContext& context, DSPInfo& settings,
                                 std::vector<std::vector<double>>& inputs) {
    switch (form) {
        case 0: return runningMixer<MixerStereoOut>(context, settings, inputs, 8u, 1u);
        case 1: return runningMixer<MixerStereoOut>(context, settings, inputs, 8u, 2u);
        case 2: return runningMixer<MixerStereoOut>(context, settings, inputs, 32u, 1u);
        case 3: return runningMixer<MixerITUOut>(context, settings, inputs, 8u, 1u);
        default: return runningMixer<MixerStraightOut>(context, settings, inputs, 8u);
    }
}

void BM_Mixer(benchmark::State& state) {
    test::FakeContext context;
    DSPInfo settings(44100, blockSize, 512, 2, 0, false);
    std::vector<std::vector<double>> inputs;
    std::unique_ptr<Mixer> mixer = makeMixer(state.range(0), context, settings, inputs);
    for (int b = 0; b < 8; ++b) mixer->process();  // past the fade-in
    const bool ramp = state.range(1) != 0;
    double volume = 1.0;
    for (auto _ : state) {
        if (ramp) {
            volume = volume == 1.0 ? 0.5 : 1.0;
            setValue(*mixer, Mixer::volumeId(0), volume);
        }
        mixer->process();
        benchmark::ClobberMemory();
    }
    perSample(state);
}
BENCHMARK(BM_Mixer)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

}  // namespace
