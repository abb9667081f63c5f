// Cost per spectral frame of the Bin Delay, the Spectral Freeze (gate open, replaying its
// capture) and the Spectral Resynthesizer (every bin sounding) at block 512 for FFT sizes 512 and
// 4096, overlap 2, next to FFTW's forward transform of the same size alone.
// Counter per_frame: time per frame the module processed.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/BenchContext.h"
#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "modules/spectral/SpectralBinDelay.h"
#include "modules/spectral/SpectralFreeze.h"
#include "modules/spectral/SpectralResynthesizer.h"

namespace {

using namespace quorel;

constexpr int32_t blockSize = 512;

template <class M>
class Wired : public M {
public:
    using M::M;
    void setCycle(int64_t cycle) { this->currentCycle = cycle; }
    // Every frame of every spectral input reads the given frames; sample inputs read `samples`.
    void feed(const std::vector<float>& magnitudes, const std::vector<float>& frequencies, const double* samples) {
        for (auto& frame : this->magnitudeInputs) frame = magnitudes.data();
        for (auto& frame : this->frequencyInputs) frame = frequencies.data();
        for (auto& input : this->sampleInputs) input = samples;
    }
    uint32_t frames() const { return this->portFrames; }
};

void perFrame(benchmark::State& state, double framesPerIteration) {
    state.counters["per_frame"] = benchmark::Counter(
        framesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One iteration: the blocks of one FFT-size period. `framesOf` counts the frames the module
// processed in it.
template <class M, class... A>
void run(benchmark::State& state, bool periodFrames, A... arguments) {
    const int32_t fftSize = static_cast<int32_t>(state.range(0));
    bench::BenchContext context;
    DSPInfo settings(44100, blockSize, fftSize, 2, 0, true);
    Wired<M> module(arguments...);
    module.setContext(&context);
    module.init(&context, &settings);
    std::vector<float> magnitudes(settings.numBins), frequencies(settings.numBins);
    for (uint32_t k = 0; k < settings.numBins; ++k) {
        magnitudes[k] = 0.01f + 0.001f * static_cast<float>(k % 7);
        frequencies[k] = settings.binFrequencies != nullptr ? settings.binFrequencies[k] + 3.0f : 100.0f;
    }
    const std::vector<double> gate(blockSize, 1.0);
    module.feed(magnitudes, frequencies, gate.data());
    for (uint32_t k = 0; k < settings.numBins; ++k)
        if constexpr (std::is_base_of_v<SpectralUsingGraph, M>) module.setBinValue(static_cast<int32_t>(k), 10.0f * (k % 50));
    const int32_t blocks = std::max(1, fftSize / blockSize);
    int64_t position = 0;
    for (auto _ : state) {
        for (int32_t b = 0; b < blocks; ++b) {
            settings.clock->firePreClock(position);
            module.setCycle(position);
            module.process();
            settings.clock->firePostClock(position);
            position += blockSize;
        }
        benchmark::ClobberMemory();
    }
    perFrame(state, periodFrames ? 2.0 : static_cast<double>(module.frames()) * blocks);
}

void BM_BinDelay(benchmark::State& state) { run<SpectralBinDelay>(state, false, true); }
void BM_SpectralFreeze(benchmark::State& state) { run<SpectralFreeze>(state, false); }
// Frames are made at each hop: two per period at overlap 2.
void BM_Resynthesizer(benchmark::State& state) { run<SpectralResynthesizer>(state, true); }

void BM_FFTWForward(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    double* time = fftw_alloc_real(n);
    double* spectrum = fftw_alloc_real(n);
    fftw_plan forward = fftw_plan_r2r_1d(n, time, spectrum, FFTW_R2HC, FFTW_ESTIMATE | FFTW_UNALIGNED);
    for (int32_t i = 0; i < n; ++i) time[i] = std::sin(0.037 * i);
    for (auto _ : state) {
        fftw_execute_r2r(forward, time, spectrum);
        benchmark::DoNotOptimize(spectrum[0]);
        benchmark::ClobberMemory();
    }
    perFrame(state, 1.0);
    fftw_destroy_plan(forward);
    fftw_free(time);
    fftw_free(spectrum);
}

BENCHMARK(BM_BinDelay)->Arg(512)->Arg(4096);
BENCHMARK(BM_SpectralFreeze)->Arg(512)->Arg(4096);
BENCHMARK(BM_Resynthesizer)->Arg(512)->Arg(4096);
BENCHMARK(BM_FFTWForward)->Arg(512)->Arg(4096);

}  // namespace
