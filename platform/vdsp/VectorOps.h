#pragma once
// The few vector routines the modules ask of a vector library, as plain loops the compiler
// vectorises (unit strides through the block kernels, built for AVX2 too). Each element is the
// same IEEE operation the scalar code performs, so a block computed here and the same values
// computed one sample at a time agree bit for bit.

#include <cmath>
#include <cstddef>

#include "platform/vdsp/BlockKernels.h"

namespace quorel::vdsp {

// c[k*ic] = a[k*ia] + b[k*ib] for k below n.
inline void vDSP_vaddD(const double* a, std::ptrdiff_t ia, const double* b, std::ptrdiff_t ib, double* c,
                       std::ptrdiff_t ic, std::size_t n) {
    if (ia == 1 && ib == 1 && ic == 1) {
        addBlocks(a, b, c, n);
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const auto s = static_cast<std::ptrdiff_t>(k);
        c[s * ic] = a[s * ia] + b[s * ib];
    }
}

// c[k*ic] = a[k*ia] * b[k*ib] for k below n.
inline void vDSP_vmulD(const double* a, std::ptrdiff_t ia, const double* b, std::ptrdiff_t ib, double* c,
                       std::ptrdiff_t ic, std::size_t n) {
    if (ia == 1 && ib == 1 && ic == 1) {
        multiplyBlocks(a, b, c, n);
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const auto s = static_cast<std::ptrdiff_t>(k);
        c[s * ic] = a[s * ia] * b[s * ib];
    }
}

// out[k] = pow(bases[k], exponents[k]) for k below *count (the exponents come first, as in the
// routine the callers were written for). A null or negative count does nothing.
inline void vvpow(double* out, const double* exponents, const double* bases, const int* count) {
    if (count == nullptr || *count <= 0) return;
    for (int k = 0; k < *count; ++k) out[k] = std::pow(bases[k], exponents[k]);
}

// *c = the largest of a[k*ia] for k below n, by the same comparison a scalar loop makes (a
// sample that is not a number never wins); -infinity when n is 0.
inline void vDSP_maxvD(const double* a, std::ptrdiff_t ia, double* c, std::size_t n) {
    double largest = -INFINITY;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = a[static_cast<std::ptrdiff_t>(k) * ia];
        if (x > largest) largest = x;
    }
    *c = largest;
}

}  // namespace quorel::vdsp
