// Cost per sample of the biquad filter module at block 64 (its process call, with the
// coefficients computed once per block from the control inputs), next to a plain direct-form I
// biquad loop in doubles with fixed coefficients, and the module with a control that changes
// every block. Goal: the module within 1.5 times the plain loop.
// Counter per_sample: time per sample.
//
// Voices: 200 filters, each on its own input at its own cutoff, through the lane kernel (in the
// instruction set the first argument names by its register width) and through process() one
// after another, timed in alternating rounds of as many blocks as the second argument says.
// Rounds of one block are an engine's cycle (the kernel among scalar work); after longer scalar
// rounds a processor may first power up its wide units. Counters: per_module_block, the kernel's
// time per module and block; process_ns, that of process(); x_process, the first over the second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "modules/audio/BiquadFilter.h"
#include "platform/vdsp/LaneSet.h"

namespace {

using namespace quorel;

constexpr int32_t blockSize = 64;

std::vector<double> testSignal() {
    std::vector<double> x(blockSize);
    uint32_t state = 12345;
    for (double& v : x) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    }
    return x;
}

void perSample(benchmark::State& state) {
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// swept: the frequency control changes every block, so the coefficient design (sine, cosine,
// hyperbolic sine, power) is paid once per block; otherwise the controls stay steady.
void runModule(benchmark::State& state, bool swept) {
    bench::Rig rig;
    bench::Fed<Filter> filter;
    filter.init(&rig.context, &rig.settings);
    const std::vector<double> x = testSignal();
    std::vector<double> frequency(blockSize, 1000.0);
    filter.point(0, x.data());
    filter.point(1, frequency.data());
    for (auto _ : state) {
        if (swept) frequency[0] = frequency[0] == 1000.0 ? 1001.0 : 1000.0;
        filter.process();
        benchmark::DoNotOptimize(filter.output()[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    perSample(state);
}

void BM_BiquadModule(benchmark::State& state) { runModule(state, false); }
BENCHMARK(BM_BiquadModule);

void BM_BiquadModuleSwept(benchmark::State& state) { runModule(state, true); }
BENCHMARK(BM_BiquadModuleSwept);

void BM_PlainBiquadLoop(benchmark::State& state) {
    const Filter::Coefficients k = Filter::design(0, 1000.0, 1.0, 0.0, 1.0 / 44100.0);
    const std::vector<double> x = testSignal();
    std::vector<double> out(blockSize);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < blockSize; ++i) {
            const double y = k.b0 * x[i] + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}
BENCHMARK(BM_PlainBiquadLoop);

constexpr size_t voices = 200;

void BM_BiquadVoicesLanesVsProcess(benchmark::State& state) {
    const vdsp::ForcedLaneSet forced(bench::laneSetOfBits(state.range(0)));
    if (!forced.taken) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    bench::Rig rig;
    std::vector<std::unique_ptr<bench::Fed<Filter>>> filters;
    std::vector<Dorvel*> members;
    for (size_t i = 0; i < voices; ++i) {
        auto filter = std::make_unique<bench::Fed<Filter>>();
        filter->init(&rig.context, &rig.settings);
        std::vector<double> x = testSignal();
        for (double& v : x) v *= 1.0 + 0.01 * static_cast<double>(i);
        filter->feed(0, x);
        filter->feed(1, std::vector<double>(blockSize, 200.0 + 20.0 * static_cast<double>(i)));
        filter->process();  // designs the coefficients: the blocks after are steady
        members.push_back(filter.get());
        filters.push_back(std::move(filter));
    }
    bench::kernelAgainstProcess(state, &Filter::processLanes, members, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_BiquadVoicesLanesVsProcess)->ArgsProduct({{512, 256, 128}, {1, 16}});

}  // namespace
