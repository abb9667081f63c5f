/*
 * Runs the accumulator on lists of input samples and compares its two outputs, the running value
 * and the wrap flag, with numbers worked out by hand. A Bench makes the module, change sets its
 * parameters before samples flow, and run returns the output by channel and sample. Where a test
 * goes on with processDiscrete on the same module, it continues from the state the block run left,
 * so the order matters. Table rows that run a module build a fresh one each, which keeps one row's
 * total out of the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/audio/Accum.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

constexpr double inf = std::numeric_limits<double>::infinity();

// Inputs: value, start, reset, lower bound, upper bound.
TEST(AccumTest, CountsFromTheFirstSample) {
    Bench bench;
    auto m = bench.make<Accum>();
    const auto out = run(*m, {{1.0}, {0.0}}, 128);
    // The value is added before the sample is written, so sample 0 already holds 0 + 1 = 1.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(out[0][i], i + 1.0);
    EXPECT_EQ(out[1], constant(128, 0.0));
}

TEST(AccumTest, LoopingWrapsByWholeWidths) {
    // values and wraps list just the leading samples to compare and may be empty; a 1 in wraps
    // marks a sample whose value was folded back.
    struct Case { double start; double value; double lower; double upper; std::vector<double> values; std::vector<double> wraps; };
    const Case cases[] = {
        {0.0, 1.0, 0.0, 4.0, {1, 2, 3, 0, 1, 2, 3, 0}, {0, 0, 0, 1, 0, 0, 0, 1}},
        {0.0, 1.0, 4.0, 0.0, {1, 2, 3, 0, 1, 2, 3, 0}, {0, 0, 0, 1, 0, 0, 0, 1}},  // swapped bounds
        {8.5, 1.0, 0.0, 4.0, {1.5, 2.5}, {1, 0}},                                     // 9.5 -> 1.5
        {-9.0, 1.0, 0.0, 4.0, {0.0, 1.0}, {1, 0}},                                    // -8 -> 0
        {0.0, 5.0, 2.0, 2.0, {2, 2, 2}, {0, 0, 0}},                                   // equal bounds pin
        {0.0, 1e300, 0.0, 4.0, {}, {}},                                               // far out: in range at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.value << " " << c.lower << " " << c.upper);
        Bench bench;
        auto m = bench.make<Accum>();
        change(*m, Accum::idLoop, 1.0);
        const auto out = run(*m, {{c.value}, {c.start}, {0.0}, {c.lower}, {c.upper}}, 64);
        // 8.5 + 1 = 9.5 needs two widths of 4 taken off. Both go in one step, giving 1.5 and a
        // single flag of 1, not one flag per width.
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(out[0][i], c.values[i]) << i;
            EXPECT_EQ(out[1][i], c.wraps[i]) << i;
        }
        const double low = std::min(c.lower, c.upper);
        const double high = std::max(c.lower, c.upper);
        // The range is half open: 3 + 1 = 4 becomes 0, so the upper bound itself is not a valid
        // output. With equal bounds no value could satisfy that, hence the separate comparison.
        // The 1e300 row rests on this check alone.
        for (double v : out[0]) EXPECT_TRUE(low == high ? v == low : (low <= v && v < high)) << v;
    }
}

TEST(AccumTest, InfiniteOrNaNValuesNeverStallTheWrap) {
    struct Case { double value; double lower; double upper; double expected; double wrap; };
    const Case cases[] = {
        {inf, 0.0, 4.0, 0.0, 1.0},
        {-inf, 0.0, 4.0, 0.0, 1.0},
        {std::nan(""), 0.0, 4.0, 0.0, 1.0},
        {1.0, -1e308, 1e308, 1.0, 0.0},            // a width beyond the double range
        {1e308, -1e308, 1e308, -1e308, 1.0},
    };
    // wrap changes v in place and returns whether it had to. The upper bound lies outside the
    // range, so 1e308 goes to -1e308, while 1.0 stays although the width of 2e308 overflows to
    // infinity. Infinite and NaN values land on the lower bound and count as wrapped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        double v = c.value;
        EXPECT_EQ(Accum::wrap(v, c.lower, c.upper), c.wrap == 1.0);
        EXPECT_EQ(v, c.expected);
    }
    double v = 3.0;
    EXPECT_FALSE(Accum::wrap(v, std::nan(""), 4.0)) << "bounds that are no numbers leave the value";
    EXPECT_EQ(v, 3.0);
    // "*=" growing to infinity inside a loop keeps the module answering.
    Bench bench;
    auto m = bench.make<Accum>();
    change(*m, Accum::idType, Accum::multiply);
    change(*m, Accum::idLoop, 1.0);
    const auto out = run(*m, {{1e300}, {1.0}, {0.0}, {0.0}, {1e301}}, 64);
    // The second product, 1e600, is beyond a double. A NaN would fail here too, since comparisons
    // with NaN are false.
    for (double x : out[0]) EXPECT_TRUE(x >= 0.0 && x < 1e301) << x;
}

TEST(AccumTest, OperationsResetAndDivisionDeadZone) {
    // second is the expected value at sample 1, after two applications: 10 - 2 - 2 = 6, and 1 /
    // 1e-9 / 1e-9 = 1e18. That last row also shows that a divisor of 1e-9 is already outside the
    // dead zone.
    struct Case { int32_t op; double start; double value; double second; };
    const Case cases[] = {
        {Accum::subtract, 10.0, 2.0, 6.0},
        {Accum::multiply, 0.0, 5.0, 0.0},           // stays 0 until a reset
        {Accum::multiply, 1.0, 2.0, 4.0},
        {Accum::divide, 8.0, 0.0, 8.0},             // a divisor of 0 leaves it
        {Accum::divide, 8.0, 4e-10, 8.0},           // within the dead zone
        {Accum::divide, 1.0, 1e-9, 1e18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.value);
        Bench bench;
        auto m = bench.make<Accum>();
        change(*m, Accum::idType, c.op);
        const auto out = run(*m, {{c.value}, {c.start}}, 2);
        // Allows a few units in the last place, as two divisions by 1e-9 need not round to exactly
        // 1e18.
        EXPECT_DOUBLE_EQ(out[0][1], c.second);
    }
    Bench bench;
    auto m = bench.make<Accum>();
    std::vector<double> reset = pulseAt(64, 10);
    // Neither 0.5 nor 2.0 may act as a reset: after the pulse at sample 10 the count runs on from
    // 101 to 111 at sample 20 and 121 at sample 30.
    reset[20] = 0.5;
    reset[30] = 2.0;
    const auto out = run(*m, {{1.0}, {100.0}, reset}, 64);
    EXPECT_EQ(out[0][9], 110.0);
    EXPECT_EQ(out[0][10], 101.0) << "the start value is loaded before the operation";
    EXPECT_EQ(out[0][20], 111.0);
    EXPECT_EQ(out[0][30], 121.0);
    m->inValue(0) = 1.0;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), out[0][63] + 1.0) << "the single-sample step carries on";
}

// A result beyond the finite range keeps the last finite value, in the block step and the
// single-sample step alike; the accumulation goes on from there.
TEST(AccumTest, OverflowKeepsTheLastFiniteValue) {
    constexpr double big = std::numeric_limits<double>::max();
    struct Case { const char* what; int32_t op; double start; double value; };
    const Case cases[] = {
        {"multiply", Accum::multiply, 1.0, 1e200},
        {"divide", Accum::divide, 1.0, -1e-9},
        {"divide by a half", Accum::divide, 1.0, 0.5},
        {"add", Accum::add, big, big},
        {"subtract", Accum::subtract, -big, big},
        {"multiply by no number", Accum::multiply, 3.0, std::nan("")},
        {"add infinity", Accum::add, 3.0, inf},
    };
    // Repeats the bare operation without any guard, to show what the next step would produce.
    const auto apply = [](int32_t op, double a, double v) {
        return op == Accum::multiply ? a * v : op == Accum::divide ? a / v : op == Accum::add ? a + v : a - v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        auto m = bench.make<Accum>();
        change(*m, Accum::idType, c.op);
        // 1280 samples are enough for the slowest row: dividing by 0.5 doubles the value, which
        // reaches 2^1023 at sample 1022 and cannot double again. The row with -1e-9 stops at about
        // 1e306 after 34 divisions.
        const auto out = run(*m, {{c.value}, {c.start}}, 1280);
        for (double x : out[0]) ASSERT_TRUE(std::isfinite(x));
        const double held = out[0].back();
        EXPECT_EQ(out[0][1278], held) << "the value stays where the next step would leave the range";
        // Shows that the value stopped for the right reason: one more operation really leaves the
        // finite range, so the module did not give up a step early.
        EXPECT_FALSE(std::isfinite(apply(c.op, held, c.value)));
        for (int i = 0; i < 64; ++i) {
            m->inValue(0) = c.value;
            m->processDiscrete();
            ASSERT_EQ(m->outValue(0), held) << "single-sample step " << i;
        }
        // A fresh module stepped one sample at a time reaches the same value.
        Bench single;
        auto s = single.make<Accum>();
        change(*s, Accum::idType, c.op);
        s->inValue(1) = c.start;
        // A reset on the first step loads the start value. It is cleared after that step, since a
        // reset left at 1 would load the start again each time.
        s->inValue(2) = 1.0;
        for (int i = 0; i < 1280; ++i) {
            s->inValue(0) = c.value;
            s->processDiscrete();
            s->inValue(2) = 0.0;
            ASSERT_TRUE(std::isfinite(s->outValue(0))) << i;
        }
        EXPECT_EQ(s->outValue(0), held);
    }
    // A start value that is no finite number is not taken, neither at the first block nor on a reset.
    Bench bench;
    auto m = bench.make<Accum>();
    // The infinite start is ignored and counting begins at 0, giving 1 at sample 0. The pulse at
    // sample 10 offers the same start again, so the count simply goes on to 11.
    const auto out = run(*m, {{1.0}, {inf}, pulseAt(64, 10)}, 64);
    EXPECT_EQ(out[0][0], 1.0);
    EXPECT_EQ(out[0][10], 11.0);
    // Looping between infinite bounds cannot wrap by a whole width: the value stays where it was.
    Bench looped;
    auto l = looped.make<Accum>();
    change(*l, Accum::idLoop, 1.0);
    // 10 + 1 = 11 is above the upper bound of 5, so a wrap is due on the first sample, but the
    // width is infinite and no multiple of it can be taken off.
    const auto wrapped = run(*l, {{1.0}, {10.0}, {0.0}, {-inf}, {5.0}}, 4);
    for (double x : wrapped[0]) EXPECT_TRUE(std::isfinite(x)) << x;
}

TEST(AccumTest, ComesFromTheRegistryAndSurvivesALayout) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.Accum", [](Dorvel& module) {
        module.setParameterValue(module.getParameter(Accum::idType), 3.0);
        module.setParameterValue(module.getParameter(Accum::idLoop), true);
    });
    ASSERT_NE(loaded, nullptr);
    // Both start values differ from the expected ones, so a getValue that writes nothing fails the
    // test.
    int32_t type = -1;
    bool loop = false;
    loaded->getParameter(Accum::idType)->getValue(type);
    loaded->getParameter(Accum::idLoop)->getValue(loop);
    EXPECT_EQ(type, 3);
    EXPECT_TRUE(loop);
    // The stored type is an index into this list, 3 being "/=". Another order would give saved
    // layouts a different operation.
    EXPECT_EQ(loaded->getParameter(Accum::idType)->getChoices(), (std::vector<std::string>{"+=", "-=", "*=", "/="}));
}

}  // namespace
}  // namespace quorel
