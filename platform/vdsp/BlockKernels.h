#pragma once
// Element-wise loops over blocks of samples for the audio thread: scaling, summing and the
// conversions between the host's floats and the engine's doubles. Each is compiled for AVX2 as
// well as for the baseline processor, and the loader picks one. Every element is the same single
// IEEE operation the scalar code performs (no fused multiply-adds), so every processor gets the
// same results to the last bit. No allocation, no lock.

#include <cstddef>

namespace quorel::vdsp {

// Blocks handed to scaling and summing are either one and the same (a module cabled to itself
// reads its own output) or apart: never overlapping in part.

// out[k] = gain * in[k] for k below n.
void scaleSamples(const double* in, double* out, double gain, std::size_t n);

// sum[k] = 0.0 + in[k]: the first term of a sum, exactly as if added to silence (a negative
// zero becomes a positive one).
void startSum(double* sum, const double* in, std::size_t n);

// sum[k] += in[k] for k below n.
void addSamples(double* sum, const double* in, std::size_t n);

// The two blocks of a conversion never overlap.

// out[k] = in[k], widened, for k below n.
void widenSamples(const float* in, double* out, std::size_t n);

// out[k] = float(0.0 + in[k]), for k below n: a block taken as a sum started from silence and
// rounded to the nearest float (adding 0.0 leaves every value but a negative zero as it is).
void narrowSum(const double* in, float* out, std::size_t n);

}  // namespace quorel::vdsp
