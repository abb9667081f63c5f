/*
 * Checks the two-band split of CrossoverFilter: output 0 is the low band, output 1 the high band.
 * Impulse, sine and swept inputs go through short runs, and the outputs are held against closed
 * formulas or against a second module fed differently. The filter keeps history between runs, so a
 * test that needs a clean start calls stop() or makes a new module. Fixture tests set the type
 * through make(); the update test builds its own Bench because the block length varies there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "modules/audio/CrossoverFilter.h"
#include "tests/modules/audio/FilterHarness.h"

namespace quorel {
namespace {

using namespace test::filters;

// The expected coefficients and spectra are computed for this rate, so the rig has to run at it
// too.
constexpr double rate = 44100.0;
constexpr double period = 1.0 / rate;
constexpr double nyquist = rate / 2;

// Evaluates the transform of an impulse response at one frequency, which need not fall on a DFT
// bin. The result equals the filter's response only if h is long enough for the tail to have died
// away.
std::complex<double> spectrumAt(const std::vector<double>& h, double frequency) {
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -6.283185307179586 * frequency * static_cast<double>(n) / rate);
    return sum;
}

class CrossoverFilterTest : public ::testing::Test {
protected:
    // Sets the type before any audio runs, so no history of another type is present.
    std::unique_ptr<Opened<CrossoverFilter>> make(int32_t type) {
        auto module = rig.make<CrossoverFilter>();
        edit(*module, CrossoverFilter::idType, type);
        return module;
    }
    // Each test gets a new fixture and so a new rig. Modules are locals of the test body and are
    // destroyed before it.
    Bench rig;
};

TEST(CrossoverCoefficient, FirstOrderSeriesAndItsLimits) {
    const double atZero = -0.98673550175;  // the series at w = 0
    struct Case {
        double frequency;
        double expected;
    };
    // Zero, negative and NaN frequencies share one result, and anything above the band is held at
    // 1 Hz below Nyquist. The last row takes its expectation from the function itself, so it
    // checks the bound and not the value.
    const Case cases[] = {
        {0.0, atZero},
        {-50.0, atZero},
        {std::numeric_limits<double>::quiet_NaN(), atZero},
        {nyquist / 2, 0.0},  // the middle of the band
        {nyquist + 100.0, CrossoverFilter::firstOrderCoefficient(nyquist - 1.0, period, nyquist)},
    };
    for (const Case& c : cases) EXPECT_NEAR(CrossoverFilter::firstOrderCoefficient(c.frequency, period, nyquist), c.expected, 1e-11) << c.frequency;
    // Close to the exact bilinear coefficient over the band.
    for (double f : {100.0, 1000.0, 5000.0, 15000.0}) {
        // At nyquist / 2 the tangent is 1 and the exact coefficient 0, as in the table above.
        // Towards 0 Hz the exact value tends to -1 while the series stops at -0.98674, an error of
        // about 0.0133; the 0.015 tolerance has to leave room for that.
        const double t = std::tan(3.141592653589793 * f * period);
        EXPECT_NEAR(CrossoverFilter::firstOrderCoefficient(f, period, nyquist), (t - 1) / (t + 1), 0.015) << f;
    }
}

TEST_F(CrossoverFilterTest, FirstOrderBandsAddUpToTheInputWhileTheFrequencySweeps) {
    auto module = make(CrossoverFilter::typeFirstOrder);
    std::vector<double> sweep(256);
    // Runs from 50 Hz to 20450 Hz, which stays below Nyquist, so the upper bound on the frequency
    // plays no part.
    for (size_t n = 0; n < sweep.size(); ++n) sweep[n] = 50.0 + 80.0 * static_cast<double>(n);
    const std::vector<double> x = sine(256, 2500.0, rate);
    const std::vector<double> low = runBlocks(*module, {x, sweep}, 0);
    // Clears the history, so the second pass meets the same state and coefficients as the first.
    // Without it the two bands would come from different filter states and would not add up.
    module->stop();
    const std::vector<double> high = runBlocks(*module, {x, sweep}, 1);
    for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(low[n] + high[n], x[n], 1e-15) << n;
}

// The first-order coefficient follows the frequency input at samples 0, 8, 16, ... of a block (only
// at 0 in blocks shorter than eight): a change at sample `at` sounds like one at `heard`.
TEST(CrossoverUpdates, FirstOrderLooksAtTheFrequencyEveryEighthSample) {
    struct Case {
        int32_t block;
        size_t at, heard;
    };
    // With blocks of 4, a change at sample 6 lies inside the block 4..7 and is first read at the
    // start of the next one, at 8. With blocks of 64, sample 16 is itself a reading point, so that
    // change is heard at once.
    for (const Case& c : {Case{64, 3, 8}, Case{64, 9, 16}, Case{64, 16, 16}, Case{4, 1, 4}, Case{4, 6, 8}}) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << " change at " << c.at);
        Bench rig(44100, c.block);
        // The type is not set here, so this test depends on a new module being first order.
        auto changed = rig.make<CrossoverFilter>();
        auto heard = rig.make<CrossoverFilter>();
        std::vector<double> early(64, 1000.0), late(64, 1000.0);
        for (size_t n = c.at; n < 64; ++n) early[n] = 6000.0;
        for (size_t n = c.heard; n < 64; ++n) late[n] = 6000.0;
        const std::vector<double> x = sine(64, 2500.0, rate);
        EXPECT_EQ(runBlocks(*changed, {x, early}), runBlocks(*heard, {x, late}));
    }
}

TEST_F(CrossoverFilterTest, FirstOrderWithNothingConnectedRunsAtTheLowestCoefficient) {
    auto module = make(CrossoverFilter::typeFirstOrder);
    // The low band is half the sum of the input and its all-pass copy. The first all-pass output
    // for a unit impulse is the coefficient itself, which gives 0.5 * (1 - 0.98673550175), about
    // 0.00663.
    const std::vector<double> low = runBlocks(*module, {impulse(64), {0.0}}, 0);
    EXPECT_NEAR(low[0], 0.5 * (1.0 - 0.98673550175), 1e-11);
}

TEST_F(CrossoverFilterTest, FifthOrderIsAButterworthPowerComplementaryPair) {
    const double fc = 1000.0;
    // One module per band, so both impulse responses start from empty history.
    auto lowModule = make(CrossoverFilter::typeFifthOrder);
    auto highModule = make(CrossoverFilter::typeFifthOrder);
    const std::vector<double> low = runBlocks(*lowModule, {impulse(8192), {fc}}, 0);
    const std::vector<double> high = runBlocks(*highModule, {impulse(8192), {fc}}, 1);
    const double tc = std::tan(3.141592653589793 * fc * period);
    for (double f : {0.0, 250.0, 1000.0, 2000.0, 8000.0, nyquist}) {
        SCOPED_TRACE(f);
        // The bilinear transform warps frequencies by the tangent, so the ratio of tangents
        // replaces f / fc. Order five gives the power 1 / (1 + ratio^10): exactly one half at 1000
        // Hz, and about 0.00093 at 2000 Hz, where the ratio is 2.010.
        const double ratio = std::tan(3.141592653589793 * f * period) / tc;
        // The tangent has its pole at Nyquist, so the limit 0 is written directly.
        const double lowPower = f == nyquist ? 0.0 : 1.0 / (1.0 + std::pow(ratio, 10));
        EXPECT_NEAR(std::norm(spectrumAt(low, f)), lowPower, 1e-6);
        EXPECT_NEAR(std::norm(spectrumAt(high, f)), 1.0 - lowPower, 1e-6);
    }
    // DC passes the low band unchanged; Nyquist comes out of the high band negated.
    EXPECT_NEAR(spectrumAt(low, 0.0).real(), 1.0, 1e-9);
    EXPECT_NEAR(spectrumAt(high, 0.0).real(), 0.0, 1e-9);
    EXPECT_NEAR(spectrumAt(low, nyquist).real(), 0.0, 1e-9);
    // The power checks in the loop drop the sign, so only this line would notice a change of
    // polarity.
    EXPECT_NEAR(spectrumAt(high, nyquist).real(), -1.0, 1e-9);
}

TEST_F(CrossoverFilterTest, FifthOrderClearsItsHistoryWheneverTheBlockFrequencyMoves) {
    struct Case {
        double nextFrequency;
        bool cleared;
    };
    for (const Case& c : {Case{1000.0, false}, Case{1001.0, true}, Case{0.0, true}, Case{0.1, true}}) {
        SCOPED_TRACE(c.nextFrequency);
        auto module = make(CrossoverFilter::typeFifthOrder);
        runBlocks(*module, {impulse(64), {1000.0}});
        // The input is silent, so a nonzero first sample can only come from history that was kept.
        const std::vector<double> tail = runBlocks(*module, {std::vector<double>(64, 0.0), {c.nextFrequency}});
        EXPECT_EQ(tail[0] == 0.0, c.cleared) << tail[0];
    }
    // 0 and 0.1 Hz both run at 0.25 Hz: no change between them.
    auto module = make(CrossoverFilter::typeFifthOrder);
    runBlocks(*module, {impulse(64), {0.0}});
    // The low band is minute at so low a frequency, but comparing with exactly 0 still tells kept
    // history from cleared history.
    EXPECT_NE(runBlocks(*module, {std::vector<double>(64, 0.0), {0.1}})[0], 0.0);
}

TEST_F(CrossoverFilterTest, OneSampleFormMatchesTheBlockForSteadyFrequenciesAndStopSilences) {
    for (int32_t type : {CrossoverFilter::typeFirstOrder, CrossoverFilter::typeFifthOrder}) {
        SCOPED_TRACE(type);
        auto blocks = make(type);
        auto samples = make(type);
        // The frequency is constant because the first-order block form reads it only at certain
        // samples; a moving one could set the two forms apart.
        const std::vector<std::vector<double>> inputs = {sine(128, 700.0, rate), {3000.0}};
        for (uint32_t output : {0u, 1u}) {
            // Both modules restart for each output, so the second pass does not depend on what the
            // first left behind.
            blocks->stop();
            samples->stop();
            const std::vector<double> a = runBlocks(*blocks, inputs, output);
            const std::vector<double> b = runSamples(*samples, inputs, output);
            for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
        }
        blocks->stop();
        EXPECT_EQ(blocks->out(0, 64), std::vector<double>(64, 0.0));
        EXPECT_EQ(blocks->out(1, 64), std::vector<double>(64, 0.0));
    }
}

TEST(CrossoverFilterRegistry, ComesFromTheRegistryAndKeepsItsTypeThroughALayout) {
    test::harness::RoundTrip trip;
    // Parameter 0 is the type, given as text; "1" selects the fifth order.
    Dorvel* loaded = trip.run("com.quorel.CrossoverFilter", [](Dorvel& module) { module.setParameter(0, "1"); });
    auto* filter = dynamic_cast<CrossoverFilter*>(loaded);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getType(), CrossoverFilter::typeFifthOrder);
    EXPECT_EQ(filter->getPorts(portOutput)[0].name, "LP Output");
    EXPECT_EQ(filter->getPorts(portOutput)[1].name, "HP Output");
}

}  // namespace
}  // namespace quorel
