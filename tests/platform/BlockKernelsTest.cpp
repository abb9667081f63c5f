#include "platform/vdsp/BlockKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "platform/vdsp/LaneSet.h"

namespace quorel::vdsp {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double guard = 12345.0;

// Signed zeros, subnormals, infinities, two NaNs of different bits, values beyond float range and
// values exactly half way between two floats (ties round to even).
const std::vector<double> specials = {0.0,   -0.0,  1.5,      -2.0,    inf,           -inf,          nan,
                                      1e308, -1e39, 4.9e-324, -1e-310, 1.0 + 0x1p-24, 1.0 + 0x3p-24, 0.1,
                                      std::bit_cast<double>(0xfff8000000012345ull)};

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// The scalar result of an operation on the operands: its bits, except that of two NaN operands
// the processor keeps the first, and a compiler may order a commutative operation either way.
bool sameResult(double actual, double expected, std::initializer_list<double> operands) {
    int nans = 0;
    for (double operand : operands) nans += std::isnan(operand) ? 1 : 0;
    return nans >= 2 ? std::isnan(actual) : sameBits(actual, expected);
}

// Every special value in turn (7 and the count have no common factor), shifted by salt.
double operand(size_t k, int salt) { return specials[(k * 7 + static_cast<size_t>(salt)) % specials.size()]; }

// Every length around the vector widths and every start within a cache line's first doubles,
// so that the vector bodies, their remainders and unaligned starts are all run.
template <typename Check>
void forEveryShape(Check check) {
    for (size_t start = 0; start < 4; ++start)
        for (size_t n = 0; n <= 37; ++n) {
            SCOPED_TRACE(::testing::Message() << "start " << start << " length " << n);
            check(start, n);
        }
}

TEST(BlockKernelsTest, EveryElementHasTheBitsOfTheScalarOperationAndNothingBeyondIsWritten) {
    forEveryShape([](size_t start, size_t n) {
        std::vector<double> a(start + n + 1), b(start + n + 1);
        for (size_t k = 0; k < a.size(); ++k) {
            a[k] = operand(k, 0);
            b[k] = operand(k, 3);
        }
        const double gain = operand(n, 1);
        std::vector<double> scaled(a.size(), guard), started(a.size(), guard), summed(b), mixed(b);
        std::vector<float> narrowed(a.size(), 7.0f);
        std::vector<float> floats(a.size());
        for (size_t k = 0; k < a.size(); ++k) floats[k] = static_cast<float>(a[k]);
        std::vector<double> widened(a.size(), guard);

        scaleSamples(a.data() + start, scaled.data() + start, gain, n);
        startSum(started.data() + start, a.data() + start, n);
        addSamples(summed.data() + start, a.data() + start, n);
        addScaledSamples(mixed.data() + start, a.data() + start, gain, n);
        narrowSum(a.data() + start, narrowed.data() + start, n);
        widenSamples(floats.data() + start, widened.data() + start, n);

        for (size_t k = 0; k < a.size(); ++k) {
            const bool inside = k >= start && k < start + n;
            SCOPED_TRACE(k);
            EXPECT_TRUE(inside ? sameResult(scaled[k], gain * a[k], {gain, a[k]}) : sameBits(scaled[k], guard));
            EXPECT_TRUE(sameBits(started[k], inside ? 0.0 + a[k] : guard));
            EXPECT_TRUE(inside ? sameResult(summed[k], b[k] + a[k], {b[k], a[k]}) : sameBits(summed[k], b[k]));
            EXPECT_TRUE(inside ? sameResult(mixed[k], b[k] + gain * a[k], {b[k], gain, a[k]})
                               : sameBits(mixed[k], b[k]));
            EXPECT_TRUE(sameBits(narrowed[k], inside ? static_cast<float>(0.0 + a[k]) : 7.0f));
            EXPECT_TRUE(sameBits(widened[k], inside ? static_cast<double>(floats[k]) : guard));
        }
    });
}

// Two operands into a third block, which may be either operand (or both) itself. The operands
// keep their order, so that of two NaNs the first one's bits come through as in the scalar code.
TEST(BlockKernelsTest, TwoOperandsGiveTheScalarBitsWhereverTheResultGoes) {
    enum Into { apart, intoFirst, intoSecond, oneBlockForAll };
    forEveryShape([](size_t start, size_t n) {
        std::vector<double> a(start + n), b(start + n);
        for (size_t k = 0; k < a.size(); ++k) {
            a[k] = operand(k, 0);
            b[k] = operand(k, 8);  // the two NaNs meet
        }
        for (Into into : {apart, intoFirst, intoSecond, oneBlockForAll}) {
            for (const char operation : {'+', '-', '*'}) {
                SCOPED_TRACE(::testing::Message() << "case " << into << " " << operation);
                std::vector<double> x(a), y(into == oneBlockForAll ? a : b), c(a.size(), guard);
                double* out = into == apart ? c.data() : into == intoSecond ? y.data() : x.data();
                const double* second = into == oneBlockForAll ? x.data() : y.data();
                const auto kernel = operation == '+' ? addBlocks : operation == '-' ? subtractBlocks : multiplyBlocks;
                kernel(x.data() + start, second + start, out + start, n);
                for (size_t k = start; k < a.size(); ++k) {
                    const double u = a[k], v = into == oneBlockForAll ? a[k] : b[k];
                    EXPECT_TRUE(sameBits(out[k], operation == '+' ? u + v : operation == '-' ? u - v : u * v)) << k;
                }
            }
        }
    });
}

// Products added into a sum, pair after pair, in each set of registers: the bits of each product
// into a block of its own, then added in (voices' levels into a mixer's input). Two NaNs meet at
// some places.
TEST(BlockKernelsTest, AddingProductsGivesTheBitsOfEachProductAddedInTurn) {
    for (const LaneSet set : {LaneSet::baseline, LaneSet::avx2}) {
        const ForcedLaneSet forced(set);
        if (!forced.taken) continue;
        SCOPED_TRACE(laneSetName(set));
        forEveryShape([](size_t start, size_t n) {
            for (const size_t pairs : {size_t{1}, size_t{3}}) {
                std::vector<std::vector<double>> a(pairs, std::vector<double>(start + n + 1)), b = a;
                std::vector<double> c(start + n + 1);
                for (size_t k = 0; k < c.size(); ++k) {
                    // The first pair's two NaNs meet in the product, the others' in the sum.
                    for (size_t i = 0; i < pairs; ++i) {
                        a[i][k] = operand(k + i, 0);
                        b[i][k] = operand(k + i, i == 0 ? 8 : 5);
                    }
                    c[k] = operand(k, 8);
                }
                std::vector<double> product(c.size(), guard), expected(c), got(c);
                std::vector<const double*> as, bs;
                for (size_t i = 0; i < pairs; ++i) {
                    multiplyBlocks(a[i].data() + start, b[i].data() + start, product.data() + start, n);
                    addBlocks(expected.data() + start, product.data() + start, expected.data() + start, n);
                    as.push_back(a[i].data() + start);
                    bs.push_back(b[i].data() + start);
                }
                addProducts(as.data(), bs.data(), pairs, got.data() + start, n);
                for (size_t k = 0; k < c.size(); ++k) EXPECT_TRUE(sameBits(got[k], expected[k])) << pairs << " " << k;
            }
        });
    }
}

// A module cabled to itself hands its own output in as its input.
TEST(BlockKernelsTest, OneBufferAsInputAndOutputGivesTheSameBitsAsTwo) {
    forEveryShape([](size_t start, size_t n) {
        std::vector<double> a(start + n);
        for (size_t k = 0; k < a.size(); ++k) a[k] = operand(k, 2);
        std::vector<double> scaled(a), started(a), summed(a), mixed(a);
        scaleSamples(scaled.data() + start, scaled.data() + start, -3.0, n);
        addScaledSamples(mixed.data() + start, mixed.data() + start, 0.75, n);
        startSum(started.data() + start, started.data() + start, n);
        addSamples(summed.data() + start, summed.data() + start, n);
        for (size_t k = start; k < a.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(sameBits(scaled[k], -3.0 * a[k]));
            EXPECT_TRUE(sameBits(started[k], 0.0 + a[k]));
            EXPECT_TRUE(sameBits(summed[k], a[k] + a[k]));
            EXPECT_TRUE(sameBits(mixed[k], a[k] + 0.75 * a[k]));
        }
    });
}

// A run of scalings in one pass: each sample gets the products of scaling block after block,
// factor by factor, for lengths around every processor's tile (16, 32 and 64 samples) and any
// number of factors, special values among them; nothing beyond the block is written, and the
// output may be the input. (Of a NaN sample times a NaN factor either NaN may come through, as
// between a block scaled in place and apart; a NaN factor is checked on its own below.)
TEST(BlockKernelsTest, ScalingInTurnGivesTheBitsOfScalingBlockAfterBlock) {
    const std::vector<double> factors = {0.5, -3.0, 1.0, 0.0, -0.0, inf, 4.9e-324, 1e300, 0.1, -1e-310};
    for (size_t count : {0, 1, 2, 7, 10})
        for (size_t start = 0; start < 3; ++start)
            for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 96, 130}) {
                SCOPED_TRACE(::testing::Message() << count << " factors, start " << start << " length " << n);
                std::vector<double> in(start + n + 1), out(start + n + 1, guard);
                for (size_t k = 0; k < in.size(); ++k) in[k] = operand(k, static_cast<int>(count));
                // Block after block as modules do, each into a block of its own (factor first).
                std::vector<double> expected(in.begin() + static_cast<ptrdiff_t>(start), in.end() - 1), next(n);
                for (size_t g = 0; g < count; ++g) {
                    scaleSamples(expected.data(), next.data(), factors[g], n);
                    expected.swap(next);
                }
                std::vector<double> inPlace(in);
                scaleInTurn(in.data() + start, out.data() + start, factors.data(), count, n);
                scaleInTurn(inPlace.data() + start, inPlace.data() + start, factors.data(), count, n);
                for (size_t k = 0; k < n; ++k) {
                    SCOPED_TRACE(k);
                    ASSERT_TRUE(sameBits(out[start + k], expected[k]));
                    ASSERT_TRUE(sameBits(inPlace[start + k], expected[k]));
                }
                EXPECT_TRUE(sameBits(out[start + n], guard));
                EXPECT_TRUE(sameBits(inPlace[start + n], in[start + n]));
            }
    const double withNaN[] = {2.0, nan, 0.5};
    std::vector<double> in(70, 1.25), out(70);
    scaleInTurn(in.data(), out.data(), withNaN, 3, in.size());
    for (double value : out) EXPECT_TRUE(std::isnan(value));
}

// A block of one value, and the same with one sample of other bits at each place in turn (the
// vector turns' lanes and the remainder): every sample is the value only where none differs, and
// some sample is the other only where it was put. 0 and -0, and two NaNs, count as different.
TEST(BlockKernelsTest, ABlockIsOneNumberOnlyWhereEverySampleHasItsBits) {
    const double pairs[][2] = {{1.0, 0.5}, {0.0, -0.0}, {nan, std::bit_cast<double>(0xfff8000000012345ull)}, {1.0, 1.0}};
    for (const auto& pair : pairs) {
        const double value = pair[0];
        const double other = pair[1];
        const bool alike = sameBits(value, other);
        for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{64}, size_t{70}}) {
            SCOPED_TRACE(::testing::Message() << "value " << value << " other " << other << " length " << n);
            std::vector<double> block(n + 1, value);
            block[n] = other;  // past the block: never read
            EXPECT_TRUE(everySampleIs(block.data(), n, value));
            EXPECT_EQ(anySampleIs(block.data(), n, other), alike && n != 0);
            for (size_t at = 0; at < n; ++at) {
                block[at] = other;
                EXPECT_EQ(everySampleIs(block.data(), n, value), alike) << "other at " << at;
                EXPECT_TRUE(anySampleIs(block.data(), n, other)) << "other at " << at;
                block[at] = value;
            }
        }
    }
}

}  // namespace
}  // namespace quorel::vdsp
