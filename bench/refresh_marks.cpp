// A module window's refresh marks: one mark from the audio thread against an uncontended atomic
// fetch-or in the same run (goal: at most 3 times), and one GUI tick taking 4,096 marked ids.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "gui/windows/RefreshMarks.h"

namespace {

using namespace quorel;

void plainFetchOr(benchmark::State& state) {
    std::atomic<uint64_t> word{0};
    int32_t id = 0;
    for (auto _ : state) {
        word.fetch_or(uint64_t{1} << (id & 63), std::memory_order_release);
        id = (id + 7) & 4095;
    }
    benchmark::DoNotOptimize(word.load());
}
BENCHMARK(plainFetchOr);

void oneMark(benchmark::State& state) {
    RefreshMarks marks(4096);
    int32_t id = 0;
    for (auto _ : state) {
        marks.mark(id);
        id = (id + 7) & 4095;
    }
    std::vector<int32_t> standard, parameters;
    benchmark::DoNotOptimize(marks.take(standard, parameters));
}
BENCHMARK(oneMark);

void tickOf4096Marks(benchmark::State& state) {
    RefreshMarks marks(4096);
    std::vector<int32_t> standard, parameters;
    parameters.reserve(4096);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t id = 0; id < 4096; ++id) marks.mark(id);
        state.ResumeTiming();
        benchmark::DoNotOptimize(marks.take(standard, parameters));
        benchmark::DoNotOptimize(parameters.data());
    }
}
BENCHMARK(tickOf4096Marks);

}  // namespace
