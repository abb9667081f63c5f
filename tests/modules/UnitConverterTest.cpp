/*
 * Checks a module that converts between units such as milliseconds and samples, decibels and gain,
 * or notes and frequencies, in block, one-sample and event form. A conversion is picked by number
 * through parameter 0, then the same input goes through all three paths and is compared with a
 * table. Other tests pin down the precision used for cents, the handling of foreign events, rename
 * requests, very short blocks and reloading from a layout. The shared note table must be built
 * before any case reads it, which the suite's setup does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/control/UnitConverter.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// This is the lowest finite double. The one-sample and event forms return it for the decibels of 0
// or less, where the block form gives minus infinity or NaN.
constexpr double lowest = -1.7976931348623157e308;
constexpr double inf = std::numeric_limits<double>::infinity();

class UnitConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildSharedTables(); }
    // Stores the value and then delivers the change notification itself. The two calls together
    // cause exactly one rename request, which the rename test relies on.
    void choose(Dorvel& module, int32_t op) {
        Parameter* parameter = module.getParameter(0);
        ASSERT_NE(parameter, nullptr);
        module.setParameterValue(parameter, static_cast<double>(op));
        module.parameterChanged(0, parameter);
    }
    Bench bench;
};

struct ConversionCase {
    int32_t op;
    double x;
    double single;  // event and one-sample forms
    double block;
    // Zero asks for exact equality; other values are absolute tolerances.
    double tolerance;
};

TEST_F(UnitConverterTest, EveryFormFollowsTheTable) {
    // The expected pitches are read from the same table the module uses, so those rows can demand
    // exact equality.
    const double a4 = static_cast<double>(noteFrequencies[69]);
    const double c0 = static_cast<double>(noteFrequencies[0]);
    // Conversion 6 drops the fraction of a note, so 69.9 is still 69 and -0.5 is 0, while -1, 128
    // and NaN give 0. Conversion 7 picks the nearest note, changing from 69 to 70 between 452 and
    // 454, and stops at 127. Conversion 11 wraps at 256: 3 times 127 is 381, which leaves 125, and
    // -1 gives -126 after adding a half and truncating, which leaves 130. Conversion 14 neither
    // clamps nor wraps, so 2 gives 32766.
    const ConversionCase cases[] = {
        {0, 10, 441, 441, 1e-9},       {1, 441, 10, 10, 1e-9},
        {2, 4, 250, 250, 0},           {2, -4, 250, 250, 0},         {2, 0, 0, 0, 0},
        {3, 4, 250, 250, 0},           {3, -4, 250, 250, 0},         {3, 0, 0, 0, 0},
        {4, 0, 1, 1, 0},               {4, 20, 10, 10, 1e-12},
        {5, 10, 20, 20, 1e-12},        {5, 0, lowest, -inf, 0},     {5, -1, lowest, NAN, 0},
        {6, 69, a4, a4, 0},            {6, 69.9, a4, a4, 0},         {6, -0.5, c0, c0, 0},
        {6, 128, 0, 0, 0},             {6, -1, 0, 0, 0},             {6, NAN, 0, 0, 0},
        {7, 440, 69, 69, 0},           {7, 0, 0, 0, 0},              {7, -3, 0, 0, 0},
        {7, 20000, 127, 127, 0},       {7, inf, 127, 127, 0},
        {8, 1200, 2, 2, 1e-6},         {9, 2, 1200, 1200, 1e-9},
        {10, 127, 1, 1, 1e-15},        {11, 0.5, 64, 64, 0},         {11, 1, 127, 127, 0},
        {11, 2, 254, 254, 0},          {11, 3, 125, 125, 0},         {11, 1e300, 0, 0, 0},
        {13, 0, -1, -1, 0},            {13, 16383, 1, 1, 1e-12},
        {15, -1, 0, 0, 0},             {15, 1, 16383, 16383, 0},     {14, 1, 16383, 16383, 0},
        {4, -20, 0.1, 0.1, 1e-15},     {7, 466.1637615180899, 70, 70, 0}, {7, 452, 69, 69, 0},
        {7, 454, 70, 70, 0},           {9, 0.5, -1200, -1200, 1e-9},  {10, 64, 64.0 / 127, 64.0 / 127, 1e-15},
        {12, 16383, 1, 1, 1e-12},      {12, 0, 0, 0, 0},              {13, 8191.5, 0, 0, 1e-12},
        {14, 0.5, 8191.5, 8191.5, 0},  {14, 2, 32766, 32766, 0},      {15, 0, 8191.5, 8191.5, 0},
        {11, -1, 130, 130, 0},
    };
    auto audio = bench.make<UnitConverter>(0);
    auto events = bench.make<UnitConverter>(1);
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " x " << c.x);
        choose(*audio, c.op);
        choose(*events, c.op);
        auto near = [&](double got, double expected) {
            // The order of the branches matters: NaN equals nothing, and the difference of two
            // infinities is NaN, so neither can go to EXPECT_NEAR.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << got;
            else if (c.tolerance == 0 || std::isinf(expected))
                EXPECT_EQ(got, expected);
            else
                EXPECT_NEAR(got, expected, c.tolerance);
        };
        audio->feed(0, {c.x});
        audio->process();
        for (double got : audio->out(0, blockLength)) near(got, c.block);
        audio->inValue(0) = c.x;
        audio->processDiscrete();
        near(audio->outValue(0), c.single);
        events->eventsIn(0) = {value(5, c.x)};
        events->runEvents();
        ASSERT_EQ(events->eventsOut(0).size(), 1u);
        EXPECT_EQ(events->eventsOut(0)[0].sampleOffset, 5u);
        near(events->eventsOut(0)[0].value, c.single);
    }
}

TEST_F(UnitConverterTest, CentsUseSinglePrecisionExceptForEvents) {
    auto audio = bench.make<UnitConverter>(0);
    auto events = bench.make<UnitConverter>(1);
    choose(*audio, 8);
    choose(*events, 8);
    const double x = 700;
    audio->inValue(0) = x;
    audio->processDiscrete();
    // The product is formed in double precision and narrowed before exp2f; the factor is 1/1200 at
    // single precision. The table allows 1e-6 for cents and so can't tell this from the
    // double-precision event path, which is why both are compared exactly here.
    EXPECT_EQ(audio->outValue(0), static_cast<double>(std::exp2f(static_cast<float>(x * 0.0008333333535119891))));
    events->eventsIn(0) = {value(0, x)};
    events->runEvents();
    EXPECT_EQ(events->eventsOut(0)[0].value, std::pow(2.0, x * (1.0 / 1200.0)));
}

TEST_F(UnitConverterTest, OtherEventKindsPassUnchangedInOrder) {
    auto events = bench.make<UnitConverter>(1);
    // Conversion 14 would turn 0.5 into 8191.5, so the middle event shows at once whether its kind
    // was ignored.
    choose(*events, 14);
    DiscreteEvent other = value(2, 0.5);
    other.kind = 7;
    other.port = 3;
    events->eventsIn(0) = {value(1, 1.0), other, value(4, 0.0)};
    events->runEvents();
    const auto& out = events->eventsOut(0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].value, 16383.0);
    EXPECT_EQ(out[1].kind, 7u);
    EXPECT_EQ(out[1].value, 0.5);
    EXPECT_EQ(out[1].port, 3u);
    EXPECT_EQ(out[2].value, 0.0);
    EXPECT_EQ(out[2].sampleOffset, 4u);
}

TEST_F(UnitConverterTest, ChoosingAConversionAsksForARenameAndInitDoesNot) {
    auto module = bench.make<UnitConverter>(0);
    // Creating and initialising the module must not ask for a rename; only a later choice does.
    EXPECT_EQ(bench.renames(), 0u);
    choose(*module, 13);
    EXPECT_EQ(bench.renames(), 1u);
    EXPECT_EQ(bench.lastRename(), "MIDI 14bit to normalized");
    EXPECT_EQ(module->getOperatorIndex(), 13);
}

TEST_F(UnitConverterTest, ShortBlocksAreConvertedSampleBySample) {
    for (int32_t size : {1, 2}) {
        // The block length is fixed when the bench is built, so each size needs its own bench.
        test::harness::Bench shortBlocks(44100, size);
        auto module = std::make_unique<test::harness::Opened<UnitConverter>>(0);
        ASSERT_TRUE(module->init(&shortBlocks.context, &shortBlocks.settings));
        // An input of 4 gives a nonzero result in all four conversions, 176.4, 250, about 1.58 and
        // about 12.04, so a sample that was skipped and left at 0 is caught.
        for (int32_t op : {0, 2, 4, 5}) {
            choose(*module, op);
            module->feed(0, {4.0});
            module->process();
            for (int32_t i = 0; i < size; ++i) EXPECT_NE(module->outBlock(0)[i], 0.0);
        }
    }
}

TEST_F(UnitConverterTest, BothFormsComeFromTheRegistryAndSurviveALayoutRoundTrip) {
    for (const char* type : {"com.quorel.UnitConverter", "com.quorel.discrete.UnitConverter"}) {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(type, [](Dorvel& module) {
            module.setParameter(0, "9");
            module.applyName("Mine");
        });
        ASSERT_NE(loaded, nullptr) << type;
        auto* converter = dynamic_cast<UnitConverter*>(loaded);
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(converter->getOperatorIndex(), 9);
        EXPECT_EQ(converter->getName(), "Mine");
        EXPECT_EQ(converter->isDiscreteForm(), std::string(type).find("discrete") != std::string::npos);
    }
}

}  // namespace
}  // namespace quorel
