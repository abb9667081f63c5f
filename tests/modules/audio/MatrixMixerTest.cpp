/*
 * Drives MatrixMixer through its block and one-sample paths and compares the output with gains
 * worked out by hand. Inputs are mostly constants, so an output sample is the sum of input times
 * gain and a gain ramp shows as a straight line. The module keeps its ramp position from one run
 * to the next, so the order of gain and run calls is part of what is tested. Other tests cover
 * names, ports, dB texts, ramp length and the layout round trip.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/audio/MatrixMixer.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

class MatrixMixerTest : public ::testing::Test {
protected:
    Bench bench;

    // Cell ids go row by row, in * size + out, both counted from zero: input 1 to output 2 at size
    // 4 is id 6. In the stereo form the size counts pairs, not ports.
    template <class M>
    void gain(M& m, uint32_t in, uint32_t out, double v) {
        change(m, static_cast<int32_t>(in * m.getSize() + out), v);
    }
    // Output `port` over `blocks` blocks.
    template <class M>
    std::vector<double> run(M& m, uint32_t port, int blocks) {
        std::vector<double> all;
        for (int b = 0; b < blocks; ++b) {
            m.process();
            const uint32_t h = m.getDSPInfo()->blockSize;
            for (uint32_t k = 0; k < h; ++k) all.push_back(m.outBlock(port)[k]);
        }
        return all;
    }
};

TEST_F(MatrixMixerTest, IdentityAndParameters) {
    const struct {
        unsigned n;
        bool stereo;
        const char* typeId;
        uint32_t ports;
    } cases[] = {{4, true, "com.quorel.MatrixMixerS_4", 8}, {4, false, "com.quorel.MatrixMixer_4", 4},
                 {8, true, "com.quorel.MatrixMixerS_8", 16}, {16, false, "com.quorel.MatrixMixer_16", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        auto m = bench.make<MatrixMixer>(c.n, c.stereo);
        EXPECT_EQ(m->getTypeId(), c.typeId);
        EXPECT_EQ(m->getName(), "Matrix Mixer");
        EXPECT_EQ(m->getPortCount(portInput, portSample), c.ports);
        EXPECT_EQ(m->getPortCount(portOutput, portSample), c.ports);
        EXPECT_EQ(m->inputs()[0].name, "Sample Input Channel 1");
        // Id n + 2 is row 1, column 2, and names count from one, hence In 2 Out 3. The leading
        // blank belongs to the name.
        Parameter* p = m->getParameter(static_cast<int32_t>(c.n + 2));
        EXPECT_EQ(p->getName(), " In 2 Out 3");
        EXPECT_DOUBLE_EQ(p->getHardMax(), 3.1622776601683795);
        EXPECT_EQ(p->getControlKind(), 14);
        EXPECT_TRUE(m->hasFlags(Dorvel::flagValueSignal));
    }
    auto m = bench.make<MatrixMixer>(4u, false);
    const struct {
        double value;
        const char* text;
    } shown[] = {{1.0, "0.000 dB"}, {3.1622776601683795, "+10.000 dB"}, {0.0, "-oo dB"}};
    for (const auto& c : shown) {
        Parameter* p = m->getParameter(0);
        m->setParameterValue(p, c.value);
        std::string text;
        m->formatValue(p, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(MatrixMixerTest, NewMixerIsSilentAndOneGainRampsInOverFourBlocks) {
    auto m = bench.make<MatrixMixer>(4u, false);
    for (uint32_t i = 0; i < 4; ++i) m->feed(i, constant(1.0));
    for (double v : run(*m, 0, 2)) EXPECT_EQ(v, 0.0);
    gain(*m, 0, 0, 1.0);
    // Five blocks of 64 give 320 samples. The ramp starts at 0, stands at 255/256 on sample 255
    // and must be exactly 1.0 from sample 256 on, so it has to land on its target.
    const std::vector<double> out = run(*m, 0, 5);
    for (uint32_t k = 0; k < 256; ++k) ASSERT_NEAR(out[k], k / 256.0, 1e-12) << k;
    for (uint32_t k = 256; k < out.size(); ++k) ASSERT_EQ(out[k], 1.0) << k;
    EXPECT_EQ(m->gainAt(0, 0), 1.0);
}

TEST_F(MatrixMixerTest, RampEndsInsideALongBlockWhileOtherInputsKeepSumming) {
    DSPInfo settings(44100, 512, 512, 2, 0, false);
    // Opened by hand, since the gain is set before init and the block has to be longer than the
    // 256-sample ramp.
    auto m = std::make_unique<Opened<MatrixMixer>>(4u, false);
    m->setParameterValue(m->getParameter(1 * 4 + 2), 0.5);  // input 2 to output 3, from the start
    ASSERT_TRUE(m->init(&bench.context, &settings));
    m->feed(0, std::vector<double>(512, 1.0));
    m->feed(1, std::vector<double>(512, 2.0));
    run(*m, 2, 1);  // the start-up ramp of input 2 ends
    gain(*m, 0, 2, 1.0);
    // Input 2 gives a steady 2.0 * 0.5 = 1.0 while input 1 climbs from 0 to 1, so the sum goes
    // from 1.0 to 2.0 and stays there for the second half of the block.
    const std::vector<double> out = run(*m, 2, 1);
    for (uint32_t k = 0; k < 256; ++k) ASSERT_NEAR(out[k], 1.0 + k / 256.0, 1e-12) << k;
    for (uint32_t k = 256; k < 512; ++k) ASSERT_EQ(out[k], 2.0) << k;
}

TEST_F(MatrixMixerTest, TwoChangesGiveTwoGlidesEachEndingOnItsValue) {
    auto m = bench.make<MatrixMixer>(4u, false);
    m->feed(0, constant(1.0));
    gain(*m, 0, 0, 1.0);
    run(*m, 0, 2);  // half way: 0.5
    gain(*m, 0, 0, 0.0);
    // The second glide starts at the 0.5 already reached and again takes 256 samples: at k = 128
    // the value is 0.25.
    const std::vector<double> out = run(*m, 0, 5);
    for (uint32_t k = 0; k < 256; ++k) ASSERT_NEAR(out[k], 0.5 - 0.5 * k / 256.0, 1e-12) << k;
    for (uint32_t k = 256; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0) << k;
}

TEST_F(MatrixMixerTest, StereoPairsShareOneGainAndSampleStepMatches) {
    auto m = bench.make<MatrixMixer>(4u, true);
    // Port i carries i + 1, so outputs 6 and 7 must show 3.0 and 4.0. If left and right were
    // summed, they would show 7.0.
    for (uint32_t i = 0; i < 8; ++i) m->feed(i, constant(i + 1.0));
    gain(*m, 1, 3, 1.0);  // pair 2 (ports 2, 3) to pair 4 (ports 6, 7)
    run(*m, 0, 5);
    EXPECT_EQ(m->outBlock(6)[0], 3.0);
    EXPECT_EQ(m->outBlock(7)[0], 4.0);
    for (uint32_t port : {0u, 1u, 2u, 3u, 4u, 5u}) EXPECT_EQ(m->outBlock(port)[0], 0.0) << port;

    auto d = bench.make<MatrixMixer>(4u, false);
    gain(*d, 2, 1, 1.0);
    for (uint32_t k = 0; k < 300; ++k) {
        d->inValue(2) = 1.0;
        d->processDiscrete();
        ASSERT_NEAR(d->outValue(1), k < 256 ? k / 256.0 : 1.0, 1e-12) << k;
    }
    EXPECT_EQ(d->outValue(1), 1.0);
}

TEST_F(MatrixMixerTest, RampLengthFollowsTheRate) {
    const struct {
        int32_t rate;
        // The 256 samples at 44100 scale with the rate and round up: 96000 gives 557.28, expected
        // as 558.
        uint32_t length;
    } cases[] = {{44100, 256}, {48000, 279}, {96000, 558}};
    for (const auto& c : cases) {
        DSPInfo settings(c.rate, 64, 512, 2, 0, false);
        auto m = std::make_unique<Opened<MatrixMixer>>(4u, false);
        ASSERT_TRUE(m->init(&bench.context, &settings));
        EXPECT_EQ(m->getRampLength(), c.length);
    }
}

TEST_F(MatrixMixerTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MatrixMixerS_4", "com.quorel.MatrixMixer_4", "com.quorel.MatrixMixerS_8",
                               "com.quorel.MatrixMixer_8", "com.quorel.MatrixMixerS_16", "com.quorel.MatrixMixer_16"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        // Id 5 exists at every size but is another cell: input 1 to output 1 at size 4, input 0 to
        // output 5 at 8 and 16.
        roundTrip(trip, typeId, {{5, 2.0}});
    }
}

}  // namespace
}  // namespace quorel
