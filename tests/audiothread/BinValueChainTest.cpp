// The value extractors at the end of a running FFT: each block a chosen bin's frequency or
// magnitude moves, and each move is published from the audio thread (the module's "Frequency
// Value" or "Magnitude Value" set and told): nothing of that may allocate, release, wait for a
// lock or sleep.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/Parameter.h"
#include "modules/spectral/BinValueModules.h"
#include "modules/spectral/FFT.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel::test::audiothread {
namespace {

using spectral::Bench;
using spectral::Open;

struct CycleOf : Dorvel {
    static void set(Dorvel& module, int64_t cycle) { (module.*(&CycleOf::currentCycle)) = cycle; }
};

template <class Extractor>
void expectQuietMoves(int32_t block, int32_t fft, int32_t overlap) {
    Bench bench(44100, block, fft, overlap);
    auto analysis = bench.make<FFT>();
    auto extractor = bench.make<Extractor>(0);
    const bool frequencies = extractor->getPortCount(portInput, portFrequency) > 0;
    if (frequencies)
        extractor->takeFrequenciesFrom(0, analysis->frequencyOutputs(0));
    else
        extractor->takeMagnitudesFrom(0, analysis->magnitudeOutputs(0));
    extractor->feedSamples(std::vector<double>(static_cast<size_t>(block), 9.0));  // the bin
    Parameter* value = extractor->getParameter(SpectralBinValue::idValue);
    ASSERT_NE(value, nullptr);
    std::vector<double> samples(static_cast<size_t>(block));
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            // A sine whose pitch and level glide, so that the bin's value moves every frame.
            for (size_t i = 0; i < samples.size(); ++i) {
                const double n = static_cast<double>(bench.position + static_cast<int64_t>(i));
                samples[i] = (0.3 + 0.2 * std::sin(n * 1e-3)) * std::sin(n * (0.1 + 1e-6 * n));
            }
            analysis->feedSamples(samples);
            bench.settings->clock->firePreClock(bench.position);
            for (Dorvel* module : {static_cast<Dorvel*>(analysis.get()), static_cast<Dorvel*>(extractor.get())}) {
                CycleOf::set(*module, bench.position);
                module->process();
            }
            bench.settings->clock->firePostClock(bench.position);
            bench.position += bench.settings->blockSize;
        }
    };
    run(16);
    double before = 0.0;
    value->getValue(before);
    AudioThreadCounts counts;
    {
        OnAudioThread audio;
        run(64);
        counts = audio.counts();
    }
    double after = 0.0;
    value->getValue(after);
    EXPECT_NE(after, before) << "the bin's value did not move";
    EXPECT_EQ(counts, AudioThreadCounts{});
}

TEST(BinValueChainTest, ExtractorsPublishTheirMovesWithoutAllocatingOrWaiting) {
    struct Case {
        int32_t block, fft, overlap;
    };
    for (const Case& c : {Case{64, 512, 2}, Case{512, 2048, 4}, Case{32, 32, 8}}) {
        SCOPED_TRACE(testing::Message() << c.block << "/" << c.fft << "/" << c.overlap);
        expectQuietMoves<FrequencyValueExtractor>(c.block, c.fft, c.overlap);
        expectQuietMoves<MagnitudeValueExtractor>(c.block, c.fft, c.overlap);
    }
}

}  // namespace
}  // namespace quorel::test::audiothread
