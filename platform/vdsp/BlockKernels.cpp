#include "platform/vdsp/BlockKernels.h"

namespace quorel::vdsp {

namespace {

// A ThreadSanitizer binary crashes at start-up on functions picked per processor: there each
// kernel keeps its baseline version only.
#if defined(__SANITIZE_THREAD__)
#define DORVEL_KERNEL_CLONES
#else
#define DORVEL_KERNEL_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

DORVEL_KERNEL_CLONES
void scaleInPlace(double* block, double gain, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) block[k] *= gain;
}

DORVEL_KERNEL_CLONES
void scaleApart(const double* __restrict in, double* __restrict out, double gain, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = gain * in[k];
}

DORVEL_KERNEL_CLONES
void addApart(double* __restrict sum, const double* __restrict in, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) sum[k] += in[k];
}

DORVEL_KERNEL_CLONES
void addZeroInPlace(double* block, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) block[k] += 0.0;
}

DORVEL_KERNEL_CLONES
void addZeroApart(double* __restrict sum, const double* __restrict in, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) sum[k] = 0.0 + in[k];
}

}  // namespace

void scaleSamples(const double* in, double* out, double gain, std::size_t n) {
    if (in == out)
        scaleInPlace(out, gain, n);
    else
        scaleApart(in, out, gain, n);
}

void startSum(double* sum, const double* in, std::size_t n) {
    if (sum == in)
        addZeroInPlace(sum, n);
    else
        addZeroApart(sum, in, n);
}

void addSamples(double* sum, const double* in, std::size_t n) {
    if (sum == in)
        scaleInPlace(sum, 2.0, n);  // x + x is 2x exactly
    else
        addApart(sum, in, n);
}

DORVEL_KERNEL_CLONES
void widenSamples(const float* __restrict in, double* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<double>(in[k]);
}

DORVEL_KERNEL_CLONES
void narrowSum(const double* __restrict in, float* __restrict out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(0.0 + in[k]);
}

}  // namespace quorel::vdsp
