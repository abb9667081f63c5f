// Every spectral module type in one running chain, as the engine ticks and pulls it: FFT, the
// magnitude and frequency modules one after the other, inverse FFT. Frames are really made and
// consumed here (the per-type test gives the modules no clock), and while they are, nothing may
// allocate, release, wait for a lock or sleep; not-a-number and infinite input may not stop it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "modules/spectral/FFT.h"
#include "modules/spectral/FrequencyInversion.h"
#include "modules/spectral/SpectralBinaryOperator.h"
#include "modules/spectral/SpectralBreeder.h"
#include "modules/spectral/SpectralBuffer.h"
#include "modules/spectral/SpectralGate.h"
#include "modules/spectral/SpectralLogicGate.h"
#include "modules/spectral/SpectralScaler.h"
#include "modules/spectral/SpectralShifter.h"
#include "modules/spectral/SpectralStretcher.h"
#include "modules/spectral/SpectralVariable.h"
#include "modules/spectral/iFFT.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel::test::audiothread {
namespace {

using spectral::Bench;
using spectral::Open;

class Chain {
public:
    Chain(int32_t block, int32_t fft, int32_t overlap) : bench(44100, block, fft, overlap) {
        analysis = add(bench.make<FFT>());
        mags = analysis->magnitudeOutputs(0);
        freqs = analysis->frequencyOutputs(0);
        add(bench.make<MagnitudeVariable>());  // sources only: the chain goes past them
        link(bench.make<MagBinaryOperator>());
        link(bench.make<FrequencyBinaryOperator>());
        link(bench.make<MagnitudeBreeder>());
        link(bench.make<FrequencyBreeder>());
        link(bench.make<MagnitudeBuffer>());
        link(bench.make<FrequencyBuffer>());
        link(bench.make<MagnitudeGate>());
        link(bench.make<FrequencyGate>());
        link(bench.make<FrequencyInversion>());
        link(bench.make<MagnitudeLogicGate>());
        link(bench.make<FrequencyLogicGate>());
        link(bench.make<MagnitudeScaler>());
        link(bench.make<FrequencyScaler>());
        link(bench.make<MagnitudeShifter>());
        link(bench.make<FrequencyShifter>());
        link(bench.make<MagnitudeStretcher>());
        link(bench.make<FrequencyStretcher>());
        add(bench.make<FrequencyVariable>());
        synthesis = add(bench.make<iFFT>());
        synthesis->takeMagnitudesFrom(0, mags);
        synthesis->takeFrequenciesFrom(0, freqs);
        // Modules away from their defaults where that changes the work (indices in chain order,
        // the FFT first).
        harness::change(*modules[4], SpectralBreeder::idCrazyGenetics, 1.0);
        harness::change(*modules[6], SpectralBuffer::idBufferMode, SpectralBuffer::modeCapture);
        harness::change(*modules[14], SpectralScaler::idScale, 1.5);
        harness::change(*modules[15], SpectralShifter::idHorizontalShift, 0.3);
        harness::change(*modules[17], SpectralStretcher::idStretch, 0.3);
        harness::change(*modules[18], SpectralStretcher::idStretch, 0.3);
    }

    // One block of the input through the whole chain.
    void block(double (*input)(int64_t)) {
        std::vector<double>& samples = scratch;
        for (uint32_t i = 0; i < samples.size(); ++i) samples[i] = input(bench.position + i);
        analysis->feedSamples(samples);
        std::vector<Dorvel*>& order = orderScratch;
        bench.settings->clock->firePreClock(bench.position);
        for (Dorvel* module : order) {
            CycleOf::set(*module, bench.position);
            module->process();
        }
        bench.settings->clock->firePostClock(bench.position);
        bench.position += bench.settings->blockSize;
    }
    std::vector<double> output() const { return synthesis->samplesOut(); }
    void prepare() {
        scratch.assign(bench.settings->blockSize, 0.0);
        orderScratch.assign(modules.begin(), modules.end());
    }

private:
    struct CycleOf : Dorvel {
        static void set(Dorvel& module, int64_t cycle) { (module.*(&CycleOf::currentCycle)) = cycle; }
    };
    template <class M>
    Open<M>* add(std::unique_ptr<Open<M>> module) {
        Open<M>* raw = module.get();
        modules.push_back(raw);
        owned.push_back(std::move(module));
        return raw;
    }
    // Every spectral input of the module reads the chain so far; its outputs carry it on.
    template <class M>
    void link(std::unique_ptr<Open<M>> made) {
        Open<M>* module = add(std::move(made));
        for (uint32_t p = 0; p < module->getPortCount(portInput, portMagnitude); ++p) module->takeMagnitudesFrom(p, mags);
        for (uint32_t p = 0; p < module->getPortCount(portInput, portFrequency); ++p) module->takeFrequenciesFrom(p, freqs);
        if (module->getPortCount(portOutput, portMagnitude) > 0) mags = module->magnitudeOutputs(0);
        if (module->getPortCount(portOutput, portFrequency) > 0) freqs = module->frequencyOutputs(0);
    }

    Bench bench;
    std::vector<std::unique_ptr<Dorvel>> owned;
    std::vector<Dorvel*> modules;
    Open<FFT>* analysis = nullptr;
    Open<iFFT>* synthesis = nullptr;
    const float* const* mags = nullptr;
    const float* const* freqs = nullptr;
    std::vector<double> scratch;
    std::vector<Dorvel*> orderScratch;
};

double sineInput(int64_t n) { return 0.5 * std::sin(0.05 * static_cast<double>(n)); }
double wildInput(int64_t n) {
    switch (n % 5) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -1e300;
        default: return 0.5;
    }
}

TEST(SpectralChainTest, RunsOnTheAudioThreadWithoutAllocatingOrWaiting) {
    struct Case {
        int32_t block, fft, overlap;
    };
    for (const Case& c : {Case{64, 512, 2}, Case{512, 512, 8}, Case{256, 2048, 4}, Case{32, 32, 128}}) {
        SCOPED_TRACE(testing::Message() << c.block << "/" << c.fft << "/" << c.overlap);
        Chain chain(c.block, c.fft, c.overlap);
        chain.prepare();
        for (int b = 0; b < 16; ++b) chain.block(sineInput);
        AudioThreadCounts counts;
        {
            OnAudioThread audio;
            for (int b = 0; b < 32; ++b) chain.block(sineInput);
            for (int b = 0; b < 8; ++b) chain.block(wildInput);
            for (int b = 0; b < 32; ++b) chain.block(sineInput);
            counts = audio.counts();
        }
        EXPECT_EQ(counts.allocations, 0u);
        EXPECT_EQ(counts.releases, 0u);
        EXPECT_EQ(counts.blockingLocks, 0u);
        EXPECT_EQ(counts.sleeps, 0u);
        // Sound again once the wild input has left the frames.
        double peak = 0.0;
        for (double v : chain.output()) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(peak, 0.01);
    }
}

}  // namespace
}  // namespace quorel::test::audiothread
