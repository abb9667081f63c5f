/*
 * Checks two panners, one for two outputs and one for five speakers, which both approach their
 * gains along a linear ramp. The ramp is 256 samples long at 44100 Hz, and a new module climbs
 * from silence, so settled gains are read at index 256 or later. A parameter change starts another
 * ramp from the gains in force at that moment. Feeding a constant 1.0 makes the outputs equal to
 * the gains, which lets the tests follow the ramp sample by sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/audio/CSP5.h"
#include "modules/audio/Pan.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/audio/DelayHarness.h"

namespace quorel {
namespace {

using namespace test::delays;

constexpr double quarterPi = 0.7853981633974483;
constexpr double halfPi = 1.5707963267948966;

TEST(PanTest, ConstantPowerLawAfterTheFadeIn) {
    // Left is the cosine of the angle and right is the sine, so the squares of the two gains add
    // up to 1.
    struct Case { double angle; double left; double right; };
    const Case cases[] = {
        {0.0, 1.0, 0.0},
        {quarterPi, 0.7071067811865476, 0.7071067811865476},
        {halfPi, 6.123233995736766e-17, 1.0},  // cos(π/2) in double precision
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Bench bench;
        auto m = bench.make<Pan>();
        change(*m, Pan::idPan, c.angle);
        const auto out = runBlocks(*m, {Signal(512, 1.0)}, 512, 2);
        EXPECT_EQ(out[0][0], 0.0) << "a new module starts silent";
        // Index 300 lies past the 256 samples of the ramp. The comparison is exact, so a settled
        // gain must be the target itself and carry no rounding left over from the steps.
        EXPECT_EQ(out[0][300], c.left);
        EXPECT_EQ(out[1][300], c.right);
    }
}

TEST(PanTest, RampLengthsFollowTheSampleRate) {
    struct Case { int32_t rate; uint32_t samples; };
    // The lengths fit 256 scaled by rate / 44100 and rounded up: 278.64 becomes 279 at 48000 Hz
    // and 557.28 becomes 558 at 96000 Hz.
    const Case cases[] = {{44100, 256}, {48000, 279}, {96000, 558}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Bench rate(c.rate);
        auto pan = rate.make<Pan>();
        auto csp = rate.make<CSP5>();
        EXPECT_EQ(pan->getRamp().getLength(), c.samples);
        EXPECT_EQ(csp->getRamp().getLength(), c.samples);
        // Fed with 1.0 the left output climbs in a straight line to cos(π/4), reached exactly
        // at the ramp's end.
        const auto out = runBlocks(*pan, {Signal(1024, 1.0)}, 1024, 2);
        const double step = 0.7071067811865476 / c.samples;
        // Half way up, the gain may carry the rounding of many small steps, so a tolerance is used
        // here and not at the ramp's end.
        EXPECT_NEAR(out[0][c.samples / 2], step * (c.samples / 2), 1e-12);
        EXPECT_LT(out[0][c.samples - 1], 0.7071067811865476);
        EXPECT_EQ(out[0][c.samples], 0.7071067811865476);
    }
}

TEST(PanTest, ChangeRampsOverFourBlocksOfSixtyFour) {
    Bench bench;
    auto m = bench.make<Pan>();
    // Lets the fade-in finish, so that the next change starts from settled gains of about 0.7071
    // on both sides.
    runBlocks(*m, {Signal(512, 1.0)}, 512, 2);
    change(*m, Pan::idPan, 0.0);
    const auto out = runBlocks(*m, {Signal(320, 1.0)}, 320, 2);
    // One step before the end, right still has 1/256 of its old gain, about 0.0028.
    EXPECT_GT(out[1][255], 0.0);
    EXPECT_LT(out[1][255], 0.01);
    for (size_t j = 256; j < 320; ++j) {
        EXPECT_EQ(out[0][j], 1.0);
        EXPECT_EQ(out[1][j], 0.0);
    }
    // A change during a ramp starts a new full ramp from where the gains stand.
    change(*m, Pan::idPan, halfPi);
    // One block of 64 takes right a quarter of the way from 0 to 1, leaving the ramp unfinished
    // for the next change.
    runBlocks(*m, {Signal(64, 1.0)}, 64, 2);
    const double reached = m->getRamp().currentGain(1);
    change(*m, Pan::idPan, 0.0);
    const auto back = runBlocks(*m, {Signal(64, 1.0)}, 64, 2);
    // The input is 1.0, so the first output sample equals the gain itself. Any difference from the
    // value reached would be a jump in the signal.
    EXPECT_EQ(back[1][0], reached);
    // 192 samples remain because the length was set back to 256. Had the old ramp run on, 128
    // would be left.
    EXPECT_EQ(m->getRamp().getRemaining(), 256u - 64u);
}

TEST(PanTest, BlockLongerThanTheRampEndsItInside) {
    // The block size of 512 is twice the ramp length, so the ramp ends in the middle of a block
    // and the rest must run at constant gain.
    Bench rate(44100, 512);
    auto m = rate.make<Pan>();
    const auto out = runBlocks(*m, {Signal(512, 2.0)}, 512, 2);
    EXPECT_LT(out[0][255], 2 * 0.7071067811865476);
    EXPECT_EQ(out[0][256], 2 * 0.7071067811865476);
    EXPECT_EQ(out[0][511], 2 * 0.7071067811865476);
    EXPECT_FALSE(m->getRamp().isRamping());
}

TEST(PanTest, OneSampleFormMatchesTheBlock) {
    Bench bench;
    auto block = bench.make<Pan>();
    auto single = bench.make<Pan>();
    const auto out = runBlocks(*block, {Signal(300, 1.0)}, 300, 2);
    // 300 samples cross the end of the ramp at 256, so the climb and the settled part are both
    // compared, bit for bit.
    for (size_t j = 0; j < 300; ++j) {
        single->inValue(0) = 1.0;
        single->processDiscrete();
        ASSERT_EQ(single->outValue(0), out[0][j]) << j;
        ASSERT_EQ(single->outValue(1), out[1][j]) << j;
    }
}

TEST(PanTest, DisplayTexts) {
    Bench bench;
    auto m = bench.make<Pan>();
    struct Case { double angle; const char* text; };
    // The three named positions have words. Other angles are shown as angle / (pi/4) - 1, a scale
    // from -1 to 1: half of pi/4 gives -0.5, and 1.2 gives 1.527887 - 1 = 0.527887.
    const Case cases[] = {{0.0, "Left Signal"}, {quarterPi, "Both Signals"}, {halfPi, "Right Signal"},
                          {quarterPi / 2, "-0.500000"}, {1.2, "0.527887"}};
    Parameter* pan = m->getParameter(Pan::idPan);
    for (const Case& c : cases) {
        m->setParameterValue(pan, c.angle);
        std::string text;
        m->formatValue(pan, text);
        EXPECT_EQ(text, c.text) << c.angle;
    }
    EXPECT_EQ(pan->getName(), "Pan");
}

TEST(CSP5Test, SpeakerGainsToFivePlaces) {
    struct Case { double angle; double ls, lf, c, rf, rs; };
    // Angles are in degrees with 0 at the centre speaker. Changing the sign of the angle mirrors
    // the row, as 30 and -30 show, and 180 and -180 give the same gains. Negative gains are
    // expected for some speakers.
    const Case cases[] = {
        {0, -0.04013, 0.20084, 0.93095, 0.20084, -0.04013},
        {30, -0.01168, -0.07651, 0.49525, 0.84485, 0.00950},
        {-30, 0.00950, 0.84485, 0.49525, -0.07651, -0.01168},
        {90, -0.02578, -0.06292, -0.10030, 0.36260, 0.91902},
        {180, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
        {-180, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const auto g = CSP5::speakerGains(c.angle);
        const double want[5] = {c.ls, c.lf, c.c, c.rf, c.rs};
        // The table has five decimal places, so half a unit of the last place is the largest
        // rounding error it can have.
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(g[i], want[i], 5e-6) << i;
    }
}

TEST(CSP5Test, RampsTheFiveGainsAndNamesItsOutputs) {
    Bench bench;
    auto m = bench.make<CSP5>();
    const std::vector<std::string> names = {"Ls", "Lf", "C", "Rf", "Rs"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(m->outputs()[i].name, names[i]);
    change(*m, CSP5::idAngle, 90.0);
    const auto out = runBlocks(*m, {Signal(320, 1.0)}, 320, 5);
    const auto g = CSP5::speakerGains(90.0);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i][0], 0.0);
        // Index 128 is half of the 256-sample ramp, so each gain, negative ones included, stands
        // at half its target.
        EXPECT_NEAR(out[i][128], g[i] * 0.5, 1e-12);
        EXPECT_EQ(out[i][256], g[i]);
    }
    for (size_t j = 0; j < 64; ++j) {
        m->inValue(0) = 2.0;
        m->processDiscrete();
    }
    // The ramp ended in the blocks before, so doubling the input doubles the output at once. Index
    // 4 is Rs, the strongest speaker at 90 degrees.
    EXPECT_EQ(m->outValue(4), 2.0 * g[4]);
}

TEST(PanTest, FactoryAndLayoutRoundTrip) {
    struct Case { const char* typeId; int32_t id; double value; };
    const Case cases[] = {{"com.quorel.Pan", Pan::idPan, 0.25}, {"com.quorel.CSP5", CSP5::idAngle, -45.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        test::harness::RoundTrip trip;
        roundTrip(trip, c.typeId, {{c.id, c.value}});
    }
}

}  // namespace
}  // namespace quorel
