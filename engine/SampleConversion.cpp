/*
 * Converts 16-bit or float samples to doubles, either one for one or by evaluating a cubic at
 * fractional read positions. The four public routines share the same guards, and both
 * interpolators take their coefficients from one helper. Nothing is kept between calls, so a
 * caller streaming in blocks must supply the next start or position itself.
 */
#include "engine/SampleConversion.h"

#include "base/PluginLog.h"

namespace quorel {

namespace {

bool buffersPresent(const void* source, const double* destination, const char* routine) {
    if (source != nullptr && destination != nullptr) return true;
    logError() << routine << ": missing source or destination buffer";
    return false;
}

// The coefficients of the Catmull-Rom segment between x0 and x1, in single precision.
struct CubicCoefficients {
    float c0, c1, c2, c3;
};

// At fraction 0 the polynomial gives x0, and at 1 the coefficients add up to x1, so neighbouring
// segments join without a step.
inline CubicCoefficients cubicCoefficients(float xm1, float x0, float x1, float x2) {
    CubicCoefficients c;
    c.c0 = x0;
    c.c1 = 0.5f * (x1 - xm1);
    c.c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    c.c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return c;
}

}  // namespace

void convertInt16Samples(const int16_t* source, double* destination, int32_t count, int32_t start) {
    // Tested before the pointers, so an empty request with null buffers returns without logging an
    // error.
    if (count <= 0) return;
    if (!buffersPresent(source, destination, "convertInt16Samples")) return;
    const int16_t* from = source + start;
    // Plain loops over distinct element types: the compiler unrolls and vectorises them.
    for (int32_t k = 0; k < count; ++k) destination[k] = static_cast<double>(from[k]) * int16SampleScale;
}

void convertFloatSamples(const float* source, double* destination, int32_t count, int32_t start) {
    if (count <= 0) return;
    if (!buffersPresent(source, destination, "convertFloatSamples")) return;
    const float* from = source + start;
    for (int32_t k = 0; k < count; ++k) destination[k] = static_cast<double>(from[k]);
}

void interpolateFloatSamples(const float* source, double* destination, int32_t count, double position, float step) {
    if (count <= 0) return;
    if (!buffersPresent(source, destination, "interpolateFloatSamples")) return;
    const double advance = static_cast<double>(step);
    for (int32_t k = 0; k < count; ++k) {
        // The cast truncates, which equals rounding down only for positions of zero or more.
        // Position 10.25 gives i = 10 and f = 0.25, and reads source[9] to source[12].
        const int64_t i = static_cast<int64_t>(position);
        const float f = static_cast<float>(position - static_cast<double>(i));
        const float* x = source + i;
        const CubicCoefficients c = cubicCoefficients(x[-1], x[0], x[1], x[2]);
        const float value = ((c.c3 * f + c.c2) * f + c.c1) * f + c.c0;
        destination[k] = static_cast<double>(value);
        // The position accumulates in double, so fractions stay fine even far into a long file.
        position += advance;
    }
}

void interpolateInt16Samples(const int16_t* source, double* destination, int32_t count, double position, float step) {
    if (count <= 0) return;
    if (!buffersPresent(source, destination, "interpolateInt16Samples")) return;
    const double advance = static_cast<double>(step);
    for (int32_t k = 0; k < count; ++k) {
        const int64_t i = static_cast<int64_t>(position);
        const double f = position - static_cast<double>(i);
        const int16_t* x = source + i;
        const CubicCoefficients c = cubicCoefficients(x[-1], x[0], x[1], x[2]);
        const double value = ((static_cast<double>(c.c3) * f + static_cast<double>(c.c2)) * f +
                              static_cast<double>(c.c1)) * f + static_cast<double>(c.c0);
        // Scaling comes last, so the coefficients work on raw sample values: an interpolated 16384
        // becomes 0.5.
        destination[k] = value * int16SampleScale;
        position += advance;
    }
}

}  // namespace quorel
