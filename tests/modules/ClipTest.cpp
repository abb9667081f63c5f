/*
 * Checks that Clip limits values to its two bounds in the same way for audio blocks, single steps
 * and discrete events. One table of bounds and inputs drives all three paths, including crossed
 * bounds, NaN and infinity. The other tests cover the default bounds, what an event keeps besides
 * its value, the parameter ranges, and saving and loading.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/Clip.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class ClipTest : public ::testing::Test {
protected:
    Bench bench;
};

struct ClampCase {
    double lower, higher, x, expected;
};

// The lower bound is tested first and its result is not tested again: {2, 1, 1.5} gives 2, where
// min(max(x, lower), higher) would give 1. NaN has to end at the lower bound, which a plain x <
// lower test would miss, as it is false for NaN.
const ClampCase clampCases[] = {
    {-1, 1, 0.5, 0.5},  {-1, 1, 1.5, 1.0},  {-1, 1, -7, -1.0}, {-1, 1, 1.0, 1.0}, {-1, 1, -1.0, -1.0},
    {0.2, 0.8, 0, 0.2},
    // Crossed bounds: below the lower bound gives it, everything else the higher bound.
    {2, 1, 1.5, 2.0},   {2, 1, -3, 2.0},    {2, 1, 2.0, 1.0},  {2, 1, 9, 1.0},
    {-1, 1, nan, -1.0}, {-1, 1, std::numeric_limits<double>::infinity(), 1.0},
};

TEST_F(ClipTest, BlockOneSampleAndEventFormsClampAlike) {
    // Both modules serve all rows, since the result depends only on the current bounds and input,
    // not on earlier values.
    auto audio = bench.make<Clip>(0);
    auto events = bench.make<Clip>(1);
    for (const ClampCase& c : clampCases) {
        SCOPED_TRACE(testing::Message() << "[" << c.lower << ", " << c.higher << "] x " << c.x);
        for (Dorvel* module : {static_cast<Dorvel*>(audio.get()), static_cast<Dorvel*>(events.get())}) {
            // The bounds are set one at a time, so they can be crossed for a moment even between
            // ordinary rows, and some rows leave them crossed. Neither edit may push the other
            // bound along or be refused.
            edit(*module, Clip::idLowerBound, c.lower);
            edit(*module, Clip::idHigherBound, c.higher);
        }
        // The single sample is held to the end of the block, which is why the whole output block
        // is compared with one number.
        audio->feed(0, {c.x});
        audio->process();
        EXPECT_EQ(audio->out(0, blockLength), std::vector<double>(blockLength, c.expected));
        audio->inValue(0) = c.x;
        audio->processDiscrete();
        EXPECT_EQ(audio->outValue(0), c.expected);
        events->eventsIn(0) = {value(3, c.x)};
        events->runEvents();
        // Stops the test before the index below could read an empty list.
        ASSERT_EQ(events->eventsOut(0).size(), 1u);
        EXPECT_EQ(events->eventsOut(0)[0].value, c.expected);
    }
}

TEST_F(ClipTest, DefaultsAndAnUnconnectedInput) {
    auto audio = bench.make<Clip>(0);
    EXPECT_EQ(audio->getLowerBound(), -1.0);
    EXPECT_EQ(audio->getHigherBound(), 1.0);
    // With the lower bound above zero, an input without a cable does not give silence: its zeros
    // are raised to 0.2.
    edit(*audio, Clip::idLowerBound, 0.2);
    edit(*audio, Clip::idHigherBound, 0.8);
    audio->process();  // the input reads the shared block of zeros
    EXPECT_EQ(audio->out(0, blockLength), std::vector<double>(blockLength, 0.2));
}

TEST_F(ClipTest, DiscreteFormKeepsEveryFieldButTheValueAndDropsOtherKinds) {
    auto events = bench.make<Clip>(1);
    // 5 lies above the default higher bound of 1, so the value has to change. The other fields get
    // distinct non-zero numbers, so that an event built anew instead of copied would be noticed.
    DiscreteEvent big = value(12, 5.0);
    big.port = 7;
    big.arrival = 3;
    big.reserved2 = 11;
    big.payload[0] = 42;
    // 0.5 lies within the bounds and would pass unchanged, so only the check of the kind can drop
    // this event. It comes first, so if it were let through the size check would fail.
    DiscreteEvent other = value(4, 0.5);
    other.kind = 7;
    events->eventsIn(0) = {other, big};
    events->runEvents();
    ASSERT_EQ(events->eventsOut(0).size(), 1u);
    const DiscreteEvent& out = events->eventsOut(0)[0];
    EXPECT_EQ(out.kind, DiscreteEvent::valueKind);
    EXPECT_EQ(out.sampleOffset, 12u);
    EXPECT_EQ(out.value, 1.0);
    EXPECT_EQ(out.port, 7u);
    EXPECT_EQ(out.arrival, 3u);
    EXPECT_EQ(out.reserved2, 11u);
    EXPECT_EQ(out.payload[0], 42);
}

TEST_F(ClipTest, FormsPortsParametersAndCapabilities) {
    auto audio = bench.make<Clip>(0);
    auto events = bench.make<Clip>(1);
    EXPECT_EQ(audio->getTypeId(), "com.quorel.Clip");
    EXPECT_EQ(events->getTypeId(), "com.quorel.discrete.Clip");
    EXPECT_TRUE(audio->hasFlags(Dorvel::flagValueSignal));
    EXPECT_FALSE(events->hasFlags(Dorvel::flagValueSignal));
    EXPECT_EQ(audio->inputs()[0].name, "Sample Input Channel 1");
    EXPECT_EQ(events->outputs()[0].name, "Discrete Output Port 1");
    for (auto* module : {audio.get(), events.get()}) {
        EXPECT_EQ(module->getName(), "Clip");
        EXPECT_FALSE(module->hasFlags(Dorvel::flagRandomizeParameters));
        const char* names[] = {"Lower Bound", "Higher Bound"};
        // The id serves both as the parameter's id and as the index into names, so the order of
        // the names has to follow the ids.
        for (int32_t id : {0, 1}) {
            Parameter* p = module->getParameter(id);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getName(), names[id]);
            EXPECT_EQ(p->getControlKind(), 4);
            // The hard range is far wider than the user and preset ranges, which are both -10000
            // to 10000.
            EXPECT_EQ(p->getHardMax(), 3.4028234663852886e38);
            EXPECT_EQ(p->getHardMin(), -3.4028234663852886e38);
            EXPECT_EQ(p->getUserMin(), -10000.0);
            EXPECT_EQ(p->getUserMax(), 10000.0);
            EXPECT_EQ(p->getPresetMin(), -10000.0);
            EXPECT_EQ(p->getPresetMax(), 10000.0);
            EXPECT_EQ(p->getStep(), 0.01);
            EXPECT_EQ(p->getPrecision(), 3);
        }
    }
}

TEST_F(ClipTest, BothFormsComeFromTheRegistryAndSurviveALayoutRoundTrip) {
    for (const char* type : {"com.quorel.Clip", "com.quorel.discrete.Clip"}) {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(type, [](Dorvel& module) {
            // Both bounds differ from the defaults of -1 and 1, so a bound lost on the way would
            // show. -0.25 and 0.75 are exact in binary, which lets the checks below use plain
            // equality.
            module.setParameter(Clip::idLowerBound, "-0.25");
            module.setParameter(Clip::idHigherBound, "0.75");
            module.applyName("Limits");
        });
        ASSERT_NE(loaded, nullptr) << type;
        auto* clip = dynamic_cast<Clip*>(loaded);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getLowerBound(), -0.25);
        EXPECT_EQ(clip->getHigherBound(), 0.75);
        EXPECT_EQ(clip->getName(), "Limits");
        EXPECT_EQ(clip->isDiscreteForm(), std::string(type).find("discrete") != std::string::npos);
    }
}

}  // namespace
}  // namespace quorel
