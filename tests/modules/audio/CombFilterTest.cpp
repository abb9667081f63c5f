/*
 * Checks two feedback comb filters with damping in the loop, mostly by sending an impulse through
 * and comparing the echoes with values worked out by hand. CombFilter takes its delay in
 * milliseconds and runs a whole-sample loop inside a buffer sized from the sample rate.
 * CombFilter2 takes its delay in samples, reads between samples and keeps a ring that can grow: a
 * block asks for more room, onNonGuiIdle prepares it and the next block adopts it. Tests of that
 * growth depend on this order of calls. The last test creates both filters by type id and restores
 * them from a layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/audio/CombFilter.h"
#include "modules/audio/CombFilter2.h"
#include "tests/modules/audio/FilterHarness.h"

namespace quorel {
namespace {

using namespace test::filters;

// Output values at given sample indexes.
struct Echo {
    size_t at;
    double value;
};

class CombFilterTest : public ::testing::Test {
protected:
    Bench rig;
};

TEST_F(CombFilterTest, ImpulseResponsesFollowTheLoop) {
    struct Case {
        double feedback, dampening, delayMs;
        std::vector<Echo> echoes;  // every other sample up to the second loop's second is 0
    };
    // 1 ms at 44.1 kHz: a loop of 44 samples.
    const Case cases[] = {
        {0.5, 0.5, 1.0, {{44, 0.5}, {88, 0.125}, {89, 0.0625}}},
        {0.8, 0.25, 1.0, {{44, 0.25}, {88, 0.8 * 0.25 * 0.75}, {89, 0.8 * 0.0625 * 0.75}}},
        {0.5, 0.0, 1.0, {}},            // the input never enters the loop
        {0.9, 1.0, 1.0, {{44, 1.0}}},  // the damping state stays 0: one echo only
        {0.5, 0.5, 0.0, {{2, 0.5}, {4, 0.125}, {5, 0.0625}}},  // no delay: a loop of 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fb " << c.feedback << " d " << c.dampening << " ms " << c.delayMs);
        auto module = rig.make<CombFilter>();
        edit(*module, CombFilter::idFeedback, c.feedback);
        edit(*module, CombFilter::idDampening, c.dampening);
        const std::vector<double> y = runBlocks(*module, {impulse(128), {c.delayMs}});
        const size_t loop = static_cast<size_t>(module->getLoopLength());
        // The comparison ends at index 2 * loop + 1, the last echo listed. Beyond it the damping
        // tail goes on with values the table leaves out.
        std::vector<double> expected(2 * loop + 2, 0.0);
        for (const Echo& e : c.echoes) expected[e.at] = e.value;
        for (size_t n = 0; n < expected.size(); ++n) EXPECT_NEAR(y[n], expected[n], 1e-15) << n;
    }
}

TEST_F(CombFilterTest, LoopLengthFollowsTheDelayWithinItsBuffer) {
    struct Case {
        int32_t rate;
        double delayMs;
        size_t buffer;
        int32_t loop;
    };
    // The delay in samples is cut to a whole number: 10 ms at 11025 Hz is 110.25 and gives 110. A
    // result of 0 or below, or NaN, gives a loop of 2, while 0.03 ms is 1.323 samples and gives 1.
    // Long delays stop at one less than the buffer, as 44099 does for 2000 ms. The buffer of 11028
    // is 11025 rounded up to a multiple of four, which 44100 and 48000 already are.
    const Case cases[] = {
        {44100, 0.0, 44100, 2},        {44100, -3.0, 44100, 2},       {44100, 0.01, 44100, 2},
        {44100, 0.03, 44100, 1},       {44100, 500.0, 44100, 22050},  {44100, 2000.0, 44100, 44099},
        {11025, 10.0, 11028, 110},     {11025, 1000.0, 11028, 11025}, {48000, 1e300, 48000, 47999},
        {44100, std::numeric_limits<double>::quiet_NaN(), 44100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.delayMs << " ms");
        Bench local(c.rate, 64);
        auto module = local.make<CombFilter>();
        runBlocks(*module, {{0.0}, {c.delayMs}});
        EXPECT_EQ(module->getBufferLength(), c.buffer);
        EXPECT_EQ(module->getLoopLength(), c.loop);
    }
}

TEST_F(CombFilterTest, BlockFormLooksAtTheDelayEveryEighthSample) {
    auto blocks = rig.make<CombFilter>();
    std::vector<double> delay(64, 1.0);
    // The look at sample 8 still sees 1 ms, so the change that starts at 9 waits until 16. The
    // loop then becomes 88 samples, from 88.2.
    for (size_t n = 9; n < 64; ++n) delay[n] = 2.0;  // seen at sample 16
    runBlocks(*blocks, {{0.0}, delay});
    EXPECT_EQ(blocks->getLoopLength(), 88);
    std::vector<double> late(64, 1.0);
    for (size_t n = 57; n < 64; ++n) late[n] = 2.0;  // after the last look at 56
    runBlocks(*blocks, {{0.0}, late});
    // The look at sample 0 of this run brought the loop back from 88 to 44, and the 2 ms from
    // sample 57 on goes unseen.
    EXPECT_EQ(blocks->getLoopLength(), 44);

    auto samples = rig.make<CombFilter>();
    // One sample at a time, the delay is read at each sample, so the same late change takes
    // effect. The two forms therefore agree exactly only while the delay holds still between
    // looks.
    runSamples(*samples, {std::vector<double>(64, 0.0), late});
    EXPECT_EQ(samples->getLoopLength(), 88);
}

TEST_F(CombFilterTest, StartSilencesTheBufferButKeepsTheDampingState) {
    auto module = rig.make<CombFilter>();
    // The impulse comes round at sample 44, within these 64 samples, and leaves something in the
    // damping state for the check after start.
    runBlocks(*module, {impulse(64), {1.0}});
    module->start();
    // The input is silent, so whatever comes out must have been held over from before start.
    const std::vector<double> y = runBlocks(*module, {std::vector<double>(128, 0.0), {1.0}});
    for (size_t n = 0; n < 44; ++n) EXPECT_EQ(y[n], 0.0) << n;  // one loop of silence
    EXPECT_NE(y[44], 0.0);  // then what the kept damping state fed back
}

class CombFilter2Test : public ::testing::Test {
protected:
    // Sets the feedback first and then calls start, so each test receives a running filter with
    // the initial silent ring. The caller owns the module, and the fixture's rig outlives it
    // because a test's locals are destroyed before the fixture's members.
    std::unique_ptr<Opened<CombFilter2>> make(double feedback) {
        auto module = rig.make<CombFilter2>();
        edit(*module, CombFilter2::idFeedback, feedback);
        module->start();
        return module;
    }
    Bench rig;
};

TEST_F(CombFilter2Test, ImpulseResponsesReadTheLoopAtTheFractionalDelay) {
    struct Case {
        double delay, frequency;
        std::vector<Echo> echoes;  // all other samples of the first 64 are 0
    };
    const double quarterRate = 44100.0 / 4;  // damping k = 0.25
    // At 10.5 the output tap blends four neighbours with weights -1/16, 9/16, 9/16 and -1/16,
    // which add up to 1. The loop itself recirculates after 10 whole samples, so each group
    // repeats the same shape 10 samples later at half the level: -0.0625 at 9 becomes -0.03125 at
    // 19. If the blend sat inside the loop, the groups would widen on every pass.
    const Case cases[] = {
        {10.0, 0.0, {{10, 1.0}, {20, 0.5}, {30, 0.25}, {40, 0.125}, {50, 0.0625}, {60, 0.03125}}},
        {10.5, 0.0, {{9, -0.0625}, {10, 0.5625}, {11, 0.5625}, {12, -0.0625},
                     {19, -0.03125}, {20, 0.28125}, {21, 0.28125}, {22, -0.03125},
                     {29, -0.015625}, {30, 0.140625}, {31, 0.140625}, {32, -0.015625},
                     {39, -0.0078125}, {40, 0.0703125}, {41, 0.0703125}, {42, -0.0078125},
                     {49, -0.00390625}, {50, 0.03515625}, {51, 0.03515625}, {52, -0.00390625},
                     {59, -0.001953125}, {60, 0.017578125}, {61, 0.017578125}, {62, -0.001953125}}},
        {0.0, 0.0, {{1, 1.0}}},  // the output tap is 1 sample; the loop is one whole ring long
        {-7.0, 0.0, {{1, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay);
        auto module = make(0.5);
        const std::vector<double> y = runBlocks(*module, {impulse(64), {c.delay}, {c.frequency}});
        std::vector<double> expected(64, 0.0);
        for (const Echo& e : c.echoes) expected[e.at] = e.value;
        for (size_t n = 0; n < 64; ++n) EXPECT_NEAR(y[n], expected[n], 1e-15) << n;
    }
    // Damping at a quarter of the rate: s = 0.75 t + 0.25 s.
    auto damped = make(0.0);
    const std::vector<double> y = runBlocks(*damped, {impulse(64), {10.0}, {quarterRate}});
    EXPECT_DOUBLE_EQ(y[10], 0.75);
    EXPECT_DOUBLE_EQ(y[11], 0.1875);
    EXPECT_DOUBLE_EQ(y[12], 0.046875);
}

TEST_F(CombFilter2Test, UnconnectedDelayRecirculatesOneRingLengthLater) {
    auto module = make(0.5);
    const size_t ring = CombFilter2::initialRingSize;
    // The input is longer than the ring, so the one recirculated echo falls inside the run. It
    // comes at ring + 1 because the output tap adds its one sample.
    const std::vector<double> y = runBlocks(*module, {impulse(ring + 64), {0.0}, {0.0}});
    EXPECT_EQ(y[1], 1.0);
    EXPECT_EQ(y[ring], 0.0);
    EXPECT_EQ(y[ring + 1], 0.5);
}

TEST_F(CombFilter2Test, RingGrowsOnlyThroughTheWorkerAndRestartsFromSilence) {
    auto module = make(0.5);
    runBlocks(*module, {impulse(64), {200000.0}, {0.0}});
    EXPECT_EQ(module->getRingSize(), CombFilter2::initialRingSize);  // the audio thread only asks
    // The request is the delay plus 2 samples of room.
    EXPECT_EQ(module->getRequestedLength(), 200002u);
    module->onNonGuiIdle();
    EXPECT_EQ(module->getRingSize(), CombFilter2::initialRingSize);  // adopted at the next block
    const std::vector<double> y = runBlocks(*module, {std::vector<double>(64, 0.0), {1.0}, {0.0}});
    // 262144 is the smallest power of two that holds 200002, as 131072 is too short.
    EXPECT_EQ(module->getRingSize(), 262144u);
    // The new ring starts empty, so the impulse sent before the growth is lost and must not appear
    // as an echo.
    EXPECT_EQ(y, std::vector<double>(64, 0.0));
    module->onNonGuiIdle();  // frees the old ring, makes nothing new
    runBlocks(*module, {{0.0}, {1.0}, {0.0}});
    EXPECT_EQ(module->getRingSize(), 262144u);
    EXPECT_EQ(module->getRequestedLength(), 0u);
}

TEST_F(CombFilter2Test, WildDelaysStayInsideTheLargestRing) {
    const double inf = std::numeric_limits<double>::infinity();
    // The last two values lie outside the range of a signed 32-bit integer, the negative one by
    // exactly 1, so the delay has to be limited before it is converted to such a type.
    for (double delay : {std::numeric_limits<double>::quiet_NaN(), -inf, inf, 1e12, 3e9, -2147483649.0}) {
        SCOPED_TRACE(delay);
        auto module = make(0.9);
        // Each round ends with an idle call, so a ring requested in one round is prepared there
        // and adopted in the next. The later rounds thus run on the grown ring.
        for (int round = 0; round < 3; ++round) {
            const std::vector<double> y = runBlocks(*module, {{1.0}, {delay}, {0.0}});
            for (double v : y) ASSERT_TRUE(std::isfinite(v));
            module->onNonGuiIdle();
        }
        EXPECT_LE(module->getRingSize(), CombFilter2::maxRingSize);
    }
}

// stop only silences: a block the driver did not confirm as ended may still be using the ring.
TEST_F(CombFilter2Test, StopAndStartReturnToTheInitialSilentRing) {
    const std::vector<double> ones(64, 1.0), silence(64, 0.0);
    // 5 never needs more than the initial ring, while 300000 makes it grow, so stop and start are
    // checked from both states.
    for (const double delay : {5.0, 300000.0}) {
        SCOPED_TRACE(delay);
        auto module = make(0.5);
        runBlocks(*module, {impulse(64), {delay}, {0.0}});
        module->onNonGuiIdle();
        runBlocks(*module, {ones, {delay}, {0.0}});
        // For 300000 this asks for a delay of 600000, more than the 524288 samples of the ring
        // adopted one block earlier.
        runBlocks(*module, {ones, {2 * delay}, {0.0}});
        module->onNonGuiIdle();  // a longer ring waits to be handed over when the stop comes
        const uint32_t grown = module->getRingSize();
        // 300002 samples round up to the power of two 524288; the delay of 5 leaves the ring at
        // its initial size.
        ASSERT_EQ(grown, delay > 131072 ? 524288u : CombFilter2::initialRingSize);
        module->stop();
        EXPECT_TRUE(module->isStopped());
        EXPECT_EQ(module->getRingSize(), grown) << "the ring stays until start";
        // The input is all ones, so silence here comes from the stopped state and not from an
        // empty delay line.
        EXPECT_EQ(runBlocks(*module, {ones, {5.0}, {0.0}}), silence);
        EXPECT_EQ(runSamples(*module, {ones, {5.0}, {0.0}}), silence);
        module->start();
        EXPECT_FALSE(module->isStopped());
        EXPECT_EQ(module->getRingSize(), CombFilter2::initialRingSize);
        EXPECT_EQ(runBlocks(*module, {silence, {5.0}, {0.0}}), silence) << "the delay memory is cleared";
        EXPECT_EQ(module->getRequestedLength(), 0u);
        module->onNonGuiIdle();
        runBlocks(*module, {silence, {5.0}, {0.0}});
        // The idle call and block after start would bring in a prepared ring or a leftover request
        // if either had survived the stop.
        EXPECT_EQ(module->getRingSize(), CombFilter2::initialRingSize) << "no growth asked for before the stop";
    }
}

// The damping pole (1 - 2 fc T)^2 lies in [0, 1] for fc in [0, Fs] and is held at 1 beyond:
// there the damping state keeps its value (0 from start) instead of growing without bound.
TEST_F(CombFilter2Test, DampingFrequenciesBeyondTheRateHoldTheLoopInsteadOfBlowingUp) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t length = 20000;
    const std::vector<double> ones(length, 1.0);
    // Builds a new filter for each call, so no loop contents or damping state pass from one
    // frequency to the next. The temporary module lives until the full expression ends, after
    // runBlocks has finished with it.
    auto reference = [&](double frequency) { return runBlocks(*make(0.9), {ones, {10.0}, {frequency}}); };
    const std::vector<double> undamped = reference(0.0);
    const std::vector<double> quarter = reference(44100.0 / 4);
    struct Case {
        double frequency;
        const std::vector<double>* expected;  // null: silence
    };
    // With p = (1 - 2 fc T)^2, 88200 Hz gives (1 - 4)^2 = 9, held at 1, and the loop stays silent.
    // Three quarters of the rate gives (1 - 1.5)^2 = 0.25, the same as one quarter. The formula
    // would give 1 for 0 Hz too, yet 0 passes the loop undamped, so it acts as the off setting,
    // and NaN must sound the same as 0.
    const Case cases[] = {{-1.0, nullptr},    {-1000.0, nullptr},   {-inf, nullptr},        {88200.0, nullptr},
                          {1e9, nullptr},     {inf, nullptr},       {nan, &undamped},
                          {44100.0 * 3 / 4, &quarter}};  // between Nyquist and Fs the pole mirrors
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        const std::vector<double> y = runBlocks(*make(0.9), {ones, {10.0}, {c.frequency}});
        if (c.expected == nullptr) {
            EXPECT_EQ(y, std::vector<double>(length, 0.0));
        } else {
            EXPECT_EQ(y, *c.expected);
        }
    }
}

TEST_F(CombFilter2Test, OneSampleFormMatchesTheBlockForm) {
    auto blocks = make(0.7);
    auto samples = make(0.7);
    std::vector<double> delay(192);
    // The delay climbs from 5.0 to 8.6 in steps of 0.1 and drops back every 37 samples, so it
    // changes at every sample and the jumps fall at varying places within a block. Both forms must
    // follow it sample by sample to stay exactly equal.
    for (size_t n = 0; n < delay.size(); ++n) delay[n] = 5.0 + 0.1 * static_cast<double>(n % 37);
    const std::vector<std::vector<double>> inputs = {sine(192, 1000.0, 44100.0), delay, {3000.0}};
    const std::vector<double> a = runBlocks(*blocks, inputs);
    const std::vector<double> b = runSamples(*samples, inputs);
    for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
}

// Goes through the type ids and not the classes, so the casts show that each id creates the
// matching class. Each loaded pointer is used while its RoundTrip is still in scope.
TEST(CombFilterRegistry, BothComeFromTheRegistryAndKeepTheirParametersThroughALayout) {
    {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run("com.quorel.CombFilter", [](Dorvel& module) {
            module.setParameter(CombFilter::idFeedback, "0.25");
            module.setParameter(CombFilter::idDampening, "0.75");
        });
        ASSERT_NE(dynamic_cast<CombFilter*>(loaded), nullptr);
        double value = 0;
        loaded->getParameter(CombFilter::idDampening)->getValue(value);
        EXPECT_EQ(value, 0.75);
        EXPECT_EQ(loaded->getPorts(portInput)[1].name, "delay time (ms) [0, 1000]");
    }
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.CombFilter2",
                              [](Dorvel& module) { module.setParameter(CombFilter2::idFeedback, "0.125"); });
    ASSERT_NE(dynamic_cast<CombFilter2*>(loaded), nullptr);
    double value = 0;
    loaded->getParameter(CombFilter2::idFeedback)->getValue(value);
    EXPECT_EQ(value, 0.125);
    EXPECT_EQ(loaded->getPorts(portInput)[2].name, "Filter Frequency Input (Hz) [0, 22050]");
}

}  // namespace
}  // namespace quorel
