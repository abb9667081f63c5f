/*
 * Checks two forms of an exponential decay: one takes its decay time from a parameter, the other
 * from its second input. A trigger sets the value to 1.0, and from then on the value is multiplied
 * by a coefficient once per sample. The coefficient depends on decay time and sample rate, so the
 * tests change both and compare it with the formula, then look at resets, odd decay values and
 * loading from a layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/BasicExpEnvelope.h"
#include "modules/audio/ExpEnvelope.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

// The constant is ln 100. At 44100 Hz and 0 ms the extra millisecond gives 44.1 samples, so the
// coefficient is exp(-4.605 / 44.1) = 0.9008, and the added 1 keeps the divisor above 0.
TEST(ExpEnvelopeTest, CoefficientLeavesOnePercentAfterDecayPlusOneMillisecond) {
    struct Case { int32_t rate; double decay; double coefficient; };
    const Case cases[] = {{44100, 0.0, 0.9008}, {48000, 0.0, 0.9085}, {44100, 100.0, 0.99897}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.decay);
        Bench bench;
        auto m = bench.make<ExpEnvelope>();
        DSPInfo settings(c.rate, 64, 512, 2, 0, false);
        m->setDSPInfo(&settings);
        change(*m, ExpEnvelope::idDecay, c.decay);
        // The rounded literals check the formula itself, which the exact comparison below could
        // only repeat.
        EXPECT_NEAR(m->getCoefficient(), c.coefficient, 5e-5);
        EXPECT_DOUBLE_EQ(m->getCoefficient(), std::exp(-4.605170185988091 / ((c.decay + 1.0) * c.rate * 0.001)));
    }
}

TEST(ExpEnvelopeTest, TriggersSetOneAndActivityLooksAhead) {
    Bench bench;
    auto m = bench.make<ExpEnvelope>();
    change(*m, ExpEnvelope::idDecay, 0.0);
    // Samples 0 to 2 hold 0.3 and sample 100 holds -1.0, so neither the size nor the sign of a
    // trigger sets the height of the output.
    std::vector<double> trigger = constant(3, 0.3);
    trigger.resize(128, 0.0);
    trigger[100] = -1.0;
    const auto out = run(*m, {trigger}, 128);
    EXPECT_EQ(out[0][0], 1.0);
    EXPECT_EQ(out[0][2], 1.0) << "a held trigger keeps the output at 1.0";
    EXPECT_DOUBLE_EQ(out[0][3], m->getCoefficient());
    // 2 x (0 + 1) ms = 88.2 samples after the last trigger at sample 2.
    EXPECT_EQ(out[1][2 + 87], 1.0);
    // The 88.2 samples act as 88 whole ones: the activity output is still 1 at 87 samples after
    // the trigger and 0 at 88.
    EXPECT_EQ(out[1][2 + 88], 0.0);
    // After 97 multiplications the value is near 0.00004, small but not cut off.
    EXPECT_GT(out[0][99], 0.0) << "no threshold sets the value to 0";
    EXPECT_EQ(out[0][100], 1.0) << "a negative trigger sample triggers";
}

TEST(ExpEnvelopeTest, StartAndSampleRateChangeResetTheValue) {
    Bench bench;
    auto m = bench.make<ExpEnvelope>();
    run(*m, {pulseAt(64, 0)}, 64);
    ASSERT_GT(m->getValue(), 0.0);
    m->start();
    EXPECT_EQ(m->getValue(), 0.0);
    // Raises the value again, so that the 0 checked below comes from the new sample rate and not
    // from the start above.
    run(*m, {pulseAt(64, 0)}, 64);
    DSPInfo settings(48000, 64, 512, 2, 0, false);
    m->setDSPInfo(&settings);
    EXPECT_EQ(m->getValue(), 0.0);

    auto b = bench.make<BasicExpEnvelope>();
    run(*b, {pulseAt(64, 0), {5.0}}, 64);
    const double kept = b->getValue();
    b->setDSPInfo(&settings);
    EXPECT_EQ(b->getValue(), kept) << "the input form keeps its value over a DSP change";
    // The decay input is still 5 ms, so only the changed rate can call for a new coefficient: 6 ms
    // at 48 samples per millisecond is 288 samples.
    run(*b, {{0.0}, {5.0}}, 64);
    EXPECT_DOUBLE_EQ(b->getCoefficient(), std::exp(-4.605170185988091 / (6.0 * 48.0))) << "recomputed for 48 kHz";
    b->start();
    EXPECT_EQ(b->getValue(), 0.0);
}

TEST(BasicExpEnvelopeTest, DecayInputMatchesTheParameterFormByMagnitude) {
    for (double time : {0.0, 100.0, -100.0}) {
        SCOPED_TRACE(time);
        Bench bench;
        auto basic = bench.make<BasicExpEnvelope>();
        auto form = bench.make<ExpEnvelope>();
        change(*form, ExpEnvelope::idDecay, std::fabs(time));
        // A decay of -100 must give the same output as a parameter of 100, sample for sample.
        const auto a = run(*basic, {pulseAt(256, 3), {time}}, 256);
        const auto b = run(*form, {pulseAt(256, 3)}, 256);
        EXPECT_EQ(a, b);
        basic->inValue(0) = 1.0;
        basic->inValue(1) = time;
        // The discrete form advances one step per call: the trigger gives 1.0, and the next call
        // without one gives the coefficient.
        basic->processDiscrete();
        EXPECT_EQ(basic->outValue(0), 1.0);
        basic->inValue(0) = 0.0;
        basic->processDiscrete();
        EXPECT_DOUBLE_EQ(basic->outValue(0), form->getCoefficient());
    }
}

TEST(BasicExpEnvelopeTest, ADecayInputOfNoNumberKeepsTheCoefficient) {
    Bench bench;
    auto b = bench.make<BasicExpEnvelope>();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    run(*b, {{0.0}, {nan}}, 64);
    EXPECT_DOUBLE_EQ(b->getCoefficient(), std::exp(-4.605170185988091 / 44.1)) << "read as 0 ms at first";
    run(*b, {{0.0}, {100.0}}, 64);
    const double held = b->getCoefficient();
    // The trigger still works while the decay input is not a number, and the value falls with the
    // coefficient kept from 100 ms.
    const auto out = run(*b, {pulseAt(64, 0), {nan}}, 64);
    EXPECT_EQ(b->getCoefficient(), held);
    EXPECT_EQ(out[0][0], 1.0);
    EXPECT_DOUBLE_EQ(out[0][1], held);
}

// A decay below 0 ms from a damaged layout would give a coefficient above 1: it counts as 0.
TEST(ExpEnvelopeTest, ADecayBelowTheRangeCountsAsZero) {
    Bench bench;
    auto m = bench.make<ExpEnvelope>();
    Parameter* decay = m->getParameter(ExpEnvelope::idDecay);
    decay->setValue(-50.0);
    m->fireParameterUpdate(decay, true);
    EXPECT_DOUBLE_EQ(m->getCoefficient(), std::exp(-4.605170185988091 / 44.1));
    // Taken as it stands, -50 ms would give exp(4.605 / 2160.9), about 1.002, and the value would
    // grow to nearly 3 within these 512 samples.
    const auto out = run(*m, {pulseAt(512, 0)}, 512);
    for (double y : out[0]) ASSERT_TRUE(y >= 0.0 && y <= 1.0) << y;
}

TEST(ExpEnvelopeTest, BothFormsComeFromTheRegistryAndSurviveALayout) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.ExpEnvelope", [](Dorvel& module) {
        module.setParameterValue(module.getParameter(ExpEnvelope::idDecay), 0.0);
    });
    ASSERT_NE(loaded, nullptr);
    // Reading the coefficient instead of the parameter proves that the loaded decay was also put
    // to use.
    EXPECT_DOUBLE_EQ(static_cast<ExpEnvelope*>(loaded)->getCoefficient(), std::exp(-4.605170185988091 / 44.1));
    test::harness::RoundTrip basicTrip;
    // There is nothing to set before the save, because this form takes its decay from an input.
    Dorvel* basic = basicTrip.run("com.quorel.BasicExpEnvelope", [](Dorvel&) {});
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->getUIKind(), Dorvel::uiNone);
    EXPECT_FALSE(basic->hasFlags(Dorvel::flagRandomizeParameters));
}

}  // namespace
}  // namespace quorel
