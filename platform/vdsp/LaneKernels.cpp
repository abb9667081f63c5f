#include "platform/vdsp/LaneKernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/vdsp/LaneSet.h"

namespace quorel::vdsp {

namespace {

// Rows r of a width by width tile: swaps the two off-diagonal blocks of side d in every block
// of side 2d. Done for every d below width, it transposes the tile.
template <std::size_t width, std::size_t d, std::size_t... j>
[[gnu::always_inline]] inline void swapBlocks(typename Lanes<width>::Samples* r, std::index_sequence<j...>) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < width; ++i) {
        if ((i & d) != 0) continue;
        const auto a = r[i];
        const auto b = r[i + d];
        r[i] = __builtin_shufflevector(a, b, ((j & d) == 0 ? j : width + j - d)...);
        r[i + d] = __builtin_shufflevector(a, b, ((j & d) == 0 ? j + d : width + j)...);
    }
}

template <std::size_t width>
[[gnu::always_inline]] inline void transpose(typename Lanes<width>::Samples* r) {
    constexpr auto elements = std::make_index_sequence<width>();
    if constexpr (width >= 8) swapBlocks<width, 4>(r, elements);
    if constexpr (width >= 4) swapBlocks<width, 2>(r, elements);
    swapBlocks<width, 1>(r, elements);
}

// The coefficients and history of width sections, one a lane.
template <std::size_t width>
struct Sections {
    using V = typename Lanes<width>::Samples;
    V b0{}, b1{}, b2{}, a1{}, a2{};
    V x1{}, x2{}, y1{}, y2{};

    [[gnu::always_inline]] void take(std::size_t l, const BiquadSection& section) {
        const BiquadCoefficients& k = section.coefficients;
        b0[l] = k.b0;
        b1[l] = k.b1;
        b2[l] = k.b2;
        a1[l] = k.a1;
        a2[l] = k.a2;
        x1[l] = section.x1;
        x2[l] = section.x2;
        y1[l] = section.y1;
        y2[l] = section.y2;
    }
    [[gnu::always_inline]] void give(std::size_t l, BiquadSection& section) const {
        section.x1 = x1[l];
        section.x2 = x2[l];
        section.y1 = y1[l];
        section.y2 = y2[l];
    }
    // One sample of every lane: x in, y out.
    [[gnu::always_inline]] void step(V& sample) {
        const V x = sample;
        const V y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = y;
    }
};

// groups * width blocks, of which the first `active` are real; the other lanes repeat the first
// block's work and store nothing. A tile of width samples of every lane is loaded, turned so that
// a register holds one sample of every lane, run, turned back and stored; groups run in turn
// within a sample, so that several independent recursions overlap in the pipeline.
template <std::size_t width, std::size_t groups>
[[gnu::always_inline]] inline void runBiquadGroups(BiquadBlock* blocks, std::size_t active, std::size_t n) {
    using V = typename Lanes<width>::Samples;
    constexpr std::size_t lanes = width * groups;
    const double* in[lanes];
    double* out[lanes];
    Sections<width> sections[groups];
#pragma GCC unroll 16
    for (std::size_t at = 0; at < lanes; ++at) {
        const BiquadBlock& block = blocks[at < active ? at : 0];
        in[at] = block.in;
        out[at] = block.out;
        sections[at / width].take(at % width, *block.section);
    }
    std::size_t k = 0;
    for (; k + width <= n; k += width) {
        // The whole tile is loaded before any of it is stored: a block may be its own output.
        V tile[groups][width];
#pragma GCC unroll 16
        for (std::size_t g = 0; g < groups; ++g) {
#pragma GCC unroll 16
            for (std::size_t l = 0; l < width; ++l) std::memcpy(&tile[g][l], in[g * width + l] + k, sizeof(V));
            transpose<width>(tile[g]);
        }
#pragma GCC unroll 16
        for (std::size_t j = 0; j < width; ++j)
#pragma GCC unroll 16
            for (std::size_t g = 0; g < groups; ++g) sections[g].step(tile[g][j]);
#pragma GCC unroll 16
        for (std::size_t g = 0; g < groups; ++g) {
            transpose<width>(tile[g]);
#pragma GCC unroll 16
            for (std::size_t l = 0; l < width; ++l)
                if (g * width + l < active) std::memcpy(out[g * width + l] + k, &tile[g][l], sizeof(V));
        }
    }
    for (; k < n; ++k)
#pragma GCC unroll 16
        for (std::size_t g = 0; g < groups; ++g) {
            V sample{};
#pragma GCC unroll 16
            for (std::size_t l = 0; l < width; ++l) sample[l] = in[g * width + l][k];
            sections[g].step(sample);
#pragma GCC unroll 16
            for (std::size_t l = 0; l < width; ++l)
                if (g * width + l < active) out[g * width + l][k] = sample[l];
        }
    for (std::size_t at = 0; at < active; ++at) sections[at / width].give(at % width, *blocks[at].section);
}

// Several groups at a time where there are enough blocks: one recursion's latency (a product and
// two differences per sample) leaves room for the others' operations.
template <std::size_t width, std::size_t groups>
[[gnu::always_inline]] inline void runBiquadsWith(BiquadBlock* blocks, std::size_t count, std::size_t n) {
    std::size_t i = 0;
    for (; i + groups * width <= count; i += groups * width) runBiquadGroups<width, groups>(blocks + i, groups * width, n);
    for (; i < count; i += width) runBiquadGroups<width, 1>(blocks + i, std::min(width, count - i), n);
}

// The groups each set runs at once, as measured: one register of eight keeps the 512-bit unit
// busy, two of four fill AVX2's units, three of two the baseline's.
void runBiquadsBaseline(BiquadBlock* blocks, std::size_t count, std::size_t n) {
    runBiquadsWith<2, 3>(blocks, count, n);
}

// A ThreadSanitizer binary crashes at start-up on functions picked per processor: it keeps the
// baseline, as the block kernels do.
#if !defined(__SANITIZE_THREAD__)
[[gnu::target("avx2")]] void runBiquadsAVX2(BiquadBlock* blocks, std::size_t count, std::size_t n) {
    runBiquadsWith<4, 2>(blocks, count, n);
}

[[gnu::target("avx512f")]] void runBiquadsAVX512(BiquadBlock* blocks, std::size_t count, std::size_t n) {
    runBiquadsWith<8, 1>(blocks, count, n);
}
#endif

}  // namespace

void runBiquads(BiquadBlock* blocks, std::size_t count, std::size_t n) {
    switch (laneSetUpTo(LaneSet::avx512)) {
#if !defined(__SANITIZE_THREAD__)
        case LaneSet::avx512: runBiquadsAVX512(blocks, count, n); return;
        case LaneSet::avx2: runBiquadsAVX2(blocks, count, n); return;
#endif
        default: runBiquadsBaseline(blocks, count, n); return;
    }
}

}  // namespace quorel::vdsp
