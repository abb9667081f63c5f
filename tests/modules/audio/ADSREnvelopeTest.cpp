#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/DSPInfo.h"
#include "modules/audio/ADSREnvelope.h"
#include "modules/audio/BasicADSREnvelope.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

// Attack 0.2 ms at 44100 Hz: 8 samples of 0.125; decay 1 ms: 44 samples; sustain 75 %.
template <class M>
std::unique_ptr<test::envelopes::Opened<M>> quick(Bench& bench) {
    auto m = bench.make<M>();
    change(*m, ADSREnvelope::idAttack, 0.2);
    change(*m, m->idDecay(), 1.0);
    return m;
}

TEST(ADSREnvelopeTest, AttackOfEightSamplesReachesExactlyOneThenDecays) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    EXPECT_EQ(m->machine().attackLength, 8);
    EXPECT_EQ(m->machine().decayLength, 44);
    const auto out = run(*m, {constant(64, 1.0)}, 64);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[0][i], 0.125 * (i + 1)) << i;
        EXPECT_EQ(out[1][i], 1.0);
    }
    EXPECT_DOUBLE_EQ(out[0][8], 1.0 - 0.25 / 44);
    EXPECT_EQ(out[0][8 + 43], 0.75) << "the decay ends on the sustain level";
    EXPECT_EQ(out[0][63], 0.75);
    EXPECT_EQ(out[1][63], 1.0);
}

TEST(ADSREnvelopeTest, OnlyAGateOfExactlyOneCounts) {
    for (double gate : {0.5, 2.0, 0.999}) {
        SCOPED_TRACE(gate);
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        auto idle = run(*m, {constant(64, gate)}, 64);
        EXPECT_EQ(idle[0], constant(64, 0.0));
        EXPECT_EQ(idle[1], constant(64, 0.0));
        std::vector<double> signal = constant(20, 1.0);
        signal.resize(64, gate);
        const auto out = run(*m, {signal}, 64);
        EXPECT_DOUBLE_EQ(out[0][20], out[0][19] + m->machine().releaseIncrement) << "the release starts";
        EXPECT_EQ(out[1][20], 1.0);
    }
}

TEST(ADSREnvelopeTest, RetriggerInSustainFollowsTheTwoSwitches) {
    struct Case { bool zero; bool smooth; double first; double activity; };
    const Case cases[] = {
        {false, false, 0.875, 1.0},  // resumes the attack from 0.75
        {false, true, 0.875, 1.0},   // smoothing alone changes nothing
        {true, false, 0.125, 1.0},   // restarts from 0
        {true, true, 0.75, 0.0},     // the fade's first factor is 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zero << c.smooth);
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        change(*m, m->idZeroOnRetrigger(), c.zero ? 1.0 : 0.0);
        change(*m, m->idSmoothZero(), c.smooth ? 1.0 : 0.0);
        const auto out = run(*m, {constant(1024, 1.0), pulseAt(1024, 100)}, 1024);
        ASSERT_EQ(out[0][99], 0.75);
        EXPECT_EQ(out[0][100], c.first);
        EXPECT_EQ(out[1][100], c.activity);
        if (c.zero && c.smooth) {
            // Silent fade of at most 6 ms (264 samples), then the attack from 0.
            size_t end = 100;
            while (end < 100 + 264 && out[1][end] == 0.0) ++end;
            EXPECT_LT(end, 100u + 264u);
            EXPECT_EQ(out[0][end - 1], 0.0);
            EXPECT_EQ(out[0][end], 0.125);
            for (size_t i = 101; i < end - 1; ++i) EXPECT_LE(out[0][i], out[0][i - 1]);
        }
    }
}

TEST(ADSREnvelopeTest, HeldRetriggerRestartsEverySample) {
    for (bool zero : {false, true}) {
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        change(*m, m->idZeroOnRetrigger(), zero ? 1.0 : 0.0);
        const auto out = run(*m, {constant(64, 1.0), constant(64, 1.0)}, 64);
        EXPECT_EQ(out[0][63], zero ? 0.125 : 1.0);
    }
}

TEST(ADSREnvelopeTest, GateBackInReleaseIsARetrigger) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    change(*m, m->idZeroOnRetrigger(), 1.0);
    std::vector<double> gate = constant(100, 1.0);
    gate.resize(120, 0.0);
    gate.resize(128, 1.0);
    const auto out = run(*m, {gate}, 128);
    EXPECT_LT(out[0][119], 0.75);
    EXPECT_EQ(out[0][120], 0.125);
    // A retrigger pulse alone in the release restarts the attack; the next gate-off sample releases.
    auto r = quick<ADSREnvelope>(bench);
    gate = constant(100, 1.0);
    gate.resize(128, 0.0);
    const auto pulse = run(*r, {gate, pulseAt(128, 110)}, 128);
    EXPECT_DOUBLE_EQ(pulse[0][110], pulse[0][109] + 0.125);
    EXPECT_DOUBLE_EQ(pulse[0][111], pulse[0][110] + r->machine().releaseIncrement);
}

TEST(ADSREnvelopeTest, ZeroSustainHoldsUnlessReleasingFromTheCurrentValue) {
    for (bool fromCurrent : {false, true}) {
        SCOPED_TRACE(fromCurrent);
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        change(*m, m->idSustain(), 0.0);
        change(*m, m->idReleaseFromCurrent(), fromCurrent ? 1.0 : 0.0);
        std::vector<double> gate = constant(4, 1.0);
        gate.resize(640, 0.0);
        const auto out = run(*m, {gate}, 640);
        ASSERT_EQ(out[0][3], 0.5);
        if (!fromCurrent) {
            EXPECT_EQ(out[0][600], 0.5);
            EXPECT_EQ(out[1][600], 1.0);
            continue;
        }
        // Release 10 ms = 441 samples from 0.5.
        EXPECT_DOUBLE_EQ(out[0][4], 0.5 - 0.5 / 441);
        size_t last = 4;
        while (out[0][last + 1] > 0.0) ++last;
        EXPECT_NEAR(static_cast<double>(last), 4 + 439, 1.0);
        EXPECT_EQ(out[1][last + 1], 1.0) << "the last release sample is still active";
        EXPECT_EQ(out[1][last + 2], 0.0);
    }
}

TEST(ADSREnvelopeTest, FullSustainEndsTheDecayAtOnce) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    change(*m, m->idSustain(), 100.0);
    EXPECT_EQ(m->machine().decayIncrement, 0.0);
    const auto out = run(*m, {constant(64, 1.0)}, 64);
    EXPECT_EQ(out[0][8], 1.0);
    EXPECT_EQ(m->machine().stage, audio::ADSRMachine::sustain);
}

TEST(ADSREnvelopeTest, HoldStageAndSustainTracking) {
    Bench bench;
    auto m = quick<AHDSREnvelope>(bench);
    change(*m, m->idHold(), 0.2);
    EXPECT_EQ(m->idDecay(), 2);
    EXPECT_EQ(m->idReleaseFromCurrent(), 7);
    const auto out = run(*m, {constant(128, 1.0)}, 128);
    for (int i = 7; i <= 15; ++i) EXPECT_EQ(out[0][i], 1.0) << i;
    EXPECT_LT(out[0][16], 1.0) << "first decay step max(8, 1) + 1 samples after the attack";
    // The AHDSR block process follows a sustain change at once; the ADSR form keeps its value.
    change(*m, m->idSustain(), 50.0);
    EXPECT_EQ(run(*m, {constant(64, 1.0)}, 64)[0][0], 0.5);
    auto adsr = quick<ADSREnvelope>(bench);
    run(*adsr, {constant(128, 1.0)}, 128);
    change(*adsr, adsr->idSustain(), 50.0);
    EXPECT_EQ(run(*adsr, {constant(64, 1.0)}, 64)[0][0], 0.75);
}

TEST(ADSREnvelopeTest, SingleSampleStepKeepsTheSustainValue) {
    Bench bench;
    auto m = quick<AHDSREnvelope>(bench);
    m->inValue(0) = 1.0;
    for (int i = 0; i < 400; ++i) m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.75);
    EXPECT_EQ(m->outValue(1), 1.0);
    change(*m, m->idSustain(), 50.0);
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.75);
}

TEST(ADSREnvelopeTest, NewSampleRateReturnsToIdleWithNewLengths) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    run(*m, {constant(64, 1.0)}, 64);
    DSPInfo faster(48000, 64, 512, 2, 0, false);
    ASSERT_TRUE(m->setDSPInfo(&faster));
    EXPECT_EQ(m->machine().stage, audio::ADSRMachine::idle);
    EXPECT_EQ(m->machine().value, 0.0);
    EXPECT_EQ(m->machine().attackLength, 9);  // 0.2 x 48 = 9.6
}

// Input forms: attack, [hold,] decay, sustain, release, gate, retrigger.
TEST(BasicADSREnvelopeTest, ZeroTimesStepWholeStagesAndNegativesCountByMagnitude) {
    Bench bench;
    auto m = bench.make<BasicADSREnvelope>();
    std::vector<double> gate = constant(3, 1.0);
    gate.resize(64, 0.0);
    auto out = run(*m, {{0.0}, {0.0}, {50.0}, {0.0}, gate}, 64);
    EXPECT_EQ(out[0][0], 1.0);
    EXPECT_EQ(out[0][1], 0.5);
    EXPECT_EQ(out[0][2], 0.5);
    EXPECT_EQ(out[0][3], 0.0) << "a release of 0 samples falls by the whole sustain level";
    EXPECT_EQ(out[1][3], 1.0);
    EXPECT_EQ(out[1][4], 0.0);

    auto n = bench.make<BasicAHDSREnvelope>();
    std::vector<double> attack = constant(64, 0.0);
    attack[0] = -0.2;  // only the first sample of a block is read, by its magnitude
    out = run(*n, {attack, {0.0}, {10.0}, {-75.0}, {10.0}, constant(64, 1.0)}, 64);
    EXPECT_EQ(out[0][7], 1.0);
    EXPECT_EQ(out[0][6], 0.875);
    EXPECT_EQ(n->machine().sustainLevel, 0.75);
}

TEST(BasicADSREnvelopeTest, ReleaseFromCurrentValueKeepsItsIncrementAcrossBlocks) {
    Bench bench;
    auto m = bench.make<BasicADSREnvelope>();
    change(*m, BasicADSREnvelope::idReleaseFromCurrent, 1.0);
    std::vector<double> gate = constant(100, 1.0);
    gate.resize(256, 0.0);
    const auto out = run(*m, {{10.0}, {10.0}, {50.0}, {10.0}, gate}, 256);
    const double fromValue = -(out[0][99] / 441);
    EXPECT_NEAR(out[0][100] - out[0][99], fromValue, 1e-15);
    EXPECT_NEAR(out[0][200] - out[0][199], fromValue, 1e-15);
}

TEST(ADSREnvelopeTest, EveryFormComesFromTheRegistryAndSurvivesALayout) {
    struct Case { const char* typeId; int32_t attackId; int32_t switchId; };
    const Case cases[] = {{"com.quorel.ADSREnvelope", 0, 4},
                          {"com.quorel.AHDSREnvelope", 0, 5},
                          {"com.quorel.BasicADSREnvelope", -100, 0},
                          {"com.quorel.BasicAHDSREnvelope", -100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(c.typeId, [&](Dorvel& module) {
            if (c.attackId >= 0) module.setParameterValue(module.getParameter(c.attackId), 20.0);
            module.setParameterValue(module.getParameter(c.switchId), true);
        });
        ASSERT_NE(loaded, nullptr);
        bool on = false;
        loaded->getParameter(c.switchId)->getValue(on);
        EXPECT_TRUE(on);
        if (c.attackId >= 0) {
            EXPECT_EQ(static_cast<ADSREnvelope*>(loaded)->machine().attackLength, 882);
            EXPECT_TRUE(static_cast<ADSREnvelope*>(loaded)->machine().zeroOnRetrigger);
            EXPECT_TRUE(loaded->hasFlags(Dorvel::flagPresets | Dorvel::flagValueSignal));
        } else {
            EXPECT_TRUE(static_cast<BasicADSREnvelope*>(loaded)->machine().zeroOnRetrigger);
            EXPECT_FALSE(loaded->hasFlags(Dorvel::flagPresets));
            EXPECT_TRUE(loaded->hasFlags(Dorvel::flagValueSignal));
        }
    }
}

}  // namespace
}  // namespace quorel
