/*
 * Drives DorvelRandom through the generator harness, in blocks with runBlocks or one sample at a
 * time with runSamples, and checks its output, period and counter. The random generator is shared
 * state outside the module: a test that needs exact values calls valuesAfterSeed, which draws the
 * expected sequence and rewinds the generator before the module draws the same numbers. The other
 * tests look at statistics, run lengths or reported state. A module keeps its counter and last
 * target between runs, so consecutive runs on one module continue the same signal until stop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "modules/audio/DorvelRandom.h"
#include "base/SharedRandom.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;

constexpr double sampleRate = 44100.0;

// The values the module will see after seedSharedRandom(seed).
std::vector<double> valuesAfterSeed(uint64_t seed, size_t count) {
    seedSharedRandom(seed);
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i) values.push_back(sharedRandom() * 9.313225750491594e-10 - 1.0);
    // Rewinds the generator so that the module's first draw equals values[0]; without this the
    // module would continue after the last value listed here.
    seedSharedRandom(seed);
    return values;
}

// Lengths of the runs of equal values, the first run included.
std::vector<size_t> runLengths(const std::vector<double>& x) {
    // The first run counts 1 before a comparison is made, so an empty input also gives one run of
    // length 1. The input {3, 3, 5} gives {2, 1}.
    std::vector<size_t> runs{1};
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] == x[i - 1])
            ++runs.back();
        else
            runs.push_back(1);
    return runs;
}

TEST(RandomTest, NoiseWhenTheFrequencyIsZeroNotANumberOrAtTheSampleRate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double f : {0.0, nan, sampleRate, -sampleRate, 1e9}) {
        SCOPED_TRACE(f);
        Bench bench;
        auto module = bench.make<DorvelRandom>();
        // Amplitude 0.5 sets the bounds checked below. 200 blocks of 64 samples give 12800 values,
        // so the standard error of the mean is about 0.0026 against a tolerance of 0.01.
        const std::vector<double> out = runBlocks(*module, {f, 0.5}, 200);
        for (double y : out) {
            EXPECT_GE(y, -0.5);
            EXPECT_LE(y, 0.5);
        }
        EXPECT_EQ(runLengths(out).size(), out.size()) << "a new value at every sample";
        // Uniform over [-0.5, 0.5]: mean 0, variance 1 / 12.
        EXPECT_NEAR(mean(out), 0.0, 0.01);
        EXPECT_NEAR(variance(out), 1.0 / 12.0, 0.005);
        EXPECT_EQ(module->getPeriod(), 0) << "noise leaves the state alone";
    }
}

struct HoldCase {
    double frequency;
    int32_t period;
};

// The period is the sample rate over the magnitude of the frequency, as a whole number: 44100 /
// 1000 = 44.1 gives 44, and -4410 gives 10 just as 4410 does.
const HoldCase holdCases[] = {{4410.0, 10}, {441.0, 100}, {-4410.0, 10}, {1000.0, 44}};

TEST(RandomTest, SteppedValuesLastOnePeriodAfterAFirstPeriodOfZeros) {
    for (const HoldCase& c : holdCases) {
        SCOPED_TRACE(c.frequency);
        Bench bench;
        auto module = bench.make<DorvelRandom>();
        // Seeded after the module is made and before it runs, so draws during construction could
        // not shift the sequence. Twelve blocks are 768 samples, which at period 10 use the first
        // 76 of the 100 values.
        const std::vector<double> expected = valuesAfterSeed(99, 100);
        const std::vector<double> out = runBlocks(*module, {c.frequency, 1.0}, 12);
        EXPECT_EQ(module->getPeriod(), c.period);
        const size_t p = static_cast<size_t>(c.period);
        for (size_t i = 0; i < out.size(); ++i) {
            // With period 10, samples 0 to 9 are 0, samples 10 to 19 are expected[0] and sample 25
            // is expected[1].
            const double value = i < p ? 0.0 : expected[(i - p) / p];
            ASSERT_EQ(out[i], value) << i;
        }
    }
}

TEST(RandomTest, InterpolationRampsTowardsEachNewTarget) {
    Bench bench;
    auto module = bench.make<DorvelRandom>();
    changeAs(*module, DorvelRandom::idInterpolate, true);
    const std::vector<double> targets = valuesAfterSeed(7, 20);
    const std::vector<double> out = runBlocks(*module, {4410.0, 1.0}, 2);  // period 10
    // The first period is the start value 0; then each segment ramps in steps of a (L + 1)th.
    double start = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i < 10) {
            EXPECT_EQ(out[i], 0.0) << i;
            continue;
        }
        const size_t segment = (i - 10) / 10;
        const double target = targets[segment];
        if (segment > 0) start = targets[segment - 1];
        // k runs from 1 to 10, so a segment stops at 10/11 of the way and the next one starts from
        // the target itself. Sample 10 is targets[0] / 11, and sample 20 is already one step past
        // targets[0].
        const double k = static_cast<double>((i - 10) % 10 + 1);
        EXPECT_NEAR(out[i], start + (target - start) * k / 11.0, 1e-12) << i;
    }
}

TEST(RandomTest, SwitchingInterpolationOnRampsFromTheLastTarget) {
    Bench bench;
    auto module = bench.make<DorvelRandom>();
    const std::vector<double> v = valuesAfterSeed(11, 8);
    runBlocks(*module, {4410.0, 1.0}, 1);  // stepping, period 10: v[5] is held from sample 60
    // The counter starts at 1, and samples 60 to 63 have used four of the ten that v[5] lasts,
    // hence 5. Six samples are left for the next block.
    EXPECT_EQ(module->getCounter(), 5);
    changeAs(*module, DorvelRandom::idInterpolate, true);
    EXPECT_EQ(module->getCounter(), 5) << "nothing is reset";
    const std::vector<double> out = runBlocks(*module, {4410.0, 1.0}, 1);
    // The running value ends as it would have; the next segment ramps from the last target,
    // which stepping never set (0.0), in elevenths towards v[6].
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i], v[5]) << i;
    for (size_t i = 6; i < 16; ++i) EXPECT_NEAR(out[i], v[6] * static_cast<double>(i - 5) / 11.0, 1e-15) << i;
    EXPECT_NEAR(out[16], v[6] + (v[7] - v[6]) / 11.0, 1e-15);
}

TEST(RandomTest, FrequencyChangeKeepsTheCounterAndStopResets) {
    Bench bench;
    auto module = bench.make<DorvelRandom>();
    runBlocks(*module, {441.0, 1.0}, 1);  // 64 samples into a period of 100
    EXPECT_EQ(module->getCounter(), 65);
    module->feed(0, {4410.0});
    module->feed(1, {1.0});
    module->process();  // the running value ends at once: the counter already passed 10
    EXPECT_EQ(module->getPeriod(), 10);
    // At period 100 this sample would still belong to the opening zeros, so a nonzero value shows
    // that a new one was drawn.
    EXPECT_NE(module->outBlock(0)[0], 0.0);
    module->stop();
    EXPECT_EQ(module->getCounter(), 1);
    EXPECT_EQ(module->getPeriod(), 0);
    // After stop the opening period of zeros comes again, and its 100 samples outlast the block of
    // 64.
    EXPECT_EQ(runBlocks(*module, {441.0, 1.0}, 1), std::vector<double>(blockLength, 0.0));
}

TEST(RandomTest, OneSampleFormIgnoresNegativeFrequenciesForThePeriod) {
    Bench bench;
    auto module = bench.make<DorvelRandom>();
    // The block form takes the magnitude of -4410 and holds for 10 samples; this form leaves the
    // period at 0 and gives noise.
    const std::vector<double> out =
        runSamples(*module, {std::vector<double>(50, -4410.0), std::vector<double>(50, 1.0)})[0];
    EXPECT_EQ(module->getPeriod(), 0);
    EXPECT_EQ(runLengths(out).size(), out.size());
    const std::vector<double> held =
        runSamples(*module, {std::vector<double>(50, 4410.0), std::vector<double>(50, 1.0)})[0];
    EXPECT_EQ(module->getPeriod(), 10);
    // 50 samples at period 10 make five runs, or six when the first begins partway, and the bounds
    // allow one run either side of five.
    EXPECT_GE(runLengths(held).size(), 4u);
    EXPECT_LE(runLengths(held).size(), 6u);
}

TEST(RandomTest, VeryLowFrequenciesHoldWithoutOverflow) {
    Bench bench;
    auto module = bench.make<DorvelRandom>();
    runBlocks(*module, {1e-300, 1.0}, 1);
    // 44100 / 1e-300 is far beyond int32_t, so the period stops one below the largest int32_t
    // instead of wrapping.
    EXPECT_EQ(module->getPeriod(), 2147483646);
    EXPECT_EQ(module->inputs()[0].name, "Frequency Input (Hz) [0, 44100]");
    EXPECT_EQ(module->inputs()[1].name, "Amplitude Input [0, 1]");
    EXPECT_EQ(module->getUIKind(), Dorvel::uiGeneric);
}

}  // namespace
}  // namespace quorel
