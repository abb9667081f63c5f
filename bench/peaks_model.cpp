// Building the peaks models of 10 minutes of stereo audio at 44.1 kHz against a plain min/max
// loop over the same samples, and one waveform layer's vertices at 1 and 4,096 frames per pixel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/BenchContext.h"
#include "gui/windows/WaveLayer.h"
#include "media/AudioDataProvider.h"

namespace {

constexpr uint32_t frames = 44100u * 600u;

// Two channels of a sine with some noise-like wobble, so the extremes move around in each block.
const std::vector<std::vector<double>>& audio() {
    static const std::vector<std::vector<double>> channels = [] {
        std::vector<std::vector<double>> out(2, std::vector<double>(frames));
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                out[c][i] = 0.8 * std::sin(0.0625 * i + c) + 0.1 * std::sin(1.7 * i);
        return out;
    }();
    return channels;
}

// The peer: the least a min/max overview takes, one minimum and one maximum per 32 frames.
void plainMinMax(const double* samples, double* lows, double* highs) {
    for (uint32_t b = 0; b < frames / 32; ++b) {
        const double* block = samples + size_t(b) * 32;
        double low = block[0], high = block[0];
        for (int i = 1; i < 32; ++i) {
            low = block[i] < low ? block[i] : low;
            high = block[i] > high ? block[i] : high;
        }
        lows[b] = low;
        highs[b] = high;
    }
    benchmark::DoNotOptimize(lows);
    benchmark::DoNotOptimize(highs);
}

// Both in turn in one run, so the load of other programs falls on both alike.
void BM_PeaksModelsOf10MinutesStereo(benchmark::State& state) {
    const auto& channels = audio();
    std::vector<double> lows(frames / 32), highs(frames / 32);
    const auto [models, loop] = quorel::bench::alternate(
        state, 1,
        [&] {
            for (const auto& samples : channels) {
                auto model = quorel::buildPeaksModel(samples.data(), frames);
                benchmark::DoNotOptimize(model->pairs.get());
            }
        },
        [&] {
            for (const auto& samples : channels) plainMinMax(samples.data(), lows.data(), highs.data());
        });
    state.counters["models_ms"] = models / 1e6;
    state.counters["loop_ms"] = loop / 1e6;
    state.counters["ratio"] = loop > 0 ? models / loop : 0.0;
    state.SetItemsProcessed(state.iterations() * 2 * int64_t{frames});
}
BENCHMARK(BM_PeaksModelsOf10MinutesStereo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class Host : public quorel::TLLayerWaveParent {
public:
    void virtualSizeChanged() override {}
    void captureMouse() override {}
    void releaseMouse() override {}
    void setCursor(quorel::LayerCursor) override {}
    void selectionChanged(int64_t, int64_t) override {}
    void refresh() override {}
};

class Mono : public quorel::AudioDataProvider {
public:
    uint32_t getNumFrames() override { return frames; }
    uint32_t getNumChannels() override { return 1; }
    const double* getChannelData(uint32_t) override { return audio()[0].data(); }
};

// One layout of a 1,000-pixel view: the vertices of one lane at the zoom given.
void BM_WaveLayerVertices(benchmark::State& state) {
    Host host;
    Mono provider;
    quorel::TLLayerWave layer(&host, true);
    layer.setAudioDataProvider(&provider);
    while (layer.getFramesPerPixel() > static_cast<uint32_t>(state.range(0))) layer.keyDown('+');
    while (layer.getFramesPerPixel() < static_cast<uint32_t>(state.range(0))) layer.keyDown('-');
    const wxRect view(0, 0, 1010, 300);
    for (auto _ : state) {
        layer.layout(view, 100);
        benchmark::DoNotOptimize(layer.vertices(0).data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WaveLayerVertices)->Arg(1)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
