/*
 * Drives the audio monitor and the audio statistics module, mostly with clock ticks, and compares
 * the text and the values they publish. A small source module copies the fixture's signal into its
 * output when it is pulled, so a test sets the signal first and then ticks. Results come out in a
 * second step, since ticks only collect them and an idle call brings them into the parameters. The
 * passthrough form of the statistics differs: it publishes within its own process call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio/AudioMonitor.h"
#include "modules/audio/AudioStats.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

constexpr uint32_t longBlock = 512;

class AudioMonitorTest : public ::testing::Test {
protected:
    // With 512 samples at 44100 Hz the monitor adds a log line every 8 blocks, the figure behind
    // the tick counts in the tests.
    Bench rig{44100, static_cast<int32_t>(longBlock)};
    std::vector<double> signal = std::vector<double>(longBlock, 0.0);
    std::unique_ptr<test::TestModule> source;
    int64_t cycle = 0;

    void SetUp() override {
        source = std::make_unique<test::TestModule>(test::PortCounts{0, 1});
        ASSERT_TRUE(source->init(&rig.context, &rig.settings));
        // The vector is read at each pull, so a changed signal counts from the next tick on. All
        // of it is copied, so it has to stay longBlock samples long.
        source->onProcess = [this](test::TestModule& m) {
            std::copy(signal.begin(), signal.end(), m.out(0));
        };
    }
    template <class M, class... A>
    std::unique_ptr<Opened<M>> make(bool connected, A... arguments) {
        auto module = std::make_unique<Opened<M>>(arguments...);
        EXPECT_TRUE(module->init(&rig.context, &rig.settings));
        // The source is a fixture member and the module belongs to the test body, so the module is
        // destroyed before the source it is linked to.
        if (connected) test::link(*source, 0, *module, 0);
        return module;
    }
    void tick(ClockListener& module, int blocks = 1) {
        for (int b = 0; b < blocks; ++b) {
            // The cycle runs on across all modules of a test and is not set back, so each tick has
            // a new value.
            cycle += longBlock;
            module.clockTick(cycle, ClockListener::postClockPhase);
        }
    }
    static std::string activity(Dorvel& m) {
        return m.getParameter(AudioMonitor::idAudioActivity)->getStringValue();
    }
    static std::string lines(const std::string& line, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += line;
        return text;
    }
};

TEST_F(AudioMonitorTest, LogIntervalInWholeBlocks) {
    // The interval is rounded down to whole blocks. At 44100 Hz, 8 blocks of 512 last 92.9 ms; at
    // 96000 Hz, 139 blocks of 64 last 92.7 ms; at 48000 Hz a ninth block would already reach 96
    // ms. One block of 8192 lasts 186 ms, longer than the interval, which gives 0.
    const struct {
        int32_t rate;
        int32_t block;
        int32_t interval;
    } cases[] = {{44100, 512, 8}, {48000, 512, 8}, {44100, 4096, 1}, {44100, 8192, 0}, {96000, 64, 139}};
    for (const auto& c : cases) {
        DSPInfo other(c.rate, c.block, 512, 2, 0, false);
        AudioMonitor m;
        ASSERT_TRUE(m.init(&rig.context, &other));
        EXPECT_EQ(m.getLogInterval(), c.interval) << c.rate << " " << c.block;
    }
}

TEST_F(AudioMonitorTest, UnconnectedMonitorNeverLogs) {
    auto m = make<AudioMonitor>(false);
    // With a cable, 200 ticks would give 25 lines; without one the text keeps only its header.
    tick(*m, 200);
    m->onNonGuiIdle();
    EXPECT_FALSE(m->isPending());
    EXPECT_EQ(activity(*m), "Tick          value\n");
    EXPECT_EQ(source->processCalls, 0);
}

TEST_F(AudioMonitorTest, TenLinesEveryEightyBlocksWithTheExtremes) {
    auto m = make<AudioMonitor>(true);
    signal.assign(longBlock, -0.5);
    // Ten lines of 8 blocks each need 80 ticks, so nothing is pending after 79 and the next tick
    // completes the set.
    tick(*m, 79);
    EXPECT_FALSE(m->isPending());
    tick(*m, 1);
    ASSERT_TRUE(m->isPending());
    m->onNonGuiIdle();
    EXPECT_FALSE(m->isPending());
    EXPECT_EQ(activity(*m), "Min: -0.500000 Max: -0.500000\nTick          value\n" + lines("0x0 -0.500000\n", 10));

    // The next ten lines replace the old ones; the extremes keep growing.
    signal[0] = 0.75;
    // Only sample 0 is 0.75 while the rest stay at -0.5, so the lines show the first sample of a
    // block and not its range.
    tick(*m, 80);
    m->onNonGuiIdle();
    EXPECT_EQ(activity(*m), "Min: -0.500000 Max: +0.750000\nTick          value\n" + lines("0x0 +0.750000\n", 10));
}

TEST_F(AudioMonitorTest, FreezeStopsTheLogButNotTheExtremes) {
    auto m = make<AudioMonitor>(true);
    signal.assign(longBlock, 0.25);
    tick(*m, 16);  // two lines
    change(*m, AudioMonitor::idFreeze, 1.0);
    // Only the extremes can show this sample: they go on while the log is frozen and so reach
    // -1.0.
    signal[3] = -1.0;
    tick(*m, 200);
    EXPECT_FALSE(m->isPending());
    signal.assign(longBlock, 0.125);
    change(*m, AudioMonitor::idResetMinMax, 1.0);  // hands over what is there now
    // The 0.125 of this block lies between -1.0 and 0.25, so it cannot disturb the extremes being
    // handed over. The text comes out with two lines, without waiting for ten.
    tick(*m, 1);
    m->onNonGuiIdle();
    EXPECT_EQ(activity(*m), "Min: -1.000000 Max: +0.250000\nTick          value\n" + lines("0x0 +0.250000\n", 2));
    bool resetOn = true;
    m->getParameter(AudioMonitor::idResetMinMax)->getValue(resetOn);
    EXPECT_FALSE(resetOn);

    // The extremes restarted; with freeze off the log grows again.
    change(*m, AudioMonitor::idFreeze, 0.0);
    // The tick after the reset counts as well: 1 + 63 = 64 blocks make 8 lines, and with the 2
    // kept from before they are the 10 that fill the text.
    tick(*m, 63);
    m->onNonGuiIdle();
    EXPECT_EQ(activity(*m), "Min: +0.125000 Max: +0.125000\nTick          value\n" +
                                lines("0x0 +0.250000\n", 2) + lines("0x0 +0.125000\n", 8));
}

TEST_F(AudioMonitorTest, MutedMonitorUpdatesNothing) {
    auto m = make<AudioMonitor>(true);
    m->setMode(Dorvel::modeMute, false);
    signal.assign(longBlock, 0.5);
    tick(*m, 100);
    EXPECT_FALSE(m->isPending());
    EXPECT_EQ(source->processCalls, 0);
}

// Reuses the source and the clock of the monitor tests. Parameters 0 to 4 hold the first, last,
// smallest, largest and mean sample of a block, in that order.
class AudioStatsTest : public AudioMonitorTest {
protected:
    std::vector<double> values(Dorvel& m) {
        std::vector<double> v;
        for (int32_t id = 0; id < AudioStats::valueCount; ++id) v.push_back(valueOf(m, id));
        return v;
    }
    // Marks every value so that a later publication shows.
    void mark(Dorvel& m) {
        for (int32_t id = 0; id < AudioStats::valueCount; ++id) m.setParameterValue(m.getParameter(id), 99.0);
    }
};

TEST_F(AudioStatsTest, PassthroughOutputsTheFiveValuesOfARamp) {
    // The first argument leaves the source unlinked; the second goes to the constructor and
    // selects the passthrough form, which is fed and processed directly instead of ticked.
    auto m = make<AudioStats>(false, true);
    std::vector<double> ramp(longBlock);
    for (uint32_t k = 0; k < longBlock; ++k) ramp[k] = k;
    m->feed(0, ramp);
    m->process();
    // The samples 0 to 511 add up to 130816, and divided by 512 that is a mean of 255.5. Each
    // value fills an output of its own for the whole block, after the signal on output 0.
    const double expected[] = {0.0, 511.0, 0.0, 511.0, 255.5};
    for (uint32_t k = 0; k < longBlock; k += 37) {
        EXPECT_EQ(m->outBlock(0)[k], ramp[k]);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(m->outBlock(i + 1)[k], expected[i]) << i;
    }
    EXPECT_EQ(values(*m), std::vector<double>(expected, expected + 5)) << "published in the block";
    EXPECT_EQ(m->outputs()[4].name, "Maximum sample of buffer");
}

TEST_F(AudioStatsTest, OnlyChangedValuesArePublished) {
    auto m = make<AudioStats>(true, false);
    m->start();
    signal.assign(longBlock, 0.0);
    mark(*m);
    tick(*m);
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(values(*m), std::vector<double>(5, 99.0)) << "zeros after start publish nothing";

    signal.assign(longBlock, 0.5);
    tick(*m);
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(values(*m), std::vector<double>(5, 0.5));
    mark(*m);
    tick(*m, 3);
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(values(*m), std::vector<double>(5, 99.0)) << "a steady signal costs nothing";
    signal[longBlock - 1] = -0.5;
    tick(*m);
    rig.context.notifyNonGuiIdleListeners();
    // The changed last sample moves the last, smallest and mean values, while the first and
    // largest stay at 0.5 and so keep the mark. The mean is (255.5 - 0.5) / 512 = 0.498046875,
    // which is exact.
    const std::vector<double> expected = {99.0, -0.5, -0.5, 99.0, (0.5 * 511 - 0.5) / 512.0};
    EXPECT_EQ(values(*m), expected);
}

TEST_F(AudioStatsTest, TerminalFormNeedsACableAndProcessingMode) {
    auto unconnected = make<AudioStats>(false, false);
    signal.assign(longBlock, 0.5);
    tick(*unconnected);
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(values(*unconnected), std::vector<double>(5, 0.0));

    auto muted = make<AudioStats>(true, false);
    // This module has a cable and a signal of 0.5, so the zeros below can only come from the mode.
    muted->setMode(Dorvel::modeBypass, false);
    tick(*muted);
    rig.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(values(*muted), std::vector<double>(5, 0.0));
}

TEST_F(AudioStatsTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.AudioMonitor", "com.quorel.AudioStats", "com.quorel.AudioStats.passthrough"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(typeId, [](Dorvel&) {});
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getTypeId(), typeId);
        EXPECT_FALSE(loaded->hasFlags(Dorvel::flagPresets));
        EXPECT_FALSE(loaded->hasFlags(Dorvel::flagRandomizeParameters));
    }
}

}  // namespace
}  // namespace quorel
