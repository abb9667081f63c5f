/*
 * Compares the array routines for add, multiply, power and maximum with plain scalar results. Bits
 * must match exactly where infinities, NaN and signed zeros are involved, while small round
 * numbers serve for strides and counts. The stride, count and maximum tests prefill their outputs
 * with values that no computed result has, so a missing or stray write shows.
 */
#include "platform/vdsp/VectorOps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorel::vdsp {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Operands that take every special path of IEEE arithmetic and of pow.
const std::vector<double> left = {0.0, -0.0, 1.5, -2.0, inf, -inf, nan, 1e308, 4.9e-324, -8.0, 0.5};
// Paired with left by index, so both lists need equal length. 0.5 to the power -1074 overflows to
// infinity, and -8.0 to the power 1.0 / 3.0 is NaN.
const std::vector<double> right = {-0.0, 0.0, 2.25, 3.0, -inf, inf, 1.0, 10.0, 0.5, 1.0 / 3.0, -1074.0};

// Plain == takes 0.0 for -0.0 and rejects a NaN even against itself, so the patterns are compared.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

TEST(VectorOpsTest, EveryElementHasTheBitsOfTheScalarOperation) {
    const size_t n = left.size();
    std::vector<double> sum(n), product(n), power(n);
    vDSP_vaddD(left.data(), 1, right.data(), 1, sum.data(), 1, n);
    vDSP_vmulD(left.data(), 1, right.data(), 1, product.data(), 1, n);
    const int count = static_cast<int>(n);
    vvpow(power.data(), right.data(), left.data(), &count);  // exponents first, then bases
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(sameBits(sum[k], left[k] + right[k]));
        EXPECT_TRUE(sameBits(product[k], left[k] * right[k]));
        EXPECT_TRUE(sameBits(power[k], std::pow(left[k], right[k])));
    }
}

TEST(VectorOpsTest, StridesPickEveryOtherElementAndLeaveTheRestAlone) {
    const std::vector<double> a = {1, 100, 2, 100, 3, 100};
    const std::vector<double> b = {10, 20, 30};
    std::vector<double> c(6, -1.0);
    // Stride 2 reads 1, 2, 3 from a and writes c[0], c[2], c[4].
    vDSP_vaddD(a.data(), 2, b.data(), 1, c.data(), 2, 3);
    EXPECT_EQ(c, (std::vector<double>{11, -1, 22, -1, 33, -1}));
    vDSP_vmulD(a.data(), 2, b.data(), 1, c.data(), 2, 3);
    EXPECT_EQ(c, (std::vector<double>{10, -1, 40, -1, 90, -1}));
}

TEST(VectorOpsTest, EmptyOrNegativeCountsWriteNothing) {
    double out = 7.0;
    const double one = 1.0;
    for (int count : {0, -3}) {
        vvpow(&out, &one, &one, &count);
        EXPECT_EQ(out, 7.0);
    }
    vvpow(&out, &one, &one, nullptr);
    vDSP_vaddD(&one, 1, &one, 1, &out, 1, 0);
    EXPECT_EQ(out, 7.0);
}

TEST(VectorOpsTest, MaximumMatchesTheScalarLoop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> a;
        std::ptrdiff_t stride;
        double largest;
    };
    const Case cases[] = {
        {{-3.0, -1.5, -2.0}, 1, -1.5},
        {{0.25, 9.0, 0.5, -1.0}, 2, 0.5},  // every second sample
        {{nan, 2.0, nan}, 1, 2.0},
        {{-0.0, 0.0}, 1, -0.0},  // the first of equal values stays
        {{}, 1, -INFINITY},
    };
    for (const Case& c : cases) {
        double largest = 7.0;
        // Four samples at stride 2 give a count of 2: 0.25 and 0.5 are read, 9.0 is passed over.
        vDSP_maxvD(c.a.data(), c.stride, &largest, c.a.size() / static_cast<size_t>(c.stride));
        EXPECT_EQ(largest, c.largest);
        // EXPECT_EQ finds 0.0 equal to -0.0, so only the sign shows which one was kept.
        EXPECT_EQ(std::signbit(largest), std::signbit(c.largest));
    }
}

}  // namespace
}  // namespace quorel::vdsp
