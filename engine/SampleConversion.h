#pragma once
// Turning the sample data of a streamed audio file into the engine's double buffers: a plain
// copy when the file plays at its own rate, 4-point cubic (Catmull-Rom) interpolation otherwise.
// Audio thread: no allocation, no lock.

#include <cstdint>

namespace quorel {

// 2^-15: full scale of 16-bit samples.
inline constexpr double int16SampleScale = 0.000030517578125;

// destination[k] = source[start + k] (x 2^-15 for 16-bit data), k below count; count <= 0 writes nothing.
void convertInt16Samples(const int16_t* source, double* destination, int32_t count, int32_t start);
void convertFloatSamples(const float* source, double* destination, int32_t count, int32_t start);

// count samples read at position, position + step, ...; the position advances only here, the
// caller keeps its own. Each read touches the sample before and the two after the read
// position, which the caller's buffer must hold.
// Floats: the whole polynomial in single precision, widened at the end.
void interpolateFloatSamples(const float* source, double* destination, int32_t count, double position, float step);
// 16-bit: coefficients in single precision, the fraction and the polynomial in double, x 2^-15.
void interpolateInt16Samples(const int16_t* source, double* destination, int32_t count, double position, float step);

}  // namespace quorel
