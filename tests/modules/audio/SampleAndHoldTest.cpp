/*
 * Feeds SampleAndHold a signal and a trigger and checks which samples it takes and how long it
 * keeps them. Input 0 carries the values and input 1 the trigger; the trigger type decides which
 * changes of sign take a new value. The held value and the memory of the last trigger outlast a
 * run, which the later tests use by running one module several times.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/audio/SampleAndHold.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;

struct EdgeCase {
    int32_t type;
    std::vector<double> trigger;
    std::vector<double> expected;  // for the values 10, 11, 12, ...
};

// In the first row the trigger rises at samples 1 and 4, so the output is 0 until the first edge,
// then 11, then 14. In the first either-edge row, 0 doesn't count as a change of side: the -1
// after it takes nothing, and the next value comes with the final 1.
const EdgeCase edgeCases[] = {
    {SampleAndHold::risingEdge, {0, 1, 1, 0, 1}, {0, 11, 11, 11, 14}},
    {SampleAndHold::risingEdge, {1, 1, 0, 0.5}, {10, 10, 10, 13}},  // armed from the start
    {SampleAndHold::fallingEdge, {0, -1, -1, 0, -1}, {0, 11, 11, 11, 14}},  // 0 re-arms
    {SampleAndHold::eitherEdge, {1, -1, 0, -1, 1}, {10, 11, 11, 11, 14}},
    {SampleAndHold::risingEdge, {0, 0, 0}, {0, 0, 0}},  // unconnected: never
    {SampleAndHold::eitherEdge, {0, 0, 0}, {10, 10, 10}},  // unconnected: once, at the first sample
};

TEST(SampleAndHoldTest, SamplesOnEdgesOfTheChosenDirection) {
    for (const EdgeCase& c : edgeCases) {
        for (const bool oneSample : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << (oneSample ? " one-sample" : " block"));
            // A new module for each form, since a held value or an armed trigger left by the block
            // run would alter the one-sample run.
            Bench bench;
            auto module = bench.make<SampleAndHold>();
            changeAs(*module, SampleAndHold::idTriggerType, static_cast<double>(c.type));
            std::vector<double> values;
            // The value tells which sample was taken: 14 can only come from index 4.
            for (size_t i = 0; i < c.trigger.size(); ++i) values.push_back(10.0 + i);
            std::vector<double> out;
            if (oneSample) {
                out = runSamples(*module, {values, c.trigger})[0];
            } else {
                module->feed(0, values);
                module->feed(1, c.trigger);
                module->process();
                // Only the samples that the case lists are compared; the block itself may be
                // longer.
                out = module->out(0, c.trigger.size());
            }
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST(SampleAndHoldTest, HeldValueSurvivesBlocksAndATypeChange) {
    Bench bench;
    auto module = bench.make<SampleAndHold>();
    EXPECT_EQ(module->inputs()[1].name, "Trigger Input");
    EXPECT_EQ(module->inputs()[0].name, "Sample Input Channel 1");
    module->feed(0, {5.0});
    module->feed(1, {1.0});
    module->process();
    // Neither stopping nor the type change below may clear the 5 that was just taken.
    module->stop();
    changeAs(*module, SampleAndHold::idTriggerType, 1.0);
    EXPECT_EQ(module->getTriggerType(), 1);
    module->feed(0, {6.0});
    module->feed(1, {0.5});  // falling edge mode: a positive trigger only re-arms
    module->process();
    EXPECT_EQ(module->outBlock(0)[0], 5.0);
    const std::vector<std::string> labels = {"Rising edge", "Falling edge", "Either edge"};
    EXPECT_EQ(module->getParameter(SampleAndHold::idTriggerType)->getChoices(), labels);
}

// Either edge: a change of the trigger type puts the side back to +1, so a negative trigger
// samples again although the last side seen was already negative.
TEST(SampleAndHoldTest, ATypeChangeResetsTheSide) {
    for (const bool changeType : {false, true}) {
        SCOPED_TRACE(changeType ? "type set again" : "type kept");
        Bench bench;
        auto module = bench.make<SampleAndHold>();
        changeAs(*module, SampleAndHold::idTriggerType, 2.0);
        // The first -1 takes 10; the second is on the same side, so 11 is passed over.
        EXPECT_EQ(runSamples(*module, {{10.0, 11.0}, {-1.0, -1.0}})[0], (std::vector<double>{10.0, 10.0}));
        // Sets the value it already has: the reset comes from the update, not from a different
        // type.
        if (changeType) changeAs(*module, SampleAndHold::idTriggerType, 2.0);
        EXPECT_EQ(runSamples(*module, {{20.0}, {-1.0}})[0][0], changeType ? 20.0 : 10.0);
    }
}

}  // namespace
}  // namespace quorel
