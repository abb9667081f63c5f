#pragma once
// Element-wise loops over blocks of samples for the audio thread: scaling, summing, mixing and the
// conversions between the host's floats and the engine's doubles. Each loop is compiled for
// AVX-512, AVX2 and the baseline processor, and the loader picks one. Every element is the same
// IEEE operations the scalar code performs (no fused multiply-adds), so every processor gets the
// same results to the last bit. No allocation, no lock.

#include <cstddef>

namespace quorel::vdsp {

// The loops themselves, for two blocks apart or one block in place.
namespace kernels {
void scaleInPlace(double* block, double gain, std::size_t n);
void scaleApart(const double* in, double* out, double gain, std::size_t n);
void scaleChain(const double* in, double* out, const double* gains, std::size_t count, std::size_t n);
void addZeroInPlace(double* block, std::size_t n);
void addZeroApart(double* sum, const double* in, std::size_t n);
void addApart(double* sum, const double* in, std::size_t n);
void addScaledInPlace(double* block, double gain, std::size_t n);
void addScaledApart(double* sum, const double* in, double gain, std::size_t n);
}  // namespace kernels

// Blocks handed to scaling and summing are either one and the same (a module cabled to itself
// reads its own output) or apart: never overlapping in part.

// out[k] = gain * in[k] for k below n.
inline void scaleSamples(const double* in, double* out, double gain, std::size_t n) {
    if (in == out)
        kernels::scaleInPlace(out, gain, n);
    else
        kernels::scaleApart(in, out, gain, n);
}

// out[k] = gains[count - 1] * (... * (gains[0] * in[k])) for k below n: what scaling in turn by
// each gain gives, without the blocks between; out may be in. Where a NaN sample meets a NaN gain
// either one's bits may come through (as between scaling in place and apart).
inline void scaleInTurn(const double* in, double* out, const double* gains, std::size_t count, std::size_t n) {
    kernels::scaleChain(in, out, gains, count, n);
}

// sum[k] = 0.0 + in[k]: the first term of a sum, exactly as if added to silence (a negative
// zero becomes a positive one).
inline void startSum(double* sum, const double* in, std::size_t n) {
    if (sum == in)
        kernels::addZeroInPlace(sum, n);
    else
        kernels::addZeroApart(sum, in, n);
}

// sum[k] += in[k] for k below n.
inline void addSamples(double* sum, const double* in, std::size_t n) {
    if (sum == in)
        kernels::scaleInPlace(sum, 2.0, n);  // x + x is 2x exactly
    else
        kernels::addApart(sum, in, n);
}

// sum[k] += gain * in[k] for k below n: the product rounded, then the sum (no fused operation).
inline void addScaledSamples(double* sum, const double* in, double gain, std::size_t n) {
    if (sum == in)
        kernels::addScaledInPlace(sum, gain, n);
    else
        kernels::addScaledApart(sum, in, gain, n);
}

// c[k] = a[k] + b[k], a[k] - b[k] and a[k] * b[k] for k below n; c may be a or b (or both) itself.
void addBlocks(const double* a, const double* b, double* c, std::size_t n);
void subtractBlocks(const double* a, const double* b, double* c, std::size_t n);
void multiplyBlocks(const double* a, const double* b, double* c, std::size_t n);
// For each pair i below count in turn, c[k] = c[k] + a[i][k] * b[i][k] for k below n: each product
// rounded, then added (no fused operation), as multiplyBlocks into a block of its own and
// addBlocks(c, that block, c) pair by pair give it. c is none of the pairs' blocks.
void addProducts(const double* const* a, const double* const* b, std::size_t count, double* c, std::size_t n);

// Whether every one of the n samples (all of none), and whether any, has value's bit pattern:
// the comparison of a block with one number that 0 and -0, or two NaNs, do not pass for each other.
bool everySampleIs(const double* block, std::size_t n, double value);
bool anySampleIs(const double* block, std::size_t n, double value);

// The two blocks of a conversion never overlap.

// out[k] = in[k], widened, for k below n.
void widenSamples(const float* in, double* out, std::size_t n);

// out[k] = in[k], rounded to the nearest float, for k below n.
void narrowSamples(const double* in, float* out, std::size_t n);

// out[k] = float(0.0 + in[k]), for k below n: a block taken as a sum started from silence and
// rounded to the nearest float (adding 0.0 leaves every value but a negative zero as it is).
void narrowSum(const double* in, float* out, std::size_t n);

}  // namespace quorel::vdsp
