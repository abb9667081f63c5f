/*
 * Checks how Deconcrisseur turns its two amounts into a hold count and a number of levels, and
 * then what those do to audio. The sample rate amount sets how long a captured value is repeated,
 * the bit depth amount sets the grid that values are rounded to. The rounding test leaves the hold
 * at 0 and the hold test leaves the grid at its finest, so each effect is seen alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/audio/Deconcrisseur.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;

struct AmountCase {
    double sampleRate, bitDepth;
    int32_t hold, levels;
};

// The hold count is 100 * (1 - rate). The levels are 2 to the whole part of 10 * depth: a depth of
// 0.55 gives 5.5, cut to 5, hence 32 and not 45.
const AmountCase amountCases[] = {
    {1.0, 1.0, 0, 1024}, {0.0, 1.0, 100, 1024}, {0.5, 1.0, 50, 1024},
    {1.0, 0.0, 0, 1},    {1.0, 0.55, 0, 32},    {1.0, 0.2, 0, 4},
    {2.0, -1.0, 0, 1},  // out of range (a damaged layout): held at the ends
};

TEST(DeconcrisseurTest, AmountsGiveHoldCountAndLevels) {
    Bench bench;
    auto module = bench.make<Deconcrisseur>();
    EXPECT_EQ(module->getHoldCount(), 0);  // defaults 1 and 1 after the initial pass
    EXPECT_EQ(module->getLevels(), 1024);
    for (const AmountCase& c : amountCases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.sampleRate << " depth " << c.bitDepth);
        changeAs(*module, Deconcrisseur::idSampleRate, c.sampleRate);
        changeAs(*module, Deconcrisseur::idBitDepth, c.bitDepth);
        EXPECT_EQ(module->getHoldCount(), c.hold);
        EXPECT_EQ(module->getLevels(), c.levels);
    }
}

struct RoundCase {
    double bitDepth, x, y;
};

// The result is trunc(x * levels + 0.5) / levels. For 0.3 at 1024 levels: 307.2 + 0.5 is cut to
// 307. Truncation goes toward zero, so the zero step is wider below than above: at one level it
// takes in everything between -1.5 and 0.5.
const RoundCase roundCases[] = {
    {1.0, 0.3, 307.0 / 1024.0},
    {0.0, -1.4, 0.0}, {0.0, 0.49, 0.0}, {0.0, 0.5, 1.0}, {0.0, 1.49, 1.0},
    {0.0, -1.5, -1.0}, {0.0, -2.4, -1.0},
    {0.2, -0.3, 0.0},  // trunc(-0.7): toward zero after the offset
    {0.2, -0.4, -0.25},
    {1.0, 1e300, 1e300},  // far beyond full scale: no integer overflow
};

TEST(DeconcrisseurTest, RoundsBothChannelsToTheGrid) {
    Bench bench;
    auto module = bench.make<Deconcrisseur>();
    for (const RoundCase& c : roundCases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.bitDepth << " x " << c.x);
        changeAs(*module, Deconcrisseur::idBitDepth, c.bitDepth);
        module->feed(0, {c.x});
        module->feed(1, {c.x});
        module->process();
        // With a hold count of 0 every sample is a new capture, so a sample inside the block shows
        // the rounding as well as the first.
        EXPECT_DOUBLE_EQ(module->outBlock(0)[3], c.y);
        EXPECT_DOUBLE_EQ(module->outBlock(1)[3], c.y);
    }
}

TEST(DeconcrisseurTest, HoldsEachCaptureAcrossBlocks) {
    for (const double rate : {0.5, 0.0}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        Bench bench;
        auto module = bench.make<Deconcrisseur>();
        changeAs(*module, Deconcrisseur::idSampleRate, rate);
        const int32_t hold = module->getHoldCount();
        std::vector<double> ramp(blockLength * 8), half(blockLength * 8);
        for (size_t i = 0; i < ramp.size(); ++i) {
            ramp[i] = static_cast<double>(i);
            half[i] = 0.5 * static_cast<double>(i);  // on the grid: the right channel keeps its own
        }
        const auto out = runSignal(*module, {ramp, half}, 2);
        // The first hold samples repeat the value of construction, then every capture lasts
        // hold + 1 samples.
        for (size_t i = 0; i < ramp.size(); ++i) {
            // At rate 0.5 the hold is 50, so captures fall on samples 50, 101, 152: sample 100
            // gives 100 - 50 % 51 = 50, and sample 101 gives 101 - 51 % 51 = 101. The formula
            // ignores block borders, so the counter has to carry on across them. The subtraction
            // is unsigned and is reached only once i >= hold.
            const double expected =
                i < static_cast<size_t>(hold) ? 0.0 : static_cast<double>(i - (i - hold) % (hold + 1));
            ASSERT_EQ(out[0][i], expected) << i;
            ASSERT_EQ(out[1][i], 0.5 * expected) << i;
        }
    }
}

}  // namespace
}  // namespace quorel
