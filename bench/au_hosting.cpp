// One 512-sample stereo block of a registered pass-through Audio Unit through the hosting module
// (input pull with conversion, the render call, conversion to the module's double pins) next to
// calling the unit's render directly on float buffers and then widening its output to doubles,
// the one pass over the block that the module's 64-bit pins cost beyond the call itself. Goal: the
// module at most 1.1 times that peer ("ratio"; "overDirect" is the module over the bare call), all
// three measured in alternation on this thread's CPU clock in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/AUUnit.h"
#include "platform/vdsp/BlockKernels.h"
#include "platform/vdsp/LineAligned.h"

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
    double* pin(uint32_t port) { return sampleOutput(port); }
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
    // The peer: the bare call, then its output widened into the module's own pins.
    void directAndWiden() {
        direct();
        for (uint32_t k = 0; k < 2; ++k) vdsp::widenSamples(floats.data() + k * block, module->pin(k), block);
    }

    bench::Rig base;
    std::vector<double> signal = std::vector<double>(block);
    // On a cache line, as the module's own block is: the peer's loops split no loads either.
    std::vector<float, vdsp::LineAligned<float>> floats = std::vector<float, vdsp::LineAligned<float>>(2 * block);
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

void directAndWiden(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) return state.SkipWithError("the unit did not open");
    for (auto _ : state) {
        r.directAndWiden();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

// Turns of 64 blocks each; the counters are nanoseconds per block and the two ratios.
void moduleOverPeer(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) return state.SkipWithError("the unit did not open");
    double moduleTime = 0.0, directTime = 0.0, peerTime = 0.0;
    auto turn = [](double& total, auto&& step) {
        const double start = bench::threadNanos();
        for (int i = 0; i < 64; ++i) step();
        total += bench::threadNanos() - start;
        benchmark::ClobberMemory();
    };
    for (auto _ : state) {
        turn(moduleTime, [&] { r.module->process(); });
        turn(peerTime, [&] { r.directAndWiden(); });
        turn(directTime, [&] { r.direct(); });
    }
    const double blocks = 64.0 * static_cast<double>(state.iterations());
    state.counters["module_ns"] = moduleTime / blocks;
    state.counters["peer_ns"] = peerTime / blocks;
    state.counters["direct_ns"] = directTime / blocks;
    state.counters["ratio"] = peerTime > 0.0 ? moduleTime / peerTime : 0.0;
    state.counters["overDirect"] = directTime > 0.0 ? moduleTime / directTime : 0.0;
}

BENCHMARK(throughModule);
BENCHMARK(directRender);
BENCHMARK(directAndWiden);
BENCHMARK(moduleOverPeer);

}  // namespace
