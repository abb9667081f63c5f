/*
 * Checks a generator that adds up N cosine harmonics of equal strength, driven by a frequency, an
 * amplitude and a harmonic count. The phase is kept between blocks, starts at the peak of the wave
 * and goes back there on stop. A block form and a one-sample form share the same inputs and are
 * compared with each other, with a direct cosine and with a spectrum. Extreme inputs are tried in
 * both forms, and normal playing must be possible again afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "modules/audio/PulseGenerator.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;

constexpr double sampleRate = 44100.0;
constexpr double pi = 3.141592653589793;

// Makes an input signal that holds one value for the given number of samples.
std::vector<double> constant(size_t length, double value) { return std::vector<double>(length, value); }

TEST(PulseGeneratorTest, OneHarmonicIsACosineAtTheInputFrequencyStartingOnItsPeak) {
    Bench bench;
    auto module = bench.make<PulseGenerator>();
    const double f = 1000.0;
    const size_t length = blockLength * 8;
    const std::vector<double> out = runSignal(*module, {constant(length, f), constant(length, 0.8), constant(length, 1.0)})[0];
    // Phase 0 is the peak, so the first sample is the amplitude exactly. The samples after it are
    // compared with a tolerance.
    EXPECT_EQ(out[0], 0.8);
    for (size_t i = 0; i < length; ++i) EXPECT_NEAR(out[i], 0.8 * std::cos(2.0 * pi * f * i / sampleRate), 2e-4) << i;
}

// N harmonics of equal amplitude a / N, nothing above them and no constant term.
TEST(PulseGeneratorTest, SpectrumHoldsNEqualHarmonicsAndNoConstantTerm) {
    for (const double harmonics : {3.0, 8.0, 20.7}) {
        SCOPED_TRACE(harmonics);
        Bench bench;
        auto module = bench.make<PulseGenerator>();
        // Whole periods keep the spectrum lines from leaking into their neighbours: with four
        // periods in the window, harmonic k falls exactly on bin 4k.
        const size_t length = 1024;  // four periods of 256 samples
        const std::vector<double> out =
            runSignal(*module, {constant(length, sampleRate / 256.0), constant(length, 1.0), constant(length, harmonics)})[0];
        // The count is cut and not rounded, so 20.7 must sound as 20 harmonics.
        const int32_t n = static_cast<int32_t>(harmonics);
        // For 8 harmonics a line is 1024 / 2 / 8 = 64 high. Dividing by it makes the expected
        // result 1 for each count.
        const double line = length / 2.0 / n;  // |X| of a cosine of amplitude 1 / N
        EXPECT_NEAR(dftMagnitude(out, 0) / length, 0.0, 1e-4);
        for (int32_t k = 1; k <= n; ++k) EXPECT_NEAR(dftMagnitude(out, 4 * k) / line, 1.0, 0.01) << "harmonic " << k;
        // Harmonic 60 is bin 240, still below the upper limit of bin 512, so no bin checked here
        // is a mirror image of another.
        for (int32_t k = n + 1; k <= 60; ++k) EXPECT_LT(dftMagnitude(out, 4 * k) / line, 0.01) << "harmonic " << k;
        EXPECT_LT(dftMagnitude(out, 6) / line, 0.01);  // between the lines
    }
}

TEST(PulseGeneratorTest, NoHarmonicsIsSilenceAndFreezesThePhase) {
    Bench bench;
    auto module = bench.make<PulseGenerator>();
    // Moves the phase away from 0, so that a reset of the phase could not be mistaken for a frozen
    // one.
    runBlocks(*module, {1000.0, 1.0, 4.0}, 1);
    const double phase = module->getPhase();
    // Each of these gives less than one whole harmonic, and NaN is treated the same way. The
    // frequency stays at 1000 Hz, so the phase would move if silence did not stop it.
    for (const double h : {0.9, -3.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(runBlocks(*module, {1000.0, 1.0, h}, 1), std::vector<double>(blockLength, 0.0));
        EXPECT_EQ(module->getPhase(), phase);
    }
    // 3.7 harmonics play as 3.
    Bench other;
    auto three = other.make<PulseGenerator>();
    auto fraction = other.make<PulseGenerator>();
    EXPECT_EQ(runBlocks(*three, {1000.0, 1.0, 3.0}, 2), runBlocks(*fraction, {1000.0, 1.0, 3.7}, 2));
}

TEST(PulseGeneratorTest, FrequencyZeroStaysOnThePeakAndStopRestarts) {
    Bench bench;
    auto module = bench.make<PulseGenerator>();
    // At frequency 0 the phase never leaves the peak, where all harmonics are in step, so each
    // sample equals the amplitude.
    EXPECT_EQ(runBlocks(*module, {0.0, 0.6, 5.0}, 2), std::vector<double>(2 * blockLength, 0.6));
    runBlocks(*module, {3000.0, 1.0, 5.0}, 1);
    EXPECT_NE(module->getPhase(), 0.0);
    module->stop();
    EXPECT_EQ(module->getPhase(), 0.0);
    // The first sample after stop is the full amplitude again, as with a new module.
    EXPECT_EQ(runBlocks(*module, {3000.0, 0.7, 5.0}, 1)[0], 0.7);
}

TEST(PulseGeneratorTest, OneSampleFormFollowsTheBlockFormAndRunsBackwardsForNegativeFrequencies) {
    const size_t length = blockLength * 4;
    const std::vector<std::vector<double>> inputs = {constant(length, 2500.0), constant(length, 1.0), constant(length, 6.0)};
    Bench bench;
    auto blockForm = bench.make<PulseGenerator>();
    auto sampleForm = bench.make<PulseGenerator>();
    const std::vector<double> blocks = runSignal(*blockForm, inputs)[0];
    const std::vector<double> samples = runSamples(*sampleForm, inputs)[0];
    // The two forms are not bit for bit equal, so they are held to a small tolerance over four
    // blocks.
    for (size_t i = 0; i < length; ++i) EXPECT_NEAR(samples[i], blocks[i], 1e-4) << i;

    // One sample at -sampleRate / 256 (one table unit back): the block form folds the phase to
    // +1, the one-sample form runs back to 511.
    auto folding = bench.make<PulseGenerator>();
    folding->feed(0, {-sampleRate / 256.0});
    folding->feed(1, {1.0});
    // The harmonic count drops to 0 after the first sample, which freezes the phase. What getPhase
    // returns after the block is thus the result of a single step.
    folding->feed(2, {1.0, 0.0});
    folding->process();
    EXPECT_NEAR(folding->getPhase(), 1.0, 1e-9);
    auto backwards = bench.make<PulseGenerator>();
    runSamples(*backwards, {{-sampleRate / 256.0}, {1.0}, {1.0}});
    // One step back from 0 is -1, which wraps to 511, so the phase runs over 512 units. At this
    // frequency a period lasts 256 samples of one unit each, so the table spans two periods.
    EXPECT_NEAR(backwards->getPhase(), 511.0, 1e-4);
}

// Huge, negative or non-finite frequencies and huge harmonic counts: every sample ends at once,
// the phase stays a number inside the table, and the module plays on afterwards.
TEST(PulseGeneratorTest, NoInputMakesTheWrapLoopWithoutBound) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double frequencies[] = {1e300, -1e300, inf, -inf, nan, -1.7976931348623157e308, 1e12};
    // 2147483648 is one more than the largest 32-bit signed integer, so the count has to be
    // limited before it is converted.
    const double harmonicCounts[] = {5.0, 1e12, 2147483648.0};
    for (const double f : frequencies) {
        for (const double h : harmonicCounts) {
            SCOPED_TRACE(testing::Message() << "f " << f << " harmonics " << h);
            Bench bench;
            auto blockForm = bench.make<PulseGenerator>();
            auto sampleForm = bench.make<PulseGenerator>();
            const std::vector<std::vector<double>> inputs = {constant(blockLength, f), constant(blockLength, 1.0),
                                                             constant(blockLength, h)};
            // Both forms go through the same extreme block and the same checks, each on its own
            // module.
            for (auto* module : {blockForm.get(), sampleForm.get()}) {
                const std::vector<double> out =
                    module == blockForm.get() ? runSignal(*module, inputs)[0] : runSamples(*module, inputs)[0];
                for (double y : out) EXPECT_FALSE(std::isnan(y));
                // A NaN phase fails this check too, since comparisons with NaN are false.
                EXPECT_GE(module->getPhase(), 0.0);
                EXPECT_LE(module->getPhase(), PulseGenerator::tableLength);
                // A cosine of amplitude 1 again: more than a period in one block.
                const std::vector<double> after = runBlocks(*module, {1000.0, 1.0, 1.0}, 1);
                const auto [low, high] = std::minmax_element(after.begin(), after.end());
                // At 1000 Hz a period has 44.1 samples, so the nearest sample misses a peak by at
                // most 0.07 radians, where the cosine is still 0.997. A full swing is therefore
                // close to 2, whatever phase the extreme input left behind.
                EXPECT_GT(*high - *low, 1.9);
                EXPECT_LT(*high, 1.001);
                EXPECT_GT(*low, -1.001);
            }
        }
    }
}

TEST(PulseGeneratorTest, Ports) {
    Bench bench;
    auto module = bench.make<PulseGenerator>();
    // The input lists in the tests above rely on this order: frequency, amplitude, harmonic count.
    ASSERT_EQ(module->inputs().size(), 3u);
    EXPECT_EQ(module->inputs()[0].name, "Frequency Input (Hz) [0, 22050]");
    EXPECT_EQ(module->inputs()[1].name, "Amplitude Input [0, 1]");
    EXPECT_EQ(module->inputs()[2].name, "Number of harmonics");
    EXPECT_EQ(module->outputs()[0].name, "Sample Output Channel 1");
    EXPECT_EQ(module->getUIKind(), Dorvel::uiNone);
    EXPECT_TRUE(module->hasFlags(Dorvel::flagValueSignal));
}

}  // namespace
}  // namespace quorel
