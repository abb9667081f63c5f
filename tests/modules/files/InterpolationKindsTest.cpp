// The six interpolation kinds against the formulas written out term by term in their defining
// order, and the positions where clamps, rounding and the single-precision 1/24 show.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "modules/files/InterpolationKinds.h"

namespace quorel::test {
namespace {

double bitsOf(uint64_t bits) {
    // Copying the bytes is the defined way to turn a bit pattern into a double, and it yields
    // exactly that value with no decimal rounding.
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The defining formulas, each in its own nesting; y(k) is the element at i + k.
double reference(int kind, const std::vector<double>& a, double pos) {
    double u = pos;
    // Kinds 3 and 4 read from y(-1) and kind 5 from y(-2), so the clamps keep the lowest read at
    // element 0. The fraction x is taken after the clamp: position 0.7 with kind 4 becomes 1.0, x
    // is 0 and the result is a[1].
    if (kind == 3 || kind == 4) u = std::max(pos, 1.0);
    if (kind == 5) u = std::max(pos, 2.0);
    int i = static_cast<int>(u);
    const double x = u - i;
    // Halves round up: 2.5 gives element 3 and 2.4999 gives element 2. x still belongs to the
    // truncated index, but kind 1 does not use it.
    if (kind == 1) i = static_cast<int>(std::floor(pos + 0.5));
    auto y = [&](int k) { return a[static_cast<size_t>(i + k)]; };
    switch (kind) {
        case 0:
        case 1: return y(0);
        case 2: return y(0) + (y(1) - y(0)) * x;
        case 3:
            // Keep the grouping as it is. Floating-point sums depend on their order, and the test
            // compares bits, so an algebraically equal form could fail.
            return y(0) + 0.5 * x *
                              ((y(1) - y(-1)) +
                               x * ((y(-1) - 2 * y(0) + y(1)) +
                                    x * (9 * (y(1) - y(0)) + 3 * (y(-1) - y(2)) +
                                         x * (15 * (y(0) - y(1)) + 5 * (y(2) - y(-1)) +
                                              x * (6 * (y(1) - y(0)) + 2 * (y(-1) - y(2)))))));
        case 4: {
            const double c1 = 0.5 * (y(1) - y(-1));
            const double c2 = y(-1) - 2.5 * y(0) + 2 * y(1) - 0.5 * y(2);
            const double c3 = 0.5 * (y(2) - y(-1)) + 1.5 * (y(0) - y(1));
            return ((c3 * x + c2) * x + c1) * x + y(0);
        }
        case 5: {
            // This is 1/24 rounded to single precision and widened again; the double nearest to
            // 1/24 would change the last bits of the result.
            const double k = bitsOf(0x3FA5555560000000ull);
            const double s1 = 2 * (y(-2) - y(2)) + 16 * (y(1) - y(-1));
            const double s2 = 16 * (y(-1) + y(1)) - 30 * y(0) - y(-2) - y(2);
            const double s3 = -9 * y(-2) + 39 * y(-1) - 70 * y(0) + 66 * y(1) - 33 * y(2) + 7 * y(3);
            const double s4 = 13 * y(-2) - 64 * y(-1) + 126 * y(0) - 124 * y(1) + 61 * y(2) - 12 * y(3);
            const double s5 = 5 * (y(3) - y(-2)) + 25 * (y(-1) - y(2)) + 50 * (y(1) - y(0));
            return y(0) + (x * k) * (s1 + x * (s2 + x * (s3 + x * (s4 + x * s5))));
        }
        default: return 0.0;
    }
}

TEST(InterpolationKindsTest, EveryKindMatchesItsFormulaToTheLastBit) {
    // The fixed seed gives the same samples and positions on each run, so a failure can be
    // repeated.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    std::vector<double> a(64);
    for (double& v : a) v = sample(random);
    // Below 58 the six-point kind reads at most element 57 + 3 = 60, inside the 64 samples.
    std::uniform_real_distribution<double> where(0.0, 58.0);
    for (int kind = 0; kind < 6; ++kind)
        for (int n = 0; n < 20000; ++n) {
            const double pos = n < 8 ? n * 0.25 : where(random);  // the clamped start included
            const double got = interpolate(kind, a.data(), pos);
            const double want = reference(kind, a, pos);
            // Comparing bytes also tells 0.0 from -0.0, which == would not.
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "kind " << kind << " at " << pos;
        }
}

TEST(InterpolationKindsTest, ClampsRoundingRampsAndUnknownKinds) {
    std::vector<double> a(16);
    // Squares make neighbouring elements differ by varying steps, so a read from the wrong index
    // shows.
    for (size_t i = 0; i < a.size(); ++i) a[i] = 10.0 + static_cast<double>(i * i);
    const struct {
        int kind;
        double pos;
        double want;
    } cases[] = {
        {0, 3.0, a[3]},  {1, 3.0, a[3]},  {2, 3.0, a[3]},  {3, 3.0, a[3]}, {4, 3.0, a[3]}, {5, 3.0, a[3]},
        {3, 0.0, a[1]},  {4, 0.0, a[1]},  {4, 0.7, a[1]},  {5, 0.0, a[2]}, {5, 1.0, a[2]}, {5, 1.9, a[2]},
        {1, 2.5, a[3]},  {1, 2.4999, a[2]}, {0, 2.99, a[2]},
        {6, 3.0, 0.0},   {-1, 3.0, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(interpolate(c.kind, a.data(), c.pos), c.want) << c.kind << " " << c.pos;

    std::vector<double> b = {0, 0, 0, 1.0, 2.0, 0, 0};
    // 1.0 + (2.0 - 1.0) * 0.25 = 1.25.
    EXPECT_EQ(interpolate(2, b.data(), 3.25), 1.25);

    // A ramp: the linear and four-point kinds are exact, the six-point one carries 24 x float(1/24).
    std::vector<double> ramp(16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 2.0 + 3.0 * static_cast<double>(i);
    for (int kind : {2, 3, 4}) EXPECT_EQ(interpolate(kind, ramp.data(), 5.25), 17.75) << kind;
    // For a slope of 3 the first sum is 72 and the higher ones cancel to 0, so the result is 17 +
    // 0.25 * 72 * k. With k slightly above 1/24 that ends about 2.2e-8 above 17.75.
    EXPECT_EQ(interpolate(5, ramp.data(), 5.25), 17.750000022351742);

    for (double level : {0.5, -2.0, 1024.0}) {
        const std::vector<double> flat(16, level);
        // On equal samples the sums all cancel to 0, so the inexact 1/24 has nothing to scale and
        // the level comes back exactly.
        for (double pos : {2.0, 4.125, 9.9}) EXPECT_EQ(interpolate(5, flat.data(), pos), level);
    }

    // Without the clamp the elements before the data are read (element k holds k + 4).
    std::vector<double> withLead(16);
    for (size_t i = 0; i < withLead.size(); ++i) withLead[i] = static_cast<double>(i);
    // Unclamped, the four points are 3, 4, 5 and 6, and halfway between the middle two is 4.5. The
    // clamped call below moves to position 1 and returns 5.0.
    EXPECT_EQ(interpolate(4, withLead.data() + 4, 0.5, false), 4.5);
    EXPECT_EQ(interpolate(4, withLead.data() + 4, 0.5), 5.0);
    EXPECT_EQ(interpolate(5, withLead.data() + 4, 0.0, false), 4.0);
}

}  // namespace
}  // namespace quorel::test
