/*
 * Checks that Change reports the direction of a signal's moves: 1 for a rise, -1 for a fall, and 0
 * or no event at all while the value holds. Form 0 takes audio blocks or one sample per step and
 * starts from a remembered 0. Form 1 takes discrete events, and its first value sends nothing.
 * Behaviour is listed in tables that a loop runs on newly made modules, because the remembered
 * value would otherwise leak from one case into the next. The last tests cover cables, ports,
 * flags and saving.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/control/Change.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// Used only as input here: NaN compares unequal even to itself, so it could not stand in an
// expected list checked with EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class ChangeTest : public ::testing::Test {
protected:
    Bench bench;
};

struct AudioCase {
    const char* name;
    std::vector<std::vector<double>> blocks;     // input of consecutive blocks (first samples)
    std::vector<std::vector<double>> expected;   // output of the same samples
};

// Each block's input is cut to its listed samples and held at the last one for the rest.
const AudioCase audioCases[] = {
    {"rise, hold, fall", {{0, 0, 1, 1, 0.5}}, {{0, 0, 1, 0, -1}}},
    {"constant 2 from creation", {{2, 2, 2}}, {{1, 0, 0}}},
    {"first sample compares with the previous block", {{0, 3}, {1, 1}}, {{0, 1}, {-1, 0}}},
    {"NaN is no move and is not remembered", {{1, nan, 1, 2}}, {{1, 0, 0, 1}}},
    {"negative start from zero", {{-0.25, -0.25}}, {{-1, 0}}},
};

TEST_F(ChangeTest, AudioBlocksAndOneSampleStepsAgree) {
    for (const AudioCase& c : audioCases) {
        SCOPED_TRACE(c.name);
        // Two modules, because each remembers its last value: on a shared one the steps would
        // start from where the block run ended.
        auto blocks = bench.make<Change>(0);
        auto steps = bench.make<Change>(0);
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            blocks->feed(0, c.blocks[b]);
            blocks->process();
            const std::vector<double>& want = c.expected[b];
            EXPECT_EQ(blocks->out(0, want.size()), want) << "block " << b;
            // The held tail: the value stays, so no change after the first held sample.
            EXPECT_EQ(blocks->outBlock(0)[blockLength - 1], 0.0);

            std::vector<double> stepped;
            for (size_t i = 0; i < blockLength; ++i) {
                // Repeats the hold that feed() applies. With {0, 3} then {1, 1}, the first block
                // ends at 3, so the next block opens with a fall (-1) and then 0.
                steps->inValue(0) = i < c.blocks[b].size() ? c.blocks[b][i] : c.blocks[b].back();
                steps->processDiscrete();
                // Only the listed samples are compared, but the whole block is stepped, so both
                // modules have taken the same input before the next block begins.
                if (i < want.size()) stepped.push_back(steps->outValue(0));
            }
            EXPECT_EQ(stepped, want) << "block " << b;
        }
    }
}

TEST_F(ChangeTest, AnInputThatLosesItsCableFallsToZero) {
    auto module = bench.make<Change>(0);
    module->processCycle(1);
    EXPECT_EQ(module->out(0, blockLength), std::vector<double>(blockLength, 0.0));

    // A source whose last value was 3, then the cable is gone: the input reads the zero block.
    test::TestModule source(test::PortCounts{0, 1});
    // The source is not made by the bench, so it has to be given the bench's context and settings
    // here.
    ASSERT_TRUE(source.init(&bench.context, &bench.settings));
    source.onProcess = [](test::TestModule& m) { m.fillOutput(0, 3.0); };
    test::link(source, 0, *module, 0);
    // Nothing else in the test runs the source, so this cycle has to reach it through the cable. 3
    // after the remembered 0 is a rise at sample 0, and the held 3 then gives 0.
    module->processCycle(2);
    EXPECT_EQ(module->outBlock(0)[0], 1.0);
    EXPECT_EQ(module->outBlock(0)[1], 0.0);
    test::unlink(source, 0, *module, 0);
    // The remembered 3 outlives the cable, so the first zero counts as a fall and the other zeros
    // as no move.
    module->processCycle(3);
    std::vector<double> expected(blockLength, 0.0);
    expected[0] = -1.0;
    EXPECT_EQ(module->out(0, blockLength), expected);
}

struct EventCase {
    const char* name;
    std::vector<DiscreteEvent> in;
    // Holds the events sent, not one entry per input, so an empty list means that the module stays
    // silent.
    std::vector<std::pair<uint32_t, double>> expected;  // offset, value
};

// In the first row 5 primes, the second 5 is no move, 7 sends 1 at offset 3 and 3 sends -1 at
// offset 4. Values that share an offset are still compared one after the other, in list order.
const EventCase eventCases[] = {
    {"5 5 7 3", {value(1, 5), value(2, 5), value(3, 7), value(4, 3)}, {{3, 1.0}, {4, -1.0}}},
    {"first value 0 only primes", {value(0, 0)}, {}},
    {"two values at one offset", {value(6, 1), value(6, 2), value(6, 0)}, {{6, 1.0}, {6, -1.0}}},
    {"NaN neither moves nor primes", {value(0, nan), value(1, 4), value(2, nan), value(3, 4), value(4, 5)},
     {{4, 1.0}}},
};

TEST_F(ChangeTest, DiscreteFormReportsOnlyMoves) {
    for (const EventCase& c : eventCases) {
        SCOPED_TRACE(c.name);
        auto module = bench.make<Change>(1);
        module->eventsIn(0) = c.in;
        module->runEvents();
        std::vector<std::pair<uint32_t, double>> got;
        for (const DiscreteEvent& event : module->eventsOut(0)) {
            EXPECT_EQ(event.kind, DiscreteEvent::valueKind);
            got.emplace_back(event.sampleOffset, event.value);
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ChangeTest, DiscreteFormIgnoresOtherKindsAndRemembersAcrossBlocksAndStop) {
    auto module = bench.make<Change>(1);
    // The value 100 would show up if this event were read: 100 would prime, and the 2 after it
    // would be sent as a fall.
    DiscreteEvent other = value(0, 100);
    other.kind = 5;
    module->eventsIn(0) = {other, value(1, 2)};
    module->runEvents();
    EXPECT_TRUE(module->eventsOut(0).empty());  // 2 primed; the other kind did not

    module->stop();
    module->start();
    // Still compared with the 2 from before the stop. Had stop() cleared it, the 1 would only
    // prime and nothing would be sent.
    module->eventsIn(0) = {other, value(0, 1)};
    module->runEvents();
    ASSERT_EQ(module->eventsOut(0).size(), 1u);
    EXPECT_EQ(module->eventsOut(0)[0].value, -1.0);
}

TEST_F(ChangeTest, FormsPortsAndCapabilities) {
    auto audio = bench.make<Change>(0);
    auto events = bench.make<Change>(1);
    EXPECT_EQ(audio->getTypeId(), "com.quorel.Change");
    EXPECT_EQ(events->getTypeId(), "com.quorel.discrete.Change");
    EXPECT_TRUE(audio->hasFlags(Dorvel::flagValueSignal));
    EXPECT_FALSE(events->hasFlags(Dorvel::flagValueSignal));
    for (auto* module : {audio.get(), events.get()}) {
        EXPECT_EQ(module->getName(), "Change");
        EXPECT_EQ(module->getUIKind(), Dorvel::uiNone);
        EXPECT_FALSE(module->hasFlags(Dorvel::flagRandomizeParameters));
        EXPECT_FALSE(module->hasFlags(Dorvel::flagPresets));
        ASSERT_EQ(module->inputs().size(), 1u);
        ASSERT_EQ(module->outputs().size(), 1u);
        EXPECT_EQ(module->inputs()[0].name, "Value Input");
        EXPECT_EQ(module->outputs()[0].name, "Change Output");
        std::vector<Parameter*> listed;
        module->collectParameters(listed);
        // Ids from 0 upward are where Clip keeps its own parameters; Change may list none there.
        // An empty list passes too.
        for (Parameter* parameter : listed) EXPECT_LT(parameter->getId(), 0) << parameter->getName();
    }
}

TEST_F(ChangeTest, BothFormsComeFromTheRegistryAndSurviveALayoutRoundTrip) {
    for (const char* type : {"com.quorel.Change", "com.quorel.discrete.Change"}) {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(type, [](Dorvel& module) { module.applyName("Direction"); });
        ASSERT_NE(loaded, nullptr) << type;
        // The cast shows that the type id created a Change and not some other Dorvel; which form
        // to expect is read from the id's text.
        auto* change = dynamic_cast<Change*>(loaded);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->getName(), "Direction");
        EXPECT_EQ(change->isDiscreteForm(), std::string(type).find("discrete") != std::string::npos);
    }
}

}  // namespace
}  // namespace quorel
