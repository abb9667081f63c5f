#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "modules/audio/BasicFilter.h"
#include "tests/modules/audio/FilterHarness.h"

namespace quorel {
namespace {

using namespace test::filters;

constexpr double rate = 44100.0;
constexpr double quarter = rate / 4;

// |h0 + h1 e^-jw| of a two-tap impulse response.
double twoTapGain(const std::vector<double>& h, double frequency) {
    const std::complex<double> z1 = std::polar(1.0, -6.283185307179586 * frequency / rate);
    return std::abs(h[0] + h[1] * z1);
}

class BasicFilterTest : public ::testing::Test {
protected:
    std::unique_ptr<Opened<BasicFilter>> make(int32_t type) {
        auto module = rig.make<BasicFilter>();
        edit(*module, BasicFilter::idType, type);
        return module;
    }
    Bench rig;
};

TEST_F(BasicFilterTest, OneZeroSectionsHaveUnityAtThePassEndAndHalfPowerAtTheLimitedFrequency) {
    struct Case {
        int32_t type;
        double frequency;
        bool oneSample;
        double halfPowerAt;  // the frequency after the limits
    };
    const double nearNyquist = (3.141592653589793 - 0.001) * rate / 6.283185307179586;
    const Case cases[] = {
        {2, 1000.0, false, 1000.0},
        {2, quarter, false, quarter},                // exactly a quarter: used as it is
        {2, 15000.0, false, quarter - 0.001},        // beyond a quarter: just below it
        {2, -30.0, true, 0.0},
        {3, 15000.0, false, 15000.0},
        {3, quarter, false, quarter + 0.001},        // raised off the quarter
        {3, 5000.0, false, quarter + 0.001},
        {3, 30000.0, false, nearNyquist},            // beyond Nyquist: the angle stops short of pi
        {3, 15000.0, true, 15000.0},
        {3, 100.0, true, (1.5707963267948966 + 0.001) * rate / 6.283185307179586},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " f " << c.frequency << " one-sample " << c.oneSample);
        auto module = make(c.type);
        const std::vector<std::vector<double>> inputs = {impulse(4), {c.frequency}};
        const std::vector<double> h = c.oneSample ? runSamples(*module, inputs) : runBlocks(*module, inputs);
        EXPECT_EQ(h[2], 0.0);
        const double passEnd = c.type == 2 ? rate / 2 : 0.0;
        EXPECT_NEAR(twoTapGain(h, passEnd), 1.0, 1e-12);
        if (c.halfPowerAt > 0.0) {
            EXPECT_NEAR(std::pow(twoTapGain(h, c.halfPowerAt), 2), 0.5, 1e-9);
        }
    }
}

// The one-pole sections decay by their pole exp(-2 pi fc T) per sample and pass DC (low) or block
// it (high); the bilinear sections have half power at fc, unity at their pass end and nothing at
// the other end.
TEST_F(BasicFilterTest, OnePoleAndBilinearSectionsHaveTheirResponses) {
    const double fc = 2000.0;
    const double pole = std::exp(-6.283185307179586 * fc / rate);
    struct Case {
        int32_t type;
        double pass, stop;  // bilinear: where the gain is 1 and 0
    };
    for (const Case& c : {Case{0, rate / 2, 0.0}, Case{1, 0.0, rate / 2}, Case{4, rate / 2, 0.0}, Case{5, 0.0, rate / 2}}) {
        SCOPED_TRACE(c.type);
        auto module = make(c.type);
        const std::vector<double> h = runBlocks(*module, {impulse(2048), {fc}});
        auto gainAt = [&](double f) {
            std::complex<double> sum = 0.0;
            for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -6.283185307179586 * f * n / rate);
            return std::abs(sum);
        };
        if (c.type <= 1) {
            // The high pass is the input less the low pass: its first sample is 1 - (1 - g).
            EXPECT_NEAR(h[2 - c.type] / h[1 - c.type], pole, 1e-12);
            EXPECT_NEAR(h[3] / h[2], pole, 1e-12);
            EXPECT_NEAR(gainAt(0.0), c.type == 1 ? 1.0 : 0.0, 1e-12);
        } else {
            EXPECT_NEAR(gainAt(c.pass), 1.0, 1e-12);
            EXPECT_NEAR(gainAt(c.stop), 0.0, 1e-12);
            EXPECT_NEAR(std::pow(gainAt(fc), 2), 0.5, 1e-12);
        }
    }
}

TEST_F(BasicFilterTest, UnconnectedFrequencyMeansZeroHertz) {
    const std::vector<double> x = {0.5, -1.0, 2.0, 0.25, 3.0};
    struct Case {
        int32_t type;
        std::vector<double> expected;
    };
    const double o = 3.0 - std::sqrt(8.0);  // the one-zero high pass at 0 Hz
    std::vector<double> oneZero;
    for (size_t n = 0; n < x.size(); ++n) oneZero.push_back(x[n] / (1 + o) - (o / (1 + o)) * (n ? x[n - 1] : 0.0));
    const Case cases[] = {
        {0, x},                             // one-pole HP: the input minus the held 0
        {1, std::vector<double>(5, 0.0)},   // one-pole LP holds its state
        {2, oneZero},
        {4, x},                             // bilinear HP: output minus input stays what it was (0)
        {5, std::vector<double>(5, 0.0)},   // bilinear LP holds its last output
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto module = make(c.type);
        std::vector<double> y = runBlocks(*module, {x, {0.0}});
        for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(y[n], c.expected[n], 1e-15) << n;
    }
}

TEST_F(BasicFilterTest, FrequencyChangesTakeEffectAtTheirOwnSampleInBothForms) {
    std::vector<double> frequency(128);
    for (size_t n = 0; n < frequency.size(); ++n) frequency[n] = n % 5 == 0 ? 12000.0 + 40.0 * n : 15000.0;
    const std::vector<double> x = sine(128, 3000.0, rate);
    for (int32_t type = 0; type < BasicFilter::typeCount; ++type) {
        SCOPED_TRACE(type);
        auto blocks = make(type);
        auto samples = make(type);
        const std::vector<double> a = runBlocks(*blocks, {x, frequency});
        const std::vector<double> b = runSamples(*samples, {x, frequency});
        for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
    }
}

TEST_F(BasicFilterTest, EveryTypeExchangeClearsTheState) {
    auto module = make(1);
    runBlocks(*module, {std::vector<double>(64, 1.0), {1000.0}});
    ASSERT_GT(module->out(0, 64)[63], 0.5);
    edit(*module, BasicFilter::idType, 1);  // the same type again
    runBlocks(*module, {{0.0}, {1000.0}});
    EXPECT_EQ(module->out(0, 1)[0], 0.0);
}

TEST(BasicFilterRegistry, ComesFromTheRegistryAndKeepsItsTypeThroughALayout) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.BasicFilter", [](Dorvel& module) { module.setParameter(0, "4"); });
    auto* filter = dynamic_cast<BasicFilter*>(loaded);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getType(), 4);
    EXPECT_EQ(filter->getPorts(portInput)[1].name, "Frequency Input (Hz) [0, 22050]");
}

}  // namespace
}  // namespace quorel
