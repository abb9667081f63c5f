/*
 * Feeds single blocks to the parameter modulators and checks the values that reach the parameters
 * linked to them. A block passes through feed and process, or arrives as events, and the idle
 * listeners are then notified, after which the modulation parameter and the targets are read. The
 * absolute form maps its input to a position in the target's range, while the relative form moves
 * the target by whole steps. The fixture's target keeps its value between the blocks of a test, so
 * many expected numbers depend on the blocks before them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/control/ParameterModulator.h"
#include "modules/shared/ControlKinds.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// A module with a linear double (20 .. 20000, step 10), an integer (0 .. 10) and a choice.
struct Target : test::TestModule {
    static constexpr int32_t idFrequency = 0;
    static constexpr int32_t idCount = 1;
    Target() {
        // The step of 10 is what one unit of relative modulation moves; the starting value equals
        // the minimum, 20.
        parameters.emplace(idFrequency, new Parameter(this, idFrequency, "Frequency", controlSlider, true, 20.0, 20.0,
                                                      20000.0, 10.0, "", 0, Parameter::curveLinear, ""));
        parameters.emplace(idCount, new Parameter(this, idCount, "Count", 0, controlSlider, true, "", 0, 10,
                                                  Parameter::curveLinear));
    }
    double value(int32_t id) { return valueOf(*this, id); }
    // Every update of the frequency, in order, as the links deliver them.
    void parameterChanged(int32_t id, Parameter* parameter) override {
        // The base class runs first, then the new value is read and recorded, so repeated writes
        // of one value show up as separate entries.
        test::TestModule::parameterChanged(id, parameter);
        if (id == idFrequency) frequencies.push_back(value(idFrequency));
    }
    std::vector<double> frequencies;
};

class ModulatorTest : public ::testing::Test {
protected:
    // Declared before the target, which is initialised with its context and settings and so must
    // be destroyed first.
    Bench rig;
    Target target;
    void SetUp() override { ASSERT_TRUE(target.init(&rig.context, &rig.settings)); }
    template <class M>
    void linkTo(M& modulator, int32_t id) {
        modulator.addLinkTarget(0, target.getParameter(id));
    }
    // One block of a constant through the block step, then the idle side.
    template <class M>
    void block(M& modulator, const Signal& in, const Signal& triggers = {}) {
        modulator.feed(0, in);
        // Triggers are fed to input 1 when given; modulators without that input leave the argument
        // out.
        if (!triggers.empty()) modulator.feed(1, triggers);
        modulator.process();
        // Targets are checked after this call, not straight after process.
        rig.context.notifyNonGuiIdleListeners();
    }
};

TEST_F(ModulatorTest, AbsoluteMovesTheTargetToTheSamePosition) {
    auto m = rig.make<ParameterModulator>(1u, false, 0);
    linkTo(*m, Target::idFrequency);
    struct Case {
        double input, modulation, frequency;
    };
    // The input is held to -1 .. 1 and x lands at (x + 1) / 2 of the range: 0 gives 0.5 * 19980 +
    // 20 = 10010, and 7 counts as 1. The output still carries the 7.
    for (const Case& c : {Case{1.0, 1.0, 20000.0}, Case{-1.0, -1.0, 20.0}, Case{0.0, 0.0, 10010.0},
                          Case{7.0, 1.0, 20000.0}, Case{-9.0, -1.0, 20.0}}) {
        block(*m, constant(c.input));
        EXPECT_EQ(valueOf(*m, ParameterModulator::idModulation), c.modulation) << c.input;
        EXPECT_EQ(target.value(Target::idFrequency), c.frequency) << c.input;
        EXPECT_EQ(m->out(0, blockLength), constant(c.input));  // passed on unchanged
    }
    // The largest sample of the block counts.
    Signal mixed = constant(-0.5);
    // Largest by sign, not by magnitude: 0.25 beats -0.5. The relative form below differs here.
    mixed[10] = 0.25;
    block(*m, mixed);
    EXPECT_EQ(valueOf(*m, ParameterModulator::idModulation), 0.25);
}

TEST_F(ModulatorTest, AbsoluteWritesOnlyChangedValues) {
    auto m = rig.make<ParameterModulator>(1u, false, 0);
    linkTo(*m, Target::idFrequency);
    // Set by hand, so that a write by the modulator would show.
    change(target, Target::idFrequency, 500.0);
    block(*m, constant(0.0));  // equals the initial last value: nothing written
    EXPECT_EQ(target.value(Target::idFrequency), 500.0);
    block(*m, constant(0.5));
    // 0.75 * 19980 + 20.
    EXPECT_EQ(target.value(Target::idFrequency), 15005.0);
    // The comparison is with the modulator's own last value, not with the target's, so a target
    // moved by hand stays where it was put.
    change(target, Target::idFrequency, 500.0);
    block(*m, constant(0.5));  // the same again: no write
    EXPECT_EQ(target.value(Target::idFrequency), 500.0);
}

TEST_F(ModulatorTest, TriggerLatchesTheValueAtTheLastTrigger) {
    auto m = rig.make<ParameterModulator>(0u, true, 0);
    EXPECT_EQ(m->inputs()[1].name, "Trigger Input");
    linkTo(*m, Target::idFrequency);
    // The ramp divided by 100 puts 0.06 at sample 5 and 0.21 at sample 20.
    Signal values = ramp(blockLength);
    for (double& v : values) v /= 100.0;
    struct Case {
        std::vector<std::pair<size_t, double>> triggers;
        double modulation;  // NaN: nothing written
    };
    const double none = std::nan("");
    // A trigger is a value from 1 up to but not including 2, so 1.9 fires while 2.0 and 0.999 do
    // not. With two triggers in a block, the value at the later one counts.
    const Case cases[] = {
        {{{5, 1.9}}, 0.06},
        {{{5, 2.0}}, none},
        {{{5, 0.999}}, none},
        {{{3, 1.0}, {20, 1.0}}, 0.21},
    };
    for (const Case& c : cases) {
        // A marker no case produces: finding it afterwards means nothing was written.
        change(*m, ParameterModulator::idModulation, -0.75);
        Signal triggers = constant(0.0);
        for (auto [at, v] : c.triggers) triggers[at] = v;
        block(*m, values, triggers);
        EXPECT_EQ(valueOf(*m, ParameterModulator::idModulation), std::isnan(c.modulation) ? -0.75 : c.modulation);
    }
    // The same value on the next triggered block is written again.
    change(*m, ParameterModulator::idModulation, -0.75);
    // Unlike the form without a trigger, there is no test for a changed value here.
    block(*m, values, pulseAt(blockLength, 20));
    EXPECT_EQ(valueOf(*m, ParameterModulator::idModulation), 0.21);
}

TEST_F(ModulatorTest, DiscreteAbsoluteAndLinkingAfterAValue) {
    auto m = rig.make<ParameterModulator>(1u, false, 1);
    EXPECT_EQ(m->getTypeId(), "com.quorel.discrete.ParameterModulator1");
    linkTo(*m, Target::idFrequency);
    m->eventsIn(0) = {value(0, 0.3), value(4, 0.3), value(9, 0.7)};
    m->runEvents();
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(valueOf(*m, ParameterModulator::idModulation), 0.7);
    EXPECT_EQ(m->eventsOut(0).size(), 3u);  // every event passed on
    // One write per changed value, in order; the next block's first value is written again.
    const double at03 = 0.65 * 19980.0 + 20.0, at07 = 0.85 * 19980.0 + 20.0;
    EXPECT_EQ(target.frequencies, (std::vector<double>{at03, at07}));
    target.frequencies.clear();
    // The first 0.7 is written although the last block ended on it; the second 0.3 repeats its
    // neighbour and is skipped, leaving three writes.
    m->eventsIn(0) = {value(0, 0.7), value(3, 0.3), value(5, 0.3), value(8, 0.7)};
    m->runEvents();
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(target.frequencies, (std::vector<double>{at07, at03, at07}));

    Target late;
    ASSERT_TRUE(late.init(&rig.context, &rig.settings));
    // A target linked after a value has arrived gets that value at once, without waiting for the
    // idle side.
    m->addLinkTarget(0, late.getParameter(Target::idFrequency));
    EXPECT_EQ(late.value(Target::idFrequency), 0.85 * 19980.0 + 20.0);

    auto fresh = rig.make<ParameterModulator>(0u, false, 1);
    Target untouched;
    ASSERT_TRUE(untouched.init(&rig.context, &rig.settings));
    fresh->addLinkTarget(0, untouched.getParameter(Target::idFrequency));
    EXPECT_EQ(untouched.value(Target::idFrequency), 20.0);  // no value received yet: nothing set
    // A NaN event is never written.
    fresh->eventsIn(0) = {value(0, std::nan(""))};
    fresh->plugInput(0);
    fresh->process();
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(valueOf(*fresh, ParameterModulator::idModulation), 0.0);
}

TEST_F(ModulatorTest, RelativeStepsByTheLargestMagnitude) {
    auto m = rig.make<ParameterModulatorRelative>(1u, 0);
    linkTo(*m, Target::idFrequency);
    change(target, Target::idFrequency, 1000.0);
    Signal in = constant(0.5);
    // The largest magnitude is cut to whole steps: -2.7 becomes -2, and two steps of 10 take 1000
    // to 980.
    in[7] = -2.7;
    in[9] = 2.7;  // equal magnitude later: the earlier wins
    block(*m, in);
    EXPECT_EQ(target.value(Target::idFrequency), 980.0);
    block(*m, constant(0.99));  // within (-1, 1): nothing
    EXPECT_EQ(target.value(Target::idFrequency), 980.0);
    // 3.2 counts as 3 steps and both blocks apply: 980 + 30 + 30 = 1040.
    block(*m, constant(3.2));  // every block, no change test
    block(*m, constant(3.2));
    EXPECT_EQ(target.value(Target::idFrequency), 1040.0);
    block(*m, constant(1e300));  // held to a 32-bit count: at the maximum
    EXPECT_EQ(target.value(Target::idFrequency), 20000.0);
    block(*m, constant(1.0));
    EXPECT_EQ(target.value(Target::idFrequency), 20000.0);

    auto counter = rig.make<ParameterModulatorRelative>(0u, 1);
    counter->addLinkTarget(0, target.getParameter(Target::idCount));
    // The integer target is not held to its maximum: 9 + 2 would pass 10, so it stays at 9. Then
    // -3.9 is cut to -3 and gives 6.
    change(target, Target::idCount, 9.0);
    counter->plugInput(0);
    counter->eventsIn(0) = {value(0, 2.0)};  // one below the maximum: does not move by 2
    counter->process();
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(target.value(Target::idCount), 9.0);
    counter->eventsIn(0) = {value(0, -3.9)};
    counter->process();
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(target.value(Target::idCount), 6.0);
}

TEST_F(ModulatorTest, TerminalFormsTickOnlyWhenTheyShould) {
    auto relative = rig.make<ParameterModulatorRelative>(0u, 0);
    relative->addLinkTarget(0, target.getParameter(Target::idCount));
    relative->feed(0, constant(3.0));
    // The input holds 3.0, but without a cable the tick does not act on it, so the count stays at
    // 0.
    relative->clockTick(64, ClockListener::postClockPhase);  // no input cable: nothing
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(target.value(Target::idCount), 0.0);

    auto absolute = rig.make<ParameterModulator>(0u, false, 0);
    linkTo(*absolute, Target::idFrequency);
    absolute->setMode(Dorvel::modeMute, false);
    absolute->clockTick(64, ClockListener::postClockPhase);
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(target.value(Target::idFrequency), 20.0);
}

TEST_F(ModulatorTest, TypesAndRoundTrip) {
    for (const char* typeId :
         {"com.quorel.ParameterModulator", "com.quorel.ParameterModulatorTrigger", "com.quorel.ParameterModulator1",
          "com.quorel.ParameterModulator1Trigger", "com.quorel.ParameterModulatorRelative",
          "com.quorel.ParameterModulatorRelative1", "com.quorel.discrete.ParameterModulator",
          "com.quorel.discrete.ParameterModulator1", "com.quorel.discrete.ParameterModulatorRelative",
          "com.quorel.discrete.ParameterModulatorRelative1"}) {
        // A new trip for each type, so one type's modules do not mix with the next. Parameter 0 is
        // set to 0.5 in each.
        RoundTrip trip;
        roundTrip(trip, typeId, {{0, 0.5}});
    }
}

}  // namespace
}  // namespace quorel
