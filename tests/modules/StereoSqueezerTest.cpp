/*
 * Checks that a stereo width control mixes each channel with the opposite one by two gains that
 * add up to 1. One table drives both processing paths of the same module instance, so the
 * one-sample step can be compared with the block result. Two more tests cover the state before and
 * after initialisation, and a save and load through the registry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/StereoSqueezer.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using test::harness::Bench;

struct WidthCase {
    double width;
    double left, right;
    double leftOut, rightOut;
};

const WidthCase widthCases[] = {
    {1.0, 0.3, -0.7, 0.3, -0.7},
    {0.0, 0.3, -0.7, -0.2, -0.2},
    {0.5, 1.0, 0.0, 0.75, 0.25},
    {0.5, 0.0, 1.0, 0.25, 0.75},
    {0.0, 0.8, 0.0, 0.4, 0.4},  // only the left input carries signal
};

TEST(StereoSqueezerTest, BlocksAndOneSampleStepsFollowTheWidth) {
    Bench bench;
    auto module = bench.make<StereoSqueezer>();
    for (const WidthCase& c : widthCases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " L " << c.left << " R " << c.right);
        Parameter* width = module->getParameter(0);
        ASSERT_NE(width, nullptr);
        module->setParameterValue(width, c.width);
        module->parameterChanged(0, width);
        // Exact comparison works because the gains for widths 0, 0.5 and 1 are exact binary
        // fractions.
        EXPECT_EQ(module->getOwnGain() + module->getOppositeGain(), 1.0);

        module->feed(0, {c.left});
        module->feed(1, {c.right});
        module->process();
        const double leftOut = module->outBlock(0)[0];
        const double rightOut = module->outBlock(1)[0];
        EXPECT_DOUBLE_EQ(leftOut, c.leftOut);
        EXPECT_DOUBLE_EQ(rightOut, c.rightOut);

        module->inValue(0) = c.left;
        module->inValue(1) = c.right;
        module->processDiscrete();
        EXPECT_EQ(module->outValue(0), leftOut);  // bit for bit the block's result
        EXPECT_EQ(module->outValue(1), rightOut);
    }
}

TEST(StereoSqueezerTest, GainsAreZeroUntilTheInitialPassAndUnconnectedInputsAreSilent) {
    // Built without the bench, so no initialisation has run and both gains are still 0.
    StereoSqueezer fresh;
    EXPECT_EQ(fresh.getOwnGain(), 0.0);
    EXPECT_EQ(fresh.getOppositeGain(), 0.0);

    Bench bench;
    auto module = bench.make<StereoSqueezer>();
    EXPECT_EQ(module->getOwnGain(), 1.0);  // the default width 1 after init
    EXPECT_EQ(module->getOppositeGain(), 0.0);
    module->processCycle(1);
    EXPECT_EQ(module->out(0, test::harness::blockLength), std::vector<double>(test::harness::blockLength, 0.0));
    EXPECT_TRUE(module->hasFlags(Dorvel::flagValueSignal));
    Parameter* width = module->getParameter(0);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->getName(), "Width");
    EXPECT_EQ(module->getTypeId(), "com.quorel.StereoSqueezer");
    EXPECT_EQ(module->getName(), "Stereo Squeezer");
}

TEST(StereoSqueezerTest, ComesFromTheRegistryAndSurvivesALayoutRoundTrip) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.StereoSqueezer", [](Dorvel& module) { module.setParameter(0, "0.25"); });
    ASSERT_NE(loaded, nullptr);
    auto* squeezer = dynamic_cast<StereoSqueezer*>(loaded);
    ASSERT_NE(squeezer, nullptr);
    // (1 + 0.25) / 2 = 0.625, so the gains were derived again from the loaded width.
    EXPECT_EQ(squeezer->getOwnGain(), 0.625);
    EXPECT_EQ(squeezer->getOppositeGain(), 0.375);
}

}  // namespace
}  // namespace quorel
