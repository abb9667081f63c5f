#include "platform/vdsp/BlockKernels.h"

#include <cstdint>
#include <cstring>

#include "platform/vdsp/KernelClones.h"
#include "platform/vdsp/LaneSet.h"

// Built with its loops aligned to cache lines (CMakeLists.txt): a loop of a few instructions
// that straddles two lines runs measurably slower.

namespace quorel::vdsp {

// 512 bits handle twice the samples of 256 (a conversion is bound by its converting instruction).

namespace kernels {

DORVEL_KERNEL_CLONES
void scaleInPlace(double* block, double gain, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) block[k] *= gain;
}

// The commonest kernel of a chain: unrolled, so that a block of 64 spends its instructions on
// the samples rather than on the loop.
DORVEL_KERNEL_CLONES
void scaleApart(const double* __restrict in, double* __restrict out, double gain, std::size_t n) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < n; ++k) out[k] = gain * in[k];
}

// Samples through a run of scalings in turn, a tile at a time held in registers: each sample
// gets the same products, in the same order, as scaling block after block, without the blocks
// between. The tile is loaded whole before any of it is stored, so out may be in itself. A tile
// is eight registers' worth, so that eight independent products hide each one's latency.
template <std::size_t tile>
[[gnu::always_inline]] inline void scaleChainTiled(const double* in, double* out, const double* __restrict gains,
                                                   std::size_t count, std::size_t n) {
    std::size_t k = 0;
    for (; k + tile <= n; k += tile) {
        double t[tile];
        for (std::size_t j = 0; j < tile; ++j) t[j] = in[k + j];
        for (std::size_t g = 0; g < count; ++g) {
            const double gain = gains[g];
            for (std::size_t j = 0; j < tile; ++j) t[j] = gain * t[j];
        }
        for (std::size_t j = 0; j < tile; ++j) out[k + j] = t[j];
    }
    for (; k < n; ++k) {
        double x = in[k];
        for (std::size_t g = 0; g < count; ++g) x = gains[g] * x;
        out[k] = x;
    }
}

namespace {

using ScaleChain = void (*)(const double*, double*, const double*, std::size_t, std::size_t);

void scaleChainBaseline(const double* in, double* out, const double* gains, std::size_t count, std::size_t n) {
    scaleChainTiled<16>(in, out, gains, count, n);
}

#if !defined(__SANITIZE_THREAD__)
[[gnu::target("avx2")]] void scaleChainAVX2(const double* in, double* out, const double* gains, std::size_t count,
                                            std::size_t n) {
    scaleChainTiled<32>(in, out, gains, count, n);
}

[[gnu::target("avx512f")]] void scaleChainAVX512(const double* in, double* out, const double* gains,
                                                 std::size_t count, std::size_t n) {
    scaleChainTiled<64>(in, out, gains, count, n);
}
#endif

// The tile differs per processor, so this kernel is picked here rather than cloned.
ScaleChain pickScaleChain() {
    switch (widestLaneSet()) {
#if !defined(__SANITIZE_THREAD__)
        case LaneSet::avx512: return scaleChainAVX512;
        case LaneSet::avx2: return scaleChainAVX2;
#endif
        default: return scaleChainBaseline;
    }
}

const ScaleChain chosenScaleChain = pickScaleChain();

}  // namespace

void scaleChain(const double* in, double* out, const double* gains, std::size_t count, std::size_t n) {
    chosenScaleChain(in, out, gains, count, n);
}

DORVEL_KERNEL_CLONES
void addZeroInPlace(double* block, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) block[k] += 0.0;
}

DORVEL_KERNEL_CLONES
void addZeroApart(double* __restrict sum, const double* __restrict in, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) sum[k] = 0.0 + in[k];
}

DORVEL_KERNEL_CLONES
void addApart(double* __restrict sum, const double* __restrict in, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) sum[k] += in[k];
}

DORVEL_KERNEL_CLONES
void addScaledInPlace(double* block, double gain, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) block[k] += gain * block[k];
}

DORVEL_KERNEL_CLONES
void addScaledApart(double* __restrict sum, const double* __restrict in, double gain, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) sum[k] += gain * in[k];
}

}  // namespace kernels

namespace {

enum class Combine { add, subtract, multiply };

// c[k] = a[k] op b[k]; c may be a or b itself. GCC's build takes sixteen samples a turn, every load
// before any store: its own loop checks the blocks for overlap and takes four samples a turn, which
// for a block of 64 costs as much again as the operations. Clang's build of that turn hands the
// second of two NaNs through where the scalar code hands the first (BlockKernelsTest), so there
// the loop is the compiler's own, whose overlap test lets a block that is an operand itself through
// to its vector loop.
#if !defined(__clang__)
typedef double Four __attribute__((vector_size(4 * sizeof(double))));

// Sixteen samples from k on: c[k...] = a[k...] op b[k...].
template <Combine op>
[[gnu::always_inline]] inline void combineTurn(const double* a, const double* b, double* c, std::size_t k) {
    Four x0, x1, x2, x3, y0, y1, y2, y3;
    std::memcpy(&x0, a + k, sizeof x0);
    std::memcpy(&x1, a + k + 4, sizeof x1);
    std::memcpy(&x2, a + k + 8, sizeof x2);
    std::memcpy(&x3, a + k + 12, sizeof x3);
    std::memcpy(&y0, b + k, sizeof y0);
    std::memcpy(&y1, b + k + 4, sizeof y1);
    std::memcpy(&y2, b + k + 8, sizeof y2);
    std::memcpy(&y3, b + k + 12, sizeof y3);
    if constexpr (op == Combine::add) {
        x0 += y0, x1 += y1, x2 += y2, x3 += y3;
    } else if constexpr (op == Combine::subtract) {
        x0 -= y0, x1 -= y1, x2 -= y2, x3 -= y3;
    } else {
        x0 *= y0, x1 *= y1, x2 *= y2, x3 *= y3;
    }
    std::memcpy(c + k, &x0, sizeof x0);
    std::memcpy(c + k + 4, &x1, sizeof x1);
    std::memcpy(c + k + 8, &x2, sizeof x2);
    std::memcpy(c + k + 12, &x3, sizeof x3);
}
#endif

// c[k] = a[k] op b[k]; c may be a or b itself. GCC's build takes sixteen samples a turn, every load
// before any store: its own loop checks the blocks for overlap and takes four samples a turn, which
// for a block of 64 costs as much again as the operations. The block's last samples take one more
// turn on copies: the AVX-512 build vectorises a scalar loop there again and swaps the operands of
// the commutative operations, which would hand the second of two NaNs through. Clang's
// build of that turn hands the second of two NaNs through where the scalar code hands the first
// (BlockKernelsTest), so there the loop is the compiler's own, whose overlap test lets a block that
// is an operand itself through to its vector loop.
template <Combine op>
[[gnu::always_inline]] inline void combineBlocks(const double* a, const double* b, double* c, std::size_t n) {
#if !defined(__clang__)
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) combineTurn<op>(a, b, c, k);
    if (k == n) return;
    const std::size_t rest = (n - k) * sizeof(double);
    double x[16] = {}, y[16] = {};
    std::memcpy(x, a + k, rest);
    std::memcpy(y, b + k, rest);
    combineTurn<op>(x, y, x, 0);
    std::memcpy(c + k, x, rest);
#else
    for (std::size_t k = 0; k < n; ++k) {
        if constexpr (op == Combine::add)
            c[k] = a[k] + b[k];
        else if constexpr (op == Combine::subtract)
            c[k] = a[k] - b[k];
        else
            c[k] = a[k] * b[k];
    }
#endif
}

// Four registers of sums a turn, into which each pair's products are added in turn, every block
// read before the sums are stored; the rest of the block in one more turn on copies. Each sum
// and each product is held in a register before the addition, so that it takes them in that
// order: of two NaNs the first operand's comes through, and the compiler would otherwise put
// the product first (or read the sum from memory as the second), where addBlocks(sum, product,
// sum) keeps the sum's. The compiler swaps a scalar addition's operands just as freely, so the
// block's last samples take the same register turn, on copies.
template <std::size_t width>
[[gnu::always_inline]] inline void addProductsIn(const double* const* a, const double* const* b, std::size_t count,
                                                 double* c, std::size_t n) {
    using V = typename Lanes<width>::Samples;
    constexpr std::size_t w = width;
    constexpr std::size_t turn = 4 * w;
    // The sums at z, the pairs' samples from k on.
    auto oneTurn = [](const double* const* a, const double* const* b, std::size_t count, std::size_t k, double* z)
                       __attribute__((always_inline)) {
        V z0, z1, z2, z3;
        std::memcpy(&z0, z, sizeof z0);
        std::memcpy(&z1, z + w, sizeof z1);
        std::memcpy(&z2, z + 2 * w, sizeof z2);
        std::memcpy(&z3, z + 3 * w, sizeof z3);
        for (std::size_t m = 0; m < count; ++m) {
            const double* const x = a[m] + k;
            const double* const y = b[m] + k;
            V x0, x1, x2, x3, y0, y1, y2, y3;
            std::memcpy(&x0, x, sizeof x0);
            std::memcpy(&x1, x + w, sizeof x1);
            std::memcpy(&x2, x + 2 * w, sizeof x2);
            std::memcpy(&x3, x + 3 * w, sizeof x3);
            std::memcpy(&y0, y, sizeof y0);
            std::memcpy(&y1, y + w, sizeof y1);
            std::memcpy(&y2, y + 2 * w, sizeof y2);
            std::memcpy(&y3, y + 3 * w, sizeof y3);
            V p0 = x0 * y0, p1 = x1 * y1, p2 = x2 * y2, p3 = x3 * y3;
            asm("" : "+x"(z0), "+x"(z1), "+x"(z2), "+x"(z3), "+x"(p0), "+x"(p1), "+x"(p2), "+x"(p3));
            z0 += p0, z1 += p1, z2 += p2, z3 += p3;
        }
        std::memcpy(z, &z0, sizeof z0);
        std::memcpy(z + w, &z1, sizeof z1);
        std::memcpy(z + 2 * w, &z2, sizeof z2);
        std::memcpy(z + 3 * w, &z3, sizeof z3);
    };
    std::size_t k = 0;
    for (; k + turn <= n; k += turn) oneTurn(a, b, count, k, c + k);
    if (k == n) return;
    const std::size_t rest = (n - k) * sizeof(double);
    double z[turn] = {};
    std::memcpy(z, c + k, rest);
    for (std::size_t m = 0; m < count; ++m) {
        double x[turn] = {}, y[turn] = {};
        std::memcpy(x, a[m] + k, rest);
        std::memcpy(y, b[m] + k, rest);
        const double* const pairX = x;
        const double* const pairY = y;
        oneTurn(&pairX, &pairY, 1, 0, z);
    }
    std::memcpy(c + k, z, rest);
}

void addProductsBaseline(const double* const* a, const double* const* b, std::size_t count, double* c,
                         std::size_t n) {
    addProductsIn<2>(a, b, count, c, n);
}

// Clang checks the turn's registers against the instruction set of the code it is written in
// (the template's lambda, built for the baseline), which has none of four doubles: its build (the
// sanitizers') keeps the baseline.
#if !defined(__SANITIZE_THREAD__) && !defined(__clang__)
[[gnu::target("avx2")]] void addProductsAVX2(const double* const* a, const double* const* b, std::size_t count,
                                             double* c, std::size_t n) {
    addProductsIn<4>(a, b, count, c, n);
}
#endif

// Sixteen samples a turn into four sums of their own, so that no OR waits on the one before; the
// rest one by one. What counts, lane by lane: a match (matches) or a difference. Clang's build
// (the sanitizers') takes them all one by one: inlined into the versions per processor, its
// explicit vectors came out in AVX-512's registers in every version.
template <bool matches>
[[gnu::always_inline]] inline bool anyHolds(const double* block, std::size_t n, double value) {
    int64_t one = 0;
    std::memcpy(&one, &value, sizeof one);
    int64_t found = 0;
    std::size_t k = 0;
#if !defined(__clang__)
    typedef int64_t Bits __attribute__((vector_size(4 * sizeof(int64_t))));
    const Bits same = Bits{} + one;
    Bits sums[4] = {};
    for (; k + 16 <= n; k += 16)
        for (std::size_t r = 0; r < 4; ++r) {
            Bits bits;
            std::memcpy(&bits, block + k + 4 * r, sizeof bits);
            if constexpr (matches)
                sums[r] |= bits == same;
            else
                sums[r] |= bits ^ same;
        }
    const Bits all = (sums[0] | sums[1]) | (sums[2] | sums[3]);
    found = all[0] | all[1] | all[2] | all[3];
#endif
    for (; k < n; ++k) {
        int64_t bits = 0;
        std::memcpy(&bits, block + k, sizeof bits);
        found |= matches ? static_cast<int64_t>(bits == one) : bits ^ one;
    }
    return found != 0;
}

}  // namespace

DORVEL_KERNEL_CLONES
bool everySampleIs(const double* block, std::size_t n, double value) { return !anyHolds<false>(block, n, value); }

DORVEL_KERNEL_CLONES
bool anySampleIs(const double* block, std::size_t n, double value) { return anyHolds<true>(block, n, value); }

DORVEL_KERNEL_CLONES
void addBlocks(const double* a, const double* b, double* c, std::size_t n) {
    combineBlocks<Combine::add>(a, b, c, n);
}

DORVEL_KERNEL_CLONES
void subtractBlocks(const double* a, const double* b, double* c, std::size_t n) {
    combineBlocks<Combine::subtract>(a, b, c, n);
}

DORVEL_KERNEL_CLONES
void multiplyBlocks(const double* a, const double* b, double* c, std::size_t n) {
    combineBlocks<Combine::multiply>(a, b, c, n);
}

// AVX2's registers at most, as the envelopes' lanes: a turn is a product and a sum a sample, bound
// by its loads and stores, and the 512-bit registers lower some processors' clock.
void addProducts(const double* const* a, const double* const* b, std::size_t count, double* c, std::size_t n) {
    switch (laneSetUpTo(LaneSet::avx2)) {
#if !defined(__SANITIZE_THREAD__) && !defined(__clang__)
        case LaneSet::avx2: addProductsAVX2(a, b, count, c, n); return;
#endif
        default: addProductsBaseline(a, b, count, c, n); return;
    }
}

DORVEL_KERNEL_CLONES
void widenSamples(const float* __restrict in, double* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<double>(in[k]);
}

DORVEL_KERNEL_CLONES
void narrowSamples(const double* __restrict in, float* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(in[k]);
}

DORVEL_KERNEL_CLONES
void narrowSum(const double* __restrict in, float* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(0.0 + in[k]);
}

}  // namespace quorel::vdsp
