/*
 * Feeds hand-made sample blocks to a trigger-to-gate converter, a trigger clock and a gate clock,
 * and compares the positions where the output is 1.0 with lists worked out beforehand. Most cases
 * go through one helper that runs two fresh modules, one by whole block and one sample by sample,
 * so a difference between the two forms fails as well. The other tests keep a single module over
 * several blocks to see what state outlives a block, a stop or the on switch. The last test sends
 * each type through the factory and a save and load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/GateClock.h"
#include "modules/control/TriggerClock.h"
#include "modules/control/TriggerToGate.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// A block of zeros with the given value at the given samples.
std::vector<double> at(const std::vector<uint32_t>& samples, double v = 1.0, uint32_t length = blockLength) {
    // Every entry in the sample list must be below the length, because the write is not
    // range-checked. A sample listed twice has no further effect.
    std::vector<double> block(length, 0.0);
    for (uint32_t s : samples) block[s] = v;
    return block;
}

// The comparison with 1.0 is exact. A sample that is neither 1.0 nor 0.0 is left out of the result
// and also fails the test with its index, so callers need not check for stray levels. EXPECT is
// used because a fatal ASSERT cannot stand in a function that returns a value.
std::vector<uint32_t> highs(const std::vector<double>& block) {
    std::vector<uint32_t> result;
    for (uint32_t i = 0; i < block.size(); ++i) {
        if (block[i] == 1.0)
            result.push_back(i);
        else
            EXPECT_EQ(block[i], 0.0) << i;
    }
    return result;
}

// Empty when from is not below to.
std::vector<uint32_t> range(uint32_t from, uint32_t to) {  // from .. to - 1
    std::vector<uint32_t> r;
    for (uint32_t i = from; i < to; ++i) r.push_back(i);
    return r;
}

// The block form and the one-sample step of the same kind of module, fed the same samples (a
// short list goes on with its last value), must agree; returns the block form's samples of 1.0.
template <class M>
std::vector<uint32_t> runBoth(Opened<M>& block, Opened<M>& single, std::vector<double> in0,
                              std::vector<double> in1) {
    // The lists are taken by value, so stretching them here leaves the caller's copies alone. Each
    // needs at least one value, since back() on an empty vector is undefined. For example {4.0}
    // becomes a whole block of 4.0, while a full block passes through unchanged.
    in0.resize(blockLength, in0.back());
    in1.resize(blockLength, in1.back());
    block.feed(0, in0);
    block.feed(1, in1);
    block.process();
    const std::vector<double> out = block.out(0, blockLength);
    // The second module must start in the same state as the first, as its own count or open gate
    // is carried from step to step. Inputs are set before each step, so the comparison also covers
    // inputs that change inside the block.
    for (uint32_t i = 0; i < blockLength; ++i) {
        single.inValue(0) = in0[i];
        single.inValue(1) = in1[i];
        single.processDiscrete();
        EXPECT_EQ(single.outValue(0), out[i]) << "one-sample step at " << i;
    }
    return highs(out);
}

// Parameter 0 is the on switch of both clocks; the converter has none and is never passed here.
void activate(Dorvel& module, bool on) { test::harness::changeAs(module, 0, on); }

// ---- Trigger to gate --------------------------------------------------------------------------

TEST(TriggerToGateTest, TriggersOpenGatesOfTheGivenLength) {
    struct Case {
        const char* what;
        std::vector<double> triggers;
        double gateTime;
        std::vector<uint32_t> expected;
    };
    // Sample 0 is first set to 1.0 and then overwritten with 0.999, so the block holds no exact
    // 1.0 at all.
    std::vector<double> notTriggers = at({0});
    notTriggers[0] = 0.999;
    notTriggers[5] = 2.0;
    // Gate times lose their fraction, so 3.9 gives samples 10, 11 and 12. In the restart case the
    // trigger at 0 alone would cover 0 to 3; the one at 2 counts four samples afresh, 2 to 5,
    // which makes one unbroken gate from 0 to 5. Zero and negative times open nothing.
    const Case cases[] = {
        {"0.999 and 2.0 are no triggers", notTriggers, 3, {}},
        {"gate time 1", at({0, 3, 40}), 1, {0, 3, 40}},
        {"gate time 3.9 counts 3", at({10}), 3.9, {10, 11, 12}},
        {"a trigger inside restarts", at({0, 2}), 4, range(0, 6)},
        {"gate time 0 ignores triggers", at({0, 9}), 0, {}},
        {"negative gate time", at({0}), -5, {}},
    };
    Bench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New modules for each case, since a gate still open at the end of one block would run on
        // into the next case.
        auto block = bench.make<TriggerToGate>();
        auto single = bench.make<TriggerToGate>();
        EXPECT_EQ(runBoth(*block, *single, c.triggers, {c.gateTime}), c.expected);
    }
}

// With gate time 4 the trigger at 0 holds samples 0 to 3 and the gate closes on 4. The trigger
// that arrives on 4 is lost, so the next gate starts at 8, and only every second trigger opens
// one.
TEST(TriggerToGateTest, TriggerOnTheClosingSampleIsIgnored) {
    Bench bench;
    auto block = bench.make<TriggerToGate>();
    auto single = bench.make<TriggerToGate>();
    std::vector<uint32_t> every4, expected;
    for (uint32_t t = 0; t < blockLength; t += 4) every4.push_back(t);
    for (uint32_t t = 0; t < blockLength; t += 8)
        for (uint32_t k = 0; k < 4; ++k) expected.push_back(t + k);
    EXPECT_EQ(runBoth(*block, *single, at(every4), {4.0}), expected);
}

TEST(TriggerToGateTest, LoweredGateTimeClosesAtOnceAndTheGateSurvivesAStop) {
    Bench bench;
    auto block = bench.make<TriggerToGate>();
    auto single = bench.make<TriggerToGate>();
    // The gate time is read while the gate is open. By sample 5 the gate has been high for five
    // samples, and the time falls from 10 to 5 there, so it closes on that very sample.
    std::vector<double> time(blockLength, 10.0);
    for (uint32_t i = 5; i < blockLength; ++i) time[i] = 5.0;
    EXPECT_EQ(runBoth(*block, *single, at({0}), time), range(0, 5));

    // A trigger at 60 leaves room for four high samples, 60 to 63, before the block ends. The
    // remaining six must appear at the start of the next block, even with a stop between and no
    // new trigger.
    auto m = bench.make<TriggerToGate>();
    m->feed(0, at({60}));
    m->feed(1, {10.0});
    m->process();
    m->stop();
    EXPECT_TRUE(m->isGateOpen());
    m->feed(0, {0.0});
    m->process();
    EXPECT_EQ(highs(m->out(0, blockLength)), range(0, 6)) << "samples 60 to 69 in all";
}

// ---- Trigger clock -------------------------------------------------------------------------

TEST(TriggerClockTest, TriggersFallOnTheLastSampleOfEachPeriod) {
    struct Case {
        double period;
        // 0 marks a period too long to fire within the block, so no trigger is expected.
        uint32_t every;  // 1: every sample
    };
    // The sign and the fraction of a period are dropped, and anything below one sample counts as
    // 1. So 3.7 fires on 2, 5, 8 and so on, and -0.5 fires on every sample. The huge value checks
    // that a period beyond any integer range gives silence.
    const Case cases[] = {{4, 4}, {3.7, 3}, {-4, 4}, {2, 2}, {1, 1}, {0, 1}, {-0.5, 1}, {1e300, 0}};
    Bench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        auto block = bench.make<TriggerClock>();
        auto single = bench.make<TriggerClock>();
        activate(*block, true);
        activate(*single, true);
        std::vector<uint32_t> expected;
        if (c.every > 0)
            for (uint32_t t = c.every - 1; t < blockLength; t += c.every) expected.push_back(t);
        EXPECT_EQ(runBoth(*block, *single, {c.period}, {0.0}), expected);
    }
}

// A reset sample is itself the first of the new period: with period 4 and a reset on 3, the count
// covers 3, 4, 5 and 6, so the trigger falls on 6 and then on 10.
TEST(TriggerClockTest, ResetRestartsTheCountAndPeriodChangesWaitForTheNextTrigger) {
    Bench bench;
    auto block = bench.make<TriggerClock>();
    auto single = bench.make<TriggerClock>();
    activate(*block, true);
    activate(*single, true);
    // A reset on sample 3, where a trigger was due: that sample stays 0, the next trigger is 6.
    const std::vector<uint32_t> withReset = runBoth(*block, *single, {4.0}, at({3}));
    ASSERT_GE(withReset.size(), 2u);
    EXPECT_EQ(withReset[0], 6u);
    EXPECT_EQ(withReset[1], 10u);

    auto m = bench.make<TriggerClock>();
    activate(*m, true);
    // Only sample 0 carries period 4. The first trigger still comes on 3, although the input has
    // read 2 since sample 1, and from there the spacing is 2.
    std::vector<double> period(blockLength, 2.0);
    period[0] = 4.0;
    m->feed(0, period);
    m->feed(1, {0.0});
    m->process();
    const std::vector<uint32_t> got = highs(m->out(0, blockLength));
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], 3u) << "the period read at the restart holds until it fires";
    EXPECT_EQ(got[1], 5u);
    EXPECT_EQ(got[2], 7u);
}

TEST(TriggerClockTest, StopArmsARestartAndInactiveOutputsZero) {
    Bench bench;
    auto m = bench.make<TriggerClock>();
    m->feed(0, {5.0});
    m->feed(1, {0.0});
    // Filled with 1.0 beforehand, so the check passes only if the switched-off clock really writes
    // zeros instead of leaving the block as it was.
    std::fill(m->outBlock(0), m->outBlock(0) + blockLength, 1.0);
    m->process();
    EXPECT_TRUE(highs(m->out(0, blockLength)).empty()) << "off: the whole block is zeroed";
    // Period 1 would fire on every sample if the clock were on, which makes the 0.0 below
    // meaningful.
    m->inValue(0) = 1.0;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.0);
    const Dorvel& asModule = *m;
    EXPECT_TRUE(asModule.isActive()) << "switched off, the clock still works as a module";

    activate(*m, true);
    m->process();  // triggers on 4, 9, ..., 59; the next one is due at 64
    m->process();
    EXPECT_EQ(highs(m->out(0, blockLength)).front(), 0u);
    // The second block ends with a trigger at 124 counted from the start, so without the stop the
    // third block would begin with one on its sample 1 (129). A first trigger on 4 shows a fresh
    // count of 5.
    m->stop();
    m->process();
    EXPECT_EQ(highs(m->out(0, blockLength)).front(), 4u) << "stopping restarts the count";
}

// ---- Gate clock ----------------------------------------------------------------------------


TEST(GateClockTest, EveryRestartStartsOneGate) {
    struct Case {
        const char* what;
        double length;
        bool plugged;
        std::vector<double> reset;
        std::vector<uint32_t> expected;
    };
    // Switching on counts as a restart, hence the gate at sample 0 in cases without a reset. With
    // length 5, a reset on 3 counts again from there and holds 3 to 7, joining the first gate; a
    // reset on 20 comes after it has closed and opens a second one. The last case still feeds 5,
    // but without a cable neither the start nor the resets open a gate.
    const Case cases[] = {
        {"switching on", 5, true, {0.0}, range(0, 5)},
        {"a reset while open", 5, true, at({3}), range(0, 8)},
        {"a reset later", 5, true, at({20}), [] {
             auto r = range(0, 5);
             for (uint32_t i = 20; i < 25; ++i) r.push_back(i);
             return r;
         }()},
        {"length -2.5 counts 2", -2.5, true, {0.0}, {0, 1}},
        {"length 0", 0, true, at({3, 9}), {}},
        {"no cable on the length", 5, false, at({3, 9}), {}},
    };
    Bench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto block = bench.make<GateClock>();
        auto single = bench.make<GateClock>();
        for (auto* m : {block.get(), single.get()}) {
            m->plugInput(0, c.plugged);  // the length input
            activate(*m, true);
        }
        EXPECT_EQ(runBoth(*block, *single, {c.length}, c.reset), c.expected);
    }
}

TEST(GateClockTest, InactiveClockIsSilentAndResumesWithARestart) {
    Bench bench;
    auto m = bench.make<GateClock>();
    m->plugInput(0, true);  // the length input
    m->feed(0, {5.0});
    m->feed(1, at({2}));
    m->process();
    EXPECT_TRUE(highs(m->out(0, blockLength)).empty());
    // A reset on the one-sample path must be ignored too while the switch is off.
    m->inValue(1) = 1.0;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.0);
    // Switched off, the clock still works as a module: the canvas and the compiled walk read
    // the base's active flag, not the switch.
    const Dorvel& asModule = *m;
    EXPECT_TRUE(asModule.isActive());

    activate(*m, true);
    m->feed(1, {0.0});
    m->process();
    EXPECT_EQ(highs(m->out(0, blockLength)), range(0, 5));
    // The restart is used up by the first gate, so this block stays silent; the stop further down
    // arms it again.
    m->process();
    EXPECT_TRUE(highs(m->out(0, blockLength)).empty()) << "no gate repeats by itself";
    m->stop();
    m->process();
    EXPECT_EQ(highs(m->out(0, blockLength)), range(0, 5));
}

// ---- All three -------------------------------------------------------------------------------

TEST(TriggerGateClocksTest, FactoryAndLayoutRoundTrip) {
    struct Case {
        const char* typeId;
        const char* name;
        const char* input0;
        int32_t uiKind;
    };
    const Case cases[] = {
        {"com.quorel.TriggerToGate", "Trigger To Gate", "Trigger Input", Dorvel::uiNone},
        {"com.quorel.TriggerClock", "TriggerClock", "# of samples between triggers", Dorvel::uiGeneric},
        {"com.quorel.GateClock", "GateClock", "# of samples for the gate to be active", Dorvel::uiGeneric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        // The two clocks are the types with the generic UI, so the UI kind also tells which ones
        // have the switch.
        const bool hasActivate = c.uiKind == Dorvel::uiGeneric;
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(c.typeId, [&](Dorvel& module) {
            EXPECT_EQ(module.getName(), c.name);
            EXPECT_TRUE(module.hasFlags(Dorvel::flagValueSignal));
            if (hasActivate) activate(module, true);
        });
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getUIKind(), c.uiKind);
        EXPECT_EQ(loaded->getPorts(portInput)[0].name, c.input0);
        EXPECT_EQ(loaded->getPorts(portInput)[1].name, hasActivate ? "Reset Clock" : "Gate Time In Samples");
        if (hasActivate) {
            // Starts as false, so the check passes only if the loaded parameter really delivers
            // true.
            bool on = false;
            loaded->getParameter(0)->getValue(on);
            EXPECT_TRUE(on);
            auto* triggerClock = dynamic_cast<TriggerClock*>(loaded);
            auto* gateClock = dynamic_cast<GateClock*>(loaded);
            // Checks the module's own state besides the parameter, since loading has to carry the
            // value on into the clock.
            EXPECT_TRUE(triggerClock != nullptr ? triggerClock->isActivated() : gateClock->isActivated());
        }
    }
}

}  // namespace
}  // namespace quorel
