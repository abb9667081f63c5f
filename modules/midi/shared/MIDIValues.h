#pragma once
// Turning the values of sample and discrete inputs into MIDI bytes and integers. The values may
// be anything a patch computes: not a number, infinite or far outside any integer's range; every
// conversion here is defined for all of them.

#include <cmath>
#include <cstdint>

namespace quorel::midi {

// The sample at an event's offset; an offset outside the block has none (not a number).
inline double sampleAt(const double* samples, uint32_t length, int64_t offset) {
    if (samples == nullptr || offset < 0 || static_cast<uint64_t>(offset) >= length) return NAN;
    return samples[offset];
}

// x truncated toward zero and held to lo..hi; not a number gives ifNaN.
inline int32_t truncateClamped(double x, int32_t lo, int32_t hi, int32_t ifNaN) {
    if (std::isnan(x)) return ifNaN;
    if (x <= static_cast<double>(lo)) return lo;
    if (x >= static_cast<double>(hi)) return hi;
    return static_cast<int32_t>(x);
}

// x truncated toward zero when the result lies in lo..hi; false (out untouched) otherwise and for
// not a number.
inline bool truncatedWithin(double x, int32_t lo, int32_t hi, int32_t& out) {
    if (!(x > static_cast<double>(lo) - 1.0 && x < static_cast<double>(hi) + 1.0)) return false;
    out = static_cast<int32_t>(x);
    return out >= lo && out <= hi;
}

// x held to lo..hi as a float; not a number gives ifNaN.
inline float clampedFloat(double x, float lo, float hi, float ifNaN) {
    if (std::isnan(x)) return ifNaN;
    if (x <= lo) return lo;
    if (x >= hi) return hi;
    return static_cast<float>(x);
}

}  // namespace quorel::midi
