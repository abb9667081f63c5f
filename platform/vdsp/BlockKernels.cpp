#include "platform/vdsp/BlockKernels.h"

// Built with its loops aligned to cache lines (CMakeLists.txt): a loop of a few instructions
// that straddles two lines runs measurably slower.

namespace quorel::vdsp {

// A ThreadSanitizer binary crashes at start-up on functions picked per processor: there each
// kernel keeps its baseline version only.
#if defined(__SANITIZE_THREAD__)
#define DORVEL_KERNEL_CLONES
#define DORVEL_CONVERSION_CLONES
#else
#define DORVEL_KERNEL_CLONES [[gnu::target_clones("avx2", "default")]]
// A conversion is bound by the converting instruction, which handles twice the samples at 512
// bits; without fused operations in them, conversions give the same values on every version.
#define DORVEL_CONVERSION_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#endif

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

// No restrict here: the compiler's own overlap test lets a block that is an operand itself
// through to the vector loop.
DORVEL_KERNEL_CLONES
void addBlocks(const double* a, const double* b, double* c, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) c[k] = a[k] + b[k];
}

DORVEL_KERNEL_CLONES
void multiplyBlocks(const double* a, const double* b, double* c, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) c[k] = a[k] * b[k];
}

DORVEL_CONVERSION_CLONES
void widenSamples(const float* __restrict in, double* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<double>(in[k]);
}

DORVEL_CONVERSION_CLONES
void narrowSamples(const double* __restrict in, float* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(in[k]);
}

DORVEL_CONVERSION_CLONES
void narrowSum(const double* __restrict in, float* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(0.0 + in[k]);
}

}  // namespace quorel::vdsp
