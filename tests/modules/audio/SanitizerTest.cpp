/*
 * Sends edge-case doubles through Sanitizer, once as a block and once as single samples, and
 * compares the results bit by bit with a table. Normal finite numbers must come out unchanged, and
 * everything else in the table as positive zero. A second test pins down the module's flags and
 * its lack of a window and parameter.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "modules/audio/Sanitizer.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;
using limits = std::numeric_limits<double>;

struct SanitizeCase {
    double in;
    bool passes;  // else +0.0
};

// The rows sit on both sides of the limits: the smallest normal number passes while the largest
// denormal is cleared, and the largest finite number passes while infinity is cleared.
const SanitizeCase sanitizeCases[] = {
    {1.0, true},
    {-0.5, true},
    {2.2250738585072014e-308, true},  // smallest normal
    {1.7976931348623157e308, true},   // largest finite
    {-1.7976931348623157e308, true},
    {-0.0, false},
    {0.0, false},
    {std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}), false},  // largest denormal
    {limits::denorm_min(), false},
    {limits::infinity(), false},
    {-limits::infinity(), false},
    {limits::quiet_NaN(), false},
    {-limits::quiet_NaN(), false},
    {std::bit_cast<double>(uint64_t{0x7FF0000000000001}), false},  // signalling not-a-number
};

TEST(SanitizerTest, PassesNormalNumbersBitForBitAndClearsTheRest) {
    Bench bench;
    auto module = bench.make<Sanitizer>();
    std::vector<double> block;
    for (const SanitizeCase& c : sanitizeCases) block.push_back(c.in);
    module->feed(0, block);
    module->process();
    for (size_t i = 0; i < std::size(sanitizeCases); ++i) {
        const SanitizeCase& c = sanitizeCases[i];
        // Bits are compared because == can't do it: -0.0 equals 0.0, and a not-a-number equals
        // nothing. An input of -0.0 must lose its sign bit to match 0.
        const uint64_t expected = c.passes ? std::bit_cast<uint64_t>(c.in) : 0;
        EXPECT_EQ(std::bit_cast<uint64_t>(module->outBlock(0)[i]), expected) << "case " << i;
        // The same input through the one-sample form, which must agree with the block.
        module->inValue(0) = c.in;
        module->processDiscrete();
        EXPECT_EQ(std::bit_cast<uint64_t>(module->outValue(0)), expected) << "case " << i;
    }
}

TEST(SanitizerTest, HasNoWindowPresetsOrOwnParameters) {
    Bench bench;
    auto module = bench.make<Sanitizer>();
    EXPECT_EQ(module->getUIKind(), Dorvel::uiNone);
    EXPECT_FALSE(module->hasFlags(Dorvel::flagPresets));
    EXPECT_FALSE(module->hasFlags(Dorvel::flagRandomizeParameters));
    EXPECT_TRUE(module->hasFlags(Dorvel::flagValueSignal));
    EXPECT_EQ(module->getParameter(0), nullptr);
}

}  // namespace
}  // namespace quorel
