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

// Forms: 0 Mono Mixer 8, 1 Stereo Mixer 8, 2 Mono Mixer 32, 3 Mono ITU Mixer 8, 4 Multi Gain 8.
std::unique_ptr<Mixer> makeMixer(int64_t form) {
    switch (form) {
        case 0: return std::make_unique<Driven<MixerStereoOut>>(8, 1);
        case 1: return std::make_unique<Driven<MixerStereoOut>>(8, 2);
        case 2: return std::make_unique<Driven<MixerStereoOut>>(32, 1);
        case 3: return std::make_unique<Driven<MixerITUOut>>(8, 1);
        default: return std::make_unique<Driven<MixerStraightOut>>(8);
    }
}

void feedMixer(Mixer& mixer, const std::vector<std::vector<double>>& inputs) {
    // Every form is a Driven<...>; the feed only needs the base's input pointers.
    if (auto* m = dynamic_cast<Driven<MixerStereoOut>*>(&mixer)) m->feed(inputs);
    if (auto* m = dynamic_cast<Driven<MixerITUOut>*>(&mixer)) m->feed(inputs);
    if (auto* m = dynamic_cast<Driven<MixerStraightOut>*>(&mixer)) m->feed(inputs);
}

void BM_Mixer(benchmark::State& state) {
    test::FakeContext context;
    DSPInfo settings(44100, blockSize, 512, 2, 0, false);
    std::unique_ptr<Mixer> mixer = makeMixer(state.range(0));
    mixer->init(&context, &settings);
    std::vector<std::vector<double>> inputs;
    for (uint32_t i = 0; i < mixer->getPorts(0).size(); ++i) inputs.push_back(sine(0.01 * (i + 1), 0.0, 0.5));
    feedMixer(*mixer, inputs);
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
