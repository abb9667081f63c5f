/*
 * Checks three one-pole smoothers, EnvelopeFollower, Smoother and BasicSmoother, against the
 * closed formula for their step response. A time of N samples gives the coefficient
 * exp(-4.605170185988091 / N), and a step moves the state as y = (y - x) * c + x, so after N
 * samples 1 % of the distance is left. The follower and Smoother take their times as parameters in
 * milliseconds, BasicSmoother takes its time as an input in samples. The later tests cover bad
 * times, bad input, single samples and the round trip through a layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/BasicSmoother.h"
#include "modules/audio/EnvelopeFollower.h"
#include "modules/audio/Smoother.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(EnvelopeFollowerTest, OneMillisecondAttackPassesNinetyNinePercentAtTheFortyFifthSample) {
    Bench bench;
    auto m = bench.make<EnvelopeFollower>();
    change(*m, EnvelopeFollower::idAttack, 1.0);
    // One millisecond is 44.1 samples at 44100 Hz, which is not a whole number, so 99 % falls
    // between two samples.
    const double k = std::exp(-4.605170185988091 / 44.1);
    EXPECT_DOUBLE_EQ(m->getAttackCoefficient(), k);
    EXPECT_NEAR(k, 0.90084, 1e-5);
    const auto out = run(*m, {constant(64, -1.0)}, 64);  // a negative input is followed by magnitude
    for (int n = 1; n <= 50; ++n) EXPECT_NEAR(out[0][n - 1], 1.0 - std::pow(k, n), 1e-12) << n;
    // Index 43 is the 44th sample, where 1 - k^44 is about 0.9899; one sample later it is about
    // 0.9909.
    EXPECT_LT(out[0][43], 0.99);
    EXPECT_GT(out[0][44], 0.99);
}

TEST(EnvelopeFollowerTest, ActivityGateAndSettling) {
    struct Case { double input; double gate; };
    // The two levels lie on either side of the point where the gate opens, so only the second ends
    // with gate 1.
    for (const Case& c : {Case{0.00005, 0.0}, Case{0.0002, 1.0}}) {
        SCOPED_TRACE(c.input);
        Bench bench;
        auto m = bench.make<EnvelopeFollower>();
        change(*m, EnvelopeFollower::idAttack, 1.0);
        const auto out = run(*m, {constant(64 * 10, c.input)}, 64 * 10);
        EXPECT_EQ(out[1].back(), c.gate);
        // The gate follows the envelope and not the raw input: after one sample of 0.0002 the
        // envelope is only about 0.00002.
        EXPECT_EQ(out[1].front(), 0.0);
    }
    // Silence after a signal: exactly 0 at the end of the block in which it fell under 1e-10.
    Bench bench;
    auto m = bench.make<EnvelopeFollower>();
    change(*m, EnvelopeFollower::idRelease, 1.0);
    run(*m, {{1.0}}, 64);
    int blocks = 0;
    // One block of 64 samples shrinks the envelope to about 0.00125 of its value, so from at most
    // 1 it falls under 1e-10 within four blocks. The limit of 100 turns a state that never settles
    // into a failure instead of an endless loop.
    while (m->getState() != 0.0 && blocks < 100) {
        const auto out = run(*m, {{0.0}}, 64);
        ++blocks;
        if (m->getState() == 0.0) EXPECT_LT(std::fabs(out[0].back()), 1e-10);
        else EXPECT_GE(std::fabs(out[0].back()), 1e-10);
    }
    EXPECT_LT(blocks, 100);
}

TEST(SmootherTest, TenMillisecondsAt48kReachNinetyNinePercentAfter480Samples) {
    Bench bench;
    auto m = bench.make<Smoother>();
    // The settings must be in place before the run, because the coefficient depends on the sample
    // rate: 10 ms at 48 kHz are 480 samples. No time is set here, so this also pins the default of
    // 10 ms.
    DSPInfo settings(48000, 64, 512, 2, 0, false);
    m->setDSPInfo(&settings);
    const auto out = run(*m, {{1.0}}, 480);
    EXPECT_NEAR(out[0][479], 0.99, 1e-12);
    m->stop();
    EXPECT_EQ(m->getState(), 0.0);
}

TEST(BasicSmootherTest, TimeInputInSamples) {
    Bench bench;
    auto m = bench.make<BasicSmoother>();
    EXPECT_EQ(m->getUIKind(), Dorvel::uiNone);
    // Time 0 gives coefficient 0, which leaves nothing of the old state in the output.
    std::vector<double> signal = {0.25, -3.0, 7.0};
    EXPECT_EQ(run(*m, {signal, {0.0}}, 3)[0], signal) << "time 0 passes the signal through";

    auto s = bench.make<BasicSmoother>();
    std::vector<double> time = constant(100, 100.0);
    // Samples 0 to 99 have time 100 and the rest time 200. Sample 99 therefore completes the first
    // 99 %, and sample 100 is the first with the new coefficient.
    time.resize(128, 200.0);
    const auto out = run(*s, {{1.0}, time}, 128);
    EXPECT_NEAR(out[0][99], 0.99, 1e-12);
    const double c200 = std::exp(-4.605170185988091 / 200.0);
    EXPECT_NEAR(out[0][100], (out[0][99] - 1.0) * c200 + 1.0, 1e-15) << "the new time acts at its sample";
    // Unlike Smoother, whose stop sets the state to 0, this module goes on from the last output.
    s->stop();
    s->start();
    EXPECT_NEAR(run(*s, {{1.0}, {200.0}}, 1)[0][0], (out[0][127] - 1.0) * c200 + 1.0, 1e-15)
        << "the state survives stop and start";
}

// A negative time counts by its magnitude instead of giving a coefficient above 1.
TEST(BasicSmootherTest, NegativeOrBrokenTimesNeverDiverge) {
    struct Case { double time; double coefficient; };
    // With -inf the coefficient is exactly 1, so the state never leaves 0; that is still within
    // the bounds checked below.
    const Case cases[] = {{-100.0, std::exp(-4.605170185988091 / 100.0)},
                          {-0.0, 0.0},
                          {std::nan(""), 0.0},  // no number: the previous coefficient (0) stays
                          {-inf, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Bench bench;
        auto m = bench.make<BasicSmoother>();
        const auto out = run(*m, {{1.0}, {c.time}}, 64 * 20);
        EXPECT_DOUBLE_EQ(m->getCoefficient(), c.coefficient);
        // A coefficient between 0 and 1 keeps the output between the old state and the input, here
        // 0 and 1. A not-a-number fails both comparisons, so it is caught too.
        for (double y : out[0]) ASSERT_TRUE(y >= 0.0 && y <= 1.0) << y;
    }
}

// A damaged layout or preset writes values past the setters' range checks. Times below 1 ms
// would give coefficients above 1, and filters that grow without end: they count as 1 ms.
TEST(SmootherTest, TimesOutsideTheRangeCountAsTheNearestBound) {
    const double oneMs = std::exp(-4.605170185988091 / 44.1);
    for (double time : {-5.0, 0.0, std::nan("")}) {
        SCOPED_TRACE(time);
        Bench bench;
        auto smoother = bench.make<Smoother>();
        auto follower = bench.make<EnvelopeFollower>();
        for (auto [module, id] : {std::pair<Dorvel*, int32_t>{smoother.get(), Smoother::idTime},
                                  {follower.get(), EnvelopeFollower::idAttack},
                                  {follower.get(), EnvelopeFollower::idRelease}}) {
            Parameter* parameter = module->getParameter(id);
            parameter->setValue(time);
            // setValue alone doesn't reach the coefficient; the update makes the module read the
            // parameter again.
            module->fireParameterUpdate(parameter, true);
        }
        if (!std::isnan(time)) {  // no number at all: the default time instead
            EXPECT_DOUBLE_EQ(smoother->getCoefficient(), oneMs);
            EXPECT_DOUBLE_EQ(follower->getAttackCoefficient(), oneMs);
            EXPECT_DOUBLE_EQ(follower->getReleaseCoefficient(), oneMs);
        }
        std::vector<double> step(64 * 8, 1.0);
        // Four blocks of 1 and then four of 0, so the follower goes through its attack and its
        // release.
        for (size_t i = 64 * 4; i < step.size(); ++i) step[i] = 0.0;
        const auto smoothed = run(*smoother, {step}, step.size());
        const auto followed = run(*follower, {step}, step.size());
        for (double y : smoothed[0]) ASSERT_TRUE(y >= 0.0 && y <= 1.0) << y;
        for (double y : followed[0]) ASSERT_TRUE(y >= 0.0 && y <= 1.0) << y;
    }
}

TEST(SmootherTest, ABrokenInputDoesNotBreakTheStateForever) {
    Bench bench;
    auto follower = bench.make<EnvelopeFollower>();
    auto smoother = bench.make<Smoother>();
    auto basic = bench.make<BasicSmoother>();
    // The modules are kept for both bad values, so the second one meets modules that have already
    // recovered once.
    for (double bad : {inf, std::nan("")}) {
        SCOPED_TRACE(bad);
        run(*follower, {{bad}}, 64);
        run(*smoother, {{bad}}, 64);
        run(*basic, {{bad}, {10.0}}, 64);
        EXPECT_EQ(follower->getState(), 0.0);
        EXPECT_EQ(smoother->getState(), 0.0);
        EXPECT_EQ(basic->getState(), 0.0);
        // Valid input afterwards must give finite output, which a state stuck at infinity or
        // not-a-number could not.
        EXPECT_TRUE(std::isfinite(run(*smoother, {{0.5}}, 64)[0].back()));
    }
}

TEST(SmootherTest, SingleSampleStepsMatchTheBlocks) {
    Bench bench;
    auto block = bench.make<EnvelopeFollower>();
    auto single = bench.make<EnvelopeFollower>();
    const auto out = run(*block, {{0.5}}, 10);
    for (int i = 0; i < 10; ++i) {
        single->inValue(0) = 0.5;
        single->processDiscrete();
        // Exact equality, since both forms must do the same arithmetic in the same order.
        EXPECT_EQ(single->outValue(0), out[0][i]);
        EXPECT_EQ(single->outValue(1), out[1][i]);
    }
    auto smooth = bench.make<BasicSmoother>();
    smooth->inValue(0) = 1.0;
    smooth->inValue(1) = 100.0;
    smooth->processDiscrete();
    // The first step from state 0 towards 1 is (0 - 1) * c + 1, which is 1 - c.
    EXPECT_DOUBLE_EQ(smooth->outValue(0), 1.0 - std::exp(-4.605170185988091 / 100.0));
}

TEST(SmootherTest, AllThreeComeFromTheRegistryAndSurviveALayout) {
    struct Case { const char* typeId; int32_t id; double value; };
    for (const Case& c : {Case{"com.quorel.EnvelopeFollower", EnvelopeFollower::idRelease, 20.0},
                          Case{"com.quorel.Smoother", Smoother::idTime, 20.0},
                          Case{"com.quorel.Smoother.basic", -100, 0.0}}) {
        SCOPED_TRACE(c.typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(c.typeId, [&](Dorvel& module) {
            // The basic smoother has no parameter to set, and its id of -100 skips this step.
            if (c.id >= 0) module.setParameterValue(module.getParameter(c.id), c.value);
        });
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->hasFlags(Dorvel::flagValueSignal));
        // 20 ms at 44.1 samples per millisecond are 882 samples.
        const double k = std::exp(-4.605170185988091 / (44.1 * 20.0));
        if (auto* f = dynamic_cast<EnvelopeFollower*>(loaded)) {
            EXPECT_DOUBLE_EQ(f->getReleaseCoefficient(), k);
        }
        // A cast to another class gives null, so a row reaches only the coefficient check that
        // fits its module.
        if (auto* s = dynamic_cast<Smoother*>(loaded)) {
            EXPECT_DOUBLE_EQ(s->getCoefficient(), k);
        }
    }
}

}  // namespace
}  // namespace quorel
