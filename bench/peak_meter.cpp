// One repaint's row composition of a 100-row peak meter (unlit rows above the level, lit rows
// below, the peak row), next to a plain memcpy of the same bytes. Goal: at most 2 times the copy.
// The pictures are 10 pixels of 3 bytes wide, the layout the meter keeps its rows in.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gui/widgets/PeakMeterRows.h"

namespace {

using namespace quorel;

constexpr int rows = 100;
constexpr size_t rowBytes = 10 * 3;

MeterPicture picture(uint8_t value) {
    MeterPicture p;
    p.width = 10;
    p.height = rows;
    p.bytesPerRow = rowBytes;
    p.pixels.assign(rowBytes * rows, value);
    return p;
}

void composition(benchmark::State& state) {
    const MeterPicture lit = picture(200), unlit = picture(20);
    std::vector<uint8_t> meter(rowBytes * rows);
    MeterPeakCache cache;
    float level = 0.0f;
    for (auto _ : state) {
        // A new level every repaint, as the owners' ticks bring, under a held peak.
        level = level >= 1.0f ? 0.0f : level + 0.01f;
        composeMeterRows(meter.data(), rowBytes, rows, lit, unlit, level, 0.9f, &cache);
        benchmark::DoNotOptimize(meter.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowBytes * rows));
}
BENCHMARK(composition);

void plainCopy(benchmark::State& state) {
    const std::vector<uint8_t> source(rowBytes * rows, 200);
    std::vector<uint8_t> meter(rowBytes * rows);
    for (auto _ : state) {
        std::memcpy(meter.data(), source.data(), meter.size());
        benchmark::DoNotOptimize(meter.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowBytes * rows));
}
BENCHMARK(plainCopy);

}  // namespace
