/*
 * Checks the interpolation formulas that estimate a signal between two samples, first on plain
 * neighbour values and then through reads from a ring buffer. Two dispatchers turn a kind chosen
 * at run time into the matching formula, so one loop can cover every kind. The inputs are picked
 * for known answers: constants, a straight line, a small bump and an irregular set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Parameter.h"
#include "modules/audio/shared/Interpolation.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel {
namespace {

using namespace interpolation;

// The neighbours s(-2) .. s(3) of one reading.
struct Neighbours {
    // Shifted by two because neighbour numbers start at -2: s(0) is stored at index 2 and s(3) at
    // index 5.
    double s[6];
    double operator()(int k) const { return s[k + 2]; }
};

double evaluate(int32_t kind, const Neighbours& n, double x) {
    switch (kind) {
        case truncation: return n(0);
        case rounding: return roundHalfUp(x, n(0), n(1));
        case linear: return twoPoint(x, n(0), n(1));
        case spline4: return fourPointSpline(x, n(-1), n(0), n(1), n(2));
        case hermite: return fourPointHermite(x, n(-1), n(0), n(1), n(2));
        default: return sixPointSpline(x, n(-2), n(-1), n(0), n(1), n(2), n(3));
    }
}

// The same kinds read from a ring, as the delay modules do.
double evaluateRing(int32_t kind, const double* ring, uint32_t mask, uint32_t base, double x) {
    // The kind is a template argument of readRing, so a run-time value needs one case per kind.
    switch (kind) {
        case truncation: return readRing<truncation>(ring, mask, base, x);
        case rounding: return readRing<rounding>(ring, mask, base, x);
        case linear: return readRing<linear>(ring, mask, base, x);
        case spline4: return readRing<spline4>(ring, mask, base, x);
        case hermite: return readRing<hermite>(ring, mask, base, x);
        default: return readRing<spline6>(ring, mask, base, x);
    }
}

// Irregular values with mixed signs, so that reading a wrong neighbour changes the result.
const Neighbours wobbly{{0.3, -1.7, 0.25, 2.5, -0.75, 1.125}};

TEST(InterpolationTest, EndpointsAndConstantsForEveryKind) {
    struct Case { int32_t kind; bool hitsS1AtOne; double tolerance; };
    const Case cases[] = {{linear, true, 0.0},  {spline4, true, 4e-16},
                          {hermite, true, 4e-16}, {spline6, true, 1e-7}};
    for (int32_t kind = 0; kind < kindCount; ++kind) {
        SCOPED_TRACE(kind);
        // At x = 0 each kind has to return s(0) exactly, without rounding error.
        EXPECT_EQ(evaluate(kind, wobbly, 0.0), wobbly(0));
        const Neighbours flat{{3, 3, 3, 3, 3, 3}};
        for (double x : {0.0, 0.25, 0.5, 0.9, 1.5}) EXPECT_DOUBLE_EQ(evaluate(kind, flat, x), 3.0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The tolerance is relative to s(1); the 0.0 given for linear therefore demands an exact
        // hit.
        EXPECT_NEAR(evaluate(c.kind, wobbly, 1.0), wobbly(1), c.tolerance * std::fabs(wobbly(1)));
    }
    // 1/24 held in single precision: the six-point result misses s(1) by about 1e-8 relative.
    EXPECT_NE(evaluate(spline6, wobbly, 1.0), wobbly(1));
    EXPECT_NEAR(evaluate(spline6, wobbly, 1.0), wobbly(1), 1e-7);
    EXPECT_EQ(sixPointScale, static_cast<double>(1.0f / 24.0f));
}

TEST(InterpolationTest, RoundingSwitchesAtOneHalf) {
    EXPECT_EQ(evaluate(rounding, wobbly, 0.4999), wobbly(0));
    // The half itself already belongs to the next sample.
    EXPECT_EQ(evaluate(rounding, wobbly, 0.5), wobbly(1));
}

TEST(InterpolationTest, PolynomialKindsFollowAStraightLineAndExtrapolate) {
    // s(k) = 2 + 0.5 k: every kind of order one or more gives 2 + 0.5 x, also outside [0, 1).
    Neighbours line{};
    for (int k = -2; k <= 3; ++k) line.s[k + 2] = 2 + 0.5 * k;
    // Truncation and rounding are left out: they return a sample unchanged and cannot follow a
    // slope.
    for (int32_t kind : {linear, spline4, hermite, spline6})
        for (double x : {0.1, 0.5, 0.75, -0.5}) {
            SCOPED_TRACE(testing::Message() << kind << " x " << x);
            // The margin of 3e-8 leaves room for the single-precision scale factor of the
            // six-point kind.
            EXPECT_NEAR(evaluate(kind, line, x), 2 + 0.5 * x, 3e-8);
        }
    // Known midpoints of a bump: Catmull-Rom and the four-point spline differ from the line.
    const Neighbours bump{{0, 0, 1, 1, 0, 0}};
    // Here s(-1) .. s(2) are 0, 1, 1, 0, and the Catmull-Rom midpoint is (-0 + 9 + 9 - 0) / 16 =
    // 1.125, above the 1.0 of the straight line.
    EXPECT_DOUBLE_EQ(evaluate(hermite, bump, 0.5), 1.125);
    EXPECT_DOUBLE_EQ(evaluate(spline4, bump, 0.5), 1.125);
    EXPECT_DOUBLE_EQ(evaluate(linear, bump, 0.5), 1.0);
}

TEST(InterpolationTest, RingReadsMaskTheNeighbours) {
    // Slot i holds 10 i; s(k) of base b is slot (b + k) & 7, so base 0 reads s(-1) from slot 7.
    double ring[8];
    for (int i = 0; i < 8; ++i) ring[i] = 10.0 * i;
    for (int32_t kind = 0; kind < kindCount; ++kind) {
        SCOPED_TRACE(kind);
        const uint32_t base = 0;
        // Base 0 is the hard case: s(-2) and s(-1) lie before the start of the array and have to
        // wrap to slots 6 and 7.
        const Neighbours n{{ring[6], ring[7], ring[0], ring[1], ring[2], ring[3]}};
        const double expected = kind == rounding ? n(0) : evaluate(kind, n, 0.3);
        EXPECT_EQ(evaluateRing(kind, ring, 7, base, 0.3), expected);
    }
}

TEST(InterpolationTest, ChoiceParameter) {
    test::TestModule owner;
    // The pointer owns the parameter and is declared after the owner module, so the parameter is
    // destroyed first.
    std::unique_ptr<Parameter> p(makeParameter(&owner, 0, linear));
    EXPECT_EQ(p->getName(), "Interpolation");
    EXPECT_EQ(p->getHardMin(), 0.0);
    EXPECT_EQ(p->getHardMax(), 5.0);
    EXPECT_TRUE(p->isListed());
    EXPECT_TRUE(p->isHostListed());
    const std::vector<std::string> texts = {"Truncation",      "Rounding",        "2-point linear",
                                            "4-point spline4", "4-point hermite", "6-point spline"};
    EXPECT_EQ(p->getChoices(), texts);
    // Starts at a value that is no kind, so the check below fails if getValue() writes nothing.
    int32_t kind = -1;
    p->getValue(kind);
    EXPECT_EQ(kind, linear);
    EXPECT_EQ(reach(truncation), 0u);
    EXPECT_EQ(reach(rounding), 0u);
    // For the polynomial kinds this is the furthest neighbour ahead: s(1) for linear, s(2) for
    // hermite, s(3) for the six-point spline.
    EXPECT_EQ(reach(linear), 1u);
    EXPECT_EQ(reach(hermite), 2u);
    EXPECT_EQ(reach(spline6), 3u);
}

}  // namespace
}  // namespace quorel
