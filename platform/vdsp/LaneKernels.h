#pragma once
// Routines that run the blocks of several modules side by side, one module per lane of the
// processor's vector registers, where one module alone is a chain of dependent operations (a
// filter's recursion) that leaves the vector units idle, in the set platform/vdsp/LaneSet.h picks.
// Every lane performs the same IEEE operations in the same order as the scalar code (no fused
// multiply-adds), so every set gives the scalar results to the last bit. Audio thread: no allocation, no lock.

#include <cstddef>

namespace quorel::vdsp {

// A second-order section's coefficients, normalised by a0.
struct BiquadCoefficients {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// A second-order section: its coefficients and its history (the last two inputs x1, x2 and
// outputs y1, y2).
struct BiquadSection {
    BiquadCoefficients coefficients;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// One section's block: its input and output (apart, or one and the same block) and the section,
// whose history the routine leaves as it stands after the block.
struct BiquadBlock {
    const double* in;
    double* out;
    BiquadSection* section;
};

// Runs n samples of each of the count blocks through
//   y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2
// evaluated left to right. No block's output may be another block's input.
void runBiquads(BiquadBlock* blocks, std::size_t count, std::size_t n);

}  // namespace quorel::vdsp
