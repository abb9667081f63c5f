/*
 * Checks two ladder filters against formulas and worked numbers: MoogVCF, whose effect form is set
 * by parameters and whose basic form is set by input signals, and LadderFilter, which takes cutoff
 * and resonance as signals. runBlocks and runSamples send the same inputs through the block path
 * and the one-sample path, and both must agree exactly. Filter state lives on from one run to the
 * next, which several tests use by running a module twice. Stopping clears that state in MoogVCF
 * but not in LadderFilter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/audio/LadderFilter.h"
#include "modules/audio/MoogVCF.h"
#include "tests/modules/audio/FilterHarness.h"

namespace quorel {
namespace {

using namespace test::filters;

constexpr double rate = 44100.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class MoogVCFTest : public ::testing::Test {
protected:
    // Takes the filter's own f and q, not the Hz and 0..1 of the basic form: what 11025 Hz and r =
    // 0.25 give there is 0.58 and 1.0 here.
    std::unique_ptr<Opened<MoogVCF>> effect(double cutoff, double resonance) {
        auto module = rig.make<MoogVCF>(false);
        edit(*module, MoogVCF::idCutoff, cutoff);
        edit(*module, MoogVCF::idResonance, resonance);
        return module;
    }
    Bench rig;
};

TEST_F(MoogVCFTest, CoefficientsFollowTheControlsWithTheirLimits) {
    struct Case {
        double cutoff, resonance;  // basic form: Hz and 0..1
        double f, q;
    };
    // f is the share of Nyquist times 1.16, held within 0.05 and 1.16, and q is 4 r, held within 0
    // and 4: 11025 / 22050 * 1.16 = 0.58 and 4 * 0.25 = 1. NaN ends at the lower limits.
    const Case cases[] = {
        {0.0, 0.0, 0.05, 0.0},          // nothing connected
        {rate, 0.5, 1.16, 2.0},         // above Nyquist: the top of the range
        {-100.0, 3.0, 0.05, 4.0},       // resonance above 1 gives q = 4
        {11025.0, 0.25, 0.58, 1.0},
        {nan, nan, 0.05, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " Hz, r " << c.resonance);
        auto module = rig.make<MoogVCF>(true);
        runBlocks(*module, {{0.0}, {c.cutoff}, {c.resonance}});
        const MoogVCF::Coefficients& k = module->getCoefficients();
        EXPECT_DOUBLE_EQ(k.f, c.f);
        EXPECT_EQ(k.q, c.q);
        EXPECT_DOUBLE_EQ(k.fb, (1 - 0.15 * c.f * c.f) * c.q);
        EXPECT_DOUBLE_EQ(k.g, 0.35013 * std::pow(c.f, 4));
    }
    // The effect form below 0.05 runs at 0.05 and keeps the value that was set.
    auto module = effect(0.01, 1.0);
    runBlocks(*module, {{0.0}});
    EXPECT_EQ(module->getCoefficients().f, 0.05);
    double kept = 0;
    module->getParameter(MoogVCF::idCutoff)->getValue(kept);
    EXPECT_EQ(kept, 0.01);
}

TEST_F(MoogVCFTest, BothFormsAgreeAndReachTheirSteadyGain) {
    // Basic form above Nyquist with r = 0.5 is the effect form at 1.16 and q = 2.
    auto basic = rig.make<MoogVCF>(true);
    auto fx = effect(1.16, 2.0);
    const std::vector<double> x = sine(256, 3000.0, rate);
    const std::vector<double> a = runBlocks(*basic, {x, {30000.0}, {0.5}});
    const std::vector<double> b = runBlocks(*fx, {x});
    for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;

    // First sample of an impulse is the input gain; a constant input settles at
    // G / (1 + fb G) with G = g (1.3 / f)^4, the four stages' DC gain.
    auto settle = effect(0.58, 2.0);
    const std::vector<double> h = runBlocks(*settle, {impulse(64)});
    const MoogVCF::Coefficients k = MoogVCF::derive(0.58, 2.0);
    EXPECT_DOUBLE_EQ(h[0], k.g);
    // Clears what the impulse left in the stages, so the constant input starts from a silent
    // filter.
    settle->stop();
    const std::vector<double> dc = runBlocks(*settle, {std::vector<double>(8192, 1.0)});
    // At f = 0.58 and q = 2, G comes to about 1.00001 and fb to 1.89908, so the output settles
    // near 0.345.
    const double G = k.g * std::pow(1.3 / k.f, 4);
    EXPECT_NEAR(dc.back(), G / (1 + k.fb * G), 1e-9);
}

TEST_F(MoogVCFTest, OneSampleFormMatchesAndStopSilences) {
    for (bool basicForm : {false, true}) {
        SCOPED_TRACE(basicForm);
        auto blocks = basicForm ? rig.make<MoogVCF>(true) : effect(0.3, 3.0);
        auto samples = basicForm ? rig.make<MoogVCF>(true) : effect(0.3, 3.0);
        std::vector<double> sweep(128);
        // Climbs from 0 to 12700 Hz by 100 Hz a sample. In the basic form the first ten values
        // fall under the 0.05 limit and the later ones change the coefficients at each sample.
        for (size_t n = 0; n < sweep.size(); ++n) sweep[n] = 100.0 * static_cast<double>(n);
        const std::vector<std::vector<double>> inputs = {sine(128, 500.0, rate), sweep, {0.7}};
        const std::vector<double> a = runBlocks(*blocks, inputs);
        const std::vector<double> b = runSamples(*samples, inputs);
        for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
        // Stopping blanks the current output block and also the stages: silence fed in afterwards
        // gives exact zeros, so no tail is left.
        blocks->stop();
        EXPECT_EQ(blocks->out(0, 64), std::vector<double>(64, 0.0));
        EXPECT_EQ(runBlocks(*blocks, {std::vector<double>(64, 0.0), {1000.0}, {0.5}}), std::vector<double>(64, 0.0));
    }
}

class LadderFilterTest : public ::testing::Test {
protected:
    Bench rig;
};

// Loud enough for the saturation to count (k x = 0.5 at the first sample); the numbers come
// from the two-pass stage equations worked out apart from the module, at 2000 Hz and r = 0.7.
TEST_F(LadderFilterTest, TwoPassStagesGiveTheWorkedOutResponse) {
    auto module = rig.make<LadderFilter>();
    const std::vector<double> x = {20000.0, -10000.0, 5000.0, 0.0, 0.0, 0.0};
    const std::vector<double> expected = {14.065627112439273, 74.20528601515997, 169.0970585172884,
                                          285.73399411804473, 408.5826972322209, 520.5881149334359};
    // The output goes on climbing after the input is back at zero, as the stages pass on what they
    // hold. The tolerance is relative because the values span 14 to 520.
    const std::vector<double> y = runSamples(*module, {x, {2000.0}, {0.7}});
    for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(y[n], expected[n], 1e-9 * std::abs(expected[n])) << n;
}

TEST_F(LadderFilterTest, SmallConstantInputSettlesAtTheResonanceDividedGain) {
    struct Case {
        double resonance, used;
    };
    // Negative and NaN resonance count as 0. At 0.01 the saturation is close to linear, so the
    // plain feedback formula holds: r = 0.5 gives R = 2.073 and 0.01 / 3.073 = 0.003254, while no
    // resonance returns the input level.
    for (const Case& c : {Case{0.0, 0.0}, Case{0.5, 0.5}, Case{-1.0, 0.0}, Case{nan, 0.0}}) {
        SCOPED_TRACE(c.resonance);
        auto module = rig.make<LadderFilter>();
        const std::vector<double> y = runBlocks(*module, {std::vector<double>(16384, 0.01), {1000.0}, {c.resonance}});
        const double cutoff = 1000.0 / rate;
        const double R = 4.0 * c.used * (0.9968 + 1.8409 * cutoff - 3.9364 * cutoff * cutoff);
        EXPECT_NEAR(y.back(), 0.01 / (1.0 + R), 1e-9);
    }
    // Resonance stops at 0.994.
    auto limited = rig.make<LadderFilter>();
    auto atLimit = rig.make<LadderFilter>();
    const std::vector<double> x = sine(256, 300.0, rate);
    EXPECT_EQ(runBlocks(*limited, {x, {1000.0}, {1.0}}), runBlocks(*atLimit, {x, {1000.0}, {0.994}}));
}

TEST_F(LadderFilterTest, ZeroCutoffHoldsTheStagesAndStopKeepsTheState) {
    auto module = rig.make<LadderFilter>();
    runBlocks(*module, {sine(64, 900.0, rate), {2000.0}, {0.3}});
    // The run before leaves something in the stages to hold, and the sine fed in here must not
    // show at the output. Sample 0 is not compared; the later ones must equal sample 1.
    const std::vector<double> held = runBlocks(*module, {sine(128, 900.0, rate), {0.0}, {0.3}});
    for (size_t n = 1; n < held.size(); ++n) EXPECT_EQ(held[n], held[1]) << n;

    auto uninterrupted = rig.make<LadderFilter>();
    auto interrupted = rig.make<LadderFilter>();
    const std::vector<double> x = sine(64, 900.0, rate);
    runBlocks(*uninterrupted, {x, {2000.0}, {0.6}});
    runBlocks(*interrupted, {x, {2000.0}, {0.6}});
    // The second block has to match that of the module that was never stopped, so stop and start
    // together must leave the stages as they were.
    interrupted->stop();
    interrupted->start();
    EXPECT_EQ(runBlocks(*interrupted, {x, {2000.0}, {0.6}}), runBlocks(*uninterrupted, {x, {2000.0}, {0.6}}));
}

TEST_F(LadderFilterTest, OneSampleFormMatchesTheBlockForm) {
    auto blocks = rig.make<LadderFilter>();
    auto samples = rig.make<LadderFilter>();
    std::vector<double> sweep(128);
    // Falls from 30000 to 4600 Hz and crosses half the rate, 22050 Hz, between samples 39 and 40,
    // so the two paths are compared on both sides of it.
    for (size_t n = 0; n < sweep.size(); ++n) sweep[n] = 30000.0 - 200.0 * static_cast<double>(n);
    const std::vector<std::vector<double>> inputs = {sine(128, 440.0, rate), sweep, {0.9}};
    const std::vector<double> a = runBlocks(*blocks, inputs);
    const std::vector<double> b = runSamples(*samples, inputs);
    for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
}

TEST(MoogLadderRegistry, AllThreeComeFromTheRegistryAndSurviveALayout) {
    {
        test::harness::RoundTrip trip;
        // The edit goes in as text and must come back from the layout as the number 3.5.
        // dynamic_cast gives null for a wrong type, and the assert then ends the test before the
        // pointer is used.
        Dorvel* loaded = trip.run("com.quorel.MoogVCF", [](Dorvel& module) { module.setParameter(MoogVCF::idResonance, "3.5"); });
        auto* moog = dynamic_cast<MoogVCF*>(loaded);
        ASSERT_NE(moog, nullptr);
        EXPECT_FALSE(moog->isBasicForm());
        double value = 0;
        moog->getParameter(MoogVCF::idResonance)->getValue(value);
        EXPECT_EQ(value, 3.5);
    }
    {
        test::harness::RoundTrip trip;
        auto* moog = dynamic_cast<MoogVCF*>(trip.run("com.quorel.BasicMoogVCF", [](Dorvel&) {}));
        ASSERT_NE(moog, nullptr);
        EXPECT_TRUE(moog->isBasicForm());
        EXPECT_EQ(moog->getUIKind(), Dorvel::uiNone);
        EXPECT_FALSE(moog->hasFlags(Dorvel::flagPresets));
        EXPECT_EQ(moog->getPorts(portInput)[1].name, "Cutoff Frequency Input (Hz) [0, 22050]");
        EXPECT_EQ(moog->getPorts(portInput)[2].name, "Resonance [0, 1.0]");
    }
    test::harness::RoundTrip trip;
    auto* ladder = dynamic_cast<LadderFilter*>(trip.run("com.quorel.LadderFilter", [](Dorvel&) {}));
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(ladder->getUIKind(), Dorvel::uiNone);
    EXPECT_TRUE(ladder->hasFlags(Dorvel::flagValueSignal));
}

}  // namespace
}  // namespace quorel
