/*
 * Checks two delay-based filters by feeding them noise, an impulse and a ramp and comparing the
 * output with a formula for each sample. The first takes its delay in milliseconds, keeps a ring
 * one second long and feeds part of the delayed sample back; the second takes its delay in samples
 * and adds an allpass stage after an interpolated read. Each module keeps its stored samples
 * between runs, so tests that run one module twice depend on that order, and comparisons of two
 * modules need both to begin equally empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/AllpassFilter.h"
#include "modules/audio/AllpassFilter2.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

// The fixed seed returns the same signal for the same n on each call, so a failure repeats with
// the same samples.
std::vector<double> noise(size_t n) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> signal(n);
    for (double& x : signal) x = uniform(generator);
    return signal;
}

TEST(AllpassFilterTest, ZeroCoefficientIsTheDelayedInputMinusTheInput) {
    Bench bench;
    auto m = bench.make<AllpassFilter>();
    change(*m, AllpassFilter::idCoefficient, 0.0);
    const auto x = noise(1024);
    const auto out = run(*m, {x, {10.0}}, 1024);
    // 10 ms at 44100 Hz is 441 samples. The ring starts zeroed, so before sample 441 the output is
    // just -x[i].
    EXPECT_EQ(m->getDelay(), 441);
    for (size_t i = 0; i < 1024; ++i) EXPECT_EQ(out[0][i], (i >= 441 ? x[i - 441] : 0.0) - x[i]) << i;
}

TEST(AllpassFilterTest, FeedbackStoresInputPlusScaledDelayedSample) {
    Bench bench;
    auto m = bench.make<AllpassFilter>();
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    // The output is the delayed value minus the input, and input + 0.5 * delayed is stored. The
    // impulse gives -1 and stores 1; at sample 2 that 1 comes out and 0.5 is stored, at sample 4
    // the 0.5 comes out and 0.25 is stored for sample 6.
    const auto out = run(*m, {impulse, {0.0}}, 8);  // D = 2
    const std::vector<double> expected = {-1.0, 0.0, 1.0, 0.0, 0.5, 0.0, 0.25, 0.0};
    EXPECT_EQ(out[0], expected);
}

// A coefficient above 1 from a damaged layout would make the feedback grow without end.
TEST(AllpassFilterTest, ACoefficientOutsideTheRangeIsHeldAtItsBound) {
    Bench bench;
    auto held = bench.make<AllpassFilter>();
    auto full = bench.make<AllpassFilter>();
    change(*full, AllpassFilter::idCoefficient, 1.0);
    Parameter* g = held->getParameter(AllpassFilter::idCoefficient);
    // Used as it is, 5 would multiply the stored signal on each pass through the 2-sample loop,
    // some 2048 times in this run, and overflow. Equal output shows that 1.0 was used instead.
    g->setValue(5.0);
    held->fireParameterUpdate(g, true);
    const auto x = noise(4096);
    EXPECT_EQ(run(*held, {x, {0.0}}, 4096), run(*full, {x, {0.0}}, 4096));
}

TEST(AllpassFilterTest, DelayIsClampedToTheRing) {
    // The lower limit is 2 samples and the upper one the ring length less one: 1000 ms at 48000 Hz
    // asks for 48000 and gets 47999. In between the fraction is dropped, so 5 ms, which is 220.5
    // samples, gives 220.
    struct Case { int32_t rate; double input; int32_t delay; };
    const Case cases[] = {{44100, 0.0, 2},     {44100, -5.0, 2},       {48000, 1000.0, 47999},
                          {44100, 1e300, 44099}, {44100, std::numeric_limits<double>::infinity(), 44099},
                          {44100, 5.0, 220}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.input);
        Bench bench;
        auto m = bench.make<AllpassFilter>();
        DSPInfo settings(c.rate, 64, 512, 2, 0, false);
        // The ring is sized from the sample rate, so the settings go in before the block runs.
        m->setDSPInfo(&settings);
        EXPECT_EQ(m->getRingLength(), c.rate);
        run(*m, {{0.5}, {c.input}}, 64);
        // 1e300 and infinity do not fit an int32_t, and converting them is undefined in C++, so
        // the limit has to act on the double first.
        EXPECT_EQ(m->getDelay(), c.delay);
    }
    Bench bench;
    auto m = bench.make<AllpassFilter>();
    run(*m, {{0.5}, {std::nan("")}}, 64);
    // 0 is what a new module holds before it has taken a delay. It is below the limit of 2, so no
    // clamped value was stored either.
    EXPECT_EQ(m->getDelay(), 0) << "a delay that is no number changes nothing";
}

TEST(AllpassFilterTest, DelayInputIsReadAtMultiplesOfEight) {
    Bench bench;
    auto m = bench.make<AllpassFilter>();
    std::vector<double> delay = constant(64, 10.0);
    for (size_t i = 1; i < 8; ++i) delay[i] = 5.0;
    run(*m, {{0.0}, delay}, 64);
    EXPECT_EQ(m->getDelay(), 441);
    // The last read in a 64-sample block is at index 56, so this change reaches the module and
    // leaves 5 ms, or 220 samples, behind.
    for (size_t i = 56; i < 64; ++i) delay[i] = 5.0;
    run(*m, {{0.0}, delay}, 64);
    EXPECT_EQ(m->getDelay(), 220);
}

TEST(AllpassFilterTest, ShorterDelayBelowTheIndexRestartsIt) {
    Bench bench;
    auto m = bench.make<AllpassFilter>();
    for (int i = 0; i < 300; ++i) {
        m->inValue(1) = 10.0;
        m->processDiscrete();
    }
    EXPECT_EQ(m->getIndex(), 300);
    m->inValue(1) = 5.0;
    m->processDiscrete();
    EXPECT_EQ(m->getDelay(), 220);
    // Index 300 would lie outside a delay of 220, so it goes back to 0 when the delay shrinks, and
    // the sample processed in the same step moves it on to 1.
    EXPECT_EQ(m->getIndex(), 1);
}

TEST(AllpassFilter2Test, IntegralDelayIsOneSampleLonger) {
    Bench bench;
    auto m = bench.make<AllpassFilter2>();
    const auto x = noise(256);
    const auto out = run(*m, {x, {3.0}}, 256);
    // The interpolated read gives 3 samples and the allpass stage, with q = 1 for a whole number,
    // adds the fourth.
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(out[0][i], i >= 4 ? x[i - 4] : 0.0) << i;
}

TEST(AllpassFilter2Test, FractionSetsTheAllpassCoefficient) {
    // 0.5: the interpolated delay is one sample, q = 1.5, a = -0.2.
    Bench bench;
    auto m = bench.make<AllpassFilter2>();
    const auto x = noise(64);
    const auto out = run(*m, {x, {0.5}}, 64);
    // a = (1 - q) / (1 + q) = -0.5 / 2.5 = -0.2. The delay of 0.5 is raised to 1 for the
    // interpolation, while its fraction still goes into q.
    const double a = -0.2;
    double h1 = 0.0;
    double y1 = 0.0;
    for (size_t i = 0; i < 64; ++i) {
        const double h = i >= 1 ? x[i - 1] : 0.0;
        const double y = (h1 + a * h) - a * y1;
        EXPECT_NEAR(out[0][i], y, 1e-15) << i;
        h1 = h;
        y1 = y;
    }
    // A ramp comes out exact: 2.25 samples of interpolation plus q = 1.25 of allpass.
    auto r = bench.make<AllpassFilter2>();
    std::vector<double> ramp(512);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i);
    const auto shifted = run(*r, {ramp, {2.25}}, 512);
    // Linear interpolation is exact on a straight line, and 2.25 + 1.25 = 3.5. Starting at 200
    // lets the start-up error die away; with a = -1/9 it shrinks ninefold per sample.
    for (size_t i = 200; i < 512; ++i) EXPECT_NEAR(shifted[0][i], i - 3.5, 1e-9) << i;
}

// The delay input may ask for any length at audio rate: the line never grows there.
TEST(AllpassFilter2Test, HugeOrBrokenDelaysStayInsideTheLine) {
    Bench bench;
    auto bounded = bench.make<AllpassFilter2>();
    auto longest = bench.make<AllpassFilter2>();
    const auto x = noise(1024);
    for (double delay : {200000.0, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(delay);
        // start clears the line, so in each round both modules begin with the same empty history.
        bounded->start();
        longest->start();
        const auto a = run(*bounded, {x, {delay}}, 1024);
        const auto b = run(*longest, {x, {AllpassFilter2::maxDelay}}, 1024);
        EXPECT_EQ(a, b);
    }
    auto broken = bench.make<AllpassFilter2>();
    const auto out = run(*broken, {x, {std::nan("")}}, 256);
    // A delay read as 1 plus one sample of allpass makes 2.
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(out[0][i], i >= 2 ? x[i - 2] : 0.0) << "no number reads as 1";
}

// A block may still run after stop (the engine does not wait for an unconfirmed driver stop):
// it must find the line where it was, silent, and start must begin from a zeroed line.
TEST(AllpassFilter2Test, StopSilencesAndStartRestartsFromAZeroedLine) {
    Bench bench;
    auto m = bench.make<AllpassFilter2>();
    EXPECT_TRUE(m->hasLine());
    run(*m, {noise(64), {3.0}}, 64);
    m->stop();
    EXPECT_TRUE(m->hasLine()) << "kept for a block still running";
    EXPECT_TRUE(m->isStopped());
    EXPECT_EQ(run(*m, {noise(64), {3.0}}, 64)[0], constant(64, 0.0)) << "stopped: silence";
    m->start();
    EXPECT_FALSE(m->isStopped());
    // With a delay of 3, samples left from before the stop would show in the first four outputs.
    // The zeros fed here also fill the line, so the next run can expect silence for its first 4
    // samples.
    EXPECT_EQ(run(*m, {{0.0}, {3.0}}, 64)[0], constant(64, 0.0)) << "the old samples are gone";
    const auto x = noise(64);
    const auto out = run(*m, {x, {3.0}}, 64);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(out[0][i], i >= 4 ? x[i - 4] : 0.0) << i;
}

TEST(AllpassFilterTest, BothComeFromTheRegistryAndSurviveALayout) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.AllpassFilter", [](Dorvel& module) {
        module.setParameterValue(module.getParameter(AllpassFilter::idCoefficient), 0.25);
    });
    ASSERT_NE(loaded, nullptr);
    double g = 0.0;
    loaded->getParameter(AllpassFilter::idCoefficient)->getValue(g);
    EXPECT_EQ(g, 0.25);
    // The cast is unchecked and relies on the type id naming this class. A ring of 44100 means the
    // loaded module has been given its sample rate as well as its parameters.
    EXPECT_EQ(static_cast<AllpassFilter*>(loaded)->getRingLength(), 44100);
    test::harness::RoundTrip second;
    Dorvel* other = second.run("com.quorel.AllpassFilter2", [](Dorvel&) {});
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(static_cast<AllpassFilter2*>(other)->hasLine());
}

}  // namespace
}  // namespace quorel
