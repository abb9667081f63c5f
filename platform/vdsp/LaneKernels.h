#pragma once
// Routines that run the blocks of several modules side by side, one module per lane of the
// processor's vector registers, where one module alone is a chain of dependent operations (a
// filter's recursion) that leaves the vector units idle. Each routine is built for AVX-512, AVX2
// and the baseline processor and one set is picked at load. Every lane performs the same IEEE
// operations in the same order as the scalar code (no fused multiply-adds), so every set gives
// the scalar results to the last bit. Audio thread: no allocation, no lock.

#include <cstddef>
#include <cstdint>

namespace quorel::vdsp {

// The instruction sets the lane routines are built for.
enum class LaneSet : uint8_t { baseline, avx2, avx512 };

// Blocks a set runs side by side: the doubles of one register.
constexpr std::size_t laneWidth(LaneSet set) {
    return set == LaneSet::avx512 ? 8 : set == LaneSet::avx2 ? 4 : 2;
}

bool processorHas(LaneSet set);

// The set the lane routines run in: the widest the processor has, unless chosen below.
LaneSet currentLaneSet();

// For tests and benchmarks, never while an audio thread runs the routines: runs them in `set`
// from now on. False, and nothing changes, where the processor lacks it.
bool chooseLaneSet(LaneSet set);

// One second-order section's block: its input and output (apart, or one and the same block),
// its normalised coefficients, and its history (the last two inputs x1, x2 and outputs y1, y2),
// which the routine leaves as it stands after the block.
struct BiquadBlock {
    const double* in;
    double* out;
    double b0, b1, b2, a1, a2;
    double x1, x2, y1, y2;
};

// Runs n samples of each of the count blocks through
//   y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2
// evaluated left to right. No block's output may be another block's input.
void runBiquads(BiquadBlock* blocks, std::size_t count, std::size_t n);

}  // namespace quorel::vdsp
