#pragma once
// The operations of the unary operator, one value at a time. The block form of a few of them
// differs (ceiling in double precision, rounding through a round-to-nearest conversion) and
// lives beside them so every form reads from one table.

#include <cmath>
#include <cstdint>

namespace quorel::unaryop {

enum Operation : int32_t {
    opInversion, opReciprocal, opAbs, opFloor, opCeil, opSquare, opCube, opSqrt, opExp, opLog, opLog10,
    opSin, opCos, opTan, opAsin, opAcos, opAtan, opSinh, opCosh, opTanh, opLogicalNot, opRound, opTruncate,
    opPrecision1, opPrecision2, opPrecision3, operationCount,
};

inline constexpr double reciprocalDeadZone = 5e-10;

// Conversions through an integer of the stated width. Values the integer cannot hold (and NaN)
// would be undefined behaviour: they take the double function instead, which already gives an
// integral value (or NaN) there.
inline double truncate32(double x) {
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<double>(static_cast<int32_t>(x));
    return std::trunc(x);
}
inline double floor32(double x) {
    const double f = std::floor(x);
    if (f >= -2147483648.0 && f < 2147483648.0) return static_cast<double>(static_cast<int32_t>(f));
    return f;
}
inline double floor64(double x) {
    const double f = std::floor(x);
    if (f >= -9223372036854775808.0 && f < 9223372036854775808.0)
        return static_cast<double>(static_cast<int64_t>(f));
    return f;
}

// Round to nearest (the current rounding mode: ties to even) into a 32-bit integer, saturating;
// NaN gives 0 since the integer cannot carry it.
inline int32_t roundToInt32(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::nearbyint(x);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// w + step * floor((x - w) * scale + 0.5), with w the integer part.
inline double precision(double x, double scale, double step) {
    const double w = truncate32(x);
    return w + step * floor32((x - w) * scale + 0.5);
}

// The event form's table (the single-sample step differs only in its ceiling).
inline double apply(int32_t op, double x) {
    switch (op) {
        case opInversion: return -x;
        case opReciprocal: return (x < -reciprocalDeadZone || x > reciprocalDeadZone) ? 1.0 / x : 0.0;
        case opAbs: return std::fabs(x);
        case opFloor: return floor64(x);
        case opCeil: return std::ceil(x);
        case opSquare: return x * x;
        case opCube: return (x * x) * x;
        case opSqrt: return x >= 0.0 ? std::sqrt(x) : 0.0;
        case opExp: return std::exp(x);
        case opLog: return std::log(x);
        case opLog10: return std::log10(x);
        case opSin: return std::sin(x);
        case opCos: return std::cos(x);
        case opTan: return std::tan(x);
        case opAsin: return std::asin(x);
        case opAcos: return std::acos(x);
        case opAtan: return std::atan(x);
        case opSinh: return std::sinh(x);
        case opCosh: return std::cosh(x);
        case opTanh: return std::tanh(x);
        // |x| truncated to an integer is 0 exactly when |x| < 1; NaN fails the test.
        case opLogicalNot: return std::fabs(x) < 1.0 ? 1.0 : 0.0;
        case opRound: return floor64(x + 0.5);
        case opTruncate: return truncate32(x);
        case opPrecision1: return precision(x, 10.0, 0.1);
        case opPrecision2: return precision(x, 100.0, 0.01);
        case opPrecision3: return precision(x, 1000.0, 0.001);
        default: return x;
    }
}

// The single-sample step: the ceiling is taken in single precision.
inline double applySingle(int32_t op, double x) {
    if (op == opCeil) return static_cast<double>(std::ceil(static_cast<float>(x)));
    return apply(op, x);
}

// One block; rounding holds n integers for the round-to-nearest conversion.
inline void applyBlock(int32_t op, const double* x, double* y, uint32_t n, int32_t* rounding) {
    if (op == opRound) {
        for (uint32_t i = 0; i < n; ++i) rounding[i] = roundToInt32(x[i]);
        for (uint32_t i = 0; i < n; ++i) y[i] = static_cast<double>(rounding[i]);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) y[i] = apply(op, x[i]);
}

}  // namespace quorel::unaryop
