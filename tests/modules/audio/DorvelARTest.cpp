/*
 * Drives the attack/release envelope DorvelAR sample by sample and compares its four outputs with
 * values worked out by hand. Output 0 is the envelope, output 1 is high while the envelope is
 * above 0.0001, and outputs 2 and 3 pulse at the end of the attack and of the release. The gate
 * gives the level as well as the on/off state, while a trigger or cycle mode plays at full level.
 * Times are in samples, so a linear segment of n samples moves by 1/n of the level per sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/audio/DorvelAR.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

// Used by the logarithmic curve ln(1 + (e - 1) * p), which runs from 0 at p = 0 to 1 at p = 1.
constexpr double e = 2.718281828459045;

// Inputs: attack time, release time (samples), gate, trigger.
TEST(DorvelARTest, TriggerPulsePlaysOneAttackAndReleaseAtFullLevel) {
    Bench bench;
    auto m = bench.make<DorvelAR>();
    const auto out = run(*m, {{4.0}, {4.0}, {0.0}, pulseAt(64, 0)}, 12);
    // The attack already advances on the trigger sample, but is scaled by the gate's 0 there. The
    // next sample is therefore at 2/4, not 1/4, and the top comes at sample 3.
    const std::vector<double> expected = {0.0, 0.5, 0.75, 1.0, 0.75, 0.5, 0.25, 0.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(out[0], expected) << "the trigger sample still has the gate's level 0";
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(out[1][i], expected[i] > 0.0001 ? 1.0 : 0.0) << i;
        // The two end pulses are placed differently: the attack's comes one sample after the top
        // at 3, the release's on the very sample that reaches 0.
        EXPECT_EQ(out[2][i], i == 4 ? 1.0 : 0.0) << i;
        EXPECT_EQ(out[3][i], i == 7 ? 1.0 : 0.0) << i;
    }
}

TEST(DorvelARTest, HeldGateSetsAndThenFollowsTheLevel) {
    Bench bench;
    auto m = bench.make<DorvelAR>();
    // The level is 0.5, so the attack climbs by 0.5 / 4 = 0.125 per sample and arrives at sample
    // 3. From sample 10 the gate drops to 0.3, which is still on, so the sustain moves to the new
    // level instead of releasing.
    std::vector<double> gate = constant(10, 0.5);
    gate.resize(20, 0.3);
    const auto out = run(*m, {{4.0}, {4.0}, gate}, 20);
    EXPECT_EQ(out[0][0], 0.125);
    EXPECT_EQ(out[0][3], 0.5);
    EXPECT_EQ(out[0][4], 0.5);
    EXPECT_EQ(out[2][4], 1.0) << "the attack ends into the sustain too";
    EXPECT_EQ(m->getStage(), DorvelAR::sustain);
    EXPECT_EQ(out[0][15], 0.3);
}

TEST(DorvelARTest, GateFallingInTheAttackJumpsToTheTopOfTheRelease) {
    Bench bench;
    auto m = bench.make<DorvelAR>();
    std::vector<double> gate = constant(3, 1.0);
    gate.resize(16, 0.0);
    const auto out = run(*m, {{8.0}, {4.0}, gate}, 16);
    EXPECT_EQ(out[0][2], 0.375);
    // The attack had only reached 3/8 when the gate fell. The release still starts from the full
    // level, so its first sample is 1 - 1/4 = 0.75, above the sample before, and the attack's end
    // pulse comes with it.
    EXPECT_EQ(out[0][3], 0.75);
    EXPECT_EQ(out[2][3], 1.0);
}

TEST(DorvelARTest, CurveShapesOfTheFirstAttackSample) {
    struct Case { int32_t curve; double first; };
    // The first sample of a four-sample attack is at p = 1/4. The logarithmic curve gives about
    // 0.357 there and the exponential one, (exp(p) - 1) / (e - 1), about 0.165; the factor
    // 0.58197... is 1 / (e - 1).
    const Case cases[] = {{DorvelAR::curveLinear, 0.25},
                          {DorvelAR::curveLogarithmic, std::log(1.0 + (e - 1.0) / 4.0)},
                          {DorvelAR::curveExponential, 0.5819767068693265 * (std::exp(0.25) - 1.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        Bench bench;
        auto m = bench.make<DorvelAR>();
        change(*m, DorvelAR::idAttackCurve, c.curve);
        change(*m, DorvelAR::idReleaseCurve, c.curve);
        std::vector<double> gate = constant(6, 1.0);
        gate.resize(64, 0.0);
        const auto out = run(*m, {{4.0}, {4.0}, gate}, 64);
        EXPECT_DOUBLE_EQ(out[0][0], c.first);
        EXPECT_NEAR(out[0][3], 1.0, 1e-12) << "every curve ends the segment at the level";
        // The release falls back to idle whatever the curve.
        EXPECT_EQ(out[0][40], 0.0);
        EXPECT_EQ(m->getStage(), DorvelAR::idle);
    }
}

TEST(DorvelARTest, GateInTheReleaseContinuesTheAttackWithoutAJump) {
    Bench bench;
    auto m = bench.make<DorvelAR>();
    // The gate is low for samples 10 to 15, six steps of an eight-sample release, so the envelope
    // stands at 0.25 when the gate returns. The attack goes on from there by its own step of 1/4,
    // to 0.5, and does not restart at 0.
    std::vector<double> gate = constant(10, 1.0);
    gate.resize(16, 0.0);
    gate.resize(20, 1.0);
    const auto out = run(*m, {{4.0}, {8.0}, gate}, 20);
    // Makes sure the release really has begun; at full level the next check would have nothing to
    // continue from.
    ASSERT_LT(out[0][15], 1.0);
    EXPECT_DOUBLE_EQ(out[0][16], out[0][15] + 0.25);
}

TEST(DorvelARTest, TimesBelowOneSampleCountAsOne) {
    for (double time : {0.0, -3.0, 0.5}) {
        Bench bench;
        auto m = bench.make<DorvelAR>();
        std::vector<double> gate = constant(3, 1.0);
        gate.resize(8, 0.0);
        const auto out = run(*m, {{time}, {time}, gate}, 8);
        // A one-sample attack is complete on its first sample, and the release reaches 0 on the
        // sample where the gate falls.
        EXPECT_EQ(out[0][0], 1.0) << time;
        EXPECT_EQ(out[0][3], 0.0) << "released in one sample: " << time;
    }
}

TEST(DorvelARTest, CycleModeRepeatsWithoutTheGate) {
    Bench bench;
    auto m = bench.make<DorvelAR>();
    change(*m, DorvelAR::idCycleMode, 1.0);
    const auto out = run(*m, {{2.0}, {2.0}, {0.0}}, 12);
    const std::vector<double> expected = {0.5, 1.0, 0.5, 0.0, 0.5, 1.0, 0.5, 0.0, 0.5, 1.0, 0.5, 0.0};
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(out[3][3], 1.0);
    change(*m, DorvelAR::idCycleMode, 0.0);
    // Read before any further run: the parameter change alone has to leave the envelope idle.
    EXPECT_EQ(m->getStage(), DorvelAR::idle);
    EXPECT_EQ(run(*m, {{2.0}, {2.0}, {0.0}}, 4)[0], constant(4, 0.0));
}

TEST(DorvelARTest, SingleSampleStepMatchesTheBlock) {
    Bench bench;
    auto block = bench.make<DorvelAR>();
    auto single = bench.make<DorvelAR>();
    const auto out = run(*block, {{3.0}, {5.0}, {0.0}, pulseAt(64, 0)}, 12);
    for (size_t i = 0; i < 12; ++i) {
        // The gate, input 2, is not written and keeps the value it has in a new module; the block
        // run holds it at 0. The trigger is high for sample 0 only, as in the block.
        single->inValue(0) = 3.0;
        single->inValue(1) = 5.0;
        single->inValue(3) = i == 0 ? 1.0 : 0.0;
        single->processDiscrete();
        EXPECT_EQ(single->outValue(0), out[0][i]) << i;
    }
}

TEST(DorvelARTest, ComesFromTheRegistryAndSurvivesALayout) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.DorvelAR", [](Dorvel& module) {
        // The two curves get different values, so a layout that swapped them would show.
        module.setParameterValue(module.getParameter(DorvelAR::idAttackCurve), 2.0);
        module.setParameterValue(module.getParameter(DorvelAR::idReleaseCurve), 1.0);
    });
    ASSERT_NE(loaded, nullptr);
    // Starts outside the choice range, so a read that stored nothing could not pass for a choice.
    int32_t attack = -1;
    int32_t release = -1;
    loaded->getParameter(DorvelAR::idAttackCurve)->getValue(attack);
    loaded->getParameter(DorvelAR::idReleaseCurve)->getValue(release);
    EXPECT_EQ(attack, 2);
    EXPECT_EQ(release, 1);
    EXPECT_EQ(loaded->getParameter(DorvelAR::idAttackCurve)->getChoices().size(), 3u);
}

}  // namespace
}  // namespace quorel
