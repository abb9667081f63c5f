#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "modules/audio/GateTriggerSequencer.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;
using Sequencer = GateTriggerSequencer;

struct Pattern {
    int32_t start, end;  // 1-based, as the parameters hold them
    std::vector<int32_t> on;
};

std::unique_ptr<Opened<Sequencer>> make(Bench& bench, const Pattern& p) {
    auto module = bench.make<Sequencer>(32);
    for (int32_t step : p.on) changeAs(*module, step, true);
    changeAs(*module, module->idStartPoint(), p.start);
    changeAs(*module, module->idEndPoint(), p.end);
    return module;
}

// One trigger per pair of samples, reset where asked; the step played after each trigger.
std::vector<int32_t> playedSteps(Opened<Sequencer>& module, size_t triggers, const std::vector<size_t>& resetsBefore) {
    std::vector<int32_t> steps;
    for (size_t t = 0; t < triggers; ++t) {
        const bool reset = std::find(resetsBefore.begin(), resetsBefore.end(), t) != resetsBefore.end();
        module.inValue(0) = 0.0;
        module.inValue(1) = reset ? 1.0 : 0.0;
        module.processDiscrete();
        module.inValue(0) = 1.0;
        module.inValue(1) = 0.0;
        module.processDiscrete();
        steps.push_back(module.getCurrentStep());
    }
    return steps;
}

TEST(GateTriggerSequencerTest, StepsLoopForwardsAndBackwards) {
    struct LoopCase {
        Pattern pattern;
        std::vector<size_t> resets;
        std::vector<int32_t> steps;
    };
    const LoopCase cases[] = {
        {{1, 4, {0, 2}}, {}, {1, 2, 3, 0, 1, 2, 3, 0}},
        {{4, 1, {}}, {0}, {2, 1, 0, 3, 2, 1, 0, 3}},  // a reset between gates: the step after the start
        {{3, 3, {}}, {}, {2, 2, 2}},                  // start at the end, current step below it
        {{2, 2, {}}, {}, {1, 1, 1}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.pattern.start << " end " << c.pattern.end);
        Bench bench;
        auto module = make(bench, c.pattern);
        EXPECT_EQ(module->isForward(), c.pattern.start < c.pattern.end);
        EXPECT_EQ(playedSteps(*module, c.steps.size(), c.resets), c.steps);
    }
}

TEST(GateTriggerSequencerTest, ActiveStepsPassTheirGatesWithTheFirstSampleValue) {
    Bench bench;
    auto module = make(bench, {1, 4, {0, 2}});
    // Eight triggers: steps 1, 2, 3, 0, ... so triggers 2, 4, 6 and 8 pass.
    std::vector<double> gate(32, 0.0);
    for (size_t t = 0; t < 8; ++t) gate[4 * t + 1] = 1.0;
    module->feed(0, gate);
    module->feed(1, {0.0});
    module->process();
    for (size_t t = 0; t < 8; ++t) EXPECT_EQ(module->outBlock(0)[4 * t + 1], t % 2 == 1 ? 1.0 : 0.0) << t;

    // A gate of 0.6 for 10 samples on step 2 (active) then on step 3 (inactive).
    auto gates = make(bench, {1, 4, {2}});
    std::vector<double> input(blockLength, 0.0);
    for (size_t i = 0; i < 10; ++i) input[i] = 0.6;            // step 1: inactive
    for (size_t i = 12; i < 22; ++i) input[i] = i == 12 ? 0.6 : 0.3;  // step 2: active, keeps 0.6
    for (size_t i = 24; i < 34; ++i) input[i] = 0.6;           // step 3: inactive
    gates->feed(0, input);
    gates->feed(1, {0.0});
    gates->process();
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(gates->outBlock(0)[i], i >= 12 && i < 22 ? 0.6 : 0.0) << i;
    EXPECT_EQ(gates->getCurrentStep(), 3);
}

TEST(GateTriggerSequencerTest, ResetOnAGatePlaysTheStartStep) {
    Bench bench;
    auto module = make(bench, {3, 6, {2}});
    runSamples(*module, {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(module->getCurrentStep(), 4);
    // A reset on the first sample of a gate: that gate plays the start step (on).
    module->inValue(0) = 0.0;
    module->inValue(1) = 0.0;
    module->processDiscrete();
    const auto out = runSamples(*module, {{0.7, 0.7, 0.7}, {1.0, 1.0, 1.0}})[0];
    EXPECT_EQ(module->getCurrentStep(), 2);
    // Held at 1.0 it returns to the start at every sample and outputs the gate input.
    EXPECT_EQ(out, (std::vector<double>{0.7, 0.7, 0.7}));

    // "End Point" below the current step while running forward: the next gate jumps to the start.
    runSamples(*module, {{0, 1, 0, 1}, {0, 0, 0, 0}});
    EXPECT_EQ(module->getCurrentStep(), 4);
    changeAs(*module, module->idEndPoint(), 4);
    runSamples(*module, {{0, 1}, {0, 0}});
    EXPECT_EQ(module->getCurrentStep(), 2);
}

TEST(GateTriggerSequencerTest, ParametersPortsAndPointsOutOfRange) {
    Bench bench;
    auto module = bench.make<Sequencer>(32);
    EXPECT_EQ(module->getTypeId(), "com.quorel.GateTriggerSequencer_32");
    EXPECT_EQ(module->getName(), "Gate/Trigger Sequencer");
    EXPECT_EQ(module->getParameter(0)->getName(), "Step Active  0");
    EXPECT_EQ(module->getParameter(31)->getName(), "Step Active 31");
    EXPECT_EQ(module->getParameter(32)->getName(), "Start Point");
    EXPECT_EQ(module->getParameter(33)->getName(), "End Point");
    EXPECT_EQ(module->getEnd(), 31);
    EXPECT_EQ(module->inputs()[0].name, "Gate/Trigger Input");
    EXPECT_EQ(module->inputs()[1].name, "Sequence Reset Trigger Input");
    EXPECT_EQ(module->outputs()[0].name, "Gate/Trigger Output");
    // Points beyond 1..N (a damaged layout) are held inside the steps.
    changeAs(*module, module->idStartPoint(), 500);
    changeAs(*module, module->idEndPoint(), -7);
    EXPECT_EQ(module->getStart(), 31);
    EXPECT_EQ(module->getEnd(), 0);
    playedSteps(*module, 40, {3});
    EXPECT_GE(module->getCurrentStep(), 0);
    EXPECT_LT(module->getCurrentStep(), 32);
}

}  // namespace
}  // namespace quorel
