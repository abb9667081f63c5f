/*
 * Checks the counter module in its two forms: the audio form, which writes a count for every
 * sample, and the discrete form, which takes and sends timed events. Two tables hold inputs with
 * their expected outputs, and one test walks through each. The audio rows run on two new modules,
 * one fed a whole block and one stepped sample by sample, and both must give the same numbers. A
 * module gets its bounds first, then its inputs, then a processing call, and its count and phase
 * carry over from one call to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/Counter.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// Used as an input only: NaN compares unequal even to itself, so it could not appear in a list of
// expected outputs.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so no module or setting passes from one test to
// the next. The bench also outlives the modules, which are locals of the test bodies.
class CounterTest : public ::testing::Test {
protected:
    Bench bench;
};

// One run of the audio form. The expected list may be shorter than a block; only as many samples
// as it holds are compared.
struct AudioCase {
    const char* name;
    int32_t min, max;
    double interval;                               // the whole block
    std::vector<std::pair<size_t, double>> reset;  // sample, value; 0 elsewhere
    std::vector<double> expected;                  // the first outputs of a new module
};

// The count starts at 0, so with the default bounds the first advance gives 1. In the reset row
// with interval 2, advances fall on samples 1 and 3, the reset at sample 4 puts the count back to
// 1 and restarts the phase, and the next advances come at samples 6 and 8. The rows with interval
// 0, -5 and NaN count at every sample because a new module's interval is 1.
const AudioCase audioCases[] = {
    {"defaults count 1 to 16 and wrap", 1, 16, 1, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2}},
    {"interval 4: first advance at sample 3", 1, 16, 4, {}, {0, 0, 0, 1, 1, 1, 1, 2, 2}},
    {"reset 1.0 gives min, next advance one interval later", 1, 16, 2, {{4, 1.0}}, {0, 1, 1, 2, 1, 1, 2, 2, 3}},
    {"reset 1.5 truncates to 1", 1, 16, 1, {{2, 1.5}}, {1, 2, 1, 2, 3}},
    {"reset 2.0 and 0.99 do not reset", 1, 16, 1, {{2, 2.0}, {3, 0.99}}, {1, 2, 3, 4, 5}},
    {"interval 0 keeps the first interval", 1, 16, 0, {}, {1, 2, 3}},
    {"negative interval keeps it too", 1, 16, -5, {}, {1, 2, 3}},
    {"NaN interval keeps it too", 1, 16, nan, {}, {1, 2, 3}},
    {"huge interval saturates", 1, 16, 1e300, {}, {0, 0, 0, 0}},
    // Setting the minimum raised the count to 5, which is at or above the maximum.
    {"min above max: every advance gives min", 5, 3, 1, {}, {5, 5, 5, 5}},
    {"negative range", -2, 0, 1, {}, {-2, -1, 0, -2, -1, 0}},
};

TEST_F(CounterTest, AudioBlocksAndOneSampleStepsAgree) {
    for (const AudioCase& c : audioCases) {
        SCOPED_TRACE(c.name);
        auto blocks = bench.make<Counter>(0);
        auto steps = bench.make<Counter>(0);
        std::vector<double> reset(blockLength, 0.0);
        for (const auto& [at, v] : c.reset) reset[at] = v;
        // Other bounds are set by an edit, which clamps the count of 0 into them.
        if (c.min != 1 || c.max != 16)
            for (Counter* module : {blocks.get(), steps.get()}) {
                // The minimum goes first, while the maximum is still 16. For the range -2 to 0 the
                // count of 0 is already inside and stays; being at the maximum, it wraps to -2 on
                // the first advance, which is why that row starts with -2.
                edit(*module, Counter::idMinValue, c.min);
                edit(*module, Counter::idMaxValue, c.max);
            }
        blocks->feed(0, {c.interval});
        blocks->feed(1, reset);
        blocks->process();
        EXPECT_EQ(blocks->out(0, c.expected.size()), c.expected);

        std::vector<double> stepped;
        // The second module gets the same inputs one sample at a time. Comparing with the same
        // list shows that count, phase and reset handling do not depend on how the samples are
        // grouped.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            steps->inValue(0) = c.interval;
            steps->inValue(1) = reset[i];
            steps->processDiscrete();
            stepped.push_back(steps->outValue(0));
        }
        EXPECT_EQ(stepped, c.expected);
    }
}

TEST_F(CounterTest, TheBlockTakesItsIntervalFromTheFirstSampleAndKeepsCountingAcrossBlocks) {
    auto module = bench.make<Counter>(0);
    std::vector<double> interval(blockLength, 1.0);
    // Only sample 0 differs. If the later samples were read as well, the interval would drop to 1
    // and the count would rise long before sample 31.
    interval[0] = 32.0;
    module->feed(0, interval);
    module->process();
    std::vector<double> expected(blockLength, 0.0);
    std::fill(expected.begin() + 31, expected.end(), 1.0);
    std::fill(expected.begin() + 63, expected.end(), 2.0);
    EXPECT_EQ(module->out(0, blockLength), expected);

    module->stop();
    module->start();
    module->feed(0, {1.0});
    module->process();
    EXPECT_EQ(module->outBlock(0)[0], 3.0);  // stop and start keep count, phase and interval
}

TEST_F(CounterTest, BoundChangesClampTheCountAtOnceButLoadingDoesNot) {
    auto module = bench.make<Counter>(0);
    // The count is 0 although the minimum is 1, so code that reads it before the first advance can
    // see a value below the range.
    EXPECT_EQ(module->getCount(), 0);  // init takes the bounds without clamping
    EXPECT_EQ(module->getMin(), 1);
    EXPECT_EQ(module->getMax(), 16);
    module->inValue(0) = 1.0;
    for (int i = 0; i < 9; ++i) module->processDiscrete();
    ASSERT_EQ(module->getCount(), 9);
    edit(*module, Counter::idMaxValue, 5);
    EXPECT_EQ(module->getCount(), 5);
    // The minimum is now above the maximum of 5. The count goes to 10, so the lower bound wins
    // when the two cross.
    edit(*module, Counter::idMinValue, 10);
    EXPECT_EQ(module->getCount(), 10);
    edit(*module, Counter::idMinValue, 2.9);  // read as an integer, by the parameters' own rule
    // Compared with the parameter's own conversion instead of a literal, so the test holds
    // whichever way that rule rounds 2.9.
    EXPECT_EQ(module->getMin(), Parameter::toInteger(2.9));
}

// One block of the discrete form. The total covers the events after the listed ones, so a missing
// or extra advance late in the block is noticed too.
struct EventCase {
    const char* name;
    std::vector<DiscreteEvent> interval, reset;
    std::vector<std::pair<uint32_t, double>> expected;  // the first output events
    size_t total;                                       // events in the block
};

// With interval 2 the ticks that advance are 1, 3, 5 and so on. Those before a record at 5 are
// stamped one later, giving offsets 2 and 4, while from the record on they keep their own tick. A
// reset of 2.0 counts here, though the audio form ignores it: it sends 1 at offset 5, and the
// advances at 6, 8 up to 62 make the other 29 events.
const EventCase eventCases[] = {
    {"nothing before the first interval event, resets ignored", {}, {value(3, 1)}, {}, 0},
    {"interval 0: an advance at every tick", {value(0, 0)}, {}, {{0, 1}, {1, 2}, {2, 3}}, blockLength},
    {"negative interval: the same", {value(0, -3)}, {}, {{0, 1}, {1, 2}}, blockLength},
    // The phase grew while waiting, so the first advance comes at the record's own offset.
    {"interval 4 at 10", {value(10, 4)}, {}, {{10, 1}, {14, 2}, {18, 3}}, 14},
    {"ticks before a record carry one past the stepped sample",
     {value(0, 2)}, {value(5, 2.0)}, {{2, 1}, {4, 2}, {5, 1}, {6, 2}, {8, 3}}, 2 + 1 + 29},
    {"a reset value below 1 in magnitude does not reset", {value(0, 2)}, {value(5, 0.5)}, {{2, 1}, {4, 2}, {5, 3}},
     32},
    {"a reset of another kind counts by its value", {value(0, 64)}, {[] {
          // After a reset at 7 an interval of 64 cannot complete within the block, so the single
          // expected event can only come from the reset.
          DiscreteEvent e = value(7, 1.0);
          e.kind = 3;
          return e;
      }()},
     {{7, 1}}, 1},
};

TEST_F(CounterTest, DiscreteFormSendsAdvancesAndResets) {
    for (const EventCase& c : eventCases) {
        SCOPED_TRACE(c.name);
        auto module = bench.make<Counter>(1);
        module->eventsIn(0) = c.interval;
        module->eventsIn(1) = c.reset;
        module->runEvents();
        const auto& out = module->eventsOut(0);
        std::vector<std::pair<uint32_t, double>> got;
        for (size_t i = 0; i < out.size() && i < c.expected.size(); ++i) {
            EXPECT_EQ(out[i].kind, DiscreteEvent::valueKind);
            got.emplace_back(out[i].sampleOffset, out[i].value);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(out.size(), c.total);
        // Offsets may repeat but must not go back.
        for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1].sampleOffset, out[i].sampleOffset);
    }
}

TEST_F(CounterTest, DiscreteFormKeepsRunningInLaterBlocks) {
    auto module = bench.make<Counter>(1);
    module->eventsIn(0) = {value(0, 32)};
    module->runEvents();
    // Block 1: the phase starts at 1, so the advance comes at tick 31 (offset 31) and 63.
    ASSERT_EQ(module->eventsOut(0).size(), 2u);
    EXPECT_EQ(module->eventsOut(0)[0].sampleOffset, 31u);
    module->runEvents();
    ASSERT_EQ(module->eventsOut(0).size(), 2u);
    // The first block ended at 2, so this block sends 3 and 4. The size of 2 above also shows that
    // the output list starts afresh with each run.
    EXPECT_EQ(module->eventsOut(0)[1].value, 4.0);
}

TEST_F(CounterTest, BoundCommandsTakeOnlyAnInt) {
    auto module = bench.make<Counter>(0);
    std::vector<std::string> names;
    module->getCommands(names);
    ASSERT_GE(names.size(), 2u);
    // The module's own commands come last, after those it shares with other modules, so they are
    // looked up from the end.
    EXPECT_EQ(names[names.size() - 2], "min_set");
    EXPECT_EQ(names.back(), "max_set");
    std::string help;
    ASSERT_TRUE(module->getCommandHelp("max_set", help));
    EXPECT_EQ(help, "Set the max value:\n[int]");
    EXPECT_FALSE(module->getCommandHelp("constant_type_set", help));

    module->executeCommand("/dorvel/Counter_0/max_set", {intArgument(8)});
    EXPECT_EQ(module->getMax(), 8);
    EXPECT_EQ(test::harness::valueOf(*module, Counter::idMaxValue), 8.0);
    // The minimum of 20 lies above the maximum of 8 and is still accepted; the count is raised to
    // it at once, as with a parameter edit.
    module->executeCommand("/dorvel/Counter_0/min_set", {intArgument(20)});  // no order check
    EXPECT_EQ(module->getMin(), 20);
    EXPECT_EQ(module->getCount(), 20);

    // A string, a float with a whole value and an empty argument list are all ignored without
    // conversion, so the minimum stays 20.
    module->executeCommand("/dorvel/Counter_0/min_set", {stringArgument("3")});
    module->executeCommand("/dorvel/Counter_0/min_set", {floatArgument(3.0f)});
    module->executeCommand("/dorvel/Counter_0/min_set", {});
    EXPECT_EQ(module->getMin(), 20);
}

TEST_F(CounterTest, FormsPortsParametersAndCapabilities) {
    auto audio = bench.make<Counter>(0);
    auto events = bench.make<Counter>(1);
    EXPECT_EQ(audio->getTypeId(), "com.quorel.Counter");
    EXPECT_EQ(events->getTypeId(), "com.quorel.discrete.Counter");
    for (auto* module : {audio.get(), events.get()}) {
        EXPECT_EQ(module->getName(), "Counter");
        EXPECT_TRUE(module->hasFlags(Dorvel::flagValueSignal));
        EXPECT_FALSE(module->hasFlags(Dorvel::flagRandomizeParameters));
        ASSERT_EQ(module->inputs().size(), 2u);
        EXPECT_EQ(module->inputs()[0].name, "Number of samples to increment at");
        EXPECT_EQ(module->inputs()[1].name, "Reset Trigger Input");
        ASSERT_EQ(module->outputs().size(), 1u);
        EXPECT_EQ(module->outputs()[0].name, "Counter Value");
        const char* names[] = {"Min Value", "Max Value"};
        // The ids also index the array of names, so this fixes the minimum at id 0 and the maximum
        // at id 1. Layouts and automation that address parameters by id depend on that.
        for (int32_t id : {0, 1}) {
            Parameter* p = module->getParameter(id);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getName(), names[id]);
            EXPECT_EQ(p->getControlKind(), 4);
            EXPECT_TRUE(p->isHostListed());
            EXPECT_EQ(p->getUserMin(), -1000000.0);
            EXPECT_EQ(p->getPresetMax(), 1000000.0);
            EXPECT_EQ(p->getHardMax(), 3.4028234663852886e38);
        }
    }
}

TEST_F(CounterTest, BothFormsComeFromTheRegistryAndSurviveALayoutRoundTrip) {
    for (const char* type : {"com.quorel.Counter", "com.quorel.discrete.Counter"}) {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(type, [](Dorvel& module) {
            module.setParameter(Counter::idMinValue, "3");
            module.setParameter(Counter::idMaxValue, "7");
        });
        ASSERT_NE(loaded, nullptr) << type;
        auto* counter = dynamic_cast<Counter*>(loaded);
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->getMin(), 3);
        EXPECT_EQ(counter->getMax(), 7);
        // The loaded minimum is 3, yet the count is 0: loading sets the bounds without pulling the
        // count into them.
        EXPECT_EQ(counter->getCount(), 0);  // the count is not saved
        EXPECT_EQ(counter->isDiscreteForm(), std::string(type).find("discrete") != std::string::npos);
    }
}

}  // namespace
}  // namespace quorel
