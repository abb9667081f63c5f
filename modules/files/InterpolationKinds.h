#pragma once
// Reading a sample array at a fractional position in the six kinds of the "Interpolation"
// parameter, as the players, loopers and buffers of audio files do: every one of them computes
// the same value bit for bit. The caller keeps every neighbour a kind reads inside its array.
// Audio thread: no state, no allocation.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "modules/audio/shared/Interpolation.h"

namespace quorel {

using InterpolationKind = int32_t;

namespace interpolation {

// Two-point linear as y(0) + (y(1) - y(0)) x, whose last bits differ from the delay lines' form.
inline double linearStep(double x, double s0, double s1) { return s0 + (s1 - s0) * x; }

// The six-point polynomial with its highest term summed in the order the buffers use.
inline double sixPointSplineOrdered(double x, double sm2, double sm1, double s0, double s1, double s2, double s3) {
    const double t1 = 2 * (sm2 - s2) + 16 * (s1 - sm1);
    const double t2 = 16 * (sm1 + s1) - 30 * s0 - sm2 - s2;
    const double t3 = -9 * sm2 + 39 * sm1 - 70 * s0 + 66 * s1 - 33 * s2 + 7 * s3;
    const double t4 = 13 * sm2 - 64 * sm1 + 126 * s0 - 124 * s1 + 61 * s2 - 12 * s3;
    const double t5 = 5 * (s3 - sm2) + 25 * (sm1 - s2) + 50 * (s1 - s0);
    return s0 + (x * sixPointScale) * (t1 + x * (t2 + x * (t3 + x * (t4 + x * t5))));
}

}  // namespace interpolation

// The array's value at `position` in kind K (0 to 5), for loops that choose the kind once per
// block. clamp false: the array holds valid samples before its data, so positions below the
// kind's clamp are read as they stand.
template <InterpolationKind K>
inline double interpolateAs(const double* y, double position, bool clamp = true) {
    using namespace interpolation;
    static_assert(K >= truncation && K <= spline6);
    if constexpr (K == rounding) {
        return y[static_cast<int32_t>(std::floor(position + 0.5))];
    } else {
        double u = position;
        if constexpr (K == spline4 || K == hermite) u = clamp && u < 1.0 ? 1.0 : u;
        if constexpr (K == spline6) u = clamp && u < 2.0 ? 2.0 : u;
        const int32_t i = static_cast<int32_t>(u);
        const double x = u - i;
        const double* s = y + i;
        if constexpr (K == truncation) return s[0];
        if constexpr (K == linear) return linearStep(x, s[0], s[1]);
        if constexpr (K == spline4) return fourPointSpline(x, s[-1], s[0], s[1], s[2]);
        if constexpr (K == hermite) return fourPointHermite(x, s[-1], s[0], s[1], s[2]);
        if constexpr (K == spline6) return sixPointSplineOrdered(x, s[-2], s[-1], s[0], s[1], s[2], s[3]);
    }
}

// The same with the kind chosen at run time; 0 for a kind outside 0 to 5.
inline double interpolate(InterpolationKind kind, const double* y, double position, bool clamp = true) {
    using namespace interpolation;
    switch (kind) {
        case truncation: return interpolateAs<truncation>(y, position, clamp);
        case rounding: return interpolateAs<rounding>(y, position, clamp);
        case linear: return interpolateAs<linear>(y, position, clamp);
        case spline4: return interpolateAs<spline4>(y, position, clamp);
        case hermite: return interpolateAs<hermite>(y, position, clamp);
        case spline6: return interpolateAs<spline6>(y, position, clamp);
        default: return 0.0;
    }
}

// Calls `body` with the kind as a compile-time constant (std::integral_constant).
template <class Body>
inline void withKind(InterpolationKind kind, Body&& body) {
    using namespace interpolation;
    switch (kind) {
        case truncation: body(std::integral_constant<InterpolationKind, truncation>{}); break;
        case rounding: body(std::integral_constant<InterpolationKind, rounding>{}); break;
        case linear: body(std::integral_constant<InterpolationKind, linear>{}); break;
        case spline4: body(std::integral_constant<InterpolationKind, spline4>{}); break;
        case hermite: body(std::integral_constant<InterpolationKind, hermite>{}); break;
        default: body(std::integral_constant<InterpolationKind, spline6>{}); break;
    }
}

}  // namespace quorel
