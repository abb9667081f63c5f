/*
 * Tests a two-coordinate pad whose X and Y parameters drive two outputs holding constant values.
 * Changes go in through the parameters and come out through process() as full blocks or through
 * processDiscrete() as single values. The origin flag is stored beside the coordinates and must
 * not alter Y, live or after a reload.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Parameter.h"
#include "modules/control/XY.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

class XYTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(XYTest, NewPadSitsInTheMiddle) {
    auto m = bench.make<XY>();
    EXPECT_FALSE(m->hasFlags(Dorvel::flagPresets));
    EXPECT_TRUE(m->hasFlags(Dorvel::flagValueSignal));
    ASSERT_EQ(m->outputs().size(), 2u);
    EXPECT_EQ(m->outputs()[0].name, "X [0,1]");
    EXPECT_EQ(m->outputs()[1].name, "Y [0,1]");
    EXPECT_EQ(m->getParameter(XY::idOriginBottomLeft)->getName(), "Origin at bottom left");
    m->process();
    // No parameter has been touched yet, so 0.5 on both outputs is the pad's starting position.
    EXPECT_EQ(m->out(0, blockLength), std::vector<double>(blockLength, 0.5));
    EXPECT_EQ(m->out(1, blockLength), std::vector<double>(blockLength, 0.5));
}

TEST_F(XYTest, OutputsFollowTheCoordinatesInBothForms) {
    auto m = bench.make<XY>();
    change(*m, XY::idX, 0.2);
    change(*m, XY::idY, 0.8);
    m->process();
    EXPECT_EQ(m->out(0, blockLength), std::vector<double>(blockLength, 0.2));
    EXPECT_EQ(m->out(1, blockLength), std::vector<double>(blockLength, 0.8));
    // Only X moves here, so Y must keep its earlier 0.8.
    change(*m, XY::idX, 1.0);
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 1.0);
    EXPECT_EQ(m->outValue(1), 0.8);
}

// "Y" is stored measured from the chosen origin; neither a toggle of the flag nor a reload
// mirrors the output away from it.
TEST_F(XYTest, OriginFlagNeverMirrorsTheStoredY) {
    auto m = bench.make<XY>();
    change(*m, XY::idOriginBottomLeft, 1.0);
    change(*m, XY::idY, 0.2);
    EXPECT_EQ(m->getY(), 0.2);
    // A mirrored coordinate would read 0.8 instead of 0.2, so the toggle can't go wrong unnoticed.
    change(*m, XY::idOriginBottomLeft, 0.0);
    EXPECT_EQ(m->getY(), 0.2);

    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.XY", [](Dorvel& module) {
        change(module, XY::idOriginBottomLeft, 1.0);
        change(module, XY::idX, 0.75);
        change(module, XY::idY, 0.2);
    });
    ASSERT_NE(loaded, nullptr);
    auto* pad = static_cast<XY*>(loaded);
    EXPECT_EQ(pad->getX(), 0.75);
    EXPECT_EQ(pad->getY(), 0.2);
    // Starts out false so that the true read back must come from the reloaded parameter.
    bool origin = false;
    loaded->getParameter(XY::idOriginBottomLeft)->getValue(origin);
    EXPECT_TRUE(origin);
}

}  // namespace
}  // namespace quorel
