#pragma once
// The arithmetic of the binary operators, shared by their audio, one-sample and discrete forms
// so that all three give the same bits for the same operands.

#include <cmath>
#include <cstdint>

#include "platform/vdsp/VectorOps.h"

namespace quorel::binaryop {

enum Operator : int32_t {
    opSum = 0,
    opDifference = 1,
    opProduct = 2,
    opQuotient = 3,
    opRemainder = 4,
    opPower = 5,
    opMinimum = 6,
    opMaximum = 7,
    opLoudest = 8,
    opQuietest = 9,
    opArcTangent = 10,
    operatorCount = 11,
};

// The value an audio form writes where the discrete form emits no event.
inline constexpr double quotientFallback = 1.0;
inline constexpr double arcTangentFallback = 0.0;

// True with the result in out; false where the operands have no defined result (a zero or
// NaN divisor, an arc tangent of a zero or NaN operand) and for an unknown operator.
inline bool apply(int32_t op, double u, double v, double& out) {
    switch (op) {
        case opSum: out = u + v; return true;
        case opDifference: out = u - v; return true;
        case opProduct: out = u * v; return true;
        case opQuotient:
            // Never divide by zero: the result would be an infinity the next module must survive.
            if (v == 0.0 || std::isnan(v)) return false;
            out = u / v;
            return true;
        case opRemainder: out = std::fmod(u, v); return true;
        case opPower: out = std::pow(u, v); return true;
        // Written as comparisons so that a NaN operand picks the second input.
        case opMinimum: out = v >= u ? u : v; return true;
        case opMaximum: out = u >= v ? u : v; return true;
        case opLoudest: out = std::fabs(v) < std::fabs(u) ? u : v; return true;
        case opQuietest: out = std::fabs(v) < std::fabs(u) ? v : u; return true;
        case opArcTangent:
            if (u == 0.0 || v == 0.0 || std::isnan(u) || std::isnan(v)) return false;
            out = std::atan2(u, v);
            return true;
        default: return false;
    }
}

// The audio-rate result: the operators without a defined result write their fallback.
inline double applyAudio(int32_t op, double u, double v) {
    double out = 0.0;
    if (apply(op, u, v, out)) return out;
    return op == opQuotient ? quotientFallback : arcTangentFallback;
}

// NaN passes unchanged: neither comparison holds for it.
inline double clampUnit(double x) {
    if (x > 1.0) return 1.0;
    if (x < -1.0) return -1.0;
    return x;
}

// One block. Sum, difference, product and power go to the vector routines; each element is the
// same IEEE operation as the one-sample path, so the bits agree.
inline void applyBlock(int32_t op, const double* u, const double* v, double* out, uint32_t n) {
    switch (op) {
        case opSum:
            vdsp::vDSP_vaddD(u, 1, v, 1, out, 1, n);
            return;
        case opDifference:
            vdsp::subtractBlocks(u, v, out, n);
            return;
        case opProduct:
            vdsp::vDSP_vmulD(u, 1, v, 1, out, 1, n);
            return;
        case opPower: {
            const int count = static_cast<int>(n);
            vdsp::vvpow(out, v, u, &count);
            return;
        }
        default:
            for (uint32_t i = 0; i < n; ++i) out[i] = applyAudio(op, u[i], v[i]);
            return;
    }
}

inline void clampBlock(double* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = clampUnit(out[i]);
}

}  // namespace quorel::binaryop
