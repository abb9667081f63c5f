#pragma once
// The slider shape of the audio modules and the conversion of their times into samples.

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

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

}  // namespace quorel::audio
