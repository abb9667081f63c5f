#pragma once
// The one-pole filters of the follower and the smoothers: a coefficient that covers 99 % of a
// step in a given number of samples, and the end-of-block clean-up of their state.

#include <cmath>

#include "modules/audio/shared/ModuleParameters.h"

namespace quorel::audio {

inline double onePercentCoefficient(double samples) { return std::exp(lnOnePercent / samples); }

// Tiny states become 0 so that silence leaves no denormal numbers. A state that is no longer
// finite (an infinite or NaN input went through) becomes 0 too, so that one bad sample does not
// keep the filter's output broken forever.
inline void settle(double& state) {
    if (!(std::fabs(state) >= 1e-10) || !std::isfinite(state)) state = 0.0;
}

}  // namespace quorel::audio
