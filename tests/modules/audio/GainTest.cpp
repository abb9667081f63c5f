/*
 * Feeds constant signals through a stereo gain whose changes are smoothed by a linear ramp, and
 * compares each output sample with the ramp computed by hand. A new module starts its first ramp
 * at gain 0, and a later change starts another from whatever gain has been reached, so the number
 * of blocks run before a change decides the expected values. Both the block and the one-sample
 * form are covered, as are parameter ranges, decibel text, a switch module that outputs 0 or 1,
 * and saving and loading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/audio/Gain.h"
#include "modules/audio/Gate.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

class GainTest : public ::testing::Test {
protected:
    Bench bench;

    // Runs blocks of a constant 1.0 on both inputs; returns the left output of every sample.
    template <class M>
    std::vector<double> run(M& m, int blocks) {
        // Both inputs get the same 1.0, so the output equals the gain itself and the two channels
        // have to agree sample by sample.
        m.feed(0, constant(1.0));
        m.feed(1, constant(1.0));
        std::vector<double> all;
        for (int b = 0; b < blocks; ++b) {
            m.process();
            for (uint32_t k = 0; k < m.getDSPInfo()->blockSize; ++k) {
                EXPECT_EQ(m.outBlock(0)[k], m.outBlock(1)[k]);
                all.push_back(m.outBlock(0)[k]);
            }
        }
        return all;
    }
};

TEST_F(GainTest, RampLengthFollowsTheSampleRate) {
    const struct {
        int32_t rate;
        // The ramp is 256 samples at 44100 Hz, scaled by the rate and rounded up: 256 * 48000 /
        // 44100 = 278.6 gives 279, and 256 * 8000 / 44100 = 46.4 gives 47.
        uint32_t length;
    } cases[] = {{44100, 256}, {48000, 279}, {96000, 558}, {8000, 47}};
    for (const auto& c : cases) {
        DSPInfo settings(c.rate, 64, 512, 2, 0, false);
        auto m = std::make_unique<Opened<Gain>>(false);
        ASSERT_TRUE(m->init(&bench.context, &settings));
        EXPECT_EQ(m->getRampLength(), c.length) << c.rate;
    }
}

TEST_F(GainTest, NewModuleFadesInOverOneRampThenPassesUnchanged) {
    auto m = bench.make<Gain>(false);
    // Six blocks of 64 are 384 samples, enough to see the whole ramp and 128 samples after it.
    const std::vector<double> out = run(*m, 6);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_NEAR(out[k], k / 256.0, 1e-12) << k;
    for (uint32_t k = 256; k < out.size(); ++k) EXPECT_EQ(out[k], 1.0) << k;
}

TEST_F(GainTest, SecondChangeRestartsFromTheGainReached) {
    auto m = bench.make<Gain>(false);
    run(*m, 2);  // 128 samples into the first ramp: gain 0.5
    EXPECT_NEAR(m->getCurrentGain(), 0.5, 1e-12);
    change(*m, Gain::idAmplitude, 0.0);
    const std::vector<double> out = run(*m, 5);
    // The new ramp again takes the full 256 samples although it covers only half the distance: at
    // k = 128 the gain is 0.25.
    for (uint32_t k = 0; k < 256; ++k) EXPECT_NEAR(out[k], 0.5 - 0.5 * k / 256.0, 1e-12) << k;
    for (uint32_t k = 256; k < out.size(); ++k) EXPECT_EQ(out[k], 0.0) << k;
}

TEST_F(GainTest, LongBlocksEndTheRampInsideTheBlock) {
    // A block of 512 is twice the ramp length, so the switch from ramp to steady gain falls at
    // sample 256 inside a single block.
    DSPInfo settings(44100, 512, 512, 2, 0, false);
    auto m = std::make_unique<Opened<Gain>>(false);
    ASSERT_TRUE(m->init(&bench.context, &settings));
    const std::vector<double> out = run(*m, 1);
    EXPECT_NEAR(out[255], 255.0 / 256.0, 1e-12);
    for (uint32_t k = 256; k < 512; ++k) EXPECT_EQ(out[k], 1.0) << k;
}

TEST_F(GainTest, SampleStepMatchesTheBlockRamp) {
    auto m = bench.make<Gain>(false);
    std::vector<double> out;
    for (int k = 0; k < 300; ++k) {
        m->inValue(0) = 1.0;
        // Opposite signs show that one gain step serves both channels: if each channel advanced
        // the ramp, the outputs would no longer mirror each other.
        m->inValue(1) = -1.0;
        m->processDiscrete();
        EXPECT_EQ(m->outValue(1), -m->outValue(0));
        out.push_back(m->outValue(0));
    }
    for (uint32_t k = 0; k < 256; ++k) EXPECT_NEAR(out[k], k / 256.0, 1e-12) << k;
    for (uint32_t k = 256; k < 300; ++k) EXPECT_EQ(out[k], 1.0) << k;
}

TEST_F(GainTest, SettingsChangeDuringARampJumpsToTheTarget) {
    auto m = bench.make<Gain>(false);
    // One block leaves the gain at 64 / 256 = 0.25, so outputs of 1.0 right after the settings
    // change can only come from a jump.
    run(*m, 1);
    DSPInfo other(48000, 64, 512, 2, 0, false);
    ASSERT_TRUE(m->setDSPInfo(&other));
    const std::vector<double> out = run(*m, 1);
    for (double v : out) EXPECT_EQ(v, 1.0);
}

TEST_F(GainTest, RangesAndDisplay) {
    auto limited = bench.make<Gain>(false);
    auto unlimited = bench.make<Gain>(true);
    EXPECT_EQ(limited->getName(), "Gain");
    EXPECT_EQ(unlimited->getName(), "Gain Unltd");
    Parameter* p = limited->getParameter(Gain::idAmplitude);
    // The limits are decibel values as factors: 10^(10/20) = 3.162 is +10 dB, 10^(15/20) = 5.623
    // is +15 dB and 100000 is +100 dB.
    EXPECT_DOUBLE_EQ(p->getHardMax(), 3.1622776601683795);
    EXPECT_EQ(p->getCurve(), Parameter::curveCubicGain);
    Parameter* u = unlimited->getParameter(Gain::idAmplitude);
    EXPECT_DOUBLE_EQ(u->getHardMax(), 100000.0);
    EXPECT_DOUBLE_EQ(u->getUserMax(), 5.623413251903491);
    EXPECT_DOUBLE_EQ(u->getPresetMax(), 5.623413251903491);
    EXPECT_EQ(u->getCurve(), Parameter::curveDecibel);
    EXPECT_TRUE(limited->hasFlags(Dorvel::flagValueSignal));

    const struct {
        double value;
        const char* text;
    } shown[] = {{1.0, "0.000 dB"}, {3.1622776601683795, "+10.000 dB"}, {0.0, "-oo dB"}};
    for (const auto& c : shown) {
        limited->setParameterValue(p, c.value);
        std::string text;
        limited->formatValue(p, text);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST_F(GainTest, GateOutputsItsSwitchFromTheNextBlock) {
    auto m = bench.make<Gate>();
    EXPECT_EQ(m->outputs()[0].name, "Gate Output");
    m->process();
    for (uint32_t k = 0; k < blockLength; ++k) EXPECT_EQ(m->outBlock(0)[k], 0.0);
    change(*m, Gate::idGate, 1.0);
    m->process();
    for (uint32_t k = 0; k < blockLength; ++k) EXPECT_EQ(m->outBlock(0)[k], 1.0);
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 1.0);
    change(*m, Gate::idGate, 0.0);
    // The one-sample form picks up the switch at its very next step, with no block in between.
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.0);
}

TEST_F(GainTest, FactoryAndLayoutRoundTrip) {
    const struct {
        const char* typeId;
        int32_t id;
        double value;
    } cases[] = {{"com.quorel.Gain", Gain::idAmplitude, 0.5},
                 {"com.quorel.GainUnlimited", Gain::idAmplitude, 4.0},
                 // Above the +15 dB slider range: restoring the saved user range keeps the value.
                 {"com.quorel.GainUnlimited", Gain::idAmplitude, 10.0},
                 {"com.quorel.GainUnlimited", Gain::idAmplitude, 100000.0},
                 {"com.quorel.Gate", Gate::idGate, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        // Each case gets its own round trip, so no value restored for one type can carry over to
        // the next.
        test::harness::RoundTrip trip;
        roundTrip(trip, c.typeId, {{c.id, c.value}});
    }
}

}  // namespace
}  // namespace quorel
