// One 512-sample block of a hosted VST2 plug-in through the module (time information, events,
// sample conversion, the plug-in's process call, its MIDI) next to calling the same plug-in's
// process routine directly on buffers of the same kind in the same run: a Debian effect
// (single precision) and our pass-through test plug-in (double precision, and single through
// the direct call). Goal: at most 1.2 times the direct call for the Debian effect.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/DSPInfo.h"
#include "hosting/vst2/DorvelVST.h"

namespace {

using namespace quorel;

// Times one block of a VST2 effect along two routes: the host module's process and the effect's
// own process routine called straight on prepared buffers. A Rig loads a plug-in once, keeps its
// module running and owns the buffers of the direct route. The two accessor functions each hold
// one static Rig, so the benchmarks of one plug-in share a single effect instance and whatever
// state earlier blocks left in it. If loading fails the Rig has no module, and each benchmark that
// uses it reports an error instead of a time.
constexpr int32_t block = 512;

// Opens up the module's protected input side, so the benchmark can supply the samples that cables
// would otherwise bring.
class Hosted : public DorvelVST {
public:
    using DorvelVST::DorvelVST;
    // Fills the module's own input buffers with a quiet sine and points the inputs at them. The
    // port number shifts the phase, so channels differ: at sample 0, port 0 holds 0 and port 1
    // holds 0.5 * sin(0.01). It is called once per Rig, and every timed block is then pointed at
    // this same data.
    void feed() {
        for (uint32_t port = 0; port < numSampleIn; ++port) {
            for (int32_t s = 0; s < block; ++s) m_sampleIn[port][s] = 0.5 * std::sin(0.01 * (s + port));
            sampleInputs[port] = m_sampleIn[port];
        }
    }
};

struct Rig {
    // Leaves module null when the file is absent or loading fails; the buffers and pointer lists
    // then stay empty, so a benchmark must test module before it touches anything else here.
    explicit Rig(const std::string& path, const std::string& type) : base(block) {
        if (!std::filesystem::exists(path)) return;
        module = std::make_unique<Hosted>(type, "bench", "", path);
        // An init that succeeds without yielding an effect counts as a failure too, because the
        // direct route needs the AEffect itself. The module is dropped before start, so the
        // destructor has nothing to stop.
        if (!module->init(&base.context, &base.settings) || module->getEffect() == nullptr) {
            module.reset();
            return;
        }
        // The direct calls rely on this start as well, since they run the very effect that the
        // module hosts.
        module->start();
        module->feed();
        const AEffect* effect = module->getEffect();
        // One channel count serves both directions, so the pointer lists are long enough for
        // whichever side is wider, and never shorter than two: an effect with 1 input and 2
        // outputs gets 2 of each.
        const int32_t channels = std::max({effect->numInputs, effect->numOutputs, 2});
        // Inputs take the first half and outputs the second. With 2 channels that makes 2048
        // values: inputs at 0 and 512, outputs at 1024 and 1536. The full size is set before any
        // address is taken, because a later reallocation would leave the stored pointers dangling.
        floats.assign(size_t(channels) * 2 * block, 0.25f);
        doubles.assign(size_t(channels) * 2 * block, 0.25);
        for (int32_t c = 0; c < channels; ++c) {
            floatIns.push_back(&floats[size_t(c) * block]);
            floatOuts.push_back(&floats[size_t(channels + c) * block]);
            doubleIns.push_back(&doubles[size_t(c) * block]);
            doubleOuts.push_back(&doubles[size_t(channels + c) * block]);
        }
    }
    // Stops the module while it is still whole; the members are destroyed only after this body has
    // run.
    ~Rig() {
        if (module) module->stop();
    }
    // Declared before module, so it is built first and destroyed last: module was initialised with
    // pointers to the context and settings in here.
    bench::Rig base;
    std::unique_ptr<Hosted> module;
    std::vector<float> floats;
    std::vector<double> doubles;
    // These point into floats and doubles above, so those vectors must not be resized once the
    // lists are filled.
    std::vector<float*> floatIns, floatOuts;
    std::vector<double*> doubleIns, doubleOuts;
};

// A fixed path on the machine; where no such file exists, the benchmarks of this effect are
// skipped and the others still run.
const std::string debianEffect = "/usr/lib/vst/MaBitcrush-vst.so";

// The static is built on the first call, so the plug-in loads only when one of its benchmarks
// runs, and the load falls outside the timed loop. Later calls get the same Rig, which lives until
// the program exits.
Rig& debian() {
    static Rig rig(debianEffect, "0");
    return rig;
}

// Built on first use and shared, like the Rig above. DORVEL_TEST_VST is the directory of the test
// plug-in and is fixed at compile time, so the build decides which of the two definitions is used.
Rig& ours() {
#ifdef DORVEL_TEST_VST
    static Rig rig(std::string(DORVEL_TEST_VST) + "/Testpass.so", "1148473441");
#else
    static Rig rig("", "");
#endif
    return rig;
}

// Times the hosted route: whatever the module does around the plug-in's process call is included.
// The clobber makes the compiler treat memory as read, so the output writes can't be dropped.
void throughModule(benchmark::State& state, Rig& rig) {
    if (!rig.module) {
        state.SkipWithError("the plug-in is not installed");
        return;
    }
    for (auto _ : state) {
        rig.module->process();
        benchmark::ClobberMemory();
    }
    // Counts sample frames, not samples per channel, so the rates of both routes compare directly
    // whatever the channel count.
    state.SetItemsProcessed(state.iterations() * block);
}

// Baseline in single precision: nothing but the plug-in's routine is inside the loop. Its input is
// the constant 0.25 laid down by the Rig, not the sine the module reads. The module keeps
// ownership of the effect.
void directSingle(benchmark::State& state, Rig& rig) {
    if (!rig.module) {
        state.SkipWithError("the plug-in is not installed");
        return;
    }
    AEffect* effect = rig.module->getEffect();
    for (auto _ : state) {
        effect->processReplacing(effect, rig.floatIns.data(), rig.floatOuts.data(), block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

// Baseline in double precision. A missing module and an effect that offers no double routine end
// in the same skip, since a null effect stands for the first case and a null function pointer for
// the second.
void directDouble(benchmark::State& state, Rig& rig) {
    AEffect* effect = rig.module ? rig.module->getEffect() : nullptr;
    if (effect == nullptr || effect->processDoubleReplacing == nullptr) {
        state.SkipWithError("no double-precision processing");
        return;
    }
    for (auto _ : state) {
        effect->processDoubleReplacing(effect, rig.doubleIns.data(), rig.doubleOuts.data(), block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

// BENCHMARK registers functions that take only the state, so these wrappers bind each measuring
// routine to its Rig and give the report its names.
void debianThroughModule(benchmark::State& state) { throughModule(state, debian()); }
void debianDirect(benchmark::State& state) { directSingle(state, debian()); }
void oursThroughModule(benchmark::State& state) { throughModule(state, ours()); }
void oursDirectDouble(benchmark::State& state) { directDouble(state, ours()); }
void oursDirectSingle(benchmark::State& state) { directSingle(state, ours()); }

// Each module run is registered next to the direct runs of the same plug-in, so the figures to be
// divided stand together in the report.
BENCHMARK(debianThroughModule);
BENCHMARK(debianDirect);
BENCHMARK(oursThroughModule);
BENCHMARK(oursDirectDouble);
BENCHMARK(oursDirectSingle);

}  // namespace
