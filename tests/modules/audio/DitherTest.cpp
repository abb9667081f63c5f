#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "modules/audio/Dither.h"
#include "base/SharedRandom.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;

// Choice index of a word length.
int32_t depthIndexOf(int32_t bits) { return bits == 1 ? 0 : bits / 2; }

struct TruncateCase {
    int32_t bits;
    double x, y;
};

const TruncateCase truncateCases[] = {
    {1, 0.7, 0.0}, {1, -0.2, -1.0}, {1, 1.5, 1.0},  // no clipping when truncating
    {24, 0.3, std::floor(0.3 * 8388608.0) / 8388608.0},
    {24, -0.3, std::floor(-0.3 * 8388608.0) / 8388608.0},
    {16, 0.5 + 1.0 / 65536.0, 0.5},
};

TEST(DitherTest, TruncateOnlyRoundsDownToTheGrid) {
    Bench bench;
    auto module = bench.make<Dither>();
    changeAs(*module, Dither::idTruncateOnly, true);
    for (const TruncateCase& c : truncateCases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, x " << c.x);
        changeAs(*module, Dither::idFinalBitDepth, depthIndexOf(c.bits));
        EXPECT_EQ(module->getWordLength(), c.bits);
        EXPECT_EQ(module->getStep(), std::ldexp(1.0, 1 - c.bits));
        module->feed(0, {c.x});
        module->process();
        EXPECT_EQ(module->outBlock(0)[0], c.y);
        module->inValue(0) = c.x;
        module->processDiscrete();
        EXPECT_EQ(module->outValue(0), c.y);
    }
}

TEST(DitherTest, DitheredOutputStaysOnTheGridAndInsideFullScale) {
    Bench bench;
    auto module = bench.make<Dither>();
    changeAs(*module, Dither::idNoiseShaping, 0.0);

    changeAs(*module, Dither::idFinalBitDepth, depthIndexOf(1));
    std::vector<double> ramp(blockLength * 16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = -1.0 + 2.0 * static_cast<double>(i) / ramp.size();
    const std::vector<double> coarse = runSignal(*module, {ramp})[0];
    for (double y : coarse) EXPECT_TRUE(y == -1.0 || y == 0.0 || y == 1.0) << y;

    changeAs(*module, Dither::idFinalBitDepth, depthIndexOf(16));
    changeAs(*module, Dither::idNoiseShaping, 1.0);
    for (double y : runBlocks(*module, {1.0}, 64)) EXPECT_LE(y, 1.0);

    // Silence at 16 bits: triangular dither of one step around a rounding gives 0 three times
    // in four and one step either way an eighth of the time each.
    changeAs(*module, Dither::idNoiseShaping, 0.0);
    std::map<double, int> counts;
    const std::vector<double> out = runBlocks(*module, {0.0}, 500);
    for (double y : out) ++counts[y];
    const double step = 1.0 / 32768.0;
    EXPECT_EQ(counts.size(), 3u);
    const double n = static_cast<double>(out.size());
    EXPECT_NEAR(counts[0.0] / n, 0.75, 0.02);
    EXPECT_NEAR(counts[step] / n, 0.125, 0.015);
    EXPECT_NEAR(counts[-step] / n, 0.125, 0.015);
}

// A half-scale sine and its requantisation to 8 bits with the given shaping.
struct Shaped {
    std::vector<double> sine, out;
};

Shaped shapedSine(double shaping) {
    Bench bench;
    auto module = bench.make<Dither>();
    changeAs(*module, Dither::idFinalBitDepth, depthIndexOf(8));
    changeAs(*module, Dither::idNoiseShaping, shaping);
    Shaped shaped{std::vector<double>(blockLength * 128), {}};
    for (size_t i = 0; i < shaped.sine.size(); ++i) shaped.sine[i] = 0.5 * std::sin(0.01 * static_cast<double>(i));
    shaped.out = runSignal(*module, {shaped.sine})[0];
    return shaped;
}

// At full shaping the requantisation error reaches the output through (1 - z^-1)^2: the lowest
// hundredth of the band carries far less of it than without shaping.
TEST(DitherTest, ShapingMovesTheErrorToHighFrequencies) {
    auto lowBandPower = [](double shaping) {
        const Shaped shaped = shapedSine(shaping);
        std::vector<double> error = shaped.out;
        for (size_t i = 0; i < error.size(); ++i) error[i] -= shaped.sine[i];
        double power = 0.0;
        for (size_t k = 1; k <= error.size() / 200; ++k) power += std::pow(dftMagnitude(error, k), 2.0);
        return power;
    };
    EXPECT_LT(lowBandPower(1.0), 0.1 * lowBandPower(0.0));
}

// Unclipped, y = x - (e[n] - 2s e[n-1] + s e[n-2]) with every requantisation error e inside
// one and a half steps (one step of dither plus the rounding). Undoing that filter on the
// output must give such errors for every sample; with s = 1 the undoing is a double integral,
// so any other shaping filter drifts away at once.
TEST(DitherTest, ErrorReachesTheOutputThroughTheShapingFilter) {
    for (const double s : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(s);
        const Shaped shaped = shapedSine(s);
        const double step = 1.0 / 128.0;
        double e1 = 0.0, e2 = 0.0;
        for (size_t i = 0; i < shaped.out.size(); ++i) {
            const double e = shaped.sine[i] - shaped.out[i] + 2.0 * s * e1 - s * e2;
            ASSERT_LE(std::fabs(e), 1.5 * step + 1e-9) << i;
            e2 = e1;
            e1 = e;
        }
    }
}

TEST(DitherTest, BlockAndOneSampleFormsGiveTheSameSequenceForTheSameDraws) {
    std::vector<double> input(blockLength * 4);
    for (size_t i = 0; i < input.size(); ++i) input[i] = 0.9 * std::sin(0.37 * static_cast<double>(i));
    Bench bench;
    seedSharedRandom(1234);
    auto blockForm = bench.make<Dither>();
    changeAs(*blockForm, Dither::idFinalBitDepth, depthIndexOf(6));
    const std::vector<double> blocks = runSignal(*blockForm, {input})[0];
    seedSharedRandom(1234);
    auto sampleForm = bench.make<Dither>();
    changeAs(*sampleForm, Dither::idFinalBitDepth, depthIndexOf(6));
    EXPECT_EQ(runSamples(*sampleForm, {input})[0], blocks);
}

TEST(DitherTest, ANonFiniteSampleDoesNotPoisonTheErrorFeedback) {
    Bench bench;
    auto module = bench.make<Dither>();
    changeAs(*module, Dither::idFinalBitDepth, depthIndexOf(16));
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        module->feed(0, {bad, 0.0});
        module->process();
        for (uint32_t i = 1; i < blockLength; ++i) EXPECT_LE(std::fabs(module->outBlock(0)[i]), 4.0 / 32768.0) << i;
    }
    // A choice index beyond the table (a damaged layout) is held at 24 bits.
    changeAs(*module, Dither::idFinalBitDepth, 40);
    EXPECT_EQ(module->getWordLength(), 24);
}

}  // namespace
}  // namespace quorel
