#pragma once
// The time-signature choices of the sync modules: numerator "1" .. "64" (index + 1) and
// denominator "1", "2", "4" .. "32" (2 to the power of the index).

#include <cstdint>

namespace quorel {

class Parameter;
class ParameterSource;

namespace timesig {

inline bool valid(int32_t numerator, int32_t denominator) {
    if (numerator < 1 || numerator > 64) return false;
    switch (denominator) {
        case 1: case 2: case 4: case 8: case 16: case 32: return true;
        default: return false;
    }
}

// Bar length in quarter notes; a signature without a usable denominator counts as 4/4.
inline double barLength(int32_t numerator, int32_t denominator) {
    return denominator < 1 ? 4.0 : static_cast<double>(numerator) / denominator * 4.0;
}

// Choice parameters starting at "4".
Parameter* makeNumerator(ParameterSource* owner, int32_t id);
Parameter* makeDenominator(ParameterSource* owner, int32_t id);
// The signature a parameter's index stands for (the index held to the list).
int32_t numeratorOf(Parameter* parameter);
int32_t denominatorOf(Parameter* parameter);

}  // namespace timesig
}  // namespace quorel
