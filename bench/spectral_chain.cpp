// Cost per spectral frame of the chain FFT -> Magnitude Binary Operator -> iFFT at block 512, for
// FFT sizes 512, 2048 and 8192 at overlaps 2 and 8, next to FFTW's forward plus inverse transform
// of the same size alone, and to that transform plus a plain loop doing the same per-bin maths
// (square root, arc tangent, sine and cosine). Goal: the chain within 1.5 times the second.
// Counter per_frame: time per analysis frame (one forward and one inverse transform).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "core/Clock.h"
#include "modules/spectral/FFT.h"
#include "modules/spectral/SpectralBinaryOperator.h"
#include "modules/spectral/iFFT.h"

namespace {

using namespace quorel;

constexpr int32_t blockSize = 512;

// A module whose ports the benchmark wires by hand, as cables would.
template <class M>
class Wired : public M {
public:
    void setCycle(int64_t cycle) { this->currentCycle = cycle; }
    void feedSamples(const double* block) { this->sampleInputs[0] = block; }
    void takeMagnitudes(uint32_t port, const float* const* frames) {
        for (uint32_t f = 0; f < this->portFrames; ++f) this->magnitudeInputs[port * this->portFrames + f] = frames[f];
    }
    void takeFrequencies(uint32_t port, const float* const* frames) {
        for (uint32_t f = 0; f < this->portFrames; ++f) this->frequencyInputs[port * this->portFrames + f] = frames[f];
    }
    const float* const* magnitudes() const { return this->magnitudeOutputFrames(0); }
    const float* const* frequencies() const { return this->frequencyOutputFrames(0); }
    const double* samples() const { return this->m_sampleOut[0]; }
};

void perFrame(benchmark::State& state, double framesPerIteration) {
    state.counters["per_frame"] = benchmark::Counter(
        framesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One iteration: the blocks of one aligned period (fftSize samples, at least one block), in
// which each module makes or takes overlap frames.
void BM_SpectralChain(benchmark::State& state) {
    const int32_t fftSize = static_cast<int32_t>(state.range(0));
    const int32_t overlap = static_cast<int32_t>(state.range(1));
    bench::BenchContext context;
    DSPInfo settings(44100, blockSize, fftSize, overlap, 0, true);  // with its own clock and transform
    Wired<FFT> fft;
    Wired<MagBinaryOperator> op;
    Wired<iFFT> ifft;
    for (Dorvel* module : {static_cast<Dorvel*>(&fft), static_cast<Dorvel*>(&op), static_cast<Dorvel*>(&ifft)}) {
        module->setContext(&context);
        module->init(&context, &settings);
    }
    op.takeMagnitudes(0, fft.magnitudes());
    ifft.takeMagnitudes(0, op.magnitudes());
    ifft.takeFrequencies(0, fft.frequencies());
    std::vector<double> input(blockSize);
    for (int32_t i = 0; i < blockSize; ++i) input[i] = 0.5 * std::sin(0.037 * i) + 0.25 * std::sin(0.29 * i);
    fft.feedSamples(input.data());
    const int32_t blocksPerPeriod = std::max(1, fftSize / blockSize);
    int64_t position = 0;
    for (auto _ : state) {
        for (int32_t b = 0; b < blocksPerPeriod; ++b) {
            settings.clock->firePreClock(position);
            fft.setCycle(position);
            op.setCycle(position);
            ifft.setCycle(position);
            fft.process();
            op.process();
            ifft.process();
            settings.clock->firePostClock(position);
            position += blockSize;
        }
        benchmark::DoNotOptimize(ifft.samples()[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    // The FFT size is never below the block size: a period holds exactly overlap frames.
    perFrame(state, static_cast<double>(overlap));
}

struct Transforms {
    explicit Transforms(int32_t n)
        : size(n), time(fftw_alloc_real(n)), spectrum(fftw_alloc_real(n)), back(fftw_alloc_real(n)) {
        forward = fftw_plan_r2r_1d(n, time, spectrum, FFTW_R2HC, FFTW_ESTIMATE | FFTW_UNALIGNED);
        inverse = fftw_plan_r2r_1d(n, spectrum, back, FFTW_HC2R, FFTW_ESTIMATE | FFTW_UNALIGNED);
        for (int32_t i = 0; i < n; ++i) time[i] = std::sin(0.037 * i);
    }
    ~Transforms() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(time);
        fftw_free(spectrum);
        fftw_free(back);
    }
    int32_t size;
    double* time;
    double* spectrum;
    double* back;
    fftw_plan forward;
    fftw_plan inverse;
};

void BM_FFTWForwardInverse(benchmark::State& state) {
    Transforms t(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        fftw_execute_r2r(t.forward, t.time, t.spectrum);
        fftw_execute_r2r(t.inverse, t.spectrum, t.back);
        benchmark::DoNotOptimize(t.back[0]);
        benchmark::ClobberMemory();
    }
    perFrame(state, 1.0);
}

// The transforms plus, per bin, what analysis and resynthesis compute: magnitude, phase, and
// the cosine and sine of a phase.
void BM_FFTWWithPlainBinLoop(benchmark::State& state) {
    Transforms t(static_cast<int32_t>(state.range(0)));
    const int32_t half = t.size / 2;
    std::vector<float> magnitudes(half);
    std::vector<double> phases(half);
    for (auto _ : state) {
        fftw_execute_r2r(t.forward, t.time, t.spectrum);
        for (int32_t k = 0; k < half; ++k) {
            const double re = t.spectrum[k];
            const double im = t.spectrum[t.size - 1 - k];
            magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im));
            phases[k] += std::atan2(im, re);
        }
        for (int32_t k = 0; k < half; ++k) {
            t.spectrum[k] = magnitudes[k] * std::cos(phases[k]);
            t.spectrum[t.size - 1 - k] = magnitudes[k] * std::sin(phases[k]);
        }
        fftw_execute_r2r(t.inverse, t.spectrum, t.back);
        benchmark::DoNotOptimize(t.back[0]);
        benchmark::ClobberMemory();
    }
    perFrame(state, 1.0);
}

BENCHMARK(BM_SpectralChain)->ArgsProduct({{512, 2048, 8192}, {2, 8}});
BENCHMARK(BM_FFTWForwardInverse)->Arg(512)->Arg(2048)->Arg(8192);
BENCHMARK(BM_FFTWWithPlainBinLoop)->Arg(512)->Arg(2048)->Arg(8192);

}  // namespace
