/*
 * Checks two forms of the variables module, one that picks a value by an index input and one that
 * gives each value an output of its own, both in block and in discrete processing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/VariablesMulti.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;

TEST(VariablesMultiTest, IndexedPicksByTruncatedInput) {
    Bench bench;
    auto m = bench.make<VariablesMulti>(8u, true);
    m->parameterChanged(-1, nullptr);
    EXPECT_EQ(m->getTypeId(), "com.quorel.VariablesMulti2_8");
    EXPECT_EQ(m->inputs()[0].name, "Index of value to use [0,7]");
    EXPECT_EQ(m->getParameter(3)->getName(), "Value   3");
    // The checks compare exactly. 0.1 * 4 and 0.1 * 8 equal the literals 0.4 and 0.8, but 0.1 * 3
    // would not equal 0.3.
    for (int32_t k = 0; k < 8; ++k) edit(*m, k, 0.1 * (k + 1));
    const struct {
        double index;
        double value;
    } cases[] = {{3.9, 0.4}, {-0.5, 0.1}, {-1.0, 0.0}, {8.0, 0.0}, {7.999, 0.8}, {1e300, 0.0}};
    // Truncation toward zero sends -0.5 to value 0, while -1 and 8 lie outside 0..7 and give 0.0.
    // 1e300 fits no integer type, so the range has to be tested before the index is converted.
    for (const auto& c : cases) {
        m->feed(0, {c.index});
        m->process();
        EXPECT_EQ(m->out(0, blockLength)[5], c.value) << c.index;
        m->inValue(0) = c.index;
        m->processDiscrete();
        EXPECT_EQ(m->outValue(0), c.value) << c.index;
    }
}

TEST(VariablesMultiTest, PlainOutputsHoldTheirValues) {
    Bench bench;
    auto m = bench.make<VariablesMulti>(96u, false);
    m->parameterChanged(-1, nullptr);
    EXPECT_EQ(m->getTypeId(), "com.quorel.VariablesMulti_96");
    EXPECT_EQ(m->getPortCount(portOutput, portSample), 96u);
    m->process();
    EXPECT_EQ(m->out(95, blockLength), Signal(blockLength, 0.0)) << "a fresh module outputs 0";
    edit(*m, 95, 0.75);
    edit(*m, 0, -2.5);
    m->process();
    EXPECT_EQ(m->out(95, blockLength), Signal(blockLength, 0.75));
    EXPECT_EQ(m->out(0, blockLength), Signal(blockLength, -2.5));
    m->processDiscrete();
    EXPECT_EQ(m->outValue(95), 0.75);
    RoundTrip trip;
    // This is the indexed form with 32 values, so 31 is its last id.
    roundTrip(trip, "com.quorel.VariablesMulti2_32", {{0, 0.25}, {31, 1.0}});
}

}  // namespace
}  // namespace quorel
