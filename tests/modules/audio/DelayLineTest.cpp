#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "modules/audio/DelayLine.h"
#include "modules/audio/shared/Interpolation.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/audio/DelayHarness.h"

namespace quorel {
namespace {

using namespace test::delays;

class DelayLineTest : public ::testing::Test {
protected:
    Bench bench;

    // Variant 0 over a signal of ramp values with a constant delay; returns the output.
    Signal delayed(test::harness::Opened<DelayLine>& m, double delay, size_t length, const Signal& clear = {}) {
        return runBlocks(m, {ramp(length), Signal(length, delay), clear}, length, 1)[0];
    }
};

TEST_F(DelayLineTest, PortsParametersAndDefaults) {
    auto d0 = bench.make<DelayLine>(0);
    auto d1 = bench.make<DelayLine>(1);
    EXPECT_EQ(d0->getTypeId(), "com.quorel.DelayLine");
    EXPECT_EQ(d1->getTypeId(), "com.quorel.DelayLine2");
    ASSERT_EQ(d0->inputs().size(), 3u);
    EXPECT_EQ(d0->inputs()[1].name, "Delay Length (in samples) [0, 4194304]");
    EXPECT_EQ(d1->inputs()[1].name, "Clear Contents Trigger");
    EXPECT_EQ(d0->getParameter(DelayLine::idDelayTime), nullptr);
    EXPECT_TRUE(d1->hasFlags(Dorvel::flagValueSignal));
    EXPECT_EQ(d0->getRingSize(), 131072u);
    // 10 ms at 44100 Hz.
    EXPECT_EQ(d1->getDelaySamples(), 441.0);
    const Signal out = runBlocks(*d1, {ramp(600)}, 600, 1)[0];
    EXPECT_EQ(out[440], 0.0);
    EXPECT_EQ(out[441], 1.0);
    EXPECT_EQ(out[599], 159.0);
}

TEST_F(DelayLineTest, DelaysByKind) {
    // Inputs are 1, 2, 3...: sample i (0-based) holds i + 1, so a delay d at i reads i + 1 - d.
    struct Case { int32_t kind; double delay; double expected; };
    const Case cases[] = {
        {0, 0.0, 200.0},    // the input itself, in the same sample
        {0, 100.0, 100.0},
        {1, 100.7, 100.0},  // "Rounding" reads as "Truncation"
        {2, 100.5, 99.5},   // the mean of 100 and 101 samples ago
        {3, 10.25, 189.75}, {4, 10.25, 189.75}, {5, 10.25, 189.75},
        {3, 0.0, 199.0},    // raised to one sample: the input of one sample before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.delay);
        auto m = bench.make<DelayLine>(0);
        change(*m, DelayLine::idInterpolation, c.kind);
        const Signal out = delayed(*m, c.delay, 200);
        EXPECT_NEAR(out[199], c.expected, 1e-6);
    }
}

TEST_F(DelayLineTest, HermiteAtZeroMillisecondsReadsTheOldestSlot) {
    // Variant 1 sets no lower bound: at 0.441 samples s(-1) wraps onto the oldest slot, zero on
    // a new ring, as are s(1) and s(2) before anything older was written.
    auto m = bench.make<DelayLine>(1);
    change(*m, DelayLine::idDelayTime, 0.01);
    change(*m, DelayLine::idInterpolation, 4);
    const Signal out = runBlocks(*m, {Signal(64, 5.0)}, 64, 1)[0];
    EXPECT_EQ(out[0], interpolation::fourPointHermite(0.01 * 0.001 * 44100, 0.0, 5.0, 0.0, 0.0));
}

TEST_F(DelayLineTest, ClearTriggerDeferredAndImmediate) {
    Signal clear(256, 0.0);
    for (size_t i = 128; i < 131; ++i) clear[i] = 1.0;
    clear[140] = 0.999;
    clear[141] = 1.001;

    auto deferred = bench.make<DelayLine>(0);
    const Signal held = delayed(*deferred, 10.0, 256, clear);
    EXPECT_EQ(held[127], 118.0);
    for (size_t i = 128; i < 256; ++i) EXPECT_EQ(held[i], 0.0) << i;  // silent until the idle side clears
    EXPECT_TRUE(deferred->isClearPending());
    deferred->onNonGuiIdle();
    EXPECT_FALSE(deferred->isClearPending());
    // Writing resumes on a cleared ring: ten samples of silence, then the input.
    const Signal after = delayed(*deferred, 10.0, 64);
    EXPECT_EQ(after[9], 0.0);
    EXPECT_EQ(after[10], 1.0);

    auto immediate = bench.make<DelayLine>(0);
    change(*immediate, DelayLine::idImmediateClear, 1.0);
    const Signal cleared = delayed(*immediate, 1.0, 256, clear);
    EXPECT_EQ(cleared[128], 0.0);
    EXPECT_EQ(cleared[130], 0.0);
    EXPECT_EQ(cleared[131], 131.0);  // written at 130, the last cleared sample
    EXPECT_EQ(cleared[141], 141.0);  // 0.999 and 1.001 do not clear
    EXPECT_EQ(cleared[142], 142.0);
    EXPECT_FALSE(immediate->isClearPending());
}

TEST_F(DelayLineTest, GrowthIsPreparedOffTheAudioThread) {
    auto m = bench.make<DelayLine>(0);
    EXPECT_NEAR(delayed(*m, 1000.0, 1100)[1099], 100.0, 0.0);
    // The audio thread only asks: silence, and the ring keeps its size until the idle side runs.
    const Signal asking = delayed(*m, 200000.0, 128);
    for (double v : asking) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(m->getRingSize(), 131072u);
    EXPECT_EQ(m->getRequestedSize(), 262144u);
    m->onNonGuiIdle();
    EXPECT_EQ(m->getRingSize(), 262144u);
    EXPECT_EQ(m->getRequestedSize(), 0u);
    // The grown ring starts silent.
    const Signal fresh = delayed(*m, 200000.0, 128);
    for (double v : fresh) EXPECT_EQ(v, 0.0);
}

TEST_F(DelayLineTest, DelaysOutsideTheRangeStayBounded) {
    struct Case { double delay; uint32_t requested; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {131072.0, 262144u},  // the ring size itself would read the sample just written
        {1e12, 8388608u},     // bounded to 4194304 samples
        {std::numeric_limits<double>::infinity(), 8388608u},
        {-5.0, 0u},           // read as 0: the input itself
        {nan, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        auto m = bench.make<DelayLine>(0);
        const Signal out = delayed(*m, c.delay, 64);
        EXPECT_EQ(m->getRequestedSize(), c.requested);
        if (c.requested == 0) {
            EXPECT_EQ(out[63], 64.0);
        }
    }
}

TEST_F(DelayLineTest, BusyMutexGivesSilenceAndStopFreesTheRing) {
    auto m = bench.make<DelayLine>(0);
    m->stop();
    EXPECT_EQ(m->getRingSize(), 0u);
    EXPECT_EQ(delayed(*m, 0.0, 64)[5], 0.0);
    m->start();
    EXPECT_EQ(m->getRingSize(), 131072u);
    EXPECT_EQ(delayed(*m, 0.0, 64)[5], 6.0);
}

TEST_F(DelayLineTest, OneSampleFormHoldsTheRingForTheCycle) {
    auto m = bench.make<DelayLine>(0);
    change(*m, DelayLine::idInterpolation, 2);
    auto step = [&](double audio, double delay, double trigger) {
        m->inValue(0) = audio;
        m->inValue(1) = delay;
        m->inValue(2) = trigger;
        m->processDiscrete();
        return m->outValue(0);
    };
    EXPECT_EQ(step(1.0, 0.0, 0.0), 0.0) << "outside beginCycle .. endCycle nothing is read";
    m->beginCycle();
    EXPECT_EQ(step(1.0, 0.0, 0.0), 1.0);
    EXPECT_EQ(step(2.0, 0.0, 0.0), 2.0);
    EXPECT_EQ(step(3.0, 1.5, 0.0), 1.5);
    // The trigger clears at once in this form, whatever the clearing mode.
    EXPECT_EQ(step(4.0, 1.0, 1.0), 0.0);
    EXPECT_FALSE(m->isClearPending());
    m->endCycle();
}

TEST(DelayRingTest, ClearZeroesEverythingWrittenSinceTheLastClear) {
    // A clear zeroes only the slots written since the ring was last empty; whether few were
    // written or the writes wrapped round, nothing written survives it.
    for (uint32_t writes : {0u, 1u, 3u, 7u, 8u, 13u}) {
        SCOPED_TRACE(writes);
        DelayRing ring;
        ASSERT_TRUE(ring.allocate(8));
        for (uint32_t i = 0; i < writes; ++i) ring.write(1.0 + i);
        ring.clear();
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ring.data[i], 0.0) << i;
        // The next clear sees only what came after this one.
        ring.write(5.0);
        ring.write(6.0);
        EXPECT_EQ(ring.data[(ring.writeIndex + 1) & ring.mask], 6.0);
        ring.clear();
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ring.data[i], 0.0) << i;
    }
}

TEST_F(DelayLineTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.DelayLine", "com.quorel.DelayLine2"}) {
        SCOPED_TRACE(typeId);
        const bool second = std::string(typeId).back() == '2';
        test::harness::RoundTrip trip;
        std::vector<std::pair<int32_t, double>> values = {{DelayLine::idInterpolation, 5.0},
                                                            {DelayLine::idImmediateClear, 1.0}};
        if (second) values.emplace_back(DelayLine::idDelayTime, 250.5);
        Dorvel* loaded = roundTrip(trip, typeId, values);
        ASSERT_NE(loaded, nullptr);
        if (second) {
            EXPECT_EQ(static_cast<DelayLine*>(loaded)->getDelaySamples(), 250.5 * 0.001 * 44100);
        }
    }
}

}  // namespace
}  // namespace quorel
