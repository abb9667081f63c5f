/*
 * Checks a noise source with three noise types, in a free-running form and in a form that draws a
 * new value on a trigger. Pink noise is compared value by value with a reference computed here,
 * the HP Tri type with a replay of the shared random stream, and white noise by its range, mean
 * and variance. Both exact comparisons depend on the generator state, so the state is set before
 * the module is built. The trigger form holds its last value between draws, across blocks and
 * across a change of type.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "modules/audio/NoiseGenerator.h"
#include "base/SharedRandom.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;
using Noise = NoiseGenerator;

// The pink sequence written out from its definition: a 64-bit linear congruential generator
// from 22222, sixteen rows, row z refreshed when the 16-bit index has z trailing zeros.
std::vector<double> referencePink(size_t count) {
    uint64_t state = 22222;
    // Advances the state, which wraps modulo 2^64, and returns its top 24 bits as a signed number
    // from -2^23 to 2^23 - 1. The cast to a signed type comes before the shift so that the sign is
    // kept.
    auto draw = [&state] {
        state = state * 196314165ull + 907633515ull;
        return static_cast<int64_t>(state) >> 40;
    };
    int64_t rows[16] = {};
    // Running total of the rows, so that a sample needs one subtraction and one addition instead
    // of sixteen additions.
    int64_t sum = 0;
    uint32_t index = 0;
    std::vector<double> out;
    for (size_t n = 0; n < count; ++n) {
        index = (index + 1) & 0xFFFF;
        // Index 0, reached once in 65536 samples, has no set bit, so the search for trailing zeros
        // below would find no end. No row changes on that sample.
        if (index != 0) {
            int z = 0;
            while (((index >> z) & 1u) == 0) ++z;
            // The old row value must leave the sum before it is overwritten. At index 12, binary
            // 1100, z is 2 and row 2 is replaced.
            sum -= rows[z];
            rows[z] = draw();
            sum += rows[z];
        }
        // Each sample adds one more draw that is not stored in a row. It comes after the row's
        // draw, and swapping the two would change the whole sequence.
        out.push_back(1.6 * 7.012311150045956e-09 * static_cast<double>(sum + draw()));
    }
    return out;
}

TEST(NoiseGeneratorTest, PinkNoiseFollowsItsOwnGeneratorFromItsFirstState) {
    // The state is set through the class and not through a module, so it can be put in place
    // before one exists.
    Noise::setPinkGeneratorState(22222);
    Bench bench;
    auto module = bench.make<Noise>(0);
    changeAs(*module, Noise::idNoiseType, 1.0);
    const size_t count = 65536 + 3 * blockLength;  // past the wrap of the index
    const std::vector<double> expected = referencePink(count);
    const std::vector<double> out = runBlocks(*module, {}, count / blockLength);
    ASSERT_EQ(out.size(), expected.size());
    // Stops at the first mismatch, since one draw too many or too few would shift all the values
    // after it.
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(out[i], expected[i]) << i;
    double peak = 0.0;
    for (double y : out) peak = std::max(peak, std::fabs(y));
    EXPECT_LT(peak, 1.6);  // the sum of 17 draws of at most 2^23, scaled by 1.6 / (17 * 2^23)
    EXPECT_GT(peak, 0.3);
}

TEST(NoiseGeneratorTest, WhiteNoiseIsUniformSinglePrecisionValues) {
    Bench bench;
    auto module = bench.make<Noise>(0);
    const std::vector<double> out = runBlocks(*module, {}, 300);
    for (double y : out) {
        EXPECT_GE(y, -1.0);
        EXPECT_LE(y, 1.0);
        // A value that survives the trip through float unchanged carries no more than single
        // precision.
        EXPECT_EQ(static_cast<double>(static_cast<float>(y)), y);
    }
    EXPECT_NEAR(mean(out), 0.0, 0.02);
    // A uniform distribution over -1 to 1 has the variance 2^2 / 12 = 1/3.
    EXPECT_NEAR(variance(out), 1.0 / 3.0, 0.01);
}

// u[n] are the uniform draws, u[0] made by the constructor: from the third value on,
// value[n] = 0.25 (u[n] - 3 u[n-1] + 3 u[n-2] - u[n-3]).
TEST(NoiseGeneratorTest, HPTriIsAThirdDifferenceOfUniformValues) {
    seedSharedRandom(4242);
    std::vector<double> u;
    // One draw for the constructor and one for each sample of the two blocks rendered below.
    for (uint32_t i = 0; i < 2 * blockLength + 1; ++i)
        u.push_back(static_cast<float>(sharedRandom() * 4.656612875245797e-10));
    // Seeding again with the same number makes the module receive the very draws recorded in u. It
    // has to happen before the module is built, because the constructor takes u[0].
    seedSharedRandom(4242);
    Bench bench;
    auto module = bench.make<Noise>(0);
    changeAs(*module, Noise::idNoiseType, 2.0);
    const std::vector<double> out = runBlocks(*module, {}, 2);
    // Taking d[n] = u[n] - u[n-1], the value is a quarter of d[n] - 2 d[n-1] + d[n-2]. At the
    // first sample just d[1] exists and the earlier differences count as zero, which leaves 0.25
    // (u[1] - u[0]).
    EXPECT_NEAR(out[0], 0.25 * (u[1] - u[0]), 1e-15);
    // Starts at 3 because the formula reaches back to u[n - 3]. Output n - 1 belongs to draw n, as
    // u[0] was used up before the first sample.
    for (size_t n = 3; n < out.size(); ++n) {
        EXPECT_NEAR(out[n - 1], 0.25 * (u[n] - 3.0 * u[n - 1] + 3.0 * u[n - 2] - u[n - 3]), 1e-15) << n;
        EXPECT_LE(std::fabs(out[n - 1]), 1.0);
    }
}

TEST(NoiseGeneratorTest, TriggerFormDrawsOnlyOnExactlyOneOrNotANumber) {
    Bench bench;
    auto module = bench.make<Noise>(1);
    EXPECT_TRUE(module->isTriggerForm());
    EXPECT_EQ(module->inputs()[0].name, "Change value trigger");
    // Without a trigger the held value stays at its initial 0.
    EXPECT_EQ(runBlocks(*module, {0.0}, 3), std::vector<double>(3 * blockLength, 0.0));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values close to 1 and above it come first and must not draw, then single, repeated and NaN
    // triggers follow, with zeros between them that show the holding.
    module->feed(0, {0.999, 1.001, 2.0, 1.0, 0.0, 0.0, 1.0, 1.0, nan, 0.0});
    module->process();
    const std::vector<double> out = module->out(0, 10);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i], 0.0);
    EXPECT_NE(out[3], 0.0);
    EXPECT_EQ(out[4], out[3]);
    EXPECT_EQ(out[5], out[3]);
    EXPECT_NE(out[6], out[5]);  // a trigger held at 1.0 draws at each of its samples
    EXPECT_NE(out[7], out[6]);
    EXPECT_NE(out[8], out[7]);
    EXPECT_EQ(out[9], out[8]);

    // A new type changes nothing until the next trigger.
    changeAs(*module, Noise::idNoiseType, 1.0);
    module->feed(0, {0.0});
    module->process();
    // The held value carries over from the previous block, and the change to pink has not touched
    // it.
    EXPECT_EQ(module->outBlock(0)[0], out[9]);
    module->inValue(0) = 1.0;
    // The one-sample form works on the same held value as the block form and replaces it here.
    module->processDiscrete();
    EXPECT_NE(module->outValue(0), out[9]);
    EXPECT_EQ(module->getHeldValue(), module->outValue(0));
}

TEST(NoiseGeneratorTest, FormsAndChoices) {
    Bench bench;
    auto plain = bench.make<Noise>(0);
    // The constructor argument selects the form: 0 gives a module without inputs, 1 adds the
    // trigger port and a type id of its own.
    auto triggered = bench.make<Noise>(1);
    EXPECT_EQ(plain->getTypeId(), "com.quorel.Noise");
    EXPECT_EQ(triggered->getTypeId(), "com.quorel.Noise.trigger");
    EXPECT_EQ(plain->getName(), "Noise");
    EXPECT_TRUE(plain->inputs().empty());
    const std::vector<std::string> labels = {"White", "Pink", "HP Tri"};
    EXPECT_EQ(plain->getParameter(Noise::idNoiseType)->getChoices(), labels);
    // A type outside the list draws nothing.
    changeAs(*plain, Noise::idNoiseType, 7.0);
    plain->processDiscrete();
    EXPECT_EQ(plain->outValue(0), 0.0);
}

}  // namespace
}  // namespace quorel
