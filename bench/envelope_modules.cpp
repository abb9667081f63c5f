// Processing cost per sample of the envelope, follower, smoother, accumulator, allpass and wave
// viewer modules at block size 64, each fed signals that keep it busy (gates that open and close,
// triggers, moving delays). Counter per_sample: time per sample of one block call.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "bench/BenchContext.h"
#include "modules/audio/ADSREnvelope.h"
#include "modules/audio/Accum.h"
#include "modules/audio/AllpassFilter.h"
#include "modules/audio/AllpassFilter2.h"
#include "modules/audio/BasicADSREnvelope.h"
#include "modules/audio/BasicExpEnvelope.h"
#include "modules/audio/BasicSmoother.h"
#include "modules/audio/DorvelAR.h"
#include "modules/audio/Envelope.h"
#include "modules/audio/EnvelopeFollower.h"
#include "modules/audio/ExpEnvelope.h"
#include "modules/audio/Smoother.h"
#include "modules/audio/WaveViewer.h"
#include "platform/vdsp/LaneSet.h"

namespace {

using namespace quorel;
using bench::change;
using bench::countPerSample;
using bench::Fed;
using bench::Rig;
using bench::alternate;

constexpr int32_t blockSize = 64;
constexpr size_t blocksPerLoop = 32;  // the signals repeat after this many blocks
// 64 * 32 = 2048 samples, the length of every signal that measure() steps through.
constexpr size_t loopLength = blockSize * blocksPerLoop;

using Signal = std::vector<double>;

// 1.0 for `on` samples out of every `period`.
Signal gate(size_t period, size_t on) {
    Signal s(loopLength);
    // The pattern restarts with the loop, not with the period. gate(700, 400) is high from 0, 700
    // and 1400; its last low stretch runs from 1800 to 2047, so it lasts 248 samples instead of
    // 300.
    for (size_t i = 0; i < loopLength; ++i) s[i] = i % period < on ? 1.0 : 0.0;
    return s;
}
// One sample high per period. The loop end shortens the last gap: pulses(1000) fires at 0, 1000
// and 2000, then again 48 samples later.
Signal pulses(size_t period) { return gate(period, 1); }
Signal constant(double value) { return Signal(loopLength, value); }
// A whole number of cycles joins without a jump when the loop repeats. Seven cycles are about 293
// samples each.
Signal sine(double cycles) {
    Signal s(loopLength);
    for (size_t i = 0; i < loopLength; ++i) s[i] = std::sin(6.283185307179586 * cycles * i / loopLength);
    return s;
}
// Stops one step short of the end value, then jumps back to the start value when the loop repeats.
Signal slowRamp(double from, double to) {
    Signal s(loopLength);
    for (size_t i = 0; i < loopLength; ++i) s[i] = from + (to - from) * i / loopLength;
    return s;
}

// Runs one module of type M with inputs[k] on input k. Each signal must hold loopLength samples,
// since the last block reads 1984 to 2047. The trailing arguments go to the module's constructor;
// prepare may be null, and runs after init and before start.
template <class M, class... A>
void measure(benchmark::State& state, const std::vector<Signal>& inputs, void (*prepare)(M&), A... arguments) {
    Rig rig;
    auto module = std::make_unique<Fed<M>>(arguments...);
    module->setContext(&rig.context);
    module->init(&rig.context, &rig.settings);
    if (prepare != nullptr) prepare(*module);
    module->start();
    size_t block = 0;
    for (auto _ : state) {
        const size_t offset = block * blockSize;
        // Hands over the address of the current block. The signals belong to the caller's
        // argument, which lives until measure() returns. This step is inside the timed loop, so it
        // is part of the reported cost.
        for (size_t k = 0; k < inputs.size(); ++k) module->point(static_cast<uint32_t>(k), inputs[k].data() + offset);
        module->process();
        block = block + 1 < blocksPerLoop ? block + 1 : 0;
    }
    countPerSample(state, blockSize);
}

// One shape for both graphical envelope runs: up from 0 to 1, down to a half and back to 0, with
// the first coordinate rising from point to point.
void points(Envelope& m) {
    m.addPoint(0.0, 0.0);
    m.addPoint(0.001, 1.0);
    m.addPoint(0.005, 0.5);
    m.addPoint(0.02, 0.0);
}

// The pulses fall both inside and outside the open gate: 300 and 900 come while it is high, 600
// and 1200 while it is low.
void BM_ADSREnvelope(benchmark::State& state) { measure<ADSREnvelope>(state, {gate(700, 400), pulses(300)}, nullptr); }
void BM_AHDSREnvelope(benchmark::State& state) { measure<AHDSREnvelope>(state, {gate(700, 400), pulses(300)}, nullptr); }
void BM_BasicADSREnvelope(benchmark::State& state) {
    measure<BasicADSREnvelope>(state, {constant(2), constant(3), constant(60), constant(4), gate(700, 400)}, nullptr);
}
void BM_BasicAHDSREnvelope(benchmark::State& state) {
    measure<BasicAHDSREnvelope>(
        state, {constant(2), constant(1), constant(3), constant(60), constant(4), gate(700, 400)}, nullptr);
}
// The unary plus turns the lambda into the plain function pointer that prepare is, so such a
// lambda cannot capture anything.
void BM_DorvelAR(benchmark::State& state) {
    measure<DorvelAR>(state, {constant(100), constant(200), gate(900, 500), pulses(1000)},
                      +[](DorvelAR& m) { change(m, DorvelAR::idAttackCurve, 2.0); });
}
void BM_ExpEnvelope(benchmark::State& state) { measure<ExpEnvelope>(state, {pulses(500)}, nullptr); }
void BM_BasicExpEnvelope(benchmark::State& state) {
    measure<BasicExpEnvelope>(state, {pulses(500), slowRamp(10, 20)}, nullptr);
}
// The final 0 is the constructor argument. The basic form below passes 1 and takes four inputs
// instead of one.
void BM_GraphicalTriggeredEnvelope(benchmark::State& state) {
    measure<Envelope>(state, {pulses(1000)}, +[](Envelope& m) { points(m); }, 0);
}
void BM_GraphicalBasicEnvelope(benchmark::State& state) {
    measure<Envelope>(state, {slowRamp(0, 900), slowRamp(100, 200), slowRamp(0, 50), slowRamp(800, 0)},
                      +[](Envelope& m) { points(m); }, 1);
}
void BM_EnvelopeFollower(benchmark::State& state) { measure<EnvelopeFollower>(state, {sine(7)}, nullptr); }
void BM_Smoother(benchmark::State& state) { measure<Smoother>(state, {sine(7)}, nullptr); }
void BM_BasicSmoother(benchmark::State& state) { measure<BasicSmoother>(state, {sine(7), slowRamp(10, 20)}, nullptr); }
void BM_Accum(benchmark::State& state) {
    measure<Accum>(state, {constant(0.37), constant(0), constant(0), constant(-1), constant(1)},
                   +[](Accum& m) { m.setParameterValue(m.getParameter(Accum::idLoop), true);
                                   m.fireParameterUpdate(m.getParameter(Accum::idLoop), true); });
}
void BM_AllpassFilter(benchmark::State& state) { measure<AllpassFilter>(state, {sine(7), slowRamp(5, 10)}, nullptr); }
// The ramp moves about 0.1 per sample, so the second input keeps passing through fractional
// values.
void BM_AllpassFilter2(benchmark::State& state) {
    measure<AllpassFilter2>(state, {sine(7), slowRamp(100.25, 300.75)}, nullptr);
}
void BM_WaveViewer(benchmark::State& state) { measure<WaveViewer>(state, {sine(7), sine(3)}, nullptr, 2u, false); }
// This gate's period is longer than the loop, so the loop sets the rhythm: high for samples 0 to
// 1999, low for the last 48, then high again.
void BM_BasicWaveViewer(benchmark::State& state) {
    measure<WaveViewer>(state, {sine(7), sine(3), gate(3000, 2000), constant(0)}, nullptr, 2u, true);
}

// 200 envelopes at block 64 through the type's lane kernel against the same 200 through process()
// one after another, per module per block. Each member has its own times and a gate of its own
// that opens and closes at block starts every few dozen blocks, so that most blocks are steady
// attacks, decays, sustains and releases. Argument: the lanes' width in bits (0: the one the kernel
// picks; 256 the AVX2 version, 512 the AVX-512 one, 128 the baseline).
void BM_ADSRLanes(benchmark::State& state) {
    constexpr size_t members = 200;
    constexpr size_t patternBlocks = 96;
    // Declared first, so a forced width stays in effect until the function returns. It is left
    // empty for argument 0.
    std::optional<vdsp::ForcedLaneSet> forced;
    // For 0 the short circuit skips the emplace. Otherwise taken tells whether the width could be
    // forced, and a false value skips the run rather than measuring another width under this
    // label.
    if (state.range(0) != 0 && !forced.emplace(bench::laneSetOfBits(state.range(0))).taken) {
        state.SkipWithError("the processor has no lanes of that width");
        return;
    }
    Rig rig;
    std::vector<Signal> gates;
    for (size_t g = 0; g < 8; ++g) {
        Signal s(patternBlocks * blockSize);
        // Counted in blocks. Gate 0 is open for 8 of 20; gate 7 for 62 of 83, as 83 * 75 / 100
        // rounds down.
        const size_t period = 20 + 9 * g;
        const size_t on = period * (40 + 5 * g) / 100;
        // i / blockSize is the same for all 64 samples of a block, so the level can change only at
        // a block start.
        for (size_t i = 0; i < s.size(); ++i) s[i] = (i / blockSize) % period < on ? 1.0 : 0.0;
        gates.push_back(std::move(s));
    }
    const Signal quiet(blockSize, 0.0);
    // Called twice to give each side its own modules with equal settings; a shared set would have
    // its envelopes advanced by both sides.
    auto makeSet = [&] {
        std::vector<std::unique_ptr<Fed<ADSREnvelope>>> set;
        for (size_t i = 0; i < members; ++i) {
            auto m = std::make_unique<Fed<ADSREnvelope>>();
            m->setContext(&rig.context);
            m->init(&rig.context, &rig.settings);
            // The four settings repeat after 7, 5, 4 and 6 members, so a combination returns only
            // after 420. All 200 members therefore differ.
            change(*m, ADSREnvelope::idAttack, 5.0 + static_cast<double>(i % 7) * 6.0);
            change(*m, m->idDecay(), 20.0 + static_cast<double>(i % 5) * 40.0);
            change(*m, m->idSustain(), 40.0 + static_cast<double>(i % 4) * 10.0);
            change(*m, m->idRelease(), 50.0 + static_cast<double>(i % 6) * 50.0);
            m->start();
            m->point(1, quiet.data());
            set.push_back(std::move(m));
        }
        return set;
    };
    auto lanes = makeSet();
    auto alone = makeSet();
    // Plain pointers for the kernel call; lanes keeps the ownership and must stay unchanged while
    // they are in use.
    std::vector<Dorvel*> laneMembers;
    for (auto& m : lanes) laneMembers.push_back(m.get());
    // Separate positions take both sets through the same sequence of blocks, however the rounds
    // alternate.
    size_t laneBlock = 0;
    size_t aloneBlock = 0;
    // Members share 8 gates but start 7 blocks apart, modulo 96: member 8 reads gate 0 like member
    // 0, but 56 blocks ahead. Both sides call this inside their timed part, so its cost is in both
    // figures.
    auto feed = [&](std::vector<std::unique_ptr<Fed<ADSREnvelope>>>& set, size_t block) {
        for (size_t i = 0; i < members; ++i)
            set[i]->point(0, gates[i % 8].data() + ((block + 7 * i) % patternBlocks) * blockSize);
    };
    const auto [kernel, process] = alternate(
        state, 16,
        [&] {
            feed(lanes, laneBlock++);
            ADSREnvelope::processLanes(laneMembers.data(), laneMembers.size());
        },
        [&] {
            feed(alone, aloneBlock++);
            for (auto& m : alone) m->process();
        });
    state.counters["lanes_ns_per_module"] = kernel / members;
    state.counters["process_ns_per_module"] = process / members;
    // Below 1 the kernel is faster than the separate process() calls. The test avoids a division
    // by zero.
    state.counters["ratio"] = process > 0 ? kernel / process : 0.0;
}
BENCHMARK(BM_ADSRLanes)->ArgName("bits")->Arg(0)->Arg(512)->Arg(256)->Arg(128);

}  // namespace

BENCHMARK(BM_ADSREnvelope);
BENCHMARK(BM_AHDSREnvelope);
BENCHMARK(BM_BasicADSREnvelope);
BENCHMARK(BM_BasicAHDSREnvelope);
BENCHMARK(BM_DorvelAR);
BENCHMARK(BM_ExpEnvelope);
BENCHMARK(BM_BasicExpEnvelope);
BENCHMARK(BM_GraphicalTriggeredEnvelope);
BENCHMARK(BM_GraphicalBasicEnvelope);
BENCHMARK(BM_EnvelopeFollower);
BENCHMARK(BM_Smoother);
BENCHMARK(BM_BasicSmoother);
BENCHMARK(BM_Accum);
BENCHMARK(BM_AllpassFilter);
BENCHMARK(BM_AllpassFilter2);
BENCHMARK(BM_WaveViewer);
BENCHMARK(BM_BasicWaveViewer);
