/*
 * Checks four stereo faders built on the same curve numbers: two mix a left and a right pair into
 * one pair, and two split one pair into a left and a right pair. CrossFader and FrossCader take an
 * angle from 0 to half pi as a parameter and glide to new gains over 256 samples. The Basic forms
 * read the fade from an input and apply it at once. Feeding ones turns an output sample into the
 * gain itself, so tests of the ramped forms must either run past the ramp or compute its value at
 * each sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio/BasicCrossFader.h"
#include "modules/audio/BasicFrossCader.h"
#include "modules/audio/CrossFader.h"
#include "modules/audio/FrossCader.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

constexpr double halfPi = 1.5707963267948966;
constexpr double quarterPi = 0.7853981633974483;
// Cosine of the double nearest to half pi, which is not quite 0. Curves that evaluate a plain
// cosine at the end leave this residue, while others give an exact 0.
constexpr double cosHalfPi = 6.123233995736766e-17;
// The square root of one half, about 0.7071: the gain at which two sides have squares adding up to
// 1.
const double root2 = std::sqrt(0.5);

class CrossFaderTest : public ::testing::Test {
protected:
    Bench bench;

    // The gains a Fader Cross settles on: its left pair carries gL, its right pair gR.
    std::pair<double, double> settled(int curve, double angle) {
        auto m = bench.make<FrossCader>();
        change(*m, FaderModule::idCurve, curve);
        change(*m, FaderModule::idFader, angle);
        m->feed(0, constant(1.0));
        m->feed(1, constant(1.0));
        for (int b = 0; b < 5; ++b) m->process();
        return {m->outBlock(0)[0], m->outBlock(2)[0]};
    }
};

TEST_F(CrossFaderTest, CurvePairsAtTheEndsAndTheCentre) {
    const struct {
        int curve;
        double angle;
        double left;
        double right;
    } cases[] = {
        {0, 0.0, 1.0, 0.0},          {1, 0.0, 1.0, 0.0},          {4, 0.0, 1.0, 0.0},
        {7, 0.0, 1.0, 0.0},          {8, 0.0, 1.0, 0.0},          {0, halfPi, 0.0, 1.0},
        {2, halfPi, cosHalfPi, 1.0}, {7, halfPi, cosHalfPi, 1.0}, {1, halfPi, 0.0, 1.0},
        {6, halfPi, 0.0, 1.0},       {0, quarterPi, root2, root2}, {1, quarterPi, 0.5, 0.5},
        {4, quarterPi, root2, root2}, {3, quarterPi, 0.5, root2}, {5, quarterPi, root2, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "curve " << c.curve << " at " << c.angle);
        const auto [left, right] = settled(c.curve, c.angle);
        EXPECT_NEAR(left, c.left, 1e-15);
        EXPECT_NEAR(right, c.right, 1e-15);
        // The tolerance of 1e-15 cannot tell cosHalfPi from 0, so curves that must reach full
        // silence are compared exactly.
        if (c.left == 0.0) {
            EXPECT_EQ(left, 0.0);
        }
    }
}

// Follows a new module from gain 0. Output 0 mixes inputs 0 and 2, so at sample k it is (0.5 +
// 0.25) * g * k / 256, with g the cosine of a quarter pi, and it stays at 0.75 * g from sample 256
// on.
TEST_F(CrossFaderTest, NewCrossFaderRampsInToEqualPower) {
    auto m = bench.make<CrossFader>();
    m->feed(0, constant(0.5));
    m->feed(1, constant(1.0));
    m->feed(2, constant(0.25));
    m->feed(3, constant(0.0));
    std::vector<double> out;
    for (int b = 0; b < 6; ++b) {
        m->process();
        for (uint32_t k = 0; k < blockLength; ++k) out.push_back(m->outBlock(0)[k]);
    }
    const double g = std::cos(quarterPi);
    for (uint32_t k = 0; k < 256; ++k) ASSERT_NEAR(out[k], 0.75 * g * k / 256.0, 1e-12) << k;
    for (uint32_t k = 256; k < out.size(); ++k) ASSERT_NEAR(out[k], 0.75 * g, 1e-15) << k;
    // Output 1 mixes inputs 1 and 3, which carry 1.0 and 0.0, so it shows the left gain alone.
    EXPECT_NEAR(m->outBlock(1)[0], g * 1.0, 1e-15);
}

TEST_F(CrossFaderTest, CurveChangeGlidesOverOneRampAndLongBlocksFinishEarly) {
    // The module is opened by hand because this test needs blocks of 512, longer than the ramp.
    // The settings are declared before it and so are destroyed after it.
    DSPInfo settings(44100, 512, 512, 2, 0, false);
    auto m = std::make_unique<Opened<FrossCader>>();
    // Set before init, so the first ramp already heads for the linear curve and its centre gain of
    // 0.5.
    m->setParameterValue(m->getParameter(FaderModule::idCurve), 1.0);
    ASSERT_TRUE(m->init(&bench.context, &settings));
    m->feed(0, std::vector<double>(512, 1.0));
    m->feed(1, std::vector<double>(512, 1.0));
    m->process();
    EXPECT_EQ(m->outBlock(0)[300], 0.5);
    change(*m, FaderModule::idCurve, 4.0);  // "Pow/Pow"
    m->process();
    // The glide starts from the current 0.5 and not from 0, so a curve change causes no dip:
    // halfway, at sample 128, the gain is midway between 0.5 and about 0.7071.
    for (uint32_t k = 0; k < 256; ++k) ASSERT_NEAR(m->outBlock(0)[k], 0.5 + (root2 - 0.5) * k / 256.0, 1e-12) << k;
    // Past sample 256 each sample must equal the stored gain exactly, with no rounding left over
    // from the ramp steps.
    for (uint32_t k = 256; k < 512; ++k) ASSERT_EQ(m->outBlock(2)[k], m->getRightGain()) << k;
    EXPECT_NEAR(m->getRightGain(), root2, 1e-15);
}

// One block leaves the first ramp unfinished. After new settings the next block must be at the
// target gain from its first sample, neither resuming the old ramp nor starting another.
TEST_F(CrossFaderTest, SettingsChangeMidRampJumpsToTargets) {
    auto m = bench.make<CrossFader>();
    for (uint32_t i = 0; i < 4; ++i) m->feed(i, constant(1.0));
    m->process();
    DSPInfo other(48000, 64, 512, 2, 0, false);
    ASSERT_TRUE(m->setDSPInfo(&other));
    for (uint32_t i = 0; i < 4; ++i) m->feed(i, constant(1.0));
    m->process();
    for (uint32_t k = 0; k < blockLength; ++k) EXPECT_NEAR(m->outBlock(0)[k], 2.0 * std::cos(quarterPi), 1e-15);
}

TEST_F(CrossFaderTest, SampleStepFollowsTheSameRamp) {
    auto m = bench.make<CrossFader>();
    for (uint32_t k = 0; k < 300; ++k) {
        m->inValue(0) = 1.0;
        m->inValue(2) = 1.0;
        m->processDiscrete();
        // Inputs 0 and 2 both carry 1.0, hence the factor 2. The ramp advances by one step per
        // call, as it does per sample in the block form.
        const double expected = k < 256 ? 2.0 * std::cos(quarterPi) * k / 256.0 : 2.0 * std::cos(quarterPi);
        ASSERT_NEAR(m->outValue(0), expected, 1e-12) << k;
    }
}

TEST_F(CrossFaderTest, FaderTexts) {
    auto m = bench.make<CrossFader>();
    const struct {
        double value;
        // The centre and the two ends have words. Between them the angle is shown as a position
        // from -1 to 1, value / (pi / 4) - 1, so three eighths of pi reads 0.500000.
        const char* text;
    } cases[] = {{quarterPi, "Both Signals"}, {0.0, "Left Signal"}, {halfPi, "Right Signal"},
                 {3.0 * halfPi / 4.0, "0.500000"}, {halfPi / 4.0, "-0.500000"}};
    Parameter* fader = m->getParameter(FaderModule::idFader);
    for (const auto& c : cases) {
        m->setParameterValue(fader, c.value);
        std::string text;
        m->formatValue(fader, text);
        EXPECT_EQ(text, c.text) << c.value;
    }
    EXPECT_EQ(m->getParameter(FaderModule::idCurve)->getChoices().size(), 9u);
    EXPECT_EQ(m->getParameter(FaderModule::idCurve)->getChoices()[6], "Pow/Sin");
}

TEST_F(CrossFaderTest, BasicFormsFollowTheFadeInputUnclamped) {
    const struct {
        bool crossFader;
        int curve;
        double t;
        double left;
        double right;
    } cases[] = {
        {true, 1, 1.5, -0.5, 1.5},           {true, 4, 1.5, 0.0, std::sqrt(1.5)},
        {false, 6, 0.75, 0.5, 0.9238795325112867}, {false, 8, 0.0, 1.0, 0.0},
        {false, 8, 0.25, 0.75, 0.5},         {false, 0, 1.0, 0.0, 1.0},
        {true, 0, 1.0, cosHalfPi, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.crossFader << " curve " << c.curve << " t " << c.t);
        double left = -1.0;
        double right = -1.0;
        if (c.crossFader) {
            auto m = bench.make<BasicCrossFader>();
            change(*m, BasicCrossFader::idCurve, c.curve);
            // Ones on inputs 0 and 3 alone separate the gains: output 0 then carries the left gain
            // and output 1 the right one.
            m->feed(0, constant(1.0));
            m->feed(1, constant(0.0));
            m->feed(2, constant(0.0));
            m->feed(3, constant(1.0));
            m->feed(4, constant(c.t));
            m->process();
            // A sample of the very first block can be used because this form has no ramp to wait
            // for.
            left = m->outBlock(0)[7];
            right = m->outBlock(1)[7];
            m->inValue(0) = 1.0;
            m->inValue(4) = c.t;
            m->processDiscrete();
            EXPECT_EQ(m->outValue(0), left);
        } else {
            auto m = bench.make<BasicFrossCader>();
            change(*m, BasicFrossCader::idCurve, c.curve);
            m->feed(0, constant(1.0));
            m->feed(1, constant(1.0));
            m->feed(2, constant(c.t));
            m->process();
            left = m->outBlock(1)[7];
            right = m->outBlock(3)[7];
            m->inValue(0) = 1.0;
            m->inValue(2) = c.t;
            m->processDiscrete();
            // Output 2 is the first channel of the right pair, which the single-sample form must
            // match exactly with the block form's gain.
            EXPECT_EQ(m->outValue(2), right);
        }
        EXPECT_NEAR(left, c.left, 1e-15);
        EXPECT_NEAR(right, c.right, 1e-15);
        EXPECT_FALSE(std::isnan(left) || std::isnan(right));
        if (c.left == 0.0) {
            EXPECT_EQ(left, 0.0);
        }
    }
}

TEST_F(CrossFaderTest, IdentityAndRoundTrip) {
    const struct {
        const char* typeId;
        const char* name;
        uint32_t ins;
        uint32_t outs;
        // Parameter id of the curve: 1 in the forms that have a fader parameter and 0 in the Basic
        // ones, whose fade arrives on the extra input counted in ins.
        int32_t curveId;
    } cases[] = {{"com.quorel.CrossFader", "CrossFader", 4, 2, 1},
                 {"com.quorel.FaderCross", "FaderCross", 2, 4, 1},
                 {"com.quorel.BasicCrossFader", "CrossFader", 5, 2, 0},
                 {"com.quorel.BasicFaderCross", "FaderCross", 3, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = roundTrip(trip, c.typeId, {{c.curveId, 7.0}});
        ASSERT_NE(loaded, nullptr);
        // rfind with position 0 can match just at the start, so this tests for a prefix and
        // accepts a longer name.
        EXPECT_EQ(loaded->getName().rfind(c.name, 0), 0u);
        EXPECT_EQ(loaded->getPortCount(portInput, portSample), c.ins);
        EXPECT_EQ(loaded->getPortCount(portOutput, portSample), c.outs);
        EXPECT_TRUE(loaded->hasFlags(Dorvel::flagValueSignal));
    }
    auto basic = bench.make<BasicCrossFader>();
    EXPECT_EQ(basic->inputs()[2].name, "Right Signal L");
    EXPECT_EQ(basic->inputs()[4].name, "Fade value [0,1]");
    auto fc = bench.make<BasicFrossCader>();
    EXPECT_EQ(fc->inputs()[2].name, "Fade value [0,1]");
}

}  // namespace
}  // namespace quorel
