#pragma once
// Parameter shapes shared by the audio modules, and the conversion of their times into samples.

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/ParameterMakers.h"
#include "plugin/Translation.h"

namespace quorel::audio {

// ln(0.01): a one-pole coefficient of exp(lnOnePercent / n) leaves 1 % of a step after n samples.
inline constexpr double lnOnePercent = -4.605170185988091;

// A millisecond time as whole samples, truncated toward zero. Negative and NaN times give 0,
// and times beyond the int range saturate, so no input reaches an undefined conversion.
inline int32_t msToSamples(double ms, double samplesPerMs) {
    const double samples = ms * samplesPerMs;
    if (!(samples > 0.0)) return 0;
    if (samples >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(samples);
}

// A double shown as a slider with its value box, three decimals, step 0.01, linear.
inline Parameter* makeSlider(ParameterSource* owner, int32_t id, const char* name, double value, double min,
                             double max, const char* unit) {
    return new Parameter(owner, id, translate(name), controlSlider, true, value, min, max, 0.01, translate(unit), 3,
                         Parameter::curveLinear, "");
}

inline double doubleOf(Parameter* parameter, double fallback) {
    double value = fallback;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

// As doubleOf, held inside the parameter's hard range: a layout, preset or host chunk can carry
// any number, and a time or gain outside the range can turn a decaying filter into a growing
// one. No number at all gives the fallback.
inline double rangedDoubleOf(Parameter* parameter, double fallback) {
    const double value = doubleOf(parameter, fallback);
    if (parameter == nullptr) return value;
    if (std::isnan(value)) return fallback;
    if (value < parameter->getHardMin()) return parameter->getHardMin();
    if (value > parameter->getHardMax()) return parameter->getHardMax();
    return value;
}

inline bool boolOf(Parameter* parameter, bool fallback = false) {
    bool value = fallback;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

inline int32_t intOf(Parameter* parameter, int32_t fallback = 0) {
    int32_t value = fallback;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

}  // namespace quorel::audio
