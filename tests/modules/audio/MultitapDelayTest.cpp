/*
 * Drives a four-tap delay module through a test bench and checks its samples, ring size, commands
 * and port names. Most signals are a ramp in which sample i holds i + 1, so an output value tells
 * directly which input sample a tap has read. A new size or a commanded clear is first recorded as
 * pending and takes effect in onNonGuiIdle, so those tests process, run the idle step and process
 * again. Each call of run starts the ramp anew at 1 while the module keeps its ring, so a tap can
 * reach back into the run before.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "modules/audio/MultitapDelay.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/audio/DelayHarness.h"

namespace quorel {
namespace {

using namespace test::delays;

class MultitapDelayTest : public ::testing::Test {
protected:
    Bench bench;

    // Ramp input (sample i holds i + 1), four constant tap delays, an optional clear input.
    std::vector<Signal> run(test::harness::Opened<MultitapDelay>& m, const std::vector<double>& taps, size_t length,
                            const Signal& clear = {}) {
        // The order has to match the module's ports: audio at 0, the delays at 1 to 4, the clear
        // trigger at 5. Callers must pass four taps, since with fewer the clear signal would land
        // on a delay port.
        std::vector<Signal> inputs = {ramp(length)};
        for (double d : taps) inputs.emplace_back(length, d);
        inputs.push_back(clear);
        return runBlocks(m, inputs, length, 4);
    }
};

TEST_F(MultitapDelayTest, PortsParametersAndRing) {
    auto m = bench.make<MultitapDelay>();
    EXPECT_EQ(m->inputs()[2].name, "Delay for Tap 2 in samples");
    EXPECT_EQ(m->inputs()[5].name, "Clear Contents Trigger");
    EXPECT_EQ(m->outputs()[3].name, "Tap 4 Output");
    EXPECT_FALSE(m->hasFlags(Dorvel::flagRandomizeParameters));
    EXPECT_TRUE(m->hasFlags(Dorvel::flagValueSignal));
    EXPECT_TRUE(m->getParameter(MultitapDelay::idSize)->isHostListed());
    EXPECT_EQ(valueOf(*m, MultitapDelay::idInterpolation), 2.0);
    // 5000 ms are 220500 samples, and the ring takes the next power of two, 2^18 = 262144.
    EXPECT_EQ(m->getRingSize(), 262144u);  // 5000 ms at 44100 Hz
    EXPECT_EQ(m->getSizeMs(), 5000);
}

TEST_F(MultitapDelayTest, TapsReadTheirOwnDelays) {
    auto m = bench.make<MultitapDelay>();
    change(*m, MultitapDelay::idInterpolation, 0);
    // Sixty samples more than the longest delay that fits the ring, so that tap has real data to
    // return: the last index 44159 minus 44100 is index 59, which holds 60.
    const size_t length = 44160;
    const auto out = run(*m, {0, 100, 44100, 300000}, length);
    const size_t last = length - 1;
    EXPECT_EQ(out[0][last], static_cast<double>(length));
    EXPECT_EQ(out[1][last], static_cast<double>(length - 100));
    EXPECT_EQ(out[2][last], static_cast<double>(length - 44100));
    EXPECT_EQ(out[3][last], 0.0) << "beyond the ring of 262144";
}

TEST_F(MultitapDelayTest, EdgesOfTheTapRange) {
    // One tap setting: the interpolation kind, the delay in samples and the exact value expected
    // at index 999.
    struct Case { int32_t kind; double delay; double expected; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last sample (index 999) holds 1000.
    const Case cases[] = {
        {2, -0.5, 1.5 * 1000 - 0.5 * 999},  // n = 0, x = -0.5: extrapolated
        {2, -2.0, 0.0},
        {2, nan, 0.0},
        {0, 262143.0, 0.0},  // the oldest slot, still empty
        {0, 262144.0, 0.0},  // the ring size itself would read the sample just written
        {2, 262143.0, 0.0},  // its second neighbour would wrap onto the newest sample
        {5, 262141.5, 0.0},
        {0, 999.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.delay);
        // A new module for each case keeps the ring empty beyond the 1000 samples of this run,
        // which the zeros expected near the ring's end rely on.
        auto m = bench.make<MultitapDelay>();
        change(*m, MultitapDelay::idInterpolation, c.kind);
        const auto out = run(*m, {c.delay, 0, 0, 0}, 1000);
        // A NaN output would fail here as well, because NaN compares unequal to every number.
        EXPECT_EQ(out[0][999], c.expected);
    }
}

TEST_F(MultitapDelayTest, SizeChangesWaitForTheIdleSide) {
    auto m = bench.make<MultitapDelay>();
    // Fills the ring before the size changes, so that the later checks can tell old contents from
    // a new ring.
    run(*m, {10, 0, 0, 0}, 128);
    change(*m, MultitapDelay::idSize, 500.0);
    EXPECT_TRUE(m->isResizePending());
    EXPECT_EQ(m->getRingSize(), 262144u);
    // The ramp restarted at 1, so index 63 holds 64 and ten samples back is 54.
    EXPECT_EQ(run(*m, {10, 0, 0, 0}, 64)[0][63], 54.0) << "the old ring is still read";
    m->onNonGuiIdle();
    // 500 ms are 22050 samples, rounded up to 2^15 = 32768.
    EXPECT_EQ(m->getRingSize(), 32768u);
    EXPECT_EQ(m->getSizeMs(), 500);
    // Index 9 with a delay of 10 reaches the sample just before this run. The old ring held 64
    // there, so the zero shows that nothing was carried over.
    EXPECT_EQ(run(*m, {10, 0, 0, 0}, 64)[0][9], 0.0) << "rebuilt empty";
}

TEST_F(MultitapDelayTest, SizeCommand) {
    auto m = bench.make<MultitapDelay>();
    OSCArgument text;
    text.type = OSCArgument::typeString;
    text.stringValue = "3000";
    // A string is no valid size even when it spells a number, and neither is an empty argument
    // list. Both calls must leave the parameter at 5000 and start no resize.
    m->executeCommand("/dorvel/tap/delay_size_set", {text});
    m->executeCommand("/dorvel/tap/delay_size_set", {});
    EXPECT_EQ(valueOf(*m, MultitapDelay::idSize), 5000.0);
    EXPECT_FALSE(m->isResizePending());
    m->executeCommand("/dorvel/tap/delay_size_set", {intArgument(2000)});
    EXPECT_EQ(valueOf(*m, MultitapDelay::idSize), 2000.0);
    EXPECT_TRUE(m->isResizePending());
    m->onNonGuiIdle();
    EXPECT_EQ(m->getRingSize(), 131072u);  // 88200 samples
    OSCArgument real;
    real.type = OSCArgument::typeFloat;
    // 750.5 has an exact single precision form, so the parameter can be compared for equality
    // after the conversion to double.
    real.floatValue = 750.5f;
    m->executeCommand("/dorvel/tap/delay_size_set", {real});
    EXPECT_EQ(valueOf(*m, MultitapDelay::idSize), 750.5);
    std::string help;
    EXPECT_TRUE(m->getCommandHelp("delay_size_set", help));
    EXPECT_EQ(help, "Set the delay line size in milliseconds :\n[float|int]");
    EXPECT_TRUE(m->getCommandHelp("delay_clear", help));
    EXPECT_EQ(help, "Clear the delay line contents");
    // An unknown command is reported by the return value, so a caller has to test it before using
    // the text.
    EXPECT_FALSE(m->getCommandHelp("delay_other", help));
}

TEST_F(MultitapDelayTest, SizesOutsideTheRangeAreRefused) {
    // The float setter does not clamp: a size beyond 120000 ms reaches the rebuild, which puts
    // the parameter back to the size the ring was built for and keeps the ring.
    for (float ms : {200000.0f, 0.5f}) {
        SCOPED_TRACE(ms);
        auto m = bench.make<MultitapDelay>();
        OSCArgument real;
        real.type = OSCArgument::typeFloat;
        real.floatValue = ms;
        m->executeCommand("/dorvel/tap/delay_size_set", {real});
        m->onNonGuiIdle();
        EXPECT_EQ(valueOf(*m, MultitapDelay::idSize), 5000.0);
        EXPECT_EQ(m->getSizeMs(), 5000);
        EXPECT_EQ(m->getRingSize(), 262144u);
    }
}

TEST_F(MultitapDelayTest, ClearingDeferredByCommandAndAtOnceByTrigger) {
    auto m = bench.make<MultitapDelay>();
    change(*m, MultitapDelay::idInterpolation, 0);
    run(*m, {0, 0, 0, 0}, 64);
    m->executeCommand("/dorvel/tap/delay_clear", {});
    EXPECT_TRUE(m->isClearPending());
    // While the clear is pending all four taps are silent, even tap 1, whose delay of 0 would
    // otherwise return the 64 being fed in.
    const auto silent = run(*m, {0, 5, 0, 0}, 64);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(silent[t][63], 0.0);
    m->onNonGuiIdle();
    EXPECT_FALSE(m->isClearPending());
    const auto after = run(*m, {0, 5, 0, 0}, 64);
    EXPECT_EQ(after[0][63], 64.0);
    // Index 3 with a delay of 5 looks two samples before this run, where an uncleared ring would
    // still hold a ramp value.
    EXPECT_EQ(after[1][3], 0.0) << "the ring was emptied";

    auto immediate = bench.make<MultitapDelay>();
    change(*immediate, MultitapDelay::idInterpolation, 0);
    // With this parameter set, the trigger input empties the ring in the middle of a block instead
    // of leaving the work to the idle step.
    change(*immediate, MultitapDelay::idImmediateClear, 1.0);
    Signal clear(128, 0.0);
    clear[100] = 1.0;
    clear[110] = 0.5;
    const auto out = run(*immediate, {0, 4, 0, 0}, 128, clear);
    // Tap 2 lags by 4, so index 99 shows the sample written at 95, which is 96, just before the
    // trigger fires at 100.
    EXPECT_EQ(out[1][99], 96.0);
    EXPECT_EQ(out[1][103], 0.0);   // written before 100: cleared
    EXPECT_EQ(out[1][104], 101.0);  // written at 100, after the clear
    EXPECT_EQ(out[1][115], 112.0);  // 0.5 does not clear
    // The trigger did its work during processing, so nothing is left for onNonGuiIdle.
    EXPECT_FALSE(immediate->isClearPending());
}

TEST_F(MultitapDelayTest, OneSampleFormNeedsTheCycleLock) {
    auto m = bench.make<MultitapDelay>();
    // Sets all six inputs and runs one sample, giving the four taps the same delay, then returns
    // the output of tap 1.
    auto step = [&](double audio, double tap) {
        m->inValue(0) = audio;
        for (uint32_t t = 1; t <= 4; ++t) m->inValue(t) = tap;
        m->inValue(5) = 0.0;
        m->processDiscrete();
        return m->outValue(0);
    };
    // Outside beginCycle and endCycle the one-sample form gives 0, although a delay of 0 would
    // return the input of 1.
    EXPECT_EQ(step(1.0, 0.0), 0.0);
    m->beginCycle();
    EXPECT_EQ(step(1.0, 0.0), 1.0);
    // The delay of 0.5 lies midway between the new sample 2 and the previous sample 1, which gives
    // 1.5 with the default interpolation.
    EXPECT_EQ(step(2.0, 0.5), 1.5);
    m->endCycle();
    EXPECT_EQ(step(3.0, 0.0), 0.0);
}

// The size and the interpolation differ from their defaults of 5000 and 2, so a value lost on the
// way would not pass for a restored one.
TEST_F(MultitapDelayTest, FactoryAndLayoutRoundTrip) {
    test::harness::RoundTrip trip;
    roundTrip(trip, "com.quorel.MultitapDelay",
              {{MultitapDelay::idSize, 1500.0}, {MultitapDelay::idInterpolation, 4.0},
               {MultitapDelay::idImmediateClear, 1.0}});
}

}  // namespace
}  // namespace quorel
