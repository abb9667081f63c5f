// One 512-sample stereo block of a registered pass-through Audio Unit through the hosting module
// (input pull with conversion, the render call, conversion to the module's double pins) next to
// calling the unit's render directly on float buffers in the same run. Goal: at most 1.3 times
// the direct call. "ratio" is the module's time over the direct call's, both measured here in
// alternation on this thread. "plainWiden" widens the unit's output block to doubles on its own,
// the one pass over the block the module makes that the direct call does not: directRender plus
// plainWiden over directRender is the least the ratio could be.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/AUUnit.h"
#include "platform/vdsp/BlockKernels.h"

namespace {

using namespace quorel;

constexpr uint32_t block = 512;
constexpr AudioComponentDescription codes{auCode("aufx"), auCode("Bpas"), auCode("Bnch"), 0, 0};

// Copies its input to its output.
class PassUnit : public AUUnit {
public:
    PassUnit() : AUUnit(codes) { channelTable = {{2, 2}}; }

protected:
    OSStatus renderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp* stamp, uint32_t, uint32_t frames,
                       AudioBufferList* data) override {
        AudioUnitRenderActionFlags flags = 0;
        AudioBufferList* in = pullInput(0, frames, stamp, &flags);
        for (uint32_t k = 0; k < data->mNumberBuffers; ++k) {
            auto* out = static_cast<float*>(data->mBuffers[k].mData);
            const auto* source = in != nullptr ? static_cast<const float*>(in->mBuffers[k].mData) : nullptr;
            if (source != nullptr) std::copy(source, source + frames, out);
        }
        return noErr;
    }
};

class Hosted : public DorvelAU {
public:
    using DorvelAU::DorvelAU;
    void feed(const std::vector<double>& signal) {
        for (uint32_t port = 0; port < numSampleIn; ++port) sampleInputs[port] = signal.data();
    }
};

struct Rig {
    Rig() : base(block) {
        static const bool registered = [] {
            AudioComponentRegistration registration{codes, "Bench: Pass", 1, true, [] { return new PassUnit; }};
            registerAudioComponent(registration);
            return true;
        }();
        (void)registered;
        for (uint32_t i = 0; i < block; ++i) signal[i] = 0.5 * std::sin(0.01 * i);
        module = std::make_unique<Hosted>("bench", codes.componentType, codes.componentSubType,
                                          codes.componentManufacturer, "Pass", 2, 2, nullptr);
        if (!module->init(&base.context, &base.settings)) {
            module.reset();
            return;
        }
        module->channelConnectionOperation(portInput, 0, 0);
        module->feed(signal);
        module->start();
        list = static_cast<AudioBufferList*>(::operator new(audioBufferListSize(2)));
        list->mNumberBuffers = 2;
        for (uint32_t k = 0; k < 2; ++k) list->mBuffers[k] = {1, block * 4, floats.data() + k * block};
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
    }
    ~Rig() { ::operator delete(list); }
    void direct() {
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(module->getAudioUnit(), &flags, &stamp, 0, block, list);
        stamp.mSampleTime += block;
    }

    bench::Rig base;
    std::vector<double> signal = std::vector<double>(block);
    std::vector<float> floats = std::vector<float>(2 * block);
    std::unique_ptr<Hosted> module;
    AudioBufferList* list = nullptr;
    AudioTimeStamp stamp{};
};

Rig& rig() {
    static Rig made;
    return made;
}

void throughModule(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) return state.SkipWithError("the unit did not open");
    for (auto _ : state) {
        r.module->process();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void directRender(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) return state.SkipWithError("the unit did not open");
    for (auto _ : state) {
        r.direct();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void plainWiden(benchmark::State& state) {
    Rig& r = rig();
    std::vector<double> pins(2 * block);
    for (auto _ : state) {
        for (uint32_t k = 0; k < 2; ++k) vdsp::widenSamples(r.floats.data() + k * block, pins.data() + k * block, block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void moduleOverDirect(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) return state.SkipWithError("the unit did not open");
    double moduleTime = 0.0, directTime = 0.0;
    for (auto _ : state) {
        double start = bench::threadNanos();
        for (int i = 0; i < 64; ++i) r.module->process();
        moduleTime += bench::threadNanos() - start;
        start = bench::threadNanos();
        for (int i = 0; i < 64; ++i) r.direct();
        directTime += bench::threadNanos() - start;
        benchmark::ClobberMemory();
    }
    state.counters["ratio"] = directTime > 0.0 ? moduleTime / directTime : 0.0;
}

BENCHMARK(throughModule);
BENCHMARK(directRender);
BENCHMARK(plainWiden);
BENCHMARK(moduleOverDirect);

}  // namespace
