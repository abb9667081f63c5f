#pragma once
// The six ways of reading between stored samples, shared by every module that reads a buffer at a
// fractional position. Neighbours are named by their distance along the reading direction from
// s(0), the sample at the integer part of the position; x is the fraction. Every polynomial keeps
// the nesting below: it fixes the last bits of the result.

#include <cstdint>
#include <string>

namespace quorel {

class Parameter;
class ParameterSource;

namespace interpolation {

enum Kind : int32_t {
    truncation = 0,
    rounding = 1,
    linear = 2,
    spline4 = 3,
    hermite = 4,
    spline6 = 5,
};
inline constexpr int32_t kindCount = 6;

// How many samples beyond s(0) a kind reads (towards older samples in a delay line).
constexpr uint32_t reach(int32_t kind) {
    switch (kind) {
        case linear: return 1;
        case spline4:
        case hermite: return 2;
        case spline6: return 3;
        default: return 0;
    }
}

// The position rounded half up: s(1) from x = 0.5 on.
inline double roundHalfUp(double x, double s0, double s1) { return x < 0.5 ? s0 : s1; }

inline double twoPoint(double x, double s0, double s1) { return x * s1 + (1 - x) * s0; }

// Fifth-order polynomial through four points.
inline double fourPointSpline(double x, double sm1, double s0, double s1, double s2) {
    return s0 + 0.5 * x *
                    ((s1 - sm1) +
                     x * ((sm1 - 2 * s0 + s1) +
                          x * (3 * (sm1 - s2) + 9 * (s1 - s0) +
                               x * (5 * (s2 - sm1) + 15 * (s0 - s1) + x * (2 * (sm1 - s2) + 6 * (s1 - s0))))));
}

// Third-order Hermite with Catmull-Rom slopes.
inline double fourPointHermite(double x, double sm1, double s0, double s1, double s2) {
    const double c0 = s0;
    const double c1 = 0.5 * (s1 - sm1);
    const double c2 = sm1 - 2.5 * s0 + 2 * s1 - 0.5 * s2;
    const double c3 = 0.5 * (s2 - sm1) + 1.5 * (s0 - s1);
    return ((c3 * x + c2) * x + c1) * x + c0;
}

// The single-precision value nearest to 1/24, used as a double: the six-point result at x = 1
// therefore misses s(1) by about 1e-8 relative.
inline constexpr double sixPointScale = 0.0416666679084301;

// Fifth-order polynomial through six points.
inline double sixPointSpline(double x, double sm2, double sm1, double s0, double s1, double s2, double s3) {
    return s0 + sixPointScale * x *
                    (2 * (sm2 - s2) + 16 * (s1 - sm1) +
                     x * (16 * (s1 + sm1) - 30 * s0 - sm2 - s2 +
                          x * (39 * sm1 - 9 * sm2 - 70 * s0 + 66 * s1 - 33 * s2 + 7 * s3 +
                               x * (13 * sm2 - 64 * sm1 + 126 * s0 - 124 * s1 + 61 * s2 - 12 * s3 +
                                    x * (25 * (sm1 - s2) + 50 * (s1 - s0) + 5 * (s3 - sm2))))));
}

// Reads a power-of-two ring around base (the slot of s(0)): s(k) sits at (base + k) & mask.
// "Rounding" reads as "Truncation" here: the delay modules never round their positions.
template <int32_t K>
inline double readRing(const double* ring, uint32_t mask, uint32_t base, double x) {
    auto s = [&](int32_t k) { return ring[(base + static_cast<uint32_t>(k)) & mask]; };
    if constexpr (K == truncation || K == rounding) {
        (void)x;
        return s(0);
    } else if constexpr (K == linear) {
        return twoPoint(x, s(0), s(1));
    } else if constexpr (K == spline4) {
        return fourPointSpline(x, s(-1), s(0), s(1), s(2));
    } else if constexpr (K == hermite) {
        return fourPointHermite(x, s(-1), s(0), s(1), s(2));
    } else {
        static_assert(K == spline6);
        return sixPointSpline(x, s(-2), s(-1), s(0), s(1), s(2), s(3));
    }
}

// The choice texts, translated, in index order.
const std::string& choiceText(int32_t kind);

// The "Interpolation" choice parameter (double 0..5, step 1, precision 0, both exposure flags).
Parameter* makeParameter(ParameterSource* owner, int32_t id, int32_t defaultKind);

}  // namespace interpolation
}  // namespace quorel
