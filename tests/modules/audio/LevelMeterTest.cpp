/*
 * Drives a stereo level meter and a module that shows its input value as its own name. The meter
 * tests feed blocks of 512 samples holding one chosen peak and then read the meter records, whose
 * decay, hold and clip state depend on the number of blocks processed so far. The display tests
 * alternate audio blocks with GUI idle calls, because the value is taken during processing while
 * the rename appears on the idle side, and the bench counts the renames.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio/AudioLevelMeter.h"
#include "modules/audio/AudioValueDisplay.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

constexpr uint32_t longBlock = 512;

class LevelMeterTest : public ::testing::Test {
protected:
    Bench rig{44100, static_cast<int32_t>(longBlock)};

    std::unique_ptr<Opened<AudioLevelMeter>> meter() { return rig.make<AudioLevelMeter>(); }
    // The peak sits at sample 100, away from both ends, so the meter has to scan the block to find
    // it. The right channel stays silent.
    void block(Opened<AudioLevelMeter>& m, double peak, double rest = 0.0) {
        std::vector<double> samples(longBlock, rest);
        samples[100] = peak;
        m.feed(0, samples);
        m.feed(1, std::vector<double>(longBlock, 0.0));
        m.process();
    }
};

TEST_F(LevelMeterTest, PassesThroughAndDecaysByHalfEveryTenthOfASecond) {
    auto m = meter();
    std::vector<double> samples(longBlock);
    for (uint32_t k = 0; k < longBlock; ++k) samples[k] = std::sin(k * 0.1) * 0.5;
    m->feed(0, samples);
    m->feed(1, samples);
    m->process();
    EXPECT_EQ(m->out(0, longBlock), samples);
    EXPECT_EQ(m->out(1, longBlock), samples);

    block(*m, 1.0);
    // A reference into the module's own records, so the checks after later blocks see the updated
    // values.
    const MeterRecord& left = m->getMeters()[0];
    EXPECT_EQ(left.decayingPeak, 1.0f);
    // One block is 512 of the 4410 samples in a tenth of a second, so the level falls by 0.5^(512
    // / 4410), about 0.9227 per block.
    const double decay = std::pow(0.5, 5120.0 / 44100.0);
    EXPECT_NEAR(decay, 0.9227, 1e-4);
    for (int n = 1; n <= 20; ++n) {
        block(*m, 0.0);
        EXPECT_NEAR(left.decayingPeak, std::pow(decay, n), 1e-6) << n;
    }
    EXPECT_EQ(left.maxPeak, 1.0f) << "highest level until the panel reads it";
    // Unlike the decaying and the highest level, this one belongs to the latest block alone, which
    // was silent.
    EXPECT_EQ(left.signedPeak, 0.0f);
    EXPECT_EQ(left.updated, 1);
}

TEST_F(LevelMeterTest, ClipAboveTheThresholdOnly) {
    const struct {
        double peak;
        // The clip threshold lies above 1.0001 and below 1.00011, and applies to the magnitude, so
        // -1.5 clips as well.
        uint8_t clip;
    } cases[] = {{1.0, 0}, {1.0001, 0}, {-1.0001, 0}, {1.00011, 1}, {-1.5, 1}, {1e300, 1}};
    for (const auto& c : cases) {
        // A new meter for each case, so a clip flag set by one peak cannot show up in the next.
        auto m = meter();
        block(*m, c.peak, 0.25);
        const MeterRecord& left = m->getMeters()[0];
        EXPECT_EQ(left.clipped, c.clip) << c.peak;
        EXPECT_EQ(left.signedPeak, static_cast<float>(c.peak));
        // 1e300 does not fit into a float; the decaying level has to stay finite, because an
        // infinite one would never decay.
        EXPECT_LE(left.decayingPeak, FLT_MAX);
    }
}

TEST_F(LevelMeterTest, HoldIsReleasedInThe87thBlock) {
    auto m = meter();
    block(*m, 0.5);  // block 1 sets the hold
    const MeterRecord& left = m->getMeters()[0];
    // The hold lasts about a second: 86 blocks are 44032 samples, just short of 44100, and the
    // 87th brings the total to 44544.
    for (int b = 2; b <= 86; ++b) block(*m, 0.0);
    EXPECT_EQ(left.holdPeak, 0.5f);
    block(*m, 0.0);
    EXPECT_EQ(left.holdPeak, 0.0f);
    // Once released, the hold accepts a new peak even though it is lower than the old one.
    block(*m, 0.125);
    EXPECT_EQ(left.holdPeak, 0.125f);
}

TEST_F(LevelMeterTest, MeterFlagsAndRoundTrip) {
    auto m = meter();
    EXPECT_FALSE(m->hasFlags(Dorvel::flagMIDILearn));
    EXPECT_FALSE(m->hasFlags(Dorvel::flagPresets));
    EXPECT_FALSE(m->hasFlags(Dorvel::flagRandomizeParameters));
    EXPECT_EQ(m->getMeters().size(), 2u);
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.AudioLevelMeter", [](Dorvel&) {});
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getTypeId(), "com.quorel.AudioLevelMeter");
}

class ValueDisplayTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(ValueDisplayTest, NameShowsTheFirstSampleOncePerChange) {
    const struct {
        double value;
        // Text has six decimals in the ordinary cases, but 1.0 is shortened and a value too small
        // for six decimals is written out in full.
        const char* text;
    } cases[] = {{0.25, "0.250000"}, {1.0, "1.0"}, {1.1920928955078125e-07, "1.1920928955078125e-07"}, {-3.5, "-3.500000"}};
    for (const auto& c : cases) {
        Bench local;
        auto m = local.make<AudioValueDisplay>(0);
        m->feed(0, constant(c.value));
        // Three rounds with the same value: the first renames the module and the other two must
        // not.
        for (int b = 0; b < 3; ++b) {
            m->process();
            m->onGuiIdle(16.7);
        }
        EXPECT_EQ(local.renames(), 1u) << c.text;
        EXPECT_EQ(local.lastRename(), c.text);
        EXPECT_EQ(m->out(0, blockLength), constant(c.value));
    }
}

TEST_F(ValueDisplayTest, DefaultNameUntilAValueDiffersFromTheLargestDouble) {
    auto m = bench.make<AudioValueDisplay>(0);
    // The largest double matches the display's starting state, so feeding it looks like no change
    // and the default name stays.
    m->feed(0, constant(DBL_MAX));
    m->process();
    m->onGuiIdle(16.7);
    EXPECT_EQ(bench.renames(), 0u);
    EXPECT_EQ(m->getName(), "Audio Value Display");
    m->applyName("0.5");
    EXPECT_EQ(m->getName(), "0.5");
}

TEST_F(ValueDisplayTest, TerminalFormWithoutCableNeverRenames) {
    auto m = bench.make<AudioValueDisplay>(1);
    EXPECT_TRUE(m->isTerminal());
    EXPECT_EQ(m->getPortCount(portOutput, portSample), 0u);
    // With no sample outputs and no cable, the module is driven by clock ticks here, nine of them
    // from 64 to 576.
    for (int64_t cycle = 64; cycle < 640; cycle += 64) {
        m->clockTick(cycle, ClockListener::postClockPhase);
        m->onGuiIdle(16.7);
    }
    EXPECT_EQ(bench.renames(), 0u);
}

TEST_F(ValueDisplayTest, NoWindowNoCommandsNoModeAndRoundTrip) {
    auto m = bench.make<AudioValueDisplay>(0);
    EXPECT_EQ(m->getUIKind(), Dorvel::uiNone);
    std::vector<std::string> commands;
    m->getCommands(commands);
    EXPECT_TRUE(commands.empty());
    std::vector<Parameter*> collected;
    m->collectParameters(collected);
    for (Parameter* p : collected) EXPECT_NE(p->getId(), Dorvel::idMode);
    EXPECT_FALSE(m->hasFlags(Dorvel::flagPresets));
    EXPECT_EQ(bench.context.guiIdleListeners.size(), 1u);
    // Destroying the module has to remove its idle listener; otherwise the context would keep a
    // pointer to a dead object.
    m.reset();
    EXPECT_TRUE(bench.context.guiIdleListeners.empty());

    for (const char* typeId : {"com.quorel.AudioValueDisplay", "com.quorel.AudioValueDisplay.Terminal"}) {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(typeId, [](Dorvel&) {});
        ASSERT_NE(loaded, nullptr) << typeId;
        EXPECT_EQ(loaded->getTypeId(), typeId);
    }
}

}  // namespace
}  // namespace quorel
