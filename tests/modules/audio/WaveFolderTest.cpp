#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/audio/WaveFolder.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;

struct FoldCase {
    double lo, hi, x;
    bool rescale;
    double expected;
};

const FoldCase foldCases[] = {
    {-0.5, 0.5, 0.7, false, 0.3},
    {-0.5, 0.5, 1.2, false, -0.2},  // reflected at 0.5, then inside
    {-0.5, 0.5, -0.6, false, -0.4},
    {-0.5, 0.5, 0.7, true, 0.6},
    {-0.5, 0.5, 1.2, true, -0.4},
    {-0.5, 0.5, -0.6, true, -0.8},
    {-0.5, 0.5, 0.25, false, 0.25},  // inside passes
    {-0.5, 0.5, 0.25, true, 0.5},
    {0.0, 0.0, 5.0, false, 0.0},  // both thresholds 0: silence
    {0.0, 0.0, -3.0, true, 0.0},
    {0.2, 0.5, 10.0, false, 0.2},  // still outside after eight passes, negative: lo
    {0.2, 0.5, 10.0, true, 0.4},
    {0.2, 0.5, 4.3, false, 0.3},  // inside after the seventh pass: kept
    {0.2, 0.5, 4.6, false, 0.5},  // inside (0.4) only on the eighth pass: still settled by sign
    {-0.5, 0.5, std::numeric_limits<double>::quiet_NaN(), false, -0.5},
    {0.5, -0.5, 0.1, false, 0.5},  // lo above hi settles by sign on the last pass
};

TEST(WaveFolderTest, FoldsAtTheThresholdsInBlocksAndSingleSamples) {
    Bench bench;
    auto module = bench.make<WaveFolder>();
    for (const FoldCase& c : foldCases) {
        SCOPED_TRACE(testing::Message() << "lo " << c.lo << " hi " << c.hi << " x " << c.x << " rescale " << c.rescale);
        changeAs(*module, WaveFolder::idRescale, c.rescale);
        EXPECT_EQ(module->rescales(), c.rescale);
        module->feed(0, {c.x});
        module->feed(1, {c.lo});
        module->feed(2, {c.hi});
        module->process();
        const double block = module->outBlock(0)[blockLength - 1];
        EXPECT_NEAR(block, c.expected, 1e-12);

        module->inValue(0) = c.x;
        module->inValue(1) = c.lo;
        module->inValue(2) = c.hi;
        module->processDiscrete();
        EXPECT_EQ(module->outValue(0), block);
    }
}

TEST(WaveFolderTest, PortsFlagsAndDefaults) {
    Bench bench;
    auto module = bench.make<WaveFolder>();
    EXPECT_EQ(module->getName(), "WaveFolder");
    EXPECT_TRUE(module->rescales());
    ASSERT_EQ(module->inputs().size(), 3u);
    EXPECT_EQ(module->inputs()[0].name, "Sample Input");
    EXPECT_EQ(module->inputs()[1].name, "Folding Threshold Minimum");
    EXPECT_EQ(module->inputs()[2].name, "Folding Threshold Maximum");
    EXPECT_TRUE(module->hasFlags(Dorvel::flagValueSignal));
    EXPECT_FALSE(module->hasFlags(Dorvel::flagRandomizeParameters));
    // Unconnected thresholds read zeros: silence whatever the input.
    module->feed(0, {0.9});
    module->process();
    EXPECT_EQ(module->out(0, blockLength), std::vector<double>(blockLength, 0.0));
}

}  // namespace
}  // namespace quorel
