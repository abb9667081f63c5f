/*
 * Runs gate and reset signals through a divider that lets every Nth gate pass, and compares the
 * output with hand-written sequences. Each row of the table goes through both the block and the
 * one-sample form on a fresh module, so no count carries over between runs. A final test reads the
 * counter directly to see it restart when the divisor changes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/audio/GateTriggerDivider.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;

struct DivideCase {
    int32_t divisor;
    std::vector<double> gate, reset, expected;
};

// Comparisons with this value are false, so its effect depends on how a test is written: on the
// reset input it acts as a reset, on the gate input it counts as low.
const double nan = std::numeric_limits<double>::quiet_NaN();

// An empty reset list means no resets. In the row with divisor 2 and a reset at sample 3, triggers
// fall at 0, 2, 4 and 6: the one at 2 passes, the reset clears the count, 4 is suppressed again
// and 6 passes.
const DivideCase divideCases[] = {
    // Triggers at 0, 2, 4, 6, 8, 10: every third passes.
    {3, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
    // The first gate is suppressed, the second passes with the value of its first sample.
    {2, {0.7, 0.7, 0.7, 0.7, 0.7, 0, 0.9, 0.5, 0.9}, {}, {0, 0, 0, 0, 0, 0, 0.9, 0.9, 0.9}},
    {1, {0.5, 0.5, 0.5, 0.8, 0.8}, {}, {0.5, 0.5, 0.5, 0.5, 0.5}},
    // A reset while the gate is high starts a new gate.
    {1, {0.5, 0.5, 0.5, 0.8, 0.8}, {0, 0, 0, 1, 0}, {0.5, 0.5, 0.5, 0.8, 0.8}},
    {1, {0.5, 0.5, 0.5, 0.8, 0.8}, {0, 0, 0, nan, 0}, {0.5, 0.5, 0.5, 0.8, 0.8}},
    {1, {0.5, 0.5, 0.5, 0.8, 0.8}, {0, 0, 0, 0.5, 2.0}, {0.5, 0.5, 0.5, 0.5, 0.5}},  // no reset
    // A reset restarts the count.
    {2, {1, 0, 1, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1}},
    {1, {-0.5, -1, nan}, {}, {0, 0, 0}},  // negative and not-a-number gates are low
    {0, {1, 0, 1}, {}, {1, 0, 1}},        // below 1 passes every gate
};

TEST(GateTriggerDividerTest, PassesEveryNthGate) {
    for (const DivideCase& c : divideCases) {
        for (const bool oneSample : {false, true}) {
            SCOPED_TRACE(testing::Message() << "divide by " << c.divisor << (oneSample ? " one-sample" : " block"));
            Bench bench;
            auto module = bench.make<GateTriggerDivider>();
            changeAs(*module, GateTriggerDivider::idDivideBy, c.divisor);
            std::vector<double> reset = c.reset;
            // The reset signal is padded with zeros to the gate's length, since both forms are
            // given one reset value per gate sample.
            reset.resize(c.gate.size(), 0.0);
            std::vector<double> out;
            if (oneSample) {
                out = runSamples(*module, {c.gate, reset})[0];
            } else {
                module->feed(0, c.gate);
                module->feed(1, reset);
                module->process();
                out = module->out(0, c.gate.size());
            }
            ASSERT_EQ(out.size(), c.expected.size());
            for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
        }
    }
}

TEST(GateTriggerDividerTest, ChangingTheDivisorRestartsTheCount) {
    Bench bench;
    auto module = bench.make<GateTriggerDivider>();
    EXPECT_EQ(module->getDivisor(), 1);
    EXPECT_EQ(module->inputs()[0].name, "Gate/Trigger Input");
    EXPECT_EQ(module->inputs()[1].name, "Counter Reset Trigger Input");
    EXPECT_EQ(module->outputs()[0].name, "Divided Output");
    changeAs(*module, GateTriggerDivider::idDivideBy, 4);
    module->feed(0, {1, 0, 1, 0});
    module->feed(1, {0});
    module->process();
    // Triggers at samples 0 and 2 make a count of 2, still below both divisors, so the 0 read
    // after the change comes from the restart and not from the count running full.
    EXPECT_EQ(module->getCount(), 2);
    changeAs(*module, GateTriggerDivider::idDivideBy, 3);
    EXPECT_EQ(module->getCount(), 0);
}

}  // namespace
}  // namespace quorel
