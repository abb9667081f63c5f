// Per-sample cost at block 64 of the Lookup Table in each kind, the 64-input selector (Pan and
// Linear) and the absolute parameter modulator, each beside a plain loop doing the same arithmetic
// on the same data in the same run: the ratio of the two "per_sample" figures is the module's
// overhead. Inputs sweep the table (or the selector's inputs) with a fraction at every sample.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/BenchContext.h"
#include "modules/control/InputSelector.h"
#include "modules/control/LookupTable.h"
#include "modules/control/ParameterModulator.h"

namespace {

using namespace quorel;
using bench::Fed;
using bench::Rig;

// Measures control modules and hand-written loops in separate benchmarks that are fed the same
// sweep() ramps, so their per-sample figures can be set side by side. A module benchmark builds a
// Rig, sets the context, initialises the module, applies the interpolation setting where there is
// one, feeds the inputs and then times process() alone. The plain loops work on local vectors. The
// registrations at the end give a module and its loop the same arguments, so each setting has a
// partner.
constexpr uint32_t block = 64;

// Rising ramp over one block; the 0.37 keeps the positions off whole numbers. With scale 511 it
// runs from 2.95 to 505.97, with scale 64 from 0.37 to 63.37 in steps of 1.
std::vector<double> sweep(double scale) {
    std::vector<double> x(block);
    for (uint32_t k = 0; k < block; ++k) x[k] = scale * (k + 0.37) / block;
    return x;
}

void BM_LookupTable(benchmark::State& state) {
    Rig rig(block);
    Fed<LookupTable> table(512);
    table.setContext(&rig.context);
    table.init(&rig.context, &rig.settings);
    bench::edit(table, table.interpolationId(), static_cast<double>(state.range(0)));
    table.feed(0, sweep(511.0));
    for (auto _ : state) {
        table.process();
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, block);
}

// The same kinds as a plain loop over a plain table with the same wrap.
void BM_LookupPlain(benchmark::State& state) {
    // Four spare entries on each side of the 512 values. The mask in y() keeps every read within
    // entries 4 to 515, so the spare ones can stay zero.
    std::vector<double> t(512 + 8);
    for (int k = 0; k < 512; ++k) t[k + 4] = std::sin(2.0 * M_PI * k / 512);
    const std::vector<double> x = sweep(511.0);
    std::vector<double> out(block);
    const int kind = static_cast<int>(state.range(0));
    // Unsigned wrap makes the mask work below zero too: for i = 0, i - 1 is 4294967295, and
    // masking with 511 gives 511, the last table value.
    auto y = [&](uint32_t i) { return t[(i & 511u) + 4]; };
    for (auto _ : state) {
        for (uint32_t s = 0; s < block; ++s) {
            // Truncation equals floor here because the sweep is positive. For x = 2.954, i is 2
            // and f is 0.954; kind 0 then takes entry 2, and kind 1 rounds to entry 3.
            const auto i = static_cast<uint32_t>(static_cast<int32_t>(x[s]));
            const double f = x[s] - static_cast<int32_t>(x[s]);
            const double ym1 = y(i - 1), y0 = y(i), y1 = y(i + 1), y2 = y(i + 2);
            switch (kind) {
                case 0: out[s] = y0; break;
                case 1: out[s] = y(static_cast<uint32_t>(std::floor(x[s] + 0.5))); break;
                case 2: out[s] = y0 + (y1 - y0) * f; break;
                case 3:
                    // Fifth-degree polynomial in f over four points. At f = 0 it gives y0; at f =
                    // 1 the bracket adds up to 2 * (y1 - y0), so the result is y1 and neighbouring
                    // segments meet.
                    out[s] = y0 + 0.5 * f *
                                      ((y1 - ym1) +
                                       f * ((ym1 - 2 * y0 + y1) +
                                            f * (9 * (y1 - y0) + 3 * (ym1 - y2) +
                                                 f * (15 * (y0 - y1) + 5 * (y2 - ym1) +
                                                      f * (6 * (y1 - y0) + 2 * (ym1 - y2))))));
                    break;
                case 4: {
                    // Cubic through y0 and y1 whose slope at y0 is c1, half the distance between
                    // the two neighbours. At f = 1 the terms in ym1, y0 and y2 cancel and leave
                    // y1.
                    const double c1 = 0.5 * (y1 - ym1);
                    const double c2 = ym1 - 2.5 * y0 + 2 * y1 - 0.5 * y2;
                    const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
                    out[s] = ((c3 * f + c2) * f + c1) * f + y0;
                    break;
                }
                default: {
                    // Only this kind needs six points. At f = 1, a1 to a5 add up to 24 * (y1 -
                    // y0), and the factor in front is close to 1/24, so the curve arrives at y1.
                    const double ym2 = y(i - 2), y3 = y(i + 3);
                    const double a1 = 2 * (ym2 - y2) + 16 * (y1 - ym1);
                    const double a2 = 16 * (ym1 + y1) - 30 * y0 - ym2 - y2;
                    const double a3 = -9 * ym2 + 39 * ym1 - 70 * y0 + 66 * y1 - 33 * y2 + 7 * y3;
                    const double a4 = 13 * ym2 - 64 * ym1 + 126 * y0 - 124 * y1 + 61 * y2 - 12 * y3;
                    const double a5 = 5 * (y3 - ym2) + 25 * (ym1 - y2) + 50 * (y1 - y0);
                    out[s] = y0 + (f * 0.0416666679084301) * (a1 + f * (a2 + f * (a3 + f * (a4 + f * a5))));
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, block);
}

void BM_InputSelector64(benchmark::State& state) {
    Rig rig(block);
    Fed<InputSelector> selector(64u, false);
    selector.setContext(&rig.context);
    selector.init(&rig.context, &rig.settings);
    bench::edit(selector, InputSelector::idInterpolation, static_cast<double>(state.range(0)));
    // One value for each of the 64 inputs and one for the selecting input, index 64. The feed()
    // below replaces that last one with the ramp, so it has to follow hold().
    std::vector<double> values(65, 0.5);
    selector.hold(values);
    selector.feed(64, sweep(64.0));
    for (auto _ : state) {
        selector.process();
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, block);
}

void BM_InputSelectorPlain(benchmark::State& state) {
    std::vector<std::vector<double>> in(64, std::vector<double>(block, 0.5));
    const std::vector<double> x = sweep(64.0);
    std::vector<double> out(block);
    const bool linear = state.range(0) == 1;
    for (auto _ : state) {
        for (uint32_t s = 0; s < block; ++s) {
            const auto k = static_cast<int32_t>(x[s]);
            const double f = x[s] - k;
            // Position k stands for input k counted from 1, and anything outside 1 to 64 counts as
            // silence. At x = 0.37, cur is 0 and next is the first input, so that input is fading
            // in.
            const double cur = k >= 1 && k <= 64 ? in[k - 1][s] : 0.0;
            const double next = k >= 0 && k < 64 ? in[k][s] : 0.0;
            const double angle = f * M_PI / 2.0;
            // At x = 0.37 with inputs of 0.5, linear gives 0.185 and the other form 0.5 *
            // sin(0.581) = 0.27. The squares of cosine and sine add up to 1, which keeps the power
            // of the crossfade constant.
            out[s] = linear ? cur + (next - cur) * f : std::cos(angle) * cur + std::sin(angle) * next;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, block);
}

void BM_ParameterModulator(benchmark::State& state) {
    Rig rig(block);
    Fed<ParameterModulator> modulator(1u, false, 0);
    modulator.setContext(&rig.context);
    modulator.init(&rig.context, &rig.settings);
    modulator.feed(0, sweep(0.9));
    for (auto _ : state) {
        modulator.process();
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, block);
}

// Block maximum, clamp and pass-through copy.
void BM_ParameterModulatorPlain(benchmark::State& state) {
    const std::vector<double> x = sweep(0.9);
    std::vector<double> out(block);
    double written = 0.0;
    for (auto _ : state) {
        // Starts below any number, so the first sample always replaces it. The ramp peaks at its
        // last sample, 0.891, which the clamp to -1 to 1 leaves unchanged.
        double m = -INFINITY;
        for (uint32_t s = 0; s < block; ++s) {
            if (x[s] > m) m = x[s];
            out[s] = x[s];
        }
        m = m < -1.0 ? -1.0 : (m > 1.0 ? 1.0 : m);
        written = m;
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, block);
}

}  // namespace

// DenseRange includes both ends, so this runs kinds 0 to 5.
BENCHMARK(BM_LookupTable)->DenseRange(0, 5);
BENCHMARK(BM_LookupPlain)->DenseRange(0, 5);
BENCHMARK(BM_InputSelector64)->Arg(0)->Arg(1);
BENCHMARK(BM_InputSelectorPlain)->Arg(0)->Arg(1);
BENCHMARK(BM_ParameterModulator);
BENCHMARK(BM_ParameterModulatorPlain);
