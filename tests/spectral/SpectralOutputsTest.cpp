// Spectra out of the spectral world: the Resynthesizer's oscillator bank (phase steps, tables,
// the one-hop delay of its ring) and the bin value displays and extractors.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/spectral/BinValueModules.h"
#include "modules/spectral/SpectralResynthesizer.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;

// Every bin at its centre frequency: no bin repeats its neighbour.
Frame centres() {
    // The factor is 44100 / 512, the bin spacing of the Synth bench, so bin 8 lands on 689.0625
    // Hz.
    Frame f(256);
    for (size_t k = 0; k < f.size(); ++k) f[k] = static_cast<float>(k) * 86.1328125f;
    return f;
}

// ---- Resynthesizer -------------------------------------------------------------------------

TEST(ResynthesizerTest, PhaseStepsPerSample) {
    // A step is hz / 44100 of the 65536 table entries, rounded and wrapped to 16 bits: 440 Hz
    // gives 653.87, so 654; -440 Hz runs backwards as 64882; 44100 Hz is one whole turn, so 0;
    // 50000 Hz gives 74304, which wraps to 8768.
    for (auto [hz, step] : {std::pair{440.0f, 654}, std::pair{0.0f, 0}, std::pair{-440.0f, 65536 - 654},
                            std::pair{44100.0f, 0}, std::pair{50000.0f, 74304 - 65536},
                            std::pair{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(SpectralResynthesizer::phaseIncrement(hz, 44100.0), step) << hz;
}

struct Synth {
    // Blocks of 64 at N = 512 and overlap 2: one frame every fourth block, on the grid of N.
    Synth() : synth(bench.make<SpectralResynthesizer>()) {
        test::harness::change(*synth, SpectralResynthesizer::idWindowType, 0.0);  // rectangular
    }
    // The frames are fed once and serve all count blocks. 8 blocks give 512 samples, which is two
    // hops of 256. The bench position runs on between calls.
    std::vector<double> blocks(int count, const Frame& magnitudes, const Frame& frequencies) {
        synth->feedMagnitudes(0, magnitudes);
        synth->feedFrequencies(0, frequencies);
        std::vector<double> out;
        for (int b = 0; b < count; ++b) {
            bench.run({synth.get()});
            const auto block = synth->samplesOut();
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    // Declared before synth because members are initialised in this order and the constructor
    // makes synth from bench.
    Bench bench{44100, 64, 512, 2};
    std::unique_ptr<test::spectral::Open<SpectralResynthesizer>> synth;
};

TEST(ResynthesizerTest, EachLoudBinPlaysItsTableAfterOneHop) {
    Synth s;
    Frame magnitudes(256, 0.0f), frequencies = centres();
    magnitudes[8] = 0.5f;
    frequencies[8] = 689.0625f;
    const auto out = s.blocks(8, magnitudes, frequencies);
    const uint16_t step = SpectralResynthesizer::phaseIncrement(689.0625f, 44100.0);
    for (size_t k = 0; k < 256; ++k) EXPECT_EQ(out[k], 0.0) << "the zeroed ring plays first, sample " << k;
    for (size_t k = 0; k < 256; ++k) {
        // The phase advances before the table is read, hence k + 1. At 689.0625 Hz the step is
        // exactly 1024, so a period lasts 64 samples and the cast wraps the phase to 0 at k = 63.
        const uint16_t phase = static_cast<uint16_t>((k + 1) * step);
        ASSERT_EQ(out[256 + k], static_cast<double>(0.5f * waveTables65536[waveSine][phase])) << k;
    }
}

TEST(ResynthesizerTest, ZeroFrequencyBinsRepeatTheBinBelowAndQuietBinsAddNothing) {
    Frame magnitudes(256, 0.0f), frequencies = centres();
    magnitudes[8] = 0.5f;
    frequencies[8] = 689.0625f;
    // Each run has a Synth of its own, so both start from the same phase and a zeroed ring.
    Synth one;
    const auto single = one.blocks(8, magnitudes, frequencies);
    // The 0.1 is not heard: bin 9 takes the magnitude of bin 8 along with its frequency, so the
    // sum is 0.5 + 0.5. Bin 20 has a usable frequency but is too quiet to play; were it added, the
    // exact comparison below would fail.
    magnitudes[9] = 0.1f;
    frequencies[9] = 0.0f;  // it plays bin 8 again
    magnitudes[20] = 0.00004f;
    frequencies[20] = 1000.0f;
    Synth two;
    const auto doubled = two.blocks(8, magnitudes, frequencies);
    for (size_t k = 256; k < 512; ++k) ASSERT_EQ(doubled[k], 2.0 * single[k]) << k;
    // A square wave plays only its two levels.
    Frame lone(256, 0.0f);
    lone[8] = 0.5f;
    Synth square;
    test::harness::change(*square.synth, SpectralResynthesizer::idWaveType, 3.0);
    const auto levels = square.blocks(8, lone, centres());
    for (size_t k = 256; k < 512; ++k) ASSERT_TRUE(levels[k] == 0.5 || levels[k] == -0.5) << levels[k];
}

TEST(ResynthesizerTest, ABlockNotPulledStopsItUntilTheNextStartOfTheGrid) {
    Synth s;
    Frame magnitudes(256, 0.5f), frequencies(256, 500.0f);
    // These 8 blocks end at position 512 and the gap moves it to 576. The next multiple of N is
    // 1024, so exactly 7 blocks of 64 lie before the next start.
    s.blocks(8, magnitudes, frequencies);
    s.bench.position += 64;  // a block in which nothing pulled the module
    const auto after = s.blocks(7, magnitudes, frequencies);
    for (double x : after) ASSERT_EQ(x, 0.0) << "reset until the next multiple of N";
}

// ---- Bin value displays and extractors -----------------------------------------------------

TEST(BinValueTest, TheBinInputChoosesAClampedBinAndNamesItsRange) {
    Bench bench(44100, 512, 1024, 2);
    auto extractor = bench.make<FrequencyValueExtractor>(0);
    EXPECT_EQ(extractor->getPorts(portInput)[0].name, "Bin Number  [0, 511]");
    // The input is cut towards zero and clamped: 3.9 gives 3 and 512.0 gives 511. 1e30 and NaN fit
    // no integer, and converting them directly would be undefined.
    for (auto [input, bin] : {std::pair{3.9, 3}, std::pair{-0.5, 0}, std::pair{-7.0, 0}, std::pair{512.0, 511},
                              std::pair{1e30, 511}, std::pair{std::nan(""), 0}}) {
        extractor->feedSamples(std::vector<double>(512, input));
        extractor->process();
        EXPECT_EQ(extractor->getBinIndex(), bin) << input;
    }
    bench.change({extractor.get()}, 44100, 512, 512, 2);
    EXPECT_EQ(extractor->getPorts(portInput)[0].name, "Bin Number  [0, 255]");
}

TEST(BinValueTest, AnExtractorPublishesChangedValuesInTheirBlock) {
    Bench bench(44100, 512, 512, 2);
    auto extractor = bench.make<FrequencyValueExtractor>(0);
    EXPECT_EQ(extractor->getTypeId(), "com.quorel.FrequencyValueExtractor");
    extractor->feedSamples(std::vector<double>(512, 10.0));
    Frame frame(256, 0.0f);
    extractor->feedFrequencies(0, frame);
    extractor->process();
    bench.context.idle();
    EXPECT_EQ(test::harness::valueOf(*extractor, 0), 0.0) << "a first 0 changes nothing";
    frame[10] = 430.66f;
    // A block holds two frames here. The value comes from the first, 430.66 in bin 10; the 7.0 in
    // the second does not replace it.
    extractor->feedFrequencyFrames(0, {frame, Frame(256, 7.0f)});
    extractor->process();
    EXPECT_EQ(test::harness::valueOf(*extractor, 0), static_cast<double>(430.66f)) << "set in the block";
    EXPECT_EQ(extractor->samplesOut(), std::vector<double>(512, static_cast<double>(430.66f)));
    EXPECT_EQ(extractor->frequenciesOut(0, 1), Frame(256, 7.0f)) << "the frames pass through";
    bench.context.idle();
    EXPECT_EQ(test::harness::valueOf(*extractor, 0), static_cast<double>(430.66f));
    // A NaN in the watched bin keeps the last value.
    frame[10] = std::numeric_limits<float>::quiet_NaN();
    extractor->feedFrequencies(0, frame);
    extractor->process();
    EXPECT_EQ(extractor->samplesOut()[0], static_cast<double>(430.66f));
}

TEST(BinValueTest, ADisplayRenamesItselfOnceForAValue) {
    Bench bench(44100, 512, 512, 2);
    auto display = bench.make<MagnitudeValueDisplay>(1);
    // The argument 1 made the terminal form, with its own type id and no output ports.
    EXPECT_EQ(display->getTypeId(), "com.quorel.MagnitudeValueDisplay.Terminal");
    EXPECT_EQ(display->getName(), "Magnitude Value Display");
    EXPECT_TRUE(display->getPorts(portOutput).empty());
    display->feedSamples(std::vector<double>(512, 2.0));
    display->feedMagnitudes(0, Frame(256, 0.25f));
    const auto renames = [&] { return bench.context.count(InstanceEvent::renameModule); };
    // Three blocks bring the same 0.25 in bin 2, so the value changes just once.
    for (int b = 0; b < 3; ++b) {
        display->process();
        bench.context.idle();
    }
    EXPECT_EQ(renames(), 1u);
    // The terminal form does nothing while its spectral input has no cable.
    display->feedMagnitudes(0, Frame(256, 0.5f));
    // Processing the new 0.5 would cause a second rename. The tick is used because process(),
    // called directly above, worked without a cable.
    display->clockTick(512, 0);
    bench.context.idle();
    EXPECT_EQ(renames(), 1u);
}

}  // namespace
}  // namespace quorel
